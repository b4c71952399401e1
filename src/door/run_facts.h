// What a run uses, told once from one list: in the log's start line (after
// the terminal's answers, when the view is decided) and by --check (before
// anything is asked, where what the terminal will answer is said to be asked
// of it at start). Each fact is a key and a value for the log, a label for
// --check, and where it was chosen, why.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "door/log.h"
#include "door/start_up_plan.h"
#include "term/input/terminal_answers.h"
#include "term/link/link.h"
#include "term/view/view_config.h"

namespace door {

// What the run was set up with, before the terminal is asked.
struct RunSetUp {
  const cli::CommandLine& line;
  const DoorPlan& plan;
  // A telnet client's terminal-type name once negotiated; empty otherwise.
  std::string_view terminal_type;
  // The TERM the program was started with; empty when unset.
  std::string_view term_variable;
  const term::ViewRequest& request;
};

// What start-up found, once the terminal has answered.
struct StartFound {
  const term::ViewConfig& view;
  const term::TerminalAnswers& answers;
  term::TerminalSize size;
};

struct RunFact {
  std::string_view key;    // in the log's start line
  std::string_view label;  // in --check's report
  std::string value;
  std::string_view why_key = {};
  std::string why = {};
  bool logged = true;  // the node is in every line's header already, the log is the log
};

// Said by --check of what the terminal tells only when it is asked.
inline constexpr std::string_view kAskedAtStart = "asked of the terminal at start";

// `found`: none for --check, before anything is asked.
std::vector<RunFact> DescribeRun(const RunSetUp& set_up, const std::optional<StartFound>& found);

// The log's start fields, pointing into `facts`.
std::vector<Log::Field> StartFields(const std::vector<RunFact>& facts);

// --check's report: a line a fact, its label, its value and why.
std::string CheckReport(const std::vector<RunFact>& facts);

}  // namespace door
