// TEMPORARY: blank pictures until the real ones are drawn.
#include "screens/images.h"

namespace screens {
const ScreenImage TitleImage{};
const ScreenImage AnsiFormImage{};
const ScreenImage VgaFormImage{};
const ScreenImage ModFormImage{};
}  // namespace screens
