#include "web/page_machine.h"

#include <algorithm>

namespace web {

PageMachine::PageMachine(PageHost& host, pc::FileSystem& files) : Machine(files), host_(&host) {}

void PageMachine::Deliver(BrowserInput input) {
  switch (input.kind) {
    case BrowserInput::Kind::kNone:
      return;
    case BrowserInput::Kind::kBreak:
      // Ctrl-Break empties the type-ahead at once, as the keyboard BIOS does.
      typed_ahead_.Clear();
      RaiseBreak();
      return;
    case BrowserInput::Kind::kKey:
      typed_ahead_.Push(input.key);
      FillKeyBuffer();
      return;
  }
}

bool PageMachine::PressKey(std::string_view key, std::uint8_t held) {
  const BrowserInput input = TranslateKey(key, held);
  Deliver(input);
  return input.kind != BrowserInput::Kind::kNone;
}

void PageMachine::TypeText(std::string_view utf8) {
  std::size_t at = 0;
  char32_t character = 0;
  while (NextTextCharacter(utf8, at, character)) Deliver(TranslateCharacter(character));
}

void PageMachine::FillKeyBuffer() {
  while (!Keys().Full() && !typed_ahead_.Empty()) Keys().Push(typed_ahead_.Pop());
}

void PageMachine::WaitMs(unsigned ms) {
  const double now = host_->NowMs();
  clock_ms_ = (clock_running_ ? clock_ms_ : now) + ms;
  clock_running_ = true;
  // A program behind its clock goes straight on, as a PC whose delay loop
  // found its time already up.
  host_->Sleep(std::max(clock_ms_ - now, 0.0), ms);
  FillKeyBuffer();
}

void PageMachine::PumpInput(bool block) {
  FillKeyBuffer();
  while (block && Keys().Empty() && !BreakPending()) {
    clock_running_ = false;
    host_->AwaitInput();
    FillKeyBuffer();
  }
}

}  // namespace web
