// Bytes, writes and CPU per operation of a whole VGA request, through our
// terminal view in each colour mode and through ncurses, against the floor
// measured from the same frames (measure/floor.h), with every byte budget's
// verdict (measure/budgets.h) and the CPU budget against ncurses.
// `view_bench --frames` lists the recorded frames, `view_bench --bytes MODE N`
// prints what one frame sends, and `view_bench --floor MODE` each frame's bytes
// beside its floor (MODE: palette, 24bit, 256, 16, or bbs for an ANSI-BBS link).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "budgets.h"
#include "floor.h"
#include "frame_recording.h"
#include "replay.h"
#include "view_modes.h"

namespace view_bench {
namespace {

constexpr int kOurRepetitions = 200;
constexpr int kNcursesRepetitions = 50;

// One view's figures for the run: bytes and the floor (the same every
// replay) and CPU per frame (a mean over the replays).
struct View {
  std::string name;
  const ViewMode* mode;  // nullptr for ncurses
  RunBytes bytes;
  RunFloor floor;
  Costs costs;
};

double MeanCpu(const Operation& operation, const Costs& costs) {
  double sum = 0;
  for (const auto& group : operation.groups) {
    for (const std::size_t frame : group) sum += costs[frame].cpu_us;
  }
  return sum / static_cast<double>(operation.groups.size());
}

std::string Ratio(double ours, double theirs) {
  if (theirs == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2f×", ours / theirs);
  return text;
}

std::string Verdicts(const std::vector<Verdict>& verdicts) {
  std::string text;
  for (const Verdict& verdict : verdicts) {
    if (!text.empty()) text += "; ";
    text += verdict.budget + (verdict.ok ? " ok" : verdict.guarded ? " OVER" : " OVER (not yet met)");
  }
  return text;
}

bool PrintTable(const std::vector<Operation>& operations, const std::vector<View>& views) {
  bool all_ok = true;
  std::printf("| operation | view | bytes | floor | bytes ÷ floor | writes | CPU µs | bytes ÷ ncurses | CPU ÷ ncurses "
              "| byte budgets | CPU budget |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|---|\n");
  const View& ncurses = views.back();
  for (const Operation& operation : operations) {
    const double their_bytes = MeanBytes(operation, ncurses.bytes);
    const double their_cpu = MeanCpu(operation, ncurses.costs);
    for (const View& view : views) {
      const double bytes = MeanBytes(operation, view.bytes);
      const double floor = MeanFloor(operation, view.floor);
      const double writes = MeanWrites(operation, view.bytes);
      const double cpu = MeanCpu(operation, view.costs);
      const bool ours = view.mode != nullptr;
      std::string budgets;
      std::string cpu_budget;
      if (ours) {
        const std::vector<Verdict> verdicts = ByteVerdicts(operation, *view.mode, bytes, writes, floor);
        for (const Verdict& verdict : verdicts) all_ok = all_ok && (verdict.ok || !verdict.guarded);
        budgets = Verdicts(verdicts);
        cpu_budget = cpu <= their_cpu ? "≤ ncurses ok" : "≤ ncurses OVER";
        all_ok = all_ok && cpu <= their_cpu;
      }
      std::printf("| %s | %s | %s | %s | %s | %s | %.1f | %s | %s | %s | %s |\n", operation.name, view.name.c_str(),
                  Figure(bytes).c_str(), Figure(floor).c_str(), Ratio(bytes, floor).c_str(), Figure(writes).c_str(),
                  cpu, ours ? Ratio(bytes, their_bytes).c_str() : "", ours ? Ratio(cpu, their_cpu).c_str() : "",
                  budgets.c_str(), cpu_budget.c_str());
    }
  }
  return all_ok;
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

const ViewMode* ModeNamed(std::string_view option) {
  for (const ViewMode& mode : ViewModes()) {
    if (option == mode.option) return &mode;
  }
  return nullptr;
}

void ListFloor(const std::vector<Frame>& frames, const ViewMode& mode) {
  const RunBytes bytes = OurBytes(frames, mode);
  const RunFloor floor = FloorOf(frames, mode.config);
  std::printf("frame ours floor cells pens cursor palette\n");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameFloor& f = floor.frames[i];
    std::printf("%zu %zu %zu %zu %zu %zu %zu\n", i, bytes.frames[i], f.Total(), f.cells, f.pens, f.cursor, f.palette);
  }
  std::printf("questions %zu %zu\nrestore %zu %zu\nwhole %zu %zu\n", bytes.questions, floor.questions, bytes.restore,
              floor.restore, bytes.Whole(), floor.Whole());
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
  FrameRecorder recorder;
  const int exit_code = RecordVgaRequest(recorder);
  const std::vector<Frame>& frames = recorder.Frames();
  if (argc > 1 && std::strcmp(argv[1], "--frames") == 0) {
    ListFrames(frames);
    return 0;
  }
  if (argc > 2 && (std::strcmp(argv[1], "--bytes") == 0 || std::strcmp(argv[1], "--floor") == 0)) {
    const ViewMode* mode = ModeNamed(argv[2]);
    if (mode == nullptr) return 2;
    if (std::strcmp(argv[1], "--floor") == 0) {
      ListFloor(frames, *mode);
    } else if (argc > 3) {
      PrintVisible(OurFrameBytes(frames, mode->config, std::strtoul(argv[3], nullptr, 10)),
                   mode->config.encoding == term::GlyphEncoding::kRawCp437);
    }
    return 0;
  }
  std::vector<View> views;
  for (const ViewMode& mode : ViewModes()) {
    views.push_back({std::string("ours, ") + mode.name, &mode, OurBytes(frames, mode), FloorOf(frames, mode.config),
                     ReplayOurs(frames, mode.config, kOurRepetitions)});
  }
  // ncurses draws the same cells and sets the same 16 colours (init_color), as palette mode does.
  View ncurses{"ncurses", nullptr, {}, views.front().floor, ReplayNcurses(frames, kNcursesRepetitions)};
  for (const FrameCost& cost : ncurses.costs) ncurses.bytes.frames.push_back(cost.bytes);
  views.push_back(ncurses);
  std::printf("\nThe terminal view on the %zu frames of a scripted VGA request (session exit code %d):\n"
              "UTF-8, synchronized output; CPU is the mean over %d replays (ncurses %d), writes into a pipe included.\n"
              "The whole run includes the start-up questions and the restore (ncurses: its frames only).\n\n",
              frames.size(), exit_code, kOurRepetitions, kNcursesRepetitions);
  const bool all_ok = PrintTable(Operations(frames, recorder.Script()), views);
  std::printf("\n%s\n", all_ok ? "Every budget held by the test is met." : "A budget is OVER.");
  return exit_code == 0 ? 0 : 1;
}
