/*
 * Offers four entries, moves a highlight between them and returns the category picked.
 * CategoryMenu paints the two bars once, then loops: DrawMenuEntries repaints the list, and the
 * next accepted key moves the highlight or ends the menu. The highlighted row and the choice are
 * file-level variables that outlive the call, so ResetMenuState has to run between sessions; the
 * accessors at the end only read them.
 */
#include "app/menu.h"

#include <array>
#include <cstdint>

#include "console/console.h"
#include "console/key_codes.h"
#include "fader/fader.h"
#include "pc/cp437.h"

namespace app {

namespace {

int HighlightRow = 0;
std::uint16_t SelectedCategory = kNoCategory;

using namespace console::key;

struct MenuEntry {
  std::string_view label;  // 27 characters
  Category category;
  std::string_view name;
};

// From the top, on every other row from row 5.
constexpr std::array<MenuEntry, 4> kEntries = {{
    {"  Ansi                     ", kAnsi, "Ansi"},
    {"  VGA Pic (GIF,RIP,ETC)    ", kVga, "VGA"},
    {"  Mod                      ", kMod, "Mod"},
    {"  Demo/Loader              ", kDemo, "Demo"},
}};
constexpr int kFirstRow = 5;
constexpr int kRowStep = 2;

constexpr int RowOf(std::size_t entry) { return kFirstRow + static_cast<int>(entry) * kRowStep; }

constexpr int kLastRow = RowOf(kEntries.size() - 1);

// The program's name and version, centred in the 78 columns of the bar.
constexpr pc::Cp437Literal kTitleBar{
    "                          Plovendarquistrel 1.2 ßeta                          "};
constexpr pc::Cp437Literal kHelpBar{
    "  Move Up [\x1E]  ∙  Move Down [\x1F]  ∙  Select Option [SpaceBar]  ∙ Exit [ESC]    "};
static_assert(kTitleBar.size == 78 && kHelpBar.size == 78);

// The row must be one that RowOf gives, as nothing is checked here: row 9 gives (9 - 5) / 2 = 2,
// the Mod entry.
const MenuEntry& EntryAt(int row) { return kEntries[static_cast<std::size_t>((row - kFirstRow) / kRowStep)]; }

}  // namespace

// Repaints every entry, not just the two that change, so the old highlight is painted over without
// having to be remembered.
void DrawMenuEntries(int highlighted_row) {
  using namespace console;
  fader::FadeIn(10);
  for (std::size_t entry = 0; entry < kEntries.size(); ++entry) {
    const int row = RowOf(entry);
    const bool highlighted = row == highlighted_row;
    MoveCursor(5, row);
    SetForeground(highlighted ? 0 : 15);
    SetBackground(highlighted ? 1 : 0);
    WriteText(kEntries[entry].label);
  }
}

void ShowSelection(std::string_view name) {
  using namespace console;
  // Cleared in the attribute the last entry left: blue after Demo, else black.
  ClearScreen();
  SetForeground(9);
  SetBackground(0);
  MoveCursor(1, 1);
  WriteText("You have selected ");
  WriteText(name);
  WriteText(".");
  WriteLine();
  fader::FadeOut(10);
}

Category CategoryMenu() {
  using namespace console;
  ClearScreen();
  MoveCursor(1, 1);
  SetForeground(15);
  SetBackground(1);
  WriteText(kTitleBar);
  MoveCursor(1, 24);
  SetBackground(9);
  SetForeground(15);
  WriteText(kHelpBar);
  SetBackground(0);
  HighlightRow = kFirstRow;
  for (;;) {
    DrawMenuEntries(HighlightRow);
    std::uint8_t code = 0;
    // An extended key comes as 0, then as its scan code on the next call; the 0 matches nothing
    // here and is dropped.
    do {
      code = NextKeyCode();
    } while (code != kEsc && code != kSpace && code != kUp && code != kDown);
    switch (code) {
      case kUp:
        if (HighlightRow > kFirstRow) HighlightRow -= kRowStep;
        break;
      case kDown:
        if (HighlightRow < kLastRow) HighlightRow += kRowStep;
        break;
      case kSpace: {
        const MenuEntry& entry = EntryAt(HighlightRow);
        ShowSelection(entry.name);
        // Set after the message, so a Ctrl-Break acted on while that is written leaves
        // kNoCategory.
        SelectedCategory = entry.category;
        return entry.category;
      }
      // Only ESC gets here, since the loop above lets just four codes through.
      default:
        return kNoCategory;
    }
  }
}

// Row 0 belongs to no entry; CategoryMenu moves the highlight to row 5 before drawing.
void ResetMenuState() {
  HighlightRow = 0;
  SelectedCategory = kNoCategory;
}

}  // namespace app

namespace app::state {

int HighlightRow() { return app::HighlightRow; }
std::uint16_t SelectedCategory() { return app::SelectedCategory; }

}  // namespace app::state
