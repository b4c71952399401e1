// The program's top-level flow: start the console and the fader, the intro, the
// menu, the one flow the menu chose, and the end.
#pragma once

#include "app/category.h"
#include "pc/file_system.h"
#include "pc/machine.h"
#include "pc/scripted_machine.h"

namespace app {

// The whole run on the bound machine. Does not return: it ends in EndProgram,
// or earlier on a failure or Ctrl-Break.
[[noreturn]] void RunProgram();
// What follows the menu: the chosen category's flow, or after ESC (kNoCategory)
// the closing screen alone; then the end of the program.
[[noreturn]] void RunChoice(Category chosen);
// Makes the cursor visible and ends the process with exit code 0.
[[noreturn]] void EndProgram();

// What the one who starts a session knows of its world and the program does
// not, handed to the flows once the program state is back to zero.
struct SessionSettings {
  // A finished request goes to the board (its spool, or the web page's host)
  // rather than staying where the caller can take it: the closing screen says
  // it has been filed.
  bool filed_on_board = false;
};

// One whole session on a machine, from zero-filled program state to the exit
// code, in-process; callable again for the next session.
int RunSession(pc::Machine& machine, SessionSettings settings = {});

// One whole session on a PC played from a script (pc/scripted_machine.h),
// framed by its first and last frames; returns the session's exit code.
int PlayScriptedSession(pc::ScriptedHost& host, pc::FileSystem& files, SessionSettings settings = {});

}  // namespace app
