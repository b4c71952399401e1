// How the view draws on the caller's terminal, decided once at start: from the
// environment, the command line and what the terminal answered, never changed
// during the run. One place, so the renderer, the decoder and the machine agree.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "term/view/dialect.h"
#include "term/view/colour.h"
#include "term/view/osc_colours.h"

namespace term {

// What the terminal told us about itself when asked at start.
struct TerminalAnswers {
  bool device_attributes = false;       // it answered DA1 at all
  // A CTerm-class BBS terminal's revision from its DA1 (CSI = 67;84;101;114;109;maj;min c), as maj * 1000 + min.
  std::optional<int> cterm_version;
  // The cursor's place after a move to the far corner: the size of a line that cannot tell it.
  std::optional<int> report_rows;
  std::optional<int> report_columns;
  bool palette = false;                 // it answered the OSC 4 query for colour 0 before DA1
  bool synchronized_output = false;     // DECRQM 2026 said 1 or 2
  // Its 16 colours as read at start, to be put back at the end as they were answered.
  std::array<std::optional<Rgb16>, 16> colours{};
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
  // DEC private modes: the cursor hidden and shown (?25), autowrap (?7).
  bool private_modes = true;
  // ECH and CHA, which ANSI.SYS-level terminals lack.
  bool erase_characters = true;
  bool column_absolute = true;
  // Foregrounds 8..15 as bold with 30..37, as ANSI-BBS terminals show bright
  // colours; then only SGR 0 takes bold and blink away.
  bool bright_as_bold = false;
  // DECSC saves the rendition with the cursor's place and DECRC brings both
  // back, as in the xterm family; ANSI.SYS-level terminals save the place only.
  bool cursor_save_keeps_pen = true;
  // Writing the last column moves the cursor on at once (CTerm, ANSI.SYS), so
  // the bottom right cell is written only with autowrap off.
  bool wraps_at_once = false;
  // How its palette is set (OSC 4) and put back (OSC 104), where it has one.
  OscColourForms osc_colours{};
  // xterm (379) repaints the cells in a colour that OSC 4 changed only when
  // more output follows, so a frame that ends with the palette ends with a
  // NUL; a fade would otherwise be seen only when it is over.
  bool repaint_after_palette = true;
  // The terminal's own colours, as read at start (palette mode puts them back).
  std::array<std::optional<Rgb16>, 16> original_colours{};
};

// How the view is to be set up; the rest is asked of the terminal at start.
struct ViewRequest {
  GlyphEncoding encoding = GlyphEncoding::kUtf8;
  // None: palette mode if the terminal answers for its colours, else this depth.
  std::optional<ColourMode> colours;
  ColourMode fallback_colours = ColourMode::kTrueColour;
  // The caller is on a BBS link: the 16-colour ANSI-BBS dialect, and no
  // question but DA1 and the cursor position until a CTerm-class answer.
  bool bbs = false;
};

// What each kind of terminal lets the view send.
void UseXtermDialect(ViewConfig& config);
void UseAnsiBbsDialect(ViewConfig& config);
// CTerm: private modes, and from its revision 1.167 the palette by OSC 4, from
// 1.326 the cursor's style.
void UseCtermDialect(ViewConfig& config, int version);

// The request the environment makes: the locale's character set, and the
// colour depth TERM and COLORTERM name for when the terminal does not answer.
ViewRequest ViewRequestFromEnvironment();

}  // namespace term
