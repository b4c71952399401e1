/*
 * Draws text on the prompt row and sets the typing colours; the bar's colours stay set until
 * UseAnswerColours or another call changes them.
 */
#include "request/prompt_bar.h"

#include "console/console.h"

namespace request {

void WritePromptBar(std::string_view text) {
  console::MoveCursor(1, kPromptBarRow);
  console::SetForeground(1);
  console::SetBackground(7);
  console::WriteText(text);
}

void ShowInstruction(std::string_view text) {
  WritePromptBar(text);
  console::WriteLine();
}

void UseAnswerColours() {
  console::SetForeground(9);
  console::SetBackground(0);
}

}  // namespace request
