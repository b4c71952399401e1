// The renderer's word that a frame would send nothing, on which the terminal
// machine sleeps through a fade's silent passes without drawing them: checked
// against the frame itself at every frame of the recorded session, in every
// mode. A frame called idle that sends something would reach the caller a
// pass or more late.
#include <gtest/gtest.h>

#include <string>

#include "frame_recording.h"
#include "term/view/append_buffer.h"
#include "term/view/renderer.h"
#include "view_modes.h"

namespace view_bench {
namespace {

class CountingSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { sent += bytes.size(); }
  std::size_t sent = 0;
};

TEST(IdleFrameTest, AFrameTheRendererCallsIdleSendsNothingAndTheSilentPassesAreFound) {
  FrameRecorder recorder;
  ASSERT_EQ(RecordVgaRequest(recorder), 0);
  const std::vector<Frame>& frames = recorder.Frames();
  static std::array<char, term::TerminalRenderer::kWorstFrameBytes> storage;
  for (const ViewMode& mode : ViewModes()) {
    SCOPED_TRACE(mode.name);
    term::TerminalRenderer renderer(mode.config, frames.front().dac);
    CountingSink sink;
    term::AppendBuffer out(storage, sink);
    int idle = 0;
    int silent = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Frame& frame = frames[i];
      if (frame.dac_changed != 0) renderer.DacChanged(frame.dac, frame.dac_changed);
      const term::ScreenView view{frame.text, frame.changed, frame.cursor_column, frame.cursor_row,
                                  frame.cursor_hidden};
      const bool said_idle = renderer.Idle(view);
      sink.sent = 0;
      renderer.Render(view, out);
      out.Flush();
      if (said_idle) {
        ++idle;
        EXPECT_EQ(sink.sent, 0u) << "frame " << i << " was called idle";
      }
      if (sink.sent == 0) ++silent;
    }
    // Idle may miss a frame that sends nothing (it looks less closely than a
    // frame does), but not most of them: that is what the wait saves.
    EXPECT_GE(idle * 10, silent * 9) << idle << " of " << silent << " silent frames called idle";
  }
}

}  // namespace
}  // namespace view_bench
