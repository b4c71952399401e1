// The frames of a whole scripted session, as a terminal view would receive
// them: one at every wait (a key read that blocks, a timed wait, a beep), one
// at the start and one at the end. Recorded once, replayed through each view.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/memory_file_system.h"
#include "pc/scripted_machine.h"

namespace view_bench {

struct Frame {
  pc::TextMemory text{};
  pc::ChangedRows changed{};
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_hidden = false;
  pc::DacTable dac{};
  // The text colours whose colour the DAC changed since the previous frame.
  std::uint16_t dac_changed = 0;
  pc::FrameCause kind = pc::FrameCause::kStart;
  // Keys the program had been given before this frame went out.
  int keys_given = 0;
};

// Keeps every frame of a session played on a scripted PC, fed from a script
// of untimed keys.
class FrameRecorder final : public pc::ScriptedHost {
 public:
  FrameRecorder();
  FrameRecorder& Press(pc::Key key);
  FrameRecorder& Type(std::string_view characters);
  const std::vector<Frame>& Frames() const { return frames_; }
  const std::vector<pc::Key>& Script() const { return script_; }

  void OnFrame(const pc::Machine& machine, const pc::ScriptedFrame& frame) override;
  std::optional<pc::Key> NextKey() override;

 private:
  std::vector<pc::Key> script_;
  std::size_t next_key_ = 0;
  std::vector<Frame> frames_;
};

// The scripted VGA request: the intro's key, Down to VGA, the form filled in,
// the type chosen, and the closing screen. Returns the session's exit code.
int RecordVgaRequest(FrameRecorder& recorder);

}  // namespace view_bench
