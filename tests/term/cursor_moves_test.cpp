// The cursor moves the renderer chooses from: each the fewest bytes, and each
// landing where it was meant to on a real terminal emulator.
#include "term/view/cursor_moves.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/terminal_vterm.h"

namespace {

using term::CursorPlace;
using terminal_testing::VirtualTerminal;

std::string Describe(CursorPlace from, CursorPlace to) {
  return "from (" + std::to_string(from.column) + "," + std::to_string(from.row) + ") to (" +
         std::to_string(to.column) + "," + std::to_string(to.row) + ")";
}

struct MoveCase {
  CursorPlace from;
  CursorPlace to;
  bool column_absolute;
  std::string expected;
};

TEST(CursorMovesTest, EachMoveIsTheShortestOfItsKinds) {
  const MoveCase cases[] = {
      // Nothing known: CUP, in its short forms at column 1.
      {{0, 0}, {5, 3}, true, "\x1b[3;5H"},
      {{0, 0}, {1, 1}, true, "\x1b[H"},
      {{0, 0}, {1, 7}, true, "\x1b[7H"},
      // Along the row: CUF, a backspace, CUB.
      {{10, 5}, {11, 5}, true, "\x1b[C"},
      {{10, 5}, {19, 5}, true, "\x1b[9C"},
      {{10, 5}, {20, 5}, true, "\x1b[10C"},
      {{10, 5}, {9, 5}, true, "\b"},
      {{10, 5}, {7, 5}, true, "\x1b[3D"},
      // Down one is a bare line feed, up is CUU.
      {{10, 5}, {10, 6}, true, "\n"},
      {{10, 5}, {10, 4}, true, "\x1b[A"},
      {{10, 5}, {10, 9}, true, "\x1b[4B"},
      // The start of the next row: a line feed and a carriage return, also
      // where the column is not known (after a glyph in the last column).
      {{10, 5}, {1, 6}, true, "\n\r"},
      {{0, 5}, {1, 6}, true, "\n\r"},
      {{0, 5}, {3, 5}, false, "\r\x1b[2C"},
      // Far back along the row: CHA where the terminal has it, else CR and CUF.
      {{70, 5}, {2, 5}, true, "\x1b[2G"},
      {{70, 5}, {2, 5}, false, "\r\x1b[C"},
      // A row not known: only CUP will do.
      {{10, 0}, {10, 6}, true, "\x1b[6;10H"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(Describe(c.from, c.to));
    EXPECT_EQ(std::string(term::CheapestMove(c.from, c.to, c.column_absolute).view()), c.expected);
  }
}

TEST(CursorMovesTest, EveryMoveLandsWhereItWasMeantToAndCostsNoMoreThanCup) {
  std::mt19937 random(17);
  std::uniform_int_distribution<int> column(1, 80);
  std::uniform_int_distribution<int> row(1, 25);
  VirtualTerminal terminal(80, 25);
  for (int trial = 0; trial < 2000; ++trial) {
    const CursorPlace from{column(random), row(random)};
    const CursorPlace to{trial % 7 == 0 ? 1 : column(random), trial % 5 == 0 ? from.row : row(random)};
    const bool column_absolute = trial % 2 == 0;
    SCOPED_TRACE(Describe(from, to));
    const term::Move move = term::CheapestMove(from, to, column_absolute);
    EXPECT_LE(move.size(), term::Absolute(to.column, to.row).size());
    terminal.Feed(term::Absolute(from.column, from.row).view());
    terminal.Feed(move.view());
    ASSERT_EQ(terminal.CursorColumn(), to.column);
    ASSERT_EQ(terminal.CursorRow(), to.row);
  }
}

// The renderer weighs a move by CsiBytes before building it (to tell a gap
// written over from a jump), so the count must be what AddCsi builds,
// across each change in the number of digits.
TEST(CursorMovesTest, CsiBytesCountsWhatAddCsiBuilds) {
  for (const int n : {1, 2, 9, 10, 11, 99, 100, 101, 999, 1000, 12345}) {
    SCOPED_TRACE(n);
    term::Move move;
    move.AddCsi(static_cast<unsigned>(n), 'C');
    EXPECT_EQ(term::CsiBytes(n), move.size());
  }
}

}  // namespace
