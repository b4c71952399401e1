// The one check of a terminal's modes for the tests of the real program:
// whether it was given back as it was, and whether it is in the program's raw
// mode while it runs.
#pragma once

#include <termios.h>

#include <cstring>

namespace testing_support {

// Every flag word and every control character as they were.
inline bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What the program needs of a terminal: no line editing, echo or signals from
// keys (Ctrl-C is a key to it), no Ctrl-S/Ctrl-Q flow control, no CR-to-LF on
// input, and output as sent (no LF-to-CR LF).
inline bool RawModes(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | IXON)) == 0 &&
         (t.c_oflag & OPOST) == 0;
}

}  // namespace testing_support
