// What can end a run besides the caller: the limits a board sets, watched on
// the terminal machine's behalf. The machine says when the program waits for a
// key and when one comes; the watch says how long the machine's waits may
// last and what is due. The machine shows the notice that goes with it
// (term/view/notices.h) and ends the run on an end.
#pragma once

#include <cstdint>

namespace term {

enum class LimitEvent : std::uint8_t {
  kNone,
  kIdleWarning,  // a minute of idle time left
  kIdleEnd,      // no key for too long
  kTimeWarning,  // a minute or less of the caller's time on the board left
  kTimeUp,       // the caller's time on the board is up
};

class LimitWatch {
 public:
  // The program starts (true) or stops waiting for a key. Idle time is time
  // it waits for a key and none comes; a fade or the intro, which ask for
  // nothing, do not count.
  virtual void WaitingForKey(bool waiting) = 0;
  // A key (or Ctrl-Break) came: idle time counts from now.
  virtual void KeyCame() = 0;
  // While a notice goes out, and once the run is over, no limit cuts a wait
  // short: the limit that brought up a notice is due already, and waiting on
  // it would make every wait for the line a spin.
  virtual void Pause(bool paused) = 0;
  // Milliseconds until the next limit needs looking at (0: now); -1 for none.
  virtual int MsUntilDue() const = 0;
  // What is due now. The idle warning is told once until a key comes, the
  // time warning once in the run.
  virtual LimitEvent TakeDue() = 0;

 protected:
  ~LimitWatch() = default;
};

// A run without limits: a local terminal's.
LimitWatch& NoLimits();

}  // namespace term
