// Running whole sessions of the program on the in-memory PC.
#pragma once

#include <string>

#include "app/driver.h"
#include "pc/keys.h"
#include "pc/memory_machine.h"

namespace testing_support {

// Runs one session from zero-filled program state and returns its exit code.
int RunSession(pc::MemoryMachine& machine, app::SessionSettings settings = {});
// Program state back to zero and the console bound to the machine, as a session
// begins, for tests that run a piece of the program on its own.
void StartFromZero(pc::MemoryMachine& machine);

// Common keys, as the keyboard BIOS delivers them.
inline constexpr pc::Key kEnter = pc::keys::kEnter.plain.key;
inline constexpr pc::Key kEsc = pc::keys::kEsc.plain.key;
inline constexpr pc::Key kSpace = pc::keys::kSpace.plain.key;
inline constexpr pc::Key kBackspace = pc::keys::kBackspace.plain.key;
inline constexpr pc::Key kUp = pc::keys::kUp.plain.key;
inline constexpr pc::Key kDown = pc::keys::kDown.plain.key;
inline constexpr pc::Key kLeft = pc::keys::kLeft.plain.key;
inline constexpr pc::Key kRight = pc::keys::kRight.plain.key;
inline constexpr pc::Key kHome = pc::keys::kHome.plain.key;
inline constexpr pc::Key kEnd = pc::keys::kEnd.plain.key;
inline constexpr pc::Key kF1 = pc::keys::kF1.plain.key;
inline constexpr pc::Key kAltD = pc::keys::AltWith('d').key;
inline constexpr pc::Key kTab = pc::keys::kTab.plain.key;

// A row of the screen with code page 437 bytes shown as UTF-8, for messages.
std::string RowAsUtf8(const pc::MemoryMachine& machine, int row);

}  // namespace testing_support
