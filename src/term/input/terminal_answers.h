// What a terminal says back to the view's start-up questions, read from the
// control sequences and strings the key decoder passes on. Pure, so every form
// of answer that real terminals give can be tested.
#pragma once

#include <string_view>

#include "term/view/append_buffer.h"
#include "term/view/view_config.h"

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

enum class Answer : std::uint8_t { kNone, kColour, kMode, kDeviceAttributes, kPosition };

// Takes in one reply. A colour reply without its index (tmux gives none) is
// taken for the next colour asked about; next_colour counts them.
Answer ReadAnswer(std::string_view unit, TerminalAnswers& answers, int& next_colour);

}  // namespace term
