#pragma once

#include <string_view>

namespace app {

extern int HighlightRow;

// Runs the category menu. Returns with SelectedCategory set after the space bar;
// after ESC it shows the closing screen and ends the program.
void CategoryMenu();
void DrawMenuEntries(int highlighted_row);
void ShowSelection(std::string_view name);

void ResetMenuState();

}  // namespace app
