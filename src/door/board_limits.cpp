#include "door/board_limits.h"

#include <algorithm>

namespace door {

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

std::uint64_t BoardLimits::IdleWarningMs() const {
  const std::uint64_t end = IdleEndMs();
  return end > kIdleWarningSeconds * 1000 ? end - kIdleWarningSeconds * 1000 : 0;
}

int BoardLimits::MsUntilDue() const {
  if (paused_) return -1;
  const std::uint64_t now = clock_->NowMs();
  std::optional<std::uint64_t> next = time_up_ms_;
  if (idle_ms_ && waiting_for_key_) {
    const std::uint64_t idle_event = idle_warned_ || !Warns() ? IdleEndMs() : IdleWarningMs();
    next = next ? std::min(*next, idle_event) : idle_event;
  }
  if (!next) return -1;
  return *next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(*next - now, 1u << 30));
}

term::LimitEvent BoardLimits::TakeDue() {
  const std::uint64_t now = clock_->NowMs();
  if (time_up_ms_ && now >= *time_up_ms_) return term::LimitEvent::kTimeUp;
  if (!idle_ms_ || !waiting_for_key_) return term::LimitEvent::kNone;
  if (now >= IdleEndMs()) return term::LimitEvent::kIdleEnd;
  if (!idle_warned_ && Warns() && now + kIdleWarningSeconds * 1000 >= IdleEndMs()) {
    idle_warned_ = true;
    return term::LimitEvent::kIdleWarning;
  }
  return term::LimitEvent::kNone;
}

}  // namespace door
