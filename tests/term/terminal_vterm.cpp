/*
 * Runs terminal output through libvterm's in-memory emulator so that tests can read back what a
 * terminal would show. Bytes go in through Feed, and At and the cursor getters query the emulator
 * afterwards; the row, search and dump helpers are built on At. Columns and rows count from 1 at
 * this interface and from 0 inside libvterm.
 */
#include "terminal_vterm.h"

#include <vterm.h>

#include "pc/cp437.h"

namespace terminal_testing {

namespace {

int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* visible = static_cast<bool*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) *visible = value->boolean != 0;
  return 1;
}

// libvterm finds these by position: the fourth slot is settermprop, and null slots are skipped.
const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, nullptr, nullptr,
};

// Takes the colour by value because the conversion overwrites it in place.
term::Rgb8 ToRgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

// Defaults are tested first, since a default colour can also carry an index; -1 therefore means a
// default or a direct RGB colour.
int IndexOf(const VTermColor& colour) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

}  // namespace

std::string Utf8(char32_t code_point) {
  char bytes[4];
  const std::size_t size = pc::EncodeUtf8(code_point, bytes);
  return {bytes, size};
}

VirtualTerminal::VirtualTerminal(int columns, int rows, bool utf8)
    : vterm_(vterm_new(rows, columns)), screen_(vterm_obtain_screen(vterm_)), columns_(columns), rows_(rows) {
  vterm_set_utf8(vterm_, utf8 ? 1 : 0);
  // Registered before the reset, so that the visibility the reset announces reaches
  // cursor_visible_. libvterm keeps that member's address, so the object must stay where it is.
  vterm_screen_set_callbacks(screen_, &kCallbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() { vterm_free(vterm_); }

void VirtualTerminal::Feed(std::string_view bytes) {
  vterm_input_write(vterm_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::Resize(int columns, int rows) {
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vterm_, rows, columns);
}

ScreenCell VirtualTerminal::At(int column, int row) const {
  VTermScreenCell cell{};
  // Row first, and both shifted: At(80, 25) reads row 24, column 79.
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  result.glyph = cell.chars[0];
  result.blink = cell.attrs.blink != 0;
  result.bold = cell.attrs.bold != 0;
  result.foreground_index = IndexOf(cell.fg);
  result.background_index = IndexOf(cell.bg);
  result.foreground_default = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  result.background_default = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  result.foreground = ToRgb(screen_, cell.fg);
  result.background = ToRgb(screen_, cell.bg);
  return result;
}

std::string VirtualTerminal::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t glyph = At(column, row).glyph;
    // An empty cell holds 0; a space in its place keeps later text in its column.
    text += Utf8(glyph == 0 ? U' ' : glyph);
  }
  return text;
}

// Searches row by row, so text that wraps onto the next row isn't found.
bool VirtualTerminal::Shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string VirtualTerminal::Dump() const {
  std::string dump;
  for (int row = 1; row <= rows_; ++row) dump += RowText(row) + "|\n";
  return dump;
}

int VirtualTerminal::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int VirtualTerminal::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

}  // namespace terminal_testing
