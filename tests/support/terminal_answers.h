// What the caller's terminal answers to the program's start-up questions, as
// a chosen kind of terminal would: each answer goes out once, as soon as its
// question has come. A terminal that answers nothing (a dumb one, or a board
// whose caller's terminal is not asked) has no answers at all.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "term/view/colour.h"

namespace testing_support {

struct Answer {
  std::string question;
  std::string reply;
};
using Answers = std::vector<Answer>;

inline constexpr std::string_view kDeviceAttributesQuestion = "\x1b[c";
inline constexpr std::string_view kCursorPositionQuestion = "\x1b[6n";
// DA1 of a VT220-class terminal with ANSI colour, as the xterm family answers.
inline constexpr std::string_view kVt220Attributes = "\x1b[?62;22c";
// DECRPM: synchronized output (mode 2026) known and off.
inline constexpr std::string_view kSynchronizedOutputKnown = "\x1b[?2026;2$y";

using Palette16 = std::array<term::Rgb8, 16>;

// Each of the 16 colours as OSC 4 answers it, ST-ended: "rgb:" with two hex
// digits a channel, or four as xterm writes them (the byte twice).
inline std::string ColourReplies(const Palette16& colours, int hex_digits) {
  std::string replies;
  for (std::size_t index = 0; index < colours.size(); ++index) {
    const term::Rgb8 rgb = colours[index];
    char colour[32];
    if (hex_digits == 4) {
      std::snprintf(colour, sizeof colour, "rgb:%02x%02x/%02x%02x/%02x%02x", rgb.red, rgb.red, rgb.green, rgb.green,
                    rgb.blue, rgb.blue);
    } else {
      std::snprintf(colour, sizeof colour, "rgb:%02x/%02x/%02x", rgb.red, rgb.green, rgb.blue);
    }
    replies += "\x1b]4;" + std::to_string(index) + ";" + colour + "\x1b\\";
  }
  return replies;
}

// An xterm-class terminal that follows its palette: its 16 colours, then,
// if it has it, synchronized output, then DA1. All go out when the DA1
// question has come; the character set probe's position report after it is
// the screen's own (CallerSetup::reports_position).
inline Answer XtermWithColours(const Palette16& colours, int hex_digits, bool synchronized_output) {
  return {std::string(kDeviceAttributesQuestion),
          ColourReplies(colours, hex_digits) + std::string(synchronized_output ? kSynchronizedOutputKnown : "") +
              std::string(kVt220Attributes)};
}

// An xterm-class terminal that tells nothing but what it is.
inline Answer Vt220() { return {std::string(kDeviceAttributesQuestion), std::string(kVt220Attributes)}; }

// A CTerm-class BBS terminal's device attributes: "CTerm", then its revision.
inline Answer Cterm(int revision) {
  return {std::string(kDeviceAttributesQuestion), "\x1b[=67;84;101;114;109;1;" + std::to_string(revision) + "c"};
}

// The cursor position report after the program's move to the far corner: the
// size the caller's screen really has.
inline Answer CursorPosition(int row, int column) {
  return {std::string(kCursorPositionQuestion), "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "R"};
}

}  // namespace testing_support
