/*
 * Turns the PC's text memory into pixels, painting again just the cells whose look has changed.
 * Draw works out the colours, the blink phase and the cursor for the moment it is given, compares
 * them and every cell with what the last call showed, and has DrawCell paint the cells that
 * differ. The shown_ members are that memory of the last call. DrawCell reads them as well, so
 * Draw has to store the new colours and cursor before its loop starts.
 */
#include "web/page_screen.h"

#include <algorithm>
#include <cmath>


namespace web {

namespace {

constexpr int kCursorFrames = 8;
constexpr int kCharacterFrames = 16;
// The VGA BIOS stretches a shape only when it fits the CGA's 8 lines.
constexpr int kCgaLines = 8;

// Counts refresh frames from time zero and cuts them into equal phases, the first one on. With 8
// frames a phase, 100 ms is frame 7 and still on; 120 ms is frame 8 and off.
bool PhaseOn(double now_ms, int frames_a_phase) {
  const auto frame = static_cast<long long>(std::floor(now_ms * kRefreshHz / 1000.0));
  return (frame / frames_a_phase) % 2 == 0;
}

// The cells a rectangle of cells covers, grown as cells are drawn.
struct CellSpan {
  // Starts inside out, so that the first Add sets both ends. Columns count from 1, so a last
  // column of 0 means that nothing was added.
  int first_column = pc::kColumns + 1, last_column = 0, first_row = pc::kRows + 1, last_row = 0;
  void Add(int column, int row) {
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column);
    first_row = std::min(first_row, row);
    last_row = std::max(last_row, row);
  }
  PixelRect Pixels() const {
    if (last_column == 0) return {};
    // Both ends are inclusive, hence the + 1: column 3 of row 2 alone gives x 16, y 16, width 8,
    // height 16.
    return {(first_column - 1) * pc::kCellWidth, (first_row - 1) * pc::kCellHeight,
            (last_column - first_column + 1) * pc::kCellWidth, (last_row - first_row + 1) * pc::kCellHeight};
  }
};

}  // namespace

std::array<Pixel, 16> TextColourPixels(const pc::DacTable& dac) {
  std::array<Pixel, 16> pixels{};
  for (std::size_t colour = 0; colour < pixels.size(); ++colour) {
    const pc::Rgb8 rgb = pc::TextColourRgb(dac, static_cast<std::uint8_t>(colour));
    pixels[colour] = OpaquePixel(rgb.red, rgb.green, rgb.blue);
  }
  return pixels;
}

std::optional<CursorLines> CursorLinesOf(std::uint16_t shape) {
  if ((shape & pc::kCursorHiddenBit) != 0) return std::nullopt;
  int top = (shape >> 8) & 0x1F;
  int bottom = shape & 0x1F;
  if (bottom < kCgaLines) {
    // As the IBM VGA BIOS (and SeaBIOS after it) works it out: a two-line
    // underline stays two lines at the bottom of the taller cell.
    const int stretch = pc::kCellHeight / kCgaLines;
    top = bottom == top + 1 ? (bottom + 1) * stretch - 2 : (top + 1) * stretch - 1;
    bottom = (bottom + 1) * stretch - 1;
  }
  // The VGA shows no cursor that starts below its end or below the cell.
  if (top > bottom || top >= pc::kCellHeight) return std::nullopt;
  return CursorLines{static_cast<std::uint8_t>(top), static_cast<std::uint8_t>(std::min(bottom, pc::kCellHeight - 1))};
}

bool CursorPhaseOn(double now_ms) { return PhaseOn(now_ms, kCursorFrames); }
bool CharacterPhaseOn(double now_ms) { return PhaseOn(now_ms, kCharacterFrames); }

void PageScreen::SetFont(const Font& font) {
  // Draw compares characters and attributes, not glyphs, so it would miss a new font without the
  // Invalidate. Whoever writes through WritableFont has to call Invalidate too.
  font_ = font;
  Invalidate();
}

void PageScreen::DrawCell(int column, int row, std::uint8_t character, std::uint8_t attribute, bool characters_on) {
  const pc::CellAttribute cell = pc::DecodeAttribute(attribute);
  const Pixel foreground = shown_colours_[cell.foreground];
  const Pixel background = shown_colours_[cell.background];
  const bool glyph_shown = !cell.blink || characters_on;
  const bool cursor_here = shown_cursor_.lines && shown_cursor_.column == column && shown_cursor_.row == row;
  const std::size_t glyph = static_cast<std::size_t>(character) * pc::kCellHeight;
  // Cells count from 1, pixels from 0: column 2 of row 2 starts at 16 * 640 + 8 = 10248.
  Pixel* line = pixels_.data() + static_cast<std::size_t>((row - 1) * pc::kCellHeight * pc::kScreenWidth + (column - 1) * pc::kCellWidth);
  for (int y = 0; y < pc::kCellHeight; ++y, line += pc::kScreenWidth) {
    const bool under_cursor = cursor_here && y >= shown_cursor_.lines->top && y <= shown_cursor_.lines->bottom;
    // The cursor's lines are solid foreground whatever the glyph, even while a blinking character
    // is off.
    const unsigned bits = under_cursor ? 0xFFu : glyph_shown ? font_[glyph + static_cast<std::size_t>(y)] : 0u;
    for (int x = 0; x < pc::kCellWidth; ++x) line[x] = (bits & (0x80u >> x)) != 0 ? foreground : background;
  }
}

PixelRect PageScreen::Draw(const pc::Machine& machine, double now_ms, bool blinking) {
  const std::array<Pixel, 16> colours = TextColourPixels(machine.Dac());
  std::uint16_t changed_colours = 0;
  for (std::size_t colour = 0; colour < colours.size(); ++colour) {
    if (colours[colour] != shown_colours_[colour]) changed_colours = static_cast<std::uint16_t>(changed_colours | (1u << colour));
  }
  const bool characters_on = !blinking || CharacterPhaseOn(now_ms);
  const bool blink_turned = characters_on != shown_characters_on_;
  CursorState cursor{machine.CursorColumn(), machine.CursorRow(), CursorLinesOf(machine.CursorShape())};
  // Without its lines the cursor differs from the lit one, so each turn of its phase counts as a
  // move and its cell is drawn again.
  if (blinking && !CursorPhaseOn(now_ms)) cursor.lines.reset();
  const CursorState old_cursor = shown_cursor_;
  const bool cursor_moved = cursor != old_cursor;
  const bool everything = !drawn_;

  shown_colours_ = colours;
  shown_characters_on_ = characters_on;
  shown_cursor_ = cursor;
  drawn_ = true;

  const pc::TextMemory& text = machine.Text();
  CellSpan span;
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      const std::size_t at = pc::CellOffset(column, row);
      const std::uint8_t character = text[at];
      const std::uint8_t attribute = text[at + 1];
      const pc::CellAttribute cell = pc::DecodeAttribute(attribute);
      // The cell the cursor left is drawn as well, or the old cursor would stay in the picture.
      const bool dirty = everything || character != shown_text_[at] || attribute != shown_text_[at + 1] ||
                         (changed_colours & ((1u << cell.foreground) | (1u << cell.background))) != 0 ||
                         (cell.blink && blink_turned) ||
                         (cursor_moved && ((column == cursor.column && row == cursor.row) ||
                                           (column == old_cursor.column && row == old_cursor.row)));
      if (!dirty) continue;
      DrawCell(column, row, character, attribute, characters_on);
      span.Add(column, row);
    }
  }
  // Saved after the loop, which still needs the old text to compare with.
  shown_text_ = text;
  return span.Pixels();
}

}  // namespace web
