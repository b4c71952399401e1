// How the view turns the PC's 16 text colours into what the terminal is told:
// one strategy per colour mode. Direct colour sends each cell the DAC's RGB
// (exactly, or the nearest of 256 or 16) and so redraws cells when the DAC
// changes; palette mode draws cells with the terminal's own colours 0..15 and
// follows the DAC by re-setting those colours (OSC 4), sending no cell at all.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/machine.h"
#include "term/view/append_buffer.h"
#include "term/view/view_config.h"
#include "term/view/colour.h"
#include "term/view/osc_colours.h"

namespace term {

// A colour as the terminal is told it: 0xRRGGBB, or a palette index.
using WireColour = std::uint32_t;
enum class Layer : std::uint8_t { kForeground, kBackground };

// A set of the 16 text colours, bit n for colour n.
using TextColourSet = std::uint16_t;
inline constexpr TextColourSet kAllTextColours = 0xFFFF;

// Each text colour as the terminal is told it: what a cell of text colour
// 0..15 is drawn with, and what its background is drawn with, where the
// terminal has fewer backgrounds than foregrounds.
struct WireColours {
  std::array<WireColour, 16> foreground{};
  std::array<WireColour, 16> background{};
};

class ColourStrategy {
 public:
  virtual ~ColourStrategy() = default;

  // Kept here alone; the renderer reads them for every cell it draws.
  const WireColours& Wires() const { return wires_; }
  WireColour Wire(std::uint8_t text_colour) const { return wires_.foreground[text_colour & 0x0F]; }
  WireColour WireBackground(std::uint8_t text_colour) const { return wires_.background[text_colour & 0x0F]; }
  // The SGR parameters that select colour on layer (no CSI, no final 'm').
  virtual void AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const = 0;
  // The DAC now holds these colours for the text colours in `changed`.
  // Returns the text colours whose colour on the wire moved: cells of theirs
  // already on show must be drawn again to follow.
  virtual TextColourSet DacChanged(const pc::DacTable& dac, TextColourSet changed) = 0;
  // Colours the terminal must be told before cells in `shown` look right.
  virtual TextColourSet Stale(TextColourSet) const { return 0; }
  // Tells the terminal the colours in `colours` (only those Stale named).
  virtual void AppendPalette(TextColourSet, AppendBuffer&) {}
  // The terminal lost what it was told (a redraw after a stop or a resize).
  virtual void Forget() {}
  // What puts the terminal's colours back as they were before us: all of
  // them, or (at an orderly end) only those this run has set.
  virtual void AppendRestore(AppendBuffer&, bool /*only_those_set*/) const {}

 protected:
  WireColours wires_;
};

// Direct colour: the DAC's RGB itself (24-bit), or the nearest of xterm's 256
// or of the 16 ANSI colours; backgrounds of the first 8 only on a terminal that
// shows bright colours only as bold.
class DirectColour final : public ColourStrategy {
 public:
  explicit DirectColour(ColourMode mode, bool eight_backgrounds = false)
      : mode_(mode), eight_backgrounds_(eight_backgrounds) {}
  void AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const override;
  TextColourSet DacChanged(const pc::DacTable& dac, TextColourSet changed) override;

 private:
  // "38;2;255;255;255" at the longest.
  struct Parameters {
    std::array<char, 20> bytes{};
    std::uint8_t size = 0;
    std::string_view view() const { return {bytes.data(), size}; }
  };
  WireColour ToWire(Rgb8 rgb) const;
  void Format(Layer layer, WireColour colour, AppendBuffer& out) const;
  ColourMode mode_;
  bool eight_backgrounds_;
  // Each text colour's parameters, formatted once a DAC change: a fade sends
  // the same few colours thousands of times.
  mutable std::array<std::array<Parameters, 16>, 2> formatted_{};
};

// Palette mode: cells keep the terminal's colours 0..15 in their ANSI meaning
// (so a terminal that ignores OSC 4 still shows the right colours), and a DAC
// change re-sets just those of the 16 that are on show.
class PaletteColour final : public ColourStrategy {
 public:
  PaletteColour(const std::array<std::optional<Rgb16>, 16>& original, OscColourForms forms);
  void AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const override;
  TextColourSet DacChanged(const pc::DacTable& dac, TextColourSet changed) override;
  TextColourSet Stale(TextColourSet shown) const override { return shown & stale_; }
  void AppendPalette(TextColourSet colours, AppendBuffer& out) override;
  void Forget() override { stale_ = kAllTextColours; }
  void AppendRestore(AppendBuffer& out, bool only_those_set) const override;

 private:
  std::array<std::optional<Rgb16>, 16> original_;  // by ANSI index
  OscColourForms forms_;
  std::array<Rgb8, 16> wanted_{};                 // by text colour
  TextColourSet stale_ = kAllTextColours;         // told the terminal no longer, or never
  std::uint16_t set_ = 0;                         // by ANSI index: set at least once
};

}  // namespace term
