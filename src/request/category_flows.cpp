#include "request/category_flows.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/key_codes.h"
#include "fader/fader.h"
#include "pc/cp437.h"
#include "request/details_form.h"
#include "request/prompt_bar.h"
#include "request/request_file.h"
#include "screens/closing_screen.h"
#include "screens/images.h"

namespace request {

namespace {

using namespace console::key;

console::FixedString<255> VgaOtherType;
int TypeSelection = 0;
bool FiledOnBoard = false;

// --- The VGA type selector.

constexpr pc::Cp437Literal kSelectorInstruction{
    "     Move Up [\x1E]  ∙  Move Down [\x1F]  ∙   Select Option [SpaceBar]  ∙   "};
static_assert(kSelectorInstruction.size == 70);
constexpr pc::Cp437Literal kMarker{"■"};
// Inside the "[ ]" in front of each type on the VGA form.
constexpr int kMarkerColumn = 49;
// The Other text starts one cell into the guide after "Other :".
constexpr int kOtherColumn = 61;
constexpr int kOtherRow = 11;

struct TypeEntry {
  int code;
  int marker_row;
  int above;  // where Up leads: no wrap-around at either end
  int below;
  std::string_view line;
};

constexpr std::array<TypeEntry, 3> kTypeEntries = {{
    {kTypeGif, 9, kTypeGif, kTypeRip, "Type of VGA: GIF"},
    {kTypeRip, 10, kTypeGif, kTypeOther, "Type of VGA: RIP"},
    // No space after the colon: the typed text follows it directly.
    {kTypeOther, 11, kTypeRip, kTypeOther, "Type of VGA:"},
}};

const TypeEntry& EntryFor(int selection) {
  for (const TypeEntry& entry : kTypeEntries) {
    if (entry.code == selection) return entry;
  }
  return kTypeEntries.front();
}

// Only these three codes mean anything to the selector; the rest, the 0 that
// leads an extended key included, are dropped.
std::uint8_t NextSelectorCode() {
  for (;;) {
    const std::uint8_t code = console::NextKeyCode();
    if (code == kSpace || code == kUp || code == kDown) return code;
  }
}

void AskOtherType() {
  console::SetCursorShape(console::CursorVisible);
  console::MoveCursor(kOtherColumn, kOtherRow);
  console::SetForeground(9);
  console::ReadLineInput(VgaOtherType);
  WriteRequestLine(EntryFor(kTypeOther).line, VgaOtherType);
  console::SetCursorShape(console::CursorHidden);
}

void ConfirmType(const TypeEntry& entry) {
  if (entry.code == kTypeOther) {
    AskOtherType();
  } else {
    WriteRequestLine(entry.line);
  }
}

// --- The Mod type question.

constexpr std::string_view kModInstruction =
    "           Enter type of Mod: Speed, Heavy, Techno, Etc...            ";
static_assert(kModInstruction.size() == 70);

void ModTypeQuestion() {
  console::FixedString<255> ModType;
  ShowInstruction(kModInstruction);
  console::MoveCursor(48, 9);
  // The one answer typed in light grey.
  console::SetForeground(7);
  console::SetBackground(0);
  console::SetCursorShape(console::CursorVisible);
  console::ReadLineInput(ModType);
  WriteRequestLine("Type of Mod: ", ModType);
  console::SetForeground(7);
  console::SetCursorShape(console::CursorHidden);
}

void NoQuestion() {}

// --- The three request flows differ only in these.

struct RequestForm {
  bool clear_first;
  const screens::ScreenImage* image;
  std::size_t image_bytes;
  std::uint16_t fade_in_ms;
  int first_info_column;
  int first_info_row;
  void (*question)();
  std::uint16_t fade_out_ms;
};

constexpr RequestForm kAnsiForm{
    .clear_first = false,
    .image = &screens::AnsiFormImage,
    .image_bytes = screens::kFullImageBytes,
    .fade_in_ms = 30,
    .first_info_column = 19,
    .first_info_row = 10,
    .question = NoQuestion,
    .fade_out_ms = 10,
};
constexpr RequestForm kVgaForm{
    .clear_first = false,
    .image = &screens::VgaFormImage,
    .image_bytes = screens::kFormTopBytes,
    .fade_in_ms = 20,
    .first_info_column = 5,
    .first_info_row = 10,
    .question = VgaTypeSelector,
    .fade_out_ms = 10,
};
constexpr RequestForm kModForm{
    .clear_first = true,
    .image = &screens::ModFormImage,
    .image_bytes = screens::kFormTopBytes,
    .fade_in_ms = 20,
    .first_info_column = 5,
    .first_info_row = 9,
    .question = ModTypeQuestion,
    .fade_out_ms = 20,
};

void RunRequestFlow(const RequestForm& form) {
  if (form.clear_first) console::ClearScreen();
  console::CopyToTextScreen(*form.image, form.image_bytes);
  fader::FadeIn(form.fade_in_ms);
  CreateRequestFile();
  DetailsForm(form.first_info_column, form.first_info_row);
  form.question();
  MarkRequestComplete();
  fader::FadeOut(form.fade_out_ms);
  screens::ClosingScreen(
      {.request_file = RequestFileName(), .filed_on_board = FiledOnBoard});
  fader::FadeIn(10);
  // Only now, with the closing screen on show, does the rest reach the disk
  // (or sooner, should the caller hang up in the fades: see CloseCompleteRequest).
  CloseRequestFile();
}

}  // namespace

void AnsiFlow() { RunRequestFlow(kAnsiForm); }
void VgaFlow() { RunRequestFlow(kVgaForm); }
void ModFlow() { RunRequestFlow(kModForm); }

void DemoPlaceholder() {
  console::ClearScreen();
  console::WriteText("Not Implicated Yet");
  console::WriteLine();
  fader::FadeIn(10);
  console::MoveCursor(1, 2);
  console::WriteText("Press A Key");
  console::NextKeyCode();
  console::SetCursorShape(console::CursorVisible);
}

void VgaTypeSelector() {
  console::SetCursorShape(console::CursorHidden);
  WritePromptBar(kSelectorInstruction);
  console::SetBackground(0);  // the foreground stays blue
  TypeSelection = kTypeGif;
  for (;;) {
    DrawTypeMarkers(TypeSelection);
    const std::uint8_t code = NextSelectorCode();
    const TypeEntry& entry = EntryFor(TypeSelection);
    if (code == kSpace) {
      ConfirmType(entry);
      return;
    }
    TypeSelection = code == kUp ? entry.above : entry.below;
  }
}

void DrawTypeMarkers(int selection) {
  console::SetForeground(7);
  for (const TypeEntry& entry : kTypeEntries) {
    console::MoveCursor(kMarkerColumn, entry.marker_row);
    console::WriteText(entry.code == selection ? kMarker.view() : std::string_view(" "));
  }
}

void SetFiledOnBoard(bool filed_on_board) { FiledOnBoard = filed_on_board; }

void ResetFlowState() {
  VgaOtherType = {};
  TypeSelection = 0;
  FiledOnBoard = false;
}

}  // namespace request

namespace request::state {

const console::FixedString<255>& VgaOtherType() { return request::VgaOtherType; }
int TypeSelection() { return request::TypeSelection; }

}  // namespace request::state
