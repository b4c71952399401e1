// TEMPORARY: a bare closing screen until the real one is written.
#include "screens/closing_screen.h"

#include "console/console.h"

namespace screens {
void ClosingScreen() {
  console::SetForeground(7);
  console::SetBackground(0);
  console::ClearScreen();
  for (int i = 0; i < 10; ++i) console::WriteLine();
}
}  // namespace screens
