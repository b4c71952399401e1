// The PC's screen as the page shows it: a 640x400 picture of text memory in the
// IBM VGA 8x16 font, in the colours the DAC holds, with the cursor as the VGA
// draws it and blinking characters blinking. The page puts the picture on its
// canvas at every animation frame; only the cells that changed are drawn again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/machine.h"
#include "pc/vga_text.h"

namespace web {

// The glyphs of the 256 characters, 16 rows each, the leftmost pixel in bit 7.
using Font = std::array<std::uint8_t, 256 * pc::kCellHeight>;

// One pixel as a canvas's ImageData holds it: red, green, blue, alpha in
// memory order, read as a little-endian word.
using Pixel = std::uint32_t;
constexpr Pixel OpaquePixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return red | (Pixel{green} << 8) | (Pixel{blue} << 16) | (Pixel{0xFF} << 24);
}

// The 16 text colours as pixels: each through the attribute controller's
// palette register to its DAC register, 6 bits a gun made 8.
std::array<Pixel, 16> TextColourPixels(const pc::DacTable& dac);

// The scan lines of a cell the cursor covers, top and bottom (0..15), or none
// while it is hidden. The shape is set in the CGA's 8-line terms, which the VGA
// BIOS stretches over its 16 lines (its cursor emulation).
struct CursorLines {
  std::uint8_t top = 0;
  std::uint8_t bottom = 0;
  friend constexpr bool operator==(CursorLines, CursorLines) = default;
};
std::optional<CursorLines> CursorLinesOf(std::uint16_t shape);

// The VGA's blinking at its 70 Hz refresh: the cursor turns every 8 frames,
// blinking characters every 16.
inline constexpr double kRefreshHz = 70.086;
bool CursorPhaseOn(double now_ms);
bool CharacterPhaseOn(double now_ms);

// A rectangle of the picture, in pixels; empty when width is 0.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend constexpr bool operator==(PixelRect, PixelRect) = default;
};

class PageScreen {
 public:
  using Pixels = std::array<Pixel, static_cast<std::size_t>(pc::kScreenWidth * pc::kScreenHeight)>;

  void SetFont(const Font& font);
  Font& WritableFont() { return font_; }
  // Draws what changed since the last call and returns where. `blinking`
  // false shows the cursor steadily and blinking characters always (for a
  // reader who asked for less motion).
  PixelRect Draw(const pc::Machine& machine, double now_ms, bool blinking);
  // Everything is drawn again at the next Draw (a new font, a new session).
  void Invalidate() { drawn_ = false; }
  const Pixels& Picture() const { return pixels_; }

 private:
  struct CursorState {
    int column = 0, row = 0;
    std::optional<CursorLines> lines;
    friend constexpr bool operator==(const CursorState&, const CursorState&) = default;
  };
  void DrawCell(int column, int row, std::uint8_t character, std::uint8_t attribute, bool characters_on);

  Font font_{};
  Pixels pixels_{};
  bool drawn_ = false;
  pc::TextMemory shown_text_{};
  std::array<Pixel, 16> shown_colours_{};
  bool shown_characters_on_ = true;
  CursorState shown_cursor_{};
};

}  // namespace web
