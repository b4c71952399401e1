#include "term/view/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/default_dac.h"
#include "term/view/glyphs.h"

namespace {

using term::Rgb8;

std::string Describe(Rgb8 c) {
  return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

TEST(TerminalColourTest, AnsiColoursArePcColoursInAnsiOrder) {
  // PC blue (1) is ANSI blue (4), PC red (4) is ANSI red (1), brown is yellow.
  EXPECT_EQ(term::kAnsiFromBios[1], 4);
  EXPECT_EQ(term::kAnsiFromBios[4], 1);
  EXPECT_EQ(term::kAnsiFromBios[6], 3);
  EXPECT_EQ(term::kAnsiFromBios[9], 12);
  const pc::DacTable& dac = pc::kBootDac;
  for (std::size_t colour = 0; colour < 16; ++colour) {
    SCOPED_TRACE("PC colour " + std::to_string(colour));
    const Rgb8 shown = pc::TextColourRgb(dac, static_cast<std::uint8_t>(colour));
    EXPECT_EQ(term::kAnsiColours[term::kAnsiFromBios[colour]], shown);
    // And each of the PC's 16 colours finds its own ANSI colour as the nearest.
    EXPECT_EQ(term::NearestAnsi16(shown), term::kAnsiFromBios[colour]);
  }
}

TEST(TerminalColourTest, NearestXterm256MindsTheUnevenCubeAndTheGreyRamp) {
  struct Case {
    Rgb8 colour;
    int expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, 16},
      {{255, 255, 255}, 231},
      {{0x00, 0x00, 0xAA}, 19},   // blue: 170 lies nearest 175, level 3
      {{0xAA, 0x55, 0x00}, 130},  // brown: 175, 95, 0
      {{0x5F, 0x87, 0xAF}, 67},   // exactly on the cube: 95, 135, 175
      {{47, 255, 255}, 51},       // below the midpoint of 0 and 95
      {{48, 255, 255}, 87},       // above it: the first step is 95, not 51
      {{48, 0, 0}, 233},          // but a dark colour may be nearer a grey
      {{0x55, 0x55, 0x55}, 240},  // dark grey is nearer grey 88 than cube 95
      {{0xAA, 0xAA, 0xAA}, 248},  // light grey is nearer grey 168 than cube 175
      {{128, 128, 128}, 244},     // exactly on the grey ramp
      {{8, 8, 8}, 232},
      {{238, 238, 238}, 255},
      {{250, 250, 250}, 231},     // past the last grey, white wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.colour));
    EXPECT_EQ(term::NearestXterm256(c.colour), c.expected);
  }
}

TEST(TerminalColourTest, NearestAnsi16ForColoursBetweenThePcOnes) {
  struct Case {
    Rgb8 colour;
    int expected;
  };
  const Case cases[] = {
      {{10, 10, 10}, 0},
      {{0, 0, 150}, 4},      // a faded blue stays blue
      {{150, 0, 0}, 1},      // a faded red stays red
      {{200, 200, 200}, 7},  // nearer light grey than white
      {{90, 90, 90}, 8},
      {{240, 240, 240}, 15},
      {{0x55, 0x55, 0xFF}, 12},
      {{0xFF, 0xFF, 0x55}, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.colour));
    EXPECT_EQ(term::NearestAnsi16(c.colour), c.expected);
  }
}

TEST(TerminalGlyphsTest, RawCodePage437SendsBytesAndPrintableStandInsForControls) {
  for (unsigned byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE("byte " + std::to_string(byte));
    const std::string_view wire = term::GlyphOnWire(static_cast<std::uint8_t>(byte), term::GlyphEncoding::kRawCp437);
    ASSERT_EQ(wire.size(), 1u);
    const auto sent = static_cast<unsigned char>(wire[0]);
    EXPECT_TRUE(sent >= 0x20 && sent != 0x7F) << "a control byte would reach the wire";
    EXPECT_NE(sent, 0xFF) << "a BBS link may take FFh for the telnet command byte";
    if (byte >= 0x20 && byte != 0x7F && byte != 0xFF) {
      EXPECT_EQ(sent, byte);
    }
  }
  // The menu's help bar uses the triangles.
  EXPECT_EQ(term::GlyphOnWire(0x1E, term::GlyphEncoding::kRawCp437), "^");
  EXPECT_EQ(term::GlyphOnWire(0x1F, term::GlyphEncoding::kRawCp437), "v");
}

TEST(TerminalGlyphsTest, Utf8SendsEachGlyphsUnicodeForm) {
  EXPECT_EQ(term::GlyphOnWire(0xE1, term::GlyphEncoding::kUtf8), "\xC3\x9F");      // ß
  EXPECT_EQ(term::GlyphOnWire(0x1E, term::GlyphEncoding::kUtf8), "\xE2\x96\xB2");  // ▲
  EXPECT_EQ(term::GlyphOnWire(0xDB, term::GlyphEncoding::kUtf8), "\xE2\x96\x88");  // █
  EXPECT_EQ(term::GlyphOnWire('A', term::GlyphEncoding::kUtf8), "A");
  EXPECT_EQ(term::GlyphOnWire(0x00, term::GlyphEncoding::kUtf8), " ");
}

}  // namespace
