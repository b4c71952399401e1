// The palette fader: every change of screen passes through black. It reads the
// DAC once at start, steps a working copy by one DAC unit per pass, and ends every
// fade-in by writing the table it read at start.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace fader {

void CapturePalette();
// Lowers every component by one per pass until the table is black.
void FadeOut(std::uint16_t ms);
// Raises every component by one per pass toward CapturedPalette; a waiting key
// ends it early. Always ends with CapturedPalette on the display.
void FadeIn(std::uint16_t ms);

void ResetState();

}  // namespace fader

// The fader's state, for a look from outside: only the fader writes it.
namespace fader::state {
// The table read at start, which every fade-in ends on.
const pc::DacTable& CapturedPalette();
// The table of the last pass.
const pc::DacTable& WorkingPalette();
// The sum of CapturedPalette's components, at which a fade-in is done.
std::uint16_t PaletteTotal();
}  // namespace fader::state
