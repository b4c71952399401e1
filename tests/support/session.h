// Running whole sessions of the program on the in-memory PC.
#pragma once

#include <string>

#include "pc/memory_machine.h"

namespace testing_support {

// Runs one session from zero-filled program state and returns its exit code.
int RunSession(pc::MemoryMachine& machine);
// Program state back to zero and the console bound to the machine, as a session
// begins, for tests that run a piece of the program on its own.
void StartFromZero(pc::MemoryMachine& machine);

// Common keys, as the keyboard BIOS delivers them.
inline constexpr pc::Key kEnter{13, 28};
inline constexpr pc::Key kEsc{27, 1};
inline constexpr pc::Key kSpace{32, 57};
inline constexpr pc::Key kBackspace{8, 14};
inline constexpr pc::Key kUp{0, 72};
inline constexpr pc::Key kDown{0, 80};
inline constexpr pc::Key kLeft{0, 75};
inline constexpr pc::Key kRight{0, 77};
inline constexpr pc::Key kHome{0, 71};
inline constexpr pc::Key kEnd{0, 79};
inline constexpr pc::Key kF1{0, 59};
inline constexpr pc::Key kAltD{0, 32};
inline constexpr pc::Key kTab{9, 15};

// A row of the screen with code page 437 bytes shown as UTF-8, for messages.
std::string RowAsUtf8(const pc::MemoryMachine& machine, int row);

}  // namespace testing_support
