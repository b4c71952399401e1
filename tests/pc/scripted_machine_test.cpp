// The scripted PC on its own: what each frame says, and when keys are handed out.
#include "pc/scripted_machine.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "pc/default_dac.h"
#include "pc/keys.h"
#include "pc/memory_file_system.h"

namespace {

// Holds copies, not references: the machine goes on changing its text and DAC after OnFrame
// returns, and the tests look only once the run is over.
struct Seen {
  pc::ScriptedFrame frame;
  pc::TextMemory text;
  pc::DacTable dac;
};

class RecordingHost final : public pc::ScriptedHost {
 public:
  explicit RecordingHost(std::deque<pc::Key> keys) : keys_(std::move(keys)) {}
  void OnFrame(const pc::Machine& machine, const pc::ScriptedFrame& frame) override {
    seen.push_back({frame, machine.Text(), machine.Dac()});
  }
  // Counts the call even when the queue is empty, so asked tells how often the machine came for a
  // key, not how many it got. The empty optional is what makes the machine end the session.
  std::optional<pc::Key> NextKey() override {
    ++asked;
    if (keys_.empty()) return std::nullopt;
    const pc::Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void DacWritten(const pc::Machine& machine) override { dac_writes.push_back(machine.Dac()); }

  std::vector<Seen> seen;
  std::vector<pc::DacTable> dac_writes;
  int asked = 0;

 private:
  std::deque<pc::Key> keys_;
};

constexpr pc::Key kA = pc::keys::Typed('a');
constexpr pc::Key kB = pc::keys::Typed('b');

class ScriptedMachineTest : public ::testing::Test {
 protected:
  pc::MemoryFileSystem files_;
  RecordingHost host_{{kA, kB}};
  // Declared after files_ and host_ because members are built in declaration order and the machine
  // is constructed from both.
  pc::ScriptedMachine machine_{files_, host_};
};

TEST_F(ScriptedMachineTest, EachWaitIsAFrameOfWhatChangedSinceTheOneBefore) {
  machine_.Begin();
  machine_.PutCell(3, 2, 'x', 0x1F);
  machine_.PutCell(7, 2, 'y', 0x1F);
  pc::DacTable darker = pc::kBootDac;
  // A text colour reaches the DAC through its register, and each register holds three bytes in the
  // order red, green, blue, so + 2 picks the blue one.
  darker[pc::kTextColourRegister[1] * 3 + 2] = 10;  // blue's blue gun
  machine_.WriteDac(darker);
  machine_.WaitMs(40);
  machine_.AwaitKeyOrBreak();
  machine_.Beep();
  machine_.End();

  // Begin, WaitMs, AwaitKeyOrBreak, Beep and End make one frame each. PutCell and WriteDac make
  // none; their changes are gathered until the next frame.
  ASSERT_EQ(host_.seen.size(), 5u);
  const std::vector<pc::FrameCause> causes = {pc::FrameCause::kStart, pc::FrameCause::kTimed, pc::FrameCause::kKey,
                                              pc::FrameCause::kBeep, pc::FrameCause::kEnd};
  for (std::size_t i = 0; i < causes.size(); ++i) EXPECT_EQ(host_.seen[i].frame.cause, causes[i]) << "frame " << i;

  // Nobody has seen the screen at the start: every row is news.
  for (const pc::RowChange& row : host_.seen[0].frame.changed) {
    EXPECT_EQ(row.first, 1);
    EXPECT_EQ(row.last, pc::kColumns);
  }
  const pc::ScriptedFrame& timed = host_.seen[1].frame;
  EXPECT_EQ(timed.wait_ms, 40u);
  // Index 1 is row 2, for the array counts from 0 and the screen from 1. The two cells written at
  // columns 3 and 7 become one span, 3 to 7, with the untouched columns between them included. A
  // first of 0 means an unchanged row.
  EXPECT_EQ(timed.changed[1].first, 3);
  EXPECT_EQ(timed.changed[1].last, 7);
  EXPECT_EQ(timed.changed[0].first, 0) << "row 1 was not written";
  // One bit for each text colour: colour 1 alone gives 2.
  EXPECT_EQ(timed.dac_changed, 1u << 1) << "text colour 1, blue";
  EXPECT_EQ(host_.seen[1].text[pc::CellOffset(3, 2)], 'x');
  EXPECT_EQ(host_.seen[1].dac, darker);
  EXPECT_EQ(host_.dac_writes, std::vector<pc::DacTable>{darker});
  // Only the timed wait moves the clock; the key wait and the beep add nothing to its 40 ms.
  EXPECT_EQ(machine_.NowMs(), 40u);

  // Told once: the frames after it have nothing new.
  for (std::size_t i = 2; i < host_.seen.size(); ++i) {
    EXPECT_EQ(host_.seen[i].frame.changed[1].first, 0) << "frame " << i;
    EXPECT_EQ(host_.seen[i].frame.dac_changed, 0) << "frame " << i;
  }
  // The key wait's frame goes out before its key is handed over.
  EXPECT_EQ(host_.seen[2].frame.keys_given, 0);
  // The test never calls TakeKey, so the count rises when the host hands the key over, not when
  // the program reads it.
  EXPECT_EQ(host_.seen[3].frame.keys_given, 1);
  EXPECT_EQ(host_.seen[4].frame.keys_given, 1);
}

TEST_F(ScriptedMachineTest, AKeyComesOnlyWhenTheProgramBlocksForOne) {
  machine_.Begin();
  // The host still holds both keys here. Polling must not fetch one, which the count of 0 below
  // confirms.
  EXPECT_FALSE(machine_.KeyAvailable()) << "nothing is typed ahead";
  machine_.WaitMs(10);
  EXPECT_FALSE(machine_.KeyAvailable());
  EXPECT_EQ(host_.asked, 0);

  machine_.AwaitKeyOrBreak();
  EXPECT_EQ(machine_.TakeKey(), kA);
  machine_.AwaitKeyOrBreak();
  EXPECT_EQ(machine_.TakeKey(), kB);
  EXPECT_EQ(host_.asked, 2);
}

TEST_F(ScriptedMachineTest, BlockingAfterTheLastKeyEndsTheSession) {
  machine_.Begin();
  machine_.AwaitKeyOrBreak();
  machine_.TakeKey();
  machine_.AwaitKeyOrBreak();
  machine_.TakeKey();
  // Caught by hand because the exception's fields are checked too. FAIL returns from the test if
  // nothing was thrown.
  try {
    machine_.AwaitKeyOrBreak();
    FAIL() << "a third key was handed out";
  } catch (const pc::ProcessEnd& end) {
    EXPECT_EQ(end.exit_code, pc::ScriptedMachine::kOutOfKeys);
    EXPECT_FALSE(end.carrier_lost);
  }
  // The wait that found no key was a frame all the same.
  EXPECT_EQ(host_.seen.back().frame.cause, pc::FrameCause::kKey);
  // Still 2: the failed request for a third key does not count as a key given.
  EXPECT_EQ(host_.seen.back().frame.keys_given, 2);
}

}  // namespace
