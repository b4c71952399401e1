#include "fader/fader.h"

#include "console/console.h"

namespace fader {

namespace {

pc::DacTable CapturedPalette{};
pc::DacTable WorkingPalette{};
std::uint16_t PaletteTotal = 0;

void ReadPalette(pc::DacTable& table) { console::Pc().ReadDac(table); }
void WritePalette(pc::DacTable table) { console::Pc().WriteDac(table); }

// Every pass walks the 768 components once, stepping each and summing the result
// in the same loop. The sums are 16-bit, as the largest (768 x 63) fits.
template <typename Step>
std::uint16_t Pass(Step step) {
  std::uint16_t sum = 0;
  for (std::size_t entry = 0; entry < pc::kDacRegisters; ++entry) {
    for (std::size_t component = 0; component < 3; ++component) {
      const std::size_t i = entry * 3 + component;
      step(i);
      sum = static_cast<std::uint16_t>(sum + WorkingPalette[i]);
    }
  }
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
    if (console::KeyWaiting()) break;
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
