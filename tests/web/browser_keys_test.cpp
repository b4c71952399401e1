/*
 * Checks how browser key events and typed text become the BIOS keystrokes a DOS program reads,
 * each a character and scan code pair, or a Ctrl-Break, or nothing. The chart test turns each line
 * of the BIOS chart into an expected input and its name into a browser event, then runs the event
 * through TranslateKey and compares the two. A hand-written table covers modifier precedence, dead
 * keys and characters outside ASCII. Text takes another path: it is split into characters first,
 * and each is then translated without any held modifiers.
 */
#include "web/browser_keys.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/bios_key_chart.h"

namespace {

using web::BrowserInput;
using web::kAltHeld;
using web::kCtrlHeld;
using web::kMetaHeld;
using web::kShiftHeld;
using web::TranslateKey;

// Character 0 goes with keys that have only a scan code, as in Key(0, 72) for Up; scan 0 goes with
// characters that have no key of their own, as in Key(0x82, 0).
constexpr BrowserInput Key(std::uint8_t character, std::uint8_t scan) {
  return {BrowserInput::Kind::kKey, {character, scan}};
}
constexpr BrowserInput kNothing{};
constexpr BrowserInput kBreak{BrowserInput::Kind::kBreak, {}};

// Both halves are printed as numbers because many characters here are 0 or control codes: Up reads
// "ascii=0 scan=72".
std::string Describe(const BrowserInput& input) {
  if (input.kind == BrowserInput::Kind::kNone) return "nothing";
  if (input.kind == BrowserInput::Kind::kBreak) return "Ctrl-Break";
  return "ascii=" + std::to_string(input.key.character) + " scan=" + std::to_string(input.key.scan);
}

// --- The BIOS chart in tests/data/pc-keys.txt, section 1, as key events.

struct BrowserEvent {
  std::string key;
  // The modifier bits ORed together; 0 means none is held.
  std::uint8_t held = 0;
};

// The chart's key names and the KeyboardEvent.key values of the same keys.
const std::map<std::string, std::string> kBrowserNames = {
    {"Up", "ArrowUp"},     {"Down", "ArrowDown"},  {"Left", "ArrowLeft"}, {"Right", "ArrowRight"},
    {"Home", "Home"},      {"End", "End"},         {"PgUp", "PageUp"},    {"PgDn", "PageDown"},
    {"Ins", "Insert"},     {"Del", "Delete"},      {"Enter", "Enter"},    {"Esc", "Escape"},
    {"Backspace", "Backspace"}, {"Tab", "Tab"},    {"Space", " "},        {"Keypad 5", "Clear"},
    {"Keypad Enter", "Enter"},  {"Break", "Cancel"},
};

// A chart name such as "Ctrl+PgUp", "Alt+A", "Shift+F3" or "Char 41" as the
// event a browser reports for that key; none for the keypad's operators,
// which the page cannot tell from the main block's keys.
std::optional<BrowserEvent> EventFor(std::string name) {
  // The digits are hexadecimal: "Char 41" gives 0x41, the key "A" with nothing held. Returning
  // here keeps the name away from the prefix and length tests below.
  if (name.starts_with("Char ")) return BrowserEvent{std::string(1, static_cast<char>(std::stoi(name.substr(5), nullptr, 16)))};
  BrowserEvent event;
  const std::vector<std::pair<std::string, std::uint8_t>> prefixes = {
      {"Shift+", kShiftHeld}, {"Ctrl+", kCtrlHeld}, {"Alt+", kAltHeld}};
  // Passes repeat until one strips nothing, so prefixes may come in any order. "Ctrl+Shift+X"
  // loses "Ctrl+" in the first pass and "Shift+" in the second, and the third ends the loop.
  for (bool found = true; found;) {
    found = false;
    for (const auto& [prefix, bit] : prefixes) {
      // The name must be longer than the prefix, so that something is always left to look up.
      if (name.size() > prefix.size() && name.starts_with(prefix)) {
        event.held |= bit;
        name.erase(0, prefix.size());
        found = true;
      }
    }
  }
  // The lookup comes before the length test, which would turn away names such as "Up" or "PgDn".
  if (const auto named = kBrowserNames.find(name); named != kBrowserNames.end()) {
    event.key = named->second;
  } else if (name.size() == 1 || (name[0] == 'F' && name.size() <= 3)) {
    // A single letter is lowered, so "Alt+A" becomes key "a" with the Alt bit; "F3" or "F12" keeps
    // its spelling.
    event.key = name.size() == 1 ? std::string(1, static_cast<char>(std::tolower(name[0]))) : name;
  } else {
    return std::nullopt;
  }
  return event;
}

struct ChartEntry {
  // Kept in the chart's own spelling, which EventFor parses and the failure trace prints.
  std::string name;
  BrowserInput expected;
};

std::vector<ChartEntry> ReadBiosChart() {
  std::vector<ChartEntry> entries;
  for (const testing_support::BiosChartLine& line : testing_support::ReadBiosChart()) {
    // Ctrl+C and Ctrl+Break are the user's way out, on the terminal too.
    const bool way_out = line.name == "Ctrl+C" || line.name == "Ctrl+Break";
    // A keystroke that only the enhanced keyboard service reports must come out as nothing.
    const BrowserInput expected = line.enhanced_only ? kNothing : Key(line.key.character, line.key.scan);
    // The way out wins over whatever the chart gives for those two names.
    entries.push_back({line.name, way_out ? kBreak : expected});
  }
  return entries;
}

TEST(BrowserKeysChartTest, EveryKeyOfTheBiosChartGivesItsKeystroke) {
  const std::vector<ChartEntry> chart = ReadBiosChart();
  ASSERT_FALSE(chart.empty()) << "pc-keys.txt not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  int checked = 0;
  for (const ChartEntry& entry : chart) {
    const std::optional<BrowserEvent> event = EventFor(entry.name);
    // Skipped names are not counted, so if EventFor stopped understanding a group of keys, the
    // count at the end would fall short.
    if (!event) continue;
    SCOPED_TRACE(entry.name + " as key \"" + event->key + "\" held " + std::to_string(event->held));
    const BrowserInput got = TranslateKey(event->key, event->held);
    EXPECT_EQ(got, entry.expected) << "got " << Describe(got) << ", want " << Describe(entry.expected);
    ++checked;
  }
  // Section 1 lists some 250 keys; a parse that found few proves nothing.
  EXPECT_GT(checked, 230);
}

// --- What the chart does not say.

struct KeyCase {
  const char* what;
  std::string key;
  std::uint8_t held;
  BrowserInput expected;
};

// The cases fix an order among modifiers: Alt beats Ctrl, and Ctrl beats Shift. Ctrl+H and
// Backspace share character 8, so only the scan code, 35, shows which key was meant.
TEST(BrowserKeysTest, KeysBeyondTheChart) {
  const KeyCase cases[] = {
      {"Ctrl+Shift+C is still the way out", "C", kCtrlHeld | kShiftHeld, kBreak},
      {"Ctrl+Shift+A is Ctrl+A", "A", kCtrlHeld | kShiftHeld, Key(1, 30)},
      {"Ctrl+H is the H key, not Backspace", "h", kCtrlHeld, Key(8, 35)},
      {"Ctrl+Pause is Ctrl-Break", "Pause", kCtrlHeld, kBreak},
      {"Pause alone stores nothing", "Pause", 0, kNothing},
      {"Alt+Shift+1 is Alt+1", "!", kAltHeld | kShiftHeld, Key(0, 120)},
      {"Alt outranks Ctrl", "a", kAltHeld | kCtrlHeld, Key(0, 30)},
      {"Ctrl+Alt+Up is Alt+Up, which the basic service drops", "ArrowUp", kAltHeld | kCtrlHeld, kNothing},
      {"Shift+Up is Up", "ArrowUp", kShiftHeld, Key(0, 72)},
      {"Ctrl+1 has no control code", "1", kCtrlHeld, kNothing},
      {"Ctrl+Space types a space", " ", kCtrlHeld, Key(32, 57)},
      {"an accented letter is its code page 437 byte", "\xC3\xA9", 0, Key(0x82, 0)},
      {"a box-drawing glyph too", "\xE2\x95\x90", 0, Key(0xCD, 0)},
      {"a glyph of the control codes types nothing", "\xE2\x98\xBA", 0, kNothing},
      {"a character code page 437 lacks", "\xE2\x82\xAC", 0, kNothing},
      {"Alt with a letter the US keyboard lacks", "\xC3\xA9", kAltHeld, kNothing},
      {"Meta keeps its key for the browser", "v", kMetaHeld, kNothing},
      {"Meta with a named key too", "ArrowDown", kMetaHeld, kNothing},
      {"a modifier alone", "Shift", kShiftHeld, kNothing},
      {"a dead key", "Dead", 0, kNothing},
      {"an on-screen keyboard's key event", "Unidentified", 0, kNothing},
      {"an older browser's name", "Esc", 0, Key(27, 1)},
      {"two characters are no key", "ab", 0, kNothing},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const BrowserInput got = TranslateKey(c.key, c.held);
    EXPECT_EQ(got, c.expected) << "got " << Describe(got) << ", want " << Describe(c.expected);
  }
}

// --- Typed text.

std::vector<BrowserInput> Typed(std::string_view text) {
  // NextTextCharacter moves `at` forward and fills `character`, so both must live across calls.
  // Each character read adds one entry, even one that types nothing, so CR LF can only come out as
  // a single Enter if it is read as one character.
  std::vector<BrowserInput> keys;
  std::size_t at = 0;
  char32_t character = 0;
  while (web::NextTextCharacter(text, at, character)) keys.push_back(web::TranslateCharacter(character));
  return keys;
}

// Control characters in text differ from keys: 0x1b types nothing here, while the Esc key gives
// Key(27, 1).
TEST(BrowserKeysTest, TextIsTypedOneKeyACharacter) {
  const struct {
    const char* what;
    std::string_view text;
    std::vector<BrowserInput> expected;
  } cases[] = {
      {"letters keep their scan codes", "aZ", {Key('a', 30), Key('Z', 44)}},
      {"CR LF is one Enter", "a\r\nb", {Key('a', 30), Key(13, 28), Key('b', 48)}},
      {"LF alone is Enter", "\n", {Key(13, 28)}},
      {"CR CR is two", "\r\r", {Key(13, 28), Key(13, 28)}},
      {"a tab is Tab", "\t", {Key(9, 15)}},
      {"other controls type nothing", "\x01\x1b", {kNothing, kNothing}},
      {"beyond ASCII", "\xC3\xBC", {Key(0x81, 0)}},
      {"a cut-off character is read as U+FFFD, which types nothing", "\xC3", {kNothing}},
      {"a stray continuation byte likewise, and what follows is read", "\x80x", {kNothing, Key('x', 45)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole lists are compared, so a missing, extra or misplaced keystroke fails as well as a
    // wrong one.
    EXPECT_EQ(Typed(c.text), c.expected);
  }
}

}  // namespace
