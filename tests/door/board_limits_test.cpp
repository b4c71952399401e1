// The board's limits on a clock of the test's own: each run of events against
// what is due and how long the machine's next wait may last.
#include "door/board_limits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using term::LimitEvent;

// Runs scripted steps against a BoardLimits on a clock that moves when the test sets it, and
// checks after each step how long the next wait may last. A table of LimitCase rows gives the
// limits and the steps; the single test makes a fresh clock and a fresh BoardLimits for each row,
// sets the time, carries out the act and compares. The steps of a row share one BoardLimits, so a
// warning told or a wait begun in one step shapes the steps after it, and their order matters.
// After the last step the end that was told is compared too.
class TestClock final : public term::LineClock {
 public:
  std::uint64_t NowMs() override { return now_ms_; }
  int Poll(std::span<pollfd>, int) override { return 0; }
  std::uint64_t now_ms_ = 5000;  // not 0: the limits count from whenever they start
};

// Only kLook takes what is due. After another act an event stays untold, which is why a row can
// show a wait of 0 at kWaitForKey and the warning itself at the kLook that follows.
enum class Act { kWaitForKey, kStopWaiting, kKey, kPause, kResume, kLook };

struct Step {
  std::uint64_t at_ms;  // from the start
  Act act;
  // -1 means that no limit bounds the wait, 0 that something is due now. On kLook it is read after
  // TakeDue, so a warning just told no longer counts: with 120 idle seconds the wait is then
  // 60'000, the way to the idle end.
  int ms_until_due;     // after the act
  LimitEvent due;       // what TakeDue says then (kLook only)
};

struct LimitCase {
  std::string what;
  door::RunLimits limits;
  std::vector<Step> steps;
  // The end the watch says it told, for the log, after the last step.
  std::optional<LimitEvent> end_told{};
};

// Compared as words so that a failed expectation names the events instead of printing bare enum
// values.
std::string Name(LimitEvent event) {
  switch (event) {
    case LimitEvent::kNone: return "none";
    case LimitEvent::kIdleWarning: return "idle warning";
    case LimitEvent::kIdleEnd: return "idle end";
    case LimitEvent::kTimeWarning: return "time warning";
    case LimitEvent::kTimeUp: return "time up";
  }
  return "?";
}

TEST(BoardLimitsTest, EachLimitIsDueAtItsTimeAndNoWaitOutlastsIt) {
  constexpr auto kNone = LimitEvent::kNone;
  constexpr auto kIdleWarning = LimitEvent::kIdleWarning;
  constexpr auto kIdleEnd = LimitEvent::kIdleEnd;
  constexpr auto kTimeWarning = LimitEvent::kTimeWarning;
  constexpr auto kTimeUp = LimitEvent::kTimeUp;
  // A warning comes 60 s before its end, and the nearest event sets the wait. With 100 s left and
  // 90 s idle, the idle warning is at 30 s, the time warning at 40 s and the idle end at 90 s, so
  // the waits are 30'000, then 10'000 and then 50'000. The key at 80 s moves the idle warning to
  // 140 - 30 = 110 s, past the time's end at 100 s, which leaves 20'000.
  const LimitCase cases[] = {
      {"no limits", {}, {{0, Act::kWaitForKey, -1, kNone}, {999'000, Act::kLook, -1, kNone}}},
      {"time left counts from the start, waiting or not",
       {.seconds_left = 30},
       {{0, Act::kLook, 30'000, kNone},
        {10'000, Act::kLook, 20'000, kNone},
        {29'999, Act::kLook, 1, kNone},
        {30'000, Act::kLook, 0, kTimeUp},
        {40'000, Act::kWaitForKey, 0, kNone},
        {40'000, Act::kLook, 0, kTimeUp}},
       kTimeUp},
      {"idle time counts only while the program waits for a key",
       {.idle_seconds = 120},
       {{0, Act::kLook, -1, kNone},
        {200'000, Act::kWaitForKey, 60'000, kNone},
        {259'999, Act::kLook, 1, kNone},
        {260'000, Act::kLook, 60'000, kIdleWarning},
        {260'001, Act::kLook, 59'999, kNone},  // the warning is told once
        {320'000, Act::kLook, 0, kIdleEnd}},
       kIdleEnd},
      {"a key puts the idle end off and the warning may come again",
       {.idle_seconds = 120},
       {{0, Act::kWaitForKey, 60'000, kNone},
        {60'000, Act::kLook, 60'000, kIdleWarning},
        {70'000, Act::kKey, 60'000, kNone},
        {129'999, Act::kLook, 1, kNone},
        {130'000, Act::kLook, 60'000, kIdleWarning},
        {190'000, Act::kLook, 0, kIdleEnd}},
       kIdleEnd},
      {"a wait that ends takes the idle clock with it",
       {.idle_seconds = 120},
       {{0, Act::kWaitForKey, 60'000, kNone},
        {50'000, Act::kStopWaiting, -1, kNone},
        {500'000, Act::kLook, -1, kNone},
        {500'000, Act::kWaitForKey, 60'000, kNone},
        {560'000, Act::kLook, 60'000, kIdleWarning}}},
      {"an idle limit of a minute or less gives no warning",
       {.idle_seconds = 60},
       {{0, Act::kWaitForKey, 60'000, kNone},
        {59'999, Act::kLook, 1, kNone},
        {60'000, Act::kLook, 0, kIdleEnd}},
       kIdleEnd},
      {"an idle limit of 0 is none", {.idle_seconds = 0}, {{0, Act::kWaitForKey, -1, kNone}, {999'000, Act::kLook, -1, kNone}}},
      {"the time left comes first when both are due",
       {.seconds_left = 100, .idle_seconds = 30},
       {{0, Act::kWaitForKey, 30'000, kNone}, {100'000, Act::kLook, 0, kTimeUp}},
       kTimeUp},
      {"the nearest of the ends and warnings bounds the wait",
       {.seconds_left = 100, .idle_seconds = 90},
       {{0, Act::kWaitForKey, 30'000, kNone},
        {30'000, Act::kLook, 10'000, kIdleWarning},
        {35'000, Act::kLook, 5'000, kNone},
        {40'000, Act::kLook, 50'000, kTimeWarning},
        {80'000, Act::kKey, 20'000, kNone}}},
      {"paused, no limit bounds a wait, yet what is due stays due",
       {.seconds_left = 100, .idle_seconds = 120},
       {{0, Act::kWaitForKey, 40'000, kNone},
        {0, Act::kPause, -1, kNone},
        {120'000, Act::kLook, -1, kTimeUp},
        {120'000, Act::kResume, 0, kNone}},
       kTimeUp},
      {"the time warning comes a minute before the end, once, keys or not",
       {.seconds_left = 300},
       {{0, Act::kLook, 300'000, kNone},
        {100'000, Act::kWaitForKey, 140'000, kNone},
        {240'000, Act::kLook, 60'000, kTimeWarning},
        {240'001, Act::kLook, 59'999, kNone},
        {250'000, Act::kKey, 50'000, kNone},
        {250'000, Act::kLook, 50'000, kNone},
        {300'000, Act::kLook, 0, kTimeUp}},
       kTimeUp},
      {"a last minute that begins in a fade is told at the next wait for a key",
       {.seconds_left = 120},
       {{50'000, Act::kWaitForKey, 10'000, kNone},
        {55'000, Act::kStopWaiting, 65'000, kNone},
        {90'000, Act::kLook, 30'000, kNone},
        {90'000, Act::kWaitForKey, 0, kNone},
        {90'000, Act::kLook, 30'000, kTimeWarning}}},
      {"a caller with less than a minute left is warned at the first wait for a key",
       {.seconds_left = 30},
       {{0, Act::kLook, 30'000, kNone},
        {5'000, Act::kWaitForKey, 0, kNone},
        {5'000, Act::kLook, 25'000, kTimeWarning}}},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock;
    const std::uint64_t start = clock.now_ms_;
    // Built before the first step, since the time left counts from here: in the row whose first
    // step is at 50'000, 10'000 remain to the warning at 60'000.
    door::BoardLimits limits(c.limits, clock);
    for (const Step& step : c.steps) {
      SCOPED_TRACE("at " + std::to_string(step.at_ms) + " ms");
      clock.now_ms_ = start + step.at_ms;
      switch (step.act) {
        case Act::kWaitForKey: limits.WaitingForKey(true); break;
        case Act::kStopWaiting: limits.WaitingForKey(false); break;
        case Act::kKey: limits.KeyCame(); break;
        case Act::kPause: limits.Pause(true); break;
        case Act::kResume: limits.Pause(false); break;
        // Taking a warning uses it up, while an end is told again: the 30 s row gets kTimeUp at
        // 30'000 and once more at 40'000.
        case Act::kLook: EXPECT_EQ(Name(limits.TakeDue()), Name(step.due)); break;
      }
      EXPECT_EQ(limits.MsUntilDue(), step.ms_until_due);
    }
    // Presence is compared first, so a missing or surplus end fails here and the values below are
    // read only when both exist.
    EXPECT_EQ(limits.EndTold().has_value(), c.end_told.has_value());
    if (limits.EndTold() && c.end_told) {
      EXPECT_EQ(Name(*limits.EndTold()), Name(*c.end_told));
    }
  }
}

}  // namespace
