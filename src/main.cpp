// The one place that joins the program to the outside world: the command
// line, the BBS's drop file, the caller's link and its view, and the files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "app/driver.h"
#include "app/menu.h"
#include "cli/command_line.h"
#include "door/board_limits.h"
#include "door/drop_file.h"
#include "door/filing_watch.h"
#include "door/log.h"
#include "door/run_end.h"
#include "door/run_facts.h"
#include "door/signal_end_line.h"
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

void SayRefusal(std::string_view text) {
  Say(2, "plovendarquistrel: ");
  Say(2, text);
  Say(2, "\n");
}

// Every check made before a caller is let in, in the order a sysop mends
// them: the log, the drop file and the descriptors, telnet, the spool, which
// is tried for real. Returns why the run cannot start; empty when it can.
std::string CheckSetUp(const cli::CommandLine& line, const door::Log& log, door::DropFileBuffer& buffer,
                       door::DoorPlan& plan) {
  if (!log.Problem().empty()) return "--log=" + std::string(line.log_file) + ": " + std::string(log.Problem());
  std::optional<door::DropFileResult> drop_file;
  if (!line.drop_file.empty()) drop_file = door::LoadDropFile(std::string(line.drop_file).c_str(), buffer);
  plan = door::PlanDoor(line, drop_file, door::SystemDescriptors());
  if (!plan.refusal.empty()) return plan.refusal;
  if (line.telnet && !term::kTelnetAvailable) return std::string(term::kTelnetUnavailable);
  if (!line.spool_dir.empty()) {
    if (const std::string problem = pc::SpoolFileSystem::ProblemWith(line.spool_dir); !problem.empty()) {
      return "--spool=" + std::string(line.spool_dir) + ": " + problem;
    }
  }
  return {};
}

std::string_view TermVariable() {
  const char* term = std::getenv("TERM");
  return term == nullptr ? std::string_view{} : std::string_view{term};
}

// What the run would use, told without drawing anything or touching the line.
int ReportCheck(const cli::CommandLine& line, const door::DoorPlan& plan) {
  const term::ViewRequest from_environment = term::ViewRequestFromEnvironment();
  const term::ViewRequest request = door::ViewRequestFor(line, plan.on_board, {}, from_environment);
  const door::RunSetUp set_up{line, plan, {}, TermVariable(), request};
  Say(1, "plovendarquistrel: the set-up is sound; a run would use:\n");
  Say(1, door::CheckReport(door::DescribeRun(set_up, std::nullopt)));
  return 0;
}

// On a board, standard error may be the caller's screen: it goes nowhere.
void SilenceStandardError() {
  const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere < 0) return;
  dup2(nowhere, 2);
  close(nowhere);
}

// A signal that ends the process: its line in the log, then what the spool
// must not keep.
void OnEndingSignal(int signal_number) {
  door::signal_end::Write(signal_number);
  pc::SpoolFileSystem::DiscardUnfiledInSignal();
}

int RunDoor(const cli::CommandLine& line, const door::DoorPlan& door, const door::Log& log) {
  if (door.on_board) SilenceStandardError();
  door::signal_end::Prepare(log);
  term::TerminalSession::SetSignalCleanup(OnEndingSignal);
  // With a spool the request is made in a private folder and filed only at
  // an orderly close; a run that ends any other way leaves nothing behind.
  pc::PosixFileSystem here;
  std::optional<pc::SpoolFileSystem> spool;
  if (!line.spool_dir.empty()) spool.emplace(line.spool_dir, static_cast<unsigned>(std::max(door.node, 0)));
  pc::FileSystem& files = spool ? static_cast<pc::FileSystem&>(*spool) : here;
  door::FilingWatch watch(files, spool ? &*spool : nullptr);
  door::SessionEnd end;
  {
    term::DescriptorLink descriptors(door.input_fd, door.output_fd);
    term::Link* link = &descriptors;
    std::string_view terminal_type;
#if PLOVENDARQUISTREL_HAVE_TELNET
    std::optional<term::TelnetLink> telnet;
    if (line.telnet) {
      telnet.emplace(descriptors, door.answers_call);
      if (door.answers_call) telnet->AwaitNegotiation(kNegotiationWaitMs);
      terminal_type = telnet->TerminalType();
      link = &*telnet;
    }
#endif
    const term::ViewRequest from_environment = term::ViewRequestFromEnvironment();
    const term::ViewRequest request = door::ViewRequestFor(line, door.on_board, terminal_type, from_environment);
    door::BoardLimits limits(door.limits, term::SystemLineClock());
    term::TerminalMachine machine(*link, request, watch, limits);
    const door::RunSetUp set_up{line, door, terminal_type, TermVariable(), request};
    log.Event("start", door::StartFields(door::DescribeRun(
                           set_up, door::StartFound{machine.View(), machine.Answers(), machine.Size()})));
    end.exit_code = app::RunSession(machine, {.filed_on_board = spool.has_value()});
    end.limit_end = limits.EndTold();
  }
  end.category = app::state::SelectedCategory();
  log.Line(door::EndLineText(end, watch.RequestFields()));
  return end.exit_code;
}

int Run(const cli::CommandLine& line) {
  door::Log log(line.log_file, line.node.value_or(0));
  door::DropFileBuffer buffer;
  door::DoorPlan plan;
  const std::string refusal = CheckSetUp(line, log, buffer, plan);
  if (!refusal.empty()) {
    // A check is the sysop's own try, at a terminal: the log is left as it is.
    if (!line.check) log.Line(refusal);
    SayRefusal(refusal);
    return 2;
  }
  if (line.check) return ReportCheck(line, plan);
  log.SetNode(plan.node);
  return RunDoor(line, plan, log);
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
