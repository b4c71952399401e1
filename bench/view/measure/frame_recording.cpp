/*
 * Plays a fixed list of keys into a scripted session and keeps a snapshot of the machine for each
 * frame reported back. Press and Type queue the keys, NextKey hands them out in order, and OnFrame
 * appends to the recording, so the script is queued before the session starts.
 */
#include "frame_recording.h"

#include "app/driver.h"
#include "pc/keys.h"

namespace view_bench {

namespace {
constexpr pc::Key kDown = pc::keys::kDown.plain.key;
constexpr pc::Key kSpace = pc::keys::kSpace.plain.key;
constexpr std::size_t kReservedFrames = 8192;
}  // namespace

// A longer recording still fits, but growing past the reserve reallocates and invalidates
// references to earlier frames.
FrameRecorder::FrameRecorder() { frames_.reserve(kReservedFrames); }

FrameRecorder& FrameRecorder::Press(pc::Key key) {
  script_.push_back(key);
  return *this;
}

FrameRecorder& FrameRecorder::Type(std::string_view characters) {
  // The cast keeps bytes above 127 from turning negative where char is signed.
  for (const char c : characters) Press(pc::Key{static_cast<std::uint8_t>(c), 0});
  return *this;
}

std::optional<pc::Key> FrameRecorder::NextKey() {
  // At the end the index stays put, so further calls also give nullopt until another key is
  // queued.
  if (next_key_ == script_.size()) return std::nullopt;
  return script_[next_key_++];
}

void FrameRecorder::OnFrame(const pc::Machine& machine, const pc::ScriptedFrame& news) {
  Frame& frame = frames_.emplace_back();
  frame.text = machine.Text();
  frame.changed = news.changed;
  frame.cursor_column = machine.CursorColumn();
  frame.cursor_row = machine.CursorRow();
  frame.cursor_hidden = machine.IsCursorHidden();
  frame.dac = machine.Dac();
  frame.dac_changed = news.dac_changed;
  frame.kind = news.cause;
  frame.keys_given = news.keys_given;
}

int RecordVgaRequest(FrameRecorder& recorder) {
  recorder.Type(" ").Press(kDown).Press(kSpace);
  recorder.Type("EXAMPLE\r").Type("Example Board\r");
  // The last Type sends a carriage return alone, an empty line.
  recorder.Type("Node 1 and Node 2, open all night\r").Type("Member of the Example group\r").Type("\r");
  recorder.Type("Sample\r").Type("Pat Example\r").Type("5550100199\r");
  recorder.Press(kDown).Press(kSpace);
  pc::MemoryFileSystem files;
  return app::PlayScriptedSession(recorder, files);
}

}  // namespace view_bench
