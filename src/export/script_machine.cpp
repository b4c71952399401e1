/*
 * Plays a fixed script of key presses to the emulated program and copies its screens and palettes
 * into captures as it runs, while accepting file output and dropping it. A key part is used up
 * only when the program blocks for input; that moves the script on and arms the takes standing
 * behind it. An armed take then fires from PumpInput or WaitMs, whichever first meets its moment.
 * DacWritten keeps the palette history by which WaitMs recognises a fade.
 */
#include "export/script_machine.h"

#include <numeric>

namespace pictures {

namespace {

constexpr pc::FileHandle kOnlyHandle = 5;  // the first a DOS program gets

unsigned Brightness(const pc::DacTable& dac) { return std::accumulate(dac.begin(), dac.end(), 0u); }

std::size_t Index(Moment moment) { return static_cast<std::size_t>(moment); }

}  // namespace

pc::DosError DiscardingFileSystem::Create(std::string_view, pc::FileHandle& handle) {
  handle = kOnlyHandle;
  return pc::kDosOk;
}

pc::DosError DiscardingFileSystem::Write(pc::FileHandle, std::span<const std::uint8_t>) { return pc::kDosOk; }

pc::DosError DiscardingFileSystem::Close(pc::FileHandle) { return pc::kDosOk; }

ScriptMachine::ScriptMachine(std::span<const Part> script, Captures& captures)
    : Machine(files_), script_(script), captures_(&captures) {
  full_palette_ = Dac();
  before_write_ = Dac();
  latest_written_ = Dac();
  previous_pass_sum_ = Brightness(Dac());
  ArmTakes();
}

// Takes and recordings wait for their moment; keys wait for the program.
void ScriptMachine::ArmTakes() {
  while (next_part_ < script_.size()) {
    const Part& part = script_[next_part_];
    if (part.kind == Part::Kind::kTake) {
      // One slot per moment: a second take for the same moment, armed before the first fires,
      // would replace it.
      armed_[Index(part.moment)] = part.screen;
    } else if (part.kind == Part::Kind::kRecordFadeIn) {
      recording_fade_ = true;
    } else {
      return;
    }
    ++next_part_;
  }
}

std::optional<pc::Key> ScriptMachine::NextKey() {
  if (next_part_ == script_.size()) return std::nullopt;
  const Part& part = script_[next_part_];
  pc::Key key = part.key;
  if (part.kind == Part::Kind::kType) {
    // One character per call: "TUNE\r" keeps its part current for four calls, and the fifth moves
    // on. The text must not be empty, as it is indexed before its length is checked.
    key = {static_cast<std::uint8_t>(part.typed[next_typed_]), 0};
    if (++next_typed_ < part.typed.size()) return key;
    next_typed_ = 0;
  }
  ++next_part_;
  ArmTakes();
  return key;
}

void ScriptMachine::TakeAt(Moment moment, const pc::DacTable& dac) {
  std::optional<Screen>& armed = armed_[Index(moment)];
  if (!armed) return;
  Shot& shot = captures_->shots[static_cast<std::size_t>(*armed)];
  shot = {Text(), dac, true};
  armed.reset();
}

void ScriptMachine::PumpInput(bool block) {
  // Nothing is typed ahead: a key arrives only when the program asks for one.
  if (!block || !Keys().Empty() || BreakPending()) return;
  // Taken before NextKey, which may arm the next take for this same moment; that one must wait for
  // the following read.
  TakeAt(Moment::kKeyRead, Dac());
  const std::optional<pc::Key> key = NextKey();
  if (!key) Exit(kOutOfKeys);
  Keys().Push(*key);
}

void ScriptMachine::RecordPass(unsigned ms) {
  const unsigned brightness = Brightness(Dac());
  const bool brightening = brightness > previous_pass_sum_;
  previous_pass_sum_ = brightness;
  // Recording begins at the first pass brighter than the one before; later passes are kept even if
  // no brighter, up to and including the full palette.
  if (!recording_fade_ || (!brightening && captures_->fade_frames == 0)) return;
  if (captures_->fade_frames == Captures::kMaxFadeFrames) {
    captures_->fade_overflowed = true;
  } else {
    captures_->fade[captures_->fade_frames++] = {Text(), Dac(), ms};
  }
  if (Dac() == full_palette_) recording_fade_ = false;
}

void ScriptMachine::WaitMs(unsigned ms) {
  // The DAC is already a step darker here, so the shot gets the palette from before that write.
  if (Brightness(Dac()) < Brightness(before_write_)) TakeAt(Moment::kFadeOutStart, before_write_);
  if (Dac() == full_palette_) TakeAt(Moment::kFadeInEnd, Dac());
  RecordPass(ms);
  now_ms_ += ms;
}

void ScriptMachine::DacWritten(std::uint16_t) {
  // Remembers what was on show until this write, for a fade-out's first pass.
  before_write_ = latest_written_;
  latest_written_ = Dac();
}

}  // namespace pictures
