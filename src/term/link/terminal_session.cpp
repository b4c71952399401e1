#include "term/link/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

#include "term/link/clock.h"
#include "term/view/cursor_moves.h"

namespace term {

namespace {

// ---------------------------------------------------------------------------
// Session state. The signal handlers read it, so it lives at file scope and is
// complete before any handler is installed.

struct SessionState {
  int input_fd = -1;
  int output_fd = -1;
  bool has_modes = false;  // the line is a terminal whose modes are saved
  termios saved{};         // the modes the terminal had before the program
  termios raw{};           // the modes it has while the program runs
  // Two restore buffers, each the part before the cursor's move and the part
  // after it: the one not in use is filled, then made current, so a handler
  // that interrupts the filling still finds a whole sequence.
  std::array<std::array<char, TerminalSession::kRestoreCapacity>, 2> restore{};
  std::array<std::size_t, 2> restore_split{};
  std::array<std::size_t, 2> restore_size{};
  volatile std::sig_atomic_t restore_index = 0;
  // Where the restore moves the cursor, column and row in one value (see
  // PackPlace), so that a handler never reads a column with the wrong row.
  volatile std::sig_atomic_t restore_place = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t hung_up = 0;
  // A byte in this pipe wakes a poll that began just before a handler ran.
  int wake_read = -1;
  int wake_write = -1;
  // A handler has written to the pipe since it was last emptied. Set before
  // the byte is written, and the handler runs to its end before the program
  // goes on, so a byte in the pipe always has this set.
  volatile std::sig_atomic_t woken = 0;
  // What else must go before the process ends by a signal (files half made).
  void (*cleanup)(int signal_number) = nullptr;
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
// Signal handlers. Only async-signal-safe calls: write, poll, clock_gettime,
// tcsetattr, sigaction, sigprocmask, raise; and the cursor move built in place
// (Absolute, which neither allocates nor calls out).

// How long a handler may wait for room to send the restore sequence: a line
// that takes nothing for this long is not coming back.
constexpr int kRestoreWaitMs = 200;

// Column and row, each below 2^15, as one value a handler reads at once.
constexpr int kPlaceShift = 15;
constexpr int kPlaceMask = (1 << kPlaceShift) - 1;

std::sig_atomic_t PackPlace(int column, int row) {
  if (column <= 0 || row <= 0) return 0;
  return static_cast<std::sig_atomic_t>((std::min(row, kPlaceMask) << kPlaceShift) | std::min(column, kPlaceMask));
}

// Gives the terminal back. A final restore also throws away keys still on
// their way: they were meant for the program, not for the shell after it.
void RestoreTerminal(bool final) {
  const int saved_errno = errno;
  const auto index = static_cast<std::size_t>(state.restore_index);
  const char* stored = state.restore[index].data();
  const std::size_t split = state.restore_split[index];
  const std::size_t stored_size = state.restore_size[index];
  // Put together here, on the stack, so that it goes out in one write.
  std::array<char, TerminalSession::kRestoreCapacity + Move::kCapacity> bytes{};
  char* end = std::copy_n(stored, split, bytes.data());
  if (const int place = state.restore_place; place != 0) {
    const Move move = Absolute(place & kPlaceMask, place >> kPlaceShift);
    end = std::copy_n(move.view().data(), move.size(), end);
  }
  end = std::copy_n(stored + split, stored_size - split, end);
  WriteAll(state.output_fd, {bytes.data(), static_cast<std::size_t>(end - bytes.data())}, kRestoreWaitMs);
  if (state.has_modes) {
    tcsetattr(state.input_fd, TCSANOW, &state.saved);
    if (final) tcflush(state.input_fd, TCIFLUSH);
  }
  errno = saved_errno;
}

void Wake() {
  const int saved_errno = errno;
  if (state.wake_write >= 0) {
    state.woken = 1;
    const char byte = 1;
    (void)!write(state.wake_write, &byte, 1);
  }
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
  RestoreTerminal(true);
  if (state.cleanup != nullptr) state.cleanup(signal_number);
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
  RestoreTerminal(false);
  SetDisposition(signal_number, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal_number);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(signal_number);  // the process stops here until SIGCONT
  SetDisposition(signal_number, OnStop, kResumingFlags);
  state.continued = 1;
  Wake();
  errno = saved_errno;
}

void OnContinue(int) {
  state.continued = 1;
  Wake();
}
void OnResize(int) {
  state.resized = 1;
  Wake();
}
// The caller hung up: the program ends its own way (exit code 129) at its next
// wait, which this wakes, giving the terminal back as on any orderly end.
void OnHangUp(int) {
  state.hung_up = 1;
  Wake();
}

struct HandledSignal {
  int signal_number;
  void (*handler)(int);
  int flags;
};

// Crash handlers run on their own stack, so that a stack overflow can still
// restore the terminal.
constexpr int kCrashFlags = SA_ONSTACK;

// Every signal whose default action ends the process gives the terminal back
// first; the real-time signals, numbered at run time, are added to these.
// SIGPIPE is not among them: a write to a line that is gone must fail as a
// hang-up, not end the program.
constexpr auto kHandledSignals = std::to_array<HandledSignal>({
    {SIGTERM, OnEndingSignal, 0},
    {SIGHUP, OnHangUp, 0},
    {SIGQUIT, OnEndingSignal, 0},
    {SIGINT, OnEndingSignal, 0},
    {SIGALRM, OnEndingSignal, 0},
    {SIGUSR1, OnEndingSignal, 0},
    {SIGUSR2, OnEndingSignal, 0},
    {SIGVTALRM, OnEndingSignal, 0},
    {SIGPROF, OnEndingSignal, 0},
    {SIGIO, OnEndingSignal, 0},
    {SIGPWR, OnEndingSignal, 0},
    {SIGSTKFLT, OnEndingSignal, 0},
    {SIGXCPU, OnEndingSignal, kCrashFlags},
    {SIGSEGV, OnEndingSignal, kCrashFlags},
    {SIGBUS, OnEndingSignal, kCrashFlags},
    {SIGFPE, OnEndingSignal, kCrashFlags},
    {SIGILL, OnEndingSignal, kCrashFlags},
    {SIGTRAP, OnEndingSignal, kCrashFlags},
    {SIGSYS, OnEndingSignal, kCrashFlags},
    {SIGABRT, OnEndingSignal, kCrashFlags},
    {SIGTSTP, OnStop, kResumingFlags},
    {SIGCONT, OnContinue, kResumingFlags},
    {SIGWINCH, OnResize, kResumingFlags},
});

// Room for every signal number the kernel has.
constexpr std::size_t kSignalSlots = 65;
std::array<struct sigaction, kSignalSlots> previous_actions{};
std::array<bool, kSignalSlots> installed{};
struct sigaction previous_pipe_action {};

alignas(16) std::array<char, 64 * 1024> crash_stack{};
stack_t previous_stack{};

void Install(int signal_number, void (*handler)(int), int flags) {
  const auto slot = static_cast<std::size_t>(signal_number);
  installed[slot] = false;
  if (sigaction(signal_number, nullptr, &previous_actions[slot]) != 0) return;
  // A signal someone chose to ignore (nohup, a shell without job control)
  // stays ignored, as ncurses leaves it.
  if (previous_actions[slot].sa_handler == SIG_IGN) return;
  SetDisposition(signal_number, handler, flags);
  installed[slot] = true;
}

void InstallHandlers() {
  stack_t stack{};
  stack.ss_sp = crash_stack.data();
  stack.ss_size = crash_stack.size();
  sigaltstack(&stack, &previous_stack);
  for (const HandledSignal& handled : kHandledSignals) Install(handled.signal_number, handled.handler, handled.flags);
  for (int rt = SIGRTMIN; rt <= SIGRTMAX && rt < static_cast<int>(kSignalSlots); ++rt) Install(rt, OnEndingSignal, 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous_pipe_action);
}

void RemoveHandlers() {
  for (std::size_t slot = 0; slot < kSignalSlots; ++slot) {
    if (installed[slot]) sigaction(static_cast<int>(slot), &previous_actions[slot], nullptr);
    installed[slot] = false;
  }
  sigaction(SIGPIPE, &previous_pipe_action, nullptr);
  sigaltstack(&previous_stack, nullptr);
}

void StoreRestoreSequence(std::string_view before, std::string_view after) {
  const std::size_t next = state.restore_index == 0 ? 1 : 0;
  std::array<char, TerminalSession::kRestoreCapacity>& into = state.restore[next];
  const std::size_t split = before.copy(into.data(), into.size());
  state.restore_split[next] = split;
  state.restore_size[next] = split + after.copy(into.data() + split, into.size() - split);
  state.restore_index = static_cast<std::sig_atomic_t>(next);
}

}  // namespace

std::optional<TerminalSize> ReadTerminalSize(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

ssize_t WriteWithoutWaiting(int fd, std::string_view bytes) {
  // A board's socket may be in blocking mode, and it is not ours to change:
  // the flag goes with each send instead. Anything else we write to is ours
  // and non-blocking already.
  const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent >= 0 || errno != ENOTSOCK) return sent;
  return write(fd, bytes.data(), bytes.size());
}

// Only async-signal-safe calls, since the handlers restore through it.
bool WriteAll(int fd, std::string_view bytes, int wait_ms) {
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(wait_ms, 0));
  while (!bytes.empty()) {
    const ssize_t written = WriteWithoutWaiting(fd, bytes);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const std::uint64_t now = MonotonicMs();
      if (now >= deadline) return false;
      pollfd writable{fd, POLLOUT, 0};
      if (poll(&writable, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) return false;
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
  state.hung_up = 0;
  state.woken = 0;
  state.restore_place = 0;
  std::array<int, 2> wake{-1, -1};
  if (pipe2(wake.data(), O_NONBLOCK | O_CLOEXEC) == 0) {
    state.wake_read = wake[0];
    state.wake_write = wake[1];
  }
  state.has_modes = tcgetattr(input_fd, &state.saved) == 0;
  // Nothing to send until the view has put something on the caller's screen.
  StoreRestoreSequence({}, {});
  if (state.has_modes) state.raw = RawModes(state.saved);
  // Handlers first: from the moment raw mode is on, every way out restores it.
  InstallHandlers();
  active_ = state.has_modes;
  EnterRawMode();
}

TerminalSession::~TerminalSession() { End(); }

void TerminalSession::End() {
  if (ended_) return;
  ended_ = true;
  RestoreTerminal(true);
  RemoveHandlers();
  state.has_modes = false;
  for (int* fd : {&state.wake_read, &state.wake_write}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

int TerminalSession::WakeDescriptor() const { return state.wake_read; }

void TerminalSession::SetSignalCleanup(void (*cleanup)(int signal_number)) { state.cleanup = cleanup; }

bool TerminalSession::TakeHungUp() {
  // Whatever woke the poll has been seen now. Cleared before the pipe is
  // read: a handler in between sets it again, and the next call reads once
  // more, which finds the pipe empty or the byte it wrote.
  if (state.woken != 0) {
    state.woken = 0;
    std::array<char, 64> drain{};
    while (state.wake_read >= 0 && read(state.wake_read, drain.data(), drain.size()) > 0) {
    }
  }
  if (state.hung_up == 0) return false;
  state.hung_up = 0;
  return true;
}

void TerminalSession::SetRestoreSequence(std::string_view before, std::string_view after) {
  StoreRestoreSequence(before, after);
}

void TerminalSession::SetRestoreCursor(int column, int row) { state.restore_place = PackPlace(column, row); }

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
