#include "term/view_decision.h"

#include <array>

#include "term/view/dialect.h"

namespace term {

namespace {

// A CTerm-class terminal takes OSC 4 palettes from its revision 1.167 on.
constexpr int kFirstCtermWithPalette = 1167;

// What the probe's report says about how the terminal reads bytes; none for
// a column that is neither (a terminal that drops bytes from 80h up, or one
// whose cursor was not where it was put).
std::optional<GlyphEncoding> MeasuredEncoding(const TerminalAnswers& answers) {
  if (answers.probe_column == kProbeColumnDecoded) return GlyphEncoding::kUtf8;
  if (answers.probe_column == kProbeColumnAsBytes) return GlyphEncoding::kRawCp437;
  return std::nullopt;
}

void DecideCharset(const ViewRequest& request, const TerminalAnswers& answers, ViewConfig& config) {
  config.encoding = request.encoding;
  config.charset_source = request.charset_source;
  if (request.charset_source == CharsetSource::kOption) return;
  if (const std::optional<GlyphEncoding> measured = MeasuredEncoding(answers)) {
    config.encoding = *measured;
    config.charset_source = CharsetSource::kMeasured;
  }
}

// By CharsetSource, up to the measured one, which says what it found.
constexpr std::array<std::string_view, 4> kUnmeasuredReasons = {
    "no answer: locale", "no answer: board's default", "no answer: terminal type", "--charset",
};
static_assert(static_cast<std::size_t>(CharsetSource::kMeasured) == kUnmeasuredReasons.size());

}  // namespace

ViewConfig DecideView(const ViewRequest& request, const TerminalAnswers& answers) {
  ViewConfig config;
  DecideCharset(request, answers, config);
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

std::string_view CharsetReason(GlyphEncoding encoding, CharsetSource source) {
  if (source == CharsetSource::kMeasured) {
    return encoding == GlyphEncoding::kUtf8 ? "measured UTF-8" : "measured code page 437";
  }
  return kUnmeasuredReasons[static_cast<std::size_t>(source)];
}

}  // namespace term
