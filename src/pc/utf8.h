// UTF-8 as the program's own sources use it: the compile-time reader that turns
// literals and picture rows into code points, and the encoder that builds the
// glyph table. Input from a terminal goes through the key decoder's own
// validating reader instead.
#pragma once

#include <cstddef>
#include <string_view>

namespace pc {

// The code point of the UTF-8 character at `utf8[at]`, advancing `at` past it.
// A character cut short by the end of the text stops the build. Only the
// consteval builders call it; it is constexpr itself because clang 14 refuses
// a consteval call made inside another consteval function.
constexpr char32_t NextCodePoint(std::string_view utf8, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t code_point = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : extra == 2 ? (lead & 0x0F) : (lead & 0x07);
  for (int k = 1; k <= extra; ++k) {
    if (at + k >= utf8.size()) throw "UTF-8 character cut short";
    code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
  }
  at += 1 + extra;
  return code_point;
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

}  // namespace pc
