// The PC in a web page. The page's script cannot block, so the two places where
// the program waits (the key pump and the timed wait) are handed to the host,
// which suspends the whole program there until the page has a key or the time
// has passed (in the browser: emscripten's ASYNCIFY, each wait awaiting a
// promise). Keys come from the page's events between the waits, as the PC's
// keyboard interrupt delivers them while the program runs.
#pragma once

#include <cstdint>
#include <string_view>

#include "pc/machine.h"
#include "web/browser_keys.h"

namespace web {

// What the page does for the machine.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // A clock that only goes forward, in milliseconds with their fraction.
  virtual double NowMs() = 0;
  // Returns after `ms`, at once when it is 0; keys the page gets meanwhile
  // are delivered as they come. `wait_ms` is the program's wait this sleep
  // ends, for the page's measures of the program's timing.
  virtual void Sleep(double ms, unsigned wait_ms) = 0;
  // Returns once the page has delivered a key or a break (or sooner: the
  // machine looks again).
  virtual void AwaitInput() = 0;
  virtual void Beep() = 0;
};

class PageMachine final : public pc::Machine {
 public:
  PageMachine(PageHost& host, pc::FileSystem& files);

  // A key event of the page; true when it was a PC key (the page then keeps
  // the browser from acting on it).
  bool PressKey(std::string_view key, std::uint8_t held);
  // Text pasted or typed on an on-screen keyboard: one key per character.
  void TypeText(std::string_view utf8);
  // How many typed keys wait for room in the BIOS buffer.
  std::size_t KeysTypedAhead() const { return typed_ahead_.Size(); }

  void WaitMs(unsigned ms) override;
  void Beep() override { host_->Beep(); }

 protected:
  void PumpInput(bool block) override;

 private:
  void Deliver(BrowserInput input);
  // Moves typed-ahead keys into the BIOS buffer while it has room.
  void FillKeyBuffer();

  PageHost* host_;
  // Keys typed ahead of the BIOS buffer's 15, as on the terminal: a paste into
  // a field loses nothing, and a Ctrl-C behind it still acts at once.
  pc::KeyRing<256> typed_ahead_;
  // The program's clock: the planned end of its last timed wait. Timed waits
  // one after another keep to it, so a timer that fired late shortens the
  // waits after it and a fade of 63 passes takes the 63 passes' time, not
  // their lateness too (a late pass shows fewer steps, never a late screen).
  // A wait for a key stops it; the next timed wait starts it afresh.
  double clock_ms_ = 0;
  bool clock_running_ = false;
};

}  // namespace web
