#pragma once

#include <cstdint>
#include <string_view>

#include "app/category.h"

namespace app {

extern int HighlightRow;
// The choice made, set once it has been shown; kNoCategory until then.
extern std::uint16_t SelectedCategory;

// Runs the category menu. After the space bar it shows the choice, sets
// SelectedCategory and returns it; after ESC it returns kNoCategory at once,
// leaving the way out to its caller.
Category CategoryMenu();
void DrawMenuEntries(int highlighted_row);
void ShowSelection(std::string_view name);

void ResetMenuState();

}  // namespace app
