// What the emulation costs the host: one fade pass, one whole fade, and a
// whole session on the in-memory machine.
#include <benchmark/benchmark.h>

#include "app/driver.h"
#include "app/program_state.h"
#include "console/console.h"
#include "fader/fader.h"
#include "pc/keys.h"
#include "pc/memory_machine.h"

namespace {

void BM_FadeOutAndInOfTheDefaultPalette(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    pc::MemoryMachine machine;
    app::ResetProgramState();
    console::Start(machine);
    fader::CapturePalette();
    state.ResumeTiming();
    fader::FadeOut(10);
    fader::FadeIn(10);
    benchmark::DoNotOptimize(machine.Dac());
  }
  state.SetItemsProcessed(state.iterations() * 127);  // passes
}
BENCHMARK(BM_FadeOutAndInOfTheDefaultPalette);

void BM_EscapeSession(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    pc::MemoryMachine machine;
    machine.Press(pc::keys::kSpace.plain.key).Press(pc::keys::kEsc.plain.key);
    state.ResumeTiming();
    benchmark::DoNotOptimize(app::RunSession(machine));
  }
}
BENCHMARK(BM_EscapeSession);

}  // namespace
