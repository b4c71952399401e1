// How long the real program waits for the terminal's answers before its first
// frame: on a pty (a local terminal) and on a board's socket, with a caller's
// terminal that answers nothing, one that answers only cursor-position
// reports (from its own screen's cursor), and one that answers everything
// asked. The wait is the time from the questions reaching the caller to the
// first byte after them; a terminal that answers everything at once needs one
// round trip, and is the yardstick the others are set against, in the same
// run. Each program named on the command line (the one built beside this by
// default) is measured the same way, so an older build gives the figures
// from before.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/program_run.h"
#include "support/terminal_answers.h"
#include "term/input/start_up_questions.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::Line;

constexpr int kRuns = 15;
// A terminal that answers everything may wait at most this much longer than one that answers at once.
constexpr double kSlackMs = 5;

enum class Terminal { kSilent, kPositionOnly, kEverything };
constexpr const char* kTerminalNames[] = {"answers nothing", "answers only CPR", "answers everything"};

struct LineKind {
  const char* name;
  Line line;
};
constexpr LineKind kLines[] = {{"pty, local terminal", Line::kPty}, {"socket, board's link", Line::kUnixSocket}};

testing_support::Answers AnswersOf(Terminal terminal, Line line) {
  if (terminal != Terminal::kEverything) return {};
  if (line != Line::kPty) return {testing_support::Vt220()};
  testing_support::Palette16 colours{};
  for (std::size_t index = 0; index < colours.size(); ++index) {
    colours[index] = {static_cast<std::uint8_t>(index * 16), 0x40, 0x80};
  }
  return {testing_support::XtermWithColours(colours, 4, true)};
}

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Where the questions end in what the caller got: after whichever of DA1 and
// the probe came last (a program from before the probe ends them with DA1).
std::optional<std::size_t> QuestionsEnd(std::string_view wire) {
  const std::size_t da1 = wire.find(term::kDeviceAttributesQuery);
  if (da1 == std::string_view::npos) return std::nullopt;
  std::size_t end = da1 + term::kDeviceAttributesQuery.size();
  if (const std::size_t probe = wire.find(term::kCharsetProbe); probe != std::string_view::npos) {
    end = std::max(end, probe + term::kCharsetProbe.size());
  }
  return end;
}

struct Timing {
  double questions_ms;  // from the start to the questions at the caller
  double wait_ms;       // from the questions to the first frame
};

std::optional<Timing> TimeOneStart(const std::string& binary, Line line, Terminal terminal) {
  testing_support::ProgramRun run(
      {.line = line,
       .caller = {.answers = AnswersOf(terminal, line), .reports_position = terminal != Terminal::kSilent},
       .environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"}});
  if (!run.Start(binary.c_str())) return std::nullopt;
  testing_support::CallerLine& caller = run.Caller();
  const Clock::time_point started = run.StartedAt();
  const Clock::time_point deadline = started + std::chrono::seconds(5);
  std::optional<Clock::time_point> asked_at;
  std::optional<std::size_t> questions_end;
  while (Clock::now() < deadline) {
    pollfd readable{caller.ReadableDescriptor(), POLLIN, 0};
    if (poll(&readable, 1, 50) <= 0) continue;
    caller.Read();
    const Clock::time_point now = Clock::now();
    if (!questions_end) {
      questions_end = QuestionsEnd(caller.Wire());
      if (questions_end) asked_at = now;
    }
    if (questions_end && caller.Wire().size() > *questions_end) {
      const Timing timing{Ms(*asked_at - started), Ms(now - *asked_at)};
      run.HangUp();
      run.WaitForExit();
      return timing;
    }
  }
  return std::nullopt;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Row {
  std::string program;
  const LineKind* line;
  Terminal terminal;
  double questions_ms;
  double wait_ms;
  double worst_wait_ms;
};

std::optional<Row> Measure(const std::string& binary, const LineKind& line, Terminal terminal) {
  std::vector<double> questions;
  std::vector<double> waits;
  for (int run = 0; run < kRuns; ++run) {
    const std::optional<Timing> timing = TimeOneStart(binary, line.line, terminal);
    if (!timing) return std::nullopt;
    questions.push_back(timing->questions_ms);
    waits.push_back(timing->wait_ms);
  }
  return Row{binary, &line, terminal, Median(questions), Median(waits), *std::max_element(waits.begin(), waits.end())};
}

// The verdict of a row against the one that answers everything, from the same program and line.
std::string Verdict(const Row& row, const std::vector<Row>& rows) {
  if (row.terminal != Terminal::kPositionOnly) return "";
  for (const Row& peer : rows) {
    if (peer.program != row.program || peer.line != row.line || peer.terminal != Terminal::kEverything) continue;
    char text[96];
    const bool ok = row.wait_ms <= peer.wait_ms + kSlackMs;
    std::snprintf(text, sizeof text, "≤ %.2f + %.0f ms %s", peer.wait_ms, kSlackMs, ok ? "ok" : "OVER");
    return text;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) programs.push_back(std::filesystem::absolute(argv[i]).string());
  if (programs.empty()) programs.push_back(PLOVENDARQUISTREL_PROGRAM);
  std::vector<Row> rows;
  for (const std::string& program : programs) {
    for (const LineKind& line : kLines) {
      for (const Terminal terminal : {Terminal::kSilent, Terminal::kPositionOnly, Terminal::kEverything}) {
        const std::optional<Row> row = Measure(program, line, terminal);
        if (!row) {
          std::fprintf(stderr, "%s on a %s that %s: no first frame within 5 s\n", program.c_str(), line.name,
                       kTerminalNames[static_cast<int>(terminal)]);
          return 1;
        }
        rows.push_back(*row);
      }
    }
  }
  std::printf("Median of %d starts each; the wait is from the questions at the caller to the first frame.\n\n", kRuns);
  std::printf("| program | line | terminal | start to questions, ms | start-up wait, ms | worst, ms | budget |\n");
  std::printf("|---|---|---|---:|---:|---:|---|\n");
  for (const Row& row : rows) {
    std::printf("| %s | %s | %s | %.2f | %.2f | %.2f | %s |\n", std::filesystem::path(row.program).filename().c_str(),
                row.line->name, kTerminalNames[static_cast<int>(row.terminal)], row.questions_ms, row.wait_ms,
                row.worst_wait_ms, Verdict(row, rows).c_str());
  }
  return 0;
}
