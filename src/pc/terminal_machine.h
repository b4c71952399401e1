// The PC viewed and driven through a POSIX terminal: raw keyboard input decoded
// to PC key codes, text memory drawn with its code page 437 glyphs in the colours
// the DAC holds at that moment, and the terminal restored on every way out.
#pragma once

#include "pc/machine.h"
#include "pc/posix_file_system.h"

namespace pc {

class TerminalMachine final : public Machine {
 public:
  // Takes over the terminal on standard input and output.
  TerminalMachine();
  // Gives the terminal back as it was, the last screen left on display.
  ~TerminalMachine() override;

  // False when standard input or output is not a terminal.
  bool Ready() const { return ready_; }

  void Present() override;
  void Beep() override;
  void WaitMs(unsigned ms) override;

 protected:
  void PumpInput(bool block) override;

 private:
  PosixFileSystem files_;
  bool ready_ = false;
};

}  // namespace pc
