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
    if (until == kNever) throw std::runtime_error("the machine waits for ever");
    now_ms_ = std::max(now_ms_, until);
    return Ready(fds);
  }

  term::ReadResult Read(std::span<std::uint8_t> into) override {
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
  std::optional<term::TerminalSize> Size() override { return term::TerminalSize{80, 25}; }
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
  std::string written_;
  int polls_ = 0;
  int restore_sequences_ = 0;
  int restore_cursors_ = 0;
  std::string restore_before_;
  std::string restore_after_;
  std::pair<int, int> restore_place_{};

 private:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};
  int Ready(std::span<pollfd> fds) const {
    int ready = 0;
    for (pollfd& fd : fds) {
      fd.revents = 0;
      const bool input_due = !arrivals_.empty() && arrivals_.front().at_ms <= now_ms_;
      if (fd.fd == kInputFd && (fd.events & POLLIN) != 0 && input_due) fd.revents = POLLIN;
      if (fd.fd == kOutputFd && (fd.events & POLLOUT) != 0) fd.revents = POLLOUT;
      if (fd.revents != 0) ++ready;
    }
    return ready;
  }
  std::vector<Arrival> arrivals_;
};

// A BBS terminal with the PC's font that answers at once, in the order asked
// (DA1, the far corner, the probe): the start-up questions end there.
constexpr std::string_view kBbsAnswer = "\x1b[?1;0c\x1b[24;80R\x1b[2;3R";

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

}  // namespace
