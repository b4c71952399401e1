// Console services: the text screen, the keyboard, the millisecond wait and the
// cursor, as the rest of the program uses them. One machine is bound at start;
// every operation works on it. Positions are 1-based over the whole 80x25 screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/fixed_string.h"
#include "pc/machine.h"

namespace console {

inline constexpr std::uint16_t CursorHidden = 0x2607;
inline constexpr std::uint16_t CursorVisible = 0x0506;

// The longest line ReadLineInput takes.
inline constexpr std::size_t kLineInputLimit = 126;

// The exit code of a run Ctrl-Break ended.
inline constexpr int kBreakExitCode = 255;

// Binds the machine and starts the services: the current attribute becomes the
// one under the cursor, without blink.
void Start(pc::Machine& machine);
// The bound machine, for the other services of the PC (DAC, files, exit).
pc::Machine& Pc();
// Forgets everything from an earlier session.
void ResetState();

void ClearScreen();
void MoveCursor(int column, int row);
void SetForeground(int colour);
void SetBackground(int colour);
std::uint8_t CurrentAttribute();
void WriteText(std::string_view text);
void WriteLine();
int CursorColumn();
int CursorRow();
std::uint8_t NextKeyCode();
bool KeyWaiting();
// The same look between two passes of a fade: if no key waits, the caller
// changes only the palette before its next DelayMs(next_pass_ms) has ended.
bool KeyWaiting(unsigned next_pass_ms);
void DelayMs(unsigned ms);
void SetCursorShape(std::uint16_t shape);
void CopyToTextScreen(std::span<const std::uint8_t> image, std::size_t count);

// One edited line into `line`, at most `capacity` characters kept.
void ReadLineInput(char* line, std::size_t& length, std::size_t capacity);

template <std::size_t Capacity>
void ReadLineInput(FixedString<Capacity>& text) {
  char line[Capacity];
  std::size_t length = 0;
  ReadLineInput(line, length, Capacity);
  text.Assign(std::string_view(line, length));
}

}  // namespace console
