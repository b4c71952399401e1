#pragma once

#include <cstdint>
#include <string_view>

#include "app/category.h"

namespace app {

// Runs the category menu. After the space bar it shows the choice, sets
// SelectedCategory and returns it; after ESC it returns kNoCategory at once,
// leaving the way out to its caller.
Category CategoryMenu();
void DrawMenuEntries(int highlighted_row);
void ShowSelection(std::string_view name);

void ResetMenuState();

}  // namespace app

// The menu's state, for a look from outside.
namespace app::state {
// The row of the highlighted entry while the menu runs; 0 before.
int HighlightRow();
// The choice made, set once it has been shown; kNoCategory until then.
std::uint16_t SelectedCategory();
}  // namespace app::state
