// Which of the PC's rows the terminal shows, and whether it can show them at
// all: a terminal of 24 rows shows 24 of the 25, since no screen of a run needs
// all of them at once.
#pragma once

#include "pc/machine.h"

namespace term {

// Which of the PC's rows the terminal shows from its top row, and how wide it
// is (an erase to the end of a line reaches its right margin).
struct Viewport {
  int first_row = 1;
  int rows = pc::kRows;
  int terminal_columns = pc::kColumns;
  friend constexpr bool operator==(Viewport, Viewport) = default;
};

inline constexpr int kFewestRows = pc::kRows - 1;

// Whether a terminal of this size shows the screen; else it gets the
// too-small notice.
constexpr bool ShowsScreen(int columns, int rows) { return columns >= pc::kColumns && rows >= kFewestRows; }

// The rows a terminal that shows the screen shows. On one of 24 rows: rows 1
// to 24 while the screen's last row is blank and the cursor is not on it
// (`cursor_on_last_row`: shown there); else the bottom 24, where the program
// is at work.
Viewport ViewportFor(int terminal_columns, int terminal_rows, const pc::TextMemory& text, bool cursor_on_last_row);

}  // namespace term
