#include "app/driver.h"

#include <array>

#include "app/intro.h"
#include "app/menu.h"
#include "console/console.h"
#include "fader/fader.h"
#include "request/category_flows.h"
#include "request/details_form.h"
#include "request/request_file.h"

namespace app {

std::uint16_t SelectedCategory = kNoCategory;

namespace {

using Flow = void (*)();

// The dispatch table: one flow per category, indexed by SelectedCategory.
constexpr std::array<Flow, 5> kFlows = {
    nullptr,                   // 0: the menu never returns without a choice
    request::AnsiFlow,         // 1
    request::VgaFlow,          // 2
    request::ModFlow,          // 3
    request::DemoPlaceholder,  // 4
};

}  // namespace

void ResetProgramState() {
  SelectedCategory = kNoCategory;
  ResetMenuState();
  console::ResetState();
  fader::ResetState();
  request::ResetState();
  request::ResetDetailsState();
  request::ResetFlowState();
}

void EndProgram() {
  console::SetCursorShape(console::CursorVisible);
  console::Pc().Exit(0);
}

void RunProgram() {
  fader::CapturePalette();
  IntroSequence();
  CategoryMenu();
  kFlows.at(SelectedCategory)();
  EndProgram();
}

int RunSession(pc::Machine& machine) {
  ResetProgramState();
  try {
    console::Start(machine);
    RunProgram();
  } catch (const pc::ProcessEnd& end) {
    return end.exit_code;
  }
}

}  // namespace app
