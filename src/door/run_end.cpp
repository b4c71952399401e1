/*
 * Turns what the session runner knows at the end into the log's end line. EndLineText gets the
 * reason from ReasonFor, which goes by the exit code first and then by the menu's choice or the
 * limit that struck, and joins the fields through Log::EventText. A death by signal does not pass
 * through here: ReasonFor does not return kSignal.
 */
#include "door/run_end.h"

#include <array>

#include "app/category.h"
#include "console/console.h"
#include "pc/dos_error_text.h"
#include "term/terminal_machine.h"
#include "text/named.h"

namespace door {

namespace {

constexpr std::array<text::Named<EndReason>, 9> kReasonWords = {{
    {EndReason::kCompleted, "completed"},
    {EndReason::kLeftMenu, "left-menu"},
    {EndReason::kDemoEnd, "demo-end"},
    {EndReason::kHungUp, "hung-up"},
    {EndReason::kIdle, "idle"},
    {EndReason::kTimeUp, "time-up"},
    {EndReason::kCtrlC, "ctrl-c"},
    {EndReason::kSignal, "signal"},
    {EndReason::kRuntimeError, "runtime-error"},
}};

// An orderly end (code 0) is told apart by the menu's choice: ESC chose
// nothing, the Demo has no request, any other category filed one.
EndReason OrderlyEnd(std::uint16_t category) {
  if (category == app::kNoCategory) return EndReason::kLeftMenu;
  if (category == app::kDemo) return EndReason::kDemoEnd;
  return EndReason::kCompleted;
}

// A run that ended as a hang-up does: the line, or a board's limit.
EndReason CarrierLost(std::optional<term::LimitEvent> limit_end) {
  // An empty limit_end equals neither value and falls through to the hang-up.
  if (limit_end == term::LimitEvent::kIdleEnd) return EndReason::kIdle;
  if (limit_end == term::LimitEvent::kTimeUp) return EndReason::kTimeUp;
  return EndReason::kHungUp;
}

}  // namespace

std::string_view ReasonWord(EndReason reason) { return text::NameIn(kReasonWords, reason); }

EndReason ReasonFor(const SessionEnd& end) {
  switch (end.exit_code) {
    case 0:
      return OrderlyEnd(end.category);
    case term::TerminalMachine::kHangUpExitCode:
      return CarrierLost(end.limit_end);
    case console::kBreakExitCode:
      return EndReason::kCtrlC;
    default:
      return EndReason::kRuntimeError;
  }
}

std::string EndLineText(const SessionEnd& end, std::span<const Log::Field> request) {
  const EndReason reason = ReasonFor(end);
  const std::string code = std::to_string(end.exit_code);
  std::string_view meaning;
  if (reason == EndReason::kRuntimeError) {
    meaning = pc::DosErrorMeaning(end.exit_code);
    // A code without a known text still gets a meaning, so the field is there for each runtime
    // error.
    if (meaning.empty()) meaning = "unknown";
  }
  // An empty key makes EventText leave the field out, so other reasons show no meaning.
  std::string text = Log::EventText(
      kEndMessage, {{"reason", ReasonWord(reason)}, {"code", code}, {meaning.empty() ? "" : "meaning", meaning}});
  // With no message the text starts at the first field's space and joins on directly.
  text += Log::EventText("", request);
  return text;
}

}  // namespace door
