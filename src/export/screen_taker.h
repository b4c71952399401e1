// The picture export's scripts and the host that plays them on a scripted PC
// (pc/scripted_machine.h): keys come from the script, files go nowhere, and
// the screen is taken at the moments the script names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/file_system.h"
#include "pc/machine.h"
#include "pc/scripted_machine.h"

namespace pictures {

// Every full screen the export keeps, in the order the files are listed.
enum class Screen : std::uint8_t { kLoading, kTitle, kMenu, kAnsiForm, kVgaForm, kVgaType, kModForm, kClosing };
inline constexpr std::size_t kScreenCount = 8;

// When a screen is taken.
enum class Moment : std::uint8_t {
  // The program blocks for the key that follows in the script.
  kKeyRead,
  // The first pass of the next fade-out, with the palette the screen was shown
  // in before that pass darkened it: for a screen that has no wait of its own.
  kFadeOutStart,
  // The last pass of the next fade-in: the program fades between black and the
  // palette it found at start, which is the palette this machine starts with.
  kFadeInEnd,
};
inline constexpr std::size_t kMomentCount = 3;

// One piece of a script: keys to press, or a screen to take.
struct Part {
  enum class Kind : std::uint8_t { kType, kPress, kTake, kRecordFadeIn };
  Kind kind;
  std::string_view typed{};  // kType: printable keys, Enter as '\r'
  pc::Key key{};             // kPress
  Screen screen{};           // kTake
  Moment moment{};           // kTake
};

constexpr Part Type(std::string_view typed) { return {Part::Kind::kType, typed}; }
constexpr Part Press(pc::Key key) { return {Part::Kind::kPress, {}, key}; }
constexpr Part Take(Screen screen, Moment moment) { return {Part::Kind::kTake, {}, {}, screen, moment}; }
// Records every pass of the next fade-in that starts from a darker palette.
constexpr Part RecordFadeIn() { return {Part::Kind::kRecordFadeIn}; }

struct Shot {
  pc::TextMemory text{};
  pc::DacTable dac{};
  bool taken = false;
};

struct FadeFrame {
  pc::TextMemory text{};
  pc::DacTable dac{};
  unsigned ms = 0;
};

// What the scripted sessions saw. Large: allocate it once, before the sessions run.
struct Captures {
  // A fade-in takes one pass per DAC unit, at most 63.
  static constexpr std::size_t kMaxFadeFrames = 64;
  std::array<Shot, kScreenCount> shots{};
  std::array<FadeFrame, kMaxFadeFrames> fade{};
  std::size_t fade_frames = 0;
  bool fade_overflowed = false;
};

// The program's files are written and forgotten.
class DiscardingFileSystem final : public pc::FileSystem {
 public:
  pc::DosError Create(std::string_view dos_name, pc::FileHandle& handle) override;
  pc::DosError Write(pc::FileHandle handle, std::span<const std::uint8_t> bytes) override;
  pc::DosError Close(pc::FileHandle handle) override;
};

// Plays one script: hands out its keys, takes its screens and records its fade.
class ScreenTaker final : public pc::ScriptedHost {
 public:
  ScreenTaker(std::span<const Part> script, Captures& captures);

  void OnFrame(const pc::Machine& machine, const pc::ScriptedFrame& frame) override;
  std::optional<pc::Key> NextKey() override;
  void DacWritten(const pc::Machine& machine) override;

 private:
  void ArmTakes();
  void TakeAt(Moment moment, const pc::Machine& machine, const pc::DacTable& dac);
  void RecordPass(const pc::Machine& machine, unsigned ms);

  std::span<const Part> script_;
  std::size_t next_part_ = 0;
  std::size_t next_typed_ = 0;
  Captures* captures_;
  std::array<std::optional<Screen>, kMomentCount> armed_{};
  bool recording_fade_ = false;
  pc::DacTable full_palette_{};
  pc::DacTable before_write_{};
  pc::DacTable latest_written_{};
  unsigned previous_pass_sum_ = 0;
};

}  // namespace pictures
