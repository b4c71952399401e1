// The one place that joins the program to the outside world: the command
// line, the BBS's drop file, the caller's link and its view, and the files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "cli/command_line.h"
#include "door/drop_file.h"
#include "door/log.h"
#include "host/posix_file_system.h"
#include "host/spool_file_system.h"
#include "term/link/descriptor_link.h"
#include "term/link/telnet_link.h"
#include "term/terminal_type.h"
#include "term/terminal_machine.h"
#include "version.h"

namespace {

// A board's caller gets this long without a key unless the sysop says otherwise.
constexpr unsigned kDoorIdleSeconds = 300;
// How long a caller's telnet client may take to tell its window and terminal.
constexpr int kNegotiationWaitMs = 300;

[[maybe_unused]] bool IsSocket(int fd) {  // only a telnet build answers calls
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

void Say(int fd, std::string_view text) { (void)!write(fd, text.data(), text.size()); }

int Refuse(const cli::CommandLine& line) {
  Say(2, "plovendarquistrel: ");
  Say(2, line.refusal);
  if (!line.refused_word.empty()) {
    Say(2, ": '");
    Say(2, line.refused_word);
    Say(2, "'");
  }
  Say(2, " (try --help)\n");
  return 2;
}

// Everything the run needs to know before it takes over the line.
struct Door {
  bool on_board = false;  // a BBS handed us the caller (drop file, socket, or not a terminal)
  std::optional<door::DropFile> drop_file;
  int node = 0;
  int input_fd = 0;
  int output_fd = 1;
};

// A set-up mistake, told before anything reaches the caller's line: one line
// on standard error and in the log.
void RefuseSetUp(const door::Log& log, std::string_view text) {
  log.Line(text);
  Say(2, "plovendarquistrel: ");
  Say(2, text);
  Say(2, "\n");
}

// Why the descriptor a board named cannot be the caller's socket; empty when
// it can. Nothing is written to it either way: a regular file or the log
// there would take the start-up questions into itself.
std::string_view NotASocket(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return "is not open";
  return S_ISSOCK(info.st_mode) ? std::string_view{} : std::string_view{"is not a socket"};
}

// Reads the drop file, if any; a refusal is told before anything is drawn.
std::optional<Door> PrepareDoor(const cli::CommandLine& line, door::Log& log, door::DropFileBuffer& buffer) {
  Door door;
  if (!line.drop_file.empty()) {
    const std::string path(line.drop_file);
    const door::DropFileResult result = door::LoadDropFile(path.c_str(), buffer);
    if (!result.ok()) {
      RefuseSetUp(log, result.refusal.view());
      return std::nullopt;
    }
    door.drop_file = result.file;
    door.node = result.file.node;
    // DOOR32.SYS may hand over the caller's socket by its descriptor; 0 is
    // what boards write that mean standard input and output.
    if (result.file.comm_type == door::CommType::kTelnet && result.file.comm_handle > 0) {
      const int handle = result.file.comm_handle;
      if (const std::string_view problem = NotASocket(handle); !problem.empty() && !line.socket_fd) {
        RefuseSetUp(log, path + ": the caller's socket, descriptor " + std::to_string(handle) + ", " +
                             std::string(problem));
        return std::nullopt;
      }
      door.input_fd = door.output_fd = handle;
    }
  }
  if (line.node) door.node = *line.node;
  if (line.socket_fd) {
    if (const std::string_view problem = NotASocket(*line.socket_fd); !problem.empty()) {
      RefuseSetUp(log, "--socket=" + std::to_string(*line.socket_fd) + ": descriptor " + std::string(problem));
      return std::nullopt;
    }
    door.input_fd = door.output_fd = *line.socket_fd;
  }
  door.on_board = door.drop_file.has_value() || line.socket_fd.has_value() || line.telnet ||
                  isatty(door.input_fd) == 0 || door.input_fd != 0;
  log.SetNode(door.node);
  return door;
}

// On a board, standard error may be the caller's screen: it goes nowhere.
void SilenceStandardError() {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  dup2(nowhere, 2);
  close(nowhere);
}

// `terminal_type`: what a telnet caller's client named itself, if asked.
term::ViewRequest RequestFor(const cli::CommandLine& line, const Door& door, std::string_view terminal_type) {
  term::ViewRequest request = term::ViewRequestFromEnvironment();
  // A board's callers get code page 437 unless asked otherwise: the board
  // translates for the few whose terminals want UTF-8.
  if (door.on_board) request.encoding = term::GlyphEncoding::kRawCp437;
  request.bbs = door.on_board;
  if (!terminal_type.empty()) {
    // An xterm-class client is drawn for as a local terminal would be.
    const term::TerminalTypeView view = term::ViewForTerminalType(terminal_type);
    request.encoding = view.encoding;
    request.bbs = view.bbs_dialect;
    if (view.colours) request.fallback_colours = *view.colours;
  }
  // Options win over all of it.
  if (line.charset) request.encoding = *line.charset;
  request.colours = line.colours;
  return request;
}

term::RunLimits LimitsFor(const cli::CommandLine& line, const Door& door) {
  term::RunLimits limits;
  if (door.drop_file) limits.seconds_left = static_cast<unsigned>(door.drop_file->seconds_left);
  if (line.idle_seconds) {
    limits.idle_seconds = *line.idle_seconds;
  } else if (door.on_board) {
    limits.idle_seconds = kDoorIdleSeconds;
  }
  return limits;
}

int Run(const cli::CommandLine& line) {
  door::Log log(line.log_file, line.node.value_or(0));
  if (!log.Problem().empty()) {
    RefuseSetUp(log, "--log=" + std::string(line.log_file) + ": " + std::string(log.Problem()));
    return 2;
  }
  door::DropFileBuffer buffer;
  const std::optional<Door> door = PrepareDoor(line, log, buffer);
  if (!door) return 2;
  if (line.telnet && !term::kTelnetAvailable) {
    RefuseSetUp(log, term::kTelnetUnavailable);
    return 2;
  }
  if (door->on_board) SilenceStandardError();
  std::string starting = "start";
  if (door->drop_file) {
    starting += ": " + std::string(door->drop_file->alias.view()) + " (" + std::string(door->drop_file->real_name.view()) +
                "), " + std::to_string(door->drop_file->seconds_left) + " s left";
  }
  starting += door->on_board ? ", on a board's link" : ", at a local terminal";
  log.Line(starting);
  // With a spool the request is made in a private folder and filed only at
  // an orderly close; a run that ends any other way leaves nothing behind.
  pc::PosixFileSystem here;
  std::optional<pc::SpoolFileSystem> spool;
  if (!line.spool_dir.empty()) {
    spool.emplace(line.spool_dir, static_cast<unsigned>(std::max(door->node, 0)));
    term::TerminalSession::SetSignalCleanup(pc::SpoolFileSystem::DiscardUnfiledInSignal);
  }
  pc::FileSystem& files = spool ? static_cast<pc::FileSystem&>(*spool) : here;
  int exit_code = 0;
  {
    term::DescriptorLink descriptors(door->input_fd, door->output_fd);
    term::Link* link = &descriptors;
    std::string_view terminal_type;
#if PLOVENDARQUISTREL_HAVE_TELNET
    std::optional<term::TelnetLink> telnet;
    if (line.telnet) {
      // With no board in between, the program answers the call itself.
      const bool answer = !door->drop_file && IsSocket(door->input_fd);
      telnet.emplace(descriptors, answer);
      if (answer) telnet->AwaitNegotiation(kNegotiationWaitMs);
      terminal_type = telnet->TerminalType();
      link = &*telnet;
    }
#endif
    term::TerminalMachine machine(*link, RequestFor(line, *door, terminal_type), files, LimitsFor(line, *door));
    exit_code = app::RunSession(machine, {.filed_on_board = spool.has_value()});
  }
  const std::string ending = exit_code == term::TerminalMachine::kHangUpExitCode
                                 ? std::string("end: hung up, out of time or idle, code 129")
                                 : "end: code " + std::to_string(exit_code);
  log.Line(ending);
  return exit_code;
}

// A program started with standard input, output or error closed would open
// its own files there, and then write to them as if to the caller: the three
// are taken up by /dev/null first.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int nowhere = open("/dev/null", O_RDWR);
    if (nowhere >= 0 && nowhere != fd) {
      dup2(nowhere, fd);
      close(nowhere);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenStandardDescriptors();
  const cli::CommandLine line = cli::ParseCommandLine(argc, argv);
  switch (line.action) {
    case cli::Action::kHelp:
      Say(1, cli::kUsage);
      return 0;
    case cli::Action::kVersion:
      Say(1, kProgramName);
      Say(1, " ");
      Say(1, kProgramVersion);
      Say(1, "\n");
      return 0;
    case cli::Action::kRefuse:
      return Refuse(line);
    case cli::Action::kRun:
      break;
  }
  return Run(line);
}
