// Replays recorded frames through a view and measures each frame: the bytes
// it sent, and the CPU time it took to build and write them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frame_recording.h"
#include "term/caps.h"

namespace view_bench {

struct FrameCost {
  std::size_t bytes = 0;
  double cpu_us = 0;  // mean over the repetitions
};
using Costs = std::vector<FrameCost>;

// Our terminal view in one colour mode, UTF-8 and synchronized output.
Costs ReplayOurs(const std::vector<Frame>& frames, term::ColourMode mode, int repetitions);
// ncurses on a pipe, TERM=xterm-256color, the DAC's colours through init_color.
Costs ReplayNcurses(const std::vector<Frame>& frames, int repetitions);
// The bytes our view sends for frame `index` in one colour mode, after the frames before it.
std::string OurFrameBytes(const std::vector<Frame>& frames, term::ColourMode mode, std::size_t index);

}  // namespace view_bench
