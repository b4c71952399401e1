// Bytes, writes and CPU per operation of a whole VGA request, through our
// terminal view in each colour mode and through ncurses, against the floor:
// the fewest bytes a correct stream could use. `view_bench --frames` lists the
// recorded frames instead, and `view_bench --bytes MODE N` prints what one
// frame sends (MODE: palette, 24bit, 256, 16, or bbs for an ANSI-BBS link).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "frame_recording.h"
#include "replay.h"

namespace view_bench {
namespace {

constexpr int kOurRepetitions = 200;
constexpr int kNcursesRepetitions = 50;

// An operation: the frames it is made of, in groups (a pass, a key) whose mean is reported.
struct Operation {
  const char* name;
  double floor_bytes;
  // Byte budget, every mode, or only in palette mode (0: none).
  double budget_bytes;
  bool budget_palette_only;
  std::vector<std::vector<std::size_t>> groups;
};

bool PureFadePass(const Frame& frame) {
  if (frame.kind != WaitKind::kTimed || frame.dac_changed == 0) return false;
  for (const pc::RowChange& row : frame.changed) {
    if (row.first != 0) return false;
  }
  return true;
}

// The frames from key `key` (0-based in the script) given up to the next key wait.
std::vector<std::size_t> AfterKey(const std::vector<Frame>& frames, int key) {
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].keys_given == key + 1) group.push_back(i);
  }
  return group;
}

std::vector<std::vector<std::size_t>> FadePasses(const std::vector<Frame>& frames, int keys_given) {
  std::vector<std::vector<std::size_t>> passes;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].keys_given == keys_given && PureFadePass(frames[i])) passes.push_back({i});
  }
  return passes;
}

// Keys of the script: 0 leaves the intro, 1 is Down in the menu, 2 chooses
// VGA and starts the form's fade; printable keys from 3 on are typed into the
// form, up to the last two (Down and the space bar at the type selector).
std::vector<Operation> Operations(const std::vector<Frame>& frames, const std::vector<pc::Key>& script) {
  std::vector<std::size_t> all(frames.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<std::vector<std::size_t>> typed;
  for (std::size_t key = 3; key + 2 < script.size(); ++key) {
    const std::uint8_t c = script[key].character;
    if (c >= 0x20 && c < 0x7F) typed.push_back(AfterKey(frames, static_cast<int>(key)));
  }
  return {
      {"whole run", 23992, 1.5 * 23992, true, {all}},
      {"title fade, per pass", 75, 1.5 * 75, true, FadePasses(frames, 0)},
      {"form fade, per pass", 75, 1.5 * 75, true, FadePasses(frames, 3)},
      {"first frame", 344, 400, false, {{0}}},
      {"menu, first draw", 328, 500, false, {AfterKey(frames, 0)}},
      {"one Down key", 63, 95, false, {AfterKey(frames, 1)}},
      {"typed character", 1.4, 2, false, typed},
  };
}

struct Measure {
  double bytes = 0;
  double writes = 0;
  double cpu_us = 0;
};

Measure Mean(const Operation& operation, const Costs& costs) {
  Measure sum;
  for (const auto& group : operation.groups) {
    for (const std::size_t frame : group) {
      sum.bytes += static_cast<double>(costs[frame].bytes);
      sum.writes += costs[frame].bytes > 0 ? 1 : 0;
      sum.cpu_us += costs[frame].cpu_us;
    }
  }
  const auto n = static_cast<double>(operation.groups.size());
  return {sum.bytes / n, sum.writes / n, sum.cpu_us / n};
}

struct View {
  const char* name;
  bool palette;
  Costs costs;
};

std::string Figure(double value) {
  char text[32];
  const bool whole = value >= 100 || value == static_cast<double>(static_cast<long>(value));
  std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", value);
  // Thousands apart, as the issue writes them.
  const std::string_view digits(text);
  const std::size_t integer_digits = std::min(digits.find('.'), digits.size());
  std::string figure;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i < integer_digits && (integer_digits - i) % 3 == 0) figure += ',';
    figure += digits[i];
  }
  return figure;
}

std::string Ratio(double ours, double theirs) {
  if (theirs == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f×", ours / theirs);
  return text;
}

std::string Budget(const Operation& operation, const View& view, const Measure& measure) {
  if (operation.budget_palette_only && !view.palette) return "";
  if (view.name == std::string("ncurses")) return "";
  const bool bytes_ok = measure.bytes <= operation.budget_bytes;
  const bool writes_ok = operation.floor_bytes > 2 || measure.writes <= 1;
  return "≤ " + Figure(operation.budget_bytes) + (bytes_ok && writes_ok ? " ok" : " OVER");
}

// Every mode, every row: no more CPU than ncurses, measured in the same run.
std::string CpuBudget(const View& view, const Measure& ours, const Measure& theirs) {
  if (view.name == std::string("ncurses")) return "";
  return ours.cpu_us <= theirs.cpu_us ? "≤ ncurses ok" : "≤ ncurses OVER";
}

void PrintTable(const std::vector<Operation>& operations, const std::vector<View>& views) {
  std::printf("| operation | view | bytes | writes | CPU µs | bytes ÷ ncurses | CPU ÷ ncurses | bytes ÷ floor | floor | byte budget | CPU budget |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
  for (const Operation& operation : operations) {
    const Measure theirs = Mean(operation, views.back().costs);
    for (const View& view : views) {
      const Measure m = Mean(operation, view.costs);
      const bool ours = &view != &views.back();
      std::printf("| %s | %s | %s | %s | %.1f | %s | %s | %s | %s | %s | %s |\n", operation.name, view.name,
                  Figure(m.bytes).c_str(), Figure(m.writes).c_str(), m.cpu_us,
                  ours ? Ratio(m.bytes, theirs.bytes).c_str() : "", ours ? Ratio(m.cpu_us, theirs.cpu_us).c_str() : "",
                  Ratio(m.bytes, operation.floor_bytes).c_str(), Figure(operation.floor_bytes).c_str(),
                  Budget(operation, view, m).c_str(), CpuBudget(view, m, theirs).c_str());
    }
  }
}

void ListFrames(const std::vector<Frame>& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    int rows = 0;
    for (const pc::RowChange& row : f.changed) rows += row.first != 0 ? 1 : 0;
    std::printf("%zu kind=%d keys=%d dac=%04x rows=%d cursor=%d,%d%s\n", i, static_cast<int>(f.kind), f.keys_given,
                f.dac_changed, rows, f.cursor_column, f.cursor_row, f.cursor_hidden ? " hidden" : "");
  }
}

std::optional<term::ViewConfig> ViewNamed(std::string_view name) {
  if (name == "palette") return XtermConfig(term::ColourMode::kPalette);
  if (name == "24bit") return XtermConfig(term::ColourMode::kTrueColour);
  if (name == "256") return XtermConfig(term::ColourMode::kXterm256);
  if (name == "16") return XtermConfig(term::ColourMode::kAnsi16);
  if (name == "bbs") return AnsiBbsConfig();
  return std::nullopt;
}

// ESC as \e and other controls as ^X, so a frame can be read; code page 437
// bytes above 7Fh as \xNN, UTF-8 as it is.
void PrintVisible(std::string_view bytes, bool raw_cp437) {
  for (const char c : bytes) {
    if (c == '\x1b') {
      std::fputs("\\e", stdout);
    } else if (raw_cp437 && static_cast<unsigned char>(c) >= 0x80) {
      std::printf("\\x%02X", static_cast<unsigned char>(c));
    } else if (static_cast<unsigned char>(c) < 0x20) {
      std::printf("^%c", c + '@');
    } else {
      std::putchar(c);
    }
  }
  std::printf("\n%zu bytes\n", bytes.size());
}

}  // namespace
}  // namespace view_bench

int main(int argc, char** argv) {
  using namespace view_bench;
  RecordingMachine machine;
  const int exit_code = RecordVgaRequest(machine);
  const std::vector<Frame>& frames = machine.Frames();
  if (argc > 1 && std::strcmp(argv[1], "--frames") == 0) {
    ListFrames(frames);
    return 0;
  }
  if (argc > 3 && std::strcmp(argv[1], "--bytes") == 0) {
    const std::optional<term::ViewConfig> config = ViewNamed(argv[2]);
    if (!config) return 2;
    PrintVisible(OurFrameBytes(frames, *config, std::strtoul(argv[3], nullptr, 10)),
                 config->encoding == term::GlyphEncoding::kRawCp437);
    return 0;
  }
  std::vector<View> views;
  views.push_back({"ours, palette", true, ReplayOurs(frames, XtermConfig(term::ColourMode::kPalette), kOurRepetitions)});
  views.push_back({"ours, 24-bit", false, ReplayOurs(frames, XtermConfig(term::ColourMode::kTrueColour), kOurRepetitions)});
  views.push_back({"ours, 256", false, ReplayOurs(frames, XtermConfig(term::ColourMode::kXterm256), kOurRepetitions)});
  views.push_back({"ours, 16", false, ReplayOurs(frames, XtermConfig(term::ColourMode::kAnsi16), kOurRepetitions)});
  views.push_back({"ours, ANSI-BBS", false, ReplayOurs(frames, AnsiBbsConfig(), kOurRepetitions)});
  views.push_back({"ncurses", false, ReplayNcurses(frames, kNcursesRepetitions)});
  std::printf("\nThe terminal view on the %zu frames of a scripted VGA request (session exit code %d):\n"
              "UTF-8, synchronized output; CPU is the mean over %d replays (ncurses %d), writes into a pipe included.\n\n",
              frames.size(), exit_code, kOurRepetitions, kNcursesRepetitions);
  PrintTable(Operations(frames, machine.Script()), views);
  return exit_code == 0 ? 0 : 1;
}
