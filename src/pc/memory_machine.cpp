#include "pc/memory_machine.h"

namespace pc {

namespace {
// Enough for the longest session a test runs, so that recording never allocates
// while the program runs.
constexpr std::size_t kReservedEvents = 4096;
}  // namespace

MemoryMachine::MemoryMachine() : MemoryMachineFiles(), Machine(own_files_) { ReserveRecords(); }

MemoryMachine::MemoryMachine(FileSystem& files) : Machine(files) { ReserveRecords(); }

void MemoryMachine::ReserveRecords() {
  script_.reserve(kReservedEvents);
  waits_.reserve(kReservedEvents);
  dac_writes_.reserve(kReservedEvents);
  stdout_.reserve(1024);
}

MemoryMachine& MemoryMachine::Press(Key key) {
  script_.push_back(Event{std::nullopt, false, key});
  return *this;
}

MemoryMachine& MemoryMachine::Press(std::uint8_t character, std::uint8_t scan) { return Press(Key{character, scan}); }

MemoryMachine& MemoryMachine::Type(std::string_view characters) {
  for (const char c : characters) Press(Key{static_cast<std::uint8_t>(c), 0});
  return *this;
}

MemoryMachine& MemoryMachine::PressAt(std::uint64_t time_ms, Key key) {
  script_.push_back(Event{time_ms, false, key});
  return *this;
}

MemoryMachine& MemoryMachine::PressBreak() {
  script_.push_back(Event{std::nullopt, true, {}});
  return *this;
}

MemoryMachine& MemoryMachine::BreakAt(std::uint64_t time_ms) {
  script_.push_back(Event{time_ms, true, {}});
  return *this;
}

bool MemoryMachine::Deliver(const Event& event) {
  if (event.is_break) {
    RaiseBreak();
    return true;
  }
  // A full BIOS buffer leaves the key with the typist until there is room.
  return Keys().Push(event.key);
}

bool MemoryMachine::DeliverDueEvents() {
  while (next_event_ < script_.size()) {
    const Event& event = script_[next_event_];
    if (!event.at_ms || *event.at_ms > now_ms_) break;
    if (!Deliver(event)) return false;
    ++next_event_;
  }
  return true;
}

void MemoryMachine::PumpInput(bool block) {
  if (!block) ++key_tests_;
  if (!DeliverDueEvents()) return;
  if (!block || !Keys().Empty() || BreakPending()) return;
  if (next_event_ == script_.size()) Exit(kOutOfKeys);
  const Event& event = script_[next_event_];
  // Waiting for a key lets time pass until a timed one arrives.
  if (event.at_ms && *event.at_ms > now_ms_) now_ms_ = *event.at_ms;
  Deliver(event);
  ++next_event_;
}

void MemoryMachine::WaitMs(unsigned ms) {
  if (wait_observer_) wait_observer_(*this);
  waits_.push_back(ms);
  now_ms_ += ms;
  // Keys and breaks arrive while the program waits, as the keyboard interrupt
  // would have delivered them.
  DeliverDueEvents();
}

void MemoryMachine::DacWritten(std::uint16_t) { dac_writes_.push_back(Dac()); }

void MemoryMachine::WriteStandardOutput(std::string_view bytes) {
  stdout_ += bytes;
  Machine::WriteStandardOutput(bytes);
}

std::string MemoryMachine::RowText(int row) const { return TextAt(1, row, kColumns); }

std::string MemoryMachine::TextAt(int column, int row, int length) const {
  std::string text;
  for (int i = 0; i < length; ++i) text += static_cast<char>(CharAt(column + i, row));
  return text;
}

}  // namespace pc
