// A PC played from a script, with no terminal and no one watching in real
// time: a key is handed to the program only when it blocks for one (so every
// fade runs its full course), time is virtual, and whoever drives the machine
// is told of every wait as a frame: the screen as the program left it when it
// began to wait, and what changed since the frame before. A view would have
// been brought up to date at the very same moments.
#pragma once

#include <cstdint>
#include <optional>

#include "pc/file_system.h"
#include "pc/machine.h"

namespace pc {

// Why a frame went out: the session's start and end, or the wait that began.
enum class FrameCause : std::uint8_t { kStart, kKey, kTimed, kBeep, kEnd };

// A frame's news. The screen itself (text, cursor, DAC) is the machine's, as
// it stands when the frame goes out.
struct ScriptedFrame {
  FrameCause cause = FrameCause::kStart;
  unsigned wait_ms = 0;  // kTimed: the wait's length
  // The cells written since the frame before; at the start, all of them,
  // since no one has seen the screen yet.
  ChangedRows changed{};
  // The text colours whose colour a DAC write changed since the frame before.
  std::uint16_t dac_changed = 0;
  // The keys handed to the program before this frame.
  int keys_given = 0;
};

// Whoever plays a session on a ScriptedMachine.
class ScriptedHost {
 public:
  virtual ~ScriptedHost() = default;
  // At the start, at every wait (before its key is handed out or its time
  // passes) and at the end.
  virtual void OnFrame(const Machine& machine, const ScriptedFrame& frame) = 0;
  // The program blocks for a key: the next, or none once the script has run
  // out, which ends the session with ScriptedMachine::kOutOfKeys.
  virtual std::optional<Key> NextKey() = 0;
  // After every block write of the DAC, the new table on the machine.
  virtual void DacWritten(const Machine& /*machine*/) {}
};

class ScriptedMachine final : public Machine {
 public:
  // The exit code of a session that blocked for a key after the script ran out.
  static constexpr int kOutOfKeys = -1;

  ScriptedMachine(FileSystem& files, ScriptedHost& host) : Machine(files), host_(&host) {}

  // The first frame and the last, around a session.
  void Begin();
  void End() { Report(FrameCause::kEnd); }

  std::uint64_t NowMs() const { return now_ms_; }

  void WaitMs(unsigned ms) override;
  void Beep() override { Report(FrameCause::kBeep); }

 protected:
  void PumpInput(bool block) override;
  void DacWritten(std::uint16_t changed_text_colours) override;

 private:
  void Report(FrameCause cause, unsigned wait_ms = 0);

  ScriptedHost* host_;
  std::uint16_t dac_changed_ = 0;
  int keys_given_ = 0;
  std::uint64_t now_ms_ = 0;
};

}  // namespace pc
