// From a cell's attribute byte to the colour a terminal is told to show: the
// attribute names a text colour, the attribute controller's palette register
// names a DAC register, the DAC holds its 6-bit red, green and blue, and the
// terminal gets those as 8-bit RGB or as the nearest colour it has.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace term {

struct Rgb8 {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend constexpr bool operator==(Rgb8, Rgb8) = default;
};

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

// The DAC drives each gun from 6 bits; full scale 63 is full scale 255.
// Rounded to the nearest: 21 -> 85, 42 -> 170, 63 -> 255.
inline constexpr std::array<std::uint8_t, 64> kSixToEightBit = [] {
  std::array<std::uint8_t, 64> table{};
  for (unsigned v = 0; v < table.size(); ++v) table[v] = static_cast<std::uint8_t>((v * 255 + 31) / 63);
  return table;
}();

// The colour a DAC register holds, at 8 bits a gun. Values above 63 cannot be
// in a DacTable that came through the DAC, but are masked all the same.
constexpr Rgb8 DacRegisterColour(const pc::DacTable& dac, std::size_t dac_register) {
  const std::size_t at = dac_register * 3;
  return {kSixToEightBit[dac[at] & 0x3F], kSixToEightBit[dac[at + 1] & 0x3F], kSixToEightBit[dac[at + 2] & 0x3F]};
}

// An attribute byte taken apart, with blinking enabled as mode 3 leaves it:
// bits 0..3 foreground, bits 4..6 background, bit 7 blink. The one place where
// the view looks inside an attribute.
struct CellAttribute {
  std::uint8_t foreground = 0;  // text colour 0..15
  std::uint8_t background = 0;  // text colour 0..7
  bool blink = false;
  friend constexpr bool operator==(CellAttribute, CellAttribute) = default;
};

constexpr CellAttribute DecodeAttribute(std::uint8_t attribute) {
  return {static_cast<std::uint8_t>(attribute & 0x0F), static_cast<std::uint8_t>((attribute >> 4) & 0x07),
          (attribute & 0x80) != 0};
}

// The PC numbers its colours with blue in bit 0 and red in bit 2; ANSI puts red
// in bit 0 and blue in bit 2. PC 1 (blue) is ANSI 4, PC 4 (red) is ANSI 1, and
// PC 6 (brown) is ANSI 3 (yellow); bit 3 (bright) means the same in both.
inline constexpr std::array<std::uint8_t, 16> kAnsiFromBios = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The 16 ANSI colours as a PC shows them, in ANSI order: what a 16-colour
// terminal is assumed to show for SGR 30..37 and 90..97.
// clang-format off
inline constexpr std::array<Rgb8, 16> kAnsiColours = {{
    {0x00, 0x00, 0x00},  //  0 black
    {0xAA, 0x00, 0x00},  //  1 red
    {0x00, 0xAA, 0x00},  //  2 green
    {0xAA, 0x55, 0x00},  //  3 yellow, which the PC shows as brown
    {0x00, 0x00, 0xAA},  //  4 blue
    {0xAA, 0x00, 0xAA},  //  5 magenta
    {0x00, 0xAA, 0xAA},  //  6 cyan
    {0xAA, 0xAA, 0xAA},  //  7 white, the PC's light grey
    {0x55, 0x55, 0x55},  //  8 bright black, the PC's dark grey
    {0xFF, 0x55, 0x55},  //  9 bright red
    {0x55, 0xFF, 0x55},  // 10 bright green
    {0xFF, 0xFF, 0x55},  // 11 bright yellow
    {0x55, 0x55, 0xFF},  // 12 bright blue
    {0xFF, 0x55, 0xFF},  // 13 bright magenta
    {0x55, 0xFF, 0xFF},  // 14 bright cyan
    {0xFF, 0xFF, 0xFF},  // 15 bright white
}};
// clang-format on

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
