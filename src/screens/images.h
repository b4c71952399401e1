// The stored full-screen pictures: 23 rows of 80 cells, a character byte and an
// attribute byte a cell, in the layout of colour text memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/machine.h"

namespace screens {

inline constexpr int kImageRows = 23;
inline constexpr std::size_t kImageBytes = kImageRows * pc::kRowBytes;
using ScreenImage = std::array<std::uint8_t, kImageBytes>;

// How much of each picture its caller copies.
inline constexpr std::size_t kFullImageBytes = kImageBytes;
// The forms' top: rows 1 to 19 and the first 20 cells of row 20.
inline constexpr std::size_t kFormTopBytes = 19 * pc::kRowBytes + 20 * pc::kCellBytes;

extern const ScreenImage TitleImage;
extern const ScreenImage AnsiFormImage;
extern const ScreenImage VgaFormImage;
extern const ScreenImage ModFormImage;

}  // namespace screens
