#include "web/browser_keys.h"

#include <algorithm>
#include <array>
#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace web {

namespace {

constexpr std::uint8_t kPcModifiers = kShiftHeld | kAltHeld | kCtrlHeld;
static_assert(kShiftHeld == pc::keys::kShift && kAltHeld == pc::keys::kAlt && kCtrlHeld == pc::keys::kCtrl,
              "the page passes the modifiers in the charts' own bits");

// KeyboardEvent.key names of the keys that type no character, and the PC key
// each is. "Clear" is keypad 5 with NumLock off; the short names are those of
// browsers from before the names were settled.
struct NamedKey {
  std::string_view name;
  pc::keys::ModifiedKey key;
};
constexpr auto kNamedKeys = [] {
  using namespace pc::keys;
  return std::to_array<NamedKey>({
    {"ArrowUp", kUp},     {"ArrowDown", kDown},   {"ArrowRight", kRight},
    {"ArrowLeft", kLeft}, {"Home", kHome},        {"End", kEnd},
    {"PageUp", kPgUp},    {"PageDown", kPgDn},    {"Insert", kIns},
    {"Delete", kDel},     {"Clear", kKeypad5},    {"F1", kF1},
    {"F2", kF2},          {"F3", kF3},            {"F4", kF4},
    {"F5", kF5},          {"F6", kF6},            {"F7", kF7},
    {"F8", kF8},          {"F9", kF9},            {"F10", kF10},
    {"F11", kF11},        {"F12", kF12},          {"Tab", kTab},
    {"Enter", kEnter},    {"Escape", kEsc},       {"Backspace", kBackspace},
    {"Up", kUp},          {"Down", kDown},        {"Right", kRight},
    {"Left", kLeft},      {"Del", kDel},          {"Esc", kEsc},
  });
}();

// Ctrl with Break (browsers name it "Cancel"; some keep "Pause" with Ctrl held).
constexpr std::string_view kCancel = "Cancel";
constexpr std::string_view kPause = "Pause";

constexpr BrowserInput Keystroke(pc::Key key) { return {BrowserInput::Kind::kKey, key}; }
constexpr BrowserInput Nothing() { return {}; }
constexpr BrowserInput Break() { return {BrowserInput::Kind::kBreak, {}}; }

constexpr BrowserInput FromChart(pc::keys::Keystroke keystroke) {
  const std::optional<pc::Key> key = keystroke.Delivered();
  return key ? Keystroke(*key) : Nothing();
}

// The one character of a key value, or nothing when it names a key.
std::optional<char32_t> OnlyCharacter(std::string_view key) {
  std::size_t at = 0;
  char32_t character = 0;
  if (!NextTextCharacter(key, at, character) || at != key.size()) return std::nullopt;
  return character;
}

// Alt with a key of the main block: the BIOS looks at the key, so a shifted
// character stands for its key (Alt+! is Alt+1).
BrowserInput AltWith(char32_t character) {
  return character > 0x7E ? Nothing() : FromChart(pc::keys::AltWith(static_cast<std::uint8_t>(character)));
}

// Ctrl+C is the user's way out: Ctrl-Break, as on the terminal. Every other
// Ctrl combination is the BIOS's.
BrowserInput CtrlWith(char32_t character) {
  if (character > 0x7E) return Nothing();
  if (character == 'c' || character == 'C') return Break();
  return FromChart(pc::keys::CtrlWith(static_cast<std::uint8_t>(character)));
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
  if (character == '\r' || character == '\n') return FromChart(pc::keys::kEnter.plain);
  if (character == '\t') return FromChart(pc::keys::kTab.plain);
  if (character <= 0x7E) {
    const auto byte = static_cast<std::uint8_t>(character);
    return pc::keys::IsPrintableAscii(byte) ? Keystroke(pc::keys::Typed(byte)) : Nothing();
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
