// The views the recorded session is replayed through, one for each colour
// mode of an xterm-class terminal and one for an ANSI-BBS link, and what each
// sends for it: every frame, the start-up questions before them and the
// restore after them, as the link would carry them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "frame_recording.h"
#include "term/view/view_config.h"

namespace view_bench {

struct ViewMode {
  const char* name;     // in the table: "palette", "24-bit", ...
  const char* option;   // for --bytes: "palette", "24bit", ...
  term::ViewConfig config;
  bool bbs;             // asked the BBS questions (with the character set probe, as without --charset)
};

// Our view on an xterm-class terminal in one colour mode: UTF-8 and
// synchronized output, and in palette mode xterm's own 16 colours as it
// answers them (16 bits a channel).
term::ViewConfig XtermConfig(term::ColourMode mode);
// Our view on an ANSI-BBS link: code page 437, 16 colours with bright as bold.
term::ViewConfig AnsiBbsConfig();
// Palette, 24-bit, 256, 16 colours, and the ANSI-BBS link, in the table's order.
const std::vector<ViewMode>& ViewModes();

struct RunBytes {
  std::vector<std::size_t> frames;  // by frame
  std::size_t questions = 0;
  std::size_t restore = 0;          // an orderly end's, after the last frame
  std::size_t Whole() const;
};
RunBytes OurBytes(const std::vector<Frame>& frames, const ViewMode& mode);
// The bytes our view sends for frame `index`, after the frames before it.
std::string OurFrameBytes(const std::vector<Frame>& frames, const term::ViewConfig& config, std::size_t index);

}  // namespace view_bench
