// What the terminal on the other end can show, decided from the environment alone
// (no queries, so nothing can hang on a terminal that never answers). Pure
// functions of the variables' values, so every decision can be tested.
#pragma once

#include <cstdint>
#include <string_view>

namespace term {

// How a cell's code page 437 character goes out on the wire.
enum class GlyphEncoding : std::uint8_t {
  kUtf8,      // the glyph's Unicode form, for terminals that decode UTF-8
  kRawCp437,  // the PC byte itself, as bulletin-board terminals expect
};

// How a colour goes out on the wire.
enum class ColourMode : std::uint8_t {
  kPalette,     // SGR 30..37, 90..97 and 40..47 in their ANSI meaning; fades set
                // the terminal's own 16 colours (OSC 4) instead of redrawing cells
  kTrueColour,  // SGR 38;2;r;g;b and 48;2;r;g;b: the DAC's colour exactly
  kXterm256,    // SGR 38;5;n and 48;5;n: the nearest of xterm's cube and grey ramp
  kAnsi16,      // SGR 30..37, 90..97 and 40..47, 100..107: the nearest of 16
};

// The locale's character set is UTF-8 when the first non-empty of LC_ALL,
// LC_CTYPE and LANG (the order in which the C library looks) names it, as
// "UTF-8" or "utf8" in any case. Unset variables are passed as empty.
GlyphEncoding GlyphEncodingForLocale(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

// COLORTERM=truecolor or 24bit is the convention for direct colour; a few
// terminals say so only through their TERM name. "256color" in TERM means the
// xterm 256-colour palette. Anything else (linux, vt100, ansi, unset) gets 16.
ColourMode ColourModeFor(std::string_view term, std::string_view colorterm);

}  // namespace term
