// The limits a board sets on a caller's run: the time left on the board (from
// the drop file) and how long the caller may leave the program waiting for a
// key (--idle), with a warning a minute before that end. Handed a clock, so
// that its tests and the fuzzer need no real time.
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
  // The idle warning comes this long before the end, when the idle limit is
  // longer than that.
  static constexpr unsigned kIdleWarningSeconds = 60;

  // The time left counts from now.
  BoardLimits(const RunLimits& limits, term::LineClock& clock);

  void WaitingForKey(bool waiting) override;
  void KeyCame() override;
  void Pause(bool paused) override { paused_ = paused; }
  int MsUntilDue() const override;
  term::LimitEvent TakeDue() override;

 private:
  // When the idle end and its warning fall, for the wait under way.
  std::uint64_t IdleEndMs() const { return idle_from_ms_ + *idle_ms_; }
  std::uint64_t IdleWarningMs() const;
  bool Warns() const { return *idle_ms_ > kIdleWarningSeconds * 1000; }

  term::LineClock* clock_;
  std::optional<std::uint64_t> time_up_ms_;
  std::optional<std::uint64_t> idle_ms_;
  // When the current wait for a key began, or its last key came.
  std::uint64_t idle_from_ms_ = 0;
  bool waiting_for_key_ = false;
  bool idle_warned_ = false;
  bool paused_ = false;
};

}  // namespace door
