/*
 * Runs the program on a chosen kind of line, plays the caller at the other end, and gathers what
 * it shows, prints and ends with. Start has MakeLine create the descriptors, forks, and lets
 * BecomeTheProgram put them in place before exec; CallerLine gets the caller's ends through
 * Attach. There is no reader thread: bytes move while a Pump runs, so the waiting methods pump
 * again and again between checks. What CallerLine::Read takes in goes through the optional telnet
 * client to the emulated screen, and replies go back on the same line. A descriptor of -1 means
 * closed or absent throughout, and poll passes over it.
 */
#include "support/program_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "support/pc_glyphs.h"
#include "support/terminal_modes.h"
#include "support/time_limits.h"

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// A write to a line whose far end is gone comes back as EPIPE, not as a
// signal that would end the test; the program gets the default back at exec.
void IgnoreBrokenLines() {
  // A static's initialiser runs once, so the handler is set one time for the whole test process,
  // however many lines are made.
  static const bool ignored = [] {
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// Writes -1 back, so closing again does nothing. The number may by then belong to a different open
// file.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads the flags first, so that the others on the descriptor stay as they are.
void SetNonBlocking(int fd) {
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// The check matters because useconds_t is unsigned: a negative wait would become a very long one.
void SleepMs(int ms) {
  if (ms > 0) usleep(static_cast<useconds_t>(ms) * 1000);
}

bool Past(Clock::time_point deadline) { return Clock::now() > deadline; }

// Whatever there is on a captured descriptor; closes it at its end.
void ReadInto(int& fd, std::string& into) {
  std::array<char, 65536> bytes;
  const ssize_t got = read(fd, bytes.data(), bytes.size());
  if (got > 0) {
    // "Nothing yet" and an interrupted call leave the descriptor open. The end or another error
    // sets it to -1, which takes it out of later polls.
    into.append(bytes.data(), static_cast<std::size_t>(got));
  } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
    CloseIfOpen(fd);
  }
}

// The position reports (CSI row ; column R) among a terminal's replies; the
// rest of what libvterm answers is the scripted answers' to give.
std::string PositionReports(std::string_view replies) {
  // From ESC[?1;2c ESC[5;10R just the second is kept: the first stops at "?", which is neither a
  // digit, a semicolon nor R. A sequence cut off at the end is dropped.
  std::string reports;
  for (std::size_t at = replies.find("\x1b["); at != std::string_view::npos; at = replies.find("\x1b[", at + 1)) {
    const std::size_t end = replies.find_first_not_of("0123456789;", at + 2);
    if (end != std::string_view::npos && replies[end] == 'R') reports += replies.substr(at, end + 1 - at);
  }
  return reports;
}

// A connected pair of loopback TCP sockets: the caller's and the program's.
bool TcpPair(int& caller, int& program, std::optional<int> buffer_bytes) {
  // The port is left at 0, so the kernel picks a free one. getsockname then writes it into the
  // same address, which connect uses.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const bool listening =
      bind(listener, generic, length) == 0 && listen(listener, 1) == 0 && getsockname(listener, generic, &length) == 0;
  caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Set before connecting, because TCP settles its window scaling during the handshake.
  if (buffer_bytes) setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &*buffer_bytes, sizeof *buffer_bytes);
  const bool connected = listening && connect(caller, generic, length) == 0;
  // The connection is completed by the listener's queue, so a single thread can connect first and
  // accept afterwards.
  program = connected ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  if (program >= 0 && buffer_bytes) setsockopt(program, SOL_SOCKET, SO_SNDBUF, &*buffer_bytes, sizeof *buffer_bytes);
  close(listener);
  return program >= 0;
}

// In the forked child, from here on only async-signal-safe calls: the test
// may have threads. The shell starts the program in a foreground process
// group of its own and ends as the program ended.
[[noreturn]] void RunThroughShell(char* const* argv, char* const* envp) {
  // Two processes result: this one stays as the shell and waits, the other becomes the program.
  const pid_t program = fork();
  if (program == 0) {
    // Done here and again in the parent, since either may run first. The group has to exist before
    // the terminal is handed to it.
    setpgid(0, 0);
    // A background process that calls tcsetpgrp is sent SIGTTOU, which would stop it. An ignored
    // signal stays ignored through exec, so the default is put back afterwards.
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  setpgid(program, program);
  int status = 0;
  while (waitpid(program, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    // Dies by the same signal, so that the test's waitpid sees the program's death and not an
    // ordinary exit code. The 126 below is reached after a signal just when this did not end the
    // process.
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

// Filled in before the fork, as the child may not allocate. The pointers are borrowed from locals
// of Start, which has to keep them alive up to the fork.
struct ChildPlan {
  std::vector<std::pair<int, int>> placements;  // from, to
  int controlling_terminal = -1;
  const char* directory;
  std::optional<rlim_t> file_size_limit;
  bool through_shell;
  char* const* argv;
  char* const* envp;
};

[[noreturn]] void BecomeTheProgram(const ChildPlan& plan) {
  // Crash signals end the program in some tests on purpose; no core files for them.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  // A process needs to lead a session without a terminal before it can take one, hence setsid
  // first. This also comes before the descriptors move, while the slave still has its old number.
  if (plan.controlling_terminal >= 0) {
    setsid();
    ioctl(plan.controlling_terminal, TIOCSCTTY, 0);
  }
  // Every source out of the way of every target first, then each to its place.
  std::array<int, 8> lifted{};
  // A fixed array, since nothing may be allocated here. It limits a plan to eight placements.
  const std::size_t count = std::min(plan.placements.size(), lifted.size());
  // With 3 to 4 and 4 to 0, a direct dup2 would overwrite 4 before it was copied. Copies from 100
  // up are clear of such clashes.
  for (std::size_t i = 0; i < count; ++i) lifted[i] = fcntl(plan.placements[i].first, F_DUPFD, 100);
  // The copies dup2 makes do not carry close-on-exec, so these survive exec although their sources
  // were opened with it.
  for (std::size_t i = 0; i < count; ++i) dup2(lifted[i], plan.placements[i].second);
  // Nothing else of the test's: a descriptor the program is told of must be
  // the one it was given, and the first it opens must be the lowest free.
  for (int fd = 3; fd < 1024; ++fd) {
    // This also closes the lifted copies, unless one happens to sit on a number that was asked
    // for.
    bool placed = false;
    for (std::size_t i = 0; i < count; ++i) placed = placed || plan.placements[i].second == fd;
    if (!placed) close(fd);
  }
  sigset_t none;
  // The signal mask is kept through exec, so whatever the forking thread had blocked would stay
  // blocked in the program.
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Exec resets handlers but keeps ignored signals ignored, so the setting from IgnoreBrokenLines
  // has to be undone by hand.
  signal(SIGPIPE, SIG_DFL);
  if (chdir(plan.directory) != 0) _exit(126);
  if (plan.file_size_limit) {
    const rlimit limit{*plan.file_size_limit, *plan.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Does not return, so the exec below is for runs without a shell.
  if (plan.through_shell) RunThroughShell(plan.argv, plan.envp);
  execve(plan.argv[0], plan.argv, plan.envp);
  _exit(127);
}

// The pointers lead into the strings themselves, so `words` has to outlive them unchanged. The
// closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

// Null when the variable is not set. The path is made absolute because the child changes its
// folder before exec, where a relative one would lead elsewhere.
const char* ProgramBinary() {
  static const std::string binary = [] {
    const char* given = std::getenv("PLOVENDARQUISTREL_BINARY");
    return given == nullptr ? std::string() : fs::absolute(given).string();
  }();
  return binary.empty() ? nullptr : binary.c_str();
}

// --- The caller's end

CallerLine::CallerLine(CallerSetup setup)
    : setup_(std::move(setup)), screen_(setup_.columns, setup_.rows), answered_(setup_.answers.size(), false) {
  IgnoreBrokenLines();
  if (setup_.telnet) {
    // The screen's size replaces whatever the telnet settings came with, so client and screen
    // start out agreeing.
    setup_.telnet->columns = setup_.columns;
    setup_.telnet->rows = setup_.rows;
    telnet_.emplace(*setup_.telnet);
  }
}

CallerLine::~CallerLine() {
  // On a socket or a pty both directions are one descriptor, which must be closed just once.
  if (screen_fd_ != keys_) CloseIfOpen(screen_fd_);
  CloseIfOpen(keys_);
}

// Takes over both descriptors, which may be the same; keys is -1 on a line without input. The time
// noted here is where Allowance starts counting.
void CallerLine::Attach(int keys, int screen) {
  keys_ = keys;
  screen_fd_ = screen;
  SetNonBlocking(keys_);
  SetNonBlocking(screen_fd_);
  attached_at_ = Clock::now();
}

// How many bytes the line's speed lets through by now. At 240 bytes a second, 500 ms after
// attaching allow 120; with 100 already read, 20 are left. Time without traffic saves up, and a
// speed of 0 or less means no limit beyond one full read.
std::size_t CallerLine::Allowance() const {
  constexpr std::size_t kRead = 65536;
  if (setup_.bytes_per_second <= 0) return kRead;
  const auto elapsed_ms = std::chrono::duration_cast<milliseconds>(Clock::now() - attached_at_).count();
  const long long allowed = elapsed_ms * setup_.bytes_per_second / 1000 - static_cast<long long>(raw_wire_.size());
  return allowed <= 0 ? 0 : std::min(static_cast<std::size_t>(allowed), kRead);
}

// Says -1 also for a line that is open but should not be read now, so a poll on it does not wake
// for bytes that have to wait.
int CallerLine::ReadableDescriptor() const {
  if (screen_fd_ < 0 || !reading_ || screen_ended_ || Allowance() == 0) return -1;
  return screen_fd_;
}

void CallerLine::Read() {
  std::array<char, 65536> bytes;
  // To be called after ReadableDescriptor has given a descriptor. With an allowance of 0 the read
  // would return 0 and pass for the end of the line.
  const ssize_t got = read(screen_fd_, bytes.data(), std::min(bytes.size(), Allowance()));
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (got <= 0) {
    screen_ended_ = true;  // the end of the line: the far end closed it or reset it
    return;
  }
  const std::string_view came(bytes.data(), static_cast<std::size_t>(got));
  // Counted before telnet takes its commands out, because the speed limit applies to what crosses
  // the line.
  raw_wire_.append(came);
  const std::string piece = telnet_ ? telnet_->Take(came) : std::string(came);
  // The client's replies may find the program gone: that is no failure here.
  if (telnet_) Write(telnet_->TakeReplies(), milliseconds(0));
  // Up to each position question at a time, so that the screen's report goes
  // out after the answers to what was asked before it, as terminals answer.
  std::string_view rest = piece;
  while (!rest.empty()) {
    constexpr std::size_t kNone = std::string_view::npos;
    const std::size_t question = setup_.reports_position ? rest.find(kCursorPositionQuestion) : kNone;
    // Cuts just behind the question: "ab", question, "cd" is shown as "ab" with the question, then
    // "cd".
    const std::size_t cut = question == kNone ? rest.size() : question + kCursorPositionQuestion.size();
    Show(rest.substr(0, cut));
    rest.remove_prefix(cut);
  }
}

// `wire_` keeps the program's own bytes, before any translation to glyphs, so searches for bytes
// work with either font. Answer comes before the screen's replies to keep the order of the
// questions.
void CallerLine::Show(std::string_view bytes) {
  wire_ += bytes;
  screen_.Feed(setup_.glyphs == Glyphs::kCodePage437 ? AsPcGlyphs(bytes) : std::string(bytes));
  Answer();
  const std::string replies = screen_.TakeReplies();
  if (setup_.reports_position) Write(PositionReports(replies), milliseconds(0));
}

// Searches everything received so far, so a question split over two reads is still found. Each
// answer goes out once, even if its question comes again.
void CallerLine::Answer() {
  for (std::size_t i = 0; i < setup_.answers.size(); ++i) {
    if (answered_[i] || wire_.find(setup_.answers[i].question) == std::string::npos) continue;
    answered_[i] = true;
    Write(setup_.answers[i].reply, milliseconds(0));
  }
}

// Sends the whole text, over as many writes as it takes. False means the time ran out or the line
// failed, and part of the text may have gone already.
bool CallerLine::Write(std::string_view bytes, milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    const ssize_t sent = keys_ < 0 ? -1 : write(keys_, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program is not taking keys now: read its screen meanwhile, so that
      // it is not held up writing, but never from inside a read (limit 0).
      if (limit.count() == 0) {
        // With a limit of 0 the deadline is the moment of the call, so this gives a full line one
        // second to drain. It sleeps instead of pumping because Read is already running further
        // up.
        if (Past(deadline + milliseconds(1000))) return false;
        SleepMs(1);
      } else {
        if (Past(deadline)) return false;
        Pump(5);
      }
    } else {
      return false;
    }
  }
  return true;
}

void CallerLine::Type(std::string_view keys) {
  // Taken before the write, so a time measured from here includes any wait for the program to
  // accept the keys.
  last_typed_at_ = Clock::now();
  if (keys_ < 0) {
    ADD_FAILURE() << "no line to type " << keys.size() << " bytes on";
    return;
  }
  if (!Write(keys, Scaled(kPatience))) ADD_FAILURE() << "the line refused some of " << keys.size() << " bytes typed";
}

void CallerLine::ResizeScreen(int columns, int rows) {
  screen_.Resize(columns, rows);
  if (telnet_) Write(telnet_->Resize(columns, rows), milliseconds(0));
}

// Ends the sending direction and leaves the screen readable. This works on sockets; on a pipe or a
// pty the call fails and changes nothing.
void CallerLine::HalfClose() { shutdown(keys_, SHUT_WR); }

void CallerLine::HangUp(bool reset) {
  if (reset) {
    // Lingering for zero seconds makes close drop a TCP connection with a reset instead of the
    // orderly end.
    const linger abort{1, 0};
    setsockopt(keys_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  if (screen_fd_ != keys_) CloseIfOpen(screen_fd_);
  CloseIfOpen(keys_);
  // Needed when both were one descriptor: closing the keys sets just `keys_` to -1.
  screen_fd_ = -1;
  hung_up_ = true;
}

void CallerLine::Pump(int wait_ms) {
  pollfd readable{ReadableDescriptor(), POLLIN, 0};
  if (readable.fd < 0) {
    // A short sleep keeps the waiting loops from spinning while a slow line has used up its
    // allowance.
    SleepMs(std::min(wait_ms, 10));
    return;
  }
  while (poll(&readable, 1, wait_ms) > 0) {
    Read();
    // Asked again after each read, which may have met the end or spent the allowance. Only the
    // first poll waits; the later ones take what is already there.
    readable.fd = ReadableDescriptor();
    if (readable.fd < 0) return;
    wait_ms = 0;
  }
}

bool CallerLine::WaitFor(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + Scaled(limit);
  for (;;) {
    // Pumps before the first check, so the condition is tried at least once even with a limit of
    // zero.
    Pump(20);
    if (done()) return true;
    if (Past(deadline)) return false;
  }
}

bool CallerLine::WaitForText(std::string_view text, milliseconds limit) {
  return WaitFor([&] { return screen_.Shows(text); }, limit);
}

// Looks through all that was received from offset `from` on, so text since cleared from the screen
// is still found, and earlier output can be skipped.
bool CallerLine::WaitForBytes(std::string_view bytes, std::size_t from, milliseconds limit) {
  return WaitFor([&] { return wire_.find(bytes, from) != std::string::npos; }, limit);
}

// --- The program

ProgramRun::ProgramRun(RunSetup setup) : setup_(std::move(setup)) {
  // mkdtemp replaces the six X in place, so the string then holds the real name. If it fails, the
  // folder stays empty and Start refuses to run.
  std::string pattern = (fs::path(::testing::TempDir()) / "plovendarquistrel-run-XXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
}

ProgramRun::~ProgramRun() {
  // Comes first, so that the program is no longer writing into the folder while it is removed.
  KillAndReap();
  // The pty's master is not in this list because CallerLine owns and closes it.
  for (int* fd : {&pidfd_, &pty_slave_, &stdout_fd_, &stderr_fd_, &stdin_keeper_}) CloseIfOpen(*fd);
  if (folder_.empty()) return;
  std::error_code ignored;
  // A test may have taken the write permission away, and without it the folder could not be
  // emptied.
  fs::permissions(folder_, fs::perms::owner_all, ignored);
  fs::remove_all(folder_, ignored);
}

void ProgramRun::KillAndReap() {
  // Once the status has been collected, the process number may belong to someone else and must not
  // be signalled.
  if (pid_ <= 0 || status_) return;
  // Behind a shell the program is a process of its own and would outlive the shell's death, so it
  // goes first.
  if (const pid_t program = ProgramPid(); program > 0 && program != pid_) kill(program, SIGKILL);
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// Creates the descriptors for the chosen line: `placements` says where each goes in the child,
// `child_ends` what the test closes after the fork.
bool ProgramRun::MakeLine(std::vector<std::pair<int, int>>& placements, std::vector<int>& child_ends) {
  const auto child_end = [&](int fd, std::initializer_list<int> targets) {
    for (const int target : targets) placements.emplace_back(fd, target);
    // If the test kept its copy of such an end, the reader would not see the line end when the
    // program closes its own.
    child_ends.push_back(fd);
  };
  const auto pipe_ends = [](std::array<int, 2>& ends) { return pipe2(ends.data(), O_CLOEXEC) == 0; };
  const bool on_a_pty = setup_.line == Line::kPty || setup_.line == Line::kPtyOutputOnly;
  // On a pty, errors go to the terminal with the rest; elsewhere they get a pipe of their own.
  if (!on_a_pty) {
    std::array<int, 2> errors{};
    if (!pipe_ends(errors)) return false;
    stderr_fd_ = errors[0];
    child_end(errors[1], {2});
  }
  if (setup_.line == Line::kNone || setup_.line == Line::kPtyOutputOnly) {
    // Input that is at its end from the first read.
    child_end(open("/dev/null", O_RDONLY | O_CLOEXEC), {0});
  }
  switch (setup_.line) {
    case Line::kNone: {
      std::array<int, 2> out{};
      if (!pipe_ends(out)) return false;
      stdout_fd_ = out[0];
      child_end(out[1], {1});
      return true;
    }
    case Line::kPty:
    case Line::kPtyOutputOnly: {
      winsize size{};
      size.ws_col = static_cast<unsigned short>(setup_.caller.columns);
      size.ws_row = static_cast<unsigned short>(setup_.caller.rows);
      // The size is given at creation, so the program finds it right from its first look.
      if (openpty(&pty_master_, &pty_slave_, nullptr, nullptr, &size) != 0) return false;
      // openpty has no way to ask for close-on-exec, so both ends are marked afterwards.
      fcntl(pty_master_, F_SETFD, FD_CLOEXEC);
      fcntl(pty_slave_, F_SETFD, FD_CLOEXEC);
      termios before{};
      tcgetattr(pty_slave_, &before);
      // Noted before the program can touch the terminal; ModesGivenBack compares against this.
      modes_before_ = before;
      const bool keys = setup_.line == Line::kPty;
      // With keys the slave is standard input, without them standard output. It is not added to
      // `child_ends` and so stays open in the test.
      placements.emplace_back(pty_slave_, keys ? 0 : 1);
      placements.emplace_back(pty_slave_, 2);
      int screen = pty_master_;
      if (keys && setup_.caller.bytes_per_second > 0) {
        // A slow line as a board's socket is one: a small send buffer that
        // takes a few bytes as soon as a few have gone. (A pipe takes none
        // until its reader has emptied the whole page the writes went into.)
        std::array<int, 2> slow{};
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, slow.data()) != 0) return false;
        const int buffer = 4096;
        setsockopt(slow[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        // The caller's keys go through the pty, so this socket carries output alone.
        shutdown(slow[0], SHUT_WR);
        screen = slow[0];
        child_end(slow[1], {1});
      } else if (keys) {
        placements.emplace_back(pty_slave_, 1);
      }
      caller_->Attach(keys ? pty_master_ : -1, screen);
      return true;
    }
    case Line::kPipePair: {
      std::array<int, 2> in{};
      std::array<int, 2> out{};
      if (!pipe_ends(in) || !pipe_ends(out)) return false;
      child_end(in[0], {0});
      child_end(out[1], {1});
      caller_->Attach(in[1], out[0]);
      return true;
    }
    case Line::kUnixSocket:
    case Line::kDoor32Handle: {
      std::array<int, 2> pair{};
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair.data()) != 0) return false;
      if (setup_.socket_buffer_bytes) {
        // A small buffer on the program's side makes its writes block early when the caller does
        // not read.
        setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &*setup_.socket_buffer_bytes, sizeof *setup_.socket_buffer_bytes);
      }
      caller_->Attach(pair[0], pair[0]);
      if (setup_.line == Line::kUnixSocket) {
        child_end(pair[1], {0, 1});
        return true;
      }
      // A descriptor supplied by the test takes the place of the socket at the handle. The unused
      // end is closed, so the caller sees its line end.
      if (setup_.at_handle >= 0) {
        close(pair[1]);
        placements.emplace_back(setup_.at_handle, setup_.door32_handle);
      } else {
        child_end(pair[1], {setup_.door32_handle});
      }
      // Standard input that never ends, and standard output the board watches.
      std::array<int, 2> in{};
      std::array<int, 2> out{};
      if (!pipe_ends(in) || !pipe_ends(out)) return false;
      // As long as this write end is open, the program's standard input does not reach its end.
      stdin_keeper_ = in[1];
      child_end(in[0], {0});
      stdout_fd_ = out[0];
      child_end(out[1], {1});
      return true;
    }
    case Line::kTcpSocket: {
      int caller = -1;
      int program = -1;
      if (!TcpPair(caller, program, setup_.socket_buffer_bytes)) return false;
      caller_->Attach(caller, caller);
      child_end(program, {0, 1});
      return true;
    }
  }
  return false;
}

bool ProgramRun::Start(const char* binary) {
  // One run for each object: a second call after a successful start is refused.
  if (folder_.empty() || pid_ > 0) return false;
  std::error_code ignored;
  fs::create_directories(WorkingFolder(), ignored);
  std::vector<std::string> words = {binary};
  words.insert(words.end(), setup_.arguments.begin(), setup_.arguments.end());
  // A copy, because Pointers needs strings it can hand out as writable.
  std::vector<std::string> environment = setup_.environment;
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> envp = Pointers(environment);
  const std::string directory = WorkingFolder().string();
  ChildPlan plan{.placements = {},
                 .directory = directory.c_str(),
                 .file_size_limit = setup_.file_size_limit,
                 .through_shell = setup_.through_shell && setup_.line == Line::kPty,
                 .argv = argv.data(),
                 .envp = envp.data()};
  caller_.emplace(setup_.caller);
  std::vector<int> child_ends;
  if (!MakeLine(plan.placements, child_ends)) return false;
  // The shell mode depends on this as well, since it hands the terminal from one process group to
  // the other.
  if (setup_.line == Line::kPty) plan.controlling_terminal = pty_slave_;
  started_at_ = Clock::now();
  pid_ = fork();
  if (pid_ == 0) BecomeTheProgram(plan);
  // The child's ends are the child's now; the pty's slave stays open here so
  // that the terminal's modes can be read after the end.
  for (int fd : child_ends) close(fd);
  // The run takes over the given descriptor and closes the test's copy, whatever the line.
  if (setup_.at_handle >= 0) close(setup_.at_handle);
  SetNonBlocking(stdout_fd_);
  SetNonBlocking(stderr_fd_);
  // This descriptor turns readable when the process ends, which wakes the poll in Pump at once. If
  // it cannot be had, the end is still noticed by the check in each round.
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  return pid_ > 0;
}

// Behind a shell `pid_` is the shell. The program leads the terminal's foreground group, so the
// group's number is its own. Until it has taken the terminal the shell itself is in front, and the
// answer is -1.
pid_t ProgramRun::ProgramPid() const {
  if (!setup_.through_shell) return pid_;
  if (pty_master_ < 0 || !caller_ || caller_->HungUp()) return -1;
  const pid_t foreground = tcgetpgrp(pty_master_);
  return foreground > 0 && foreground != pid_ ? foreground : -1;
}

void ProgramRun::Signal(int signal_number) const {
  if (const pid_t program = ProgramPid(); program > 0) kill(program, signal_number);
}

void ProgramRun::Resize(int columns, int rows) {
  caller_->ResizeScreen(columns, rows);
  if (pty_master_ < 0 || caller_->HungUp()) return;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(pty_master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground
}

void ProgramRun::HangUp(bool reset) {
  caller_->HangUp(reset);
  pty_master_ = -1;  // it was the caller's end, closed with it
}

// Reads through the slave kept open by the test, so it still works after the program has ended.
// Empty on lines without a pty.
std::optional<termios> ProgramRun::Modes() const {
  termios now{};
  if (pty_slave_ < 0 || tcgetattr(pty_slave_, &now) != 0) return std::nullopt;
  return now;
}

bool ProgramRun::ModesGivenBack() const {
  const std::optional<termios> now = Modes();
  return now && modes_before_ && SameModes(*now, *modes_before_);
}

bool ProgramRun::ModesRaw() const {
  const std::optional<termios> now = Modes();
  return now && RawModes(*now);
}

// Bytes typed to the terminal that the program has not read yet; 0 when there is no pty.
int ProgramRun::PendingInput() const {
  int count = 0;
  if (pty_slave_ >= 0) ioctl(pty_slave_, FIONREAD, &count);
  return count;
}

// Does not wait. The first call that finds the program gone also collects its status, which can be
// had from the kernel just once, so later calls answer from `status_`. The end time is when it was
// noticed.
bool ProgramRun::Ended() {
  if (status_) return true;
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = status;
  ended_at_ = Clock::now();
  return true;
}

void ProgramRun::Pump(int wait_ms) {
  if (!caller_) return;
  // A descriptor that stays readable without anything to read cannot hold this up.
  for (int round = 0; round < 64; ++round, wait_ms = 0) {
    // The process descriptor is left out once the status is known: it stays readable from then on
    // and would make each poll return at once.
    std::array<pollfd, 4> fds{{{caller_->ReadableDescriptor(), POLLIN, 0},
                               {stdout_fd_, POLLIN, 0},
                               {stderr_fd_, POLLIN, 0},
                               {status_ ? -1 : pidfd_, POLLIN, 0}}};
    const bool any = std::any_of(fds.begin(), fds.end(), [](const pollfd& each) { return each.fd >= 0; });
    if (!any) {
      // Nothing to read now (a slow line that is full, a caller not reading).
      SleepMs(std::min(wait_ms, 10));
      Ended();
      return;
    }
    const int ready = poll(fds.data(), fds.size(), wait_ms);
    // Comes before the reads, but the data of this round is still taken in, so the last output is
    // not lost to a program that has just ended.
    Ended();
    if (ready <= 0) return;
    if (fds[0].revents != 0) caller_->Read();
    if (fds[1].revents != 0) ReadInto(stdout_fd_, stdout_);
    if (fds[2].revents != 0) ReadInto(stderr_fd_, stderr_);
  }
}

bool ProgramRun::WaitFor(const std::function<bool()>& done, milliseconds limit) {
  const auto deadline = Clock::now() + Scaled(limit);
  for (;;) {
    Pump(10);
    if (done()) return true;
    if (Ended()) {
      // The program may have written just before ending. The condition gets one last try after
      // that, instead of waiting out the limit.
      Pump(50);  // what it sent last
      return done();
    }
    if (Past(deadline)) return false;
  }
}

bool ProgramRun::WaitForText(std::string_view text, milliseconds limit) {
  return WaitFor([&] { return Screen().Shows(text); }, limit);
}

bool ProgramRun::WaitForBytes(std::string_view bytes, std::size_t from, milliseconds limit) {
  return WaitFor([&] { return Wire().find(bytes, from) != std::string::npos; }, limit);
}

// Lets the full time pass even if the program ends meanwhile, and does not scale it as the waiting
// methods do. The last slice is cut to what is left.
void ProgramRun::Watch(milliseconds time) {
  const auto until = Clock::now() + time;
  while (!Past(until)) {
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    Pump(static_cast<int>(std::clamp<long long>(left, 0, 20)));
  }
}

std::optional<int> ProgramRun::WaitForExit(milliseconds limit) {
  WaitFor([&] { return Ended(); }, limit);
  // The status can arrive before the last output has been read, so the rest is fetched before
  // returning.
  if (status_) ReadToTheEnd();
  return status_;
}

// Empty both when the time runs out and when a signal ended the program; WaitForExit gives the raw
// status, which tells them apart.
std::optional<int> ProgramRun::ExitCode(milliseconds limit) {
  const std::optional<int> status = WaitForExit(limit);
  if (!status || !WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

void ProgramRun::ReadToTheEnd() {
  // A pty's master sees no end of its own while its slave is open here.
  const bool ends = setup_.line != Line::kPtyOutputOnly && !(setup_.line == Line::kPty && setup_.caller.bytes_per_second == 0);
  // The limit is needed because another process that inherited the line could keep it open after
  // the program is gone.
  const auto deadline = Clock::now() + Scaled(kPatience);
  while (ends && caller_->Attached() && caller_->Reading() && !caller_->ScreenEnded() && !Past(deadline)) Pump(100);
  // On lines where no end can be seen, this one round has to fetch what is left; on the others it
  // picks up the remaining output and errors.
  Pump(100);
}

long ProgramRun::ElapsedMs() const {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(Clock::now() - started_at_).count());
}

// Has a meaning once Ended has returned true; before that no end time has been noted.
long ProgramRun::EndedAtMs() const {
  return static_cast<long>(std::chrono::duration_cast<milliseconds>(ended_at_ - started_at_).count());
}

int ConnectToLoopback(int port, milliseconds limit) {
  const auto deadline = Clock::now() + Scaled(limit);
  for (;;) {
    // Tries with a new socket each time, as one whose connect failed cannot be relied on for
    // another attempt. The retries give the program time to start listening. The caller owns the
    // descriptor returned, or gets -1 when the time is up.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    if (Past(deadline)) return -1;
    SleepMs(50);
  }
}

}  // namespace testing_support
