#include "request/request_file.h"

#include <array>
#include <cstddef>
#include <span>

#include "console/console.h"
#include "request/io_check.h"
#include "request/prompt_bar.h"
#include "pc/decimal_digits.h"

namespace request {

namespace {

console::FixedString<12> RequestName;

constexpr std::size_t kBufferBytes = 128;
constexpr std::string_view kExtension = ".REQ";
constexpr std::string_view kLineEnd = "\r\n";
// The runtime's own number for a statement on a file that is not open; only a
// flow that writes before it creates, or after it closes, could see it.
constexpr pc::DosError kFileNotOpen = 103;

constexpr std::string_view kEmptyNameMessage =
    "                    You must type a filename : Ex = TALBOR            ";
static_assert(kEmptyNameMessage.size() == 70);

// The text file as the runtime keeps it: a handle, the output buffer that is
// handed to the system whole, and the error of the statement in progress. While
// an error is pending every further operation does nothing, and the test at the
// end of the statement ends the program.
struct TextFile {
  console::FixedString<decltype(RequestName)::kCapacity + kExtension.size()> name;
  pc::FileHandle handle = 0;
  bool open = false;
  bool created = false;
  bool complete = false;  // every answer written
  pc::DosError pending = pc::kDosOk;
  std::array<std::uint8_t, kBufferBytes> buffer{};
  std::size_t buffered = 0;
};

TextFile RequestFile;

void Fail(pc::DosError error) {
  if (RequestFile.pending == pc::kDosOk) RequestFile.pending = error;
}

bool Usable() {
  if (!RequestFile.open) Fail(kFileNotOpen);
  return RequestFile.pending == pc::kDosOk;
}

void HandOver() {
  if (!Usable() || RequestFile.buffered == 0) return;
  const auto block = std::span<const std::uint8_t>(RequestFile.buffer).first(RequestFile.buffered);
  RequestFile.buffered = 0;
  Fail(console::Pc().Files().Write(RequestFile.handle, block));
}

void Put(std::string_view text) {
  for (const char c : text) {
    if (!Usable()) return;
    RequestFile.buffer[RequestFile.buffered++] = static_cast<std::uint8_t>(c);
    if (RequestFile.buffered == kBufferBytes) HandOver();
  }
}

void PutNumber(unsigned number) { Put(pc::DecimalDigits(number).view()); }

// The input/output test at the end of a statement.
void Test(SourceLocation place) { CheckIo(RequestFile.pending, place); }

bool NameAccepted(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

void AskForName() {
  constexpr int kNameColumn = 24;
  constexpr int kNameRow = 4;
  // The whole line is read, though only its first 12 characters are the name,
  // so that a refused line's echo, which may run over the ".REQ" and on into the
  // next row, can be wiped to its end before the name is asked again.
  constexpr auto kBlankCells = [] {
    std::array<char, console::kLineInputLimit> cells{};
    cells.fill(' ');
    return cells;
  }();
  char line[console::kLineInputLimit];
  for (;;) {
    console::MoveCursor(kNameColumn, kNameRow);
    console::SetForeground(9);
    console::SetCursorShape(console::CursorVisible);
    std::size_t length = 0;
    console::ReadLineInput(line, length, sizeof line);
    RequestName.Assign(std::string_view(line, length));
    if (NameAccepted(RequestName)) return;
    ShowInstruction(kEmptyNameMessage);
    UseAnswerColours();
    console::MoveCursor(kNameColumn, kNameRow);
    console::WriteText(std::string_view(kBlankCells.data(), length));
  }
}

void Create(SourceLocation place = SourceLocation::current()) {
  Fail(console::Pc().Files().Create(RequestFile.name, RequestFile.handle));
  Test(place);
  RequestFile.open = true;
  RequestFile.created = true;
}

}  // namespace

void CreateRequestFile() {
  AskForName();
  RequestFile.name.Assign(RequestName);
  for (const char c : kExtension) RequestFile.name.Append(c);
  Create();
  WriteRequestLine("Request");
}

void WriteRequestLine(std::string_view label, std::string_view answer, SourceLocation place) {
  Put(label);
  Put(answer);
  Put(kLineEnd);
  Test(place);
}

void WriteNumberedRequestLine(unsigned number, std::string_view entry, SourceLocation place) {
  PutNumber(number);
  Put(": ");
  Put(entry);
  Put(kLineEnd);
  Test(place);
}

void CloseRequestFile(SourceLocation place) {
  HandOver();
  if (Usable()) {
    Fail(console::Pc().Files().Close(RequestFile.handle));
    RequestFile.open = false;
  }
  Test(place);
}

void MarkRequestComplete() { RequestFile.complete = RequestFile.open; }

void CloseCompleteRequest() {
  if (!RequestFile.complete || !RequestFile.open) return;
  HandOver();
  if (RequestFile.pending == pc::kDosOk) console::Pc().Files().Close(RequestFile.handle);
  RequestFile.open = false;
}

bool RequestFileCreated() { return RequestFile.created; }

std::string_view RequestFileName() { return RequestFile.created ? RequestFile.name.view() : std::string_view(); }

void ResetState() {
  RequestName = {};
  RequestFile = {};
}

}  // namespace request

namespace request::state {

const console::FixedString<12>& RequestName() { return request::RequestName; }

}  // namespace request::state
