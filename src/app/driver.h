// The program's top-level flow: start the console and the fader, the intro, the
// menu, the one flow the menu chose, and the end.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace app {

enum Category : std::uint16_t { kNoCategory = 0, kAnsi = 1, kVga = 2, kMod = 3, kDemo = 4 };

extern std::uint16_t SelectedCategory;

// The whole run on the bound machine. Does not return: it ends in EndProgram,
// or earlier on a failure or Ctrl-Break.
[[noreturn]] void RunProgram();
// Makes the cursor visible and ends the process with exit code 0.
[[noreturn]] void EndProgram();

// One whole session on a machine, from zero-filled program state to the exit
// code, in-process; callable again for the next session.
int RunSession(pc::Machine& machine);

// Every piece of program state back to zero, as at a fresh start.
void ResetProgramState();

}  // namespace app
