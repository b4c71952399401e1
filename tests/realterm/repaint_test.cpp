// What a terminal needs after an OSC 4 before it shows the cells in the changed
// colour, measured on the real terminals: one palette change, then one
// candidate addition, then nothing. xterm repaints only when more output
// follows the OSC; a NUL, the cheapest byte that does, is what the view
// sends after a frame that ends with the palette. The others repaint anyway.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "realterm/terminal_run.h"

namespace {

using realterm::Rgb;

// The two ways an OSC may end, as printf escapes.
constexpr const char* kSt = "\\033\\\\";
constexpr const char* kBel = "\\007";

struct RepaintCase {
  const char* terminal;
  const char* terminator;
  const char* addition;
  const char* suffix;  // printf escapes, sent right after the OSC
  bool repaints;
};

void PrintTo(const RepaintCase& c, std::ostream* out) {
  *out << c.terminal << (c.terminator == kBel ? ", BEL-ended," : "") << " after " << c.addition;
}

constexpr RepaintCase kCases[] = {
    {"xterm", kSt, "nothing", "", false},
    {"xterm", kSt, "a second ST", kSt, false},
    {"xterm", kSt, "a NUL (1 byte, what the view sends)", "\\000", true},
    {"xterm", kSt, "DECSC DECRC (4 bytes)", "\\0337\\0338", true},
    {"xterm", kSt, "the cursor hidden again (6 bytes)", "\\033[?25l", true},
    {"xterm", kBel, "nothing", "", false},
    {"xterm", kBel, "a NUL", "\\000", true},
    {"mlterm", kSt, "nothing", "", true},
    {"kitty", kSt, "nothing", "", true},
    {"alacritty", kSt, "nothing", "", true},
    {"xterm.js", kSt, "nothing", "", true},
};

// Long enough for any terminal here to have repainted (they take a frame).
constexpr auto kRepaintWait = std::chrono::milliseconds(1500);

class Osc4RepaintTest : public realterm::TerminalRun, public ::testing::WithParamInterface<RepaintCase> {
 protected:
  void SetUp() override {
    Start(GetParam().terminal,
          {"sh", realterm::HarnessFile("osc4-once.sh"), GetParam().terminator, GetParam().suffix});
  }
  bool ShowsRed() {
    const Rgb seen = Grid().Background(Terminal().Screenshot(), 40, 12);
    return realterm::ChannelDistance(seen, {255, 0, 0}) <= 4;
  }
};

TEST_P(Osc4RepaintTest, TheChangedColourShowsOnlyWhereTheTerminalRepaints) {
  AwaitStage("before");
  ASSERT_TRUE(HasGrid());
  Signal("go");
  const auto deadline = std::chrono::steady_clock::now() + kRepaintWait;
  bool red = false;
  while (!red && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    red = ShowsRed();
  }
  Keep(Terminal().Screenshot(), "changed");
  EXPECT_EQ(red, GetParam().repaints);
}

INSTANTIATE_TEST_SUITE_P(Additions, Osc4RepaintTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RepaintCase>& info) {
                           return std::to_string(info.index);
                         });

}  // namespace
