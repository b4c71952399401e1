// Section 1 of tests/data/pc-keys.txt, the BIOS chart: each key or combination
// it lists, with the keystroke INT 16h hands out for it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace testing_support {

struct BiosChartLine {
  std::string name;  // "Ctrl+PgUp", "Alt+A", "Shift+F3", "Char 41"
  pc::Key key;
  bool enhanced_only = false;  // "10h-only": the basic service never hands it out
};

// One line for each name: "Ctrl+2 (Ctrl+@)" is one key by two names, and gives
// two. Empty when the file is not there.
inline std::vector<BiosChartLine> ReadBiosChart() {
  std::ifstream file(std::filesystem::path(PLOVENDARQUISTREL_TEST_DATA_DIR) / "pc-keys.txt");
  std::vector<BiosChartLine> lines;
  std::string line;
  while (std::getline(file, line) && line.find("SECTION 2") == std::string::npos) {
    const auto at = line.find(": ascii=");
    if (line.empty() || line[0] == '#' || at == std::string::npos) continue;
    int ascii = 0;
    int scan = 0;
    std::sscanf(line.c_str() + at, ": ascii=%d scan=%d", &ascii, &scan);
    const pc::Key key{static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan)};
    const bool enhanced_only = line.find("10h-only", at) != std::string::npos;
    const std::string name = line.substr(0, at);
    const auto paren = name.find(" (");
    lines.push_back({name.substr(0, paren), key, enhanced_only});
    if (paren != std::string::npos)
      lines.push_back({name.substr(paren + 2, name.size() - paren - 3), key, enhanced_only});
  }
  return lines;
}

}  // namespace testing_support
