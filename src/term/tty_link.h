// The terminal as a device: raw mode taken at start and given back on every way
// the program ends (orderly, by a signal, by a crash), the window size, the
// monotonic clock, and writing that survives partial writes and interruptions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace term {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

// The window size of the terminal on fd (TIOCGWINSZ). A serial line or
// anything else that cannot tell (or says 0) is taken to be 80x25.
TerminalSize ReadTerminalSize(int fd);

// Milliseconds on the monotonic clock, which no one can set back.
std::uint64_t MonotonicMs();

// Writes every byte, retrying partial writes, EINTR and EAGAIN (then waiting
// until fd takes more). False when the terminal is gone (hung up).
bool WriteAll(int fd, std::string_view bytes);

// Owns the terminal's modes while the program runs. There is one terminal, so
// there is at most one session at a time; the signal handlers reach its state.
class TerminalSession {
 public:
  // The longest restore sequence SetRestoreSequence keeps.
  static constexpr std::size_t kRestoreCapacity = 64;

  // Saves the modes of the terminal on input_fd, puts it in raw mode and
  // installs the handlers. Active() tells whether the modes could be read.
  TerminalSession(int input_fd, int output_fd);
  // Sends the restore sequence, puts the saved modes back, and reinstates the
  // signal dispositions that were there before.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool Active() const { return active_; }

  // The bytes to send before the modes are restored, on whatever way out. Kept
  // ready for the signal handlers, which may not build anything themselves.
  void SetRestoreSequence(std::string_view bytes);

  // Raw mode again, after a stop and continue in which the shell had the terminal.
  void EnterRawMode();

  // Whether the window changed size (SIGWINCH) since the last call.
  bool TakeResized();
  // Whether the process was continued after a stop (SIGCONT) since the last call.
  bool TakeContinued();

 private:
  bool active_ = false;
};

}  // namespace term
