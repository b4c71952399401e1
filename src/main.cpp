#include <unistd.h>

#include "app/driver.h"
#include "term/descriptor_link.h"
#include "term/terminal_machine.h"

int main() {
  term::DescriptorLink link(0, 1);
  if (!link.IsTerminal()) {
    link.Release();
    static constexpr char kMessage[] = "plovendarquistrel: needs a terminal on standard input and output\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    return 1;
  }
  term::TerminalMachine machine(link, term::ViewRequestFromEnvironment());
  return app::RunSession(machine);
}
