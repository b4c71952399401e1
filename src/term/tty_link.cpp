#include "term/tty_link.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <ctime>

namespace term {

namespace {

// ---------------------------------------------------------------------------
// Session state. The signal handlers read it, so it lives at file scope and is
// complete before any handler is installed.

// What is sent when no frame has set anything better: synchronized output off
// (in case a frame was cut short), default rendition, cursor visible.
constexpr std::string_view kPlainRestore = "\x1b[?2026l\x1b[0m\x1b[?25h";

struct SessionState {
  int input_fd = -1;
  int output_fd = -1;
  termios saved{};  // the modes the terminal had before the program
  termios raw{};    // the modes it has while the program runs
  // Two restore buffers: the one not in use is filled, then made current, so a
  // handler that interrupts the filling still finds a whole sequence.
  std::array<std::array<char, TerminalSession::kRestoreCapacity>, 2> restore{};
  std::array<std::size_t, 2> restore_size{};
  volatile std::sig_atomic_t restore_index = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
};

SessionState state;

// ---------------------------------------------------------------------------
// Raw mode, cfmakeraw-style, each flag for a reason.

termios RawModes(termios modes) {
  // A BREAK condition on a serial line reads as a 0 byte: no signal, no flush.
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT);
  // No FF 00 marks before bytes with parity errors; there is no parity.
  modes.c_iflag &= ~static_cast<tcflag_t>(PARMRK);
  // Keep the eighth bit: UTF-8 and code page 437 both need it.
  modes.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
  // Enter arrives as CR (0Dh), as the PC's Enter key gives it; LF stays LF.
  modes.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ICRNL);
  // Ctrl-S and Ctrl-Q are keys (Ctrl-S erases in the line input), not flow control.
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
  // Bytes go out exactly as the renderer built them: a line feed is a bare
  // cursor-down (no CR added), which its cursor moves rely on.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // The program draws every character it echoes, where it wants it.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  // Bytes are handed over as they arrive, not a line at a time.
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // Ctrl-C arrives as byte 03h, the program's Ctrl-Break, and ends the run its
  // own way (exit code 255); Ctrl-Z and Ctrl-\ arrive as keys.
  modes.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  // Ctrl-V and Ctrl-O arrive as keys instead of being taken by the line discipline.
  modes.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  // Eight data bits, no parity.
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  // Input is read only after poll() said some is there, so a read returns at
  // once with what there is; a read of 0 bytes then means the line hung up.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// ---------------------------------------------------------------------------
// Signal handlers. Only async-signal-safe calls: write, poll, tcsetattr,
// sigaction, sigprocmask, raise.

void RestoreTerminal() {
  const int saved_errno = errno;
  const auto index = static_cast<std::size_t>(state.restore_index);
  WriteAll(state.output_fd, {state.restore[index].data(), state.restore_size[index]});
  tcsetattr(state.input_fd, TCSANOW, &state.saved);
  errno = saved_errno;
}

void SetDisposition(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// INT, TERM, HUP, QUIT and the crash signals: give the terminal back, then end
// by the same signal with its default action, so the parent sees how we ended.
// The raised signal is blocked until the handler returns; a crash signal from
// a fault strikes again on return, this time with the default action.
void OnEndingSignal(int signal_number) {
  RestoreTerminal();
  SetDisposition(signal_number, SIG_DFL, 0);
  raise(signal_number);
}

// Flags for the handlers that come back: SA_RESTART keeps the file writes of
// the rest of the program from failing with EINTR; poll() is never restarted,
// so a wait still wakes and looks at the flags.
constexpr int kResumingFlags = SA_RESTART;

// SIGTSTP: give the terminal back and stop with the default action; once
// continued, the program takes raw mode again and redraws (see TakeContinued).
void OnStop(int signal_number) {
  const int saved_errno = errno;
  RestoreTerminal();
  SetDisposition(signal_number, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal_number);  // the process stops here until SIGCONT
  SetDisposition(signal_number, OnStop, kResumingFlags);
  state.continued = 1;
  errno = saved_errno;
}

void OnContinue(int) { state.continued = 1; }
void OnResize(int) { state.resized = 1; }

struct HandledSignal {
  int signal_number;
  void (*handler)(int);
  int flags;
};

// Crash handlers run on their own stack, so that a stack overflow can still
// restore the terminal.
constexpr int kCrashFlags = SA_ONSTACK;

constexpr std::array<HandledSignal, 11> kHandledSignals = {{
    {SIGTERM, OnEndingSignal, 0},
    {SIGHUP, OnEndingSignal, 0},
    {SIGQUIT, OnEndingSignal, 0},
    {SIGINT, OnEndingSignal, 0},
    {SIGSEGV, OnEndingSignal, kCrashFlags},
    {SIGBUS, OnEndingSignal, kCrashFlags},
    {SIGFPE, OnEndingSignal, kCrashFlags},
    {SIGABRT, OnEndingSignal, kCrashFlags},
    {SIGTSTP, OnStop, kResumingFlags},
    {SIGCONT, OnContinue, kResumingFlags},
    {SIGWINCH, OnResize, kResumingFlags},
}};

std::array<struct sigaction, kHandledSignals.size()> previous_actions{};
std::array<bool, kHandledSignals.size()> installed{};

alignas(16) std::array<char, 64 * 1024> crash_stack{};
stack_t previous_stack{};

void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = crash_stack.data();
  stack.ss_size = crash_stack.size();
  sigaltstack(&stack, &previous_stack);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    const HandledSignal& handled = kHandledSignals[i];
    installed[i] = false;
    if (sigaction(handled.signal_number, nullptr, &previous_actions[i]) != 0) continue;
    // A signal someone chose to ignore (nohup, a shell without job control)
    // stays ignored, as ncurses leaves it.
    if (previous_actions[i].sa_handler == SIG_IGN) continue;
    SetDisposition(handled.signal_number, handled.handler, handled.flags);
    installed[i] = true;
  }
}

void RemoveHandlers() {
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    if (installed[i]) sigaction(kHandledSignals[i].signal_number, &previous_actions[i], nullptr);
    installed[i] = false;
  }
  sigaltstack(&previous_stack, nullptr);
}

void StoreRestoreSequence(std::string_view bytes) {
  const std::size_t next = state.restore_index == 0 ? 1 : 0;
  const std::size_t size = std::min(bytes.size(), TerminalSession::kRestoreCapacity);
  bytes.copy(state.restore[next].data(), size);
  state.restore_size[next] = size;
  state.restore_index = static_cast<std::sig_atomic_t>(next);
}

}  // namespace

TerminalSize ReadTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return {};
  return {size.ws_col, size.ws_row};
}

std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A descriptor someone made non-blocking: wait until it takes more.
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) return false;
      if ((writable.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

TerminalSession::TerminalSession(int input_fd, int output_fd) {
  state.input_fd = input_fd;
  state.output_fd = output_fd;
  state.resized = 0;
  state.continued = 0;
  if (tcgetattr(input_fd, &state.saved) != 0) return;
  state.raw = RawModes(state.saved);
  StoreRestoreSequence(kPlainRestore);
  // Handlers first: from the moment raw mode is on, every way out restores it.
  InstallHandlers();
  active_ = true;
  EnterRawMode();
}

TerminalSession::~TerminalSession() {
  if (!active_) return;
  RestoreTerminal();
  RemoveHandlers();
}

void TerminalSession::SetRestoreSequence(std::string_view bytes) { StoreRestoreSequence(bytes); }

void TerminalSession::EnterRawMode() {
  if (active_) tcsetattr(state.input_fd, TCSANOW, &state.raw);
}

bool TerminalSession::TakeResized() {
  if (state.resized == 0) return false;
  state.resized = 0;
  return true;
}

bool TerminalSession::TakeContinued() {
  if (state.continued == 0) return false;
  state.continued = 0;
  return true;
}

}  // namespace term
