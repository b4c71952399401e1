// ResetProgramState against a session that left something in every piece of
// the program's state: each is back to zero, as at a fresh start.
#include "app/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/menu.h"
#include "fader/fader.h"
#include "pc/default_dac.h"
#include "request/request_script.h"

namespace {

using namespace testing_support;

// The check is on stored bytes alone, so a table that merely looks black because its values are
// small still fails.
bool AllZero(const pc::DacTable& table) {
  return std::all_of(table.begin(), table.end(), [](std::uint8_t v) { return v == 0; });
}

TEST(ProgramStateTest, ResetLeavesNothingOfTheSessionBefore) {
  pc::MemoryMachine machine;
  request_testing::FormAnswers answers;
  answers.info = {"first line"};
  request_testing::StartRequest(machine, request_testing::Choice::kVga, answers);
  machine.Press(kDown).Press(kDown).Press(kSpace).Type("PCX\r");  // Other, and its text
  // ASSERT stops the test here if the session did not end with 0, because the expectations below
  // rest on what a complete session leaves behind.
  ASSERT_EQ(RunSession(machine), 0);

  // What the session left, read through the state's accessors.
  EXPECT_EQ(fader::state::CapturedPalette(), pc::kBootDac);
  // The checks before the reset matter as much as those after it. Without them a value the session
  // never set would pass as cleared, and the test would prove nothing about it.
  EXPECT_EQ(fader::state::WorkingPalette(), pc::kBootDac);
  EXPECT_GT(fader::state::PaletteTotal(), 0);
  EXPECT_EQ(request::state::RequestName().view(), "EXAMPLE");
  EXPECT_EQ(request::state::BoardName().view(), "Example Board");
  EXPECT_EQ(request::state::InfoLines()[0].view(), "first line");
  EXPECT_EQ(request::state::Handle().view(), "Sample");
  EXPECT_EQ(request::state::RealName().view(), "Pat Example");
  EXPECT_EQ(request::state::VgaOtherType().view(), "PCX");
  EXPECT_EQ(request::state::TypeSelection(), request::kTypeOther);
  EXPECT_EQ(app::state::HighlightRow(), 7) << "the VGA entry's row";
  EXPECT_EQ(app::state::SelectedCategory(), app::kVga);

  // From here on the same accessors are read again with no new session between, so a difference
  // can only come from this call.
  app::ResetProgramState();

  EXPECT_TRUE(AllZero(fader::state::CapturedPalette()));
  EXPECT_TRUE(AllZero(fader::state::WorkingPalette()));
  EXPECT_EQ(fader::state::PaletteTotal(), 0);
  EXPECT_TRUE(request::state::RequestName().empty());
  EXPECT_FALSE(request::RequestFileCreated());
  EXPECT_EQ(request::RequestFileName(), "");
  EXPECT_TRUE(request::state::BoardName().empty());
  // The loop takes in the lines the session left alone as well as the one it filled, so a reset
  // that cleared only the first line would pass only if the others were already empty.
  for (const auto& line : request::state::InfoLines()) EXPECT_TRUE(line.empty());
  EXPECT_TRUE(request::state::Handle().empty());
  EXPECT_TRUE(request::state::RealName().empty());
  EXPECT_TRUE(request::state::VgaOtherType().empty());
  EXPECT_EQ(request::state::TypeSelection(), 0);
  EXPECT_EQ(app::state::HighlightRow(), 0);
  EXPECT_EQ(app::state::SelectedCategory(), app::kNoCategory);
}

}  // namespace
