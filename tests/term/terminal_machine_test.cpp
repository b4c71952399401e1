// The terminal machine over a line of the test's own, on a clock that moves
// only when the machine waits: what reaches the line and the program, and how
// long the machine waits, with no real time spent.
#include "term/terminal_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "door/board_limits.h"
#include "pc/memory_file_system.h"
#include "term/view/notices.h"
#include "terminal_vterm.h"

namespace {

constexpr int kInputFd = 1000;
constexpr int kOutputFd = 1001;

// Bytes from the caller at given times; every byte written is kept. A poll
// that finds nothing moves the clock on to the next bytes or to its timeout.
class ScriptedLine final : public term::Link, public term::LineClock {
 public:
  struct Arrival {
    std::uint64_t at_ms;
    std::string bytes;
  };

  void Arrive(std::uint64_t at_ms, std::string bytes) { arrivals_.push_back({at_ms, std::move(bytes)}); }

  std::uint64_t NowMs() override { return now_ms_; }
  int Poll(std::span<pollfd> fds, int timeout_ms) override {
    // A machine that polls this often without time passing is spinning.
    if (++polls_ > 100'000) throw std::runtime_error("the machine spins on the line");
    if (Ready(fds) > 0) return Ready(fds);
    std::uint64_t until = timeout_ms < 0 ? kNever : now_ms_ + static_cast<std::uint64_t>(timeout_ms);
    if (!arrivals_.empty()) until = std::min(until, arrivals_.front().at_ms);
    if (hung_up_at_ms_) until = std::min(until, std::max(now_ms_, *hung_up_at_ms_));
    if (until == kNever) throw std::runtime_error("the machine waits for ever");
    now_ms_ = std::max(now_ms_, until);
    return Ready(fds);
  }

  term::ReadResult Read(std::span<std::uint8_t> into) override {
    if (HungUp()) return {0, true};
    if (arrivals_.empty() || arrivals_.front().at_ms > now_ms_) return {};
    std::string& bytes = arrivals_.front().bytes;
    const std::size_t given = std::min(into.size(), bytes.size());
    std::copy_n(bytes.begin(), given, into.begin());
    bytes.erase(0, given);
    if (bytes.empty()) arrivals_.erase(arrivals_.begin());
    return {given, false};
  }
  std::optional<std::size_t> Write(std::string_view bytes) override {
    written_ += bytes;
    return bytes.size();
  }
  int InputDescriptor() const override { return kInputFd; }
  int OutputDescriptor() const override { return kOutputFd; }
  std::optional<term::TerminalSize> Size() override { return size_; }
  void SetRestoreSequence(std::string_view before, std::string_view after) override {
    ++restore_sequences_;
    restore_before_ = before;
    restore_after_ = after;
  }
  void SetRestoreCursor(int column, int row) override {
    ++restore_cursors_;
    restore_place_ = {column, row};
  }
  void Release() override {}

  std::uint64_t now_ms_ = 0;
  term::TerminalSize size_{80, 25};
  // From then on the caller is gone: a read finds the end of the line.
  std::optional<std::uint64_t> hung_up_at_ms_;
  std::string written_;
  int polls_ = 0;
  int restore_sequences_ = 0;
  int restore_cursors_ = 0;
  std::string restore_before_;
  std::string restore_after_;
  std::pair<int, int> restore_place_{};

 private:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  bool HungUp() const { return hung_up_at_ms_ && now_ms_ >= *hung_up_at_ms_; }
  int Ready(std::span<pollfd> fds) const {
    int ready = 0;
    for (pollfd& fd : fds) {
      fd.revents = 0;
      const bool input_due = HungUp() || (!arrivals_.empty() && arrivals_.front().at_ms <= now_ms_);
      if (fd.fd == kInputFd && (fd.events & POLLIN) != 0 && input_due) fd.revents = POLLIN;
      if (fd.fd == kOutputFd && (fd.events & POLLOUT) != 0) fd.revents = POLLOUT;
      if (fd.revents != 0) ++ready;
    }
    return ready;
  }
  std::vector<Arrival> arrivals_;
};

// A BBS terminal that answers DA1 at once: the start-up questions end there.
constexpr std::string_view kBbsAnswer = "\x1b[24;80R\x1b[?1;0c";

term::ViewRequest BoardRequest() {
  term::ViewRequest request;
  request.bbs = true;
  request.encoding = term::GlyphEncoding::kRawCp437;
  return request;
}

std::string TakenKeys(term::TerminalMachine& machine) {
  std::string keys;
  while (machine.KeyAvailable()) keys += static_cast<char>(machine.TakeKey().character);
  return keys;
}

TEST(TerminalMachineTest, ATypedKeyMovesOnlyTheRestoresCursorAndTheEndBuildsItWhole) {
  ScriptedLine line;
  line.Arrive(0, std::string(kBbsAnswer));
  pc::MemoryFileSystem files;
  {
    term::TerminalMachine machine(line, BoardRequest(), files, term::NoLimits(), line);
    EXPECT_EQ(line.restore_sequences_, 1) << "the first frame builds the restore";
    for (int column = 10; column < 30; ++column) {
      machine.PutCell(column, 5, 'x', 0x07);
      machine.SetCursor(column + 1, 5);
      machine.WaitMs(1);
    }
    EXPECT_EQ(line.restore_sequences_, 1) << "a typed key rebuilt the restore sequence";
    EXPECT_EQ(line.restore_place_, (std::pair{30, 5}));
    EXPECT_GE(line.restore_cursors_, 21);
  }
  // At the end the last frame is whole and the cursor shown where it is: the
  // sequence is built once more, without a move.
  EXPECT_EQ(line.restore_sequences_, 2);
  EXPECT_EQ(line.restore_place_, (std::pair{0, 0}));
  EXPECT_EQ(line.restore_before_, "\x1b[0m");
}

TEST(TerminalMachineTest, APasteLongerThanTheBiosBufferReachesTheProgramWholeWithoutASpin) {
  ScriptedLine line;
  line.Arrive(0, std::string(kBbsAnswer));
  const std::string paste = "the quick brown fox jumps over the lazy dog, twice over";
  line.Arrive(500, paste);
  pc::MemoryFileSystem files;
  term::TerminalMachine machine(line, BoardRequest(), files, term::NoLimits(), line);
  // A fade's pass while the paste comes: the BIOS buffer fills, the rest waits.
  const int polls_before = line.polls_;
  machine.WaitMs(1000);
  EXPECT_EQ(line.now_ms_, 1000u);
  EXPECT_LT(line.polls_ - polls_before, 20) << "the wait spun while keys waited for room";
  EXPECT_EQ(TakenKeys(machine), paste);
}

TEST(TerminalMachineTest, ACtrlCBehindAPasteActsAtOnceAndThrowsTheTypeAheadAway) {
  ScriptedLine line;
  line.Arrive(0, std::string(kBbsAnswer));
  line.Arrive(500, std::string(100, 'k') + "\x03");
  line.Arrive(600, "after");
  pc::MemoryFileSystem files;
  term::TerminalMachine machine(line, BoardRequest(), files, term::NoLimits(), line);
  machine.WaitMs(550);
  EXPECT_TRUE(machine.BreakPending());
  EXPECT_EQ(TakenKeys(machine), "");
  machine.ClearBreak();
  machine.WaitMs(100);
  EXPECT_EQ(TakenKeys(machine), "after");
}

TEST(TerminalMachineTest, TheBoardsIdleLimitWarnsAMinuteAheadThenEndsTheRunOnTheBottomRow) {
  ScriptedLine line;
  line.Arrive(0, std::string(kBbsAnswer));
  pc::MemoryFileSystem files;
  door::BoardLimits limits({.idle_seconds = 90}, line);
  std::optional<pc::ProcessEnd> end;
  std::uint64_t waited_from = 0;
  std::size_t warned_at = std::string::npos;
  {
    term::TerminalMachine machine(line, BoardRequest(), files, limits, line);
    // A fade first: no key is asked for, so no idle time counts.
    machine.WaitMs(5000);
    waited_from = line.now_ms_;
    try {
      machine.AwaitKeyOrBreak();
    } catch (const pc::ProcessEnd& ended) {
      end = ended;
    }
    warned_at = line.written_.find(term::kIdleWarningNotice);
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->exit_code, term::TerminalMachine::kHangUpExitCode);
  EXPECT_TRUE(end->carrier_lost);
  EXPECT_EQ(line.now_ms_ - waited_from, 90'000u);
  ASSERT_NE(warned_at, std::string::npos);
  const std::size_t ended_at = line.written_.find(term::kIdleEndNotice);
  ASSERT_NE(ended_at, std::string::npos);
  EXPECT_LT(warned_at, ended_at);
  // Each on the terminal's bottom row, in its own colours.
  EXPECT_EQ(line.written_.substr(warned_at - 9, 9), "\x1b[25H\x1b[0m");
  EXPECT_EQ(line.written_.substr(ended_at - 9, 9), "\x1b[25H\x1b[0m");
  // The last frame does not draw the PC's row back over the end's notice.
  EXPECT_EQ(line.written_.substr(ended_at + term::kIdleEndNotice.size()), "\x1b[K");
}

// The drop file's time left, on a form whose bottom rows hold text: its
// warning waits for the program to ask for a key (a fade would draw over
// it), shows on the terminal's bottom row and hands the cursor back to the
// field; the key that makes it go draws the row it covered again, and the
// end comes on the minute.
struct TimeWarningCase {
  const char* what;
  int terminal_rows;
  bool text_on_row_25;
  int covered_pc_row;   // the PC's row on the terminal's bottom row
  int field_terminal_row;  // where the PC's row 4 is on the terminal
};

void PutText(term::TerminalMachine& machine, int column, int row, std::string_view text) {
  for (const char c : text) machine.PutCell(column++, row, static_cast<std::uint8_t>(c), 0x1F);
}

TEST(TerminalMachineTest, TheTimeLeftWarnsAtAKeyWaitAMinuteAheadAndTheFieldAndRowComeBack) {
  const TimeWarningCase cases[] = {
      {"25 rows", 25, true, 25, 4},
      {"24 rows showing the PC's first 24", 24, false, 24, 4},
      {"24 rows showing the PC's last 24", 24, true, 25, 3},
  };
  for (const TimeWarningCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line;
    line.size_ = {80, c.terminal_rows};
    line.Arrive(0, std::string(kBbsAnswer));
    line.Arrive(170'000, "k");
    pc::MemoryFileSystem files;
    door::BoardLimits limits({.seconds_left = 200}, line);
    terminal_testing::VirtualTerminal screen(80, c.terminal_rows, false);
    std::optional<pc::ProcessEnd> end;
    {
      term::TerminalMachine machine(line, BoardRequest(), files, limits, line);
      PutText(machine, 1, 4, "File Name : ");
      PutText(machine, 1, 24, "Row 24 of the form");
      if (c.text_on_row_25) PutText(machine, 1, 25, "Row 25 of the form");
      machine.SetCursor(13, 4);
      // Into the last minute in a fade: no warning yet.
      machine.WaitMs(150'000);
      EXPECT_EQ(line.written_.find(term::kTimeWarningNotice), std::string::npos);
      machine.AwaitKeyOrBreak();
      const std::size_t warned_at = line.written_.find(term::kTimeWarningNotice);
      ASSERT_NE(warned_at, std::string::npos);
      screen.Feed(line.written_);
      line.written_.clear();
      EXPECT_EQ(screen.RowText(c.terminal_rows).find(term::kTimeWarningNotice), 0u) << screen.Dump();
      EXPECT_EQ(screen.CursorColumn(), 13);
      EXPECT_EQ(screen.CursorRow(), c.field_terminal_row) << screen.Dump();

      // The key is typed into the field: the row under the warning is the PC's again.
      EXPECT_EQ(TakenKeys(machine), "k");
      PutText(machine, 13, 4, "k");
      machine.SetCursor(14, 4);
      machine.WaitMs(10);
      screen.Feed(line.written_);
      const std::string covered = c.covered_pc_row == 25 ? "Row 25 of the form" : "Row 24 of the form";
      EXPECT_EQ(screen.RowText(c.terminal_rows).find(covered), 0u) << screen.Dump();
      EXPECT_FALSE(screen.Shows("nearly up")) << screen.Dump();
      EXPECT_EQ(screen.RowText(c.field_terminal_row).substr(0, 13), "File Name : k");

      try {
        machine.AwaitKeyOrBreak();
      } catch (const pc::ProcessEnd& ended) {
        end = ended;
      }
    }
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->exit_code, term::TerminalMachine::kHangUpExitCode);
    EXPECT_EQ(line.now_ms_, 200'000u);
    EXPECT_NE(line.written_.find(term::kTimeUpNotice), std::string::npos);
    EXPECT_EQ(limits.EndTold(), term::LimitEvent::kTimeUp);
  }
}

// Once the caller is gone nothing more goes down the line, nor is kept for
// a signal's restore: the last frame is not drawn and the restore is empty.
TEST(TerminalMachineTest, AfterAHangUpNothingMoreIsWrittenAndTheRestoreIsEmpty) {
  ScriptedLine line;
  line.Arrive(0, std::string(kBbsAnswer));
  pc::MemoryFileSystem files;
  std::optional<pc::ProcessEnd> end;
  {
    term::TerminalMachine machine(line, BoardRequest(), files, term::NoLimits(), line);
    machine.PutCell(1, 1, 'x', 0x07);
    machine.WaitMs(10);
    EXPECT_FALSE(line.restore_before_.empty()) << "a frame on show leaves something to restore";
    line.hung_up_at_ms_ = line.now_ms_ + 5;
    try {
      machine.AwaitKeyOrBreak();
    } catch (const pc::ProcessEnd& ended) {
      end = ended;
    }
    // What the last frame would carry, had the caller stayed.
    machine.PutCell(2, 1, 'y', 0x07);
    line.written_.clear();
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->carrier_lost);
  EXPECT_EQ(line.written_, "") << "written after the hang-up";
  EXPECT_EQ(line.restore_before_ + line.restore_after_, "");
  EXPECT_EQ(line.restore_place_, (std::pair{0, 0}));
}

}  // namespace
