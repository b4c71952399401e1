// The stored full-screen pictures: 23 rows of 80 cells, a character byte and an
// attribute byte a cell, in the layout of colour text memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace screens {

inline constexpr int kImageRows = 23;
inline constexpr std::size_t kImageBytes = 3680;
using ScreenImage = std::array<std::uint8_t, kImageBytes>;

// How much of each picture its caller copies.
inline constexpr std::size_t kFullImageBytes = 3680;  // all 23 rows
inline constexpr std::size_t kFormTopBytes = 3080;    // rows 1..19 and 20 cells of row 20

extern const ScreenImage TitleImage;
extern const ScreenImage AnsiFormImage;
extern const ScreenImage VgaFormImage;
extern const ScreenImage ModFormImage;

}  // namespace screens
