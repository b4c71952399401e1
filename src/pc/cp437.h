// Code page 437, the character set of the PC's text screen and of every byte the
// program stores: glyph lookup for drawing, reverse lookup for typed Unicode, and
// compile-time conversion of the program's own UTF-8 literals into PC bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/cp437_table.h"
#include "pc/utf8.h"

namespace pc {

// The byte whose glyph is this character, if code page 437 has one. Controls
// below 20h map to themselves, so literals can carry raw bytes such as "\x1E".
constexpr std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point) {
  if (code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  // The graphic glyphs of 01h..1Fh, then those of 7Fh..FFh; 20h..7Eh are ASCII.
  for (std::size_t byte = 1; byte < kCp437Glyph.size(); ++byte) {
    if (byte == 0x20) byte = 0x7F;
    if (kCp437Glyph[byte] == code_point) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

// A glyph's UTF-8 bytes, ready to send: at most 3 bytes for every code page 437 glyph.
struct Utf8Glyph {
  std::array<char, 4> bytes{};
  std::uint8_t size = 0;
  constexpr std::string_view view() const { return {bytes.data(), size}; }
};

inline constexpr std::array<Utf8Glyph, 256> kCp437Utf8 = [] {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    table[byte].size = static_cast<std::uint8_t>(EncodeUtf8(kCp437Glyph[byte], table[byte].bytes.data()));
  }
  return table;
}();

// A string literal written in UTF-8 in the source ("ß", "∙", "²") and held as the
// code page 437 bytes the PC shows. A character without a glyph fails to compile.
template <std::size_t N>
struct Cp437Literal {
  std::array<char, N> bytes{};
  std::size_t size = 0;

  consteval Cp437Literal(const char (&utf8)[N]) {
    const std::string_view text(utf8, N - 1);
    std::size_t at = 0;
    while (at < text.size()) {
      const auto byte = Cp437FromUnicode(NextCodePoint(text, at));
      if (!byte) throw "character has no code page 437 glyph";
      bytes[size++] = static_cast<char>(*byte);
    }
  }
  constexpr std::string_view view() const { return {bytes.data(), size}; }
  constexpr operator std::string_view() const { return view(); }
};

}  // namespace pc
