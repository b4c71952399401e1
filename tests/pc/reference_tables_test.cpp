// The program's own constexpr tables against the checked reference data they
// were made from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/default_dac.h"
#include "pc/machine.h"
#include "pc/memory_machine.h"

namespace {

// A file that cannot be opened gives nullopt, while one with no data lines gives an empty vector.
// Only a '#' in the first column marks a comment; a line with blanks before it is kept as data.
std::optional<std::vector<std::string>> DataLines(const std::string& name) {
  const auto path = std::filesystem::path(PLOVENDARQUISTREL_TEST_DATA_DIR) / name;
  std::ifstream file(path);
  if (!file) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

TEST(ReferenceTablesTest, CodePage437GlyphsMatchTheChart) {
  const auto lines = DataLines("cp437.txt");
  ASSERT_TRUE(lines.has_value()) << "reference data not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  // Asserted before the loop, because a chart with few or no lines would otherwise pass with
  // little or nothing compared.
  ASSERT_EQ(lines->size(), 256u);
  for (const std::string& line : *lines) {
    std::istringstream fields(line);
    std::string byte_hex, code_point;
    fields >> byte_hex >> code_point;
    const auto byte = std::stoul(byte_hex, nullptr, 16);
    // The code point field has two characters ahead of its hex digits, which substr(2) skips.
    const auto expected = static_cast<char32_t>(std::stoul(code_point.substr(2), nullptr, 16));
    SCOPED_TRACE(line);
    EXPECT_EQ(pc::kCp437Glyph[byte], expected);
    // Every glyph maps back to its byte, except the blank at 00, which reads as a space.
    if (byte != 0) {
      EXPECT_EQ(pc::Cp437FromUnicode(expected), byte);
    }
  }
}

TEST(ReferenceTablesTest, DefaultDacMatchesTheModeThreeTable) {
  const auto lines = DataLines("vga-default-dac.txt");
  ASSERT_TRUE(lines.has_value()) << "reference data not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  ASSERT_EQ(lines->size(), 256u);
  // Nothing writes the DAC after construction, so Dac() still holds the table the machine starts
  // with.
  const pc::MemoryMachine machine;
  for (const std::string& line : *lines) {
    std::istringstream fields(line);
    unsigned reg = 0, red = 0, green = 0, blue = 0;
    fields >> reg >> red >> green >> blue;
    SCOPED_TRACE(line);
    // Each register takes three entries, red first: register 20 has red at 60, green at 61 and
    // blue at 62.
    const std::size_t at = reg * 3;
    EXPECT_EQ(machine.Dac()[at], red);
    EXPECT_EQ(machine.Dac()[at + 1], green);
    EXPECT_EQ(machine.Dac()[at + 2], blue);
  }
}

TEST(ReferenceTablesTest, TextColoursShowThroughTheModeThreeRegisters) {
  // The index is the text colour, the value its DAC register: colour 6 goes to 20, and colours 8
  // to 15 go to the colour plus 48.
  const std::vector<unsigned> expected = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (std::size_t colour = 0; colour < expected.size(); ++colour) {
    EXPECT_EQ(pc::kTextColourRegister[colour], expected[colour]) << "colour " << colour;
  }
}

TEST(ReferenceTablesTest, LiteralsBecomeCodePage437Bytes) {
  // Being constexpr, the literal is converted at compile time. The raw 1Eh passes through
  // unchanged and the triangle after it becomes the same byte, hence two 1Eh in the result.
  constexpr pc::Cp437Literal text{"ß∙²■φ·\x1E▲⌂"};
  EXPECT_EQ(std::string(text.view()), std::string("\xE1\xF9\xFD\xFE\xED\xFA\x1E\x1E\x7F"));
}

}  // namespace
