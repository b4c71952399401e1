// The frames of a whole scripted session, as a terminal view would receive
// them: one at every wait (a key read that blocks, a timed wait, a beep), one
// at the start and one at the end. Recorded once, replayed through each view.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/memory_file_system.h"

namespace view_bench {

enum class WaitKind : std::uint8_t { kStart, kKey, kTimed, kBeep, kEnd };

struct Frame {
  pc::TextMemory text{};
  pc::ChangedRows changed{};
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_hidden = false;
  pc::DacTable dac{};
  // The text colours whose colour the DAC changed since the previous frame.
  std::uint16_t dac_changed = 0;
  WaitKind kind = WaitKind::kStart;
  // Keys the program had been given before this frame went out.
  int keys_given = 0;
};

// The in-memory PC does not tell an observer about key waits, and those are
// where most frames of a session go out; so the recording has a machine of
// its own, fed from a script of untimed keys exactly as the in-memory one is.
class RecordingMachine final : public pc::Machine {
 public:
  RecordingMachine();
  RecordingMachine& Press(pc::Key key);
  RecordingMachine& Type(std::string_view characters);
  // The last frame, once the session has returned.
  void Finish() { Record(WaitKind::kEnd); }
  const std::vector<Frame>& Frames() const { return frames_; }
  const std::vector<pc::Key>& Script() const { return script_; }

  void WaitMs(unsigned ms) override;
  void Beep() override { Record(WaitKind::kBeep); }

 protected:
  void PumpInput(bool block) override;
  void DacWritten(std::uint16_t changed_text_colours) override { dac_changed_ |= changed_text_colours; }

 private:
  void Record(WaitKind kind);

  pc::MemoryFileSystem files_;
  std::vector<pc::Key> script_;
  std::size_t next_key_ = 0;
  std::vector<Frame> frames_;
  std::uint16_t dac_changed_ = 0;
};

// The scripted VGA request: the intro's key, Down to VGA, the form filled in,
// the type chosen, and the closing screen. Returns the session's exit code.
int RecordVgaRequest(RecordingMachine& machine);

}  // namespace view_bench
