/*
 * Compares, crops, loads and saves screenshots held as plain RGB pixels. PNG files go through
 * libgd, pixel by pixel in both directions, and the gd image and the file handle are freed by
 * their owning pointers on each way out. Failures to open or decode come back as an empty optional
 * or false, not as exceptions.
 */
#include "realterm/image.h"

#include <gd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace realterm {

int ChannelDistance(Rgb a, Rgb b) {
  // The channels are not summed: (10,20,30) and (12,15,30) are 5 apart.
  return std::max({std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

double Luma(Rgb colour) { return 0.299 * colour.red + 0.587 * colour.green + 0.114 * colour.blue; }

std::string ToString(Rgb colour) {
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

Image Image::Crop(Rectangle area) const {
  const int left = std::clamp(area.x, 0, width_);
  const int top = std::clamp(area.y, 0, height_);
  // The right and bottom edges are clamped to no less than the left and top, so an area outside
  // the image gives an empty one. In an image 100 wide, x 90 with width 20 is cut to 10 pixels.
  const int right = std::clamp(area.x + area.width, left, width_);
  const int bottom = std::clamp(area.y + area.height, top, height_);
  Image part(right - left, bottom - top);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) part.Set(x - left, y - top, At(x, y));
  }
  return part;
}

Difference Compare(const Image& a, const Image& b) {
  Difference difference;
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    // Images of different sizes count as differing in all pixels of the larger, and the first
    // position stays at -1,-1.
    difference.pixels = std::max(a.Width() * a.Height(), b.Width() * b.Height());
    return difference;
  }
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.At(x, y) == b.At(x, y)) continue;
      // The count is tested before it goes up, so the position is stored for the first differing
      // pixel alone, in row order.
      if (difference.pixels++ == 0) {
        difference.first_x = x;
        difference.first_y = y;
      }
    }
  }
  return difference;
}

std::optional<Image> LoadPng(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return std::nullopt;
  std::unique_ptr<gdImage, void (*)(gdImagePtr)> png(gdImageCreateFromPng(file.get()), gdImageDestroy);
  if (!png) return std::nullopt;
  Image image(gdImageSX(png.get()), gdImageSY(png.get()));
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      // This gd call looks palette entries up, so palette and true-colour PNGs both give RGB;
      // alpha is dropped.
      const int pixel = gdImageGetTrueColorPixel(png.get(), x, y);
      image.Set(x, y, {gdTrueColorGetRed(pixel), gdTrueColorGetGreen(pixel), gdTrueColorGetBlue(pixel)});
    }
  }
  return image;
}

bool SavePng(const Image& image, const std::string& path) {
  std::unique_ptr<gdImage, void (*)(gdImagePtr)> png(gdImageCreateTrueColor(image.Width(), image.Height()),
                                                     gdImageDestroy);
  if (!png) return false;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const Rgb pixel = image.At(x, y);
      gdImageSetPixel(png.get(), x, y, gdTrueColor(pixel.red, pixel.green, pixel.blue));
    }
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return false;
  gdImagePng(png.get(), file.get());
  return true;
}

}  // namespace realterm
