// The caller's line while the program runs: raw mode taken at start when the
// line is a terminal, and the terminal given back on every way the program
// ends (orderly, by a signal, by a crash); the window size; and writing that
// never waits without end.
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
  // The most of a restore sequence SetRestoreSequence keeps, both parts
  // together: the 16 colours of a palette put back one OSC at a time, and the
  // rest.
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

  // The bytes to send before the modes are restored, on whatever way out:
  // `before` and `after` go out around a move of the cursor to where
  // SetRestoreCursor last put it. Kept ready for the signal handlers, which
  // may not build anything themselves.
  void SetRestoreSequence(std::string_view before, std::string_view after = {});
  // Where the restore leaves the cursor: the terminal's column and row,
  // 1-based; 0 for no move. It follows every typed key, so it is kept as
  // numbers that a handler reads in one go and formats itself.
  void SetRestoreCursor(int column, int row);

  // Raw mode again, after a stop and continue in which the shell had the terminal.
  void EnterRawMode();

  // Whether the window changed size (SIGWINCH) since the last call.
  bool TakeResized();
  // Whether the process was continued after a stop (SIGCONT) since the last call.
  bool TakeContinued();
  // Whether SIGHUP came since the last call; also empties the wake pipe, once
  // a handler has written to it (and only then: a look at the flags after a
  // poll that found nothing reads nothing).
  bool TakeHungUp();
  // Readable when a handler has noted something: poll it beside the line.
  int WakeDescriptor() const;
  // Called, async-signal-safe, with the signal's number when a signal ends
  // the process, after the terminal is given back.
  static void SetSignalCleanup(void (*cleanup)(int signal_number));

 private:
  bool active_ = false;
  bool ended_ = false;
};

}  // namespace term
