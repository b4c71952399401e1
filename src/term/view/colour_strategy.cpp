/*
 * Keeps the table of wire colours in step with the DAC and writes the escape parameters that carry
 * them. DacChanged takes the DAC's new values: direct colour rewrites wires_ and returns the text
 * colours whose cells need redrawing, while palette mode leaves wires_ as its constructor filled
 * it and marks stale_ instead. AppendSgr is then given a wire colour, not a text colour number. In
 * palette mode AppendPalette sends the wanted RGB values and records in set_ what AppendRestore
 * may later have to undo.
 */
#include "term/view/colour_strategy.h"

#include "pc/vga_text.h"

namespace term {

namespace {

// SGR parameters per layer: extended colour (then ;2;r;g;b or ;5;n), the eight
// normal ANSI colours, and the eight bright ones (aixterm's 90..97, 100..107).
struct LayerCodes {
  unsigned extended, normal, bright;
};
constexpr LayerCodes kForegroundCodes{38, 30, 90};
constexpr LayerCodes kBackgroundCodes{48, 40, 100};

const LayerCodes& CodesFor(Layer layer) { return layer == Layer::kForeground ? kForegroundCodes : kBackgroundCodes; }

void AppendAnsi16(Layer layer, WireColour colour, AppendBuffer& out) {
  const LayerCodes& codes = CodesFor(layer);
  // The colour must be 0..15. Foreground 3 gives 33, foreground 12 gives 90 + 12 - 8 = 94, and
  // background 12 gives 104.
  out.AppendNumber(colour < 8 ? codes.normal + colour : codes.bright + colour - 8);
}

}  // namespace

// --- Direct colour

WireColour DirectColour::ToWire(Rgb8 rgb) const {
  switch (mode_) {
    case ColourMode::kTrueColour:
      // Red 255, green 128, blue 0 packs to 0xFF8000; Format takes the channels apart with the
      // same shifts.
      return (WireColour{rgb.red} << 16) | (WireColour{rgb.green} << 8) | WireColour{rgb.blue};
    case ColourMode::kXterm256:
      return NearestXterm256(rgb);
    case ColourMode::kAnsi16:
    case ColourMode::kPalette:
      break;
  }
  return NearestAnsi16(rgb);
}

// The cache is searched by wire colour in the foreground table for both layers; the layer picks
// only which half of formatted_ is used. Text colours that share a wire colour share the first
// match's slot.
void DirectColour::AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const {
  auto& formatted = formatted_[layer == Layer::kForeground ? 0 : 1];
  for (std::size_t text_colour = 0; text_colour < wires_.foreground.size(); ++text_colour) {
    if (wires_.foreground[text_colour] != colour) continue;
    Parameters& parameters = formatted[text_colour];
    // Size 0 means not yet formatted, which DacChanged relies on to discard old parameters.
    if (parameters.size == 0) {
      NoSink nowhere;
      AppendBuffer text(parameters.bytes, nowhere);
      Format(layer, colour, text);
      parameters.size = static_cast<std::uint8_t>(text.size());
    }
    out.AppendFirst(parameters.bytes, parameters.size);
    return;
  }
  // Reached when no text colour has this wire as its foreground, as can happen with a background
  // reduced to the first eight.
  Format(layer, colour, out);
}

void DirectColour::Format(Layer layer, WireColour colour, AppendBuffer& out) const {
  const LayerCodes& codes = CodesFor(layer);
  switch (mode_) {
    case ColourMode::kTrueColour:
      out.AppendNumber(codes.extended);
      out.Append(";2;");
      out.AppendNumber((colour >> 16) & 0xFF);
      out.Append(';');
      out.AppendNumber((colour >> 8) & 0xFF);
      out.Append(';');
      out.AppendNumber(colour & 0xFF);
      return;
    case ColourMode::kXterm256:
      out.AppendNumber(codes.extended);
      out.Append(";5;");
      out.AppendNumber(colour);
      return;
    case ColourMode::kAnsi16:
    case ColourMode::kPalette:
      AppendAnsi16(layer, colour, out);
      return;
  }
}

TextColourSet DirectColour::DacChanged(const pc::DacTable& dac, TextColourSet changed) {
  TextColourSet recoloured = 0;
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((changed & (1u << colour)) == 0) continue;
    const Rgb8 rgb = pc::TextColourRgb(dac, colour);
    const WireColour wire = ToWire(rgb);
    const WireColour background = eight_backgrounds_ ? NearestAnsi8(rgb) : wire;
    // A DAC step too small to move either the foreground or the background on the wire costs no
    // redraw, and the formatted parameters stay valid.
    if (wire == wires_.foreground[colour] && background == wires_.background[colour]) continue;
    recoloured |= static_cast<TextColourSet>(1u << colour);
    wires_.foreground[colour] = wire;
    wires_.background[colour] = background;
    // Formatted when first sent: most colours of a fade pass show on no cell.
    formatted_[0][colour].size = 0;
    formatted_[1][colour].size = 0;
  }
  return recoloured;
}

// --- Palette mode

PaletteColour::PaletteColour(const std::array<std::optional<Rgb16>, 16>& original, OscColourForms forms)
    : original_(original), forms_(forms) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) wires_.foreground[colour] = kAnsiFromBios[colour];
  wires_.background = wires_.foreground;
}

void PaletteColour::AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const {
  AppendAnsi16(layer, colour, out);
}

TextColourSet PaletteColour::DacChanged(const pc::DacTable& dac, TextColourSet changed) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((changed & (1u << colour)) == 0) continue;
    const Rgb8 rgb = pc::TextColourRgb(dac, colour);
    // Skipping an equal colour leaves its stale_ bit alone, so one never sent, even black as
    // wanted_ starts, is still reported by Stale.
    if (rgb == wanted_[colour]) continue;
    wanted_[colour] = rgb;
    stale_ |= static_cast<TextColourSet>(1u << colour);
  }
  return 0;  // the cells keep their colour numbers; only the terminal's palette moves
}

void PaletteColour::AppendPalette(TextColourSet colours, AppendBuffer& out) {
  OscColourWriter writer(forms_, out);
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((colours & (1u << colour)) == 0) continue;
    writer.Set(kAnsiFromBios[colour], wanted_[colour]);
    stale_ &= static_cast<TextColourSet>(~(1u << colour));
    // stale_ is indexed by text colour but set_ by ANSI number: sending text colour 1 clears bit 1
    // of stale_ and sets bit 4 of set_.
    set_ |= static_cast<std::uint16_t>(1u << kAnsiFromBios[colour]);
  }
}

// Neither set_ nor stale_ changes here, so Forget must be called before the palette is used again,
// or Stale would not name the colours just put back.
void PaletteColour::AppendRestore(AppendBuffer& out, bool only_those_set) const {
  std::uint16_t unread = 0;
  {
    // The inner block ends the writer's life before the resets are appended to the same buffer.
    OscColourWriter writer(forms_, out);
    for (unsigned index = 0; index < original_.size(); ++index) {
      if (only_those_set && (set_ >> index & 1) == 0) continue;
      if (original_[index]) {
        writer.Restore(index, *original_[index]);
      } else {
        unread |= static_cast<std::uint16_t>(1u << index);
      }
    }
  }
  // A colour the terminal never told is put back to its own default.
  AppendColourResets(unread, forms_, out);
}

}  // namespace term
