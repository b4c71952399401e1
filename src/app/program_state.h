#pragma once

namespace app {

// Every piece of program state, in every subsystem, back to zero as at a fresh
// start. The one place that knows them all: sessions, tests and benchmarks
// start from here.
void ResetProgramState();

}  // namespace app
