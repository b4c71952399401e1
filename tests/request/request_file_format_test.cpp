// The request-file checker that the fuzzed runs rely on: it takes every file the
// format allows and refuses each way a file could be wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/request_file_format.h"

namespace {

using testing_support::RequestFileProblem;
using testing_support::RequestKind;

// Both tests build their files from these parts: a header, optional numbered info lines, the three
// contact lines and, for VGA and Mod, a closing type line. The checker answers with a problem
// text, and an empty text means the file is accepted. Its last argument tells a finished file from
// one that may still grow.
const std::string kHead = "Request\r\nBoard or Group Name : Example Board\r\n";
const std::string kTail = "Requested by: Sample\r\nReal Name: Pat Example\r\nVoice: 5550100199\r\n";

// Numbering starts at 1 and the length counts only the text after the label, so Info(2) gives "1:
// iiiii" and "2: iiiii", each ended with CR LF.
std::string Info(int count, std::size_t length = 5) {
  std::string lines;
  for (int i = 1; i <= count; ++i) lines += std::to_string(i) + ": " + std::string(length, 'i') + "\r\n";
  return lines;
}

TEST(RequestFileFormatTest, TakesEveryFileTheFormatAllows) {
  struct Case {
    RequestKind kind;
    std::string contents;
  };
  const std::string empty_answers = "Request\r\nBoard or Group Name : \r\nRequested by: \r\nReal Name: \r\nVoice: \r\n";
  // The long cases sit exactly on the limits: seven info lines of 60 characters and answers of
  // 126. The test below goes one past each, with 8, 61 and 127.
  const std::vector<Case> cases = {
      {RequestKind::kAnsi, kHead + Info(2) + kTail},
      {RequestKind::kAnsi, empty_answers},
      {RequestKind::kAnsi, kHead + Info(7, 60) + kTail},
      {RequestKind::kVga, kHead + kTail + "Type of VGA: GIF\r\n"},
      {RequestKind::kVga, kHead + kTail + "Type of VGA: RIP\r\n"},
      {RequestKind::kVga, kHead + kTail + "Type of VGA:PCX\r\n"},
      {RequestKind::kVga, empty_answers + "Type of VGA:\r\n"},
      {RequestKind::kMod, kHead + Info(1) + kTail + "Type of Mod: \r\n"},
      {RequestKind::kMod, "Request\r\nBoard or Group Name : " + std::string(126, '\xFA') + "\r\n" + kTail +
                              "Type of Mod: " + std::string(126, 'm') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    EXPECT_EQ(RequestFileProblem(c.contents, c.kind, true), "");
    // Every leading part is what an open file may hold.
    for (std::size_t cut = 0; cut < c.contents.size(); ++cut) {
      // Cuts run from the empty file to one byte short of the whole, so some fall between a CR and
      // its LF. A CR as the last byte must therefore pass here, though one followed by other text
      // is refused below.
      ASSERT_EQ(RequestFileProblem(c.contents.substr(0, cut), c.kind, false), "") << "cut at " << cut;
    }
  }
}

TEST(RequestFileFormatTest, RefusesEachWayAFileCouldBeWrong) {
  struct Case {
    const char* what;
    RequestKind kind;
    std::string contents;
    // False asks for a refusal even while the file is open, so the fault must be one that no
    // further text could mend.
    bool whole;
  };
  // The escape case splits its literal because a hex escape takes every hex digit after it:
  // joined, the "b" would become part of the number.
  const std::vector<Case> cases = {
      {"no first line", RequestKind::kAnsi, "Board or Group Name : x\r\n", false},
      {"an LF alone", RequestKind::kAnsi, "Request\n", false},
      {"a CR alone", RequestKind::kAnsi, "Request\rBoard", false},
      {"a gap in the numbers", RequestKind::kAnsi, kHead + "1: a\r\n3: c\r\n" + kTail, true},
      {"an empty info line", RequestKind::kAnsi, kHead + "1: \r\n" + kTail, true},
      {"eight info lines", RequestKind::kAnsi, kHead + Info(8) + kTail, true},
      {"an info line of 61", RequestKind::kAnsi, kHead + Info(1, 61) + kTail, true},
      {"an answer of 127", RequestKind::kAnsi, "Request\r\nBoard or Group Name : " + std::string(127, 'b'), false},
      {"a control code in an answer", RequestKind::kAnsi, "Request\r\nBoard or Group Name : a\x1b" "b\r\n", false},
      {"eleven digits", RequestKind::kAnsi, kHead + "Requested by: \r\nReal Name: \r\nVoice: 12345678901\r\n", true},
      {"a letter in the number", RequestKind::kAnsi, kHead + "Requested by: \r\nReal Name: \r\nVoice: 555a\r\n", true},
      {"lines out of order", RequestKind::kAnsi, kHead + "Real Name: x\r\nRequested by: y\r\nVoice: \r\n", true},
      {"a type line in an Ansi file", RequestKind::kAnsi, kHead + kTail + "Type of VGA: GIF\r\n", true},
      {"the Mod line in a VGA file", RequestKind::kVga, kHead + kTail + "Type of Mod: x\r\n", true},
      {"a VGA file without its type", RequestKind::kVga, kHead + kTail, true},
      {"a whole file cut short", RequestKind::kAnsi, kHead + "Requested by: x\r\n", true},
      {"a whole file without its last CR LF", RequestKind::kAnsi, (kHead + kTail).substr(0, 80), true},
      {"a line after the last", RequestKind::kMod, kHead + kTail + "Type of Mod: x\r\nType of Mod: y\r\n", false},
      {"another label", RequestKind::kAnsi, "Request\r\nBoard Name : x\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Any problem text passes, so a new case should hold a single fault, or another one could hide
    // a missing check.
    EXPECT_NE(RequestFileProblem(c.contents, c.kind, c.whole), "");
  }
}

}  // namespace
