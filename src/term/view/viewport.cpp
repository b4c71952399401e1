#include "term/view/viewport.h"

#include "pc/vga_text.h"
#include "term/view/colour.h"
#include "term/view/glyphs.h"

namespace term {

namespace {

// The screen's last row, blank in the colour a cleared PC screen has: a
// 24-row terminal can then show rows 1 to 24 and lose nothing.
bool LastRowBlank(const pc::TextMemory& text) {
  for (int column = 1; column <= pc::kColumns; ++column) {
    const std::size_t offset = pc::CellOffset(column, pc::kRows);
    if (ShownColoursOf(text[offset]) != ShownColours::kBackgroundOnly) return false;
    if (pc::DecodeAttribute(text[offset + 1]).background != 0) return false;
  }
  return true;
}

}  // namespace

Viewport ViewportFor(int terminal_columns, int terminal_rows, const pc::TextMemory& text, bool cursor_on_last_row) {
  Viewport viewport;
  viewport.terminal_columns = terminal_columns;
  if (terminal_rows == kFewestRows) {
    viewport.rows = kFewestRows;
    viewport.first_row = LastRowBlank(text) && !cursor_on_last_row ? 1 : 2;
  }
  return viewport;
}

}  // namespace term
