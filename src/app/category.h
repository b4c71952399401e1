// What the menu offers, and what it returns: the category chosen, or
// kNoCategory when ESC left it without a choice.
#pragma once

#include <cstdint>

namespace app {

enum Category : std::uint16_t { kNoCategory = 0, kAnsi = 1, kVga = 2, kMod = 3, kDemo = 4 };

}  // namespace app
