#include "fader/fader.h"

#include "console/console.h"

namespace fader {

namespace {

pc::DacTable CapturedPalette{};
pc::DacTable WorkingPalette{};
std::uint16_t PaletteTotal = 0;

void ReadPalette(pc::DacTable& table) { console::Pc().ReadDac(table); }
void WritePalette(pc::DacTable table) { console::Pc().WriteDac(table); }

// Every pass steps each of the 768 components, then sums the result. The sums
// are 16-bit, as the largest (768 x 63) fits. Two flat loops over the table,
// which the compiler runs a vector at a time: a fade makes dozens of passes.
template <typename Step>
std::uint16_t Pass(Step step) {
  for (std::size_t i = 0; i < WorkingPalette.size(); ++i) step(i);
  std::uint16_t sum = 0;
  for (const std::uint8_t component : WorkingPalette) sum = static_cast<std::uint16_t>(sum + component);
  return sum;
}

}  // namespace

void CapturePalette() {
  ReadPalette(CapturedPalette);
  WorkingPalette = CapturedPalette;
  PaletteTotal = 0;
  for (const std::uint8_t component : CapturedPalette) {
    PaletteTotal = static_cast<std::uint16_t>(PaletteTotal + component);
  }
}

void FadeOut(std::uint16_t ms) {
  for (;;) {
    const std::uint16_t sum = Pass([](std::size_t i) {
      if (WorkingPalette[i] > 0) --WorkingPalette[i];
    });
    WritePalette(WorkingPalette);
    console::DelayMs(ms);
    if (sum == 0) return;
  }
}

void FadeIn(std::uint16_t ms) {
  for (;;) {
    const std::uint16_t sum = Pass([](std::size_t i) {
      if (WorkingPalette[i] < CapturedPalette[i]) ++WorkingPalette[i];
    });
    WritePalette(WorkingPalette);
    console::DelayMs(ms);
    if (sum == PaletteTotal) break;
    // Until the next pass's wait ends only the palette changes, so the PC may
    // answer this look then and sleep the two waits as one.
    if (console::KeyWaiting(ms)) break;
  }
  WritePalette(CapturedPalette);
}

void ResetState() {
  CapturedPalette = {};
  WorkingPalette = {};
  PaletteTotal = 0;
}

}  // namespace fader

namespace fader::state {

const pc::DacTable& CapturedPalette() { return fader::CapturedPalette; }
const pc::DacTable& WorkingPalette() { return fader::WorkingPalette; }
std::uint16_t PaletteTotal() { return fader::PaletteTotal; }

}  // namespace fader::state
