// The limits a board sets on a caller's run: the time left on the board (from
// the drop file) and how long the caller may leave the program waiting for a
// key (--idle), each with a warning a minute before its end. Handed a clock,
// so that its tests and the fuzzer need no real time.
#pragma once

#include <cstdint>
#include <optional>

#include "term/limit_watch.h"
#include "term/link/clock.h"

namespace door {

// What a board allows the caller, beyond which the run ends as a hang-up does.
struct RunLimits {
  std::optional<unsigned> seconds_left{};  // the caller's time on the board
  std::optional<unsigned> idle_seconds{};  // no key for this long; 0 for no limit
  friend bool operator==(const RunLimits&, const RunLimits&) = default;
};

class BoardLimits final : public term::LimitWatch {
 public:
  // Each warning comes this long before its end: the idle one when the idle
  // limit is longer than that, the time one at the first wait for a key
  // from then on (a caller reads a line only while asked for a key, and a
  // fade would draw over it).
  static constexpr unsigned kWarningSeconds = 60;

  // The time left counts from now.
  BoardLimits(const RunLimits& limits, term::LineClock& clock);

  void WaitingForKey(bool waiting) override;
  void KeyCame() override;
  void Pause(bool paused) override { paused_ = paused; }
  int MsUntilDue() const override;
  term::LimitEvent TakeDue() override;

  // The end this watch told (kIdleEnd or kTimeUp), once it has: the run
  // ended by it, for the log.
  std::optional<term::LimitEvent> EndTold() const { return end_told_; }

 private:
  // When the idle end and its warning fall, for the wait under way.
  std::uint64_t IdleEndMs() const { return idle_from_ms_ + *idle_ms_; }
  std::uint64_t IdleWarningMs() const;
  bool IdleWarns() const { return *idle_ms_ > kWarningSeconds * 1000; }
  // When the next event falls, if any: the time up at any moment, the
  // warnings only while the program waits for a key.
  std::optional<std::uint64_t> NextEventMs() const;
  term::LimitEvent Told(term::LimitEvent event);

  term::LineClock* clock_;
  std::optional<std::uint64_t> time_up_ms_;
  std::optional<std::uint64_t> idle_ms_;
  // When the current wait for a key began, or its last key came.
  std::uint64_t idle_from_ms_ = 0;
  bool waiting_for_key_ = false;
  bool idle_warned_ = false;
  bool time_warned_ = false;
  bool paused_ = false;
  std::optional<term::LimitEvent> end_told_;
};

}  // namespace door
