// The DAC as the video BIOS leaves it after setting 80x25 colour text mode.
// Registers 0..63 hold the EGA-compatible table: register bits 5..0 are r g b R G B,
// where R/G/B (bits 2..0) add 42 to their gun and r/g/b (bits 5..3) add 21.
// Registers 64..255 are not loaded by the mode set and read as zero.
#pragma once

#include <array>
#include <cstdint>

#include "pc/dac_table.h"

namespace pc {

struct Rgb6 {
  std::uint8_t red, green, blue;  // 0..63 each
};

// clang-format off
inline constexpr std::array<Rgb6, 64> kModeThreeDac = {{
    { 0,  0,  0}, //  0 black
    { 0,  0, 42}, //  1 blue
    { 0, 42,  0}, //  2 green
    { 0, 42, 42}, //  3 cyan
    {42,  0,  0}, //  4 red
    {42,  0, 42}, //  5 magenta
    {42, 42,  0}, //  6
    {42, 42, 42}, //  7 light grey
    { 0,  0, 21}, //  8
    { 0,  0, 63}, //  9
    { 0, 42, 21}, // 10
    { 0, 42, 63}, // 11
    {42,  0, 21}, // 12
    {42,  0, 63}, // 13
    {42, 42, 21}, // 14
    {42, 42, 63}, // 15
    { 0, 21,  0}, // 16
    { 0, 21, 42}, // 17
    { 0, 63,  0}, // 18
    { 0, 63, 42}, // 19
    {42, 21,  0}, // 20 brown (text colour 6)
    {42, 21, 42}, // 21
    {42, 63,  0}, // 22
    {42, 63, 42}, // 23
    { 0, 21, 21}, // 24
    { 0, 21, 63}, // 25
    { 0, 63, 21}, // 26
    { 0, 63, 63}, // 27
    {42, 21, 21}, // 28
    {42, 21, 63}, // 29
    {42, 63, 21}, // 30
    {42, 63, 63}, // 31
    {21,  0,  0}, // 32
    {21,  0, 42}, // 33
    {21, 42,  0}, // 34
    {21, 42, 42}, // 35
    {63,  0,  0}, // 36
    {63,  0, 42}, // 37
    {63, 42,  0}, // 38
    {63, 42, 42}, // 39
    {21,  0, 21}, // 40
    {21,  0, 63}, // 41
    {21, 42, 21}, // 42
    {21, 42, 63}, // 43
    {63,  0, 21}, // 44
    {63,  0, 63}, // 45
    {63, 42, 21}, // 46
    {63, 42, 63}, // 47
    {21, 21,  0}, // 48
    {21, 21, 42}, // 49
    {21, 63,  0}, // 50
    {21, 63, 42}, // 51
    {63, 21,  0}, // 52
    {63, 21, 42}, // 53
    {63, 63,  0}, // 54
    {63, 63, 42}, // 55
    {21, 21, 21}, // 56 dark grey (text colour 8)
    {21, 21, 63}, // 57 light blue (9)
    {21, 63, 21}, // 58 light green (10)
    {21, 63, 63}, // 59 light cyan (11)
    {63, 21, 21}, // 60 light red (12)
    {63, 21, 63}, // 61 light magenta (13)
    {63, 63, 21}, // 62 yellow (14)
    {63, 63, 63}, // 63 white (15)
}};
// clang-format on

// The same DAC as the 768 bytes a block write loads: what a machine boots with.
inline constexpr DacTable kBootDac = [] {
  DacTable dac{};
  for (std::size_t reg = 0; reg < kModeThreeDac.size(); ++reg) {
    dac[reg * 3 + 0] = kModeThreeDac[reg].red;
    dac[reg * 3 + 1] = kModeThreeDac[reg].green;
    dac[reg * 3 + 2] = kModeThreeDac[reg].blue;
  }
  return dac;
}();

// The attribute controller's palette registers in mode 3: text colour -> DAC register.
inline constexpr std::array<std::uint8_t, 16> kTextColourRegister = {
    0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace pc
