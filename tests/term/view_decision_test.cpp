// The view each kind of terminal gets, from what was asked for and what it
// answered at start.
#include "term/view_decision.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using term::ColourMode;
using term::GlyphEncoding;

// The parts of a configuration that tell the dialects apart.
struct Outcome {
  ColourMode colours;
  bool synchronized_output;
  bool private_modes;
  bool cursor_style;
  bool bright_as_bold;
  bool wraps_at_once;
  bool osc_hash;  // the xterm family's OSC 4 form
  // Compares every field, so a case fails on a difference in any one setting.
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Filled by position: the order here must follow Outcome's fields, since swapping two of the bools
// would still compile and compare the wrong settings.
Outcome OutcomeOf(const term::ViewConfig& config) {
  return {config.colours,        config.synchronized_output, config.private_modes, config.cursor_style,
          config.bright_as_bold, config.wraps_at_once,       config.osc_colours.hash};
}

// GoogleTest finds this by argument-dependent lookup and prints both outcomes when a case fails.
// Colours appear as the enum's number.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  return out << "colours " << static_cast<int>(o.colours) << " sync " << o.synchronized_output << " private "
             << o.private_modes << " cursor " << o.cursor_style << " bold " << o.bright_as_bold << " wraps "
             << o.wraps_at_once << " hash " << o.osc_hash;
}

// A terminal that replied to the device attributes query, with the three answers that vary between
// cases. An empty cterm means no CTerm version came back; 1167 stands for 1.167.
term::TerminalAnswers Answered(bool palette, bool synchronized, std::optional<int> cterm) {
  term::TerminalAnswers answers;
  answers.device_attributes = true;
  answers.palette = palette;
  answers.synchronized_output = synchronized;
  answers.cterm_version = cterm;
  return answers;
}

const term::TerminalAnswers kSilent{};

// An empty asked leaves the depth to DecideView: off a board a palette answer wins and fallback is
// next, while a board ignores fallback and gets 16 colours or a CTerm's palette.
term::ViewRequest RequestOf(bool bbs, std::optional<ColourMode> asked, ColourMode fallback = ColourMode::kTrueColour) {
  term::ViewRequest request;
  request.bbs = bbs;
  request.colours = asked;
  request.fallback_colours = fallback;
  return request;
}

struct DecisionCase {
  std::string what;
  bool bbs;
  std::optional<ColourMode> asked;
  ColourMode fallback;
  term::TerminalAnswers answers;
  Outcome expected;
};

// Each row runs one request and one set of answers through DecideView and compares the seven
// settings of Outcome at once. "xterm without palette" asks for no depth and answers no palette,
// so it gets its fallback of 256 colours; "CTerm 1.167" has a 24-bit fallback, but its version
// brings the palette. Versions 1166 and 1167 sit on either side of that threshold.
TEST(ViewDecisionTest, EachKindOfTerminalGetsItsDialectAndDepth) {
  constexpr auto kPalette = ColourMode::kPalette;
  constexpr auto k24 = ColourMode::kTrueColour;
  constexpr auto k256 = ColourMode::kXterm256;
  constexpr auto k16 = ColourMode::kAnsi16;
  // Columns follow DecisionCase: name, bbs, asked, fallback, answers, expected. In asked, {} is an
  // empty optional, not the enum's zero value.
  const DecisionCase cases[] = {
      // Off a board: xterm's control set; the palette when colours were answered.
      {"xterm answering all", false, {}, k24, Answered(true, true, {}), {kPalette, true, true, true, false, false, true}},
      {"xterm without palette", false, {}, k256, Answered(false, true, {}), {k256, true, true, true, false, false, true}},
      {"silent terminal", false, {}, k24, kSilent, {k24, false, true, true, false, false, true}},
      {"depth asked for", false, k16, k24, Answered(true, false, {}), {k16, false, true, true, false, false, true}},
      // On a board: ANSI-BBS, bright as bold, no private modes, whatever else was answered.
      {"ANSI-BBS", true, {}, k24, kSilent, {k16, false, false, false, true, true, false}},
      {"ANSI-BBS claiming sync", true, {}, k24, Answered(true, true, {}), {k16, false, false, false, true, true, false}},
      // CTerm: private modes; its palette from 1.167, its cursor style from 1.326.
      {"CTerm 1.166", true, {}, k24, Answered(false, false, 1166), {k16, false, true, false, true, true, false}},
      {"CTerm 1.167", true, {}, k24, Answered(false, false, 1167), {kPalette, false, true, false, true, true, false}},
      {"CTerm 1.326", true, {}, k24, Answered(false, false, 1326), {kPalette, false, true, true, true, true, false}},
      // Bold stands for bright only among the 16 colours.
      {"board asks 24-bit", true, k24, k16, kSilent, {k24, false, false, false, false, true, false}},
      {"board asks 256", true, k256, k16, kSilent, {k256, false, false, false, false, true, false}},
      {"board asks 16", true, k16, k24, Answered(false, false, 1326), {k16, false, true, true, true, true, false}},
  };
  for (const DecisionCase& c : cases) {
    // Names the case in a failure, since all the cases share one EXPECT line.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OutcomeOf(term::DecideView(RequestOf(c.bbs, c.asked, c.fallback), c.answers)), c.expected);
  }
}

TEST(ViewDecisionTest, TheEncodingAskedForAndTheAnsweredColoursAreKept) {
  term::TerminalAnswers answers = Answered(true, false, {});
  // Three different components, so a lost or swapped channel would show in the comparison below.
  answers.colours[3] = term::Rgb16{0x1234, 0x5678, 0x9abc};
  // All four pairs of bbs and encoding, since the answered colours must be kept even where a
  // board's view doesn't use the palette.
  for (const bool bbs : {false, true}) {
    for (const GlyphEncoding encoding : {GlyphEncoding::kUtf8, GlyphEncoding::kRawCp437}) {
      term::ViewRequest request;
      request.bbs = bbs;
      // The answers hold no probe_column, so nothing measured can override this encoding.
      request.encoding = encoding;
      const term::ViewConfig config = term::DecideView(request, answers);
      EXPECT_EQ(config.encoding, encoding);
      EXPECT_EQ(config.original_colours, answers.colours);
    }
  }
}

// The probe's report wins over what was known before asking, but never over
// --charset; without a report that says either, the request stands.
TEST(ViewDecisionTest, TheCharsetIsTheProbesAnswerElseTheRequestsAndTheLogIsToldWhy) {
  using term::CharsetSource;
  constexpr auto kUtf8 = GlyphEncoding::kUtf8;
  constexpr auto kCp437 = GlyphEncoding::kRawCp437;
  struct Case {
    const char* what;
    bool bbs;
    GlyphEncoding requested;
    CharsetSource source;
    // Column the probe reported: 2 is read as UTF-8 and 3 as code page 437. The other values
    // tried, 1 and 4, decide nothing, and empty means no report came.
    std::optional<int> probe_column;
    GlyphEncoding expected;
    // Text expected from CharsetReason: "measured" when the probe decided, else the name of the
    // request's own source.
    std::string_view reason;
  };
  // The requested and expected encodings differ just where a probe overrules the request. The
  // first row asks for code page 437, reports column 2 and so ends as UTF-8, "measured"; with
  // kOption the same column leaves code page 437 in place, "option".
  const Case cases[] = {
      {"a board's VT100 caller that decodes UTF-8", true, kCp437, CharsetSource::kBoard, 2, kUtf8, "measured"},
      {"a board's caller with the PC's font", true, kCp437, CharsetSource::kBoard, 3, kCp437,
       "measured"},
      {"a board's caller who does not answer", true, kCp437, CharsetSource::kBoard, {}, kCp437,
       "board"},
      {"an xterm-named telnet client showing bytes", false, kUtf8, CharsetSource::kTerminalType, 3, kCp437,
       "measured"},
      {"a telnet client that does not answer", true, kCp437, CharsetSource::kTerminalType, {}, kCp437,
       "terminal-type"},
      {"a local terminal in the C locale that decodes UTF-8", false, kCp437, CharsetSource::kLocale, 2, kUtf8,
       "measured"},
      {"a local terminal that does not answer", false, kUtf8, CharsetSource::kLocale, {}, kUtf8, "locale"},
      {"--charset over an answer", true, kCp437, CharsetSource::kOption, 2, kCp437, "option"},
      {"--charset=utf8 over a code page 437 answer", false, kUtf8, CharsetSource::kOption, 3, kUtf8, "option"},
      {"a column that is neither: bytes dropped", true, kCp437, CharsetSource::kBoard, 1, kCp437,
       "board"},
      {"a column that is neither: a wide glyph", false, kUtf8, CharsetSource::kLocale, 4, kUtf8, "locale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Designated initialisers must keep the order in which ViewRequest declares its members.
    const term::ViewRequest request{.encoding = c.requested,
                                    .charset_source = c.source,
                                    .colours = {},
                                    .fallback_colours = ColourMode::kTrueColour,
                                    .bbs = c.bbs};
    term::TerminalAnswers answers;
    answers.probe_column = c.probe_column;
    const term::ViewConfig config = term::DecideView(request, answers);
    EXPECT_EQ(config.encoding, c.expected);
    // Reads the source from the result, not from the request: DecideView replaces it when the
    // probe decides.
    EXPECT_EQ(term::CharsetReason(config.charset_source), c.reason);
  }
}

// The dialect and the colours, each with the reason the sysop's log gives.
TEST(ViewDecisionTest, TheDialectAndTheColoursAreKeptWithWhy) {
  using term::ColourSource;
  using term::DialectSource;
  struct Case {
    const char* what;
    bool bbs;
    std::optional<ColourMode> asked;
    // Reason the request brings along. It survives off a board; on a board the CTerm answer, or
    // its absence, replaces it.
    DialectSource requested_dialect_why;
    // Reason for the fallback colours, expected back when no option, palette answer or board
    // settles the depth.
    ColourSource fallback_why;
    term::TerminalAnswers answers;
    std::string_view dialect;
    std::string_view dialect_why;
    std::string_view colours_why;
  };
  // The CTerm rows with no depth asked for part at the version: 1100 is too old for the palette
  // and stays "board", while 1167 gives "cterm-palette". Asking for a depth changes the colours'
  // reason to "option" and leaves the dialect's alone.
  const Case cases[] = {
      {"a local xterm that tells its colours", false, {}, DialectSource::kLocalTerminal, ColourSource::kEnvironment,
       Answered(true, false, {}), "xterm", "local-terminal", "palette-answer"},
      {"a local terminal that does not", false, {}, DialectSource::kLocalTerminal, ColourSource::kEnvironment, kSilent,
       "xterm", "local-terminal", "environment"},
      {"an xterm-named telnet client", false, {}, DialectSource::kTerminalType, ColourSource::kTerminalType, kSilent,
       "xterm", "terminal-type", "terminal-type"},
      {"--colours over a palette answer", false, ColourMode::kAnsi16, DialectSource::kLocalTerminal,
       ColourSource::kEnvironment, Answered(true, false, {}), "xterm", "local-terminal", "option"},
      {"a board's silent caller", true, {}, DialectSource::kLocalTerminal, ColourSource::kEnvironment, kSilent,
       "ansi-bbs", "no-cterm-answer", "board"},
      {"an old CTerm", true, {}, DialectSource::kLocalTerminal, ColourSource::kEnvironment,
       Answered(false, false, 1100), "cterm", "cterm-answer", "board"},
      {"a CTerm with a palette", true, {}, DialectSource::kLocalTerminal, ColourSource::kEnvironment,
       Answered(false, false, 1167), "cterm", "cterm-answer", "cterm-palette"},
      {"--colours over a CTerm's palette", true, ColourMode::kXterm256, DialectSource::kLocalTerminal,
       ColourSource::kEnvironment, Answered(false, false, 1167), "cterm", "cterm-answer", "option"},
      // A board's caller with an xterm's name and palette answer is still on the BBS dialect.
      {"a board's caller claiming a palette", true, {}, DialectSource::kTerminalType, ColourSource::kTerminalType,
       Answered(true, true, {}), "ansi-bbs", "no-cterm-answer", "board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fallback stays at its 24-bit default; this test checks the reasons, not the depth
    // itself.
    term::ViewRequest request = RequestOf(c.bbs, c.asked);
    request.dialect_source = c.requested_dialect_why;
    request.colour_source = c.fallback_why;
    const term::ViewConfig config = term::DecideView(request, c.answers);
    EXPECT_EQ(term::DialectName(config.dialect), c.dialect);
    EXPECT_EQ(term::DialectReason(config.dialect_source), c.dialect_why);
    EXPECT_EQ(term::ColourReason(config.colour_source), c.colours_why);
  }
}

}  // namespace
