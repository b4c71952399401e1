#include "app/intro.h"

#include "console/console.h"
#include "fader/fader.h"
#include "pc/cp437.h"
#include "screens/images.h"

namespace app {

namespace {
constexpr pc::Cp437Literal kLoadingMessage{"Plovendarquistrel 1.2 ßeta is loading...."};
constexpr pc::Cp437Literal kContinuePrompt{"Press Spacebar to Continue"};
}  // namespace

void IntroSequence() {
  using namespace console;
  SetBackground(0);
  SetCursorShape(CursorHidden);
  ClearScreen();
  MoveCursor(25, 10);
  SetForeground(1);
  WriteText(kLoadingMessage);
  WriteLine();
  // Shown at full brightness; the fade-out is the message's only wait.
  fader::FadeOut(30);
  ClearScreen();
  CopyToTextScreen(screens::TitleImage, screens::kFullImageBytes);
  fader::FadeIn(20);
  MoveCursor(27, 24);
  SetForeground(9);
  WriteText(kContinuePrompt);
  WriteLine();
  // Any key continues; an extended key leaves its scan code for the menu.
  NextKeyCode();
}

}  // namespace app
