#include "term/view_decision.h"

#include <array>

#include "term/view/dialect.h"
#include "text/named.h"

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

// The sysop's log's words for why the view is as it is: one word each, so
// that a start line stays key=value. A measured character set needs no more
// than "measured": the value beside it says which.
constexpr std::array<text::Named<CharsetSource>, 5> kCharsetReasons = {{
    {CharsetSource::kLocale, "locale"},
    {CharsetSource::kBoard, "board"},
    {CharsetSource::kTerminalType, "terminal-type"},
    {CharsetSource::kOption, "option"},
    {CharsetSource::kMeasured, "measured"},
}};

constexpr std::array<text::Named<Dialect>, 3> kDialectNames = {{
    {Dialect::kXterm, "xterm"},
    {Dialect::kAnsiBbs, "ansi-bbs"},
    {Dialect::kCterm, "cterm"},
}};

constexpr std::array<text::Named<DialectSource>, 4> kDialectReasons = {{
    {DialectSource::kLocalTerminal, "local-terminal"},
    {DialectSource::kTerminalType, "terminal-type"},
    {DialectSource::kNoCtermAnswer, "no-cterm-answer"},
    {DialectSource::kCtermAnswer, "cterm-answer"},
}};

constexpr std::array<text::Named<ColourSource>, 6> kColourReasons = {{
    {ColourSource::kOption, "option"},
    {ColourSource::kPaletteAnswer, "palette-answer"},
    {ColourSource::kCtermPalette, "cterm-palette"},
    {ColourSource::kEnvironment, "environment"},
    {ColourSource::kTerminalType, "terminal-type"},
    {ColourSource::kBoard, "board"},
}};

// An asked-for depth wins over every answer.
void DecideColours(const ViewRequest& request, ColourMode answered, ColourSource why, ViewConfig& config) {
  config.colours = request.colours.value_or(answered);
  config.colour_source = request.colours ? ColourSource::kOption : why;
}

}  // namespace

ViewConfig DecideView(const ViewRequest& request, const TerminalAnswers& answers) {
  ViewConfig config;
  DecideCharset(request, answers, config);
  config.original_colours = answers.colours;
  if (!request.bbs) {
    UseXtermDialect(config);
    config.dialect_source = request.dialect_source;
    if (answers.palette) {
      DecideColours(request, ColourMode::kPalette, ColourSource::kPaletteAnswer, config);
    } else {
      DecideColours(request, request.fallback_colours, request.colour_source, config);
    }
    config.synchronized_output = answers.synchronized_output;
    return config;
  }
  const bool cterm = answers.cterm_version.has_value();
  const bool palette = cterm && *answers.cterm_version >= kFirstCtermWithPalette;
  if (cterm) {
    UseCtermDialect(config, *answers.cterm_version);
    config.dialect_source = DialectSource::kCtermAnswer;
  } else {
    UseAnsiBbsDialect(config);
    config.dialect_source = DialectSource::kNoCtermAnswer;
  }
  if (palette) {
    DecideColours(request, ColourMode::kPalette, ColourSource::kCtermPalette, config);
  } else {
    DecideColours(request, ColourMode::kAnsi16, ColourSource::kBoard, config);
  }
  // Bold stands for bright only among the 16 colours.
  if (config.colours != ColourMode::kAnsi16 && config.colours != ColourMode::kPalette) config.bright_as_bold = false;
  return config;
}

std::string_view CharsetReason(CharsetSource source) { return text::NameIn(kCharsetReasons, source); }
std::string_view DialectName(Dialect dialect) { return text::NameIn(kDialectNames, dialect); }
std::string_view DialectReason(DialectSource source) { return text::NameIn(kDialectReasons, source); }
std::string_view ColourReason(ColourSource source) { return text::NameIn(kColourReasons, source); }

}  // namespace term
