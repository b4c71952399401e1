#include <cstdio>

#include "app/driver.h"
#include "term/terminal_machine.h"

int main() {
  term::TerminalMachine machine;
  if (!machine.Ready()) {
    std::fputs("plovendarquistrel: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  return app::RunSession(machine);
}
