/*
 * Drives the console functions against a machine held in memory and checks the cells, attributes,
 * cursor, beeps and waits that result. The console functions are free functions that keep state
 * between calls, such as the current attribute, an owed scan code and the last line entered.
 * StartFromZero therefore has to tie them to a machine before a test uses them, and the fixture
 * does so in SetUp. Keys and breaks are scripted on the machine first, then a console call
 * consumes them. A call that ends the program throws pc::ProcessEnd, which Ending turns into an
 * exit code.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/memory_machine.h"
#include "support/session.h"

namespace {

using testing_support::kBackspace;
using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kEsc;

// SetUp runs before each test, so neither the console's state nor the cells of an earlier test
// carry over. A test that starts a machine of its own redirects the console to that one, and must
// then look at its own machine and not at machine_.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartFromZero(machine_);
  }

  // Runs a console operation that may end the process; returns the exit code or -2.
  template <typename F>
  int Ending(F f) {
    // Only ProcessEnd is caught; another exception goes on to the test framework and fails the
    // test. The value -2 says that the operation returned normally, which sets it apart from the
    // 255 expected of a break.
    try {
      f();
    } catch (const pc::ProcessEnd& end) {
      return end.exit_code;
    }
    return -2;
  }

  pc::MemoryMachine machine_;
};

TEST_F(ConsoleTest, StartTakesTheAttributeUnderTheCursorWithoutBlink) {
  pc::MemoryMachine machine;
  machine.SetCursor(10, 3);
  // The attribute is the byte after the character in a cell, hence the + 1. It has to be in place
  // before the start, which is why this test uses a fresh machine. Dropping the blink bit 80h
  // turns 9Eh into 1Eh.
  machine.Text()[pc::CellOffset(10, 3) + 1] = 0x9E;
  testing_support::StartFromZero(machine);
  EXPECT_EQ(console::CurrentAttribute(), 0x1E);
}

// A foreground below 16 replaces the low nibble and clears blink: 9Fh with colour 1 gives 11h.
// From 16 up the low four bits are the colour and blink is set: 17h with 25 gives 10h + 9 + 80h =
// 99h. A background changes only bits 4 to 6 and keeps blink: 0Fh with 9 uses 9 & 7 = 1 and gives
// 1Fh.
TEST_F(ConsoleTest, ColourRules) {
  struct Case {
    std::uint8_t start;
    bool foreground;
    int colour;
    std::uint8_t expected;
  };
  const std::vector<Case> cases = {
      {0x07, true, 9, 0x09},   {0x17, true, 15, 0x1F}, {0x9F, true, 1, 0x11},    // blink dropped below 16
      {0x07, true, 16, 0x80},  {0x17, true, 31, 0x9F}, {0x17, true, 25, 0x99},   // 16 up: low nibble + blink
      {0x07, false, 1, 0x17},  {0x8F, false, 7, 0xFF}, {0x0F, false, 9, 0x1F},   // background keeps 3 bits
      {0x7F, false, 0, 0x0F},  {0x0F, false, 15, 0x7F},
  };
  for (const Case& c : cases) {
    // The int conversion makes the trace show a number; a std::uint8_t would be printed as a
    // character.
    SCOPED_TRACE(testing::Message() << "start " << int(c.start) << (c.foreground ? " fg " : " bg ") << c.colour);
    // Byte 1 is the attribute of the top left cell, where the cursor is put next, so the start
    // picks it up as the current attribute.
    machine_.Text()[1] = c.start;
    machine_.SetCursor(1, 1);
    testing_support::StartFromZero(machine_);
    // Start drops blink; put it back for the cases that begin with it.
    if (c.start & 0x80) console::SetForeground(16 + (c.start & 0x0F));
    if (c.foreground) {
      console::SetForeground(c.colour);
    } else {
      console::SetBackground(c.colour);
    }
    EXPECT_EQ(console::CurrentAttribute(), c.expected);
  }
}

TEST_F(ConsoleTest, ClearScreenUsesTheCurrentAttributeAndHomesTheCursor) {
  console::SetForeground(9);
  console::SetBackground(1);
  console::MoveCursor(40, 12);
  console::ClearScreen();
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      // ASSERT stops at the first wrong cell, where EXPECT could report a failure for each cell of
      // the screen. The expected 19h is background 1 in the high nibble and foreground 9 in the
      // low one.
      ASSERT_EQ(machine_.CharAt(column, row), ' ');
      ASSERT_EQ(machine_.AttributeAt(column, row), 0x19);
    }
  }
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 1);
}

TEST_F(ConsoleTest, MoveCursorIgnoresOffScreenPositions) {
  console::MoveCursor(5, 6);
  // A move with one bad coordinate is dropped whole and not clamped: (81, 1) does not even take
  // the valid row 1, and the cursor stays at (5, 6).
  for (auto [column, row] : std::vector<std::pair<int, int>>{{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, 40}}) {
    console::MoveCursor(column, row);
    EXPECT_EQ(console::CursorColumn(), 5);
    EXPECT_EQ(console::CursorRow(), 6);
  }
  console::MoveCursor(80, 25);
  EXPECT_EQ(console::CursorColumn(), 80);
  EXPECT_EQ(console::CursorRow(), 25);
}

TEST_F(ConsoleTest, ControlCharactersMoveTheCursorOrBeep) {
  console::SetForeground(14);
  console::MoveCursor(3, 5);
  // a goes to column 3 and b to column 4. The backspace steps back to column 4 without erasing, X
  // overwrites the b, and 07h beeps without taking a cell, so the cursor ends at column 5.
  console::WriteText("ab\x08X\x07");
  EXPECT_EQ(machine_.TextAt(3, 5, 2), "aX");
  EXPECT_EQ(machine_.BeepCount(), 1);
  EXPECT_EQ(console::CursorColumn(), 5);
  console::WriteText("\x0A");
  EXPECT_EQ(console::CursorRow(), 6);
  EXPECT_EQ(console::CursorColumn(), 5) << "a line feed keeps the column";
  console::WriteText("\x0D");
  EXPECT_EQ(console::CursorColumn(), 1);
  console::WriteText("\x08\x08");
  EXPECT_EQ(console::CursorColumn(), 1) << "backspace stops at column 1";
  // Other control bytes show their glyphs.
  console::WriteText("\x1E\x01");
  EXPECT_EQ(machine_.CharAt(1, 6), 0x1E);
  EXPECT_EQ(machine_.CharAt(2, 6), 0x01);
  EXPECT_EQ(machine_.AttributeAt(1, 6), 0x0E);
}

TEST_F(ConsoleTest, WritePastColumn80WrapsAndPastRow25Scrolls) {
  console::MoveCursor(79, 24);
  // x and y fill columns 79 and 80 of row 24, z wraps to column 1 of row 25, and the cursor is
  // left at column 2. No scrolling happens yet.
  console::WriteText("xyz");
  EXPECT_EQ(machine_.TextAt(79, 24, 2), "xy");
  EXPECT_EQ(machine_.CharAt(1, 25), 'z');
  EXPECT_EQ(console::CursorColumn(), 2);
  EXPECT_EQ(console::CursorRow(), 25);

  console::MoveCursor(1, 1);
  console::WriteText("top");
  console::SetBackground(1);
  console::MoveCursor(80, 25);
  console::WriteText("!");  // the 80th cell of row 25: the screen moves up at once
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 25);
  // Both were written on row 25 and are found on row 24, which shows that the screen moved up by
  // exactly one row.
  EXPECT_EQ(machine_.CharAt(80, 24), '!');
  EXPECT_EQ(machine_.CharAt(1, 24), 'z');
  EXPECT_NE(machine_.TextAt(1, 1, 3), "top");
  for (int column = 1; column <= pc::kColumns; ++column) {
    ASSERT_EQ(machine_.CharAt(column, 25), ' ');
    ASSERT_EQ(machine_.AttributeAt(column, 25), 0x17) << "row 25 is blanked in the current attribute";
  }
}

TEST_F(ConsoleTest, WriteLineGoesToColumnOneOfTheNextRowAndScrollsAtTheBottom) {
  console::MoveCursor(30, 24);
  // From row 24 there is still a row below, so this only moves the cursor; the second call, from
  // row 25, has to scroll.
  console::WriteLine();
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 25);
  console::MoveCursor(1, 1);
  console::WriteText("gone");
  console::MoveCursor(30, 25);
  console::WriteLine();
  EXPECT_EQ(console::CursorRow(), 25);
  EXPECT_NE(machine_.TextAt(1, 1, 4), "gone");
}

// What is stored and what is shown are kept apart because the echo is not cut at the capacity:
// with room for 12, sixteen typed characters all appear on the screen but only the first 12 are
// stored.
struct LineCase {
  std::string name;
  std::vector<pc::Key> keys;  // Enter is added
  std::size_t capacity;
  std::string stored;
  std::string shown;  // row 10 from column 1, trailing spaces trimmed
};

// The cast goes through std::uint8_t because char may be signed, and a character such as E1h would
// otherwise be a negative value, which braces do not accept.
std::vector<pc::Key> Chars(std::string_view text) {
  std::vector<pc::Key> keys;
  for (char c : text) keys.push_back(pc::Key{static_cast<std::uint8_t>(c), 0});
  return keys;
}

std::vector<pc::Key> operator+(std::vector<pc::Key> a, const std::vector<pc::Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

TEST_F(ConsoleTest, ReadLineInputEditingKeys) {
  const pc::Key ctrl_a{1, 30}, ctrl_s{19, 31}, ctrl_d{4, 32}, ctrl_f{6, 33};
  // The recall keys copy from the line as it was, starting at the present length. After "abcd" and
  // three backspaces only "a" is left, and Ctrl-D brings back the b. After Esc and X the length is
  // 1, so Ctrl-F adds "bcd" and gives "Xbcd".
  const std::vector<LineCase> cases = {
      {"plain", Chars("hello"), 12, "hello", "hello"},
      {"backspace", Chars("helx") + std::vector{kBackspace} + Chars("lo"), 12, "hello", "hello"},
      {"ctrl-s erases like backspace", Chars("abc") + std::vector{ctrl_s}, 12, "ab", "ab"},
      {"backspace on empty line", std::vector{kBackspace} + Chars("x"), 12, "x", "x"},
      {"esc erases all", Chars("abc") + std::vector{kEsc} + Chars("d"), 12, "d", "d"},
      {"ctrl-a erases all", Chars("abc") + std::vector{ctrl_a}, 12, "", ""},
      {"extended keys and controls do nothing", Chars("a") + std::vector{kDown, testing_support::kF1, pc::keys::CtrlWith('B').key, testing_support::kTab} + Chars("b"), 12, "ab", "ab"},
      {"ctrl-d restores one character", Chars("abcd") + std::vector{kBackspace, kBackspace, kBackspace, ctrl_d}, 12, "ab", "ab"},
      {"ctrl-f restores the rest", Chars("abcd") + std::vector{kEsc, ctrl_f}, 12, "abcd", "abcd"},
      {"ctrl-f over a changed start", Chars("abcd") + std::vector{kEsc} + Chars("X") + std::vector{ctrl_f}, 12, "Xbcd", "Xbcd"},
      {"ctrl-d with nothing to restore", std::vector{ctrl_d, ctrl_f} + Chars("z"), 12, "z", "z"},
      {"kept to the capacity", Chars("ABCDEFGHIJKLMNOP"), 12, "ABCDEFGHIJKL", "ABCDEFGHIJKLMNOP"},
      {"characters from 80h are stored", Chars("\xE1\xFD\x7F"), 12, "\xE1\xFD\x7F", "\xE1\xFD\x7F"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine and a new start for each case, so that a line entered in one case cannot be
    // recalled by Ctrl-D or Ctrl-F in the next.
    pc::MemoryMachine machine;
    testing_support::StartFromZero(machine);
    for (const pc::Key key : c.keys) machine.Press(key);
    machine.Press(kEnter);
    console::MoveCursor(1, 10);
    char line[255];
    std::size_t length = 0;
    console::ReadLineInput(line, length, c.capacity);
    EXPECT_EQ(std::string(line, length), c.stored);
    EXPECT_EQ(Trimmed(machine.RowText(10)), c.shown);
    EXPECT_EQ(console::CursorColumn(), 1);
    EXPECT_EQ(console::CursorRow(), 11) << "Enter ends with a line end";
    EXPECT_TRUE(machine.ScriptFinished());
  }
}

TEST_F(ConsoleTest, ReadLineInputRecallsTheEarlierLineAcrossCalls) {
  const pc::Key ctrl_f{6, 33};
  // The second line begins with two typed characters, so Ctrl-F takes the first line from its
  // third character on: "FI" + "rst line".
  machine_.Type("first line\r").Type("FI").Press(ctrl_f).Press(kEnter);
  console::FixedString<60> first, second;
  console::ReadLineInput(first);
  console::ReadLineInput(second);
  EXPECT_EQ(first.view(), "first line");
  EXPECT_EQ(second.view(), "FIrst line");
}

TEST_F(ConsoleTest, ReadLineInputTakes126CharactersAndKeepsTheCapacity) {
  // Three limits meet here: 130 keys are typed, 126 are accepted and echoed, and 12 fit the
  // string.
  const std::string typed(130, 'k');
  machine_.Type(typed).Press(kEnter);
  console::MoveCursor(1, 2);
  console::FixedString<12> name;
  console::ReadLineInput(name);
  EXPECT_EQ(name.view(), std::string(12, 'k'));
  // 126 echoed: all of row 2 and 46 cells of row 3.
  EXPECT_EQ(machine_.RowText(2), std::string(80, 'k'));
  // Reading 47 cells and not 46 takes in the blank after the last echo, which proves that the
  // 127th character was not shown.
  EXPECT_EQ(machine_.TextAt(1, 3, 47), std::string(46, 'k') + " ");
  EXPECT_EQ(console::CursorRow(), 4);
}

TEST_F(ConsoleTest, ReadLineInputEchoesInTheCurrentAttributeAndScrollsAtTheBottom) {
  console::SetForeground(9);
  console::SetBackground(0);
  console::MoveCursor(1, 1);
  console::WriteText("first row");
  // An echo that runs past row 25 moves the screen up, like any other write.
  machine_.Type(std::string(85, 'e')).Press(kEnter);
  console::MoveCursor(1, 25);
  char line[126];
  std::size_t length = 0;
  console::ReadLineInput(line, length, sizeof line);
  // The first 80 characters fill row 25 and push it up to row 24, and the other five land on the
  // new row 25. Enter then scrolls once more, which leaves the two parts on rows 23 and 24.
  EXPECT_EQ(length, 85u);
  EXPECT_EQ(machine_.RowText(23), std::string(80, 'e'));
  EXPECT_EQ(machine_.TextAt(1, 24, 6), "eeeee ");
  EXPECT_EQ(machine_.AttributeAt(1, 23), 0x09);
  EXPECT_EQ(machine_.AttributeAt(5, 24), 0x09);
  EXPECT_NE(machine_.TextAt(1, 1, 9), "first row");
  EXPECT_EQ(console::CursorRow(), 25);
}

TEST_F(ConsoleTest, AFullLineTakesCharactersAgainAfterABackspace) {
  machine_.Type(std::string(126, 'a') + "b").Press(kBackspace).Type("cd").Press(kEnter);
  char line[126];
  std::size_t length = 0;
  console::ReadLineInput(line, length, sizeof line);
  ASSERT_EQ(length, 126u);
  EXPECT_EQ(std::string(line, 125), std::string(125, 'a'));
  EXPECT_EQ(line[125], 'c') << "the b was refused, the backspace made room for c, and d was refused";
}

TEST_F(ConsoleTest, BackspaceNeverGoesUpARow) {
  // The echo wrapped onto row 6; erasing stops at column 1 of that row.
  machine_.Type("abc").Press(kBackspace).Press(kBackspace).Press(kBackspace).Press(kEnter);
  // a and b take the last two cells of row 5 and c the first of row 6. The first backspace blanks
  // the c; the other two still shorten the line to nothing but have no cell on this row left to
  // erase.
  console::MoveCursor(79, 5);
  char line[20];
  std::size_t length = 0;
  console::ReadLineInput(line, length, 20);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(machine_.TextAt(79, 5, 2), "ab") << "the cells above stay as they were";
  EXPECT_EQ(machine_.CharAt(1, 6), ' ');
}

TEST_F(ConsoleTest, NextKeyCodeOwesTheScanCodeOfAnExtendedKey) {
  machine_.Press(kDown).Press(pc::keys::Typed('x'));
  // An extended key takes two reads: a 0 first, then its scan code, here 80. The owed code comes
  // before the next key, so x is read third.
  EXPECT_EQ(console::NextKeyCode(), 0);
  EXPECT_TRUE(console::KeyWaiting()) << "the owed scan code counts as a waiting key";
  EXPECT_EQ(console::NextKeyCode(), 80);
  EXPECT_EQ(console::NextKeyCode(), 'x');
  EXPECT_FALSE(console::KeyWaiting());
}

TEST_F(ConsoleTest, KeyWaitingOnlyLooks) {
  machine_.PressAt(0, pc::keys::Typed('q'));
  EXPECT_TRUE(console::KeyWaiting());
  EXPECT_TRUE(console::KeyWaiting());
  EXPECT_EQ(console::NextKeyCode(), 'q');
}

TEST_F(ConsoleTest, DelayMsWaitsOnTheClockAndZeroReturnsAtOnce) {
  console::DelayMs(0);
  console::DelayMs(25);
  // A single entry shows that the zero delay did not reach the machine's clock at all.
  EXPECT_EQ(machine_.Waits(), (std::vector<unsigned>{25}));
  EXPECT_EQ(machine_.NowMs(), 25u);
}

TEST_F(ConsoleTest, SetCursorShapeReachesTheMachine) {
  console::SetCursorShape(console::CursorHidden);
  EXPECT_TRUE(machine_.IsCursorHidden());
  console::SetCursorShape(console::CursorVisible);
  EXPECT_FALSE(machine_.IsCursorHidden());
  EXPECT_EQ(machine_.CursorShape(), 0x0506);
}

TEST_F(ConsoleTest, CtrlBreakAtAKeyReadWritesCaretCAndEndsWith255) {
  console::SetForeground(9);
  console::MoveCursor(10, 4);
  machine_.PressAt(0, pc::keys::Typed('a')).PressBreak();
  // The key typed before the break is still delivered; the break takes effect at the read after
  // it. The ^C goes out at the cursor in the current attribute, followed by a line end, which puts
  // the cursor at (1, 5).
  EXPECT_EQ(console::NextKeyCode(), 'a');
  EXPECT_EQ(Ending([] { console::NextKeyCode(); }), 255);
  EXPECT_EQ(machine_.TextAt(10, 4, 2), "^C");
  EXPECT_EQ(machine_.AttributeAt(10, 4), 0x09);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 5);
}

TEST_F(ConsoleTest, CtrlBreakActsAtTheNextWriteAndEmptiesTheKeyBuffer) {
  // The break comes at 5 ms and the z at 6 ms, both inside the 10 ms delay. Neither DelayMs nor
  // KeyWaiting ends the program; that is left to the next write, which puts out ^C in place of its
  // own text.
  machine_.BreakAt(5).PressAt(6, pc::keys::Typed('z'));
  console::DelayMs(10);  // the break and a key arrive while the program waits
  EXPECT_TRUE(console::KeyWaiting());
  EXPECT_EQ(Ending([] { console::WriteText("never shown"); }), 255);
  EXPECT_EQ(machine_.TextAt(1, 1, 2), "^C");
  EXPECT_FALSE(machine_.KeyAvailable()) << "the key typed after the break is gone";
  EXPECT_EQ(machine_.TextAt(3, 1, 5), "     ");
}

TEST_F(ConsoleTest, CtrlBreakDuringLineInput) {
  machine_.Type("abc").PressBreak();
  console::MoveCursor(24, 4);
  console::FixedString<12> name;
  EXPECT_EQ(Ending([&] { console::ReadLineInput(name); }), 255);
  // The three characters echoed before the break stay on the screen and ^C follows them directly,
  // at columns 27 and 28.
  EXPECT_EQ(machine_.TextAt(24, 4, 5), "abc^C");
}

}  // namespace
