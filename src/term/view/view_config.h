// How the view draws on the caller's terminal, decided once at start: from the
// environment, the command line and what the terminal answered, never changed
// during the run. One place, so the renderer, the decoder and the machine
// agree; the decisions themselves are in dialect.h and term/view_decision.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "term/view/colour.h"
#include "term/view/osc_colours.h"

namespace term {

// How a cell's code page 437 character goes out on the wire.
enum class GlyphEncoding : std::uint8_t {
  kUtf8,      // the glyph's Unicode form, for terminals that decode UTF-8
  kRawCp437,  // the PC byte itself, as bulletin-board terminals expect
};

// Where the glyph encoding came from, for the sysop's log: the terminal's
// own answer to the probe, or, without one, what was known before asking.
enum class CharsetSource : std::uint8_t {
  kLocale,        // the locale's character set (LC_ALL, LC_CTYPE, LANG)
  kBoard,         // a board's link: code page 437, the board translating for the rest
  kTerminalType,  // the name a telnet client gave its terminal
  kOption,        // --charset, which is never measured over
  kMeasured,      // the terminal showed the probe's character as one glyph, or as its bytes
};

// Which kind of terminal the view speaks to (dialect.h), and why.
enum class Dialect : std::uint8_t { kXterm, kAnsiBbs, kCterm };
enum class DialectSource : std::uint8_t {
  kLocalTerminal,  // off a board: a terminal of the xterm family
  kTerminalType,   // the name a telnet client gave its terminal
  kNoCtermAnswer,  // a board's link whose terminal did not answer as CTerm
  kCtermAnswer,    // its device attributes said CTerm
};

// How a colour goes out on the wire.
enum class ColourMode : std::uint8_t {
  kPalette,     // SGR 30..37, 90..97 and 40..47 in their ANSI meaning; fades set
                // the terminal's own 16 colours (OSC 4) instead of redrawing cells
  kTrueColour,  // SGR 38;2;r;g;b and 48;2;r;g;b: the DAC's colour exactly
  kXterm256,    // SGR 38;5;n and 48;5;n: the nearest of xterm's cube and grey ramp
  kAnsi16,      // SGR 30..37, 90..97 and 40..47, 100..107: the nearest of 16
};

// Why the colours go out as they do, for the sysop's log.
enum class ColourSource : std::uint8_t {
  kOption,         // --colours, whatever the terminal answers
  kPaletteAnswer,  // the terminal answered for its 16 colours
  kCtermPalette,   // a CTerm from the revision that takes a palette
  kEnvironment,    // no palette answer: the depth COLORTERM and TERM name
  kTerminalType,   // no palette answer: the depth a telnet client's terminal name implies
  kBoard,          // the BBS dialect's 16 colours
};

struct ViewConfig {
  GlyphEncoding encoding = GlyphEncoding::kUtf8;
  CharsetSource charset_source = CharsetSource::kLocale;
  Dialect dialect = Dialect::kXterm;
  DialectSource dialect_source = DialectSource::kLocalTerminal;
  ColourMode colours = ColourMode::kTrueColour;
  ColourSource colour_source = ColourSource::kEnvironment;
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
  // What to send when the terminal does not answer the probe, and why; with
  // kOption the terminal is not asked.
  GlyphEncoding encoding = GlyphEncoding::kUtf8;
  CharsetSource charset_source = CharsetSource::kLocale;
  // None: palette mode if the terminal answers for its colours, else this depth.
  std::optional<ColourMode> colours;
  ColourMode fallback_colours = ColourMode::kTrueColour;
  ColourSource colour_source = ColourSource::kEnvironment;  // of the fallback
  // The caller is on a BBS link: the 16-colour ANSI-BBS dialect, and no
  // question but DA1 and the cursor position until a CTerm-class answer.
  bool bbs = false;
  // Why the xterm dialect, where it is not the BBS's.
  DialectSource dialect_source = DialectSource::kLocalTerminal;
};

}  // namespace term
