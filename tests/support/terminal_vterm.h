// A real terminal emulator (libvterm) to read the backend's output back as cells:
// what a person would see, not what bytes were sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "term/view/colour.h"

struct VTerm;
struct VTermScreen;

namespace terminal_testing {

struct ScreenCell {
  char32_t glyph = 0;  // 0 for a cell nothing was written to
  bool blink = false;
  bool bold = false;
  // For indexed colours (SGR 30..37, 90..97, 38;5;n), the palette index; -1
  // for RGB and default colours.
  int foreground_index = -1;
  int background_index = -1;
  // RGB as given (38;2) or as libvterm's palette resolves an index.
  term::Rgb8 foreground;
  term::Rgb8 background;
  bool foreground_default = false;
  bool background_default = false;
};

class VirtualTerminal {
 public:
  VirtualTerminal(int columns, int rows, bool utf8 = true);
  ~VirtualTerminal();
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes);
  // What the terminal has answered to what it was fed (DA1, position reports
  // from where its cursor really was), since the last call.
  std::string TakeReplies() { return std::exchange(replies_, {}); }
  void Resize(int columns, int rows);

  // Takes OSC 4 (set colours 0..15 by an "rgb:" or "#" colour, several to one
  // OSC) and OSC 104 (put some or all back)
  // as a palette-following terminal does; without this they are ignored.
  void ApplyPaletteChanges();
  // The terminal's colour `index` (0..15) as its palette now holds it.
  term::Rgb8 PaletteColour(int index) const;
  // What the terminal's colours were before anything was fed.
  term::Rgb8 InitialPaletteColour(int index) const;

  // 1-based, like the PC's screen.
  ScreenCell At(int column, int row) const;
  // A whole row as UTF-8, blank cells as spaces.
  std::string RowText(int row) const;
  // True when some row contains text.
  bool Shows(std::string_view text) const;
  // The whole screen, one row to a line, for failure messages.
  std::string Dump() const;

  int CursorColumn() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursor_visible_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }

 private:
  static int OnOsc(const char* command, std::size_t length, void* user);
  void TakeOsc(std::string_view command);

  VTerm* vterm_;
  VTermScreen* screen_;
  term::Rgb8 initial_palette_[16];
  std::string held_back_;
  std::string replies_;
  int columns_;
  int rows_;
  bool utf8_;
  bool cursor_visible_ = true;
};

// UTF-8 of one code point, for building expected text.
std::string Utf8(char32_t code_point);

}  // namespace terminal_testing
