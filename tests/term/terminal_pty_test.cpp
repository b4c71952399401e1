// The real program in a pseudo-terminal, read back through libvterm: what a
// person at an 80x25 terminal sees, and whether the terminal is theirs again
// afterwards. A small job-control shell stands between, so that the program
// runs in a foreground process group of its own, as under an interactive shell.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "pc/machine.h"
#include "terminal_vterm.h"

namespace {

using terminal_testing::VirtualTerminal;

constexpr int kTimeoutMs = 20000;
const std::string kTitle = "Plovendarquistrel 1.2 \xC3\x9F" "eta";  // ß as UTF-8
const std::string kContinuePrompt = "Press Spacebar to Continue";
const std::string kLoading = "is loading";

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool RawModes(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0 &&
         (t.c_oflag & OPOST) == 0;
}

// In the forked child: become a session with the pty as controlling terminal,
// start the program in its own foreground process group, and end as it ended.
[[noreturn]] void RunShell(int slave, const char* binary, const char* directory, const std::string& lang_setting) {
  // Crash signals end the program here on purpose; no core files for them.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  if (chdir(directory) != 0) _exit(126);
  const pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    char term[] = "TERM=xterm-256color";
    char colorterm[] = "COLORTERM=truecolor";
    std::string lang = lang_setting;
    char path[] = "PATH=/usr/bin:/bin";
    char* environment[] = {term, colorterm, lang.data(), path, nullptr};
    char* arguments[] = {const_cast<char*>(binary), nullptr};
    execve(binary, arguments, environment);
    _exit(127);
  }
  setpgid(program, program);
  int status = 0;
  while (waitpid(program, &status, 0) < 0) {
  }
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

class ProgramInPty {
 public:
  // A locale without UTF-8 gets the raw code page 437 bytes, read back as such.
  ProgramInPty(const char* binary, int columns, int rows, const std::string& lang = "LANG=C.UTF-8")
      : terminal_(columns, rows, lang.find("UTF-8") != std::string::npos) {
    char pattern[] = "/tmp/plovendarquistrel-pty-XXXXXX";
    directory_ = mkdtemp(pattern);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    shell_ = fork();
    if (shell_ == 0) {
      close(master_);
      RunShell(slave_, binary, directory_.c_str(), lang);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  ~ProgramInPty() {
    if (shell_ > 0 && !status_) {
      if (const pid_t program = ProgramPid(); program > 0) kill(program, SIGKILL);
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }

  bool Started() const { return shell_ > 0; }
  const std::string& Directory() const { return directory_; }
  // Bytes typed at the terminal that nobody has read.
  int PendingInput() const {
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
  }
  VirtualTerminal& Screen() { return terminal_; }
  // Every byte the program sent, as it went over the wire.
  const std::string& Output() const { return output_; }
  const termios& ModesBefore() const { return before_; }
  termios Modes() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }

  // The program's process group leads the foreground once it runs.
  pid_t ProgramPid() const {
    const pid_t foreground = tcgetpgrp(master_);
    return foreground > 0 && foreground != shell_ ? foreground : -1;
  }

  void Type(std::string_view bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

  void Resize(int columns, int rows) {
    terminal_.Resize(columns, rows);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground
  }

  // Reads what the program wrote until done() holds or the time is up.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = kTimeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      Drain(20);
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
  }

  bool WaitForText(const std::string& text) {
    return WaitFor([&] { return terminal_.Shows(text); });
  }

  // The shell's wait status once it has ended, with all output read.
  std::optional<int> WaitForExit() {
    WaitFor([&] {
      int status = 0;
      if (waitpid(shell_, &status, WNOHANG) == shell_) status_ = status;
      return status_.has_value();
    });
    Drain(100);
    return status_;
  }

 private:
  void Drain(int wait_ms) {
    pollfd readable{master_, POLLIN, 0};
    while (poll(&readable, 1, wait_ms) > 0) {
      char bytes[65536];
      const ssize_t got = read(master_, bytes, sizeof bytes);
      if (got <= 0) return;
      terminal_.Feed({bytes, static_cast<std::size_t>(got)});
      output_.append(bytes, static_cast<std::size_t>(got));
      wait_ms = 0;
    }
  }

  VirtualTerminal terminal_;
  std::string output_;
  std::string directory_;
  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  pid_t shell_ = -1;
  std::optional<int> status_;
};

class TerminalPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = std::getenv("PLOVENDARQUISTREL_BINARY");
    if (binary_ == nullptr) GTEST_SKIP() << "PLOVENDARQUISTREL_BINARY is not set";
  }

  // From the intro's prompt: on to the menu, ESC, and an orderly end.
  void LeaveThroughTheMenu(ProgramInPty& run) {
    run.Type(" ");
    ASSERT_TRUE(run.WaitForText(kTitle)) << run.Screen().Dump();
    run.Type("\x1b");
    const std::optional<int> status = run.WaitForExit();
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    ExpectTerminalGivenBack(run);
  }

  void ExpectTerminalGivenBack(ProgramInPty& run) {
    EXPECT_TRUE(SameModes(run.Modes(), run.ModesBefore())) << "terminal modes not restored";
    EXPECT_TRUE(run.Screen().CursorVisible());
  }

  const char* binary_ = nullptr;
};

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto after_name = line.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= line.size() ? '?' : line[after_name + 2];
}

TEST_F(TerminalPtyTest, ShowsTheMenuAndEndsCleanlyOnEscape) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  EXPECT_TRUE(RawModes(run.Modes())) << "raw mode while the program runs";
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().RowText(1).find(kTitle) != std::string::npos &&
           run.Screen().RowText(24).find("Move Up") != std::string::npos;
  })) << run.Screen().Dump();
  EXPECT_FALSE(run.Screen().CursorVisible()) << "the menu keeps the cursor hidden";
  // White on blue, in the very RGB that the DAC holds for those colours.
  const auto title_cell = run.Screen().At(40, 1);
  EXPECT_EQ(title_cell.foreground, (term::Rgb8{255, 255, 255}));
  EXPECT_EQ(title_cell.background, (term::Rgb8{0, 0, 170}));
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, CtrlCDuringTheIntroEndsWithCode255AndShowsCaretC) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  run.Type("\x03");  // during the fade: no key is being read
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  int caret_row = 0;
  for (int row = 1; row <= pc::kRows && caret_row == 0; ++row) {
    if (run.Screen().RowText(row).find("^C") != std::string::npos) caret_row = row;
  }
  ASSERT_NE(caret_row, 0) << run.Screen().Dump();
  // The caret, the C and a line end: the shell's prompt comes on the next row.
  EXPECT_EQ(run.Screen().CursorRow(), caret_row + 1);
  EXPECT_EQ(run.Screen().CursorColumn(), 1);
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, CtrlCBehindALongTypeAheadStillActsAtOnce) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  // More keys than the BIOS buffer holds, then Ctrl-C, all during the fade.
  run.Type(std::string(40, ' ') + "\x03");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  // The break emptied the type-ahead: the spaces never reached the menu.
  EXPECT_FALSE(run.Screen().Shows("Select Option")) << run.Screen().Dump();
  EXPECT_TRUE(run.Screen().Shows("^C")) << run.Screen().Dump();
  ExpectTerminalGivenBack(run);
}

// A paste far longer than every buffer of keys together: the program reads
// only what it can keep and leaves the rest in the terminal until there is room.
TEST_F(TerminalPtyTest, ALongPasteLosesNoKey) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("8 Character Acronym")) << run.Screen().Dump();
  std::string paste = "PASTE\rBoard of the paste\r";
  std::string expected = "Request\r\nBoard or Group Name : Board of the paste\r\n";
  for (int line = 1; line <= 7; ++line) {
    const std::string info = "Info line " + std::to_string(line) + " " + std::string(48, 'x');
    paste += info + "\r";
    expected += std::to_string(line) + ": " + info + "\r\n";
  }
  paste += "Handle\rReal Name\r5550100199\r";
  expected += "Requested by: Handle\r\nReal Name: Real Name\r\nVoice: 5550100199\r\n";
  ASSERT_GT(paste.size(), 403u);
  run.Type(paste);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << run.Screen().Dump();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  std::ifstream file(run.Directory() + "/PASTE.REQ", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, expected);
}

// Keys still on their way when the run ends were meant for the program: they
// must not run as commands in the shell after it.
TEST_F(TerminalPtyTest, KeysLeftWhenTheRunEndsDoNotReachTheShell) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  std::string commands = "\x03";
  for (int i = 0; i < 200; ++i) commands += "echo pasted\r";
  run.Type(commands);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << run.Screen().Dump();
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  EXPECT_EQ(run.PendingInput(), 0) << "typed-ahead bytes left for the shell";
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, OutsideAUtf8LocaleTheWireCarriesCodePage437AndNoStrayControls) {
  ProgramInPty run(binary_, 80, 25, "LANG=C");
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::string& wire = run.Output();
  // The title bar's beta goes out as the PC's own byte, never as UTF-8.
  EXPECT_NE(wire.find("Plovendarquistrel 1.2 \xE1" "eta"), std::string::npos);
  EXPECT_EQ(wire.find("\xC3\x9F"), std::string::npos);
  // The help bar's triangles (1Eh, 1Fh) are controls on such a link: they go as stand-ins.
  for (const char c : wire) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      ASSERT_TRUE(byte == 0x1B || byte == '\r' || byte == '\n' || byte == '\b') << "control byte " << int(byte);
    }
    ASSERT_NE(byte, 0x7F);
  }
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, EndingAndCrashSignalsRestoreTheTerminalAndEndByTheSignal) {
  // Every signal whose default action ends the process, the rare ones too.
  for (const int signal_number : {SIGTERM, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGILL, SIGTRAP, SIGSYS, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT,
                                  SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(signal_number));
    ProgramInPty run(binary_, 80, 25);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
    ASSERT_GT(run.ProgramPid(), 0);
    kill(run.ProgramPid(), signal_number);
    const std::optional<int> status = run.WaitForExit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), signal_number);
    ExpectTerminalGivenBack(run);
    // The last screen stays.
    EXPECT_TRUE(run.Screen().Shows(kLoading));
  }
}

// A hang-up ends the run its own way, with the terminal given back, and at
// once: even in the middle of the loading message's fade-out, which looks at
// no key and would take 1.9 s.
TEST_F(TerminalPtyTest, HangUpEndsWithCode129WithinASecondEvenDuringAFade) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  ASSERT_GT(run.ProgramPid(), 0);
  const auto sent = std::chrono::steady_clock::now();
  kill(run.ProgramPid(), SIGHUP);
  const std::optional<int> status = run.WaitForExit();
  const auto took = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 129);
  EXPECT_LT(took, std::chrono::seconds(1));
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, StopGivesTheTerminalBackAndContinueRedraws) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  const pid_t program = run.ProgramPid();
  ASSERT_GT(program, 0);
  kill(program, SIGTSTP);
  ASSERT_TRUE(run.WaitFor([&] { return ProcessState(program) == 'T'; })) << "the program did not stop";
  EXPECT_TRUE(SameModes(run.Modes(), run.ModesBefore()));
  EXPECT_TRUE(run.Screen().CursorVisible());
  // The shell would use the terminal meanwhile.
  run.Screen().Feed("\x1b[2J\x1b[H$ fg\r\n");
  kill(program, SIGCONT);
  ASSERT_TRUE(run.WaitFor([&] { return run.Screen().Shows(kContinuePrompt) && !run.Screen().Shows("$ fg"); }))
      << run.Screen().Dump();
  EXPECT_TRUE(RawModes(run.Modes()));
  EXPECT_FALSE(run.Screen().CursorVisible());
  LeaveThroughTheMenu(run);
}

TEST_F(TerminalPtyTest, TooSmallTerminalGetsANoticeAndTheScreenBackWhenEnlarged) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Resize(70, 20);
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().Shows("needs a terminal of at least 80 columns") && run.Screen().Shows("70 by 20");
  })) << run.Screen().Dump();
  EXPECT_FALSE(run.Screen().Shows(kContinuePrompt));
  run.Resize(80, 25);
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().Shows(kContinuePrompt) && !run.Screen().Shows("needs a terminal");
  })) << run.Screen().Dump();
  LeaveThroughTheMenu(run);
}

TEST_F(TerminalPtyTest, LargerTerminalShowsTheScreenAtTheTopLeft) {
  ProgramInPty run(binary_, 100, 30);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  EXPECT_EQ(run.Screen().RowText(24).find(kContinuePrompt), 26u);
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText(kTitle)) << run.Screen().Dump();
  // Nothing beside or below the 80x25 screen.
  for (int row = 1; row <= 30; ++row) {
    const std::string text = run.Screen().RowText(row);
    EXPECT_EQ(text.substr(text.size() - 20), std::string(20, ' ')) << "row " << row;
  }
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
  ExpectTerminalGivenBack(run);
}

// Input that is not a terminal is a BBS link: nothing is done to the terminal
// that output goes to, the view speaks the plain ANSI-BBS dialect, and the end
// of input is the caller hanging up.
TEST_F(TerminalPtyTest, WithoutATerminalOnStandardInputItIsADoorThatEndsWhenInputEnds) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  tcgetattr(slave, &before);
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    execl(binary_, binary_, static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string output;
  int status = 0;
  pollfd readable{master, POLLIN, 0};
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (poll(&readable, 1, 50) > 0) {
      char bytes[4096];
      const ssize_t got = read(master, bytes, sizeof bytes);
      if (got > 0) output.append(bytes, static_cast<std::size_t>(got));
    }
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 129);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(output.find("\x1b[?"), std::string::npos) << "no private mode on a BBS link";
  EXPECT_EQ(output.find("\x1b]"), std::string::npos) << "no OSC on a BBS link";
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(SameModes(after, before));
  close(master);
  close(slave);
}

}  // namespace
