/*
 * Feeds a script's keys to the program and saves the screens and fade passes the script asks for.
 * ArmTakes readies the requests standing before the next key, and OnFrame fulfils them when a
 * frame of the right kind arrives. DacWritten keeps the last two palettes so that OnFrame can
 * recognise a fade-out. Results go into the caller's captures, which must outlive the taker.
 */
#include "export/screen_taker.h"

#include <numeric>

namespace pictures {

namespace {

constexpr pc::FileHandle kOnlyHandle = 5;  // the first a DOS program gets

// The unsigned start value makes the sum unsigned too, so it does not wrap at the width of a DAC
// entry.
unsigned Brightness(const pc::DacTable& dac) { return std::accumulate(dac.begin(), dac.end(), 0u); }

std::size_t Index(Moment moment) { return static_cast<std::size_t>(moment); }

}  // namespace

pc::DosError DiscardingFileSystem::Create(std::string_view, pc::FileHandle& handle) {
  handle = kOnlyHandle;
  return pc::kDosOk;
}

pc::DosError DiscardingFileSystem::Write(pc::FileHandle, std::span<const std::uint8_t>) { return pc::kDosOk; }

pc::DosError DiscardingFileSystem::Close(pc::FileHandle) { return pc::kDosOk; }

ScreenTaker::ScreenTaker(std::span<const Part> script, Captures& captures) : script_(script), captures_(&captures) {
  ArmTakes();
}

// Takes and recordings wait for their moment; keys wait for the program.
void ScreenTaker::ArmTakes() {
  while (next_part_ < script_.size()) {
    const Part& part = script_[next_part_];
    if (part.kind == Part::Kind::kTake) {
      // There is one slot per moment: a second take for the same moment replaces one that has not
      // fired yet.
      armed_[Index(part.moment)] = part.screen;
    } else if (part.kind == Part::Kind::kRecordFadeIn) {
      recording_fade_ = true;
    } else {
      return;
    }
    ++next_part_;
  }
}

// ArmTakes leaves next_part_ on a key part or at the end. A typed part gives one character per
// call and must not be empty: "ab" gives 'a', then 'b', and only then does the script move on and
// arm what follows.
std::optional<pc::Key> ScreenTaker::NextKey() {
  if (next_part_ == script_.size()) return std::nullopt;
  const Part& part = script_[next_part_];
  pc::Key key = part.key;
  if (part.kind == Part::Kind::kType) {
    key = {static_cast<std::uint8_t>(part.typed[next_typed_]), 0};
    if (++next_typed_ < part.typed.size()) return key;
    next_typed_ = 0;
  }
  ++next_part_;
  ArmTakes();
  return key;
}

void ScreenTaker::TakeAt(Moment moment, const pc::Machine& machine, const pc::DacTable& dac) {
  std::optional<Screen>& armed = armed_[Index(moment)];
  if (!armed) return;
  Shot& shot = captures_->shots[static_cast<std::size_t>(*armed)];
  shot = {machine.Text(), dac, true};
  armed.reset();
}

void ScreenTaker::RecordPass(const pc::Machine& machine, unsigned ms) {
  const unsigned brightness = Brightness(machine.Dac());
  const bool brightening = brightness > previous_pass_sum_;
  previous_pass_sum_ = brightness;
  // Waits for the first pass brighter than the one before it; once a frame is stored, later passes
  // are kept even if no brighter. The sum above is updated on every pass, so this compares
  // neighbours.
  if (!recording_fade_ || (!brightening && captures_->fade_frames == 0)) return;
  if (captures_->fade_frames == Captures::kMaxFadeFrames) {
    captures_->fade_overflowed = true;
  } else {
    captures_->fade[captures_->fade_frames++] = {machine.Text(), machine.Dac(), ms};
  }
  // Checked after storing, so the fully lit pass is the recording's last frame.
  if (machine.Dac() == full_palette_) recording_fade_ = false;
}

void ScreenTaker::OnFrame(const pc::Machine& machine, const pc::ScriptedFrame& frame) {
  switch (frame.cause) {
    case pc::FrameCause::kStart:
      // The program fades between black and the palette it found at start.
      full_palette_ = machine.Dac();
      // All palettes start equal, so a timed frame before the first DAC write does not look like a
      // fade-out.
      before_write_ = machine.Dac();
      latest_written_ = machine.Dac();
      previous_pass_sum_ = Brightness(machine.Dac());
      return;
    case pc::FrameCause::kKey:
      TakeAt(Moment::kKeyRead, machine, machine.Dac());
      return;
    case pc::FrameCause::kTimed:
      // If the full palette was on show and the first fade pass darkens it, before_write_ still
      // holds the full one, and the shot is stored with that instead of the darker DAC.
      if (Brightness(machine.Dac()) < Brightness(before_write_)) TakeAt(Moment::kFadeOutStart, machine, before_write_);
      if (machine.Dac() == full_palette_) TakeAt(Moment::kFadeInEnd, machine, machine.Dac());
      RecordPass(machine, frame.wait_ms);
      return;
    case pc::FrameCause::kBeep:
    case pc::FrameCause::kEnd:
      return;
  }
}

void ScreenTaker::DacWritten(const pc::Machine& machine) {
  // Remembers what was on show until this write, for a fade-out's first pass.
  before_write_ = latest_written_;
  latest_written_ = machine.Dac();
}

}  // namespace pictures
