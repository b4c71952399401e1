// How a caller's BBS terminal shows the program's bytes, for libvterm to read.
#pragma once

#include <string>
#include <string_view>

#include "pc/cp437.h"

namespace testing_support {

// libvterm knows no code page 437: in its 8-bit mode 80h..9Fh are C1
// controls and the rest Latin-1. The caller's font is the PC's, so every
// byte from 80h up is read as its glyph; escape sequences are all 7-bit.
inline std::string AsPcGlyphs(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      shown += c;
    } else {
      shown += pc::kCp437Utf8[byte].view();
    }
  }
  return shown;
}

}  // namespace testing_support
