// How a run ended, in the log's words: one line with its reason, its exit
// code, and what became of the request, so that a sysop can match a caller's
// complaint to a line (`grep 'reason=idle'`, `awk` on the fields).
//
//   end reason=completed code=0 filed=20260101-120000-n1-ART.REQ
//   end reason=hung-up code=129 filed=no
//   end reason=runtime-error code=101 meaning="disk full" filed=no unfinished=ART.REQ
//   end reason=signal signal=SIGTERM filed=no
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "door/log.h"
#include "term/limit_watch.h"

namespace door {

enum class EndReason : std::uint8_t {
  kCompleted,     // the closing screen after a request filled in
  kLeftMenu,      // ESC in the menu
  kDemoEnd,       // the Demo's placeholder, then a key
  kHungUp,        // the caller's line dropped (or SIGHUP)
  kIdle,          // no key for --idle seconds
  kTimeUp,        // the drop file's time on the board used up
  kCtrlC,         // Ctrl-C, the PC's Ctrl-Break
  kSignal,        // a signal that ends the process; its handler writes the line
  kRuntimeError,  // a failed create, write or close of the request file
};

inline constexpr std::string_view kEndMessage = "end";

// The word after reason=.
std::string_view ReasonWord(EndReason reason);

// What the session runner knows once the session is over.
struct SessionEnd {
  int exit_code = 0;
  // The board's limit that ended the run, if one did.
  std::optional<term::LimitEvent> limit_end;
  // The menu's choice (app::Category); 0 when ESC left it.
  std::uint16_t category = 0;
};

EndReason ReasonFor(const SessionEnd& end);

// The line's text after the header: the message, the reason, the code and
// what goes with the reason, then `request`, what became of the request.
std::string EndLineText(const SessionEnd& end, std::span<const Log::Field> request);

}  // namespace door
