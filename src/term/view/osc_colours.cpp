#include "term/view/osc_colours.h"

#include <array>
#include <string_view>

namespace term {

namespace {

constexpr std::string_view kSetPrefix = "\x1b]4;";
constexpr std::string_view kResetPrefix = "\x1b]104";
constexpr std::string_view kStringTerminator = "\x1b\\";

void End(OscColourForms forms, AppendBuffer& out) {
  if (forms.bel) {
    out.Append('\a');
  } else {
    out.Append(kStringTerminator);
  }
}

// How a colour is written: "#" or "rgb:", and hex digits a channel. In the
// old "#" form a channel's digits are its top bits (#ab is ab00); in "rgb:"
// they are scaled to the full range (rgb:ab is abab), so each form is exact
// for its own set of 16-bit values.
struct SpecForm {
  bool hash;
  unsigned digits;
};

constexpr std::size_t SpecBytes(SpecForm form) { return form.hash ? 1 + 3 * form.digits : 4 + 3 * form.digits + 2; }

// Exact in this form: every channel is a value the form can write.
bool Exact(SpecForm form, Rgb16 colour) {
  const auto fits = [&](std::uint16_t channel) {
    if (form.digits == 4) return true;
    return form.hash ? channel % 256 == 0 : channel % 257 == 0;  // two digits only
  };
  return fits(colour.red) && fits(colour.green) && fits(colour.blue);
}

// The forms tmux parses too (it takes no 1- or 3-digit channels), shortest first.
constexpr std::array<SpecForm, 4> kForms = {{{true, 2}, {false, 2}, {true, 4}, {false, 4}}};

SpecForm ShortestExact(Rgb16 colour, OscColourForms forms) {
  for (const SpecForm form : kForms) {
    if ((!form.hash || forms.hash) && Exact(form, colour)) return form;
  }
  return {false, 4};
}

void AppendHex(std::uint16_t value, unsigned digits, AppendBuffer& out) {
  constexpr std::string_view kHex = "0123456789abcdef";
  for (unsigned shift = 4 * digits; shift > 0; shift -= 4) out.Append(kHex[(value >> (shift - 4)) & 0x0F]);
}

void AppendSpec(Rgb16 colour, SpecForm form, AppendBuffer& out) {
  // Two digits of a channel are its top byte in either form: abab and ab00 both begin ab.
  const auto channel = [&](std::uint16_t value) {
    AppendHex(form.digits == 2 ? static_cast<std::uint16_t>(value >> 8) : value, form.digits, out);
  };
  if (form.hash) {
    out.Append('#');
    channel(colour.red);
    channel(colour.green);
    channel(colour.blue);
    return;
  }
  out.Append("rgb:");
  channel(colour.red);
  out.Append('/');
  channel(colour.green);
  out.Append('/');
  channel(colour.blue);
}

// An 8-bit colour in the 16-bit form "rgb:" scales it to, rgb:ab being abab.
constexpr Rgb16 Widened(Rgb8 colour) {
  return {static_cast<std::uint16_t>(colour.red * 257), static_cast<std::uint16_t>(colour.green * 257),
          static_cast<std::uint16_t>(colour.blue * 257)};
}

// A screen colour needs to be exact at 8 bits only, where "#ab" is as good as "rgb:ab".
SpecForm ShownForm(OscColourForms forms) { return {forms.hash, 2}; }

}  // namespace

void OscColourWriter::Begin(unsigned index) {
  if (open_ && forms_.several) {
    out_->Append(';');
  } else {
    Close();
    out_->Append(kSetPrefix);
    open_ = true;
  }
  out_->AppendNumber(index);
  out_->Append(';');
}

void OscColourWriter::Set(unsigned index, Rgb8 colour) {
  Begin(index);
  AppendSpec(Widened(colour), ShownForm(forms_), *out_);
}

void OscColourWriter::Restore(unsigned index, Rgb16 colour) {
  Begin(index);
  AppendSpec(colour, ShortestExact(colour, forms_), *out_);
}

void OscColourWriter::Close() {
  if (!open_) return;
  End(forms_, *out_);
  open_ = false;
}

void AppendColourResets(std::uint16_t indexes, OscColourForms forms, AppendBuffer& out) {
  if (indexes == 0) return;
  if (forms.several && indexes == 0xFFFF) {
    out.Append(kResetPrefix);  // no index: the whole table
    End(forms, out);
    return;
  }
  bool open = false;
  for (unsigned index = 0; index < 16; ++index) {
    if ((indexes >> index & 1) == 0) continue;
    if (open && !forms.several) {
      End(forms, out);
      open = false;
    }
    out.Append(open ? std::string_view(";") : std::string_view("\x1b]104;"));
    open = true;
    out.AppendNumber(index);
  }
  End(forms, out);
}

std::size_t ColourSpecBytes(Rgb8, OscColourForms forms) { return SpecBytes(ShownForm(forms)); }
std::size_t ColourSpecBytes(Rgb16 colour, OscColourForms forms) { return SpecBytes(ShortestExact(colour, forms)); }

}  // namespace term
