// The recorded session through our view in every mode, against the byte
// budgets of the README's table and the floor they are measured by: the same
// recording, operations and budgets as view_bench (bench/view/measure/).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "budgets.h"
#include "floor.h"
#include "frame_recording.h"
#include "view_modes.h"

namespace view_bench {
namespace {

class ByteBudgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    recorder_ = new FrameRecorder;
    ASSERT_EQ(RecordVgaRequest(*recorder_), 0);
    // The floor searches its prices frame by frame: worked out once, for every test.
    floors_ = new std::vector<RunFloor>;
    for (const ViewMode& mode : ViewModes()) floors_->push_back(FloorOf(Frames(), mode.config));
  }
  static void TearDownTestSuite() {
    delete recorder_;
    recorder_ = nullptr;
    delete floors_;
    floors_ = nullptr;
  }
  static const std::vector<Frame>& Frames() { return recorder_->Frames(); }
  static const RunFloor& FloorFor(const ViewMode& mode) {
    return (*floors_)[static_cast<std::size_t>(&mode - ViewModes().data())];
  }
  static FrameRecorder* recorder_;
  static std::vector<RunFloor>* floors_;
};

FrameRecorder* ByteBudgetTest::recorder_ = nullptr;
std::vector<RunFloor>* ByteBudgetTest::floors_ = nullptr;

TEST_F(ByteBudgetTest, EveryBudgetTheTableHoldsIsMetInEveryMode) {
  const std::vector<Operation> operations = Operations(Frames(), recorder_->Script());
  for (const ViewMode& mode : ViewModes()) {
    const RunBytes bytes = OurBytes(Frames(), mode);
    const RunFloor& floor = FloorFor(mode);
    for (const Operation& operation : operations) {
      const double ours = MeanBytes(operation, bytes);
      for (const Verdict& verdict : ByteVerdicts(operation, mode, ours, MeanWrites(operation, bytes),
                                                 MeanFloor(operation, floor))) {
        if (!verdict.guarded) continue;
        EXPECT_TRUE(verdict.ok) << mode.name << ", " << operation.name << ": " << ours << " B against "
                                << verdict.budget;
      }
    }
  }
}

// Our view's stream is one of those the floor bounds: a frame of ours below
// its floor means the floor claims more than it can prove.
TEST_F(ByteBudgetTest, NoPartOfOurStreamFallsBelowItsFloor) {
  for (const ViewMode& mode : ViewModes()) {
    SCOPED_TRACE(mode.name);
    const RunBytes bytes = OurBytes(Frames(), mode);
    const RunFloor& floor = FloorFor(mode);
    ASSERT_EQ(floor.frames.size(), bytes.frames.size());
    for (std::size_t frame = 0; frame < bytes.frames.size(); ++frame) {
      ASSERT_GE(bytes.frames[frame], floor.frames[frame].Total()) << "frame " << frame;
    }
    EXPECT_GE(bytes.questions, floor.questions);
    EXPECT_GE(bytes.restore, floor.restore);
    // A floor of nothing would hold as well: the run must cost something in every term it has.
    EXPECT_GT(floor.Frames(), bytes.Whole() / 2);
  }
}

// A row whose operation or budget no longer matches by name would hold
// nothing at all and still pass: every row of the table holds one at least.
TEST_F(ByteBudgetTest, EveryRowOfTheTableHoldsABudgetInEveryMode) {
  for (const Operation& operation : Operations(Frames(), recorder_->Script())) {
    EXPECT_FALSE(operation.groups.empty()) << operation.name << ": no frames of the recording";
    for (const ViewMode& mode : ViewModes()) {
      const std::vector<Verdict> verdicts = ByteVerdicts(operation, mode, 0, 0, 0);
      EXPECT_TRUE(std::any_of(verdicts.begin(), verdicts.end(), [](const Verdict& v) { return v.guarded; }))
          << mode.name << ", " << operation.name << ": no budget held";
    }
  }
}

// The figures do not depend on the run: a second recording through fresh
// views sends the same bytes, frame for frame, in every mode.
TEST_F(ByteBudgetTest, TheFiguresAreTheSameOnEveryRun) {
  FrameRecorder again;
  ASSERT_EQ(RecordVgaRequest(again), 0);
  ASSERT_EQ(again.Frames().size(), Frames().size());
  for (const ViewMode& mode : ViewModes()) {
    SCOPED_TRACE(mode.name);
    const RunBytes first = OurBytes(Frames(), mode);
    const RunBytes second = OurBytes(again.Frames(), mode);
    EXPECT_EQ(second.frames, first.frames);
    EXPECT_EQ(second.questions, first.questions);
    EXPECT_EQ(second.restore, first.restore);
  }
}

}  // namespace
}  // namespace view_bench
