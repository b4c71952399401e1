#include "pc/file_system.h"

#include "pc/cp437.h"

namespace pc {

std::size_t HostFileName(std::string_view dos_name, std::span<char> out) {
  std::size_t length = 0;
  for (const char c : dos_name) {
    const auto byte = static_cast<std::uint8_t>(c);
    // 7Fh is typed as its glyph too, and a DEL in a host name would be a control.
    if (byte < 0x7F) {
      out[length++] = c;
      continue;
    }
    const auto glyph = kCp437Utf8[byte].view();
    for (const char g : glyph) out[length++] = g;
  }
  return length;
}

}  // namespace pc
