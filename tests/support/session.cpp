/*
 * Lets tests run the program whole or in part: one call runs a full session, another resets
 * program state before starting the console, and a third reads a row as text.
 */
#include "support/session.h"

#include "app/program_state.h"
#include "console/console.h"
#include "pc/cp437.h"

namespace testing_support {

int RunSession(pc::MemoryMachine& machine, app::SessionSettings settings) {
  return app::RunSession(machine, settings);
}

void StartFromZero(pc::MemoryMachine& machine) {
  app::ResetProgramState();
  console::Start(machine);
}

std::string RowAsUtf8(const pc::MemoryMachine& machine, int row) {
  std::string text;
  for (int column = 1; column <= pc::kColumns; ++column) text += pc::kCp437Utf8[machine.CharAt(column, row)].view();
  return text;
}

}  // namespace testing_support
