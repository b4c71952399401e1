// The colours a terminal has: the 8-bit RGB a text colour shows (worked out by
// the PC, pc/vga_text.h) goes to the terminal as it is, or as the nearest
// colour of the terminal's own palettes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/vga_text.h"

namespace term {

// A colour at 8 bits a gun is the PC's (pc/vga_text.h): the DAC's colours
// reach the terminal in it, and the terminal's own colours are read into it.
using pc::Rgb8;

// A colour as X11 keeps it, 16 bits a channel: what a terminal answers for
// its palette, kept so that it can be put back exactly.
struct Rgb16 {
  std::uint16_t red = 0, green = 0, blue = 0;
  friend constexpr bool operator==(Rgb16, Rgb16) = default;
};

// Rounded to the nearest of 8 bits, as a terminal of 8 bits a gun shows it.
constexpr std::uint8_t EightBitChannel(std::uint16_t channel) {
  return static_cast<std::uint8_t>((channel * 255u + 32767u) / 65535u);
}
constexpr Rgb8 ToRgb8(Rgb16 colour) {
  return {EightBitChannel(colour.red), EightBitChannel(colour.green), EightBitChannel(colour.blue)};
}

// The PC numbers its colours with blue in bit 0 and red in bit 2; ANSI puts red
// in bit 0 and blue in bit 2. PC 1 (blue) is ANSI 4, PC 4 (red) is ANSI 1, and
// PC 6 (brown) is ANSI 3 (yellow); bit 3 (bright) means the same in both.
inline constexpr std::array<std::uint8_t, 16> kAnsiFromBios = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The 16 ANSI colours as a PC shows them, in ANSI order: what a 16-colour
// terminal is assumed to show for SGR 30..37 and 90..97, the boot DAC's text
// colours. So ANSI yellow is the PC's brown, white its light grey and bright
// black its dark grey. kAnsiFromBios is its own inverse (it swaps red and blue
// bits back), so it also gives the PC colour of each ANSI one.
inline constexpr std::array<Rgb8, 16> kAnsiColours = [] {
  std::array<Rgb8, 16> colours{};
  for (std::size_t ansi = 0; ansi < colours.size(); ++ansi) {
    colours[ansi] = pc::TextColourRgb(pc::kBootDac, kAnsiFromBios[ansi]);
  }
  return colours;
}();

// The nearest colour of xterm's 256-colour palette, from the fixed part only
// (16..231 the 6x6x6 cube, 232..255 the grey ramp); 0..15 are whatever the
// user has configured, so they are never chosen.
std::uint8_t NearestXterm256(Rgb8 colour);
// The nearest of the 16 ANSI colours, as an ANSI number 0..15.
std::uint8_t NearestAnsi16(Rgb8 colour);
// The nearest of the first 8, as an ANSI number 0..7: all the backgrounds a
// terminal has that shows bright colours only as bold.
std::uint8_t NearestAnsi8(Rgb8 colour);

}  // namespace term
