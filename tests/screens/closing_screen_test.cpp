#include "screens/closing_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "pc/memory_machine.h"
#include "request/request_file.h"
#include "support/session.h"

namespace {

using testing_support::RowAsUtf8;

// A row as the screen shows it: the text, then spaces to column 80.
std::string Row(std::string_view utf8) {
  std::size_t glyphs = 0;
  for (const char c : utf8) glyphs += (c & 0xC0) != 0x80;
  return std::string(utf8) + std::string(80 - glyphs, ' ');
}

std::array<std::string, 10> ExpectedRows(std::string_view row4, std::string_view row5) {
  return {
      Row("This program has been produce by: Vantreel²"),
      Row("The Shitty Artwork was done by: Vantreel²"),
      Row("The idea came from the brilliant head of: Brimo"),
      Row(row4),
      Row(row5),
      Row(""),
      Row(" Cobalt Dreams - (555) 013-2870 (WHQ)"),
      Row(" Azure Underground - (555) 024-6155 "),
      Row(" Frozen Circuit - (555) 038-9402 "),
      Row(""),
  };
}

constexpr std::string_view kUploadThisFile = "U/L This file to one of these QUORX Member Boards: ";

// Rows 1 to 10 as expected, everything else blank, all of it light grey on black.
void ExpectClosingScreen(const pc::MemoryMachine& machine, const std::array<std::string, 10>& rows) {
  for (int row = 1; row <= pc::kRows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    EXPECT_EQ(RowAsUtf8(machine, row), row <= 10 ? rows[static_cast<std::size_t>(row - 1)] : Row(""));
    for (int column = 1; column <= pc::kColumns; ++column) {
      ASSERT_EQ(machine.AttributeAt(column, row), 0x07) << "column " << column;
    }
  }
  EXPECT_EQ(machine.CursorColumn(), 1);
  EXPECT_EQ(machine.CursorRow(), 11) << "below the last, empty line";
}

constexpr std::string_view kFiledHere = "No need to U/L it: the QUORX crew will find it here.";

TEST(ClosingScreen, NamesTheRequestFileAsTyped) {
  struct Case {
    std::string typed;
    bool filed_on_board;
    std::string row4;
    std::string_view row5;
  };
  const Case kCases[] = {
      {"AbcdefGHIJ12", false, "This program has created a file named: AbcdefGHIJ12.REQ", kUploadThisFile},  // 55 wide
      {"ABCDEFGHIJKLMNOP", false, "This program has created a file named: ABCDEFGHIJKL.REQ", kUploadThisFile},
      {"q", false, "This program has created a file named: q.REQ", kUploadThisFile},
      // Filed by the board: the name the caller chose, not the one in the spool.
      {"AbcdefGHIJ12", true, "Your request has been filed on this board as: AbcdefGHIJ12.REQ", kFiledHere},
      {"q", true, "Your request has been filed on this board as: q.REQ", kFiledHere},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("typed \"" + c.typed + (c.filed_on_board ? "\", filed on the board" : "\""));
    pc::MemoryMachine machine;
    testing_support::StartFromZero(machine);
    machine.Type(c.typed + "\r");
    request::CreateRequestFile();
    ASSERT_TRUE(request::RequestFileCreated());
    // Whatever colours and cursor the form left: the screen sets its own colours
    // and leaves the cursor shape to the end of the program.
    console::SetForeground(15);
    console::SetBackground(1);
    console::SetCursorShape(console::CursorHidden);

    screens::ClosingScreen({.request_file = request::RequestFileName(), .filed_on_board = c.filed_on_board});

    ExpectClosingScreen(machine, ExpectedRows(c.row4, c.row5));
    EXPECT_EQ(request::state::RequestName().view(), c.typed.substr(0, 12)) << "read, not changed";
    EXPECT_TRUE(machine.IsCursorHidden());
  }
}

TEST(ClosingScreen, WithoutARequestFileNamesNone) {
  pc::MemoryMachine machine;
  testing_support::StartFromZero(machine);
  // A name alone is not a file: only a created file is named. Here the name
  // is given but its create fails, which ends the run there.
  machine.MemoryFiles().FailCreate(pc::kDosAccessDenied);
  machine.Type("STALE\r");
  EXPECT_THROW(request::CreateRequestFile(), pc::ProcessEnd);
  ASSERT_EQ(request::state::RequestName().view(), "STALE");
  ASSERT_EQ(request::RequestFileName(), "");

  for (const bool filed_on_board : {false, true}) {
    SCOPED_TRACE(filed_on_board ? "on a board that files requests" : "left for upload");
    screens::ClosingScreen({.request_file = request::RequestFileName(), .filed_on_board = filed_on_board});

    ExpectClosingScreen(machine,
                        ExpectedRows("This program has created no file: no request was made.",
                                     "Run it again, then U/L the file to one of these QUORX Member Boards: "));
  }
}

TEST(ClosingScreen, EscapeInTheMenuEndsTheSessionOnIt) {
  pc::MemoryMachine machine;
  machine.Press(testing_support::kSpace).Press(testing_support::kEsc);

  EXPECT_EQ(testing_support::RunSession(machine), 0);

  ExpectClosingScreen(machine,
                      ExpectedRows("This program has created no file: no request was made.",
                                   "Run it again, then U/L the file to one of these QUORX Member Boards: "));
  EXPECT_EQ(machine.CursorShape(), console::CursorVisible);
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 0);
  EXPECT_TRUE(machine.ScriptFinished());
}

}  // namespace
