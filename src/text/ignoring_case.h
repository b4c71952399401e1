// Text compared without regard to letter case, as drop files' names and
// fields, locales and terminal names are: only ASCII's A..Z and a..z have a
// case. Every other byte stands for itself, code page 437's and UTF-8's alike,
// whatever locale the process runs in.
#pragma once

#include <algorithm>
#include <string_view>

namespace text {

constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool SameIgnoringCase(char a, char b) { return LowerAscii(a) == LowerAscii(b); }

constexpr bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameIgnoringCase);
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

constexpr bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), SameIgnoringCase) != text.end();
}

}  // namespace text
