// The time and the waiting of the terminal machine, apart from it: the real
// ones are the monotonic clock and poll(2); a test or a fuzzer hands it a
// clock of its own and plays a whole session, fades and limits included,
// without waiting for any of it.
#pragma once

#include <poll.h>

#include <cstdint>
#include <span>

namespace term {

// Milliseconds on the monotonic clock, which no one can set back.
// Async-signal-safe (clock_gettime), so the restore's writes may wait by it.
std::uint64_t MonotonicMs();

class LineClock {
 public:
  virtual ~LineClock() = default;
  // Milliseconds that only ever go forward.
  virtual std::uint64_t NowMs() = 0;
  // As poll(2): waits up to timeout_ms (-1: without end) for one of fds.
  virtual int Poll(std::span<pollfd> fds, int timeout_ms) = 0;
};

// MonotonicMs and poll(2).
LineClock& SystemLineClock();

}  // namespace term
