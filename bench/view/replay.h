// Replays recorded frames through a view and measures each frame: the bytes
// it sent, and the CPU time it took to build and write them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "frame_recording.h"
#include "term/caps.h"
#include "term/view_config.h"

namespace view_bench {

struct FrameCost {
  std::size_t bytes = 0;
  double cpu_us = 0;  // mean over the repetitions
};
using Costs = std::vector<FrameCost>;

// Our view on an xterm-class terminal in one colour mode: UTF-8 and synchronized output.
term::ViewConfig XtermConfig(term::ColourMode mode);
// Our view on an ANSI-BBS link: code page 437, 16 colours with bright as bold.
term::ViewConfig AnsiBbsConfig();
Costs ReplayOurs(const std::vector<Frame>& frames, const term::ViewConfig& config, int repetitions);
// ncurses on a pipe, TERM=xterm-256color, the DAC's colours through init_color.
Costs ReplayNcurses(const std::vector<Frame>& frames, int repetitions);
// The bytes our view sends for frame `index`, after the frames before it.
std::string OurFrameBytes(const std::vector<Frame>& frames, const term::ViewConfig& config, std::size_t index);

}  // namespace view_bench
