// The terminal machine over a line of the test's own, on a clock that moves
// only when the machine waits: what reaches the line and the program, and how
// long the machine waits, with no real time spent. The far end may be a
// terminal emulator (libvterm) that answers for itself a round trip later.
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
#include "pc/vga_text.h"
#include "support/pc_glyphs.h"
#include "support/terminal_vterm.h"
#include "term/input/start_up_questions.h"
#include "term/view/notices.h"

namespace {

constexpr int kInputFd = 1000;
constexpr int kOutputFd = 1001;
constexpr int kWakeFd = 1002;

// Bytes from the caller at given times; every byte written is kept. A poll
// that finds nothing moves the clock on to the next bytes or to its timeout.
class ScriptedLine final : public term::Link, public term::LineClock {
 public:
  struct Arrival {
    std::uint64_t at_ms;
    std::string bytes;
  };

  void Arrive(std::uint64_t at_ms, std::string bytes) {
    const auto later = std::upper_bound(arrivals_.begin(), arrivals_.end(), at_ms,
                                        [](std::uint64_t at, const Arrival& arrival) { return at < arrival.at_ms; });
    arrivals_.insert(later, {at_ms, std::move(bytes)});
  }
  // The far end is this screen (shown the PC's glyphs, or UTF-8): it sees
  // every write, and what it answers arrives a round trip later.
  void ShowOn(terminal_testing::VirtualTerminal& screen, bool pc_glyphs, std::uint64_t round_trip_ms) {
    screen_ = &screen;
    pc_glyphs_ = pc_glyphs;
    round_trip_ms_ = round_trip_ms;
  }
  // When the n-th write went out.
  std::uint64_t WriteAt(std::size_t n) const { return n < write_times_.size() ? write_times_[n] : kNever; }
  std::size_t Writes() const { return write_times_.size(); }

  std::uint64_t NowMs() override { return now_ms_; }
  int Poll(std::span<pollfd> fds, int timeout_ms) override {
    // A machine that polls this often without time passing is spinning.
    if (++polls_ > 100'000) throw std::runtime_error("the machine spins on the line");
    if (Ready(fds) > 0) return Ready(fds);
    std::uint64_t until = timeout_ms < 0 ? kNever : now_ms_ + static_cast<std::uint64_t>(timeout_ms);
    if (!arrivals_.empty()) until = std::min(until, arrivals_.front().at_ms);
    if (hung_up_at_ms_) until = std::min(until, std::max(now_ms_, *hung_up_at_ms_));
    if (resized_at_ms_) until = std::min(until, std::max(now_ms_, *resized_at_ms_));
    if (until == kNever) throw std::runtime_error("the machine waits for ever");
    if (until > now_ms_) ++sleeps_;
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
    write_times_.push_back(now_ms_);
    written_ += bytes;
    if (screen_ != nullptr) {
      screens_before_writes_.push_back(screen_->Dump());
      screen_->Feed(pc_glyphs_ ? testing_support::AsPcGlyphs(bytes) : std::string(bytes));
      if (std::string replies = screen_->TakeReplies(); !replies.empty()) Arrive(now_ms_ + round_trip_ms_, replies);
    }
    return bytes.size();
  }
  term::LineEvents TakeEvents() override {
    if (!resized_at_ms_ || now_ms_ < *resized_at_ms_) return {};
    resized_at_ms_.reset();
    return {.resized = true};
  }
  int WakeDescriptor() const override { return kWakeFd; }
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
  // Then the terminal is resized, once (at the same size).
  std::optional<std::uint64_t> resized_at_ms_;
  std::string written_;
  int polls_ = 0;
  int sleeps_ = 0;  // polls that waited for time to pass
  int restore_sequences_ = 0;
  int restore_cursors_ = 0;
  std::string restore_before_;
  std::string restore_after_;
  std::pair<int, int> restore_place_{};
  // The screen as each write found it.
  std::vector<std::string> screens_before_writes_;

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
      if (fd.fd == kWakeFd && resized_at_ms_ && *resized_at_ms_ <= now_ms_) fd.revents = POLLIN;
      if (fd.revents != 0) ++ready;
    }
    return ready;
  }
  std::vector<Arrival> arrivals_;
  std::vector<std::uint64_t> write_times_;
  terminal_testing::VirtualTerminal* screen_ = nullptr;
  bool pc_glyphs_ = false;
  std::uint64_t round_trip_ms_ = 0;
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

// A pass of a fade as the fader makes it: every DAC component one step
// darker. On a board's 16 colours the first passes leave every colour
// nearest the same, and so send nothing.
void DarkerPass(term::TerminalMachine& machine, unsigned ms) {
  pc::DacTable dac = machine.Dac();
  for (std::uint8_t& component : dac) component = component > 0 ? component - 1 : 0;
  machine.WriteDac(dac);
  machine.WaitMs(ms);
}

struct OwedRun {
  ScriptedLine line;
  pc::MemoryFileSystem files;
  std::optional<term::TerminalMachine> machine;
  std::size_t written_before = 0;
  int sleeps_before = 0;
  OwedRun() {
    line.Arrive(0, std::string(kBbsAnswer));
    machine.emplace(line, BoardRequest(), files, term::NoLimits(), line);
    written_before = line.written_.size();
    sleeps_before = line.sleeps_;
  }
  int Sleeps() const { return line.sleeps_ - sleeps_before; }
};

TEST(TerminalMachineTest, PassesThatSendNothingAreSleptInOneWaitAndTheProgramsTimeIsKept) {
  OwedRun run;
  const std::uint64_t start = run.line.now_ms_;
  for (int pass = 0; pass < 20; ++pass) DarkerPass(*run.machine, 10);
  EXPECT_EQ(run.line.written_.size(), run.written_before) << "these passes were to send nothing";
  // The first look at the keyboard comes when the twenty passes are over, as today.
  EXPECT_FALSE(run.machine->KeyAvailable());
  EXPECT_EQ(run.line.now_ms_, start + 200);
  EXPECT_EQ(run.Sleeps(), 1) << "the passes each slept on their own";
}

TEST(TerminalMachineTest, AFrameAfterSilentPassesGoesOutWhenItsPassBegins) {
  OwedRun run;
  const std::uint64_t start = run.line.now_ms_;
  for (int pass = 0; pass < 7; ++pass) DarkerPass(*run.machine, 10);
  run.machine->PutCell(40, 12, 'x', 0x0F);
  run.machine->WaitMs(10);
  ASSERT_GT(run.line.written_.size(), run.written_before);
  EXPECT_EQ(run.line.WriteAt(run.line.Writes() - 1), start + 70);
  EXPECT_NE(run.line.written_.find('x', run.written_before), std::string::npos);
  // Its pass's wait is kept too, by the next look at the keyboard.
  EXPECT_FALSE(run.machine->KeyAvailable());
  EXPECT_EQ(run.line.now_ms_, start + 80);
}

TEST(TerminalMachineTest, AKeyDuringSilentPassesEndsAFadeInAtThePassItWouldHaveEndedAt) {
  // A fade in, as the fader's: a pass, then a look at the keyboard.
  struct Case {
    std::uint64_t key_at_ms;
    int passes_seen;
  };
  for (const Case c : {Case{0, 1}, Case{5, 1}, Case{95, 10}, Case{100, 10}, Case{101, 11}, Case{260, 26}}) {
    SCOPED_TRACE("a key at " + std::to_string(c.key_at_ms) + " ms");
    OwedRun run;
    const std::uint64_t start = run.line.now_ms_;
    run.line.Arrive(start + c.key_at_ms, "k");
    int passes = 0;
    while (passes < 40) {
      DarkerPass(*run.machine, 10);
      ++passes;
      if (run.machine->KeyAvailable()) break;
    }
    EXPECT_EQ(passes, c.passes_seen);
    EXPECT_EQ(run.line.now_ms_, start + 10 * static_cast<std::uint64_t>(c.passes_seen));
  }
}

// The look at the keyboard after each pass of a fade in comes the moment the
// pass's wait found the line quiet: it costs no poll of its own.
TEST(TerminalMachineTest, AFadeInLooksAtTheKeyboardWithoutAPollOfItsOwn) {
  OwedRun run;
  const int polls_before = run.line.polls_;
  for (int pass = 0; pass < 10; ++pass) {
    DarkerPass(*run.machine, 10);
    ASSERT_FALSE(run.machine->KeyAvailable());
  }
  EXPECT_EQ(run.line.polls_ - polls_before, 10);
  // A key typed meanwhile is still found by the look after the pass it came in.
  run.line.Arrive(run.line.now_ms_ + 3, "k");
  DarkerPass(*run.machine, 10);
  EXPECT_TRUE(run.machine->KeyAvailable());
}

TEST(TerminalMachineTest, AHangUpDuringSilentPassesEndsTheRunWhenItComes) {
  OwedRun run;
  const std::uint64_t start = run.line.now_ms_;
  run.line.hung_up_at_ms_ = start + 95;
  std::optional<pc::ProcessEnd> end;
  try {
    for (int pass = 0; pass < 200; ++pass) DarkerPass(*run.machine, 10);
  } catch (const pc::ProcessEnd& ended) {
    end = ended;
  }
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->carrier_lost);
  EXPECT_EQ(run.line.now_ms_, start + 95);
}

// 24-bit colour, where every pass of a fade recolours what it shows; the
// character set given, so no question waits for a probe's answer.
term::ViewRequest TrueColourRequest() {
  term::ViewRequest request;
  request.colours = term::ColourMode::kTrueColour;
  request.charset_source = term::CharsetSource::kOption;
  return request;
}

// A white letter on show, the frame that draws it sent and its wait over.
void DrawLetterToFade(term::TerminalMachine& machine) {
  machine.PutCell(10, 5, 'A', 0x0F);
  machine.WaitMs(100);
}

// A fade of 10 ms passes in 24-bit colour, each pass recolouring a letter: a
// fade's colours go out at most 40 times a second, so every third pass is
// drawn, with one wake-up for the three; the program's time is kept, the
// last pass is drawn by the wait after it, and a cell written goes out with
// its own pass.
TEST(TerminalMachineTest, AFadesTenMillisecondPassesAreDrawnEveryThirdOne) {
  ScriptedLine line;
  pc::MemoryFileSystem files;
  term::TerminalMachine machine(line, TrueColourRequest(), files, term::NoLimits(), line);
  DrawLetterToFade(machine);
  ASSERT_FALSE(machine.KeyAvailable());
  const std::size_t writes_before = line.Writes();
  const int sleeps_before = line.sleeps_;
  const std::uint64_t start = line.now_ms_;
  for (int pass = 0; pass < 19; ++pass) DarkerPass(machine, 10);
  ASSERT_EQ(line.Writes() - writes_before, 7u);
  for (std::size_t frame = 0; frame < 7; ++frame) {
    EXPECT_EQ(line.WriteAt(writes_before + frame), start + 30 * frame) << "frame " << frame;
  }
  EXPECT_LE(line.sleeps_ - sleeps_before, 7);
  EXPECT_FALSE(machine.KeyAvailable());
  EXPECT_EQ(line.now_ms_, start + 190);
  // One pass more, left to the next; a longer wait draws it.
  DarkerPass(machine, 10);
  ASSERT_EQ(line.Writes() - writes_before, 7u);
  machine.WaitMs(100);
  const term::Rgb8 last = pc::TextColourRgb(machine.Dac(), 0x0F);
  const std::string colour = "38;2;" + std::to_string(last.red) + ";" + std::to_string(last.green) + ";" +
                             std::to_string(last.blue) + "m";
  EXPECT_NE(line.written_.rfind(colour), std::string::npos) << "the last pass was never drawn";
  EXPECT_EQ(line.WriteAt(line.Writes() - 1), start + 200);
  // A letter written straight after a frame does not wait for the next.
  DarkerPass(machine, 10);
  machine.PutCell(11, 5, 'B', 0x0F);
  const std::size_t writes = line.Writes();
  machine.WaitMs(10);
  EXPECT_EQ(line.Writes(), writes + 1);
}

TEST(TerminalMachineTest, TheEndSleepsWhatTheProgramStillOwes) {
  std::uint64_t start = 0;
  ScriptedLine* line = nullptr;
  {
    OwedRun run;
    line = &run.line;
    start = run.line.now_ms_;
    for (int pass = 0; pass < 12; ++pass) DarkerPass(*run.machine, 10);
    run.machine.reset();
    EXPECT_EQ(line->now_ms_, start + 120);
  }
}

// A fade in of 10 ms passes in 24-bit colour, every pass recolouring a
// letter, looking at the keyboard after each pass as the fader does: with a
// look between palette passes, or with a plain one. What the caller sees and
// when, and the pass a key ends it at, must not tell the two apart.
struct FadeInSeen {
  int passes = 0;
  std::uint64_t ended_at_ms = 0;
  std::string written;
  std::vector<std::uint64_t> write_times;
  int sleeps = 0;
  bool hung_up = false;
};

// What happens on the line during the fade, in ms from its start.
struct DuringFadeIn {
  std::optional<std::uint64_t> key_at_ms = std::nullopt;
  std::optional<std::uint64_t> hang_up_at_ms = std::nullopt;
  std::optional<std::uint64_t> resized_at_ms = std::nullopt;
};

FadeInSeen FadeInLookingBetweenPasses(bool between_passes, DuringFadeIn during = {}) {
  ScriptedLine line;
  pc::MemoryFileSystem files;
  term::TerminalMachine machine(line, TrueColourRequest(), files, term::NoLimits(), line);
  DrawLetterToFade(machine);
  EXPECT_FALSE(machine.KeyAvailable());
  FadeInSeen seen;
  const std::size_t writes_before = line.Writes();
  const std::size_t written_before = line.written_.size();
  const int sleeps_before = line.sleeps_;
  const std::uint64_t start = line.now_ms_;
  if (during.key_at_ms) line.Arrive(start + *during.key_at_ms, "k");
  if (during.hang_up_at_ms) line.hung_up_at_ms_ = start + *during.hang_up_at_ms;
  if (during.resized_at_ms) line.resized_at_ms_ = start + *during.resized_at_ms;
  try {
    while (seen.passes < 30) {
      DarkerPass(machine, 10);
      ++seen.passes;
      if (between_passes ? machine.KeyAvailableBeforePalettePass(10) : machine.KeyAvailable()) break;
    }
  } catch (const pc::ProcessEnd& ended) {
    seen.hung_up = ended.carrier_lost;
  }
  seen.ended_at_ms = line.now_ms_ - start;
  seen.written = line.written_.substr(written_before);
  for (std::size_t n = writes_before; n < line.Writes(); ++n) seen.write_times.push_back(line.WriteAt(n) - start);
  seen.sleeps = line.sleeps_ - sleeps_before;
  return seen;
}

TEST(TerminalMachineTest, ALookBetweenPalettePassesSleepsWithThePassAfterItAndChangesNothingSeen) {
  const FadeInSeen plain = FadeInLookingBetweenPasses(false);
  const FadeInSeen between = FadeInLookingBetweenPasses(true);
  EXPECT_EQ(between.passes, plain.passes);
  EXPECT_EQ(between.ended_at_ms, plain.ended_at_ms);
  EXPECT_EQ(between.write_times, plain.write_times);
  EXPECT_EQ(between.written, plain.written);
  // Every third pass is drawn; the look before a pass too soon to draw is
  // slept with that pass.
  EXPECT_EQ(plain.sleeps, 30);
  EXPECT_EQ(between.sleeps, 20);
}

TEST(TerminalMachineTest, AKeyEndsAFadeInAtThePassItWouldHaveWhereverItComesInTheJoinedWait) {
  // Every millisecond of the first passes, and so each place a key can come
  // in a joined wait: before the look's moment, on it, and after it.
  for (std::uint64_t key_at = 0; key_at <= 65; ++key_at) {
    SCOPED_TRACE("a key at " + std::to_string(key_at) + " ms");
    const FadeInSeen plain = FadeInLookingBetweenPasses(false, {.key_at_ms = key_at});
    const FadeInSeen between = FadeInLookingBetweenPasses(true, {.key_at_ms = key_at});
    EXPECT_EQ(between.passes, plain.passes);
    EXPECT_EQ(between.ended_at_ms, plain.ended_at_ms);
    EXPECT_EQ(between.write_times, plain.write_times);
    EXPECT_EQ(between.written, plain.written);
    EXPECT_LE(between.sleeps, plain.sleeps);
  }
  // The plain looks, for the record: the key is seen by the first look at
  // or after its arrival.
  EXPECT_EQ(FadeInLookingBetweenPasses(false, {.key_at_ms = 25}).passes, 3);
  EXPECT_EQ(FadeInLookingBetweenPasses(false, {.key_at_ms = 30}).passes, 3);
  EXPECT_EQ(FadeInLookingBetweenPasses(false, {.key_at_ms = 31}).passes, 4);
}

TEST(TerminalMachineTest, AHangUpInAJoinedWaitEndsTheRunWhenItComes) {
  for (const std::uint64_t hang_up_at : {5u, 10u, 15u, 20u, 33u}) {
    SCOPED_TRACE("a hang-up at " + std::to_string(hang_up_at) + " ms");
    const FadeInSeen between = FadeInLookingBetweenPasses(true, {.hang_up_at_ms = hang_up_at});
    EXPECT_TRUE(between.hung_up);
    EXPECT_EQ(between.ended_at_ms, hang_up_at);
  }
}

// A resize in the joined wait after the look at 10 ms: the screen is drawn
// again when it comes, a little sooner than after a plain look, and the fade
// keeps its time, so a key still ends it at the same pass and moment.
TEST(TerminalMachineTest, AResizeInAJoinedWaitIsDrawnWhenItComesAndTheFadeKeepsItsTime) {
  const DuringFadeIn during{.key_at_ms = 42, .resized_at_ms = 15};
  const FadeInSeen plain = FadeInLookingBetweenPasses(false, during);
  const FadeInSeen between = FadeInLookingBetweenPasses(true, during);
  EXPECT_EQ(between.passes, plain.passes);
  EXPECT_EQ(between.ended_at_ms, plain.ended_at_ms);
  ASSERT_GE(plain.write_times.size(), 2u);
  ASSERT_GE(between.write_times.size(), 2u);
  EXPECT_EQ(plain.write_times[1], 20u);
  EXPECT_EQ(between.write_times[1], 15u);
}

// --- The start-up questions: how long they wait, and the character set they find

term::ViewRequest LocalRequest(term::GlyphEncoding locale) {
  term::ViewRequest request;
  request.encoding = locale;
  return request;
}

term::ViewRequest WithCharsetOption(term::ViewRequest request, term::GlyphEncoding encoding) {
  request.encoding = encoding;
  request.charset_source = term::CharsetSource::kOption;
  return request;
}

// A board's request as the door makes it.
term::ViewRequest BoardsRequest() {
  term::ViewRequest request = BoardRequest();
  request.charset_source = term::CharsetSource::kBoard;
  return request;
}

// The first frame follows the answer to the last question asked, however
// few of the others were answered; without that answer the wait is the whole
// 300 ms. Replies come 40 ms after the questions: one round trip.
TEST(TerminalMachineTest, TheFirstFrameComesWithTheAnswerToTheLastQuestionAsked) {
  constexpr auto kUtf8 = term::GlyphEncoding::kUtf8;
  constexpr auto kCp437 = term::GlyphEncoding::kRawCp437;
  constexpr std::uint64_t kFullWait = term::TerminalMachine::kAnswerWaitMs;
  struct Case {
    const char* what;
    term::ViewRequest request;
    std::vector<ScriptedLine::Arrival> replies;
    std::uint64_t first_frame_ms;
    term::GlyphEncoding encoding;
    term::CharsetSource source;
  };
  using term::CharsetSource;
  const Case cases[] = {
      {"board: a terminal that answers only the position reports", BoardsRequest(),
       {{40, "\x1b[25;80R\x1b[2;3R"}}, 40, kCp437, CharsetSource::kMeasured},
      {"board: one that answers everything, and decodes UTF-8", BoardsRequest(),
       {{40, "\x1b[?1;0c\x1b[25;80R\x1b[2;2R"}}, 40, kUtf8, CharsetSource::kMeasured},
      {"board: the answers in pieces", BoardsRequest(),
       {{40, "\x1b[?1;0c"}, {45, "\x1b[25;80R"}, {52, "\x1b[2;2R"}}, 52, kUtf8, CharsetSource::kMeasured},
      {"board: only DA1", BoardsRequest(), {{40, "\x1b[?1;0c"}}, kFullWait, kCp437, CharsetSource::kBoard},
      {"board: only the far corner", BoardsRequest(), {{40, "\x1b[25;80R"}}, kFullWait, kCp437, CharsetSource::kBoard},
      {"board: nothing", BoardsRequest(), {}, kFullWait, kCp437, CharsetSource::kBoard},
      {"board, --charset: the far corner is the last question", WithCharsetOption(BoardsRequest(), kUtf8),
       {{40, "\x1b[?1;0c\x1b[25;80R"}}, 40, kUtf8, CharsetSource::kOption},
      {"local: DA1 and the probe's report", LocalRequest(kCp437), {{40, "\x1b[?62;22c\x1b[2;2R"}}, 40, kUtf8,
       CharsetSource::kMeasured},
      {"local: DA1 but no position report", LocalRequest(kUtf8), {{40, "\x1b[?62;22c"}}, kFullWait, kUtf8,
       CharsetSource::kLocale},
      {"local, --charset: DA1 is the last question", WithCharsetOption(LocalRequest(kUtf8), kCp437),
       {{40, "\x1b[?62;22c"}}, 40, kCp437, CharsetSource::kOption},
      {"a late report measures nothing", BoardsRequest(), {{400, "\x1b[25;80R\x1b[2;2R"}}, kFullWait, kCp437,
       CharsetSource::kBoard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line;
    for (const ScriptedLine::Arrival& reply : c.replies) line.Arrive(reply.at_ms, reply.bytes);
    pc::MemoryFileSystem files;
    term::TerminalMachine machine(line, c.request, files, term::NoLimits(), line);
    EXPECT_EQ(line.WriteAt(0), 0u) << "the questions go out at once";
    EXPECT_EQ(line.WriteAt(1), c.first_frame_ms);
    EXPECT_EQ(machine.Encoding(), c.encoding);
    EXPECT_EQ(machine.EncodingSource(), c.source);
    const bool probed = c.request.charset_source != CharsetSource::kOption;
    EXPECT_EQ(line.written_.find(term::kCharsetProbe) != std::string::npos, probed);
  }
}

// Keys are read as the terminal showed it reads bytes: a terminal that
// decodes UTF-8 types UTF-8, one with the PC's font types the PC's bytes.
TEST(TerminalMachineTest, TypedCharactersAreReadInTheCharsetTheProbeFound) {
  struct Case {
    const char* what;
    term::ViewRequest request;
    std::string replies;
    std::string typed;
  };
  const Case cases[] = {
      {"a board's caller who decodes UTF-8", BoardsRequest(), "\x1b[?1;0c\x1b[25;80R\x1b[2;2R", "\xC3\xA9"},
      {"a board's caller with the PC's font", BoardsRequest(), "\x1b[?1;0c\x1b[25;80R\x1b[2;3R", "\x82"},
      {"a C-locale terminal that decodes UTF-8", LocalRequest(term::GlyphEncoding::kRawCp437), "\x1b[2;2R",
       "\xC3\xA9"},
      {"a UTF-8-locale terminal that shows bytes", LocalRequest(term::GlyphEncoding::kUtf8), "\x1b[2;3R", "\x82"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedLine line;
    line.Arrive(10, c.replies);
    line.Arrive(500, c.typed);
    pc::MemoryFileSystem files;
    term::TerminalMachine machine(line, c.request, files, term::NoLimits(), line);
    machine.WaitMs(600);
    EXPECT_EQ(TakenKeys(machine), "\x82") << "code page 437's e acute";
  }
}

// Played on a terminal emulator that answers for itself: its own position
// reports choose the character set, and the probe is gone from its screen
// before the first frame is drawn, whatever was there before.
TEST(TerminalMachineTest, AnEmulatorsOwnReportsChooseTheCharsetAndTheProbeLeavesNothingOnItsScreen) {
  struct Case {
    const char* what;
    term::ViewRequest request;
    bool pc_glyphs;
    term::GlyphEncoding expected;
  };
  const Case cases[] = {
      {"a board's caller, UTF-8 screen", BoardsRequest(), false, term::GlyphEncoding::kUtf8},
      {"a board's caller, the PC's font", BoardsRequest(), true, term::GlyphEncoding::kRawCp437},
      {"a local terminal, UTF-8 screen", LocalRequest(term::GlyphEncoding::kRawCp437), false,
       term::GlyphEncoding::kUtf8},
      {"a local terminal, the PC's font", LocalRequest(term::GlyphEncoding::kUtf8), true,
       term::GlyphEncoding::kRawCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    terminal_testing::VirtualTerminal screen(80, 25);
    // What the board or the shell left on show.
    screen.Feed("\x1b[H\x1b[2JMain menu\r\n[M]essages [F]iles [D]oors\r\nCommand: ");
    ScriptedLine line;
    line.ShowOn(screen, c.pc_glyphs, 30);
    pc::MemoryFileSystem files;
    term::TerminalMachine machine(line, c.request, files, term::NoLimits(), line);
    EXPECT_EQ(machine.Encoding(), c.expected);
    EXPECT_EQ(machine.EncodingSource(), term::CharsetSource::kMeasured);
    EXPECT_EQ(line.WriteAt(1), 30u) << "the wait ended at the emulator's last report";
    ASSERT_GE(line.screens_before_writes_.size(), 2u);
    const std::string& after_questions = line.screens_before_writes_[1];
    EXPECT_EQ(after_questions.find("\xC2\xA9"), std::string::npos) << after_questions;
    EXPECT_EQ(after_questions.find(terminal_testing::Utf8(U'\u252C')), std::string::npos) << after_questions;
    EXPECT_EQ(after_questions.find("\n" + std::string(80, ' ') + "|\n"), after_questions.find('\n'))
        << "row 2, where the probe went, is blank\n"
        << after_questions;
    EXPECT_TRUE(after_questions.starts_with("Main menu")) << after_questions;
  }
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
