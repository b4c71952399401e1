// The VGA's text colours: the DAC's 6-bit guns at 8 bits, an attribute byte
// taken apart, and a text colour through its palette register.
#include "pc/vga_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(VgaTextTest, SixBitLevelsScaleToEightBitsOnAll64Values) {
  for (unsigned v = 0; v < 64; ++v) {
    SCOPED_TRACE("v=" + std::to_string(v));
    // Exact rounding of v * 255 / 63; bit replication, (v << 2) | (v >> 4),
    // is one off at 11..15 and 48..52.
    EXPECT_EQ(pc::kSixToEightBit[v], std::lround(v * 255.0 / 63.0));
  }
  EXPECT_EQ(pc::kSixToEightBit[0], 0);
  EXPECT_EQ(pc::kSixToEightBit[21], 85);
  EXPECT_EQ(pc::kSixToEightBit[42], 170);
  EXPECT_EQ(pc::kSixToEightBit[63], 255);
  EXPECT_EQ(pc::kSixToEightBit[52], 210);
}

TEST(VgaTextTest, AttributeSplitsIntoForegroundBackgroundAndBlink) {
  struct Case {
    std::uint8_t attribute;
    pc::CellAttribute expected;
  };
  const Case cases[] = {
      {0x07, {7, 0, false}},   // DOS's light grey on black
      {0x17, {7, 1, false}},   // on blue: background is bits 4..6
      {0x1F, {15, 1, false}},  // white on blue: foreground keeps its bright bit
      {0x9E, {14, 1, true}},   // bit 7 is blink, not a bright background
      {0xF0, {0, 7, true}},
      {0x70, {0, 7, false}},
      {0x80, {0, 0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("attribute=" + std::to_string(c.attribute));
    EXPECT_EQ(pc::DecodeAttribute(c.attribute), c.expected);
  }
}

TEST(VgaTextTest, DacRegisterColourReadsTheRegistersTriple) {
  pc::DacTable dac{};
  dac[20 * 3] = 42;
  dac[20 * 3 + 1] = 21;
  dac[20 * 3 + 2] = 0;
  EXPECT_EQ(pc::DacRegisterColour(dac, 20), (pc::Rgb8{170, 85, 0}));
  EXPECT_EQ(pc::DacRegisterColour(dac, 19), (pc::Rgb8{0, 0, 0}));
}

TEST(VgaTextTest, ATextColourShowsItsPaletteRegistersDacRegister) {
  // Each register's guns set apart from every other's, so that reading the
  // wrong register cannot give the right colour.
  pc::DacTable dac{};
  for (std::size_t reg = 0; reg < 64; ++reg) {
    dac[reg * 3] = static_cast<std::uint8_t>(reg);
    dac[reg * 3 + 2] = static_cast<std::uint8_t>(63 - reg);
  }
  struct Case {
    std::uint8_t text_colour;
    std::uint8_t dac_register;
  };
  const Case cases[] = {
      {0, 0}, {1, 1}, {5, 5},
      {6, 20},  // brown: the one low colour that is not its own register
      {7, 7}, {8, 56}, {15, 63},
      {0x16, 20},  // only the low four bits name a text colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text colour " + std::to_string(c.text_colour));
    EXPECT_EQ(pc::TextColourRgb(dac, c.text_colour), pc::DacRegisterColour(dac, c.dac_register));
  }
  EXPECT_EQ(pc::TextColourRgb(pc::kBootDac, 6), (pc::Rgb8{0xAA, 0x55, 0x00}));
  EXPECT_EQ(pc::TextColourRgb(pc::kBootDac, 9), (pc::Rgb8{0x55, 0x55, 0xFF}));
}

}  // namespace
