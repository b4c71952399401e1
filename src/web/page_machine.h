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
  // Returns after `ms`; keys the page gets meanwhile are delivered as they come.
  virtual void Sleep(double ms) = 0;
  // Returns once the page has delivered a key or a break (or sooner: the
  // machine looks again).
  virtual void AwaitInput() = 0;
  virtual void Beep() = 0;
};

class PageMachine final : public pc::Machine {
 public:
  // A wait that begins within this long of the last one's planned end keeps to
  // the program's own rhythm: a timer that fired late shortens the next wait,
  // so a fade of 63 passes takes the 63 waits' time and not their lateness too.
  static constexpr double kCatchUpMs = 50;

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
  // Where the program's clock stands: the planned end of its last wait.
  double clock_ms_ = 0;
};

}  // namespace web
