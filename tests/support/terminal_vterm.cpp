/*
 * Wraps libvterm so that tests can feed it terminal output and read the screen back as cells, text
 * and colours. Feed holds back an unfinished tail and writes the rest; during that write libvterm
 * calls back into this code, which records replies, cursor visibility and, once
 * ApplyPaletteChanges has been called, OSC palette commands. The read methods then ask libvterm
 * for its current state. Positions are 1-based here and 0-based in libvterm.
 */
#include "support/terminal_vterm.h"

#include <vterm.h>

#include <charconv>

#include "pc/cp437.h"

#include <optional>

namespace terminal_testing {

namespace {

// The user pointer is the terminal's cursor_visible_, so the last reported value stays there for
// CursorVisible; other properties are accepted and ignored.
int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
  auto* visible = static_cast<bool*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) *visible = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, SetTermProp, nullptr, nullptr, nullptr, nullptr,
};

// The colour comes by value because the conversion overwrites it in place; the caller's copy keeps
// its index or default flag.
term::Rgb8 ToRgb(const VTermScreen* screen, VTermColor colour) {
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
}

// The terminal's replies (DA1, position reports and the like) are kept for
// whoever plays its side of the line; most tests never send them.
void KeepReplies(const char* bytes, std::size_t length, void* user) {
  static_cast<std::string*>(user)->append(bytes, length);
}

// One channel of an "rgb:" colour: 1 to 4 hex digits, scaled to 8 bits.
bool ParseChannel(std::string_view hex, std::uint8_t& channel) {
  unsigned value = 0;
  if (hex.empty() || hex.size() > 4) return false;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc{} || end != hex.data() + hex.size()) return false;
  // The full scale is the largest value these digits can hold, so short and long forms agree: "f"
  // gives 15 * 255 / 15 = 255, "8" gives 8 * 255 / 15 = 136, and "80" gives 128.
  const unsigned full = (1u << (4 * hex.size())) - 1;
  channel = static_cast<std::uint8_t>(value * 255 / full);
  return true;
}

bool ParseRgbSpec(std::string_view text, term::Rgb8& rgb) {
  // "#rrggbb" and "#rrrrggggbbbb": the digits are a channel's top bits.
  if (text.size() == 7 || text.size() == 13) {
    if (text[0] != '#') return false;
    // Two or four digits a channel, of which only the first two are read: in "#ffff80000000" green
    // starts at offset 5 and reads "80", so 128.
    const std::size_t digits = (text.size() - 1) / 3;
    const auto top = [&](std::size_t at, std::uint8_t& channel) {
      unsigned value = 0;
      const char* begin = text.data() + 1 + at * digits;
      const auto [end, error] = std::from_chars(begin, begin + 2, value, 16);
      channel = static_cast<std::uint8_t>(value);
      return error == std::errc{} && end == begin + 2;
    };
    return top(0, rgb.red) && top(1, rgb.green) && top(2, rgb.blue);
  }
  if (text.substr(0, 4) != "rgb:") return false;
  text.remove_prefix(4);
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  const std::size_t second = text.find('/', first + 1);
  if (second == std::string_view::npos) return false;
  return ParseChannel(text.substr(0, first), rgb.red) &&
         ParseChannel(text.substr(first + 1, second - first - 1), rgb.green) &&
         ParseChannel(text.substr(second + 1), rgb.blue);
}

std::optional<int> ParseIndex(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters, an empty field and numbers outside 0..15 are all refused, so callers can
  // index the 16-colour palette with the result.
  if (error != std::errc{} || end != digits.data() + digits.size() || value < 0 || value >= 16) return std::nullopt;
  return value;
}

// The length of bytes without a UTF-8 character cut off at its end.
std::size_t WholeCharacters(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

int IndexOf(const VTermColor& colour) {
  // Default colours are ruled out first, because libvterm's default flag can accompany an indexed
  // or an RGB colour.
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -1;
}

}  // namespace

std::string Utf8(char32_t code_point) {
  char bytes[4];
  const std::size_t size = pc::EncodeUtf8(code_point, bytes);
  return {bytes, size};
}

VirtualTerminal::VirtualTerminal(int columns, int rows, bool utf8)
    : vterm_(vterm_new(rows, columns)),
      screen_(vterm_obtain_screen(vterm_)),
      columns_(columns),
      rows_(rows),
      utf8_(utf8) {
  vterm_set_utf8(vterm_, utf8 ? 1 : 0);
  vterm_screen_set_callbacks(screen_, &kCallbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
  vterm_output_set_callback(vterm_, KeepReplies, &replies_);
  // Read before any input can change the palette, since OSC 104 restores colours from this copy.
  for (int index = 0; index < 16; ++index) initial_palette_[index] = PaletteColour(index);
}

void VirtualTerminal::ApplyPaletteChanges() {
  // Static because libvterm keeps the pointer, not a copy. The one filled slot is the OSC handler.
  static const VTermParserCallbacks kFallbacks = {nullptr, nullptr, nullptr, nullptr, OnOsc, nullptr, nullptr};
  vterm_screen_set_unrecognised_fallbacks(screen_, &kFallbacks, this);
}

int VirtualTerminal::OnOsc(const char* command, std::size_t length, void* user) {
  static_cast<VirtualTerminal*>(user)->TakeOsc({command, length});
  return 1;
}

void VirtualTerminal::TakeOsc(std::string_view command) {
  VTermState* state = vterm_obtain_state(vterm_);
  const auto reset = [&](int index) {
    const term::Rgb8 rgb = initial_palette_[index];
    VTermColor colour;
    vterm_color_rgb(&colour, rgb.red, rgb.green, rgb.blue);
    vterm_state_set_palette_color(state, index, &colour);
  };
  // "104" alone puts back every colour, "104;n;m" those named.
  if (command == "104") {
    for (int index = 0; index < 16; ++index) reset(index);
    return;
  }
  if (command.substr(0, 4) == "104;") {
    command.remove_prefix(4);
    while (!command.empty()) {
      const std::size_t end = command.find(';');
      // When no semicolon is left, end is npos and substr takes the whole remainder. "104;1;3"
      // resets 1, then 3; an entry ParseIndex refuses is skipped and the loop goes on.
      if (const auto index = ParseIndex(command.substr(0, end))) reset(*index);
      if (end == std::string_view::npos) return;
      command.remove_prefix(end + 1);
    }
    return;
  }
  if (command.substr(0, 2) != "4;") return;
  command.remove_prefix(2);
  // "4;n;text", and several pairs in one OSC as xterm allows; "?" is a query.
  while (!command.empty()) {
    const std::size_t index_end = command.find(';');
    if (index_end == std::string_view::npos) return;
    const std::size_t spec_end = command.find(';', index_end + 1);
    const auto index = ParseIndex(command.substr(0, index_end));
    term::Rgb8 rgb;
    // For the last pair spec_end is npos, and the huge count that results is clamped by substr to
    // the end of the text. In "4;1;#ff0000;2;?" colour 1 turns red, while "?" fails to parse and
    // leaves colour 2 alone.
    if (index && ParseRgbSpec(command.substr(index_end + 1, spec_end - index_end - 1), rgb)) {
      VTermColor colour;
      vterm_color_rgb(&colour, rgb.red, rgb.green, rgb.blue);
      vterm_state_set_palette_color(state, *index, &colour);
    }
    if (spec_end == std::string_view::npos) return;
    command.remove_prefix(spec_end + 1);
  }
}

term::Rgb8 VirtualTerminal::PaletteColour(int index) const {
  VTermColor colour;
  vterm_state_get_palette_color(vterm_obtain_state(vterm_), index, &colour);
  return ToRgb(screen_, colour);
}

term::Rgb8 VirtualTerminal::InitialPaletteColour(int index) const { return initial_palette_[index]; }

// Freeing the terminal also frees the screen obtained from it, so screen_ needs no call of its
// own.
VirtualTerminal::~VirtualTerminal() { vterm_free(vterm_); }

void VirtualTerminal::Feed(std::string_view bytes) {
  // This libvterm drops an OSC that comes in two writes, and shows a UTF-8
  // character split over two as garbage; a real terminal does neither, so an
  // unended OSC (or a lone ESC that may begin one) or character waits for the rest.
  held_back_.append(bytes);
  std::size_t complete = held_back_.size();
  const std::size_t osc = held_back_.rfind("\x1b]");
  // Only the last OSC start matters, as one that has a later OSC after it is not waited for.
  // Either ending counts, BEL or ESC backslash.
  const bool ended = osc == std::string::npos || held_back_.find('\a', osc + 2) != std::string::npos ||
                     held_back_.find("\x1b\\", osc + 2) != std::string::npos;
  if (!ended) {
    complete = osc;
  } else if (!held_back_.empty() && held_back_.back() == '\x1b') {
    complete = held_back_.size() - 1;
  }
  // Runs after the OSC cut, so that a character split just before the held part is kept back too.
  // Raw code page bytes skip this, as they have no multi-byte characters.
  if (utf8_) complete = WholeCharacters(std::string_view(held_back_).substr(0, complete));
  vterm_input_write(vterm_, held_back_.data(), complete);
  // What was not written stays at the front, and the next Feed appends to it: "\x1b]4;1;" writes
  // nothing until its ending arrives.
  held_back_.erase(0, complete);
  vterm_screen_flush_damage(screen_);
}

void VirtualTerminal::Resize(int columns, int rows) {
  // RowText, Shows and Dump loop to these bounds, so they must change together with libvterm's own
  // size.
  columns_ = columns;
  rows_ = rows;
  vterm_set_size(vterm_, rows, columns);
}

ScreenCell VirtualTerminal::At(int column, int row) const {
  // Zeroed so that a position off the screen, which libvterm does not fill in, reads as glyph 0.
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  // Just the cell's first code point is kept; combining marks after it are dropped.
  result.glyph = cell.chars[0];
  result.blink = cell.attrs.blink != 0;
  result.bold = cell.attrs.bold != 0;
  result.foreground_index = IndexOf(cell.fg);
  result.background_index = IndexOf(cell.bg);
  result.foreground_default = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  result.background_default = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  result.foreground = ToRgb(screen_, cell.fg);
  result.background = ToRgb(screen_, cell.bg);
  return result;
}

std::string VirtualTerminal::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) {
    const char32_t glyph = At(column, row).glyph;
    text += Utf8(glyph == 0 ? U' ' : glyph);
  }
  return text;
}

bool VirtualTerminal::Shows(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    // Each row is searched separately, so text that wraps onto the next row is not found.
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string VirtualTerminal::Dump() const {
  std::string dump;
  // The bar marks where the row ends, which makes trailing spaces visible.
  for (int row = 1; row <= rows_; ++row) dump += RowText(row) + "|\n";
  return dump;
}

int VirtualTerminal::CursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.col + 1;
}

int VirtualTerminal::CursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
  return pos.row + 1;
}

}  // namespace terminal_testing
