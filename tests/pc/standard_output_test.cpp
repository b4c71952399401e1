// DOS standard output on the PC's screen: the same teletype as the console's
// writes, but each character keeps the attribute its cell already has.
#include <gtest/gtest.h>

#include "pc/memory_machine.h"

namespace {

TEST(StandardOutputTest, CharactersKeepTheirCellsAttributeAndControlsMoveOrBeep) {
  pc::MemoryMachine machine;
  // A cell is two bytes, the character and then its attribute, hence the + 1.
  machine.Text()[pc::CellOffset(3, 5) + 1] = 0x1E;
  machine.Text()[pc::CellOffset(4, 5) + 1] = 0x4F;
  machine.SetCursor(3, 5);
  // The a lands in column 3 and the b in column 4; the backspace steps back to 4 without erasing,
  // X overwrites the b, and the bell moves nothing, so the cursor ends at 5.
  machine.WriteStandardOutput("ab\x08X\x07");
  EXPECT_EQ(machine.TextAt(3, 5, 2), "aX");
  EXPECT_EQ(machine.AttributeAt(3, 5), 0x1E);
  EXPECT_EQ(machine.AttributeAt(4, 5), 0x4F);
  EXPECT_EQ(machine.BeepCount(), 1);
  EXPECT_EQ(machine.CursorColumn(), 5);
  machine.WriteStandardOutput("\n");
  EXPECT_EQ(machine.CursorRow(), 6);
  EXPECT_EQ(machine.CursorColumn(), 5) << "a line feed keeps the column";
  machine.WriteStandardOutput("\r\x08");
  EXPECT_EQ(machine.CursorColumn(), 1) << "backspace stops at column 1";
  // The record keeps the raw bytes in order, controls and the overwritten b included.
  EXPECT_EQ(machine.StandardOutput(), "ab\x08X\x07\n\r\x08");
}

TEST(StandardOutputTest, AWrapPastTheLastCellScrollsInTheBottomRightCellsAttribute) {
  pc::MemoryMachine machine;
  machine.Text()[pc::CellOffset(1, 1)] = 'T';
  machine.Text()[pc::CellOffset(80, 25) + 1] = 0x5A;
  machine.SetCursor(79, 25);
  // The y fills column 79 and the z column 80. Passing the last cell scrolls at once, so both are
  // found on row 24 and the cursor waits at column 1 of the new row 25.
  machine.WriteStandardOutput("yz");
  EXPECT_EQ(machine.CursorColumn(), 1);
  EXPECT_EQ(machine.CursorRow(), 25);
  EXPECT_EQ(machine.TextAt(79, 24, 2), "yz");
  EXPECT_EQ(machine.AttributeAt(80, 24), 0x5A) << "the written cell kept its attribute";
  EXPECT_EQ(machine.CharAt(1, 1), ' ') << "row 1 scrolled away";
  // The whole blank row takes 0x5A, though only the corner cell was given it.
  for (int column = 1; column <= pc::kColumns; ++column) {
    ASSERT_EQ(machine.CharAt(column, 25), ' ');
    ASSERT_EQ(machine.AttributeAt(column, 25), 0x5A) << "column " << column;
  }
}

TEST(StandardOutputTest, ALineFeedOnRowTwentyFiveScrollsToo) {
  pc::MemoryMachine machine;
  // The corner's attribute, not that of the cursor's cell in column 10, must fill the new row.
  machine.Text()[pc::CellOffset(80, 25) + 1] = 0x31;
  machine.SetCursor(10, 25);
  machine.WriteStandardOutput("\n");
  EXPECT_EQ(machine.CursorColumn(), 10);
  EXPECT_EQ(machine.CursorRow(), 25);
  EXPECT_EQ(machine.AttributeAt(80, 24), 0x31);
  EXPECT_EQ(machine.AttributeAt(1, 25), 0x31);
}

}  // namespace
