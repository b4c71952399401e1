// The terminal as a view of the emulated screen. Pure: given the text memory, the
// DAC and the cursor, and a shadow copy of what it last sent, the renderer appends
// the bytes that bring the terminal up to date, and nothing else. It owns no file
// descriptor and reads no clock, so tests feed its bytes to a terminal emulator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "term/append_buffer.h"
#include "pc/machine.h"
#include "term/caps.h"
#include "term/glyphs.h"

namespace term {

// What the view is asked to show: the machine's state at this moment.
struct ScreenView {
  const pc::TextMemory& text;
  const pc::DacTable& dac;
  int cursor_column = 1;  // 1-based
  int cursor_row = 1;
  bool cursor_hidden = false;
};

class TerminalRenderer {
 public:
  // The most one frame can take: every cell with a cursor move, a change of
  // blink, foreground and background in 24-bit form, and a 3-byte glyph; plus
  // the clear, the final cursor move and the synchronized-output brackets.
  static constexpr std::size_t kWorstCellBytes = 8 + 40 + 3;
  static constexpr std::size_t kWorstFrameBytes = kWorstCellBytes * pc::kColumns * pc::kRows + 64;

  TerminalRenderer(GlyphEncoding encoding, ColourDepth depth);

  // Forgets what the terminal shows: the next frame clears it and draws every
  // cell, the cursor and its visibility afresh.
  void Invalidate();
  // Appends what brings the terminal from the shadow to this screen, inside one
  // synchronized-output frame; appends nothing when they already agree.
  void Render(const ScreenView& screen, AppendBuffer& out);

 private:
  // A colour as this terminal is told it: 0xRRGGBB, or a palette index.
  using WireColour = std::uint32_t;
  // The terminal's own default colour, in force after SGR 0.
  static constexpr WireColour kDefaultColour = 0xFFFFFFFE;

  // A cell as the terminal shows it: what decides the pixels, not the attribute
  // that chose them, so a DAC change redraws exactly the cells it recolours.
  struct ShownCell {
    std::uint8_t character = 0;
    bool blink = false;
    WireColour foreground = kDefaultColour;
    WireColour background = kDefaultColour;
    friend constexpr bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  // The rendition last sent (SGR).
  struct Pen {
    WireColour foreground = kDefaultColour;
    WireColour background = kDefaultColour;
    bool blink = false;
  };
  enum class Visibility : std::uint8_t { kUnknown, kShown, kHidden };
  enum class Layer : std::uint8_t { kForeground, kBackground };

  void RefreshColours(const pc::DacTable& dac);
  WireColour ToWire(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const;
  ShownCell Resolve(const pc::TextMemory& text, std::size_t cell) const;
  void OpenFrame(AppendBuffer& out);
  void MoveTo(int column, int row, AppendBuffer& out);
  // Changes only the colours the glyph will show.
  void SetPen(const ShownCell& cell, Ink ink, AppendBuffer& out);
  // True when the terminal's cell already looks like the wanted one. Under a
  // visible cursor both colours count: terminals draw the cursor in them.
  static bool LooksSame(const ShownCell& shown, const ShownCell& wanted, Ink ink);
  void AppendColour(Layer layer, WireColour colour, AppendBuffer& out) const;

  GlyphEncoding encoding_;
  ColourDepth depth_;
  // Shadow of the terminal's 80x25 cells; meaningless while shadow_valid_ is false.
  std::array<ShownCell, pc::kColumns * pc::kRows> shadow_{};
  bool shadow_valid_ = false;
  Pen pen_{};
  // Where the terminal's cursor is, 1-based; 0 when unknown. After a glyph in
  // column 80 the column is unknown: the terminal may be waiting to wrap, or
  // (when wider) stand in column 81.
  int at_column_ = 0;
  int at_row_ = 0;
  Visibility visibility_ = Visibility::kUnknown;
  // The DAC as last resolved, and each register's colour on this terminal.
  pc::DacTable resolved_dac_{};
  std::array<WireColour, pc::kDacRegisters> register_colour_{};
  bool colours_valid_ = false;
  bool frame_open_ = false;
};

// Leaves the terminal fit for the shell: synchronized output ended, default
// rendition, the cursor at (column, row) and visible. The screen stays.
void AppendRestore(int column, int row, AppendBuffer& out);

// The message for a terminal too small for the 80x25 screen, from the top left
// of a cleared terminal, wrapped to its width. Returns the number of lines used.
int AppendTooSmallNotice(int columns, int rows, AppendBuffer& out);

}  // namespace term
