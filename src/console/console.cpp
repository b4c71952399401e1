#include "console/console.h"

#include <algorithm>
#include <array>

#include "console/key_codes.h"

namespace console {

namespace {

using namespace key;

struct ConsoleState {
  pc::Machine* machine = nullptr;
  std::uint8_t attribute = 0;
  // The scan code of an extended key whose leading 0 NextKeyCode has returned.
  bool owes_scan = false;
  std::uint8_t owed_scan = 0;
  // The line input's buffer outlives each line: what was typed at each place
  // stays there, and Ctrl-D / Ctrl-F bring it back.
  std::array<char, kLineInputLimit> line{};
  std::size_t line_extent = 0;
};

ConsoleState state;

pc::Machine& M() { return *state.machine; }

// One byte through the teletype in the current attribute, which also fills a
// row that scrolls in.
void Output(std::uint8_t byte) { M().Teletype(byte, state.attribute); }

// Ctrl-Break is acted on here, at a key read or a console write.
void ActOnBreak() {
  if (!M().BreakPending()) return;
  M().FlushKeys();
  M().ClearBreak();
  for (const std::uint8_t byte : {std::uint8_t{'^'}, std::uint8_t{'C'}, kReturn, kLineFeed}) Output(byte);
  M().Exit(kBreakExitCode);
}

pc::Key ReadKey() {
  ActOnBreak();
  M().AwaitKeyOrBreak();
  ActOnBreak();
  return M().TakeKey();
}

void EraseLast(std::size_t& length) {
  if (length == 0) return;
  --length;
  for (const std::uint8_t byte : {kBackspace, std::uint8_t{' '}, kBackspace}) Output(byte);
}

void Store(std::size_t& length, char c) {
  if (length >= kLineInputLimit) return;
  state.line[length++] = c;
  state.line_extent = std::max(state.line_extent, length);
  Output(static_cast<std::uint8_t>(c));
}

bool RecallOne(std::size_t& length) {
  if (length >= state.line_extent) return false;
  Store(length, state.line[length]);
  return true;
}

}  // namespace

void Start(pc::Machine& machine) {
  state.machine = &machine;
  const std::size_t offset = pc::CellOffset(machine.CursorColumn(), machine.CursorRow());
  state.attribute = machine.Text()[offset + 1] & 0x7F;
}

pc::Machine& Pc() { return M(); }

void ResetState() { state = ConsoleState{}; }

void ClearScreen() {
  M().FillText(' ', state.attribute);
  M().SetCursor(1, 1);
}

void MoveCursor(int column, int row) {
  M().SetCursor(column, row);
}

void SetForeground(int colour) {
  if (colour >= 16) {
    state.attribute = static_cast<std::uint8_t>((state.attribute & 0x70) | (colour & 0x0F) | 0x80);
  } else {
    state.attribute = static_cast<std::uint8_t>((state.attribute & 0x70) | colour);
  }
}

void SetBackground(int colour) {
  state.attribute = static_cast<std::uint8_t>((state.attribute & 0x8F) | ((colour & 0x07) << 4));
}

std::uint8_t CurrentAttribute() { return state.attribute; }

void WriteText(std::string_view text) {
  ActOnBreak();
  for (const char c : text) Output(static_cast<std::uint8_t>(c));
}

void WriteLine() {
  ActOnBreak();
  Output(kReturn);
  Output(kLineFeed);
}

int CursorColumn() { return M().CursorColumn(); }
int CursorRow() { return M().CursorRow(); }

std::uint8_t NextKeyCode() {
  if (state.owes_scan) {
    ActOnBreak();
    state.owes_scan = false;
    return state.owed_scan;
  }
  const pc::Key key = ReadKey();
  if (key.character == 0) {
    state.owes_scan = true;
    state.owed_scan = key.scan;
  }
  return key.character;
}

// A pending Ctrl-Break counts as a key: the BIOS leaves a zero word in the buffer.
bool KeyWaiting() { return state.owes_scan || M().KeyAvailable() || M().BreakPending(); }

bool KeyWaiting(unsigned next_pass_ms) {
  return state.owes_scan || M().KeyAvailableBeforePalettePass(next_pass_ms) || M().BreakPending();
}

void DelayMs(unsigned ms) {
  if (ms > 0) M().WaitMs(ms);
}

void SetCursorShape(std::uint16_t shape) {
  M().SetCursorShape(shape);
}

void CopyToTextScreen(std::span<const std::uint8_t> image, std::size_t count) {
  count = std::min({count, image.size(), pc::kTextBytes});
  M().CopyToText(image.first(count));
}

void ReadLineInput(char* line, std::size_t& length, std::size_t capacity) {
  // The line input reads whole keystrokes; the rest of an extended key that
  // NextKeyCode began is part of a key it ignores.
  state.owes_scan = false;
  std::size_t typed = 0;
  for (;;) {
    const pc::Key key = ReadKey();
    const std::uint8_t c = key.character;
    if (c == kEnter) break;
    if (c == kBackspace || c == kCtrlS) {
      EraseLast(typed);
    } else if (c == kEsc || c == kCtrlA) {
      while (typed > 0) EraseLast(typed);
    } else if (c == kCtrlD) {
      RecallOne(typed);
    } else if (c == kCtrlF) {
      while (RecallOne(typed)) {
      }
    } else if (c >= 0x20) {
      Store(typed, static_cast<char>(c));
    }
  }
  Output(kReturn);
  Output(kLineFeed);
  length = std::min(typed, capacity);
  std::copy_n(state.line.begin(), length, line);
}

}  // namespace console
