#include "frame_recording.h"

#include "app/driver.h"
#include "pc/keys.h"

namespace view_bench {

namespace {
constexpr pc::Key kDown = pc::keys::kDown.plain.key;
constexpr pc::Key kSpace = pc::keys::kSpace.plain.key;
constexpr std::size_t kReservedFrames = 8192;
}  // namespace

RecordingMachine::RecordingMachine() : Machine(files_) {
  frames_.reserve(kReservedFrames);
  Record(WaitKind::kStart);
  // The terminal has never seen this screen: every row is news to it.
  for (pc::RowChange& row : frames_.back().changed) row = {1, pc::kColumns};
}

RecordingMachine& RecordingMachine::Press(pc::Key key) {
  script_.push_back(key);
  return *this;
}

RecordingMachine& RecordingMachine::Type(std::string_view characters) {
  for (const char c : characters) Press(pc::Key{static_cast<std::uint8_t>(c), 0});
  return *this;
}

void RecordingMachine::WaitMs(unsigned) { Record(WaitKind::kTimed); }

void RecordingMachine::PumpInput(bool block) {
  if (!block) return;
  Record(WaitKind::kKey);
  if (next_key_ == script_.size()) Exit(-1);
  Keys().Push(script_[next_key_++]);
}

void RecordingMachine::Record(WaitKind kind) {
  Frame& frame = frames_.emplace_back();
  frame.text = Text();
  frame.changed = TakeChangedRows();
  frame.cursor_column = CursorColumn();
  frame.cursor_row = CursorRow();
  frame.cursor_hidden = IsCursorHidden();
  frame.dac = Dac();
  frame.dac_changed = dac_changed_;
  frame.kind = kind;
  frame.keys_given = static_cast<int>(next_key_);
  dac_changed_ = 0;
}

int RecordVgaRequest(RecordingMachine& machine) {
  machine.Type(" ").Press(kDown).Press(kSpace);
  machine.Type("EXAMPLE\r").Type("Example Board\r");
  machine.Type("Node 1 and Node 2, open all night\r").Type("Member of the Example group\r").Type("\r");
  machine.Type("Sample\r").Type("Pat Example\r").Type("5550100199\r");
  machine.Press(kDown).Press(kSpace);
  const int exit_code = app::RunSession(machine);
  machine.Finish();
  return exit_code;
}

}  // namespace view_bench
