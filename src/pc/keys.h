// The PC's keys as its keyboard BIOS stores them: for each key, the keystroke
// (character code and scan code) INT 16h hands out alone and with Shift, Ctrl
// and Alt held, and the US keyboard's scan code for each printable character.
// The charts follow the layout of the BIOS's own keystroke tables. Whatever
// feeds the PC keys (a terminal's decoder, a web page, a script) reads them here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/machine.h"

namespace pc::keys {

// A keystroke as the BIOS stores it, and whether INT 16h service 00h hands it out.
// The basic service predates the 101-key keyboard and throws away the keystrokes
// added with it (scan codes above 84h, and Alt combinations the BIOS stores with
// AL=F0h); only the enhanced service 10h returns those.
struct Keystroke {
  Key key;
  bool basic = true;
  constexpr std::optional<Key> Delivered() const { return basic ? std::optional<Key>(key) : std::nullopt; }
};

// A key with a character code ("ascii=13 scan=28" in the BIOS charts).
constexpr Keystroke Ascii(std::uint8_t character, std::uint8_t scan) { return {{character, scan}}; }
// An extended key: character 0 and the scan code.
constexpr Keystroke Extended(std::uint8_t scan) { return {{0, scan}}; }
// An extended key that only the enhanced service delivers.
constexpr Keystroke EnhancedOnly(std::uint8_t scan) { return {{0, scan}, false}; }
// A key combination that stores no keystroke at all.
constexpr Keystroke NoKeystroke() { return {{0, 0}, false}; }

// The modifier keys held, as bits.
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;

// A key and what the PC gives for it alone and with each modifier. The PC's
// keyboard handler picks one column: Alt outranks Ctrl, which outranks Shift,
// so Ctrl+Shift+Right is Ctrl+Right.
struct ModifiedKey {
  Keystroke plain, shift, ctrl, alt;
  constexpr Keystroke With(std::uint8_t held) const {
    if (held & kAlt) return alt;
    if (held & kCtrl) return ctrl;
    if (held & kShift) return shift;
    return plain;
  }
};

// clang-format off
// The grey cursor block gives the same codes as the numeric pad with NumLock off;
// Shift does not change a grey key.
//                                    plain           Shift           Ctrl               Alt
inline constexpr ModifiedKey kUp      {Extended(72),  Extended(72),  EnhancedOnly(141), EnhancedOnly(152)};
inline constexpr ModifiedKey kDown    {Extended(80),  Extended(80),  EnhancedOnly(145), EnhancedOnly(160)};
inline constexpr ModifiedKey kRight   {Extended(77),  Extended(77),  Extended(116),     EnhancedOnly(157)};
inline constexpr ModifiedKey kLeft    {Extended(75),  Extended(75),  Extended(115),     EnhancedOnly(155)};
inline constexpr ModifiedKey kHome    {Extended(71),  Extended(71),  Extended(119),     EnhancedOnly(151)};
inline constexpr ModifiedKey kEnd     {Extended(79),  Extended(79),  Extended(117),     EnhancedOnly(159)};
inline constexpr ModifiedKey kPgUp    {Extended(73),  Extended(73),  Extended(132),     EnhancedOnly(153)};
inline constexpr ModifiedKey kPgDn    {Extended(81),  Extended(81),  Extended(118),     EnhancedOnly(161)};
inline constexpr ModifiedKey kIns     {Extended(82),  Extended(82),  EnhancedOnly(146), EnhancedOnly(162)};
inline constexpr ModifiedKey kDel     {Extended(83),  Extended(83),  EnhancedOnly(147), EnhancedOnly(163)};
// Keypad 5 with NumLock off: SeaBIOS hands out 4C00h, but the IBM-compatible
// keyboard handlers store 4CF0h, which the basic service discards. We follow IBM.
// With Shift the pad types its digit; with Alt it starts an Alt+numeric-pad code.
inline constexpr ModifiedKey kKeypad5 {EnhancedOnly(76), Ascii('5', 76), EnhancedOnly(143), NoKeystroke()};

//                                    plain           Shift           Ctrl               Alt
inline constexpr ModifiedKey kF1      {Extended(59),  Extended(84),  Extended(94),      Extended(104)};
inline constexpr ModifiedKey kF2      {Extended(60),  Extended(85),  Extended(95),      Extended(105)};
inline constexpr ModifiedKey kF3      {Extended(61),  Extended(86),  Extended(96),      Extended(106)};
inline constexpr ModifiedKey kF4      {Extended(62),  Extended(87),  Extended(97),      Extended(107)};
inline constexpr ModifiedKey kF5      {Extended(63),  Extended(88),  Extended(98),      Extended(108)};
inline constexpr ModifiedKey kF6      {Extended(64),  Extended(89),  Extended(99),      Extended(109)};
inline constexpr ModifiedKey kF7      {Extended(65),  Extended(90),  Extended(100),     Extended(110)};
inline constexpr ModifiedKey kF8      {Extended(66),  Extended(91),  Extended(101),     Extended(111)};
inline constexpr ModifiedKey kF9      {Extended(67),  Extended(92),  Extended(102),     Extended(112)};
inline constexpr ModifiedKey kF10     {Extended(68),  Extended(93),  Extended(103),     Extended(113)};
// F11 and F12 came with the 101-key keyboard: enhanced service only, in every column.
inline constexpr ModifiedKey kF11     {EnhancedOnly(133), EnhancedOnly(135), EnhancedOnly(137), EnhancedOnly(139)};
inline constexpr ModifiedKey kF12     {EnhancedOnly(134), EnhancedOnly(136), EnhancedOnly(138), EnhancedOnly(140)};

// The keys that type a control code of their own.
//                                      plain            Shift           Ctrl               Alt
inline constexpr ModifiedKey kTab        {Ascii(9, 15),  Extended(15),   EnhancedOnly(148), EnhancedOnly(165)};
inline constexpr ModifiedKey kEnter      {Ascii(13, 28), Ascii(13, 28),  Ascii(10, 28),     EnhancedOnly(28)};
inline constexpr ModifiedKey kKeypadEnter{Ascii(13, 28), Ascii(13, 28),  Ascii(10, 28),     EnhancedOnly(166)};
inline constexpr ModifiedKey kEsc        {Ascii(27, 1),  Ascii(27, 1),   Ascii(27, 1),      EnhancedOnly(1)};
inline constexpr ModifiedKey kBackspace  {Ascii(8, 14),  Ascii(8, 14),   Ascii(127, 14),    EnhancedOnly(14)};
// The space bar types a space whatever is held.
inline constexpr ModifiedKey kSpace      {Ascii(' ', 57), Ascii(' ', 57), Ascii(' ', 57),   Ascii(' ', 57)};

// The scan code of the US-keyboard key that types each printable character,
// 20h..7Eh, laid out like a code chart: 16 characters a row. Shifted characters
// share their key's scan code ('A' and 'a' are both 30).
inline constexpr std::array<std::uint8_t, 0x5F> kUsScanCodes = {
    //   0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
    /* 2_   SP  !   "   #   $   %   &   '   (   )   *   +   ,   -   .   /  */
        57,  2, 40,  4,  5,  6,  8, 40, 10, 11,  9, 13, 51, 12, 52, 53,
    /* 3_   0   1   2   3   4   5   6   7   8   9   :   ;   <   =   >   ?  */
        11,  2,  3,  4,  5,  6,  7,  8,  9, 10, 39, 39, 51, 13, 52, 53,
    /* 4_   @   A   B   C   D   E   F   G   H   I   J   K   L   M   N   O  */
         3, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,
    /* 5_   P   Q   R   S   T   U   V   W   X   Y   Z   [   \   ]   ^   _  */
        25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27,  7, 12,
    /* 6_   `   a   b   c   d   e   f   g   h   i   j   k   l   m   n   o  */
        41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,
    /* 7_   p   q   r   s   t   u   v   w   x   y   z   {   |   }   ~      */
        25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,
};

constexpr bool IsPrintableAscii(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }
constexpr std::uint8_t UsScanCode(std::uint8_t printable) { return kUsScanCodes[printable - 0x20]; }
// A printable character as its key types it.
constexpr Key Typed(std::uint8_t printable) { return {printable, UsScanCode(printable)}; }

// Alt with a key of the main block, by the key's unshifted character. The BIOS
// looks at the key, not the character, so Alt+Shift+1 is Alt+1. Alt with
// punctuation is an enhanced-service keystroke.
struct AltCharacterKey {
  char unshifted;
  Keystroke keystroke;
};
inline constexpr auto kAltCharacterKeys = std::to_array<AltCharacterKey>({
    {'q', Extended(16)}, {'w', Extended(17)}, {'e', Extended(18)}, {'r', Extended(19)}, {'t', Extended(20)},
    {'y', Extended(21)}, {'u', Extended(22)}, {'i', Extended(23)}, {'o', Extended(24)}, {'p', Extended(25)},
    {'a', Extended(30)}, {'s', Extended(31)}, {'d', Extended(32)}, {'f', Extended(33)}, {'g', Extended(34)},
    {'h', Extended(35)}, {'j', Extended(36)}, {'k', Extended(37)}, {'l', Extended(38)},
    {'z', Extended(44)}, {'x', Extended(45)}, {'c', Extended(46)}, {'v', Extended(47)}, {'b', Extended(48)},
    {'n', Extended(49)}, {'m', Extended(50)},
    {'1', Extended(120)}, {'2', Extended(121)}, {'3', Extended(122)}, {'4', Extended(123)},
    {'5', Extended(124)}, {'6', Extended(125)}, {'7', Extended(126)}, {'8', Extended(127)},
    {'9', Extended(128)}, {'0', Extended(129)}, {'-', Extended(130)}, {'=', Extended(131)},
    {'[', EnhancedOnly(26)}, {']', EnhancedOnly(27)}, {';', EnhancedOnly(39)}, {'\'', EnhancedOnly(40)},
    {'`', EnhancedOnly(41)}, {'\\', EnhancedOnly(43)}, {',', EnhancedOnly(51)}, {'.', EnhancedOnly(52)},
    {'/', EnhancedOnly(53)},
    {' ', kSpace.alt},
});
// clang-format on

// Alt with the key that types `printable`, shifted or not; no keystroke for a
// character that is no key's.
constexpr Keystroke AltWith(std::uint8_t printable) {
  if (!IsPrintableAscii(printable)) return NoKeystroke();
  const std::uint8_t scan = UsScanCode(printable);
  for (const AltCharacterKey& row : kAltCharacterKeys) {
    if (UsScanCode(static_cast<std::uint8_t>(row.unshifted)) == scan) return row.keystroke;
  }
  return NoKeystroke();
}

// Ctrl with a key of the main block types the control code of the key's
// character, with the key's scan code: Ctrl+H is 08h from the H key (35), not
// Backspace (14). Only letters and the characters 40h..5Fh have a control
// code; `printable` is one of them, or a key that types one shifted ('2' for
// '@', '6' for '^', '-' for '_'), or the space bar, which types its space.
// Ctrl with any other key stores nothing.
constexpr Keystroke CtrlWith(std::uint8_t printable) {
  if (!IsPrintableAscii(printable)) return NoKeystroke();
  if (printable == ' ') return kSpace.ctrl;
  struct ShiftedTwin {
    std::uint8_t unshifted, shifted;
  };
  constexpr std::array<ShiftedTwin, 3> kTwins = {{{'2', '@'}, {'6', '^'}, {'-', '_'}}};
  std::uint8_t character = printable;
  for (const ShiftedTwin& twin : kTwins) {
    if (printable == twin.unshifted) character = twin.shifted;
  }
  const bool letter = (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
  if (!letter && !(character >= '@' && character <= '_')) return NoKeystroke();
  return Ascii(static_cast<std::uint8_t>(character & 0x1F), UsScanCode(printable));
}

}  // namespace pc::keys
