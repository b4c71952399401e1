// The view decided once at start, from what was asked for (the environment,
// the command line, the board) and what the terminal answered to the start-up
// questions. Pure, so each kind of terminal's outcome can be tested.
#pragma once

#include <string_view>

#include "term/input/terminal_answers.h"
#include "term/view/view_config.h"

namespace term {

// Off a board: the xterm dialect, palette mode when the terminal answered for
// its colours, else the depth the request falls back on. On a board: the
// ANSI-BBS dialect, or CTerm's for a terminal whose device attributes say so,
// with palette mode from its revision 1.167. An asked-for depth wins. The
// glyphs go out as the terminal's answer to the probe showed it reads them;
// without an answer, or with --charset, as the request says.
ViewConfig DecideView(const ViewRequest& request, const TerminalAnswers& answers);

// Why the view is as it is, in the words of the sysop's log and --check: one
// word each ("measured", "board", "cterm-answer", "palette-answer").
std::string_view CharsetReason(CharsetSource source);
std::string_view DialectName(Dialect dialect);
std::string_view DialectReason(DialectSource source);
std::string_view ColourReason(ColourSource source);

}  // namespace term
