// Palette mode read back through a terminal that follows OSC 4: the cells keep
// the terminal's 16 colours in their ANSI meaning, and the DAC's colours reach
// the screen only through the terminal's palette, re-set just where it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/default_dac.h"
#include "pc/vga_text.h"
#include "term/view/colour.h"
#include "term/view/colour_strategy.h"
#include "term/view/dialect.h"
#include "term/view/renderer.h"
#include "support/terminal_vterm.h"

namespace {

using term::ColourMode;
using term::Rgb8;
using terminal_testing::ScreenCell;
using terminal_testing::VirtualTerminal;

constexpr std::uint8_t kFullBlock = 0xDB;

// The terminal's own colours as read at start: every other one answered.
std::array<std::optional<Rgb8>, 16> TerminalColours() {
  std::array<std::optional<Rgb8>, 16> colours{};
  for (std::size_t index = 0; index < colours.size(); index += 2) {
    colours[index] = Rgb8{static_cast<std::uint8_t>(index * 9 + 1), 0x42, static_cast<std::uint8_t>(0xF0 - index)};
  }
  return colours;
}

// An 8-bit colour as a terminal answers it, 16 bits a channel (rgb:abab/...).
term::Rgb16 Wide(Rgb8 rgb) {
  return {static_cast<std::uint16_t>(rgb.red * 257), static_cast<std::uint16_t>(rgb.green * 257),
          static_cast<std::uint16_t>(rgb.blue * 257)};
}

// Each OSC 4 of a frame: ANSI index to the "rgb:rr/gg/bb" it set.
using ColourSettings = std::map<int, std::string>;

std::string RgbSpec(Rgb8 rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "rgb:%02x/%02x/%02x", rgb.red, rgb.green, rgb.blue);
  return text;
}

// True when the bytes are OSC 4 settings, each ended with ST, and nothing else
// but the NUL after a frame of settings alone (PaletteRepaintTest below).
bool OnlyColourSettings(const std::string& bytes, ColourSettings& settings) {
  static const std::regex kSetting("\x1b\\]4;([0-9]+);(rgb:[0-9a-f]{2}/[0-9a-f]{2}/[0-9a-f]{2})\x1b\\\\");
  std::size_t covered = 0;
  for (std::sregex_iterator it(bytes.begin(), bytes.end(), kSetting), end; it != end; ++it) {
    if (static_cast<std::size_t>(it->position()) != covered) return false;
    covered += static_cast<std::size_t>(it->length());
    settings[std::stoi((*it)[1])] = (*it)[2];
  }
  return covered == bytes.size() || (covered + 1 == bytes.size() && bytes.back() == '\0');
}

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { bytes_.append(bytes); }
  std::string bytes_;
};

class PaletteModeTest : public ::testing::Test {
 protected:
  PaletteModeTest() : terminal_(pc::kColumns, pc::kRows) {
    terminal_.ApplyPaletteChanges();
    Fill(' ', 0x07);
  }

  term::TerminalRenderer MakeRenderer(bool synchronized = false) const {
    term::ViewConfig config;
    config.colours = ColourMode::kPalette;
    config.synchronized_output = synchronized;
    for (std::size_t index = 0; index < 16; ++index) {
      if (const auto rgb = TerminalColours()[index]) config.original_colours[index] = Wide(*rgb);
    }
    return term::TerminalRenderer(config, dac_);
  }

  void Fill(std::uint8_t character, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = character;
      text_[i + 1] = attribute;
    }
  }

  void Put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    text_[pc::CellOffset(column, row)] = character;
    text_[pc::CellOffset(column, row) + 1] = attribute;
    changed_[static_cast<std::size_t>(row - 1)] = {1, pc::kColumns};
  }

  void SetDacRegister(std::size_t dac_register, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    dac_[dac_register * 3] = red;
    dac_[dac_register * 3 + 1] = green;
    dac_[dac_register * 3 + 2] = blue;
  }

  // A frame as the machine builds it: the rows that were written to, after the
  // DAC changes it was told of; its bytes also go to the terminal.
  std::string Frame(term::TerminalRenderer& renderer, term::TextColourSet dac_changes = 0) {
    if (dac_changes != 0) renderer.DacChanged(dac_, dac_changes);
    StringSink sink;
    std::vector<char> storage(term::TerminalRenderer::kWorstFrameBytes);
    term::AppendBuffer out(storage, sink);
    renderer.Render({text_, changed_, 1, 1, true}, out);
    out.Flush();
    changed_ = {};
    terminal_.Feed(sink.bytes_);
    return sink.bytes_;
  }

  // Every cell against the DAC, in the layers its glyph shows.
  void ExpectScreenShowsTheDac() const {
    for (int row = 1; row <= pc::kRows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) {
        const std::uint8_t character = text_[pc::CellOffset(column, row)];
        const pc::CellAttribute attribute = pc::DecodeAttribute(text_[pc::CellOffset(column, row) + 1]);
        const ScreenCell cell = terminal_.At(column, row);
        const term::ShownColours ink = term::ShownColoursOf(character);
        if (ink != term::ShownColours::kForegroundOnly) {
          ASSERT_EQ(cell.background, pc::TextColourRgb(dac_, attribute.background))
              << "background of (" << column << "," << row << ")";
        }
        if (ink != term::ShownColours::kBackgroundOnly) {
          ASSERT_EQ(cell.foreground, pc::TextColourRgb(dac_, attribute.foreground))
              << "foreground of (" << column << "," << row << ")";
        }
      }
    }
  }

  pc::TextMemory text_{};
  pc::ChangedRows changed_{};
  pc::DacTable dac_ = pc::kBootDac;
  VirtualTerminal terminal_;
};

struct SgrCase {
  std::uint8_t pc_colour;
  int foreground_sgr;
  int background_sgr;  // 0: a PC background cannot be this colour
};

// PC colours number blue in bit 0, ANSI red; brown is ANSI yellow, and the
// PC's bright eight are aixterm's 90..97.
constexpr SgrCase kSgrCases[] = {
    {0, 30, 40}, {1, 34, 44}, {2, 32, 42}, {3, 36, 46}, {4, 31, 41}, {5, 35, 45}, {6, 33, 43}, {7, 37, 47},
    {8, 90, 0},  {9, 94, 0},  {10, 92, 0}, {11, 96, 0}, {12, 91, 0}, {13, 95, 0}, {14, 93, 0}, {15, 97, 0},
};

bool HasSgrParameter(const std::string& bytes, int parameter) {
  const std::regex sgr("\x1b\\[([0-9;]*;)?" + std::to_string(parameter) + "[;m]");
  return std::regex_search(bytes, sgr);
}

TEST_F(PaletteModeTest, CellsGoOutAsTheAnsiSixteenColours) {
  for (const SgrCase& sgr : kSgrCases) {
    SCOPED_TRACE("PC colour " + std::to_string(sgr.pc_colour));
    Fill(' ', 0x07);
    VirtualTerminal fresh(pc::kColumns, pc::kRows);
    auto renderer = MakeRenderer();
    // Foreground on a black background; the background under white.
    Put(1, 1, 'A', sgr.pc_colour);
    if (sgr.background_sgr != 0) Put(1, 2, 'B', static_cast<std::uint8_t>(sgr.pc_colour << 4 | 0x0F));
    const std::string bytes = Frame(renderer);
    fresh.Feed(bytes);
    EXPECT_TRUE(HasSgrParameter(bytes, sgr.foreground_sgr)) << bytes;
    EXPECT_EQ(fresh.At(1, 1).foreground_index, term::kAnsiFromBios[sgr.pc_colour]);
    if (sgr.background_sgr != 0) {
      EXPECT_TRUE(HasSgrParameter(bytes, sgr.background_sgr)) << bytes;
      EXPECT_EQ(fresh.At(1, 2).background_index, term::kAnsiFromBios[sgr.pc_colour]);
    }
    // Never the extended forms: the cell's colour is the terminal's palette entry.
    EXPECT_EQ(bytes.find("38;"), std::string::npos);
    EXPECT_EQ(bytes.find("48;"), std::string::npos);
  }
}

TEST_F(PaletteModeTest, DacChangeSendsOnlyTheVisibleChangedColoursAndNoCells) {
  auto renderer = MakeRenderer();
  // On show: black (the blanks' background), blue, and yellow on brown.
  Put(10, 5, 'b', 0x01);
  Put(20, 7, 'y', 0x6E);
  ColourSettings first;
  const std::string first_frame = Frame(renderer);
  // The first frame tells the terminal the colours it shows, and no others.
  ASSERT_TRUE(OnlyColourSettings(first_frame.substr(first_frame.find("\x1b]4;"),
                                                    first_frame.rfind("\x1b\\") + 2 - first_frame.find("\x1b]4;")),
                                 first))
      << first_frame;
  EXPECT_EQ(first, (ColourSettings{{0, RgbSpec(pc::TextColourRgb(dac_, 0))},
                                   {4, RgbSpec(pc::TextColourRgb(dac_, 1))},
                                   {3, RgbSpec(pc::TextColourRgb(dac_, 6))},
                                   {11, RgbSpec(pc::TextColourRgb(dac_, 14))}}));
  ExpectScreenShowsTheDac();

  // Blue, yellow, and two colours nothing shows (light grey, green) change.
  SetDacRegister(pc::kTextColourRegister[1], 10, 20, 30);
  SetDacRegister(pc::kTextColourRegister[14], 63, 0, 63);
  SetDacRegister(pc::kTextColourRegister[7], 1, 2, 3);
  SetDacRegister(pc::kTextColourRegister[2], 4, 5, 6);
  ColourSettings settings;
  const std::string frame = Frame(renderer, 0x4086);
  ASSERT_TRUE(OnlyColourSettings(frame, settings)) << "cell data or an unended OSC in " << frame;
  EXPECT_EQ(settings, (ColourSettings{{4, RgbSpec(pc::TextColourRgb(dac_, 1))},
                                      {11, RgbSpec(pc::TextColourRgb(dac_, 14))}}));
  ExpectScreenShowsTheDac();
  EXPECT_EQ(Frame(renderer), "") << "nothing moved since";

  // Green changes again while hidden, then shows: set once, as the DAC has it now.
  SetDacRegister(pc::kTextColourRegister[2], 40, 50, 60);
  EXPECT_EQ(Frame(renderer, 0x0004), "");
  Put(30, 9, 'g', 0x02);
  const std::string showing = Frame(renderer);
  const std::string green = "\x1b]4;2;" + RgbSpec(pc::TextColourRgb(dac_, 2)) + "\x1b\\";
  EXPECT_NE(showing.find(green), std::string::npos) << showing;
  EXPECT_LT(showing.find(green), showing.find('g')) << "the colour is set before the cell shows";
  EXPECT_EQ(showing.find("\x1b]4;7;"), std::string::npos) << "light grey still shows nowhere";
  EXPECT_EQ(showing.find("\x1b]4;2;", showing.find(green) + 1), std::string::npos) << "set once";
  ExpectScreenShowsTheDac();
}

TEST_F(PaletteModeTest, EveryFrameOfAFadeShowsExactlyTheDacColours) {
  auto renderer = MakeRenderer(true);
  // Every foreground on every background, as text and as full blocks.
  for (int row = 1; row <= 16; ++row) {
    for (int column = 1; column <= 16; ++column) {
      const auto attribute = static_cast<std::uint8_t>(((column - 1) & 0x07) << 4 | (row - 1));
      Put(column, row, 'x', attribute);
      Put(column + 20, row, kFullBlock, attribute);
    }
  }
  Frame(renderer);
  ExpectScreenShowsTheDac();
  const pc::DacTable bright = dac_;
  // Out to black and back, a pass per step as the fader does.
  for (int pass = 0; pass < 2 * 16; ++pass) {
    const int level = pass < 16 ? 15 - pass : pass - 15;
    for (std::size_t at = 0; at < dac_.size(); ++at) dac_[at] = static_cast<std::uint8_t>(bright[at] * level / 15);
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string frame = Frame(renderer, term::kAllTextColours);
    EXPECT_EQ(frame.find('x'), std::string::npos) << "no cell is redrawn in a fade";
    ExpectScreenShowsTheDac();
    if (HasFailure()) return;
  }
}

TEST_F(PaletteModeTest, RestorePutsBackTheColoursReadAndResetsTheOthers) {
  auto renderer = MakeRenderer();
  for (std::uint8_t colour = 0; colour < 16; ++colour) Put(colour + 1, 1, kFullBlock, colour);
  Frame(renderer);
  for (std::uint8_t colour = 0; colour < 16; ++colour) SetDacRegister(pc::kTextColourRegister[colour], 33, 0, 33);
  Frame(renderer, term::kAllTextColours);
  StringSink sink;
  std::vector<char> storage(1024);
  term::AppendBuffer out(storage, sink);
  renderer.AppendRestore(1, 25, out);
  out.Flush();
  // A byte at a time, as a slow line hands it over.
  for (const char byte : sink.bytes_) terminal_.Feed(std::string_view(&byte, 1));
  const auto read = TerminalColours();
  for (int index = 0; index < 16; ++index) {
    SCOPED_TRACE("colour " + std::to_string(index));
    const auto& original = read[static_cast<std::size_t>(index)];
    if (original) {
      EXPECT_NE(sink.bytes_.find("\x1b]4;" + std::to_string(index) + ";" + RgbSpec(*original) + "\x1b\\"),
                std::string::npos);
      EXPECT_EQ(terminal_.PaletteColour(index), *original);
    } else {
      EXPECT_NE(sink.bytes_.find("\x1b]104;" + std::to_string(index) + "\x1b\\"), std::string::npos);
      EXPECT_EQ(terminal_.PaletteColour(index), terminal_.InitialPaletteColour(index));
    }
  }
  EXPECT_NE(sink.bytes_.find("\x1b[0 q"), std::string::npos);
  EXPECT_NE(sink.bytes_.find("\x1b[?25h"), std::string::npos);
  EXPECT_TRUE(terminal_.CursorVisible());
}

// xterm (379) repaints the cells in a colour that OSC 4 changed only once more
// output follows (a fade sent as bare OSC 4 is seen only when it is over): a
// frame that ends with the palette ends with a NUL, in the xterm dialect only.
// tests/realterm/ measures it in the real terminals.
struct RepaintCase {
  const char* what;
  bool xterm_dialect;  // else CTerm's, which takes the palette too
  ColourMode colours;
  bool cell_written;  // the frame also draws a cell
  bool nul_wanted;
};

void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.what; }

constexpr RepaintCase kRepaintCases[] = {
    {"a fade pass in palette mode: the palette alone", true, ColourMode::kPalette, false, true},
    {"a pass that also draws a cell: the cell is the output that follows", true, ColourMode::kPalette, true, false},
    {"CTerm's palette: not seen to need it", false, ColourMode::kPalette, false, false},
    {"24-bit colour redraws the cells themselves", true, ColourMode::kTrueColour, false, false},
};

class PaletteRepaintTest : public PaletteModeTest, public ::testing::WithParamInterface<RepaintCase> {
 protected:
  term::ViewConfig Config() const {
    term::ViewConfig config;
    if (GetParam().xterm_dialect) {
      term::UseXtermDialect(config);
    } else {
      term::UseCtermDialect(config, 1167);
    }
    config.colours = GetParam().colours;
    return config;
  }
};

TEST_P(PaletteRepaintTest, AFrameEndingWithThePaletteEndsWithANul) {
  Fill('x', 0x1F);  // white on blue
  changed_.fill({1, pc::kColumns});
  term::TerminalRenderer renderer(Config(), dac_);
  const std::string first = Frame(renderer);
  EXPECT_EQ(first.find('\0'), std::string::npos) << "the first frame draws every cell after its palette";

  // Blue half way up, as in a fade pass.
  SetDacRegister(pc::kTextColourRegister[1], 0, 0, 21);
  if (GetParam().cell_written) Put(5, 5, 'y', 0x1F);
  const int column = terminal_.CursorColumn();
  const int row = terminal_.CursorRow();
  const std::string pass = Frame(renderer, 1u << 1);
  ASSERT_FALSE(pass.empty());
  if (GetParam().nul_wanted) {
    EXPECT_EQ(std::count(pass.begin(), pass.end(), '\0'), 1);
    EXPECT_EQ(pass.back(), '\0') << "the NUL comes after the palette";
  } else {
    EXPECT_EQ(pass.find('\0'), std::string::npos);
  }
  // Whatever was sent, the terminal shows the new blue, and a NUL moved nothing.
  EXPECT_EQ(terminal_.At(40, 12).background, pc::TextColourRgb(dac_, 1));
  if (!GetParam().cell_written) {
    EXPECT_EQ(terminal_.CursorColumn(), column);
    EXPECT_EQ(terminal_.CursorRow(), row);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, PaletteRepaintTest, ::testing::ValuesIn(kRepaintCases),
                         [](const ::testing::TestParamInfo<RepaintCase>& info) {
                           return std::to_string(info.index);
                         });

}  // namespace
