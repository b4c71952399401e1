/*
 * Builds the terminal settings for each replayed view and counts the bytes each view sends, with
 * no terminal or descriptor involved. Output passes from a renderer through an append buffer into
 * a string, whose length is the count. Frames have to be replayed in order through one renderer,
 * because a frame holds only the rows and colours changed since the previous one.
 */
#include "view_modes.h"

#include <array>
#include <numeric>

#include "term/view/append_buffer.h"
#include "term/view/renderer.h"
#include "term/input/start_up_questions.h"
#include "term/view/dialect.h"

namespace view_bench {

namespace {

// xterm's default colours 0..15, as it answers OSC 4 (rgb:cdcd/0000/0000 ...).
constexpr std::array<term::Rgb8, 16> kXtermColours = {{{0, 0, 0},       {205, 0, 0},     {0, 205, 0},
                                                       {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
                                                       {0, 205, 205},   {229, 229, 229}, {127, 127, 127},
                                                       {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                                       {92, 92, 255},   {255, 0, 255},   {0, 255, 255},
                                                       {255, 255, 255}}};

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Shared by both replay functions below, so two replays must not run at the same time.
std::array<char, term::TerminalRenderer::kWorstFrameBytes> storage;

void Show(term::TerminalRenderer& renderer, const Frame& frame, term::AppendBuffer& out) {
  // New colours reach the renderer before the cells that are drawn with them.
  if (frame.dac_changed != 0) renderer.DacChanged(frame.dac, frame.dac_changed);
  renderer.Render({frame.text, frame.changed, frame.cursor_column, frame.cursor_row, frame.cursor_hidden}, out);
  // Bytes still in the buffer would otherwise be counted with the next frame.
  out.Flush();
}

}  // namespace

term::ViewConfig XtermConfig(term::ColourMode mode) {
  term::ViewConfig config;
  term::UseXtermDialect(config);
  config.encoding = term::GlyphEncoding::kUtf8;
  config.colours = mode;
  config.synchronized_output = true;
  if (mode == term::ColourMode::kPalette) {
    for (std::size_t index = 0; index < kXtermColours.size(); ++index) {
      const term::Rgb8 rgb = kXtermColours[index];
      // Multiplying by 257 repeats the byte in both halves of the 16-bit channel: 205 (CDh)
      // becomes 52685 (CDCDh), and 255 becomes 65535, full scale.
      config.original_colours[index] = term::Rgb16{static_cast<std::uint16_t>(rgb.red * 257),
                                                   static_cast<std::uint16_t>(rgb.green * 257),
                                                   static_cast<std::uint16_t>(rgb.blue * 257)};
    }
  }
  return config;
}

term::ViewConfig AnsiBbsConfig() {
  term::ViewConfig config;
  term::UseAnsiBbsDialect(config);
  config.encoding = term::GlyphEncoding::kRawCp437;
  config.colours = term::ColourMode::kAnsi16;
  return config;
}

const std::vector<ViewMode>& ViewModes() {
  static const std::vector<ViewMode> modes = {
      {"palette", "palette", XtermConfig(term::ColourMode::kPalette), false},
      {"24-bit", "24bit", XtermConfig(term::ColourMode::kTrueColour), false},
      {"256", "256", XtermConfig(term::ColourMode::kXterm256), false},
      {"16", "16", XtermConfig(term::ColourMode::kAnsi16), false},
      {"ANSI-BBS", "bbs", AnsiBbsConfig(), true},
  };
  return modes;
}

// The sum starts from restore, so it is carried in std::size_t. With questions 10, restore 5 and
// frames of 100 and 20 bytes it gives 135.
std::size_t RunBytes::Whole() const { return questions + std::accumulate(frames.begin(), frames.end(), restore); }

// Needs at least one frame, since the first supplies the starting DAC and the last the cursor
// position for the restore. The sink is emptied before each step, so its size is that step's bytes
// alone.
RunBytes OurBytes(const std::vector<Frame>& frames, const ViewMode& mode) {
  RunBytes bytes;
  StringSink sink;
  term::AppendBuffer out(storage, sink);
  term::AppendStartupQuestions(term::QuestionsFor(mode.bbs, true), out);
  out.Flush();
  bytes.questions = sink.text.size();
  term::TerminalRenderer renderer(mode.config, frames.front().dac);
  for (const Frame& frame : frames) {
    sink.text.clear();
    Show(renderer, frame, out);
    bytes.frames.push_back(sink.text.size());
  }
  sink.text.clear();
  const Frame& last = frames.back();
  renderer.AppendRestore(last.cursor_column, last.cursor_row, out, true);
  out.Flush();
  bytes.restore = sink.text.size();
  return bytes;
}

// Earlier frames are rendered only to bring the renderer to the right state, and their bytes are
// dropped. An index past the end gives the last frame's bytes; frames must not be empty.
std::string OurFrameBytes(const std::vector<Frame>& frames, const term::ViewConfig& config, std::size_t index) {
  StringSink sink;
  term::AppendBuffer out(storage, sink);
  term::TerminalRenderer renderer(config, frames.front().dac);
  for (std::size_t i = 0; i <= index && i < frames.size(); ++i) {
    sink.text.clear();
    Show(renderer, frames[i], out);
  }
  return sink.text;
}

}  // namespace view_bench
