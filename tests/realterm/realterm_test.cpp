// The real program in real terminals, seen as a person sees it: screenshots of
// xterm, mlterm, kitty and alacritty on a virtual X display and of xterm.js in
// headless Chromium, keys pressed on them. Each run goes from the title to a
// finished VGA request in one colour mode, and checks what only a real
// terminal can show: that the title's fade-in is seen as it happens, that the
// screens have the DAC's colours, and that the terminal's own colours and
// cursor are as they were once the program has ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/default_dac.h"
#include "pc/vga_text.h"
#include "realterm/cell_grid.h"
#include "realterm/real_terminal.h"
#include "realterm/terminal_run.h"
#include "term/view/colour.h"
#include "term/view/colour_strategy.h"

namespace {

namespace fs = std::filesystem;
using realterm::Image;
using realterm::Key;
using realterm::Rgb;

constexpr auto kScreenWait = std::chrono::seconds(30);
// Within the terminal's rounding: 8-bit colours may come back a step off
// after a terminal's own conversions (16-bit X colours, a browser's canvas).
constexpr int kColourTolerance = 4;
// The fewest in-between levels of the title's fade-in a working terminal
// shows. Sixteen colours have only one or two between black and the title's
// blues (the nearest of 16 to each pass of the fade), so there at least one.
int FewestFadeLevels(const std::string& colours) { return colours == "16" ? 1 : 8; }

enum class Layer { kForeground, kBackground };

// A cell to look at, and the PC text colour it must show there.
struct CellCheck {
  int column, row;
  Layer layer;
  int text_colour;
  const char* what;
};

constexpr int kBlack = 0, kBlue = 1, kLightGrey = 7, kLightBlue = 9, kWhite = 15;

constexpr CellCheck kMenuCells[] = {
    {1, 1, Layer::kBackground, kBlue, "the title bar"},
    {27, 1, Layer::kForeground, kWhite, "the title's P"},
    {5, 5, Layer::kBackground, kBlue, "the bar on the chosen entry"},
    {40, 12, Layer::kBackground, kBlack, "a blank cell"},
    {3, 24, Layer::kForeground, kWhite, "the key help's M"},
    {1, 24, Layer::kBackground, kBlue, "the key help bar"},
};
constexpr CellCheck kFormCells[] = {
    {1, 2, Layer::kBackground, kLightGrey, "the heading bar"},
    {13, 2, Layer::kForeground, kBlue, "the heading's U"},
    {1, 18, Layer::kBackground, kLightGrey, "the help line"},
    {40, 7, Layer::kBackground, kBlack, "a blank cell"},
};
constexpr CellCheck kTypedNameCells[] = {{24, 4, Layer::kForeground, kLightBlue, "the typed name's E"}};
// The board's name is typed after the help line was drawn in its own pen:
// the answer's colours must have come back with the cursor (DECSC/DECRC).
constexpr CellCheck kTypedBoardCells[] = {
    {22, 5, Layer::kForeground, kLightBlue, "the first key typed after the help line"},
    {23, 5, Layer::kForeground, kLightBlue, "the second key"},
};
constexpr CellCheck kClosingCells[] = {
    {1, 1, Layer::kForeground, kLightGrey, "the first line's T"},
    {40, 12, Layer::kBackground, kBlack, "a blank cell"},
};
constexpr CellCheck kContinuePrompt = {27, 24, Layer::kForeground, kLightBlue, "the prompt under the title"};

// The title's letters: the rows the fade-in is watched on (the loading
// message, on row 10, fades out before).
constexpr int kTitleFirstRow = 1, kTitleLastRow = 9;

struct Plan {
  std::string terminal;
  std::string colours;  // the --colours option; "auto" leaves it out
};

void PrintTo(const Plan& plan, std::ostream* out) { *out << plan.terminal << " --colours=" << plan.colours; }

std::string PlanName(const ::testing::TestParamInfo<Plan>& info) {
  std::string name = info.param.terminal + "_" + info.param.colours;
  for (char& c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  }
  return name;
}

Rgb FromRgb8(term::Rgb8 colour) { return {colour.red, colour.green, colour.blue}; }

// xterm's 256 colours past the first 16, which every terminal here shares.
Rgb Xterm256Colour(int index) {
  if (index >= 232) {
    const int level = 8 + 10 * (index - 232);
    return {level, level, level};
  }
  constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  const int cube = index - 16;
  return {kLevels[static_cast<std::size_t>(cube / 36)], kLevels[static_cast<std::size_t>(cube / 6 % 6)],
          kLevels[static_cast<std::size_t>(cube % 6)]};
}

class RealTerminalTest : public realterm::TerminalRun, public ::testing::WithParamInterface<Plan> {
 protected:
  void SetUp() override {
    const std::string program = ProgramPath();
    if (program.empty()) GTEST_SKIP() << "the program is not built (set PLOVENDARQUISTREL_BINARY)";
    std::vector<std::string> command = {program};
    if (GetParam().colours != "auto") command.push_back("--colours=" + GetParam().colours);
    std::vector<std::string> environment;
    // As the web terminals that boards offer set it.
    if (GetParam().terminal == "xterm.js") environment.push_back("TERM=xterm-256color");
    Start(GetParam().terminal, command, environment);
  }

  // The colour the terminal must show for a PC text colour in this run's mode.
  Rgb Expected(int text_colour) const {
    const term::Rgb8 dac = pc::TextColourRgb(pc::kBootDac, static_cast<std::uint8_t>(text_colour));
    // Once the program has ended, palette mode has given the terminal its own
    // colours back, and the last screen shows in them.
    if (program_ended_ && Palette()) return OwnColours()[term::kAnsiFromBios[static_cast<std::size_t>(text_colour)]];
    if (GetParam().colours == "256") return Xterm256Colour(term::NearestXterm256(dac));
    // The terminal's own colour of that number, as the bars showed it.
    if (GetParam().colours == "16") return OwnColours()[term::NearestAnsi16(dac)];
    // Palette mode (which every terminal here answers for, so auto chooses
    // it too) and 24-bit colour show the DAC's colour itself.
    return FromRgb8(dac);
  }

  bool Palette() const { return GetParam().colours == "palette" || GetParam().colours == "auto"; }

  // How the terminal's own record of a cell names a PC text colour in this
  // run's mode: 'r' and 0xRRGGBB, or 'p' and a palette index.
  std::pair<char, unsigned> ExpectedInBuffer(int text_colour) const {
    const term::Rgb8 dac = pc::TextColourRgb(pc::kBootDac, static_cast<std::uint8_t>(text_colour));
    if (GetParam().colours == "24bit") return {'r', (unsigned{dac.red} << 16) | (unsigned{dac.green} << 8) | dac.blue};
    if (GetParam().colours == "256") return {'p', term::NearestXterm256(dac)};
    if (GetParam().colours == "16") return {'p', term::NearestAnsi16(dac)};
    return {'p', term::kAnsiFromBios[static_cast<std::size_t>(text_colour)]};
  }

  // Where the terminal lets its buffer be read (xterm.js): the row's text and
  // the colours of the chosen cells, as it holds them.
  void ExpectBuffer(const std::string& screen, const std::string& text, int row, std::span<const CellCheck> checks) {
    const std::vector<realterm::BufferRow> buffer = Terminal().Buffer();
    if (buffer.empty()) return;
    ASSERT_EQ(buffer.size(), 25u) << screen;
    std::string row_text;
    for (const auto& cell : buffer[static_cast<std::size_t>(row - 1)]) row_text += cell.text;
    EXPECT_NE(row_text.find(text), std::string::npos) << screen << ", row " << row << ": " << row_text;
    for (const CellCheck& check : checks) {
      const realterm::BufferCell& cell =
          buffer[static_cast<std::size_t>(check.row - 1)][static_cast<std::size_t>(check.column - 1)];
      const bool foreground = check.layer == Layer::kForeground;
      const std::pair<char, unsigned> held{foreground ? cell.foreground_kind : cell.background_kind,
                                           foreground ? cell.foreground : cell.background};
      const auto wanted = ExpectedInBuffer(check.text_colour);
      EXPECT_EQ(held, wanted) << screen << ": " << check.what << " in xterm.js's buffer";
    }
  }

  Rgb Seen(const Image& shot, const CellCheck& check) const {
    return check.layer == Layer::kForeground ? Grid().Foreground(shot, check.column, check.row)
                                             : Grid().Background(shot, check.column, check.row);
  }
  bool Shows(const Image& shot, const CellCheck& check) const {
    return realterm::ChannelDistance(Seen(shot, check), Expected(check.text_colour)) <= Tolerance();
  }
  // mlterm keeps a table of the 24-bit colours it has been sent; once a fade
  // has filled it, it shows the nearest colour it holds, up to a few passes
  // of the fade away (seen: #5555f7 and, where a fade's frames come every
  // other pass, #5555ef for #5555ff, which the stream names exactly; #0000af
  // for #0000aa).
  int Tolerance() const {
    return GetParam().terminal == "mlterm" && GetParam().colours == "24bit" ? 16 : kColourTolerance;
  }

  // Waits until every cell shows its colour at once (a screen is only
  // complete once its fade-in has ended); on time-out, says which did not.
  Image ExpectCells(const std::string& screen, std::span<const CellCheck> checks) {
    const auto deadline = std::chrono::steady_clock::now() + kScreenWait;
    Image shot;
    for (;;) {
      shot = Terminal().Screenshot();
      const bool all = std::all_of(checks.begin(), checks.end(), [&](const CellCheck& c) { return Shows(shot, c); });
      if (all) return shot;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Keep(shot, screen);
    std::ostringstream report;
    for (const CellCheck& check : checks) {
      if (Shows(shot, check)) continue;
      report << "  " << check.what << " at (" << check.column << "," << check.row << "): "
             << realterm::ToString(Seen(shot, check)) << ", wanted " << realterm::ToString(Expected(check.text_colour))
             << "\n";
    }
    ADD_FAILURE() << screen << " never showed its colours:\n" << report.str();
    return shot;
  }

  // What the terminal shows from the start of the program until the prompt
  // under the title: the title's brightness in each picture.
  std::vector<double> WatchTitleFadeIn() {
    std::vector<double> brightness;
    bool prompt = false;
    Terminal().Watch(
        [&](const Image& shot) {
          brightness.push_back(Grid().Brightness(shot, kTitleFirstRow, kTitleLastRow));
          prompt = Shows(shot, kContinuePrompt);
          if (prompt) Keep(shot, "title");
          return prompt;
        },
        kScreenWait);
    if (!prompt) ADD_FAILURE() << "the prompt under the title never showed";
    return brightness;
  }

  bool program_ended_ = false;
};

// The in-between levels a sequence of brightness samples rises through, from
// its darkest to where it ends: each a step above the last one counted.
int RisingLevels(const std::vector<double>& samples) {
  if (samples.size() < 2) return 0;
  const auto darkest = std::min_element(samples.begin(), samples.end());
  const double dark = *darkest;
  const double full = samples.back();
  const double step = std::max(0.2, (full - dark) / 200);
  int levels = 0;
  double last = dark;
  for (const double sample : std::span(darkest, samples.end())) {
    if (sample > last + step && sample < full - step) {
      ++levels;
      last = sample;
    }
  }
  return levels;
}

// "0.0 x12, 3.5, 7.1 x2, ...": each brightness in turn, and how many
// screenshots in a row showed it.
std::string Listed(const std::vector<double>& samples) {
  std::ostringstream text;
  text.precision(1);
  for (std::size_t at = 0; at < samples.size();) {
    std::size_t same = at + 1;
    while (same < samples.size() && samples[same] == samples[at]) ++same;
    text << (at == 0 ? "" : ", ") << std::fixed << samples[at];
    if (same - at > 1) text << " x" << same - at;
    at = same;
  }
  return text.str();
}

TEST(RisingLevelsTest, CountsEachStepBetweenDarkAndFullOnce) {
  struct Case {
    std::vector<double> samples;
    int levels;
  };
  const Case cases[] = {
      {{0, 0, 0, 50}, 0},                   // the jump from dark to full that a missed repaint shows
      {{0, 10, 10, 20, 30, 50, 50}, 3},     // a level held over several samples counts once
      {{0, 10, 5, 10, 20, 50}, 2},          // a dip and the same level again: no new level
      {{40, 0, 10, 50}, 1},                 // what came before the darkest (the shell's screen) is not a level
      {{0, 0.1, 0.15, 50}, 0},              // flicker well under a step is not a level
      {{50}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RisingLevels(c.samples), c.levels) << Listed(c.samples);
}

TEST_P(RealTerminalTest, ARequestFromTitleToClosingIsSeenRight) {
  const Image before = AwaitStage("before");
  ASSERT_TRUE(HasGrid());
  Signal("go");

  const std::vector<double> fade = WatchTitleFadeIn();
  const int levels = RisingLevels(fade);
  RecordProperty("title_fade_levels", levels);
  std::cout << "the title's fade-in showed " << levels << " levels in " << fade.size() << " pictures: " << Listed(fade)
            << "\n";
  EXPECT_GE(levels, FewestFadeLevels(GetParam().colours))
      << "the title's brightness over its fade-in, picture by picture: " << Listed(fade);

  Terminal().Press(Key::kSpace);
  ExpectCells("the menu", kMenuCells);
  ExpectBuffer("the menu", "Plovendarquistrel 1.2 \xC3\x9F" "eta", 1, kMenuCells);

  Terminal().Press(Key::kDown);
  Terminal().Press(Key::kSpace);
  ExpectCells("the VGA form", kFormCells);
  Terminal().Type("EXAMPLE");
  Terminal().Press(Key::kEnter);
  ExpectCells("the form with its file name", kTypedNameCells);
  Terminal().Type("Example Board");
  Terminal().Press(Key::kEnter);
  ExpectCells("the form with the board's name", kTypedBoardCells);
  ExpectBuffer("the form", "Example Board", 5, kTypedBoardCells);
  for (const char* answer : {"Node 1 and Node 2, open all night", "Member of the Example group", "", "Sample",
                             "Pat Example", "5550100199"}) {
    Terminal().Type(answer);
    Terminal().Press(Key::kEnter);
  }
  Terminal().Press(Key::kDown);
  Terminal().Press(Key::kSpace);
  // The closing screen ends the program as soon as its fade-in is over; it
  // stays on show after it, which is where it is looked at.
  AwaitStage("ended");
  program_ended_ = true;
  ExpectCells("the closing screen", kClosingCells);
  std::ifstream status(Directory() / "status");
  std::string exit_code;
  status >> exit_code;
  EXPECT_EQ(exit_code, "0");

  Signal("again");
  const Image after = AwaitStage("after");
  // The bars, the markers and the cursor, drawn the same way before and after.
  const realterm::Rectangle own = Grid().Rows(1, 5);
  const realterm::Difference difference = realterm::Compare(before.Crop(own), after.Crop(own));
  EXPECT_EQ(difference.pixels, 0) << "the terminal's own colours or cursor differ after the run (before.png, "
                                  << "after.png), first at (" << difference.first_x << "," << difference.first_y << ")";
  EXPECT_TRUE(fs::exists(Directory() / "EXAMPLE.REQ"));
}

std::vector<Plan> Plans() {
  std::vector<Plan> plans;
  for (const std::string& terminal : realterm::KnownTerminals()) {
    for (const char* colours : {"auto", "palette", "24bit", "256", "16"}) plans.push_back({terminal, colours});
  }
  return plans;
}

INSTANTIATE_TEST_SUITE_P(Terminals, RealTerminalTest, ::testing::ValuesIn(Plans()), PlanName);

}  // namespace
