// The command line: what a user or a BBS asks of this run. Parsed once, before
// anything touches the terminal, so that a bad option leaves it as it was.
#pragma once

#include <optional>
#include <string_view>

#include "term/view/dialect.h"

namespace cli {

enum class Action : std::uint8_t { kRun, kHelp, kVersion, kRefuse };

struct CommandLine {
  Action action = Action::kRun;
  // None: decided as without options (the terminal's answers, TERM, the locale).
  std::optional<term::ColourMode> colours;
  std::optional<term::GlyphEncoding> charset;
  // The door's options: where the caller's link is and what the BBS says.
  std::optional<int> socket_fd;        // --socket=FD: that connected socket is the link
  bool telnet = false;                 // --telnet: the link carries telnet
  std::string_view drop_file;          // --dropfile=PATH
  std::optional<unsigned> idle_seconds;  // --idle=SECONDS (0: no limit)
  std::string_view log_file;           // --log=FILE
  std::string_view spool_dir;          // --spool=DIR
  std::optional<int> node;             // --node=N, over what a drop file says
  // --check: every start-up check, then what a run would use, and the end:
  // nothing drawn, nothing written to the caller's line.
  bool check = false;
  // Why the line was refused: one line for standard error.
  std::string_view refusal;
  std::string_view refused_word;
};

CommandLine ParseCommandLine(int argc, char** argv);

// The word --colours or --charset takes for a choice, for telling a sysop
// what a run uses in the words the options use.
std::string_view WordFor(term::ColourMode colours);
std::string_view WordFor(term::GlyphEncoding charset);

// The usage text for --help.
extern const std::string_view kUsage;

}  // namespace cli
