// The real program, started for a test the ways it is started in the world:
// at a local terminal (a pseudo-terminal, with or without a job-control shell
// in between), as a door on each link a board hands over (a pty left cooked,
// a pipe pair, a Unix or TCP socket on standard input and output, a socket at
// the descriptor DOOR32.SYS names) and as a telnet service. The caller's end
// reads what the program sends into a libvterm screen, answers the start-up
// questions as the chosen terminal would, speaks telnet when asked, and can
// stop reading, half-close or hang up. Every wait has a deadline, scaled as
// time_limits.h says; every run works in a folder of its own under
// testing::TempDir().
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/telnet_client.h"
#include "support/terminal_answers.h"
#include "support/terminal_vterm.h"

namespace testing_support {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// What a step of a test waits for at most, unscaled.
inline constexpr milliseconds kPatience{20000};

// The program's binary from PLOVENDARQUISTREL_BINARY (ctest sets it), made
// absolute since every run starts in a folder of its own; nullptr when unset.
const char* ProgramBinary();

// How the caller's terminal reads the program's bytes: as UTF-8, or as the
// PC's own code page 437 glyphs (a BBS terminal's font).
enum class Glyphs { kUtf8, kCodePage437 };

struct CallerSetup {
  int columns = 80;
  int rows = 25;
  Glyphs glyphs = Glyphs::kUtf8;
  Answers answers{};
  // The caller's terminal reports the cursor's position when asked (CSI 6 n),
  // from where its screen's cursor really is, in its place among the answers.
  bool reports_position = false;
  // The caller's telnet client; without one the line carries the screen's bytes as they are.
  std::optional<telnet_testing::ClientSetup> telnet{};
  // A slow line: the caller takes in at most this many bytes a second (0: as fast as they come).
  int bytes_per_second = 0;
};

// The caller's end of the line: where keys go in and the screen comes out.
class CallerLine {
 public:
  explicit CallerLine(CallerSetup setup);
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Takes the descriptors over: keys are written to `keys`, the screen read
  // from `screen` (the same one for a socket or a pty; -1 for none).
  void Attach(int keys, int screen);
  bool Attached() const { return keys_ >= 0 || screen_fd_ >= 0; }

  terminal_testing::VirtualTerminal& Screen() { return screen_; }
  const terminal_testing::VirtualTerminal& Screen() const { return screen_; }
  // The screen's bytes as they came; over telnet with its commands taken out.
  const std::string& Wire() const { return wire_; }
  // Over telnet, every byte as it came, commands and all.
  const std::string& RawWire() const { return raw_wire_; }
  const telnet_testing::TelnetClient& Telnet() const { return *telnet_; }

  // Keys typed at the caller's terminal, all of them, however long the line
  // takes them; a line that refuses them fails the test.
  void Type(std::string_view keys);
  Clock::time_point LastTypedAt() const { return last_typed_at_; }
  // The caller's window changes size: the screen, and the telnet client says so.
  void ResizeScreen(int columns, int rows);
  // Off: the caller stops reading what the program sends.
  void SetReading(bool reading) { reading_ = reading; }
  bool Reading() const { return reading_; }
  // The caller sends no more but still reads.
  void HalfClose();
  // The caller's end goes away; with `reset`, a TCP socket is reset (SO_LINGER 0).
  void HangUp(bool reset = false);
  bool HungUp() const { return hung_up_; }
  // The far end closed the line: nothing more will come.
  bool ScreenEnded() const { return screen_ended_; }

  // Reads what came within wait_ms, answering the start-up questions.
  void Pump(int wait_ms);
  // The descriptor to watch now (-1: none: not reading, at the end, or the slow line is full).
  int ReadableDescriptor() const;
  // Reads what there is once ReadableDescriptor() is readable.
  void Read();
  // Until done() holds or `limit` (scaled) passes.
  bool WaitFor(const std::function<bool()>& done, milliseconds limit = kPatience);
  bool WaitForText(std::string_view text, milliseconds limit = kPatience);
  // Until these bytes have come, at or after `from` in the wire.
  bool WaitForBytes(std::string_view bytes, std::size_t from = 0, milliseconds limit = kPatience);

 private:
  std::size_t Allowance() const;
  // Shows bytes that came, and answers what they asked.
  void Show(std::string_view bytes);
  void Answer();
  // Writes what it can of `bytes` now and then, for up to `limit`; false when the line refused.
  bool Write(std::string_view bytes, milliseconds limit);

  CallerSetup setup_;
  terminal_testing::VirtualTerminal screen_;
  std::optional<telnet_testing::TelnetClient> telnet_;
  std::vector<bool> answered_;
  std::string wire_;
  std::string raw_wire_;
  int keys_ = -1;
  int screen_fd_ = -1;
  bool reading_ = true;
  bool screen_ended_ = false;
  bool hung_up_ = false;
  Clock::time_point attached_at_{};
  Clock::time_point last_typed_at_{};
};

// How the caller's line is put on the program's descriptors.
enum class Line {
  kNone,          // nothing: standard input /dev/null, standard output and error read apart
  kPty,           // a pty, the program's controlling terminal: a local terminal, or a board's pty left cooked
  kPtyOutputOnly, // standard input /dev/null, output and errors to a pty that is nobody's controlling terminal
  kPipePair,      // standard input and output are two pipes
  kUnixSocket,    // one Unix socket is standard input and output
  kTcpSocket,     // one loopback TCP socket is standard input and output: only TCP can be reset
  kDoor32Handle,  // a Unix socket at door32_handle, as DOOR32.SYS names it; pipes on standard input and output
};

struct RunSetup {
  Line line = Line::kPty;
  CallerSetup caller{};
  std::vector<std::string> arguments{};  // after the binary
  // The program's whole environment.
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  // kPty: a small job-control shell stands between, and the program runs in
  // a foreground process group of its own, as under an interactive shell.
  // On a pty with a slow line (caller.bytes_per_second), standard output
  // goes through a pipe of one page that the caller reads at that pace.
  bool through_shell = false;
  // kDoor32Handle: where the socket goes in the program.
  int door32_handle = 7;
  // kDoor32Handle: a descriptor of the test's put there instead of the
  // socket (a board's file, a pipe); the run takes it over and closes it.
  int at_handle = -1;
  std::optional<rlim_t> file_size_limit{};
  // The program's send buffer and the caller's receive buffer on a socket,
  // made small so that a caller who stops reading fills them soon.
  std::optional<int> socket_buffer_bytes{};
  // Where the program starts, under Folder(); Folder() itself when empty.
  std::string working_folder{};
};

class ProgramRun {
 public:
  explicit ProgramRun(RunSetup setup);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // What the run will be; may change until Start.
  RunSetup& Setup() { return setup_; }
  // The run's own folder, made at construction and removed with the run.
  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path WorkingFolder() const { return folder_ / setup_.working_folder; }

  // Starts `binary` (the program, or anything that starts it) with the setup's arguments.
  bool Start(const char* binary);
  bool Started() const { return pid_ > 0; }
  // The process started: the shell, when there is one.
  pid_t Pid() const { return pid_; }
  // The program itself: under a shell, the terminal's foreground group while it runs (else -1).
  pid_t ProgramPid() const;

  // The caller's end, from Start on.
  CallerLine& Caller() { return *caller_; }
  terminal_testing::VirtualTerminal& Screen() { return caller_->Screen(); }
  const std::string& Wire() const { return caller_->Wire(); }
  const std::string& RawWire() const { return caller_->RawWire(); }
  const telnet_testing::TelnetClient& Telnet() const { return caller_->Telnet(); }
  void Type(std::string_view keys) { caller_->Type(keys); }
  // Standard output when it is not the line, and standard error when it is not the terminal.
  const std::string& StandardOutput() const { return stdout_; }
  const std::string& StandardError() const { return stderr_; }

  // The caller's window changes size, as a terminal emulator's or a telnet client's would.
  void Resize(int columns, int rows);
  void HalfClose() { caller_->HalfClose(); }
  // The caller's end of the line goes away, standard input's pipe with it.
  void HangUp(bool reset = false);
  bool HungUp() const { return caller_->HungUp(); }

  // The pty's modes now and before the program started; nullopt off a pty.
  std::optional<termios> Modes() const;
  std::optional<termios> ModesBefore() const { return modes_before_; }
  // Whether the terminal's modes are back as they were, and whether they are raw now.
  bool ModesGivenBack() const;
  bool ModesRaw() const;
  // Bytes typed at the terminal that nobody has read.
  int PendingInput() const;

  // Reads whatever came within wait_ms on every descriptor watched, and notes the end.
  void Pump(int wait_ms);
  // Until done() holds, the process has ended (and all it sent was read), or `limit` (scaled) passes.
  bool WaitFor(const std::function<bool()>& done, milliseconds limit = kPatience);
  bool WaitForText(std::string_view text, milliseconds limit = kPatience);
  bool WaitForBytes(std::string_view bytes, std::size_t from = 0, milliseconds limit = kPatience);
  // Lets this much time pass, reading whatever comes: a moment of the run, not a limit.
  void Watch(milliseconds time);

  bool Ended();
  // The wait status once the process has ended (within `limit`, scaled), with all it sent read.
  std::optional<int> WaitForExit(milliseconds limit = kPatience);
  // The exit code, when it ended by exit within `limit`.
  std::optional<int> ExitCode(milliseconds limit = kPatience);
  std::optional<int> Status() const { return status_; }
  // Reads the rest of a line that ends (a pipe, a socket) to its end.
  void ReadToTheEnd();
  // Sends a signal to the program.
  void Signal(int signal_number) const;

  Clock::time_point StartedAt() const { return started_at_; }
  // When the end was seen: at once, from a pidfd.
  Clock::time_point EndedAt() const { return ended_at_; }
  long ElapsedMs() const;
  long EndedAtMs() const;

 private:
  bool MakeLine(std::vector<std::pair<int, int>>& placements, std::vector<int>& child_ends);
  void KillAndReap();

  RunSetup setup_;
  std::filesystem::path folder_;
  std::optional<CallerLine> caller_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  int pty_master_ = -1;
  int pty_slave_ = -1;  // kept open, so that the terminal's modes can be read after the end
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  int stdin_keeper_ = -1;  // standard input's writing end where keys go elsewhere: an input that never ends
  std::optional<termios> modes_before_;
  std::string stdout_;
  std::string stderr_;
  std::optional<int> status_;
  Clock::time_point started_at_{};
  Clock::time_point ended_at_{};
};

// A loopback TCP connection to `port`, tried until `limit` (scaled) while a
// listener may still be starting; -1 if none.
int ConnectToLoopback(int port, milliseconds limit = milliseconds(5000));

}  // namespace testing_support
