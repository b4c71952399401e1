// The PC's codes as the program reads them from NextKeyCode and the line input,
// and the control bytes the console's teletype acts on. An extended key arrives
// as 0 and then its scan code, so the arrows share their codes with capitals.
#pragma once

#include <cstdint>

#include "pc/keys.h"
#include "pc/machine.h"

namespace console::key {

// The teletype's own control bytes; the keys that type them share their codes.
using pc::teletype::kBackspace;
using pc::teletype::kBell;
using pc::teletype::kLineFeed;
inline constexpr std::uint8_t kReturn = pc::teletype::kCarriageReturn;
inline constexpr std::uint8_t kEnter = pc::teletype::kCarriageReturn;
static_assert(kEnter == pc::keys::kEnter.plain.key.character && kBackspace == pc::keys::kBackspace.plain.key.character);

inline constexpr std::uint8_t kCtrlA = pc::keys::CtrlWith('A').key.character;
inline constexpr std::uint8_t kCtrlD = pc::keys::CtrlWith('D').key.character;
inline constexpr std::uint8_t kCtrlF = pc::keys::CtrlWith('F').key.character;
inline constexpr std::uint8_t kCtrlS = pc::keys::CtrlWith('S').key.character;
inline constexpr std::uint8_t kEsc = pc::keys::kEsc.plain.key.character;
inline constexpr std::uint8_t kSpace = pc::keys::kSpace.plain.key.character;
inline constexpr std::uint8_t kUp = pc::keys::kUp.plain.key.scan;      // and "H"
inline constexpr std::uint8_t kDown = pc::keys::kDown.plain.key.scan;  // and "P"

}  // namespace console::key
