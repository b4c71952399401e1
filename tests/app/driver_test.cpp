#include "app/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu.h"
#include "fader/fader.h"
#include "pc/memory_machine.h"
#include "allocation_counter.h"
#include "support/session.h"

namespace {

using namespace testing_support;

pc::MemoryMachine& EscapeSession(pc::MemoryMachine& machine) {
  machine.Press(kSpace).Press(kEsc);
  return machine;
}

TEST(DriverTest, EscapeInTheMenuEndsWithZeroAndTheCursorVisible) {
  pc::MemoryMachine machine;
  EXPECT_EQ(RunSession(EscapeSession(machine)), 0);
  EXPECT_EQ(machine.CursorShape(), 0x0506);
  EXPECT_EQ(machine.Dac(), fader::state::CapturedPalette());
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 0);
  EXPECT_EQ(app::state::SelectedCategory(), app::kNoCategory);
}

TEST(DriverTest, SessionsRepeatFromZeroFilledState) {
  pc::MemoryMachine first;
  ASSERT_EQ(RunSession(EscapeSession(first)), 0);
  // A session that leaves state behind: a choice made.
  pc::MemoryMachine demo;
  demo.Press(kSpace).Press(kDown).Press(kDown).Press(kDown).Press(kSpace).Press(kSpace);
  EXPECT_EQ(RunSession(demo), 0);
  pc::MemoryMachine second;
  ASSERT_EQ(RunSession(EscapeSession(second)), 0);
  EXPECT_EQ(first.Text(), second.Text());
  EXPECT_EQ(first.DacWrites(), second.DacWrites());
  EXPECT_EQ(first.Waits(), second.Waits());
  EXPECT_EQ(app::state::SelectedCategory(), app::kNoCategory);
}

TEST(DriverTest, ASessionThatRunsOutOfKeysSaysSo) {
  pc::MemoryMachine machine;
  machine.Press(kSpace);
  EXPECT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
}

TEST(DriverTest, CtrlBreakAtTheIntroPromptEndsWith255AndLeavesThePalette) {
  pc::MemoryMachine machine;
  machine.PressBreak();
  EXPECT_EQ(RunSession(machine), 255);
  // Written on row 25, whose line end then moves the screen up a row.
  EXPECT_EQ(machine.RowText(24).substr(0, 2), "^C");
  EXPECT_EQ(machine.RowText(23).substr(26, 26), "Press Spacebar to Continue");
  EXPECT_TRUE(machine.IsCursorHidden()) << "a break leaves the cursor shape as it was";
}

TEST(DriverTest, CtrlBreakDuringAFadeActsAfterIt) {
  pc::MemoryMachine machine;
  machine.BreakAt(200);  // while the loading message fades out
  EXPECT_EQ(RunSession(machine), 255);
  // The fade-out ran to black; the fade-in saw the break as a waiting key and
  // stopped after one pass; the prompt's write then acted on it.
  EXPECT_EQ(machine.Dac(), fader::state::CapturedPalette());
  EXPECT_NE(machine.RowText(24).find("^C"), std::string::npos);
}

TEST(DriverTest, CtrlBreakWhileTheMenuFadesOutActsAtTheClosingScreen) {
  pc::MemoryMachine machine;
  machine.Press(kSpace).Press(kEsc);
  // The intro takes about 3.2 s and the menu's fade-in 10 ms; then ESC fades out.
  machine.BreakAt(3300);
  EXPECT_EQ(RunSession(machine), 255);
  EXPECT_EQ(machine.RowText(1).substr(0, 2), "^C") << "acted on at the closing screen's first write";
  EXPECT_TRUE(machine.IsCursorHidden());
  EXPECT_EQ(machine.Dac(), pc::DacTable{}) << "the palette stays black";
}

TEST(DriverTest, NoHeapAllocationWhileASessionRuns) {
  pc::MemoryMachine escape;
  EscapeSession(escape);
  // A whole request too: forms, line input, the request file and its buffer.
  pc::MemoryMachine request;
  request.Press(kSpace).Press(kDown).Press(kSpace);
  request.Type("EXAMPLE\rExample Board\rNode 1\r\rSample\rPat Example\r5550100199\r").Press(kSpace);
  for (pc::MemoryMachine* machine : {&escape, &request}) {
    AllocationCounter counter;
    const int code = RunSession(*machine);
    const int allocations = counter.Count();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(allocations, 0);
  }
  EXPECT_TRUE(request.MemoryFiles().Exists("EXAMPLE.REQ"));
}

TEST(DriverTest, DemoShowsItsNoticeThenFadesInThenAsksForAKey) {
  pc::MemoryMachine machine;
  machine.Press(kSpace).Press(kDown).Press(kDown).Press(kDown).Press(kSpace).Press(pc::keys::Typed('z'));
  std::vector<std::string> row2_during_waits;
  machine.OnWait([&](const pc::MemoryMachine& m) {
    if (m.RowText(1).substr(0, 18) == "Not Implicated Yet") row2_during_waits.push_back(m.RowText(2));
  });
  EXPECT_EQ(RunSession(machine), 0);
  ASSERT_FALSE(row2_during_waits.empty());
  for (const std::string& row : row2_during_waits) EXPECT_EQ(row, std::string(80, ' '));
  EXPECT_EQ(machine.RowText(2).substr(0, 11), "Press A Key");
  EXPECT_EQ(machine.AttributeAt(1, 1), 0x09);
  EXPECT_EQ(machine.Dac(), fader::state::CapturedPalette());
  EXPECT_EQ(machine.CursorShape(), 0x0506);
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 0);
  EXPECT_TRUE(machine.ScriptFinished());
}

}  // namespace
