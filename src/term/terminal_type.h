// What a telnet caller's terminal-type name says about how to draw for it.
// Terminals of the xterm family name themselves after their terminfo entry;
// bulletin-board terminals answer ANSI, ANSI-BBS or their own name, and want
// the PC's own bytes in the BBS dialect. A pure function of the name, so each
// name's outcome can be tested.
#pragma once

#include <optional>
#include <string_view>

#include "term/view/dialect.h"

namespace term {

struct TerminalTypeView {
  GlyphEncoding encoding = GlyphEncoding::kRawCp437;
  // The depth the name implies; none where the BBS dialect and the terminal's
  // device-attributes answer decide.
  std::optional<ColourMode> colours;
  bool bbs_dialect = true;
  friend bool operator==(const TerminalTypeView&, const TerminalTypeView&) = default;
};

// Any letter case, as clients send their names in upper case as often as not.
// An empty or unknown name is a BBS terminal: that is who calls a board.
TerminalTypeView ViewForTerminalType(std::string_view name);

}  // namespace term
