// What the view says outside the PC's screen, read back through a terminal
// emulator where the layout matters and as bytes where the bytes do.
#include "term/view/notices.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/terminal_vterm.h"

namespace {

using terminal_testing::VirtualTerminal;

TEST(NoticeTest, TooSmallNoticeIsWrappedToTheWidth) {
  for (const int width : {70, 30, 20}) {
    SCOPED_TRACE("width " + std::to_string(width));
    const std::string message = "Plovendarquistrel needs a terminal of at least 80 columns by 24 rows; this one has " +
                                std::to_string(width) + " by 20. Please enlarge it.";
    VirtualTerminal terminal(width, 20);
    terminal.Feed("leftover text");
    std::array<char, 512> storage{};
    term::NoSink nowhere;
    term::AppendBuffer out(storage, nowhere);
    const int lines = term::AppendTooSmallNotice(width, 20, out);
    terminal.Feed(std::string(out.view()));
    // The rows, trimmed and joined by spaces, give back the message word for
    // word: a line too long for the width would have been broken mid-word.
    std::string joined;
    int used = 0;
    for (int row = 1; row <= terminal.Rows(); ++row) {
      std::string text = terminal.RowText(row);
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      ++used;
      if (!joined.empty()) joined += ' ';
      joined += text;
    }
    EXPECT_EQ(joined, message) << terminal.Dump();
    EXPECT_EQ(used, lines);
    EXPECT_EQ(terminal.RowText(1).substr(0, 17), "Plovendarquistrel");
  }
}

struct LineNoticeCase {
  std::string text;
  int columns;
  int row;
  std::string expected;
  term::CursorPlace back_to{};
};

TEST(NoticeTest, ALineNoticeGoesToItsRowInPlainColoursAndNeverReachesTheLastColumn) {
  const std::string long_text(100, 'x');
  const LineNoticeCase cases[] = {
      {"No key", 80, 25, "\x1b[25H\x1b[0mNo key\x1b[K"},
      {"No key", 80, 24, "\x1b[24H\x1b[0mNo key\x1b[K"},
      // Cut to one less than the width: on the bottom row a terminal that
      // wraps at once would scroll at the last column.
      {long_text, 80, 24, "\x1b[24H\x1b[0m" + std::string(79, 'x') + "\x1b[K"},
      {"abcdef", 6, 24, "\x1b[24H\x1b[0mabcde\x1b[K"},
      {"abcdef", 5, 24, "\x1b[24H\x1b[0mabcd\x1b[K"},
      // A terminal that says nothing sensible still gets a row and a letter.
      {"abcdef", 0, 0, "\x1b[1H\x1b[0ma\x1b[K"},
      {"abcdef", 1, -3, "\x1b[1H\x1b[0ma\x1b[K"},
      // A warning hands the cursor back to the field being typed in.
      {"No key", 80, 25, "\x1b[25H\x1b[0mNo key\x1b[K\x1b[4;24H", {24, 4}},
      {"No key", 80, 24, "\x1b[24H\x1b[0mNo key\x1b[K\x1b[H", {1, 1}},
  };
  for (const LineNoticeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, row " + std::to_string(c.row));
    std::array<char, 256> storage{};
    term::NoSink nowhere;
    term::AppendBuffer out(storage, nowhere);
    term::AppendLineNotice(c.text, c.columns, c.row, out, c.back_to);
    EXPECT_EQ(std::string(out.view()), c.expected);
  }
}

}  // namespace
