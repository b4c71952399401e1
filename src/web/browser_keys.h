// A web page's keyboard to the PC's keyboard BIOS: each key event the browser
// reports (its `key` value and the modifiers held) becomes the keystroke the
// BIOS would have stored for the same key, read from the PC's charts
// (pc/keys.h), as the terminal's key decoder reads them. Text that comes without key events (a paste, an on-screen
// keyboard) is typed one character at a time, as the terminal takes a paste.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace web {

// The modifiers, as the page passes them: Shift, Alt and Ctrl have the bits the
// PC's charts count them by; Meta (Command, the Windows key) is no PC key.
inline constexpr std::uint8_t kShiftHeld = 1;
inline constexpr std::uint8_t kAltHeld = 2;
inline constexpr std::uint8_t kCtrlHeld = 4;
inline constexpr std::uint8_t kMetaHeld = 8;

// What one key event gives the PC.
struct BrowserInput {
  enum class Kind : std::uint8_t {
    kNone,   // no keystroke: the browser may keep the event for itself
    kKey,    // a keystroke for the BIOS buffer
    kBreak,  // Ctrl-Break (Ctrl+C, Ctrl+Pause)
  };
  Kind kind = Kind::kNone;
  pc::Key key{};
  friend constexpr bool operator==(BrowserInput, BrowserInput) = default;
};

// `key` is KeyboardEvent.key in UTF-8: a key's name ("ArrowUp", "F5", "Enter")
// or the one character the key types with the modifiers held.
BrowserInput TranslateKey(std::string_view key, std::uint8_t held);

// One character of typed text: printable characters as their keys type them,
// a line end as Enter, a tab as Tab; other controls type nothing.
BrowserInput TranslateCharacter(char32_t character);

// The next character of UTF-8 text from `at`, which moves past it. A line end
// of CR LF is one character ('\r'); a byte that starts no whole character is
// read as U+FFFD. Returns false at the end.
bool NextTextCharacter(std::string_view utf8, std::size_t& at, char32_t& character);

}  // namespace web
