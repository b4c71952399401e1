#include "app/driver.h"

#include <array>

#include "app/intro.h"
#include "app/menu.h"
#include "app/program_state.h"
#include "console/console.h"
#include "fader/fader.h"
#include "request/category_flows.h"
#include "request/request_file.h"
#include "screens/closing_screen.h"

namespace app {

namespace {

// ESC in the menu: nothing was asked and nothing written, so the closing screen
// names no file.
void LeaveWithoutRequest() {
  fader::FadeOut(10);
  screens::ClosingScreen({.request_file = {}});
  fader::FadeIn(10);
}

using Flow = void (*)();

// The dispatch table: one flow per menu result, indexed by the category.
constexpr std::array<Flow, 5> kFlows = {
    LeaveWithoutRequest,       // 0: ESC
    request::AnsiFlow,         // 1
    request::VgaFlow,          // 2
    request::ModFlow,          // 3
    request::DemoPlaceholder,  // 4
};

}  // namespace

void EndProgram() {
  console::SetCursorShape(console::CursorVisible);
  console::Pc().Exit(0);
}

void RunChoice(Category chosen) {
  kFlows.at(chosen)();
  EndProgram();
}

void RunProgram() {
  fader::CapturePalette();
  IntroSequence();
  RunChoice(CategoryMenu());
}

int RunSession(pc::Machine& machine, SessionSettings settings) {
  ResetProgramState();
  request::SetFiledOnBoard(settings.filed_on_board);
  try {
    console::Start(machine);
    RunProgram();
  } catch (const pc::ProcessEnd& end) {
    if (end.carrier_lost) request::CloseCompleteRequest();
    return end.exit_code;
  }
}

int PlayScriptedSession(pc::ScriptedHost& host, pc::FileSystem& files, SessionSettings settings) {
  pc::ScriptedMachine machine(files, host);
  machine.Begin();
  const int exit_code = RunSession(machine, settings);
  machine.End();
  return exit_code;
}

}  // namespace app
