// The command line: what a user or a BBS asks of this run. Parsed once, before
// anything touches the terminal, so that a bad option leaves it as it was.
#pragma once

#include <optional>
#include <string_view>

#include "term/caps.h"

namespace cli {

enum class Action : std::uint8_t { kRun, kHelp, kVersion, kExport, kRefuse };

struct CommandLine {
  Action action = Action::kRun;
  // None: decided as without options (the terminal's answers, TERM, the locale).
  std::optional<term::ColourMode> colours;
  std::optional<term::GlyphEncoding> charset;
  std::string_view export_dir;
  // Why the line was refused: one line for standard error.
  std::string_view refusal;
  std::string_view refused_word;
};

CommandLine ParseCommandLine(int argc, char** argv);

// The usage text for --help, and the hint after a refusal.
extern const std::string_view kUsage;
extern const std::string_view kUsageHint;

}  // namespace cli
