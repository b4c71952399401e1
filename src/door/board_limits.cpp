/*
 * Works out when a caller's time or patience runs out and hands the events over one at a time.
 * MsUntilDue gives the length of a sleep and TakeDue then tells what has fallen due, both from the
 * same deadlines. A key or a change of waiting restarts the idle count, while the time-up moment
 * stays where the constructor put it.
 */
#include "door/board_limits.h"

#include <algorithm>

namespace door {

namespace {

constexpr std::uint64_t kWarningMs = std::uint64_t{BoardLimits::kWarningSeconds} * 1000;

// Held at 0 because the unsigned subtraction would wrap: an end at 45000 gives 0, one at 90000
// gives 30000.
std::uint64_t Before(std::uint64_t end_ms) { return end_ms > kWarningMs ? end_ms - kWarningMs : 0; }

}  // namespace

BoardLimits::BoardLimits(const RunLimits& limits, term::LineClock& clock) : clock_(&clock) {
  if (limits.seconds_left) time_up_ms_ = clock_->NowMs() + std::uint64_t{*limits.seconds_left} * 1000;
  if (limits.idle_seconds && *limits.idle_seconds > 0) idle_ms_ = std::uint64_t{*limits.idle_seconds} * 1000;
}

void BoardLimits::WaitingForKey(bool waiting) {
  idle_from_ms_ = clock_->NowMs();
  waiting_for_key_ = waiting;
}

void BoardLimits::KeyCame() {
  idle_from_ms_ = clock_->NowMs();
  idle_warned_ = false;
}

std::uint64_t BoardLimits::IdleWarningMs() const { return Before(IdleEndMs()); }

std::optional<std::uint64_t> BoardLimits::NextEventMs() const {
  std::optional<std::uint64_t> next = time_up_ms_;
  const auto take = [&next](std::uint64_t at_ms) { next = next ? std::min(*next, at_ms) : at_ms; };
  if (!waiting_for_key_) return next;
  if (time_up_ms_ && !time_warned_) take(Before(*time_up_ms_));
  // A 300 s limit on a wait begun at 0 yields 240000, then 300000 once warned; a limit of 60 s or
  // less goes straight to its end.
  if (idle_ms_) take(idle_warned_ || !IdleWarns() ? IdleEndMs() : IdleWarningMs());
  return next;
}

int BoardLimits::MsUntilDue() const {
  if (paused_) return -1;
  const std::optional<std::uint64_t> next = NextEventMs();
  if (!next) return -1;
  const std::uint64_t now = clock_->NowMs();
  return *next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(*next - now, 1u << 30));
}

term::LimitEvent BoardLimits::Told(term::LimitEvent event) {
  if (event == term::LimitEvent::kIdleEnd || event == term::LimitEvent::kTimeUp) end_told_ = event;
  return event;
}

term::LimitEvent BoardLimits::TakeDue() {
  const std::uint64_t now = clock_->NowMs();
  // Tested before the waiting check, so time up is told during output too, and outranks an idle
  // end due at the same moment.
  if (time_up_ms_ && now >= *time_up_ms_) return Told(term::LimitEvent::kTimeUp);
  if (!waiting_for_key_) return term::LimitEvent::kNone;
  if (time_up_ms_ && !time_warned_ && now >= Before(*time_up_ms_)) {
    time_warned_ = true;
    return term::LimitEvent::kTimeWarning;
  }
  if (!idle_ms_) return term::LimitEvent::kNone;
  if (now >= IdleEndMs()) return Told(term::LimitEvent::kIdleEnd);
  if (!idle_warned_ && IdleWarns() && now >= IdleWarningMs()) {
    idle_warned_ = true;
    return term::LimitEvent::kIdleWarning;
  }
  return term::LimitEvent::kNone;
}

}  // namespace door
