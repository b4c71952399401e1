// The terminal's own colours set and put back (OSC 4, OSC 104) in the forms
// the terminal on the line takes. xterm's control set lets one OSC 4 carry
// several index;colour pairs, takes "#rrggbb" (XParseColor's old form) beside
// "rgb:rr/gg/bb", and ends an OSC at BEL as well as at ST; tmux, xterm.js and
// the rest of the family follow it. CTerm's documentation names rgb:R/G/B and
// ST only, and BBS terminals are known to drop a BEL-ended OSC, so there the
// old forms stay: one colour a sequence, rgb:, ST.
#pragma once

#include <cstddef>
#include <cstdint>

#include "term/view/append_buffer.h"
#include "term/view/colour.h"

namespace term {

struct OscColourForms {
  bool hash = false;     // "#rrggbb" and "#rrrrggggbbbb"
  bool several = false;  // "ESC]4;1;…;9;…": the pairs of one frame in one sequence
  bool bel = false;      // BEL, one byte, ends it rather than ST's two
};

// Sets colours, in as few sequences as the forms allow: those set between
// construction and Close (or destruction) share one where several may.
class OscColourWriter {
 public:
  OscColourWriter(OscColourForms forms, AppendBuffer& out) : forms_(forms), out_(&out) {}
  ~OscColourWriter() { Close(); }
  OscColourWriter(const OscColourWriter&) = delete;
  OscColourWriter& operator=(const OscColourWriter&) = delete;

  // A colour to show: exact at 8 bits a gun, which is what the screen shows.
  void Set(unsigned index, Rgb8 colour);
  // A colour the terminal answered, put back exactly as it was answered.
  void Restore(unsigned index, Rgb16 colour);
  void Close();

 private:
  void Begin(unsigned index);
  OscColourForms forms_;
  AppendBuffer* out_;
  bool open_ = false;
};

// OSC 104 for the colours in `indexes` (bit n for colour n): each back to the
// terminal's own default; with all 16 and several pairs allowed, one "OSC 104".
void AppendColourResets(std::uint16_t indexes, OscColourForms forms, AppendBuffer& out);

// The bytes the shortest exact colour text takes ("#rrggbb": 7), as Set and
// Restore choose it; for counting what a stream must at least send.
std::size_t ColourSpecBytes(Rgb8 colour, OscColourForms forms);
std::size_t ColourSpecBytes(Rgb16 colour, OscColourForms forms);

}  // namespace term
