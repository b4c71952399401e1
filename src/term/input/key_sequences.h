// What an xterm-compatible terminal sends for each key, and the keystroke the PC's
// keyboard BIOS would have put in its buffer for the same key. The charts follow
// the layout of the PC's INT 16h keystroke tables: a key, then its value alone and
// with Shift, Ctrl and Alt held.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/machine.h"

namespace term {

// A keystroke as the BIOS stores it, and whether INT 16h service 00h hands it out.
// The basic service predates the 101-key keyboard and throws away the keystrokes
// added with it (scan codes above 84h, and Alt combinations the BIOS stores with
// AL=F0h); only the enhanced service 10h returns those.
struct Keystroke {
  pc::Key key;
  bool basic = true;
  constexpr std::optional<pc::Key> Delivered() const { return basic ? std::optional<pc::Key>(key) : std::nullopt; }
};

// A key with a character code ("ascii=13 scan=28" in the BIOS charts).
constexpr Keystroke Ascii(std::uint8_t character, std::uint8_t scan) { return {{character, scan}}; }
// An extended key: character 0 and the scan code.
constexpr Keystroke Extended(std::uint8_t scan) { return {{0, scan}}; }
// An extended key that only the enhanced service delivers.
constexpr Keystroke EnhancedOnly(std::uint8_t scan) { return {{0, scan}, false}; }
// A key combination that stores no keystroke at all.
constexpr Keystroke NoKeystroke() { return {{0, 0}, false}; }

// Modifier bits in the order xterm counts them in its modifier parameter, which is
// 1 + the sum of the keys held (2 Shift, 3 Alt, 5 Ctrl, 6 Shift+Ctrl, ...).
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kAlt = 2;
inline constexpr std::uint8_t kCtrl = 4;

// A key a terminal reports as a whole sequence, and what the PC gives for it alone
// and with each modifier. The PC's keyboard handler picks one column: Alt outranks
// Ctrl, which outranks Shift, so Ctrl+Shift+Right is Ctrl+Right.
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

// Keys that also have a single byte of their own (see kControlByteKeys), but can
// arrive as a sequence that carries modifiers.
//                                      plain            Shift           Ctrl               Alt
inline constexpr ModifiedKey kTab        {Ascii(9, 15),  Extended(15),   EnhancedOnly(148), EnhancedOnly(165)};
inline constexpr ModifiedKey kEnter      {Ascii(13, 28), Ascii(13, 28),  Ascii(10, 28),     EnhancedOnly(28)};
inline constexpr ModifiedKey kKeypadEnter{Ascii(13, 28), Ascii(13, 28),  Ascii(10, 28),     EnhancedOnly(166)};
inline constexpr ModifiedKey kEsc        {Ascii(27, 1),  Ascii(27, 1),   Ascii(27, 1),      EnhancedOnly(1)};
inline constexpr ModifiedKey kBackspace  {Ascii(8, 14),  Ascii(8, 14),   Ascii(127, 14),    EnhancedOnly(14)};

// One sequence a terminal sends for a key; `held` is the modifier the sequence
// itself stands for (rxvt and the Linux console spell some modified keys as
// sequences of their own rather than with a parameter).
struct KeySequence {
  std::string_view bytes;
  ModifiedKey key;
  std::uint8_t held = 0;
};

// The unmodified forms. A modifier turns a final-letter form into CSI 1 ; m <final>
// (SS3 becomes CSI) and a CSI n ~ form into CSI n ; m ~; the decoder finds the key
// here by its unmodified form. "\033" is ESC; CSI is ESC [, SS3 is ESC O.
inline constexpr auto kKeySequences = std::to_array<KeySequence>({
    // Cursor keys: CSI with DECCKM reset, SS3 in application cursor mode.
    {"\033[A", kUp},      {"\033OA", kUp},
    {"\033[B", kDown},    {"\033OB", kDown},
    {"\033[C", kRight},   {"\033OC", kRight},
    {"\033[D", kLeft},    {"\033OD", kLeft},
    {"\033[H", kHome},    {"\033OH", kHome},
    {"\033[F", kEnd},     {"\033OF", kEnd},
    {"\033[E", kKeypad5}, {"\033OE", kKeypad5},  // xterm's "Begin"
    // Editing keys, VT220 style.
    {"\033[2~", kIns},    {"\033[3~", kDel},     {"\033[5~", kPgUp},    {"\033[6~", kPgDn},
    // Home and End from the Linux console, screen, tmux and xterm's VT220 mode, and rxvt.
    {"\033[1~", kHome},   {"\033[4~", kEnd},     {"\033[7~", kHome},    {"\033[8~", kEnd},
    // F1..F4: SS3 P..S; rxvt and old xterm number them CSI 11 ~ .. 14 ~ (Ghostty
    // keeps CSI 13 ; m ~ for a modified F3); the Linux console goes CSI [ A .. E.
    {"\033OP", kF1},      {"\033OQ", kF2},       {"\033OR", kF3},       {"\033OS", kF4},
    {"\033[11~", kF1},    {"\033[12~", kF2},     {"\033[13~", kF3},     {"\033[14~", kF4},
    {"\033[[A", kF1},     {"\033[[B", kF2},      {"\033[[C", kF3},      {"\033[[D", kF4},    {"\033[[E", kF5},
    // F5..F12: the VT220 numbering leaves out 16 and 22.
    {"\033[15~", kF5},    {"\033[17~", kF6},     {"\033[18~", kF7},     {"\033[19~", kF8},
    {"\033[20~", kF9},    {"\033[21~", kF10},    {"\033[23~", kF11},    {"\033[24~", kF12},
    // The Linux console's Shift+F1..F8, which it calls F13..F20.
    {"\033[25~", kF1, kShift}, {"\033[26~", kF2, kShift}, {"\033[28~", kF3, kShift}, {"\033[29~", kF4, kShift},
    {"\033[31~", kF5, kShift}, {"\033[32~", kF6, kShift}, {"\033[33~", kF7, kShift}, {"\033[34~", kF8, kShift},
    // rxvt: Shift+arrows as CSI a..d, Ctrl+arrows as SS3 a..d.
    {"\033[a", kUp, kShift},   {"\033[b", kDown, kShift}, {"\033[c", kRight, kShift}, {"\033[d", kLeft, kShift},
    {"\033Oa", kUp, kCtrl},    {"\033Ob", kDown, kCtrl},  {"\033Oc", kRight, kCtrl},  {"\033Od", kLeft, kCtrl},
    // ANSI-BBS terminals (CTerm and its kin): End, PgUp, PgDn and Ins by the
    // letters ANSI.SYS gave them.
    {"\033[K", kEnd},    {"\033[V", kPgUp},    {"\033[U", kPgDn},    {"\033[@", kIns},
    // Back-tab, and the keypad's Enter in application keypad mode (DECKPAM).
    {"\033[Z", kTab, kShift},
    {"\033OM", kKeypadEnter},
});

// Keys reported by their character code: xterm's modifyOtherKeys (CSI 27 ; m ; code ~)
// and the kitty protocol (CSI code ; m u). Ghostty uses the first for Ctrl+Enter,
// Shift+Enter and Ctrl+Tab even when not asked to.
struct CodedKey {
  unsigned code;
  ModifiedKey key;
};
inline constexpr auto kCodedKeys = std::to_array<CodedKey>({
    {9, kTab}, {13, kEnter}, {27, kEsc}, {127, kBackspace},
});

// The C0 bytes, and the PC keystroke for the key that most likely sent each. A
// terminal cannot tell Ctrl+H from Backspace, Ctrl+I from Tab, Ctrl+M from Enter or
// Ctrl+[ from Esc, so those bytes read as the named key.
inline constexpr std::array<pc::Key, 0x20> kControlByteKeys = {{
    {0, 3},                // 00h Ctrl+2 (Ctrl+@, Ctrl+Space)
    {1, 30},               // 01h Ctrl+A
    {2, 48},               // 02h Ctrl+B
    {3, 46},               // 03h Ctrl+C, which reaches the program as Ctrl-Break instead
    {4, 32},               // 04h Ctrl+D
    {5, 18},               // 05h Ctrl+E
    {6, 33},               // 06h Ctrl+F
    {7, 34},               // 07h Ctrl+G
    kBackspace.plain.key,  // 08h Backspace: upstream xterm's default; also Ctrl+H, and
                           //     Ctrl+Backspace where Backspace sends 7Fh
    kTab.plain.key,        // 09h Tab (Ctrl+I)
    {10, 36},              // 0Ah Ctrl+J. Some terminals send it for Ctrl+Enter (10/28), but
                           //     xterm and Ghostty send Ctrl+Enter otherwise, and the
                           //     character code is the same either way.
    {11, 37},              // 0Bh Ctrl+K
    {12, 38},              // 0Ch Ctrl+L
    kEnter.plain.key,      // 0Dh Enter (Ctrl+M)
    {14, 49},              // 0Eh Ctrl+N
    {15, 24},              // 0Fh Ctrl+O
    {16, 25},              // 10h Ctrl+P
    {17, 16},              // 11h Ctrl+Q
    {18, 19},              // 12h Ctrl+R
    {19, 31},              // 13h Ctrl+S
    {20, 20},              // 14h Ctrl+T
    {21, 22},              // 15h Ctrl+U
    {22, 47},              // 16h Ctrl+V
    {23, 17},              // 17h Ctrl+W
    {24, 45},              // 18h Ctrl+X
    {25, 21},              // 19h Ctrl+Y
    {26, 44},              // 1Ah Ctrl+Z
    kEsc.plain.key,        // 1Bh Esc (Ctrl+[), once nothing has followed it in time
    {28, 43},              // 1Ch Ctrl+\ (backslash)
    {29, 27},              // 1Dh Ctrl+]
    {30, 7},               // 1Eh Ctrl+6 (Ctrl+^)
    {31, 12},              // 1Fh Ctrl+- (Ctrl+_)
}};
// 7Fh (DEL) is what most terminals send for Backspace.
inline constexpr pc::Key kDeleteByteKey = kBackspace.plain.key;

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

// Alt with a key of the main block, by the key's unshifted character. The BIOS
// looks at the key, not the character, so Alt+Shift+1 (a terminal sends ESC !) is
// Alt+1. Alt with punctuation is an enhanced-service keystroke.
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
    {' ', Ascii(' ', 57)},  // the space bar types a space whatever is held
});
// clang-format on

}  // namespace term
