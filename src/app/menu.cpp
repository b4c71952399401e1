#include "app/menu.h"

#include <array>
#include <cstdint>

#include "app/driver.h"
#include "console/console.h"
#include "fader/fader.h"
#include "pc/cp437.h"
#include "screens/closing_screen.h"

namespace app {

int HighlightRow = 0;

namespace {

constexpr std::uint8_t kEscCode = 27;
constexpr std::uint8_t kSpaceCode = 32;
constexpr std::uint8_t kUpCode = 72;    // Up's scan code, and "H"
constexpr std::uint8_t kDownCode = 80;  // Down's scan code, and "P"
constexpr int kFirstRow = 5;
constexpr int kLastRow = 11;
constexpr int kRowStep = 2;

struct MenuEntry {
  std::string_view label;  // 27 characters
  int row;
  std::uint16_t category;
  std::string_view name;
};

constexpr std::array<MenuEntry, 4> kEntries = {{
    {"  Ansi                     ", 5, kAnsi, "Ansi"},
    {"  VGA Pic (GIF,RIP,ETC)    ", 7, kVga, "VGA"},
    {"  Mod                      ", 9, kMod, "Mod"},
    {"  Demo/Loader              ", 11, kDemo, "Demo"},
}};

// The program's name and version, centred in the 78 columns of the bar.
constexpr pc::Cp437Literal kTitleBar{
    "                          Plovendarquistrel 1.2 ßeta                          "};
constexpr pc::Cp437Literal kHelpBar{
    "  Move Up [\x1E]  ∙  Move Down [\x1F]  ∙  Select Option [SpaceBar]  ∙ Exit [ESC]    "};
static_assert(kTitleBar.size == 78 && kHelpBar.size == 78);

const MenuEntry& EntryAt(int row) { return kEntries[static_cast<std::size_t>((row - kFirstRow) / kRowStep)]; }

void EscapePath() {
  fader::FadeOut(10);
  screens::ClosingScreen();
  fader::FadeIn(10);
  EndProgram();
}

}  // namespace

void DrawMenuEntries(int highlighted_row) {
  using namespace console;
  fader::FadeIn(10);
  for (const MenuEntry& entry : kEntries) {
    const bool highlighted = entry.row == highlighted_row;
    MoveCursor(5, entry.row);
    SetForeground(highlighted ? 0 : 15);
    SetBackground(highlighted ? 1 : 0);
    WriteText(entry.label);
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

void CategoryMenu() {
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
    do {
      code = NextKeyCode();
    } while (code != kEscCode && code != kSpaceCode && code != kUpCode && code != kDownCode);
    switch (code) {
      case kUpCode:
        if (HighlightRow > kFirstRow) HighlightRow -= kRowStep;
        break;
      case kDownCode:
        if (HighlightRow < kLastRow) HighlightRow += kRowStep;
        break;
      case kSpaceCode: {
        const MenuEntry& entry = EntryAt(HighlightRow);
        ShowSelection(entry.name);
        SelectedCategory = entry.category;
        return;
      }
      default:
        EscapePath();
    }
  }
}

void ResetMenuState() { HighlightRow = 0; }

}  // namespace app
