// Turns screen pictures drawn as text into the bytes of colour text memory while
// the program is compiled. A picture is a list of rows; each row gives its 80
// glyphs as UTF-8 (so the art reads as it looks) and, under them, 80 ink letters,
// one per cell, naming the cell's attribute. Rows left out are spaces on the
// picture's backdrop. A row of the wrong width, an unknown ink or a glyph drawn
// without ink stops the build.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/utf8.h"
#include "screens/images.h"

namespace screens::art {

struct Row {
  int number;               // screen row, 1 to kImageRows
  std::string_view glyphs;  // UTF-8, exactly 80 glyphs of code page 437
  std::string_view inks;    // exactly 80 letters of kInks, or ' ' for the backdrop
};

// An ink letter and the attribute it paints a cell in.
struct InkLetter {
  char letter;
  std::uint8_t attribute;  // background x 16 + foreground, never blinking
};

// clang-format off
inline constexpr std::array<InkLetter, 8> kInks = {{
    {'b', 0x01},  // blue on black
    {'B', 0x09},  // light blue on black
    {'W', 0x0F},  // white on black
    {'g', 0x07},  // light grey on black
    {'d', 0x08},  // dark grey on black
    {'=', 0x19},  // light blue on blue: the shaded middle of the title's letters
    {'h', 0x71},  // blue on light grey: the header band's text
    {'k', 0x70},  // black on light grey: the bands' empty cells
}};
// clang-format on

inline constexpr char kBackdropInk = ' ';

consteval std::uint8_t AttributeOf(char letter, std::uint8_t backdrop) {
  if (letter == kBackdropInk) return backdrop;
  for (const InkLetter& ink : kInks) {
    if (ink.letter == letter) return ink.attribute;
  }
  throw "unknown ink letter";
}

consteval void DrawRow(ScreenImage& image, const Row& row, std::uint8_t backdrop) {
  if (row.number < 1 || row.number > kImageRows) throw "row outside the picture";
  if (row.inks.size() != pc::kColumns) throw "ink row is not 80 letters";
  std::size_t at = 0;
  for (int column = 1; column <= pc::kColumns; ++column) {
    if (at >= row.glyphs.size()) throw "glyph row is shorter than 80";
    const auto glyph = pc::Cp437FromUnicode(pc::NextCodePoint(row.glyphs, at));
    if (!glyph) throw "character has no code page 437 glyph";
    const char ink = row.inks[static_cast<std::size_t>(column - 1)];
    if (*glyph != ' ' && ink == kBackdropInk) throw "glyph drawn without ink";
    const std::size_t offset = pc::CellOffset(column, row.number);
    image[offset] = *glyph;
    image[offset + 1] = AttributeOf(ink, backdrop);
  }
  if (at != row.glyphs.size()) throw "glyph row is longer than 80";
}

// The picture made of `parts`, each a list of rows; every row may be drawn once.
consteval ScreenImage Build(std::uint8_t backdrop, std::initializer_list<std::span<const Row>> parts) {
  ScreenImage image{};
  for (std::size_t offset = 0; offset < image.size(); offset += 2) {
    image[offset] = ' ';
    image[offset + 1] = backdrop;
  }
  std::array<bool, kImageRows + 1> drawn{};
  for (const std::span<const Row> part : parts) {
    for (const Row& row : part) {
      DrawRow(image, row, backdrop);
      if (drawn[static_cast<std::size_t>(row.number)]) throw "row drawn twice";
      drawn[static_cast<std::size_t>(row.number)] = true;
    }
  }
  return image;
}

}  // namespace screens::art
