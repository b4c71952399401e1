/*
 * Checks palette fades against an in-memory machine that records DAC writes and waits. A test
 * first captures a table, then runs fades and compares what was recorded with a per-component
 * formula or a count of passes. The fader keeps two tables that matter here: the captured one,
 * which is the target of a fade in, and a working copy that moves step by step and can differ from
 * what the DAC shows. Capture has to come first, as it sets both the palette and the mark from
 * which writes are counted.
 */
#include "fader/fader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "console/console.h"
#include "pc/default_dac.h"
#include "pc/memory_machine.h"
#include "support/session.h"

namespace {

class FaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::StartFromZero(machine_);
  }
  // Loads the table into the DAC and has the fader capture it. The mark is set last, so the
  // loading write is not counted as part of a fade. The mark for waits is left alone.
  void Capture(const pc::DacTable& table) {
    machine_.WriteDac(table);
    fader::CapturePalette();
    writes_before_ = machine_.DacWrites().size();
  }
  // Returns the writes since the last call or Capture and moves the mark past them, so a second
  // call straight after returns nothing. The result is a copy, unaffected by later fades.
  std::vector<pc::DacTable> NewWrites() {
    const auto& all = machine_.DacWrites();
    std::vector<pc::DacTable> writes(all.begin() + static_cast<std::ptrdiff_t>(writes_before_), all.end());
    writes_before_ = all.size();
    return writes;
  }
  std::vector<unsigned> NewWaits() {
    const auto& all = machine_.Waits();
    std::vector<unsigned> waits(all.begin() + static_cast<std::ptrdiff_t>(waits_before_), all.end());
    waits_before_ = all.size();
    return waits;
  }

  pc::MemoryMachine machine_;
  // Index of the first recorded write not yet handed out; waits_before_ does the same for waits.
  std::size_t writes_before_ = 0;
  std::size_t waits_before_ = 0;
};

pc::DacTable Black() { return pc::DacTable{}; }

TEST_F(FaderTest, CaptureReadsTheDacOnceAndSumsIt) {
  Capture(machine_.Dac());
  EXPECT_EQ(fader::state::CapturedPalette(), machine_.Dac());
  EXPECT_EQ(fader::state::WorkingPalette(), fader::state::CapturedPalette());
  // The 0u makes the sum run in unsigned int, wide enough for the whole table.
  EXPECT_EQ(fader::state::PaletteTotal(), std::accumulate(pc::kBootDac.begin(), pc::kBootDac.end(), 0u));
}

TEST_F(FaderTest, FullFadeOfTheDefaultPaletteTakes63PassesEachWay) {
  Capture(machine_.Dac());
  fader::FadeOut(10);
  auto writes = NewWrites();
  ASSERT_EQ(writes.size(), 63u);
  EXPECT_EQ(NewWaits(), std::vector<unsigned>(63, 10));
  EXPECT_EQ(writes.back(), Black());
  // Every component moves by exactly one step per pass, never below zero.
  for (std::size_t pass = 0; pass < writes.size(); ++pass) {
    for (std::size_t i = 0; i < pc::kDacBytes; ++i) {
      // A component of 20 is 19 after pass 0, reaches 0 at pass 19 and is held there while
      // brighter ones go on.
      const int expected = std::max(0, int(fader::state::CapturedPalette()[i]) - int(pass) - 1);
      ASSERT_EQ(writes[pass][i], expected) << "pass " << pass << " component " << i;
    }
  }
  EXPECT_EQ(machine_.Dac(), Black());

  fader::FadeIn(20);
  writes = NewWrites();
  ASSERT_EQ(writes.size(), 64u) << "63 passes, then the captured table once more";
  EXPECT_EQ(NewWaits(), std::vector<unsigned>(63, 20)) << "no wait after the last write";
  for (std::size_t pass = 0; pass < 63; ++pass) {
    for (std::size_t i = 0; i < pc::kDacBytes; ++i) {
      // The mirror of the fade out: a component of 20 shows 1 after pass 0, reaches 20 at pass 19
      // and then waits for the rest.
      const int expected = std::min(int(fader::state::CapturedPalette()[i]), int(pass) + 1);
      ASSERT_EQ(writes[pass][i], expected) << "pass " << pass << " component " << i;
    }
  }
  EXPECT_EQ(writes[62], fader::state::CapturedPalette());
  EXPECT_EQ(writes[63], fader::state::CapturedPalette());
  EXPECT_EQ(fader::state::WorkingPalette(), fader::state::CapturedPalette());
}

TEST_F(FaderTest, EachPassWritesTheDacBeforeItWaits) {
  Capture(machine_.Dac());
  std::vector<std::size_t> writes_at_wait;
  // NewWrites is not called in this test, so the count runs on across both fades from the mark
  // Capture set.
  machine_.OnWait([&](const pc::MemoryMachine& m) { writes_at_wait.push_back(m.DacWrites().size() - writes_before_); });
  fader::FadeOut(10);
  fader::FadeIn(10);
  // 63 waits out and 63 in. The closing write of the captured table has no wait, so it does not
  // appear here.
  ASSERT_EQ(writes_at_wait.size(), 126u);
  for (std::size_t pass = 0; pass < writes_at_wait.size(); ++pass) {
    ASSERT_EQ(writes_at_wait[pass], pass + 1) << "pass " << pass;
  }
}

TEST_F(FaderTest, FadeOutFromBlackIsOnePass) {
  Capture(machine_.Dac());
  fader::FadeOut(10);
  NewWrites();
  NewWaits();
  fader::FadeOut(30);
  EXPECT_EQ(NewWrites(), std::vector<pc::DacTable>{Black()});
  EXPECT_EQ(NewWaits(), std::vector<unsigned>{30});
}

TEST_F(FaderTest, FadeInAlreadyCompleteIsOnePassWithoutAKeyTest) {
  Capture(machine_.Dac());
  machine_.PressAt(0, pc::keys::Typed('x'));
  // Taken before the fade, so that only key tests made by FadeIn itself could change the count.
  const int key_tests = machine_.KeyTests();
  fader::FadeIn(10);
  EXPECT_EQ(NewWrites(), (std::vector<pc::DacTable>{fader::state::CapturedPalette(), fader::state::CapturedPalette()}));
  EXPECT_EQ(NewWaits(), std::vector<unsigned>{10});
  EXPECT_EQ(machine_.KeyTests(), key_tests) << "the pass that completes the fade does not look at the keyboard";
}

TEST_F(FaderTest, AKeyWaitingAtTheStartEndsFadeInAfterOnePassAndStays) {
  Capture(machine_.Dac());
  fader::FadeOut(10);
  NewWrites();
  NewWaits();
  machine_.PressAt(0, pc::keys::Typed('k'));
  fader::FadeIn(20);
  const auto writes = NewWrites();
  ASSERT_EQ(writes.size(), 2u);
  for (std::size_t i = 0; i < pc::kDacBytes; ++i) {
    ASSERT_EQ(writes[0][i], std::min<int>(1, fader::state::CapturedPalette()[i]));
  }
  EXPECT_EQ(writes[1], fader::state::CapturedPalette());
  EXPECT_EQ(machine_.Dac(), fader::state::CapturedPalette());
  EXPECT_EQ(NewWaits(), std::vector<unsigned>{20});
  EXPECT_TRUE(console::KeyWaiting());
  EXPECT_EQ(console::NextKeyCode(), 'k');
  // The working copy keeps where the fade stopped.
  EXPECT_EQ(fader::state::WorkingPalette(), writes[0]);
}

TEST_F(FaderTest, AKeyPressedDuringFadeInEndsItAfterThatPass) {
  Capture(machine_.Dac());
  fader::FadeOut(10);
  NewWrites();
  const std::uint64_t start = machine_.NowMs();
  // With 20 ms a pass, the fifth wait covers 80 to 100 ms after the start, so 95 falls inside it.
  machine_.PressAt(start + 95, pc::keys::Typed('k'));  // during the fifth pass's wait
  fader::FadeIn(20);
  const auto writes = NewWrites();
  ASSERT_EQ(writes.size(), 6u) << "five passes, then the captured table";
  EXPECT_EQ(writes.back(), fader::state::CapturedPalette());
  // Five passes up from black leave the brightest component at 5, though the DAC already shows the
  // full captured table.
  EXPECT_EQ(*std::max_element(fader::state::WorkingPalette().begin(), fader::state::WorkingPalette().end()), 5);
}

TEST_F(FaderTest, FadeOutAfterAKeyEndedFadeInStartsFromTheWorkingCopy) {
  Capture(machine_.Dac());
  fader::FadeOut(10);
  machine_.PressAt(machine_.NowMs(), pc::keys::Typed('k'));
  fader::FadeIn(10);  // one pass: working copy at most 1
  console::NextKeyCode();
  NewWrites();
  fader::FadeOut(10);
  const auto writes = NewWrites();
  ASSERT_EQ(writes.size(), 1u) << "as many passes as the largest component left";
  EXPECT_EQ(writes[0], Black()) << "darker at once than the full palette on display";
}

TEST_F(FaderTest, ZeroComponentsStayZeroAndOnlyTheLargestGapCountsPasses) {
  pc::DacTable table{};
  table[5] = 3;
  table[700] = 7;  // a register the text screen never shows still counts
  Capture(table);
  fader::FadeOut(1);
  auto writes = NewWrites();
  ASSERT_EQ(writes.size(), 7u);
  for (const auto& write : writes) {
    for (std::size_t i = 0; i < pc::kDacBytes; ++i) {
      if (table[i] == 0) {
        ASSERT_EQ(write[i], 0);
      }
    }
  }
  fader::FadeIn(1);
  writes = NewWrites();
  EXPECT_EQ(writes.size(), 8u);
  // The third pass: the 3 has just arrived, while the 7 is also at 3 and needs four more passes.
  EXPECT_EQ(writes[2][5], 3);
  EXPECT_EQ(writes[2][700], 3);
}

TEST_F(FaderTest, AnAllZeroCaptureMakesEveryFadeOnePass) {
  Capture(Black());
  EXPECT_EQ(fader::state::PaletteTotal(), 0);
  fader::FadeOut(10);
  fader::FadeIn(10);
  EXPECT_EQ(NewWrites().size(), 3u);  // one pass out; one pass in plus the captured table
}

TEST_F(FaderTest, ZeroMillisecondsRunsPassesBackToBack) {
  Capture(machine_.Dac());
  fader::FadeOut(0);
  EXPECT_EQ(NewWrites().size(), 63u);
  EXPECT_TRUE(NewWaits().empty());
}

TEST_F(FaderTest, TheBrightestComponentSetsTheLengthOfAFullFade) {
  pc::DacTable table{};
  table.fill(63);
  Capture(table);
  // 48384, which is more than a signed 16-bit total could hold.
  EXPECT_EQ(fader::state::PaletteTotal(), 768 * 63);
  fader::FadeOut(1);
  EXPECT_EQ(NewWrites().size(), 63u);
  fader::FadeIn(1);
  EXPECT_EQ(NewWrites().size(), 64u);
}

}  // namespace
