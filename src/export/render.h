// Screens as pictures: the characters drawn in the IBM VGA 8x16 font by
// libansilove, the colours those of the DAC at the moment the screen was taken.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "export/screen_taker.h"
#include "pc/machine.h"

namespace pictures {

// The text colour (0..15) each of the screen's pc::kScreenWidth x
// pc::kScreenHeight pixels shows, row after row: the screen drawn once, then
// coloured with whatever DAC is on show.
using ColourMap = std::vector<std::uint8_t>;

using Bytes = std::vector<std::uint8_t>;

// Failures throw std::runtime_error with a message for the user.
ColourMap DrawScreen(const pc::TextMemory& text);
Bytes EncodePng(const ColourMap& pixels, const pc::DacTable& dac);
// One frame per pass, each shown for its pass's wait; played once, so that it
// ends on the faded-in picture.
Bytes EncodeFadeGif(std::span<const FadeFrame> frames);

}  // namespace pictures
