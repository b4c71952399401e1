#include "screens/closing_screen.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "console/fixed_string.h"
#include "pc/cp437.h"

namespace screens {

namespace {

constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

constexpr pc::Cp437Literal kProducedBy{"This program has been produce by: Vantreel²"};
constexpr pc::Cp437Literal kArtworkBy{"The Shitty Artwork was done by: Vantreel²"};
constexpr std::string_view kIdeaBy = "The idea came from the brilliant head of: Brimo";

// Row 4 names the file after its lead-in; row 5 says what the caller does with it.
struct FileRows {
  std::string_view lead_in;
  std::string_view advice;
};

constexpr FileRows kLeftForUpload{
    .lead_in = "This program has created a file named: ",
    .advice = "U/L This file to one of these QUORX Member Boards: ",
};
// A door on a member board files the request itself: the name is still the one
// the caller chose, and there is nothing left to upload.
constexpr FileRows kFiledOnBoard{
    .lead_in = "Your request has been filed on this board as: ",
    .advice = "No need to U/L it: the QUORX crew will find it here.",
};

// After ESC in the menu nothing was asked and nothing was written, so the screen
// must not name a file; it says how to make one instead.
constexpr std::string_view kCreatedNoFile = "This program has created no file: no request was made.";
constexpr std::string_view kUploadAfterRerun = "Run it again, then U/L the file to one of these QUORX Member Boards: ";

struct MemberBoard {
  std::string_view name;
  std::string_view number;
  std::string_view ending;  // the headquarters is marked, the others end in a space
};

// clang-format off
constexpr std::array<MemberBoard, 3> kMemberBoards = {{
    {"Cobalt Dreams",     "(555) 013-2870", " (WHQ)"},
    {"Azure Underground", "(555) 024-6155", " "},
    {"Frozen Circuit",    "(555) 038-9402", " "},
}};
// clang-format on

using BoardLine = console::FixedString<79>;

// " NAME - NUMBER" and its ending, joined once at compile time so each board goes
// out as one piece of text.
constexpr BoardLine JoinBoardLine(const MemberBoard& board) {
  BoardLine line;
  for (const std::string_view piece : {std::string_view(" "), board.name, std::string_view(" - "), board.number,
                                       board.ending}) {
    for (const char c : piece) {
      if (!line.Append(c)) throw "a board line must fit on one row";
    }
  }
  return line;
}

constexpr std::array<BoardLine, kMemberBoards.size()> kBoardLines = [] {
  std::array<BoardLine, kMemberBoards.size()> lines{};
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = JoinBoardLine(kMemberBoards[i]);
  return lines;
}();

void WriteRow(std::string_view text) {
  console::WriteText(text);
  console::WriteLine();
}

// Rows 4 and 5: the file this run wrote and where it goes.
void WriteRequestFileRows(const ClosingNotice& notice) {
  if (notice.request_file.empty()) {
    WriteRow(kCreatedNoFile);
    WriteRow(kUploadAfterRerun);
    return;
  }
  const FileRows& rows = notice.filed_on_board ? kFiledOnBoard : kLeftForUpload;
  console::WriteText(rows.lead_in);
  WriteRow(notice.request_file);
  WriteRow(rows.advice);
}

}  // namespace

void ClosingScreen(const ClosingNotice& notice) {
  console::SetForeground(kLightGrey);
  console::SetBackground(kBlack);
  console::ClearScreen();
  WriteRow(kProducedBy);
  WriteRow(kArtworkBy);
  WriteRow(kIdeaBy);
  WriteRequestFileRows(notice);
  console::WriteLine();
  for (const BoardLine& line : kBoardLines) WriteRow(line);
  console::WriteLine();
}

}  // namespace screens
