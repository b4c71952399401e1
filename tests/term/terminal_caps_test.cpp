/*
 * Checks how a terminal's glyph encoding and colour depth are chosen from text alone: the locale
 * variables, TERM with COLORTERM, or a terminal type name. Each test walks a table of inputs and
 * expected results through one function of the dialect header. The inputs are passed as plain
 * strings and the process environment is never read or set, so the tests share no state and can
 * run in any order.
 */
#include "term/view/dialect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using term::ColourMode;
using term::GlyphEncoding;

// Rows fill this by position, strongest variable first. In {"C", "", "C.UTF-8"} the search stops
// at LC_ALL, so the UTF-8 in LANG is not reached and the result is raw code page 437.
struct LocaleCase {
  std::string lc_all, lc_ctype, lang;
  GlyphEncoding expected;
};

TEST(TerminalCapsTest, LocaleDecidesUtf8FromTheFirstNonEmptyVariable) {
  const LocaleCase cases[] = {
      {"", "", "C.UTF-8", GlyphEncoding::kUtf8},
      {"", "", "en_GB.utf8", GlyphEncoding::kUtf8},
      {"", "", "de_DE.Utf-8", GlyphEncoding::kUtf8},
      {"", "", "C", GlyphEncoding::kRawCp437},
      {"", "", "", GlyphEncoding::kRawCp437},
      {"", "", "en_US.ISO-8859-1", GlyphEncoding::kRawCp437},
      // LC_ALL overrides everything, LC_CTYPE overrides LANG.
      {"C", "", "C.UTF-8", GlyphEncoding::kRawCp437},
      {"en_US.UTF-8", "C", "C", GlyphEncoding::kUtf8},
      {"", "POSIX", "en_US.UTF-8", GlyphEncoding::kRawCp437},
      {"", "en_US.UTF-8", "C", GlyphEncoding::kUtf8},
      // An empty variable counts as unset.
      {"", "", "fr_FR.UTF-8", GlyphEncoding::kUtf8},
  };
  for (const LocaleCase& c : cases) {
    // Every row fails on the same line below, so the trace is what tells which one it was.
    SCOPED_TRACE("LC_ALL=" + c.lc_all + " LC_CTYPE=" + c.lc_ctype + " LANG=" + c.lang);
    EXPECT_EQ(term::GlyphEncodingForLocale(c.lc_all, c.lc_ctype, c.lang), c.expected);
  }
}

struct DepthCase {
  std::string term, colorterm;
  ColourMode expected;
};

// A COLORTERM of truecolor or 24bit outranks the name in TERM: linux alone gives 16 colours, with
// truecolor it gives 24-bit. Unknown and empty names fall to 16.
TEST(TerminalCapsTest, ColourDepthFollowsTermAndColorterm) {
  const DepthCase cases[] = {
      {"xterm-256color", "truecolor", ColourMode::kTrueColour},
      {"xterm-256color", "24bit", ColourMode::kTrueColour},
      {"tmux-256color", "", ColourMode::kXterm256},
      {"xterm-256color", "", ColourMode::kXterm256},
      {"screen-256color", "", ColourMode::kXterm256},
      {"xterm-direct", "", ColourMode::kTrueColour},
      {"xterm-kitty", "", ColourMode::kTrueColour},
      {"foot", "", ColourMode::kTrueColour},
      {"xterm", "", ColourMode::kAnsi16},
      {"linux", "", ColourMode::kAnsi16},
      {"vt100", "", ColourMode::kAnsi16},
      {"ansi", "", ColourMode::kAnsi16},
      {"", "", ColourMode::kAnsi16},
      {"something-unknown", "", ColourMode::kAnsi16},
      // COLORTERM that names no depth changes nothing.
      {"linux", "yes", ColourMode::kAnsi16},
      {"linux", "truecolor", ColourMode::kTrueColour},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE("TERM=" + c.term + " COLORTERM=" + c.colorterm);
    EXPECT_EQ(term::ColourModeFor(c.term, c.colorterm), c.expected);
  }
}

TEST(TerminalTypeView, XtermClassNamesGetUtf8AndTheirDepthTheRestTheBoardsWay) {
  struct Case {
    std::string_view name;
    term::TerminalTypeView expected;
  };
  // The view expected for every name outside the xterm class: no colour mode is set, which is
  // different from asking for 16 colours.
  const term::TerminalTypeView bbs{GlyphEncoding::kRawCp437, std::nullopt, true};
  const auto xterm = [](ColourMode mode) { return term::TerminalTypeView{GlyphEncoding::kUtf8, mode, false}; };
  // Case is ignored, and a family name may be followed by more, as in Screen.xterm-256color, whose
  // ending still gives 256 colours.
  const std::vector<Case> cases = {
      {"xterm", xterm(ColourMode::kAnsi16)},
      {"XTERM-256COLOR", xterm(ColourMode::kXterm256)},
      {"xterm-direct", xterm(ColourMode::kTrueColour)},
      {"xterm-kitty", xterm(ColourMode::kTrueColour)},
      {"tmux-256color", xterm(ColourMode::kXterm256)},
      {"screen", xterm(ColourMode::kAnsi16)},
      {"Screen.xterm-256color", xterm(ColourMode::kXterm256)},
      {"rxvt-unicode-256color", xterm(ColourMode::kXterm256)},
      {"foot", xterm(ColourMode::kTrueColour)},
      {"alacritty", xterm(ColourMode::kTrueColour)},
      {"WEZTERM", xterm(ColourMode::kTrueColour)},
      {"ANSI", bbs},
      {"ansi-bbs", bbs},
      {"SyncTERM", bbs},
      {"syncterm", bbs},
      {"VT100", bbs},
      {"", bbs},
      {"x", bbs},
      {"netrunner-xterm", bbs},  // a family's name inside another's is not that family
  };
  for (const Case& c : cases) {
    // The quotes keep the empty name visible in a failure.
    EXPECT_EQ(term::ViewForTerminalType(c.name), c.expected) << "name \"" << c.name << "\"";
  }
  // At 205 characters this begins with a family's name and still must get the board's view.
  const std::string long_name = "xterm" + std::string(200, 'x');
  EXPECT_EQ(term::ViewForTerminalType(long_name), bbs);
}

}  // namespace
