/*
 * Turns the sixteen text colours, as the DAC currently defines them, into escape-sequence text for
 * a terminal. DirectColour re-encodes a colour when its DAC value moves, so the numbers sent for
 * cells change. PaletteColour keeps those numbers fixed and redefines the terminal's palette
 * instead: DacChanged marks colours stale, AppendPalette sends them and AppendRestore puts the
 * terminal's own colours back.
 */
#include "term/colour_strategy.h"

#include "pc/default_dac.h"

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
  // Expects 0 to 15 in ANSI order: foreground 4 gives 34, foreground 12 gives 90 + 12 - 8 = 94.
  out.AppendNumber(colour < 8 ? codes.normal + colour : codes.bright + colour - 8);
}

// Two hex digits a channel: what xterm and its family take, and SyncTERM too.
void AppendHexByte(std::uint8_t value, AppendBuffer& out) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out.Append(kHex[value >> 4]);
  out.Append(kHex[value & 0x0F]);
}

// OSC 4 ; index ; rgb:rr/gg/bb, ended with ST: a BEL-ended OSC is dropped by
// some BBS terminals, and one index per OSC is what every terminal parses.
void AppendSetColour(unsigned index, Rgb8 rgb, AppendBuffer& out) {
  out.Append("\x1b]4;");
  out.AppendNumber(index);
  out.Append(";rgb:");
  AppendHexByte(rgb.red, out);
  out.Append('/');
  AppendHexByte(rgb.green, out);
  out.Append('/');
  AppendHexByte(rgb.blue, out);
  out.Append("\x1b\\");
}

}  // namespace

Rgb8 TextColourRgb(const pc::DacTable& dac, std::uint8_t text_colour) {
  return DacRegisterColour(dac, pc::kTextColourRegister[text_colour & 0x0F]);
}

// --- Direct colour

WireColour DirectColour::ToWire(Rgb8 rgb) const {
  switch (mode_) {
    case ColourMode::kTrueColour:
      // Packed as 0xRRGGBB, so 255, 128, 0 becomes 0xFF8000; Format unpacks it with the same
      // shifts.
      return (WireColour{rgb.red} << 16) | (WireColour{rgb.green} << 8) | WireColour{rgb.blue};
    case ColourMode::kXterm256:
      return NearestXterm256(rgb);
    case ColourMode::kAnsi16:
    case ColourMode::kPalette:
      break;
  }
  return NearestAnsi16(rgb);
}

// Finds the value among the sixteen current ones and reuses its formatted parameters; size 0 means
// not formatted yet. Text colours sharing a value share the first one's slot, since the text
// depends only on layer and value.
void DirectColour::AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const {
  auto& formatted = formatted_[layer == Layer::kForeground ? 0 : 1];
  for (std::size_t text_colour = 0; text_colour < wire_.size(); ++text_colour) {
    if (wire_[text_colour] != colour) continue;
    Parameters& parameters = formatted[text_colour];
    if (parameters.size == 0) {
      NoSink nowhere;
      AppendBuffer text(parameters.bytes, nowhere);
      Format(layer, colour, text);
      parameters.size = static_cast<std::uint8_t>(text.size());
    }
    out.AppendFirst(parameters.bytes, parameters.size);
    return;
  }
  // A value outside the current sixteen is formatted straight into out and not cached.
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

// True only when a wire value moved: in xterm-256 mode a small DAC step can land on the same
// index, and the cached text then stays valid.
bool DirectColour::DacChanged(const pc::DacTable& dac, TextColourSet changed) {
  bool recoloured = false;
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((changed & (1u << colour)) == 0) continue;
    const WireColour wire = ToWire(TextColourRgb(dac, colour));
    recoloured = recoloured || wire != wire_[colour];
    if (wire == wire_[colour]) continue;
    wire_[colour] = wire;
    // Formatted when first sent: most colours of a fade pass show on no cell.
    formatted_[0][colour].size = 0;
    formatted_[1][colour].size = 0;
  }
  return recoloured;
}

// --- Palette mode

PaletteColour::PaletteColour(const std::array<std::optional<Rgb8>, 16>& original) : original_(original) {
  // BIOS and ANSI number red and blue the other way round, so BIOS blue, 1, goes out as ANSI 4.
  for (std::uint8_t colour = 0; colour < 16; ++colour) wire_[colour] = kAnsiFromBios[colour];
}

void PaletteColour::AppendSgr(Layer layer, WireColour colour, AppendBuffer& out) const {
  AppendAnsi16(layer, colour, out);
}

bool PaletteColour::DacChanged(const pc::DacTable& dac, TextColourSet changed) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((changed & (1u << colour)) == 0) continue;
    const Rgb8 rgb = TextColourRgb(dac, colour);
    if (rgb == wanted_[colour]) continue;
    wanted_[colour] = rgb;
    // Stays set until AppendPalette sends this colour, even if the DAC returns to its earlier
    // value first.
    stale_ |= static_cast<TextColourSet>(1u << colour);
  }
  return false;  // the cells keep their colour numbers; only the terminal's palette moves
}

// Sends each colour asked for, stale or not, and clears just those bits, so the rest stay stale
// for a later call.
void PaletteColour::AppendPalette(TextColourSet colours, AppendBuffer& out) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((colours & (1u << colour)) == 0) continue;
    AppendSetColour(kAnsiFromBios[colour], wanted_[colour], out);
    stale_ &= static_cast<TextColourSet>(~(1u << colour));
  }
}

// The index is already the terminal's own, so no BIOS mapping applies. Where no original is known,
// OSC 104 resets the entry to the terminal's default.
void PaletteColour::AppendRestore(AppendBuffer& out) const {
  for (unsigned index = 0; index < original_.size(); ++index) {
    if (original_[index]) {
      AppendSetColour(index, *original_[index], out);
    } else {
      out.Append("\x1b]104;");
      out.AppendNumber(index);
      out.Append("\x1b\\");
    }
  }
}

}  // namespace term
