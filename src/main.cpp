// The one place that joins the program to the outside world: the command
// line, the caller's link and its view.
#include <unistd.h>

#include <string_view>

#include "app/driver.h"
#include "cli/command_line.h"
#include "export/export_pictures.h"
#include "term/descriptor_link.h"
#include "term/terminal_machine.h"
#include "version.h"

namespace {

void Say(int fd, std::string_view text) { (void)!write(fd, text.data(), text.size()); }

int Refuse(const cli::CommandLine& line) {
  Say(2, "plovendarquistrel: ");
  Say(2, line.refusal);
  if (!line.refused_word.empty()) {
    Say(2, ": '");
    Say(2, line.refused_word);
    Say(2, "'");
  }
  Say(2, "\n");
  Say(2, cli::kUsageHint);
  return 2;
}

int Run(const cli::CommandLine& line) {
  term::DescriptorLink link(0, 1);
  if (!link.IsTerminal()) {
    link.Release();
    Say(2, "plovendarquistrel: needs a terminal on standard input and output\n");
    return 1;
  }
  term::ViewRequest request = term::ViewRequestFromEnvironment();
  if (line.charset) request.encoding = *line.charset;
  request.colours = line.colours;
  term::TerminalMachine machine(link, request);
  return app::RunSession(machine);
}

}  // namespace

int main(int argc, char** argv) {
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
    case cli::Action::kExport:
      return pictures::ExportPictures(line.export_dir);
    case cli::Action::kRun:
      break;
  }
  return Run(line);
}
