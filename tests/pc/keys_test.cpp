// The PC's key charts against the BIOS chart in tests/data/pc-keys.txt, section
// 1: every key and combination it lists that the charts name, with the
// keystroke it stores and whether the basic service hands it out.
#include "pc/keys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/bios_key_chart.h"

namespace {

using pc::keys::Keystroke;

const std::map<std::string, pc::keys::ModifiedKey> kChartNames = {
    {"Up", pc::keys::kUp},
    {"Down", pc::keys::kDown},
    {"Left", pc::keys::kLeft},
    {"Right", pc::keys::kRight},
    {"Home", pc::keys::kHome},
    {"End", pc::keys::kEnd},
    {"PgUp", pc::keys::kPgUp},
    {"PgDn", pc::keys::kPgDn},
    {"Ins", pc::keys::kIns},
    {"Del", pc::keys::kDel},
    {"Keypad 5", pc::keys::kKeypad5},
    {"F1", pc::keys::kF1},
    {"F2", pc::keys::kF2},
    {"F3", pc::keys::kF3},
    {"F4", pc::keys::kF4},
    {"F5", pc::keys::kF5},
    {"F6", pc::keys::kF6},
    {"F7", pc::keys::kF7},
    {"F8", pc::keys::kF8},
    {"F9", pc::keys::kF9},
    {"F10", pc::keys::kF10},
    {"F11", pc::keys::kF11},
    {"F12", pc::keys::kF12},
    {"Tab", pc::keys::kTab},
    {"Enter", pc::keys::kEnter},
    {"Keypad Enter", pc::keys::kKeypadEnter},
    {"Esc", pc::keys::kEsc},
    {"Backspace", pc::keys::kBackspace},
    {"Space", pc::keys::kSpace},
};

// What the charts give for a chart name, or nothing when they do not name it
// (the keypad's operators, Ctrl+Break).
std::optional<Keystroke> FromCharts(std::string name) {
  if (name.starts_with("Char "))
    return Keystroke{pc::keys::Typed(static_cast<std::uint8_t>(std::stoi(name.substr(5), nullptr, 16)))};
  std::uint8_t held = 0;
  for (const auto& [prefix, bit] :
       {std::pair{"Shift+", pc::keys::kShift}, {"Ctrl+", pc::keys::kCtrl}, {"Alt+", pc::keys::kAlt}}) {
    if (name.starts_with(prefix) && name.size() > std::string(prefix).size()) {
      held |= bit;
      name.erase(0, std::string(prefix).size());
    }
  }
  if (const auto named = kChartNames.find(name); named != kChartNames.end()) return named->second.With(held);
  if (name.size() != 1) return std::nullopt;
  // The chart names letters in capitals; the key types the small one unshifted.
  const auto character = static_cast<std::uint8_t>(std::tolower(static_cast<unsigned char>(name[0])));
  if (held == pc::keys::kAlt) return pc::keys::AltWith(character);
  if (held == pc::keys::kCtrl) return pc::keys::CtrlWith(static_cast<std::uint8_t>(name[0]));
  return std::nullopt;
}

TEST(PcKeysChartTest, EveryKeyTheChartsNameStoresTheBiosKeystroke) {
  const std::vector<testing_support::BiosChartLine> chart = testing_support::ReadBiosChart();
  ASSERT_FALSE(chart.empty()) << "pc-keys.txt not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  int checked = 0;
  for (const testing_support::BiosChartLine& line : chart) {
    const std::optional<Keystroke> got = FromCharts(line.name);
    if (!got) continue;
    SCOPED_TRACE(line.name);
    EXPECT_EQ(got->key, line.key);
    EXPECT_EQ(got->basic, !line.enhanced_only) << (line.enhanced_only ? "10h only" : "the basic service hands it out");
    ++checked;
  }
  // Section 1 lists some 250 keys; a parse that found few proves nothing.
  EXPECT_GT(checked, 230);
}

TEST(PcKeysTest, CombinationsTheChartLeavesOutStoreNothing) {
  EXPECT_FALSE(pc::keys::CtrlWith('1').Delivered()) << "Ctrl with a digit other than 2 and 6";
  EXPECT_FALSE(pc::keys::CtrlWith(';').Delivered());
  EXPECT_FALSE(pc::keys::CtrlWith(0x7F).Delivered());
  EXPECT_FALSE(pc::keys::AltWith(0x1B).Delivered());
  // The BIOS looks at the key: a shifted character is its key's Alt combination.
  EXPECT_EQ(pc::keys::AltWith('!').key, pc::keys::AltWith('1').key);
  EXPECT_EQ(pc::keys::AltWith('D').key, pc::keys::AltWith('d').key);
}

}  // namespace
