// Replays recorded frames through a view and measures each frame: the bytes
// it sent, and the CPU time it took to build and write them.
#pragma once

#include <cstddef>
#include <vector>

#include "frame_recording.h"
#include "term/view/view_config.h"

namespace view_bench {

struct FrameCost {
  std::size_t bytes = 0;
  double cpu_us = 0;  // mean over the repetitions
};
using Costs = std::vector<FrameCost>;

Costs ReplayOurs(const std::vector<Frame>& frames, const term::ViewConfig& config, int repetitions);
// ncurses on a pipe, TERM=xterm-256color, the DAC's colours through init_color.
Costs ReplayNcurses(const std::vector<Frame>& frames, int repetitions);

}  // namespace view_bench
