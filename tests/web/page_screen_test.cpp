/*
 * Checks the steps from text-mode memory to pixels: colour conversion, cursor shape and blink
 * phase as plain functions of their input, then whole pictures drawn by a PageScreen. The drawing
 * tests change a MemoryMachine, call Draw with a time in milliseconds and a blinking flag, and
 * compare both the rectangle returned and the pixels in the picture. The screen compares each Draw
 * with the one before, so the calls in a test build on each other and their order matters.
 */
#include "web/page_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "pc/memory_machine.h"

namespace {

using web::CursorLines;
using web::Pixel;
using web::PixelRect;

// The casts keep the low byte of each shift: 0xAA5500 >> 8 is 0xAA55, which leaves 0x55 for green.
constexpr Pixel Rgb(std::uint32_t rgb) {
  return web::OpaquePixel(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                          static_cast<std::uint8_t>(rgb));
}

TEST(PageScreenColoursTest, TheBootDacGivesTheVgaTextColours) {
  const pc::MemoryMachine machine;
  const auto colours = web::TextColourPixels(machine.Dac());
  const struct {
    int colour;
    std::uint32_t rgb;
  } cases[] = {
      {0, 0x000000}, {1, 0x0000AA}, {4, 0xAA0000}, {6, 0xAA5500},  // brown, through DAC register 20
      {7, 0xAAAAAA}, {8, 0x555555}, {14, 0xFFFF55}, {15, 0xFFFFFF},
  };
  for (const auto& c : cases) EXPECT_EQ(colours[static_cast<std::size_t>(c.colour)], Rgb(c.rgb)) << "colour " << c.colour;
  // In memory a pixel is red, green, blue, alpha.
  const Pixel brown = colours[6];
  // Read through bytes, since shifts on the Pixel value would not show the order in memory.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&brown);
  EXPECT_EQ(bytes[0], 0xAA);
  EXPECT_EQ(bytes[1], 0x55);
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(bytes[3], 0xFF);
}

TEST(PageScreenCursorTest, TheVgaBiosStretchesTheCgaShape) {
  const struct {
    // The high byte is the start line, where bit 5 hides the cursor, and the low byte is the end
    // line. An end on the 8-line scale doubles to the lower of its two lines: 7 becomes 15, 6
    // becomes 13. A two-line shape stays two lines high, so 6 to 7 gives 14 to 15.
    std::uint16_t shape;
    std::optional<CursorLines> lines;
  } cases[] = {
      {0x0607, CursorLines{14, 15}},  // the BIOS's own underline
      {0x0506, CursorLines{12, 13}},  // the program's visible cursor
      {0x2607, std::nullopt},         // the program's hidden one
      {0x0007, CursorLines{1, 15}},   // a block
      {0x000D, CursorLines{0, 13}},   // already in the VGA's lines: as it is
      {0x0E0D, std::nullopt},         // starts below its end
      {0x1011, std::nullopt},         // below the cell
  };
  for (const auto& c : cases) EXPECT_EQ(web::CursorLinesOf(c.shape), c.lines) << std::hex << c.shape;
}

TEST(PageScreenCursorTest, BlinkingFollowsTheVgaFrames) {
  const double frame_ms = 1000 / web::kRefreshHz;
  const struct {
    // The cursor changes phase every 8 frames and characters every 16. Times half a frame in stay
    // clear of the boundaries, where rounding could tip the result.
    double frames;
    bool cursor_on, characters_on;
  } cases[] = {
      {0.5, true, true}, {7.5, true, true}, {8.5, false, true}, {15.5, false, true},
      {16.5, true, false}, {24.5, false, false}, {32.5, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::CursorPhaseOn(c.frames * frame_ms), c.cursor_on) << c.frames << " frames";
    EXPECT_EQ(web::CharacterPhaseOn(c.frames * frame_ms), c.characters_on) << c.frames << " frames";
  }
}

// A font in which every glyph row is its character's code, so that a cell's
// pixels tell which character was drawn.
web::Font CodeFont() {
  web::Font font{};
  // 'x' (78h) fills bytes 1920 to 1935, all with 78h.
  for (std::size_t at = 0; at < font.size(); ++at) font[at] = static_cast<std::uint8_t>(at / pc::kCellHeight);
  return font;
}

class PageScreenDrawTest : public ::testing::Test {
 protected:
  PageScreenDrawTest() {
    screen->SetFont(CodeFont());
    // Hidden, so that a cursor adds neither pixels nor cells to the rectangles unless a test asks
    // for one.
    machine.SetCursorShape(0x2607);
  }
  Pixel At(int x, int y) const { return screen->Picture()[static_cast<std::size_t>(y * pc::kScreenWidth + x)]; }
  // The 8 pixels of a cell's glyph row, as bits (1: foreground).
  unsigned RowBits(int column, int row, int line, Pixel foreground) const {
    // Columns and rows count from 1, pixels from 0. A pixel of any other colour than `foreground`
    // reads as 0, so a hidden glyph gives 0.
    unsigned bits = 0;
    for (int x = 0; x < 8; ++x) {
      if (At((column - 1) * 8 + x, (row - 1) * 16 + line) == foreground) bits |= 0x80u >> x;
    }
    return bits;
  }
  PixelRect Cell(int column, int row) const { return {(column - 1) * 8, (row - 1) * 16, 8, 16}; }

  pc::MemoryMachine machine;
  std::unique_ptr<web::PageScreen> screen = std::make_unique<web::PageScreen>();
  const Pixel kGrey = Rgb(0xAAAAAA);
  const Pixel kBlack = Rgb(0x000000);
};

TEST_F(PageScreenDrawTest, TheFirstDrawIsWholeAndLaterOnesOnlyWhatChanged) {
  machine.PutCell(3, 2, 0xC5, 0x07);
  EXPECT_EQ(screen->Draw(machine, 0, true), (PixelRect{0, 0, 640, 400}));
  for (int line = 0; line < 16; ++line) EXPECT_EQ(RowBits(3, 2, line, kGrey), 0xC5u) << "line " << line;
  EXPECT_EQ(At(0, 0), kBlack) << "a space of the code font is 20h: its first pixel is background";
  EXPECT_EQ(screen->Draw(machine, 1, true), PixelRect{}) << "nothing changed";
  machine.PutCell(80, 25, 'x', 0x1E);
  EXPECT_EQ(screen->Draw(machine, 2, true), Cell(80, 25));
  EXPECT_EQ(RowBits(80, 25, 0, Rgb(0xFFFF55)), unsigned{'x'});
  // Attribute 1Eh is yellow (14) on blue (1); x = 632 is where column 80 starts.
  EXPECT_EQ(At(639 - 7, 399), Rgb(0x0000AA)) << "'x' is 0111 1000: its first pixel is the blue background";
  machine.PutCell(1, 1, 'a', 0x07);
  machine.PutCell(80, 1, 'b', 0x07);
  EXPECT_EQ(screen->Draw(machine, 3, true), (PixelRect{0, 0, 640, 16})) << "one rectangle around both cells";
}

TEST_F(PageScreenDrawTest, ADacWriteRedrawsTheCellsOfTheColoursItChanged) {
  machine.PutCell(10, 10, 'R', 0x04);
  screen->Draw(machine, 0, true);
  pc::DacTable dac = machine.Dac();
  // Three bytes a register, so register 4 starts at byte 12. A gun has 6 bits: 21 of 63 is 55h of
  // FFh.
  dac[4 * 3] = 21;  // text colour 4 is DAC register 4: its red gun
  machine.WriteDac(dac);
  EXPECT_EQ(screen->Draw(machine, 1, true), Cell(10, 10));
  EXPECT_EQ(RowBits(10, 10, 0, Rgb(0x550000)), unsigned{'R'});
  // A fade to black changes every colour on the screen.
  machine.WriteDac(pc::DacTable{});
  EXPECT_EQ(screen->Draw(machine, 2, true), (PixelRect{0, 0, 640, 400}));
  // 'R' is 0101 0010, so its second pixel was foreground red until the fade.
  EXPECT_EQ(At(10 * 8 - 8 + 1, 9 * 16), kBlack);
}

TEST_F(PageScreenDrawTest, BlinkingCharactersBlinkUnlessBlinkingIsOff) {
  const double frame_ms = 1000 / web::kRefreshHz;
  machine.PutCell(2, 2, 'B', 0x87);
  screen->Draw(machine, 0.5 * frame_ms, true);
  EXPECT_EQ(RowBits(2, 2, 0, kGrey), unsigned{'B'});
  EXPECT_EQ(screen->Draw(machine, 20 * frame_ms, true), Cell(2, 2));
  EXPECT_EQ(RowBits(2, 2, 0, kGrey), 0u) << "hidden in the off phase";
  // Frame 20.5 is still in the off phase, so only the flag can bring the character back.
  EXPECT_EQ(screen->Draw(machine, 20.5 * frame_ms, false), Cell(2, 2));
  EXPECT_EQ(RowBits(2, 2, 0, kGrey), unsigned{'B'}) << "shown steadily without blinking";
}

TEST_F(PageScreenDrawTest, TheCursorIsTheCellsForegroundOnItsLines) {
  const double frame_ms = 1000 / web::kRefreshHz;
  // Character 0 has an empty glyph in the code font, so yellow pixels here can only be the
  // cursor's.
  machine.PutCell(5, 5, 0x00, 0x1E);
  machine.SetCursor(5, 5);
  machine.SetCursorShape(0x0607);
  screen->Draw(machine, 0.5 * frame_ms, true);
  const Pixel yellow = Rgb(0xFFFF55);
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(RowBits(5, 5, line, yellow), line >= 14 ? 0xFFu : 0u) << "line " << line;
  }
  EXPECT_EQ(screen->Draw(machine, 8.5 * frame_ms, true), Cell(5, 5)) << "its off phase";
  EXPECT_EQ(RowBits(5, 5, 15, yellow), 0u);
  EXPECT_EQ(screen->Draw(machine, 9.5 * frame_ms, false), Cell(5, 5)) << "steady without blinking";
  EXPECT_EQ(RowBits(5, 5, 15, yellow), 0xFFu);
  machine.SetCursor(6, 5);
  // Cells (5, 5) and (6, 5) start at x = 32 and x = 40, so together they are 16 pixels wide.
  EXPECT_EQ(screen->Draw(machine, 10 * frame_ms, false), (PixelRect{32, 64, 16, 16})) << "the cell it left, and its new one";
  EXPECT_EQ(RowBits(5, 5, 15, yellow), 0u);
  machine.SetCursorShape(0x2607);
  EXPECT_EQ(screen->Draw(machine, 11 * frame_ms, false), Cell(6, 5));
}

}  // namespace
