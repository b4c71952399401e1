// How the view draws on the caller's terminal, decided once at start: from the
// environment, the command line and what the terminal answered, never changed
// during the run. One place, so the renderer, the decoder and the machine agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "term/caps.h"
#include "term/colour.h"

namespace term {

// What the terminal told us about itself when asked at start.
struct TerminalAnswers {
  bool device_attributes = false;       // it answered DA1 at all
  bool palette = false;                 // it answered the OSC 4 query for colour 0 before DA1
  bool synchronized_output = false;     // DECRQM 2026 said 1 or 2
  // Its 16 colours as read at start, to be put back at the end.
  std::array<std::optional<Rgb8>, 16> colours{};
};

struct ViewConfig {
  GlyphEncoding encoding = GlyphEncoding::kUtf8;
  ColourMode colours = ColourMode::kTrueColour;
  // Mode 2026: frames that could be seen half-drawn go out between its brackets.
  bool synchronized_output = false;
  // Blank runs erased in the current background (EL, ECH, ED) rather than
  // written as spaces: every terminal of the xterm family does this.
  bool erase_in_background = true;
  // DECSCUSR: the cursor drawn as the PC's underline while the program runs.
  bool cursor_style = true;
  // The terminal's own colours, as read at start (palette mode puts them back).
  std::array<std::optional<Rgb8>, 16> original_colours{};
};

// How the view is to be set up; the rest is asked of the terminal at start.
struct ViewRequest {
  GlyphEncoding encoding = GlyphEncoding::kUtf8;
  // None: palette mode if the terminal answers for its colours, else this depth.
  std::optional<ColourMode> colours;
  ColourMode fallback_colours = ColourMode::kTrueColour;
  // Ask the terminal (its colours, synchronized output, DA1) at start.
  bool ask_terminal = true;
};

// The request the environment makes: the locale's character set, and the
// colour depth TERM and COLORTERM name for when the terminal does not answer.
ViewRequest ViewRequestFromEnvironment();

}  // namespace term
