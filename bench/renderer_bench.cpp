// What the terminal view sends: bytes and time per frame while the title
// picture fades, at each colour depth. The byte counts matter over a slow link.
#include <benchmark/benchmark.h>

#include <string>

#include "console/console.h"
#include "fader/fader.h"
#include "term/view/append_buffer.h"
#include "pc/memory_machine.h"
#include "term/view/renderer.h"
#include "screens/images.h"

namespace {

// Only adds up sizes and drops the bytes, so the timing holds no terminal or link cost.
class CountingSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { sent += bytes.size(); }
  std::size_t sent = 0;
};

// Renders the title picture through every pass of a full fade-out and fade-in.
void BM_TitleFade(benchmark::State& state) {
  const auto depth = static_cast<term::ColourMode>(state.range(0));
  pc::MemoryMachine machine;
  std::copy(screens::TitleImage.begin(), screens::TitleImage.end(), machine.Text().begin());
  // Serves twice: as the palette each renderer starts from and as the ceiling where the fade-in
  // stops.
  pc::DacTable captured = machine.Dac();
  std::size_t frames = 0;
  CountingSink sink;
  static std::array<char, term::TerminalRenderer::kWorstFrameBytes> storage;
  for (auto _ : state) {
    term::ViewConfig config;
    config.colours = depth;
    // Built anew in each iteration, so no run inherits what an earlier one had drawn; its
    // construction is therefore timed too.
    term::TerminalRenderer renderer(config, captured);
    term::AppendBuffer out(storage, sink);
    pc::ChangedRows all{};
    // Columns count from 1, so a zeroed entry, as in `none` below, marks a row without changes.
    for (auto& row : all) row = {1, pc::kColumns};
    const pc::ChangedRows none{};
    renderer.Render({machine.Text(), all, 1, 25, true}, out);
    out.Flush();
    pc::DacTable dac = captured;
    // 63 passes down, then 63 up. A component captured at 42 reaches 0 after 42 passes, waits out
    // the other 21, climbs back in 42 and then holds.
    for (int pass = 0; pass < 63 * 2; ++pass) {
      for (std::size_t i = 0; i < dac.size(); ++i) {
        if (pass < 63) {
          if (dac[i] > 0) --dac[i];
        } else if (dac[i] < captured[i]) {
          ++dac[i];
        }
      }
      // Text and cursor stay the same from pass to pass; only the DAC differs, so the figures show
      // the cost of recolouring.
      renderer.DacChanged(dac, term::kAllTextColours);
      renderer.Render({machine.Text(), none, 1, 25, true}, out);
      out.Flush();
      ++frames;
    }
  }
  state.counters["bytes_per_fade_frame"] =
      benchmark::Counter(static_cast<double>(sink.sent) / static_cast<double>(frames));
  // kIsRate divides the total by the measured time, giving frames per second.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TitleFade)
    ->Arg(static_cast<int>(term::ColourMode::kPalette))
    ->Arg(static_cast<int>(term::ColourMode::kTrueColour))
    ->Arg(static_cast<int>(term::ColourMode::kXterm256))
    ->Arg(static_cast<int>(term::ColourMode::kAnsi16));

}  // namespace
