// The time and the waiting of the terminal machine, apart from it: the real
// ones are the monotonic clock and poll(2); a test or a fuzzer hands it a
// clock of its own and plays a whole session, fades and limits included,
// without waiting for any of it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

namespace term {

class LineClock {
 public:
  virtual ~LineClock() = default;
  // Milliseconds that only ever go forward.
  virtual std::uint64_t NowMs() = 0;
  // As poll(2): waits up to timeout_ms (-1: without end) for one of fds.
  virtual int Poll(std::span<pollfd> fds, int timeout_ms) = 0;
};

// CLOCK_MONOTONIC and poll(2).
LineClock& SystemLineClock();

}  // namespace term
