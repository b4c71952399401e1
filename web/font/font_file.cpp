// Writes the font the web page draws with: the IBM VGA 8x16 glyphs of all 256
// characters as libansilove draws them for the picture export, so the page and
// docs/screens/ show the very same pixels. The file is laid out as a DOS .F16
// font (and the table INT 10h AX=1110h loads): 16 bytes a glyph, its top row
// first, the leftmost pixel in bit 7.
//
//   font_file OUTPUT
#include <cstdio>
#include <exception>
#include <fstream>

#include "export/render.h"
#include "web/page_screen.h"

namespace {

constexpr std::uint8_t kWhiteOnBlack = 0x0F;
constexpr std::uint8_t kWhite = 15;

// Every character once, from the top left, on an otherwise blank screen.
pc::TextMemory AllCharacters() {
  pc::TextMemory text{};
  for (std::size_t cell = 0; cell < text.size() / 2; ++cell) {
    text[cell * 2] = cell < 256 ? static_cast<std::uint8_t>(cell) : ' ';
    text[cell * 2 + 1] = kWhiteOnBlack;
  }
  return text;
}

web::Font ReadGlyphs(const pictures::ColourMap& pixels) {
  web::Font font{};
  for (int character = 0; character < 256; ++character) {
    const int left = (character % pc::kColumns) * pc::kCellWidth;
    const int top = (character / pc::kColumns) * pc::kCellHeight;
    for (int y = 0; y < pc::kCellHeight; ++y) {
      std::uint8_t bits = 0;
      for (int x = 0; x < pc::kCellWidth; ++x) {
        const auto at = static_cast<std::size_t>((top + y) * pc::kScreenWidth + left + x);
        if (pixels[at] == kWhite) bits = static_cast<std::uint8_t>(bits | (0x80u >> x));
      }
      font[static_cast<std::size_t>(character * pc::kCellHeight + y)] = bits;
    }
  }
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: font_file OUTPUT\n", stderr);
    return 2;
  }
  try {
    const web::Font font = ReadGlyphs(pictures::DrawScreen(AllCharacters()));
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(font.data()), static_cast<std::streamsize>(font.size()));
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "font_file: %s\n", failure.what());
    return 1;
  }
  return 0;
}
