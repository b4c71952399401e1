/*
 * Drives the category menu with scripted keys and checks the entries, the choice made, the
 * confirmation screen and the way out by ESC. Each test, and each case in a loop, starts on a
 * fresh machine set up by Fresh, queues its keys, runs the menu through Run and then reads the
 * screen, the DAC and the log of waits. The menu has cleared its own screen by the time it
 * returns, so what it looked like is caught during a wait or drawn again.
 */
#include "app/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "console/console.h"
#include "fader/fader.h"
#include "pc/memory_machine.h"
#include "support/session.h"

namespace {

using namespace testing_support;

// The menu as the intro leaves things: captured palette, light blue on black,
// cursor hidden.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }

  void Fresh() {
    // A new machine for each case, so that keys, waits and DAC writes of the case before are not
    // counted again.
    machine_ = std::make_unique<pc::MemoryMachine>();
    StartFromZero(*machine_);
    fader::CapturePalette();
    console::SetForeground(9);
    console::SetBackground(0);
    console::SetCursorShape(console::CursorHidden);
  }

  // Runs a piece of the program; returns the exit code if it ended it, else -2.
  template <typename F>
  static int Run(F piece) {
    // The program ends by throwing ProcessEnd, which carries the exit code. Catching it here lets
    // the test go on and look at the machine afterwards.
    try {
      piece();
    } catch (const pc::ProcessEnd& end) {
      return end.exit_code;
    }
    // Tells a plain return from an exit with 0: a test that expects -2 checks that the piece came
    // back to its caller.
    return -2;
  }

  // Runs the menu and keeps what it returned.
  int RunMenu() {
    return Run([this] { chosen_ = app::CategoryMenu(); });
  }

  // Each drawing of the entries begins with a one-pass fade-in, which writes the
  // full palette twice.
  int Drawings() const {
    int full = 0;
    for (const auto& table : machine_->DacWrites()) full += table == fader::state::CapturedPalette();
    // One Down means two drawings, so four full tables, so 2.
    return full / 2;
  }

  std::unique_ptr<pc::MemoryMachine> machine_;
  app::Category chosen_ = app::kNoCategory;
};

TEST_F(MenuTest, LayoutBeforeAnyKey) {
  machine_->Press(kSpace);
  std::vector<std::string> rows;
  std::vector<std::uint8_t> attrs;
  machine_->OnWait([&](const pc::MemoryMachine& m) {
    // Kept from the first wait alone, since later ones see the entries drawn and then the
    // confirmation screen.
    if (!rows.empty()) return;
    for (int row = 1; row <= 25; ++row) rows.push_back(RowAsUtf8(m, row));
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) attrs.push_back(m.AttributeAt(column, row));
    }
  });
  ASSERT_EQ(RunMenu(), -2);
  ASSERT_EQ(rows.size(), 25u);
  // Columns and rows count from 1: column 79 of row 24 is element 23 * 80 + 78 = 1918.
  auto attr = [&](int column, int row) { return attrs[static_cast<std::size_t>((row - 1) * 80 + column - 1)]; };
  EXPECT_EQ(rows[0], "                          Plovendarquistrel 1.2 ßeta                            ");
  EXPECT_EQ(rows[23], "  Move Up [▲]  ∙  Move Down [▼]  ∙  Select Option [SpaceBar]  ∙ Exit [ESC]      ");
  for (int column = 1; column <= 78; ++column) {
    ASSERT_EQ(attr(column, 1), 0x1F) << column;
    // A background has three bits, as the attribute's top bit is for blinking: 9 loses its 8 and
    // leaves 1, so the byte is 0x1F.
    ASSERT_EQ(attr(column, 24), 0x1F) << column << ": background 9 keeps only blue";
  }
  for (int row : {1, 24}) {
    EXPECT_EQ(attr(79, row), 0x09) << "columns 79 and 80 stay black";
    EXPECT_EQ(attr(80, row), 0x09);
  }
  // The drawing is still under way at the first wait: entries come after the fade-in.
  EXPECT_EQ(rows[4], std::string(80, ' '));
}

TEST_F(MenuTest, EntriesHighlightTheCurrentRow) {
  // Two Downs go from Ansi on row 5 past VGA to Mod on row 9, the row expected in the highlight
  // colours below.
  machine_->Press(kDown).Press(kDown).Press(kSpace);
  ASSERT_EQ(RunMenu(), -2);
  // ShowSelection cleared the screen; draw again to look at the entries.
  console::SetBackground(0);
  app::DrawMenuEntries(9);
  const std::vector<std::pair<int, std::string>> labels = {
      {5, "  Ansi                     "},
      {7, "  VGA Pic (GIF,RIP,ETC)    "},
      {9, "  Mod                      "},
      {11, "  Demo/Loader              "},
  };
  for (const auto& [row, label] : labels) {
    SCOPED_TRACE(row);
    EXPECT_EQ(machine_->TextAt(5, row, 27), label);
    // The labels are padded to 27 characters, so the highlight is a bar of even length, columns 5
    // to 31, whatever the word in it.
    for (int column = 5; column < 5 + 27; ++column) {
      ASSERT_EQ(machine_->AttributeAt(column, row), row == 9 ? 0x10 : 0x0F);
    }
  }
  EXPECT_EQ(console::CurrentAttribute(), 0x0F) << "the Demo entry's colours stay in force";
  EXPECT_EQ(app::state::SelectedCategory(), app::kMod);
  EXPECT_EQ(chosen_, app::kMod);
}

struct KeyCase {
  std::string name;
  std::vector<pc::Key> keys;  // before the confirming space
  std::uint16_t category;
  // A move at either end of the list draws the entries again although the highlight stays: five
  // Downs stop at Demo after three, yet make 6 drawings. An ignored key makes none.
  int drawings;  // including the first
};

TEST_F(MenuTest, KeyTable) {
  // The menu goes by the character code alone. An arrow's second code is 72 for Up and 80 for
  // Down, the same as capital H and P, so those letters move the highlight and the small ones do
  // not.
  const pc::Key h{'H', 35}, p{'P', 25}, lower_h{'h', 35}, lower_p{'p', 25}, letter{'a', 30};
  const std::vector<KeyCase> cases = {
      {"nothing", {}, app::kAnsi, 1},
      {"down", {kDown}, app::kVga, 2},
      {"down down", {kDown, kDown}, app::kMod, 3},
      {"down to demo", {kDown, kDown, kDown}, app::kDemo, 4},
      {"down stays on demo", {kDown, kDown, kDown, kDown, kDown}, app::kDemo, 6},
      {"up stays on ansi", {kUp, kUp}, app::kAnsi, 3},
      {"down up", {kDown, kDown, kUp}, app::kVga, 4},
      {"capital letters move", {p, p, h}, app::kVga, 4},
      {"small letters are ignored", {lower_p, lower_h, lower_p}, app::kAnsi, 1},
      {"other keys are ignored", {kLeft, kRight, kHome, kEnd, kEnter, kTab, letter, kF1, kBackspace}, app::kAnsi, 1},
      {"ignored keys between moves", {kDown, kF1, kLeft, kDown}, app::kMod, 3},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    for (const pc::Key key : c.keys) machine_->Press(key);
    machine_->Press(kSpace);
    ASSERT_EQ(RunMenu(), -2);
    EXPECT_EQ(chosen_, c.category);
    EXPECT_EQ(app::state::SelectedCategory(), c.category);
    EXPECT_EQ(Drawings(), c.drawings);
    // Shows that the ignored keys were read and dropped, not left in the queue.
    EXPECT_TRUE(machine_->ScriptFinished());
  }
}

TEST_F(MenuTest, AltDConfirmsBecauseItsLeadingZeroIsDropped) {
  // Alt-D gives 0 and then its scan code, 32, which is also the code of a space. The Down before
  // it makes the result differ from the entry the menu starts on.
  machine_->Press(kDown).Press(kAltD);
  ASSERT_EQ(RunMenu(), -2);
  EXPECT_EQ(app::state::SelectedCategory(), app::kVga);
  EXPECT_EQ(machine_->RowText(1).substr(0, 22), "You have selected VGA.");
}

TEST_F(MenuTest, ALeftOverScanCodeIsTheFirstKey) {
  // The intro read the 0 of a Down arrow; its scan code is still owed.
  machine_->Press(kDown).Press(kSpace);
  // Reads the first half of the arrow, as the intro's prompt does. The menu's first read then gets
  // the scan code and moves from Ansi to VGA.
  ASSERT_EQ(console::NextKeyCode(), 0);
  ASSERT_EQ(RunMenu(), -2);
  EXPECT_EQ(app::state::SelectedCategory(), app::kVga);
}

TEST_F(MenuTest, ConfirmationScreens) {
  struct Case {
    int downs;
    std::string line;
    // The attribute the screen is cleared in, which is whatever the entry drawn last, Demo, left
    // in force: 0x0F as a rule, 0x10 when Demo itself is highlighted.
    std::uint8_t cleared;
  };
  const std::vector<Case> cases = {
      {0, "You have selected Ansi.", 0x0F},
      {1, "You have selected VGA.", 0x0F},
      {2, "You have selected Mod.", 0x0F},
      {3, "You have selected Demo.", 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fresh();
    for (int i = 0; i < c.downs; ++i) machine_->Press(kDown);
    machine_->Press(kSpace);
    ASSERT_EQ(RunMenu(), -2);
    EXPECT_EQ(machine_->RowText(1), c.line + std::string(80 - c.line.size(), ' '));
    for (std::size_t column = 1; column <= c.line.size(); ++column) {
      ASSERT_EQ(machine_->AttributeAt(int(column), 1), 0x09);
    }
    // Beyond the text the row keeps the clearing colour; the line itself is written in 0x09 after
    // the clear.
    for (int column = int(c.line.size()) + 1; column <= 80; ++column) {
      ASSERT_EQ(machine_->AttributeAt(column, 1), c.cleared) << "column " << column;
    }
    for (int row = 2; row <= 25; ++row) {
      ASSERT_EQ(machine_->RowText(row), std::string(80, ' '));
      ASSERT_EQ(machine_->AttributeAt(40, row), c.cleared);
    }
    EXPECT_EQ(console::CursorColumn(), 1);
    EXPECT_EQ(console::CursorRow(), 2);
    EXPECT_EQ(console::CurrentAttribute(), 0x09);
    // The text is still in memory, as the checks above read it, but with every DAC register at 0
    // nothing of it can be seen.
    EXPECT_EQ(machine_->Dac(), pc::DacTable{}) << "the confirmation fades out";
    EXPECT_TRUE(machine_->IsCursorHidden());
  }
}

TEST_F(MenuTest, EscapeFromAnyEntryReturnsNoChoiceAndTheDriverEndsOnTheClosingScreenFadedIn) {
  for (int downs = 0; downs < 4; ++downs) {
    SCOPED_TRACE(downs);
    Fresh();
    for (int i = 0; i < downs; ++i) machine_->Press(kDown);
    machine_->Press(kEsc);
    // The closing screen is drawn while the palette is black: at the first wait
    // that sees it, one fade-in pass has lifted the DAC one step at most.
    int brightest_when_first_seen = -1;
    // The callback stays in place for both runs below, the menu's and RunChoice's, and keeps the
    // value from the first wait that finds the closing text.
    machine_->OnWait([&](const pc::MemoryMachine& m) {
      if (brightest_when_first_seen >= 0 || m.TextAt(1, 1, 12) != "This program") return;
      brightest_when_first_seen = *std::max_element(m.Dac().begin(), m.Dac().end());
    });
    ASSERT_EQ(RunMenu(), -2);
    // After ESC the menu returns without fading out; both fades belong to RunChoice, so its waits
    // are counted from here.
    const std::size_t waits_in_menu = machine_->Waits().size();
    EXPECT_EQ(chosen_, app::kNoCategory);
    EXPECT_EQ(app::state::SelectedCategory(), app::kNoCategory);
    EXPECT_EQ(brightest_when_first_seen, -1) << "the menu itself shows nothing more";
    // RunChoice does not return here: the 0 is the exit code of the ProcessEnd it throws, where a
    // return would give -2.
    EXPECT_EQ(Run([this] { app::RunChoice(chosen_); }), 0);
    // A 1 means the text went up while the DAC was black and one pass had run since; text drawn
    // before the fade-out would have been seen at a far brighter step.
    EXPECT_EQ(brightest_when_first_seen, 1);
    EXPECT_EQ(machine_->CursorShape(), console::CursorVisible);
    EXPECT_EQ(machine_->Dac(), fader::state::CapturedPalette());
    EXPECT_EQ(machine_->MemoryFiles().FileCount(), 0);
    // Out through a fade to black, in with a 10 ms fade.
    const auto& waits = machine_->Waits();
    ASSERT_EQ(waits.size(), waits_in_menu + 63u * 2);
    EXPECT_EQ(std::vector<unsigned>(waits.end() - 126, waits.end()), std::vector<unsigned>(126, 10));
  }
}

}  // namespace
