// A code page 437 byte as the bytes that make a terminal show its glyph.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "term/view/view_config.h"

namespace term {

// On a raw code page 437 link the bytes 00..1F and 7F would be taken as
// controls (line feed, escape, ...), so they go out as a printable character
// of similar shape. Indexed by byte; 7F is the last entry.
// clang-format off
inline constexpr std::array<char, 33> kRawControlStandIn = {
    ' ',    // 00 blank
    'O',    // 01 white smiley        (99h, Ö, would be a C1 control to an 8-bit xterm)
    'O',    // 02 black smiley
    'v',    // 03 heart
    '\xFE', // 04 diamond             -> small square
    '*',    // 05 club
    '^',    // 06 spade
    '\xF9', // 07 bullet              -> bullet operator
    '\xDB', // 08 inverse bullet      -> full block
    'o',    // 09 circle
    '\xDB', // 0A inverse circle      -> full block
    '\xE5', // 0B male sign           -> sigma, a circle with a tail
    '+',    // 0C female sign
    'd',    // 0D quaver
    'd',    // 0E beamed quavers
    '*',    // 0F sun
    '>',    // 10 right-pointing triangle
    '<',    // 11 left-pointing triangle
    '|',    // 12 up-down arrow
    '!',    // 13 double exclamation mark
    'P',    // 14 pilcrow
    'S',    // 15 section sign
    '\xDC', // 16 black rectangle     -> lower half block
    '|',    // 17 up-down arrow with base
    '^',    // 18 up arrow
    'v',    // 19 down arrow
    '>',    // 1A right arrow
    '<',    // 1B left arrow
    '\xC0', // 1C right angle         -> box corner
    '-',    // 1D left-right arrow
    '^',    // 1E up-pointing triangle
    'v',    // 1F down-pointing triangle
    '\xEF', // 7F house               -> intersection, a house without its gable
};
// clang-format on

// Which of a cell's two colours its glyph lets the eye see: a blank shows only
// its background, the full block only its foreground.
enum class ShownColours : std::uint8_t { kBoth, kBackgroundOnly, kForegroundOnly };
constexpr ShownColours ShownColoursOf(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x20:
    case 0xFF:
      return ShownColours::kBackgroundOnly;
    case 0xDB:
      return ShownColours::kForegroundOnly;
    default:
      return ShownColours::kBoth;
  }
}

// The bytes to send for one cell's character: its glyph's UTF-8 form, or the
// raw byte (with the stand-ins above for controls). At most 3 bytes.
std::string_view GlyphOnWire(std::uint8_t byte, GlyphEncoding encoding);

}  // namespace term
