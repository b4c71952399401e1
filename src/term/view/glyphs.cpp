#include "term/view/glyphs.h"

#include "pc/cp437.h"

namespace term {

namespace {

constexpr std::uint8_t kDeleteByte = 0x7F;
// FFh is a blank in code page 437, and the telnet command byte (IAC) on a
// BBS link, where a link that does not double it loses it: a space looks the same.
constexpr std::uint8_t kBlankFF = 0xFF;

// Every byte as one raw character, so GlyphOnWire can hand out views into it.
constexpr std::array<char, 256> kRawWire = [] {
  std::array<char, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) table[byte] = static_cast<char>(byte);
  for (std::size_t byte = 0; byte < 0x20; ++byte) table[byte] = kRawControlStandIn[byte];
  table[kDeleteByte] = kRawControlStandIn[0x20];
  table[kBlankFF] = ' ';
  return table;
}();

}  // namespace

std::string_view GlyphOnWire(std::uint8_t byte, GlyphEncoding encoding) {
  if (encoding == GlyphEncoding::kUtf8) return pc::kCp437Utf8[byte].view();
  return {&kRawWire[byte], 1};
}

}  // namespace term
