// How the VGA shows text memory: a cell's attribute byte taken apart, its two
// text colours through the attribute controller's palette registers to DAC
// registers, each DAC register's 6-bit guns as the 8 bits a picture or a
// terminal is given, and the 8x16 pixels of a character cell. Whoever draws the
// PC's screen (a terminal's view, the pictures, the web page) reads it here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/dac_table.h"
#include "pc/default_dac.h"
#include "pc/machine.h"

namespace pc {

// A colour at 8 bits a gun.
struct Rgb8 {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend constexpr bool operator==(Rgb8, Rgb8) = default;
};

// The DAC drives each gun from 6 bits; full scale 63 is full scale 255.
// Rounded to the nearest: 21 -> 85, 42 -> 170, 63 -> 255.
inline constexpr std::array<std::uint8_t, 64> kSixToEightBit = [] {
  std::array<std::uint8_t, 64> table{};
  for (unsigned v = 0; v < table.size(); ++v) table[v] = static_cast<std::uint8_t>((v * 255 + 31) / 63);
  return table;
}();

// The colour a DAC register holds, at 8 bits a gun. Values above 63 cannot be
// in a DacTable that came through the DAC, but are masked all the same.
constexpr Rgb8 DacRegisterColour(const DacTable& dac, std::size_t dac_register) {
  const std::size_t at = dac_register * 3;
  return {kSixToEightBit[dac[at] & 0x3F], kSixToEightBit[dac[at + 1] & 0x3F], kSixToEightBit[dac[at + 2] & 0x3F]};
}

// What text colour 0..15 shows with this DAC: through its palette register.
constexpr Rgb8 TextColourRgb(const DacTable& dac, std::uint8_t text_colour) {
  return DacRegisterColour(dac, kTextColourRegister[text_colour & 0x0F]);
}

// An attribute byte taken apart, with blinking enabled as mode 3 leaves it:
// bits 0..3 foreground, bits 4..6 background, bit 7 blink.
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

// A character cell as the IBM VGA 8x16 font draws it. The VGA's ninth dot
// column (720 pixels across) only repeats or blanks the eighth, so a picture of
// the screen leaves it out: 640x400.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kScreenWidth = kColumns * kCellWidth;  // 640
inline constexpr int kScreenHeight = kRows * kCellHeight;   // 400

}  // namespace pc
