// The PC's codes as the program reads them from NextKeyCode and the line input,
// and the control bytes the console's teletype acts on. An extended key arrives
// as 0 and then its scan code, so the arrows share their codes with capitals.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace console::key {

// The teletype's own control bytes; the keys that type them share their codes.
using pc::teletype::kBackspace;
using pc::teletype::kBell;
using pc::teletype::kLineFeed;
inline constexpr std::uint8_t kReturn = pc::teletype::kCarriageReturn;
inline constexpr std::uint8_t kEnter = pc::teletype::kCarriageReturn;

inline constexpr std::uint8_t kCtrlA = 0x01;
inline constexpr std::uint8_t kCtrlD = 0x04;
inline constexpr std::uint8_t kCtrlF = 0x06;
inline constexpr std::uint8_t kCtrlS = 0x13;
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kSpace = 0x20;
inline constexpr std::uint8_t kUp = 72;    // Up's scan code, and "H"
inline constexpr std::uint8_t kDown = 80;  // Down's scan code, and "P"

}  // namespace console::key
