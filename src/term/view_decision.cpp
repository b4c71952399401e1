#include "term/view_decision.h"

#include "term/view/dialect.h"

namespace term {

namespace {

// A CTerm-class terminal takes OSC 4 palettes from its revision 1.167 on.
constexpr int kFirstCtermWithPalette = 1167;

}  // namespace

ViewConfig DecideView(const ViewRequest& request, const TerminalAnswers& answers) {
  ViewConfig config;
  config.encoding = request.encoding;
  config.original_colours = answers.colours;
  if (!request.bbs) {
    UseXtermDialect(config);
    config.colours = request.colours.value_or(answers.palette ? ColourMode::kPalette : request.fallback_colours);
    config.synchronized_output = answers.synchronized_output;
    return config;
  }
  const bool cterm = answers.cterm_version.has_value();
  const bool palette = cterm && *answers.cterm_version >= kFirstCtermWithPalette;
  if (cterm) {
    UseCtermDialect(config, *answers.cterm_version);
  } else {
    UseAnsiBbsDialect(config);
  }
  config.colours = request.colours.value_or(palette ? ColourMode::kPalette : ColourMode::kAnsi16);
  // Bold stands for bright only among the 16 colours.
  if (config.colours != ColourMode::kAnsi16 && config.colours != ColourMode::kPalette) config.bright_as_bold = false;
  return config;
}

}  // namespace term
