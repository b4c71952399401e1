// A screenshot: 8-bit RGB pixels, row by row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace realterm {

struct Rgb {
  int red = 0, green = 0, blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The largest difference of one channel: how far two colours are as a
// terminal's rounding moves them (one step of 8 bits, or 255/65535 scaling).
int ChannelDistance(Rgb a, Rgb b);
// Perceived brightness, 0..255 (Rec. 601 weights).
double Luma(Rgb colour);
std::string ToString(Rgb colour);

struct Rectangle {
  int x = 0, y = 0, width = 0, height = 0;
};

class Image {
 public:
  Image() = default;
  Image(int width, int height) : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height)) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * width_ + x)]; }
  void Set(int x, int y, Rgb colour) { pixels_[static_cast<std::size_t>(y * width_ + x)] = colour; }
  // The part inside `area`, clipped to the image.
  Image Crop(Rectangle area) const;
  friend bool operator==(const Image&, const Image&) = default;

 private:
  int width_ = 0, height_ = 0;
  std::vector<Rgb> pixels_;
};

// How many pixels differ between two images of one size, and the first of them.
struct Difference {
  int pixels = 0;
  int first_x = -1, first_y = -1;
};
Difference Compare(const Image& a, const Image& b);

// A PNG file, as a browser's screenshot is saved (read with libgd).
std::optional<Image> LoadPng(const std::string& path);
// A failing test leaves its screenshots as PNG files for a person to look at.
bool SavePng(const Image& image, const std::string& path);

}  // namespace realterm
