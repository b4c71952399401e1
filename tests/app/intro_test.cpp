/*
 * Runs the intro on a scripted in-memory PC and checks what it shows, how long it waits and which
 * keys it uses up. Keys are queued before the run, and the machine's log of waits then tells the
 * fades apart by length: 30 ms a pass for the loading message going out, 20 ms for the title
 * coming in. A callback at each wait looks at the screen and the DAC while the sequence is still
 * under way. The last tests go on into the menu, to check the state the intro leaves for it.
 */
#include "app/intro.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/menu.h"
#include "console/console.h"
#include "fader/fader.h"
#include "pc/memory_machine.h"
#include "screens/images.h"
#include "support/session.h"

namespace {

using namespace testing_support;

class IntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartFromZero(machine_);
    // Taken before any fade, as the tests expect the DAC to come back to this palette.
    fader::CapturePalette();
  }
  int CountWaits(unsigned ms) const {
    return static_cast<int>(std::count(machine_.Waits().begin(), machine_.Waits().end(), ms));
  }
  pc::MemoryMachine machine_;
};

TEST_F(IntroTest, LoadingMessageThenTitleThenPrompt) {
  // A key queued with Press does not cut the title's fade-in short: all 63 of its waits are
  // counted below. PressAt is what makes a key arrive during a fade.
  machine_.Press(kSpace);
  std::string first_wait_row;
  std::uint8_t message_attribute = 0;
  // What each wait of the two fades saw: the title in text memory, the prompt,
  // and the brightest DAC component.
  struct Moment {
    bool title_shown;
    bool prompt_shown;
    std::uint8_t brightest;
  };
  std::vector<Moment> moments;
  machine_.OnWait([&](const pc::MemoryMachine& m) {
    bool title_shown = true;
    for (std::size_t i = 0; i < screens::kFullImageBytes; ++i) {
      title_shown = title_shown && m.Text()[i] == screens::TitleImage[i];
    }
    const auto& dac = m.Dac();
    moments.push_back({title_shown, m.TextAt(27, 24, 5) == "Press", *std::max_element(dac.begin(), dac.end())});
    // The moment is recorded before this return, so each wait is counted while the message's row
    // is kept from the first one alone.
    if (!first_wait_row.empty()) return;
    first_wait_row = RowAsUtf8(m, 10);
    message_attribute = m.AttributeAt(25, 10);
  });
  app::IntroSequence();

  EXPECT_EQ(first_wait_row, std::string(24, ' ') + "Plovendarquistrel 1.2 ßeta is loading...." + std::string(15, ' '));
  EXPECT_EQ(message_attribute, 0x01);
  EXPECT_EQ(CountWaits(30), 63);
  EXPECT_EQ(CountWaits(20), 63);
  // The message fades out alone; the title is copied while the palette is black
  // and fades in from there; the prompt comes only after the fade-in.
  ASSERT_EQ(moments.size(), 126u);
  for (std::size_t i = 0; i < moments.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "wait " << i);
    EXPECT_EQ(moments[i].title_shown, i >= 63);
    EXPECT_FALSE(moments[i].prompt_shown);
    // Each pass changes the DAC before it waits. The first wait thus sees 62, one step below full,
    // and wait 62 sees black; wait 63 sees 1 and the last, 125, is back at 63.
    EXPECT_EQ(moments[i].brightest, i < 63 ? 62 - i : i - 62);
  }
  // The title picture fills rows 1..23; the prompt stands on row 24.
  for (int row = 1; row <= screens::kImageRows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const std::size_t offset = pc::CellOffset(column, row);
      ASSERT_EQ(machine_.CharAt(column, row), screens::TitleImage[offset]);
      ASSERT_EQ(machine_.AttributeAt(column, row), screens::TitleImage[offset + 1]);
    }
  }
  EXPECT_EQ(machine_.RowText(24), std::string(26, ' ') + "Press Spacebar to Continue" + std::string(28, ' '));
  for (int column = 27; column < 27 + 26; ++column) EXPECT_EQ(machine_.AttributeAt(column, 24), 0x09);
  EXPECT_EQ(machine_.AttributeAt(1, 24), 0x01) << "row 24 was cleared in blue on black";
  EXPECT_EQ(machine_.RowText(25), std::string(80, ' '));
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 25);
  EXPECT_TRUE(machine_.IsCursorHidden());
  EXPECT_EQ(console::CurrentAttribute(), 0x09);
  EXPECT_EQ(machine_.Dac(), fader::state::CapturedPalette());
  EXPECT_TRUE(machine_.ScriptFinished());
}

TEST_F(IntroTest, AnyKeyContinuesAndNoneReachesTheMenu) {
  // These keys give a single code each, so the prompt's one read uses them up. The Down arrow
  // gives two, which the last test relies on.
  for (const pc::Key key : {kEnter, kEsc, pc::keys::Typed('q'), kSpace}) {
    SCOPED_TRACE(int(key.character));
    pc::MemoryMachine machine;
    StartFromZero(machine);
    fader::CapturePalette();
    machine.Press(key);
    app::IntroSequence();
    EXPECT_TRUE(machine.ScriptFinished());
    EXPECT_FALSE(console::KeyWaiting());
  }
}

TEST_F(IntroTest, AKeyPressedDuringTheLoadingFadeShortensTheTitleFadeIn) {
  // The fade-out lasts 63 * 30 = 1890 ms, so the key comes in its fourth pass and is still waiting
  // when the fade-in starts. No other key is queued: the same one then answers the prompt.
  machine_.PressAt(100, pc::keys::Typed('x'));
  app::IntroSequence();
  EXPECT_EQ(CountWaits(30), 63) << "the fade-out does not look at the keyboard";
  EXPECT_EQ(CountWaits(20), 1) << "the fade-in stops after its first pass";
  // A fade-in that stops early still leaves the DAC at the full palette; the working copy alone
  // lags behind.
  EXPECT_EQ(machine_.Dac(), fader::state::CapturedPalette());
  EXPECT_TRUE(machine_.ScriptFinished());
  // The working copy is left one step up from black.
  EXPECT_EQ(*std::max_element(fader::state::WorkingPalette().begin(), fader::state::WorkingPalette().end()), 1);
}

TEST_F(IntroTest, TheMenuFadesInAgainAfterAnEarlyStop) {
  // The early key answers the prompt, which leaves the space for the menu.
  machine_.PressAt(100, pc::keys::Typed('x')).Press(kSpace);
  app::IntroSequence();
  const std::size_t waits_before = machine_.Waits().size();
  app::CategoryMenu();
  // 62 passes from the partly raised copy, then 63 out for the confirmation.
  const std::vector<unsigned> menu_waits(machine_.Waits().begin() + static_cast<std::ptrdiff_t>(waits_before),
                                         machine_.Waits().end());
  // The copy stands at 1 and full is 63, which makes 62 passes up. Had the intro's fade run to its
  // end, the menu's would have been a single pass.
  EXPECT_EQ(menu_waits, std::vector<unsigned>(62 + 63, 10));
}

TEST_F(IntroTest, DownAtThePromptOpensTheMenuWithVgaHighlighted) {
  // The prompt takes the arrow's leading 0 as its key. The scan code behind it is the menu's first
  // key and moves the highlight from Ansi to VGA; the space confirms.
  machine_.Press(kDown).Press(kSpace);
  app::IntroSequence();
  EXPECT_TRUE(console::KeyWaiting()) << "the scan code is owed";
  app::CategoryMenu();
  EXPECT_EQ(app::state::SelectedCategory(), app::kVga);
}

}  // namespace
