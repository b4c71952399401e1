// The floor: a lower bound, worked out from the recorded frames, on the bytes
// any stream needs to show them, in one view's dialect and colour mode. It is
// what the view's bytes are measured against, and it is computed, never set:
// a change of the recording or of a mode's colours moves it too.
//
// The bound holds for every stream made of the controls the view has in that
// dialect: printed glyphs; CR, LF, BS, CUP, CUU/CUD/CUF/CUB and (xterm) CHA;
// EL, (xterm) ECH and ED 2; SGR in the mode's colour forms; DECTCEM and
// DECSCUSR where private modes are taken; DECSC/DECRC within a frame, as the
// view uses them; OSC 4 and OSC 104 in the dialect's forms. Tab stops (the
// user's to set), REP, scrolling, insertion and deletion are not among them,
// nor a cursor saved in one frame and brought back in another.
#pragma once

#include <cstddef>
#include <vector>

#include "frame_recording.h"
#include "term/view/view_config.h"

namespace view_bench {

// One frame's bound, by what it pays for.
struct FrameFloor {
  std::size_t cells = 0;    // glyphs, erases and the cursor moves between them
  std::size_t pens = 0;     // SGR
  std::size_t cursor = 0;   // its visibility, style and last place
  std::size_t palette = 0;  // OSC 4
  std::size_t Total() const { return cells + pens + cursor + palette; }
};

struct RunFloor {
  std::vector<FrameFloor> frames;
  std::size_t questions = 0;  // what must be asked to put the terminal back
  std::size_t restore = 0;    // what puts it back after the last frame
  std::size_t Frames() const;
  std::size_t Whole() const { return questions + Frames() + restore; }
};

RunFloor FloorOf(const std::vector<Frame>& frames, const term::ViewConfig& config);

}  // namespace view_bench
