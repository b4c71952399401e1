// TEMPORARY: a terminal machine that only sleeps, until the real backend exists.
#include "pc/terminal_machine.h"

#include <unistd.h>

namespace pc {
TerminalMachine::TerminalMachine() : Machine(files_) { ready_ = isatty(0) && isatty(1); }
TerminalMachine::~TerminalMachine() = default;
void TerminalMachine::Present() {}
void TerminalMachine::Beep() {}
void TerminalMachine::WaitMs(unsigned ms) { usleep(ms * 1000); }
void TerminalMachine::PumpInput(bool block) {
  if (!block) return;
  char c;
  if (read(0, &c, 1) == 1) Keys().Push(Key{static_cast<std::uint8_t>(c), 0});
}
}  // namespace pc
