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

// The UTF-8 form of a code point; returns the number of bytes written (1..4).
constexpr std::size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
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
    std::size_t i = 0;
    while (i + 1 < N) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
      char32_t cp = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
      for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      i += 1 + extra;
      const auto byte = Cp437FromUnicode(cp);
      if (!byte) throw "character has no code page 437 glyph";
      bytes[size++] = static_cast<char>(*byte);
    }
  }
  constexpr std::string_view view() const { return {bytes.data(), size}; }
  constexpr operator std::string_view() const { return view(); }
};

}  // namespace pc
