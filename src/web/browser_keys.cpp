#include "web/browser_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pc/cp437.h"
#include "term/input/key_sequences.h"

namespace web {

namespace {

constexpr std::uint8_t kPcModifiers = kShiftHeld | kAltHeld | kCtrlHeld;
static_assert(kShiftHeld == term::kShift && kAltHeld == term::kAlt && kCtrlHeld == term::kCtrl,
              "the page passes the modifiers in the charts' own bits");

// KeyboardEvent.key names of the keys that type no character, and the PC key
// each is. "Clear" is keypad 5 with NumLock off; the short names are those of
// browsers from before the names were settled.
struct NamedKey {
  std::string_view name;
  term::ModifiedKey key;
};
constexpr auto kNamedKeys = std::to_array<NamedKey>({
    {"ArrowUp", term::kUp},     {"ArrowDown", term::kDown},   {"ArrowRight", term::kRight},
    {"ArrowLeft", term::kLeft}, {"Home", term::kHome},        {"End", term::kEnd},
    {"PageUp", term::kPgUp},    {"PageDown", term::kPgDn},    {"Insert", term::kIns},
    {"Delete", term::kDel},     {"Clear", term::kKeypad5},    {"F1", term::kF1},
    {"F2", term::kF2},          {"F3", term::kF3},            {"F4", term::kF4},
    {"F5", term::kF5},          {"F6", term::kF6},            {"F7", term::kF7},
    {"F8", term::kF8},          {"F9", term::kF9},            {"F10", term::kF10},
    {"F11", term::kF11},        {"F12", term::kF12},          {"Tab", term::kTab},
    {"Enter", term::kEnter},    {"Escape", term::kEsc},       {"Backspace", term::kBackspace},
    {"Up", term::kUp},          {"Down", term::kDown},        {"Right", term::kRight},
    {"Left", term::kLeft},      {"Del", term::kDel},          {"Esc", term::kEsc},
});

// Ctrl with Break (browsers name it "Cancel"; some keep "Pause" with Ctrl held).
constexpr std::string_view kCancel = "Cancel";
constexpr std::string_view kPause = "Pause";

constexpr BrowserInput Keystroke(pc::Key key) { return {BrowserInput::Kind::kKey, key}; }
constexpr BrowserInput Nothing() { return {}; }
constexpr BrowserInput Break() { return {BrowserInput::Kind::kBreak, {}}; }

constexpr BrowserInput FromChart(term::Keystroke keystroke) {
  const std::optional<pc::Key> key = keystroke.Delivered();
  return key ? Keystroke(*key) : Nothing();
}

constexpr bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The one character of a key value, or nothing when it names a key.
std::optional<char32_t> OnlyCharacter(std::string_view key) {
  std::size_t at = 0;
  char32_t character = 0;
  if (!NextTextCharacter(key, at, character) || at != key.size()) return std::nullopt;
  return character;
}

// Alt with a key of the main block: the BIOS looks at the key, so the shifted
// character stands for its unshifted key (Alt+! is Alt+1).
BrowserInput AltWith(char32_t character) {
  if (character > 0x7E || !term::IsPrintableAscii(static_cast<std::uint8_t>(character))) return Nothing();
  const std::uint8_t scan = term::UsScanCode(static_cast<std::uint8_t>(character));
  const auto row = std::find_if(term::kAltCharacterKeys.begin(), term::kAltCharacterKeys.end(),
                                [scan](const term::AltCharacterKey& key) {
                                  return term::UsScanCode(static_cast<std::uint8_t>(key.unshifted)) == scan;
                                });
  return row == term::kAltCharacterKeys.end() ? Nothing() : FromChart(row->keystroke);
}

// Ctrl with a key of the main block types the control code of the key's
// character, with the key's scan code: Ctrl+H is 08h from the H key (23h), not
// Backspace. Ctrl+2, Ctrl+6 and Ctrl+- are the ASCII Ctrl+@, Ctrl+^ and Ctrl+_.
// Ctrl+C is the user's way out: Ctrl-Break, as on the terminal.
BrowserInput CtrlWith(char32_t character) {
  if (character > 0x7E || !term::IsPrintableAscii(static_cast<std::uint8_t>(character))) return Nothing();
  const auto typed = static_cast<std::uint8_t>(character);
  if (typed == ' ') return FromChart(term::kAltCharacterKeys.back().keystroke);
  if (typed == 'c' || typed == 'C') return Break();
  struct AsciiAlias {
    std::uint8_t digit, alias;
  };
  constexpr std::array<AsciiAlias, 3> kAliases = {{{'2', '@'}, {'6', '^'}, {'-', '_'}}};
  std::uint8_t base = typed;
  for (const AsciiAlias& alias : kAliases) {
    if (typed == alias.digit) base = alias.alias;
  }
  const bool has_control_code = IsLetter(base) || (base >= '@' && base <= '_');
  if (!has_control_code) return Nothing();
  return Keystroke({static_cast<std::uint8_t>(base & 0x1F), term::UsScanCode(typed)});
}

}  // namespace

bool NextTextCharacter(std::string_view utf8, std::size_t& at, char32_t& character) {
  if (at >= utf8.size()) return false;
  const auto lead = static_cast<unsigned char>(utf8[at]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
  const bool whole = length > 0 && at + length <= utf8.size() &&
                     std::all_of(utf8.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                 utf8.begin() + static_cast<std::ptrdiff_t>(at + length),
                                 [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
  if (!whole) {
    character = 0xFFFD;
    ++at;
    return true;
  }
  character = pc::NextCodePoint(utf8, at);
  if (character == '\r' && at < utf8.size() && utf8[at] == '\n') ++at;
  return true;
}

BrowserInput TranslateCharacter(char32_t character) {
  if (character == '\r' || character == '\n') return FromChart(term::kEnter.plain);
  if (character == '\t') return FromChart(term::kTab.plain);
  if (character <= 0x7E) {
    const auto byte = static_cast<std::uint8_t>(character);
    return term::IsPrintableAscii(byte) ? Keystroke({byte, term::UsScanCode(byte)}) : Nothing();
  }
  // Beyond ASCII, the code page 437 byte with no scan code, as the PC's
  // Alt+numeric-pad entry delivers it. The glyphs of 01h..1Fh would act as
  // control keys, so they type nothing.
  const std::optional<std::uint8_t> byte = pc::Cp437FromUnicode(character);
  return byte && *byte >= 0x20 ? Keystroke({*byte, 0}) : Nothing();
}

BrowserInput TranslateKey(std::string_view key, std::uint8_t held) {
  // Meta belongs to the browser and the system (copy, paste, switching windows).
  if ((held & kMetaHeld) != 0) return Nothing();
  const bool ctrl = (held & kCtrlHeld) != 0;
  if (key == kCancel || (ctrl && key == kPause)) return Break();
  const auto named = std::find_if(kNamedKeys.begin(), kNamedKeys.end(),
                                  [key](const NamedKey& row) { return row.name == key; });
  if (named != kNamedKeys.end()) return FromChart(named->key.With(held & kPcModifiers));
  const std::optional<char32_t> character = OnlyCharacter(key);
  if (!character) return Nothing();  // "Shift", "Dead", "Unidentified", ...
  // Alt outranks Ctrl, as in the PC's keyboard handler.
  if ((held & kAltHeld) != 0) return AltWith(*character);
  if (ctrl) return CtrlWith(*character);
  return TranslateCharacter(*character);
}

}  // namespace web
