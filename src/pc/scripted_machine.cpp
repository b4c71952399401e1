/*
 * Sends the host a frame before a wait takes effect: the clock moves on, or a key is fetched, only
 * after OnFrame returns. Reporting also clears the gathered changes, so the next frame carries
 * only newer ones.
 */
#include "pc/scripted_machine.h"

namespace pc {

void ScriptedMachine::Begin() {
  TakeChangedRows();
  ScriptedFrame frame{.cause = FrameCause::kStart, .keys_given = keys_given_};
  for (RowChange& row : frame.changed) row = {1, kColumns};
  dac_changed_ = 0;
  host_->OnFrame(*this, frame);
}

void ScriptedMachine::Report(FrameCause cause, unsigned wait_ms) {
  const ScriptedFrame frame{cause, wait_ms, TakeChangedRows(), dac_changed_, keys_given_};
  dac_changed_ = 0;
  host_->OnFrame(*this, frame);
}

void ScriptedMachine::WaitMs(unsigned ms) {
  Report(FrameCause::kTimed, ms);
  now_ms_ += ms;
}

void ScriptedMachine::PumpInput(bool block) {
  // Nothing is typed ahead: a key arrives only when the program asks for one.
  if (!block || !Keys().Empty() || BreakPending()) return;
  Report(FrameCause::kKey);
  const std::optional<Key> key = host_->NextKey();
  if (!key) Exit(kOutOfKeys);
  Keys().Push(*key);
  // Counted after the frame went out, so the frame before the first key says 0.
  ++keys_given_;
}

void ScriptedMachine::DacWritten(std::uint16_t changed_text_colours) {
  dac_changed_ |= changed_text_colours;
  host_->DacWritten(*this);
}

}  // namespace pc
