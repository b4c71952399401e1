// Row 18 of every form, where each question is announced, and the colours in
// which answers are typed.
#pragma once

#include <string_view>

namespace request {

inline constexpr int kPromptBarRow = 18;

// The text from column 1 of the bar, blue on light grey, the cursor left after it.
void WritePromptBar(std::string_view text);
// An instruction: the text on the bar and a line end.
void ShowInstruction(std::string_view text);
// Light blue on black, the colours of every typed answer but the Mod type.
void UseAnswerColours();

}  // namespace request
