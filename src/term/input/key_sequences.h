// What an xterm-compatible terminal sends for each key, read as the PC key
// (pc/keys.h) that the keyboard BIOS would have put in its buffer for the same
// key, alone or with the modifiers the sequence carries.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/keys.h"
#include "pc/machine.h"

namespace term {

// xterm's modifier parameter is 1 + the sum of the keys held (2 Shift, 3 Alt,
// 5 Ctrl, 6 Shift+Ctrl, ...): the PC charts' own bits.
static_assert(pc::keys::kShift == 1 && pc::keys::kAlt == 2 && pc::keys::kCtrl == 4);

// One sequence a terminal sends for a key; `held` is the modifier the sequence
// itself stands for (rxvt and the Linux console spell some modified keys as
// sequences of their own rather than with a parameter).
struct KeySequence {
  std::string_view bytes;
  pc::keys::ModifiedKey key;
  std::uint8_t held = 0;
};

// clang-format off
// The unmodified forms. A modifier turns a final-letter form into CSI 1 ; m <final>
// (SS3 becomes CSI) and a CSI n ~ form into CSI n ; m ~; the decoder finds the key
// here by its unmodified form. "\033" is ESC; CSI is ESC [, SS3 is ESC O.
inline constexpr auto kKeySequences = [] {
  using namespace pc::keys;
  return std::to_array<KeySequence>({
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
}();

// Keys reported by their character code: xterm's modifyOtherKeys (CSI 27 ; m ; code ~)
// and the kitty protocol (CSI code ; m u). Ghostty uses the first for Ctrl+Enter,
// Shift+Enter and Ctrl+Tab even when not asked to.
struct CodedKey {
  unsigned code;
  pc::keys::ModifiedKey key;
};
inline constexpr auto kCodedKeys = std::to_array<CodedKey>({
    {9, pc::keys::kTab}, {13, pc::keys::kEnter}, {27, pc::keys::kEsc}, {127, pc::keys::kBackspace},
});

// The C0 bytes, and the PC keystroke for the key that most likely sent each. A
// terminal cannot tell Ctrl+H from Backspace, Ctrl+I from Tab, Ctrl+M from Enter or
// Ctrl+[ from Esc, so those bytes read as the named key.
inline constexpr std::array<pc::Key, 0x20> kControlByteKeys = [] {
  using namespace pc::keys;
  return std::array<pc::Key, 0x20>{{
    CtrlWith('@').key,     // 00h Ctrl+2 (Ctrl+@, Ctrl+Space)
    CtrlWith('A').key,     // 01h Ctrl+A
    CtrlWith('B').key,     // 02h Ctrl+B
    CtrlWith('C').key,     // 03h Ctrl+C, which reaches the program as Ctrl-Break instead
    CtrlWith('D').key,     // 04h Ctrl+D
    CtrlWith('E').key,     // 05h Ctrl+E
    CtrlWith('F').key,     // 06h Ctrl+F
    CtrlWith('G').key,     // 07h Ctrl+G
    kBackspace.plain.key,  // 08h Backspace: upstream xterm's default; also Ctrl+H, and
                           //     Ctrl+Backspace where Backspace sends 7Fh
    kTab.plain.key,        // 09h Tab (Ctrl+I)
    CtrlWith('J').key,     // 0Ah Ctrl+J. Some terminals send it for Ctrl+Enter (10/28), but
                           //     xterm and Ghostty send Ctrl+Enter otherwise, and the
                           //     character code is the same either way.
    CtrlWith('K').key,     // 0Bh Ctrl+K
    CtrlWith('L').key,     // 0Ch Ctrl+L
    kEnter.plain.key,      // 0Dh Enter (Ctrl+M)
    CtrlWith('N').key,     // 0Eh Ctrl+N
    CtrlWith('O').key,     // 0Fh Ctrl+O
    CtrlWith('P').key,     // 10h Ctrl+P
    CtrlWith('Q').key,     // 11h Ctrl+Q
    CtrlWith('R').key,     // 12h Ctrl+R
    CtrlWith('S').key,     // 13h Ctrl+S
    CtrlWith('T').key,     // 14h Ctrl+T
    CtrlWith('U').key,     // 15h Ctrl+U
    CtrlWith('V').key,     // 16h Ctrl+V
    CtrlWith('W').key,     // 17h Ctrl+W
    CtrlWith('X').key,     // 18h Ctrl+X
    CtrlWith('Y').key,     // 19h Ctrl+Y
    CtrlWith('Z').key,     // 1Ah Ctrl+Z
    kEsc.plain.key,        // 1Bh Esc (Ctrl+[), once nothing has followed it in time
    CtrlWith('\\').key,    // 1Ch Ctrl+\ (backslash)
    CtrlWith(']').key,     // 1Dh Ctrl+]
    CtrlWith('^').key,     // 1Eh Ctrl+6 (Ctrl+^)
    CtrlWith('_').key,     // 1Fh Ctrl+- (Ctrl+_)
  }};
}();
// 7Fh (DEL) is what most terminals send for Backspace.
inline constexpr pc::Key kDeleteByteKey = pc::keys::kBackspace.plain.key;
// clang-format on

}  // namespace term
