/*
 * Reads the kernel's monotonic time and waits in poll(2), behind one shared stateless clock.
 */
#include "term/link/clock.h"

#include <ctime>

namespace term {

std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Rounds down: 2 s and 1,999,999 ns give 2001.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

LineClock& SystemLineClock() {
  class System final : public LineClock {
   public:
    std::uint64_t NowMs() override { return MonotonicMs(); }
    // A signal can cut the wait short: -1 with EINTR.
    int Poll(std::span<pollfd> fds, int timeout_ms) override { return poll(fds.data(), fds.size(), timeout_ms); }
  };
  static System clock;
  return clock;
}

}  // namespace term
