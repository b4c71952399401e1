/*
 * Turns a copy of text memory into a map of colour numbers, one per pixel, and that map into PNG
 * or GIF bytes. DrawScreen passes the text through a scratch file to libansilove, reads the
 * resulting PNG back with libgd and works out each pixel's text colour. The encoders then attach a
 * DAC as the palette, so one drawing can serve several palettes over the same text.
 */
#include "export/render.h"

#include <ansilove.h>
#include <gd.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/default_dac.h"
#include "pc/vga_text.h"

namespace pictures {

namespace {

struct ImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// Buffers from libgd's Ptr functions must go back through gdFree, not free or delete.
struct GdBytesDeleter {
  void operator()(void* bytes) const { gdFree(bytes); }
};

// Takes ownership before checking, so the buffer is released on the throwing path as well as after
// the copy.
Bytes TakeGdBytes(void* bytes, int size) {
  const std::unique_ptr<void, GdBytesDeleter> owned(bytes);
  if (bytes == nullptr || size <= 0) throw std::runtime_error("libgd could not encode a picture");
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  return Bytes(first, first + size);
}

// libansilove reads its input from a file; this one lives only while it does.
class ScratchFile {
 public:
  explicit ScratchFile(std::span<const std::uint8_t> bytes) {
    path_ = (std::filesystem::temp_directory_path() / "plovendarquistrel-screen-XXXXXX").string();
    // On success mkstemp has replaced the six X characters in path_ itself, so path_ then names
    // the file it created.
    const int fd = mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("cannot create a scratch file in " + path_);
    // A short write counts as a failure; the result is kept so that the descriptor is closed on
    // either outcome.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) throw std::runtime_error("cannot write the scratch file " + path_);
  }
  ~ScratchFile() { unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

class AnsiloveContext {
 public:
  AnsiloveContext() { ansilove_init(&context_, &options_); }
  ~AnsiloveContext() { ansilove_clean(&context_); }
  AnsiloveContext(const AnsiloveContext&) = delete;
  AnsiloveContext& operator=(const AnsiloveContext&) = delete;

  // The text memory as a .BIN without a SAUCE record: 80 columns of 8-pixel
  // cells (9 would make it 720 wide), the 80x25 IBM PC font, bit 7 as blink.
  Image Draw(const std::string& bin_path) {
    if (ansilove_loadfile(&context_, bin_path.c_str()) != 0) Fail();
    options_.columns = pc::kColumns;
    options_.bits = pc::kCellWidth;
    options_.font = ANSILOVE_FONT_CP437;
    options_.icecolors = false;
    if (ansilove_binary(&context_, &options_) != 0) Fail();
    // The PNG is decoded into an image of its own, so the result does not depend on this context's
    // buffer.
    Image image(gdImageCreateFromPngPtr(context_.png.length, context_.png.buffer));
    if (!image) throw std::runtime_error("libgd could not read libansilove's picture");
    return image;
  }

 private:
  [[noreturn]] void Fail() { throw std::runtime_error(std::string("libansilove: ") + ansilove_error(&context_)); }
  ansilove_ctx context_{};
  ansilove_options options_{};
};

bool SameColour(int pixel, pc::Rgb8 colour) {
  return gdTrueColorGetRed(pixel) == colour.red && gdTrueColorGetGreen(pixel) == colour.green &&
         gdTrueColorGetBlue(pixel) == colour.blue;
}

// Every pixel of a cell is its background or its foreground; which one is what
// the font decided, and all the recolouring needs.
void ReadCell(gdImagePtr drawn, const pc::TextMemory& text, int column, int row, ColourMap& pixels) {
  // libansilove draws in the colours of a PC that nobody has faded: the DAC
  // as the mode set leaves it.
  const pc::CellAttribute cell = pc::DecodeAttribute(text[pc::CellOffset(column + 1, row + 1) + 1]);
  const pc::Rgb8 background = pc::TextColourRgb(pc::kBootDac, cell.background);
  const pc::Rgb8 foreground = pc::TextColourRgb(pc::kBootDac, cell.foreground);
  for (int y = row * pc::kCellHeight; y < (row + 1) * pc::kCellHeight; ++y) {
    for (int x = column * pc::kCellWidth; x < (column + 1) * pc::kCellWidth; ++x) {
      const int pixel = gdImageGetTrueColorPixel(drawn, x, y);
      // The map runs row after row. The cell at column 2, row 1 covers x 16 to 23 and y 16 to 31,
      // so its first pixel is entry 16 * 640 + 16 = 10256.
      std::uint8_t& colour = pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)];
      // When a cell's foreground and background are the same colour, every pixel matches here, and
      // the number stored is the same either way.
      if (SameColour(pixel, background)) {
        colour = cell.background;
      } else if (SameColour(pixel, foreground)) {
        colour = cell.foreground;
      } else {
        throw std::runtime_error("libansilove drew a colour that is neither of its cell's: not the standard VGA colours");
      }
    }
  }
}

Image PaletteImage(const ColourMap& pixels, const pc::DacTable& dac) {
  Image image(gdImageCreate(pc::kScreenWidth, pc::kScreenHeight));
  if (!image) throw std::runtime_error("libgd could not make a picture");
  // Palette index i is text colour i, so the pixels are the colour map itself.
  for (std::uint8_t colour = 0; colour < pc::kTextColourRegister.size(); ++colour) {
    const pc::Rgb8 rgb = pc::TextColourRgb(dac, colour);
    // libgd hands out palette indexes in order from 0 and does not merge equal colours. That keeps
    // index and text colour equal even on a black fade pass, where several entries hold the same
    // RGB value.
    gdImageColorAllocate(image.get(), rgb.red, rgb.green, rgb.blue);
  }
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    for (int x = 0; x < pc::kScreenWidth; ++x) {
      gdImageSetPixel(image.get(), x, y, pixels[static_cast<std::size_t>(y * pc::kScreenWidth + x)]);
    }
  }
  return image;
}

constexpr int kPlayOnce = -1;   // no loop extension
constexpr int kLocalColours = 1;
constexpr int kNoGlobalColours = 0;

// GIF delays count hundredths of a second; rounds to the nearest, so 14 ms gives 1 and 15 ms gives
// 2.
int Centiseconds(unsigned ms) { return static_cast<int>((ms + 5) / 10); }

}  // namespace

ColourMap DrawScreen(const pc::TextMemory& text) {
  const ScratchFile bin(text);
  AnsiloveContext ansilove;
  const Image drawn = ansilove.Draw(bin.Path());
  // ReadCell takes the 640x400 grid for granted, so a picture of another size must be refused
  // before any cell is read.
  if (gdImageSX(drawn.get()) != pc::kScreenWidth || gdImageSY(drawn.get()) != pc::kScreenHeight) {
    throw std::runtime_error("libansilove drew " + std::to_string(gdImageSX(drawn.get())) + "x" +
                             std::to_string(gdImageSY(drawn.get())) + ", not 640x400");
  }
  ColourMap pixels(static_cast<std::size_t>(pc::kScreenWidth * pc::kScreenHeight));
  for (int row = 0; row < pc::kRows; ++row) {
    for (int column = 0; column < pc::kColumns; ++column) ReadCell(drawn.get(), text, column, row, pixels);
  }
  return pixels;
}

Bytes EncodePng(const ColourMap& pixels, const pc::DacTable& dac) {
  const Image image = PaletteImage(pixels, dac);
  int size = 0;
  void* bytes = gdImagePngPtr(image.get(), &size);
  return TakeGdBytes(bytes, size);
}

Bytes EncodeFadeGif(std::span<const FadeFrame> frames) {
  if (frames.empty()) throw std::runtime_error("no fade passes to animate");
  Bytes gif;
  int size = 0;
  // The libgd call in the argument sets size before this body runs, and the capture by reference
  // lets the body see that new value.
  const auto append = [&gif, &size](void* bytes) {
    const Bytes part = TakeGdBytes(bytes, size);
    gif.insert(gif.end(), part.begin(), part.end());
  };
  ColourMap pixels;
  const pc::TextMemory* drawn_text = nullptr;
  for (const FadeFrame& frame : frames) {
    // The text stands still during a fade; it is drawn again only if it moved.
    if (drawn_text == nullptr || *drawn_text != frame.text) pixels = DrawScreen(frame.text);
    // Points into the caller's frames instead of copying, so the next pass is compared with the
    // one just before it.
    drawn_text = &frame.text;
    const Image image = PaletteImage(pixels, frame.dac);
    // The header goes out once: TakeGdBytes refuses empty parts, so gif is no longer empty after
    // the first frame.
    if (gif.empty()) append(gdImageGifAnimBeginPtr(image.get(), &size, kNoGlobalColours, kPlayOnce));
    // Each frame carries its own palette, since the DAC is what changes during a fade. With no
    // previous image given, libgd stores the whole picture instead of just the changed area.
    append(gdImageGifAnimAddPtr(image.get(), &size, kLocalColours, 0, 0, Centiseconds(frame.ms), gdDisposalNone,
                                nullptr));
  }
  append(gdImageGifAnimEndPtr(&size));
  return gif;
}

}  // namespace pictures
