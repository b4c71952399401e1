// The one place that joins the program to the outside world: the command
// line, the BBS's drop file, the caller's link and its view, and the files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "cli/command_line.h"
#include "door/board_limits.h"
#include "door/drop_file.h"
#include "door/log.h"
#include "door/start_up_plan.h"
#include "host/posix_file_system.h"
#include "host/spool_file_system.h"
#include "term/link/descriptor_link.h"
#include "term/link/telnet_link.h"
#include "term/terminal_machine.h"
#include "term/view/dialect.h"
#include "version.h"

namespace {

// How long a caller's telnet client may take to tell its window and terminal.
constexpr int kNegotiationWaitMs = 300;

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

// A set-up mistake, told before anything reaches the caller's line: one line
// on standard error and in the log.
void RefuseSetUp(const door::Log& log, std::string_view text) {
  log.Line(text);
  Say(2, "plovendarquistrel: ");
  Say(2, text);
  Say(2, "\n");
}

// Reads the drop file, if any, and plans the run; a refusal is told before
// anything is drawn.
std::optional<door::DoorPlan> PlanRun(const cli::CommandLine& line, door::Log& log, door::DropFileBuffer& buffer) {
  std::optional<door::DropFileResult> drop_file;
  if (!line.drop_file.empty()) drop_file = door::LoadDropFile(std::string(line.drop_file).c_str(), buffer);
  door::DoorPlan plan = door::PlanDoor(line, drop_file, door::SystemDescriptors());
  if (!plan.refusal.empty()) {
    RefuseSetUp(log, plan.refusal);
    return std::nullopt;
  }
  log.SetNode(plan.node);
  return plan;
}

// On a board, standard error may be the caller's screen: it goes nowhere.
void SilenceStandardError() {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  dup2(nowhere, 2);
  close(nowhere);
}

int Run(const cli::CommandLine& line) {
  door::Log log(line.log_file, line.node.value_or(0));
  if (!log.Problem().empty()) {
    RefuseSetUp(log, "--log=" + std::string(line.log_file) + ": " + std::string(log.Problem()));
    return 2;
  }
  door::DropFileBuffer buffer;
  const std::optional<door::DoorPlan> door = PlanRun(line, log, buffer);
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
      telnet.emplace(descriptors, door->answers_call);
      if (door->answers_call) telnet->AwaitNegotiation(kNegotiationWaitMs);
      terminal_type = telnet->TerminalType();
      link = &*telnet;
    }
#endif
    const term::ViewRequest request =
        door::ViewRequestFor(line, door->on_board, terminal_type, term::ViewRequestFromEnvironment());
    door::BoardLimits limits(door->limits, term::SystemLineClock());
    term::TerminalMachine machine(*link, request, files, limits);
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
