// What the view asks the terminal at start, before the first frame: its 16
// colours, whether it has synchronized output, and its device attributes; on a
// BBS link only what an ANSI-BBS terminal answers or ignores. The answers are
// read by terminal_answers.h.
#pragma once

#include <string_view>

#include "term/view/append_buffer.h"

namespace term {

// The questions, in the order they go out: the 16 colours one OSC at a time
// (what every terminal parses), synchronized output's mode, then DA1, which
// every terminal answers, and in order, so its answer closes the round.
inline constexpr std::string_view kColourQueryPrefix = "\x1b]4;";
inline constexpr std::string_view kColourQuerySuffix = ";?\x1b\\";
inline constexpr std::string_view kSynchronizedOutputQuery = "\x1b[?2026$p";
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";

// On a BBS link the only questions: the cursor to the far corner and where it
// ended up (the size of a line that cannot tell it), then DA1.
inline constexpr std::string_view kBbsQuestions = "\x1b[255;255H\x1b[6n\x1b[c";

// The questions as they go out, on a BBS link or not.
void AppendStartupQuestions(bool bbs, AppendBuffer& out);

}  // namespace term
