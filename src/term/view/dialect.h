// What the terminal on the other end can show, and so which dialect the view
// speaks to it: from the environment (the locale, TERM, COLORTERM), from the
// name a telnet client gives its terminal, and the dialects themselves. No
// queries, so nothing here can hang on a terminal that never answers; pure
// functions of the values, so every decision can be tested. (What the
// terminal answered at start is weighed in term/view_decision.h.)
#pragma once

#include <optional>
#include <string_view>

#include "term/view/view_config.h"

namespace term {

// The locale's character set is UTF-8 when the first non-empty of LC_ALL,
// LC_CTYPE and LANG (the order in which the C library looks) names it, as
// "UTF-8" or "utf8" in any case. Unset variables are passed as empty.
GlyphEncoding GlyphEncodingForLocale(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

// COLORTERM=truecolor or 24bit is the convention for direct colour; a few
// terminals say so only through their TERM name. "256color" in TERM means the
// xterm 256-colour palette. Anything else (linux, vt100, ansi, unset) gets 16.
ColourMode ColourModeFor(std::string_view term, std::string_view colorterm);

// The request the environment makes: the locale's character set, and the
// colour depth TERM and COLORTERM name for when the terminal does not answer.
ViewRequest ViewRequestFromEnvironment();

// What a telnet caller's terminal-type name says about how to draw for it.
// Terminals of the xterm family name themselves after their terminfo entry;
// bulletin-board terminals answer ANSI, ANSI-BBS or their own name, and want
// the PC's own bytes in the BBS dialect.
struct TerminalTypeView {
  GlyphEncoding encoding = GlyphEncoding::kRawCp437;
  // The depth the name implies; none where the BBS dialect and the terminal's
  // device-attributes answer decide.
  std::optional<ColourMode> colours;
  bool bbs_dialect = true;
  friend bool operator==(const TerminalTypeView&, const TerminalTypeView&) = default;
};

// Any letter case, as clients send their names in upper case as often as not.
// An empty or unknown name is a BBS terminal: that is who calls a board.
TerminalTypeView ViewForTerminalType(std::string_view name);

// What each kind of terminal lets the view send.
void UseXtermDialect(ViewConfig& config);
void UseAnsiBbsDialect(ViewConfig& config);
// CTerm: private modes, and from its revision 1.167 the palette by OSC 4, from
// 1.326 the cursor's style.
void UseCtermDialect(ViewConfig& config, int version);

}  // namespace term
