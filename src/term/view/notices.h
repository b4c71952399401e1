// What the view says to the caller outside the PC's screen: that the terminal
// is too small for it, and the board's limits (the idle warning, and why the
// door closes). Plain text in the terminal's own colours, never in the PC's.
#pragma once

#include <string_view>

#include "term/view/append_buffer.h"
#include "term/view/cursor_moves.h"

namespace term {

inline constexpr std::string_view kTimeUpNotice = "Your time on the board is up: this door closes now. Goodbye!";
inline constexpr std::string_view kIdleWarningNotice =
    "No key for a while: this door closes in a minute unless one is pressed.";
inline constexpr std::string_view kIdleEndNotice = "No key for too long: this door is closed. Goodbye!";
inline constexpr std::string_view kTimeWarningNotice =
    "Your time on the board is nearly up: this door closes within a minute.";

// The message for a terminal too small for the screen, from the top left of a
// cleared terminal, wrapped to its width. Returns the number of lines used.
int AppendTooSmallNotice(int columns, int rows, AppendBuffer& out);

// One line on the terminal's row `row` (its last on show), in its own
// colours, cut to fit a terminal `columns` wide without wrapping; the view
// draws the PC's row there again once the program goes on. Then the cursor
// goes back to `back_to`, the field being typed in (row 0: it stays after
// the line).
void AppendLineNotice(std::string_view text, int columns, int row, AppendBuffer& out, CursorPlace back_to = {});

}  // namespace term
