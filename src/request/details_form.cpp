#include "request/details_form.h"

#include <string_view>

#include "console/console.h"
#include "request/phone_field.h"
#include "request/prompt_bar.h"
#include "request/request_file.h"
#include "request/source_location.h"

namespace request {

namespace {

console::FixedString<255> BoardName;
std::array<console::FixedString<60>, 7> InfoLines;
console::FixedString<255> Handle;
console::FixedString<255> RealName;

// A question answered by one typed line at a field of the form: its instruction,
// the field's first cell, and the label of its line in the request file. Every
// instruction ends in enough spaces to cover the text of the one before it.
struct TextQuestion {
  std::string_view instruction;
  int column;
  int row;
  std::string_view label;
};

constexpr TextQuestion kBoardQuestion{
    "                       Type the name of your board or group.        ", 22, 5, "Board or Group Name : "};
constexpr TextQuestion kHandleQuestion{
    "                                   Your Handle                          ", 57, 4, "Requested by: "};
constexpr TextQuestion kRealNameQuestion{
    "                                   Your Name                              ", 60, 5, "Real Name: "};
static_assert(kBoardQuestion.instruction.size() == 68);
static_assert(kHandleQuestion.instruction.size() == 72);
static_assert(kRealNameQuestion.instruction.size() == 74);

constexpr std::string_view kInfoLinesInstruction =
    "        Groups, Megs, BBS Numbers (Node1, Node2) Affils, Etc..       ";
static_assert(kInfoLinesInstruction.size() == 69);

constexpr std::string_view kPhoneInstruction =
    "              Your Daytime phone number where we can reach you at.       ";
static_assert(kPhoneInstruction.size() == 73);

// Every form shows the phone guide at the same place.
constexpr std::string_view kPhoneLabel = "Voice: ";
constexpr int kPhoneColumn = 63;
constexpr int kPhoneRow = 6;

void AskTextQuestion(const TextQuestion& question, console::FixedString<255>& answer,
                     SourceLocation place = SourceLocation::current()) {
  ShowInstruction(question.instruction);
  UseAnswerColours();
  console::MoveCursor(question.column, question.row);
  console::ReadLineInput(answer);
  WriteRequestLine(question.label, answer, place);
}

}  // namespace

void DetailsForm(int column, int row) {
  AskTextQuestion(kBoardQuestion, BoardName);
  InfoLinesField(column, row);
  AskTextQuestion(kHandleQuestion, Handle);
  AskTextQuestion(kRealNameQuestion, RealName);
  ShowInstruction(kPhoneInstruction);
  UseAnswerColours();
  PhoneField(kPhoneLabel, kPhoneColumn, kPhoneRow);
  console::SetForeground(7);
  console::SetBackground(0);
  console::SetCursorShape(console::CursorHidden);
}

void InfoLinesField(int column, int row) {
  ShowInstruction(kInfoLinesInstruction);
  UseAnswerColours();
  for (unsigned number = 1; number <= InfoLines.size(); ++number) {
    auto& entry = InfoLines[number - 1];
    console::MoveCursor(column, row);
    console::ReadLineInput(entry);
    // The first empty line ends the list; nothing is written for it.
    if (entry.empty()) return;
    ++row;
    WriteNumberedRequestLine(number, entry);
  }
}

void ResetDetailsState() {
  BoardName = {};
  InfoLines = {};
  Handle = {};
  RealName = {};
}

}  // namespace request

namespace request::state {

const console::FixedString<255>& BoardName() { return request::BoardName; }
const std::array<console::FixedString<60>, 7>& InfoLines() { return request::InfoLines; }
const console::FixedString<255>& Handle() { return request::Handle; }
const console::FixedString<255>& RealName() { return request::RealName; }

}  // namespace request::state
