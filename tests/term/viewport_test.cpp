/*
 * Checks which part of the 25-row text screen a terminal of a given size shows, and which sizes
 * can show it at all. ScreenWith changes at most one cell in the last row of a blank screen, and
 * ViewportFor gets that screen with the terminal's size and whether the cursor is on that row. The
 * size limits are tested on their own through ShowsScreen.
 */
#include "term/view/viewport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each cell is two bytes, character then attribute; 0x07 is light grey on black.
pc::TextMemory BlankScreen() {
  pc::TextMemory text{};
  for (std::size_t at = 0; at < text.size(); at += 2) {
    text[at] = ' ';
    text[at + 1] = 0x07;
  }
  return text;
}

enum class LastRow { kBlank, kText, kColouredBlank, kBlankGlyph };

pc::TextMemory ScreenWith(LastRow last_row) {
  pc::TextMemory text = BlankScreen();
  // Byte offset of the cell's character, with its attribute one byte after.
  const std::size_t cell = pc::CellOffset(40, pc::kRows);
  switch (last_row) {
    case LastRow::kBlank:
      break;
    case LastRow::kText:
      text[cell] = 'x';
      break;
    case LastRow::kColouredBlank:  // a space, but on a blue background
      text[cell + 1] = 0x17;
      break;
    case LastRow::kBlankGlyph:  // NUL and 255 show no foreground either
      text[cell] = 0xFF;
      break;
  }
  return text;
}

struct ViewportCase {
  int columns;
  int rows;
  LastRow last_row;
  bool cursor_on_last_row;
  // First row shown, number of rows, number of columns: {2, 24, 80} shows rows 2 to 25.
  term::Viewport expected;
};

TEST(ViewportTest, TwentyFourRowsShowTheTopWhileTheLastRowIsBlankAndUnusedElseTheBottom) {
  // Extra rows are cut, 30 giving 25, while extra columns are kept, 132 staying 132. At 24 rows,
  // the cursor, text or a coloured background on the last row is each enough to move the view
  // down.
  const ViewportCase cases[] = {
      {80, 25, LastRow::kText, false, {1, 25, 80}},
      {80, 30, LastRow::kText, true, {1, 25, 80}},
      {132, 25, LastRow::kBlank, false, {1, 25, 132}},
      {80, 24, LastRow::kBlank, false, {1, 24, 80}},
      {80, 24, LastRow::kBlankGlyph, false, {1, 24, 80}},
      {100, 24, LastRow::kBlank, false, {1, 24, 100}},
      {80, 24, LastRow::kBlank, true, {2, 24, 80}},
      {80, 24, LastRow::kText, false, {2, 24, 80}},
      {80, 24, LastRow::kColouredBlank, false, {2, 24, 80}},
  };
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " last row " +
                 std::to_string(static_cast<int>(c.last_row)) + (c.cursor_on_last_row ? ", cursor there" : ""));
    EXPECT_EQ(term::ViewportFor(c.columns, c.rows, ScreenWith(c.last_row), c.cursor_on_last_row), c.expected);
  }
}

TEST(ViewportTest, AScreenNeedsEightyColumnsAndTwentyFourRows) {
  EXPECT_TRUE(term::ShowsScreen(80, 25));
  EXPECT_TRUE(term::ShowsScreen(80, 24));
  EXPECT_TRUE(term::ShowsScreen(200, 60));
  EXPECT_FALSE(term::ShowsScreen(79, 25));
  EXPECT_FALSE(term::ShowsScreen(80, 23));
  EXPECT_FALSE(term::ShowsScreen(0, 0));
}

}  // namespace
