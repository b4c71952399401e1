// The caller's line while the program runs: raw mode taken at start when the
// line is a terminal, and the terminal given back on every way the program
// ends (orderly, by a signal, by a crash); the window size; the monotonic clock;
// and writing that never waits without end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "term/link/link.h"

namespace term {

// The window size of the terminal on fd (TIOCGWINSZ); nothing when fd is not a
// terminal or cannot tell (says 0).
std::optional<TerminalSize> ReadTerminalSize(int fd);

// Milliseconds on the monotonic clock, which no one can set back.
std::uint64_t MonotonicMs();

// Writes what the line takes now, never blocking: a socket with
// MSG_DONTWAIT, whatever its own mode; any other descriptor must be
// non-blocking itself. Async-signal-safe.
ssize_t WriteWithoutWaiting(int fd, std::string_view bytes);

// Writes every byte, retrying partial writes, EINTR and EAGAIN, but waits for
// room at most wait_ms in all. False when the line is gone or stayed full.
bool WriteAll(int fd, std::string_view bytes, int wait_ms = 1000);

// Owns the line's modes while the program runs. There is one caller, so there
// is at most one session at a time; the signal handlers reach its state.
class TerminalSession {
 public:
  // The longest restore sequence SetRestoreSequence keeps: the 16 colours of a
  // palette put back one OSC at a time, and the rest.
  static constexpr std::size_t kRestoreCapacity = 1024;

  // Installs the handlers and, when input_fd is a terminal, saves its modes and
  // puts it in raw mode. Active() tells whether it is a terminal.
  TerminalSession(int input_fd, int output_fd);
  // Sends the restore sequence, puts the saved modes back, and reinstates the
  // signal dispositions that were there before.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Active() const { return active_; }
  // What the destructor does, once: the restore sequence, the saved modes and
  // the old signal dispositions back.
  void End();

  // The bytes to send before the modes are restored, on whatever way out. Kept
  // ready for the signal handlers, which may not build anything themselves.
  void SetRestoreSequence(std::string_view bytes);

  // Raw mode again, after a stop and continue in which the shell had the terminal.
  void EnterRawMode();

  // Whether the window changed size (SIGWINCH) since the last call.
  bool TakeResized();
  // Whether the process was continued after a stop (SIGCONT) since the last call.
  bool TakeContinued();
  // Whether SIGHUP came since the last call; also empties the wake pipe.
  bool TakeHungUp();
  // Readable when a handler has noted something: poll it beside the line.
  int WakeDescriptor() const;
  // Called, async-signal-safe, when a signal ends the process, after the
  // terminal is given back.
  static void SetSignalCleanup(void (*cleanup)());

 private:
  bool active_ = false;
  bool ended_ = false;
};

}  // namespace term
