/*
 * Resets each subsystem through its own function; RunSession calls this before console::Start,
 * since console::ResetState also drops the machine that Start binds.
 */
#include "app/program_state.h"

#include "app/menu.h"
#include "console/console.h"
#include "fader/fader.h"
#include "request/category_flows.h"
#include "request/details_form.h"
#include "request/request_file.h"

namespace app {

void ResetProgramState() {
  ResetMenuState();
  console::ResetState();
  fader::ResetState();
  request::ResetState();
  request::ResetDetailsState();
  request::ResetFlowState();
}

}  // namespace app
