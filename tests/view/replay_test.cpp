// The recorded session through our view in each of an xterm-class
// terminal's colour modes, frame by frame, into a terminal emulator: after
// every frame the terminal must show that frame's screen in the mode's colours. The view chooses per frame how to draw (along the rows
// or one pen at a time, a row or the whole screen erased first, a blank's pen
// set for the text after it), and every choice must come out the same.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "frame_recording.h"
#include "pc/cp437.h"
#include "pc/vga_text.h"
#include "support/terminal_vterm.h"
#include "term/view/append_buffer.h"
#include "term/view/colour.h"
#include "term/view/renderer.h"
#include "view_modes.h"

namespace view_bench {
namespace {

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Whether the terminal shows `colour` as this depth sends it.
bool Shows(const terminal_testing::VirtualTerminal& terminal, term::ColourMode mode, term::Rgb8 colour,
           term::Rgb8 shown, int shown_index) {
  switch (mode) {
    case term::ColourMode::kTrueColour:
      return shown == colour && shown_index == -1;
    case term::ColourMode::kXterm256:
      return shown_index == term::NearestXterm256(colour);
    case term::ColourMode::kAnsi16:
      return shown_index == term::NearestAnsi16(colour);
    case term::ColourMode::kPalette:
      // The ANSI colour of the text colour, which the palette holds the DAC's colour in.
      return shown_index >= 0 && shown_index < 16 && terminal.PaletteColour(shown_index) == colour;
  }
  return false;
}

// The first cell the terminal shows otherwise than the frame, or "".
std::string FirstDifference(const terminal_testing::VirtualTerminal& terminal, const Frame& frame,
                            term::ColourMode mode) {
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      const std::uint8_t character = frame.text[pc::CellOffset(column, row)];
      const pc::CellAttribute attribute = pc::DecodeAttribute(frame.text[pc::CellOffset(column, row) + 1]);
      const terminal_testing::ScreenCell cell = terminal.At(column, row);
      const term::ShownColours ink = term::ShownColoursOf(character);
      const std::string at = std::to_string(column) + "," + std::to_string(row);
      // An erased cell holds no glyph at all, and shows as a blank.
      const char32_t glyph = cell.glyph == 0 ? pc::kCp437Glyph[' '] : cell.glyph;
      // All blanks look alike: an erase leaves spaces.
      const bool blank_shown = ink == term::ShownColours::kBackgroundOnly && glyph == pc::kCp437Glyph[' '];
      if (glyph != pc::kCp437Glyph[character] && !blank_shown) return at + ": glyph";
      if (ink != term::ShownColours::kForegroundOnly &&
          !Shows(terminal, mode, pc::TextColourRgb(frame.dac, attribute.background), cell.background, cell.background_index)) {
        return at + ": background";
      }
      if (ink != term::ShownColours::kBackgroundOnly &&
          (!Shows(terminal, mode, pc::TextColourRgb(frame.dac, attribute.foreground), cell.foreground, cell.foreground_index) ||
           cell.blink != attribute.blink)) {
        return at + ": foreground";
      }
    }
  }
  if (!frame.cursor_hidden && (terminal.CursorColumn() != frame.cursor_column || terminal.CursorRow() != frame.cursor_row)) {
    return "the cursor";
  }
  return "";
}

TEST(ReplayTest, EveryFrameOfTheRecordedSessionShowsAsTheMachineHasIt) {
  FrameRecorder recorder;
  ASSERT_EQ(RecordVgaRequest(recorder), 0);
  const std::vector<Frame>& frames = recorder.Frames();
  static std::array<char, term::TerminalRenderer::kWorstFrameBytes> storage;
  for (const term::ColourMode mode : {term::ColourMode::kPalette, term::ColourMode::kTrueColour,
                                     term::ColourMode::kXterm256, term::ColourMode::kAnsi16}) {
    const term::ViewConfig config = XtermConfig(mode);
    SCOPED_TRACE(static_cast<int>(mode));
    term::TerminalRenderer renderer(config, frames.front().dac);
    terminal_testing::VirtualTerminal terminal(pc::kColumns, pc::kRows);
    terminal.ApplyPaletteChanges();
    StringSink sink;
    term::AppendBuffer out(storage, sink);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Frame& frame = frames[i];
      if (frame.dac_changed != 0) renderer.DacChanged(frame.dac, frame.dac_changed);
      renderer.Render({frame.text, frame.changed, frame.cursor_column, frame.cursor_row, frame.cursor_hidden}, out);
      out.Flush();
      terminal.Feed(sink.text);
      sink.text.clear();
      const std::string difference = FirstDifference(terminal, frame, mode);
      ASSERT_EQ(difference, "") << "frame " << i << "\n" << terminal.Dump();
    }
  }
}

}  // namespace
}  // namespace view_bench
