// The palette fader: every change of screen passes through black. It reads the
// DAC once at start, steps a working copy by one DAC unit per pass, and ends every
// fade-in by writing the table it read at start.
#pragma once

#include <cstdint>

#include "pc/machine.h"

namespace fader {

// The fader's own state; nothing else reads or writes it.
extern pc::DacTable CapturedPalette;
extern pc::DacTable WorkingPalette;
extern std::uint16_t PaletteTotal;

void CapturePalette();
// Lowers every component by one per pass until the table is black.
void FadeOut(std::uint16_t ms);
// Raises every component by one per pass toward CapturedPalette; a waiting key
// ends it early. Always ends with CapturedPalette on the display.
void FadeIn(std::uint16_t ms);

void ResetState();

}  // namespace fader
