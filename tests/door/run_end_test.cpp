// The log's end line for each way a session ends: its reason told apart from
// the exit code, the board's limit and the menu's choice, with the request's
// fate after it.
#include "door/run_end.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "app/category.h"

namespace {

using door::Log;
using door::SessionEnd;
using term::LimitEvent;

// Each row pairs a SessionEnd, made of the exit code, the limit that ended the session if any, and
// the category chosen, with the whole line door::EndLineText must give. Code 0 is split by
// category and 129 by limit, so the rows vary one input at a time. The later tests check the order
// of the request's fields and that the reason words differ.
struct EndCase {
  const char* what;
  SessionEnd end;
  std::string expected;
};

TEST(RunEndTest, EachEndHasItsOwnReasonAndWhatGoesWithIt) {
  // The second field has an empty name, so it is left out of the text and the line stops at
  // filed=no.
  const std::array<Log::Field, 2> nothing = {{{"filed", "no"}, {}}};
  const EndCase cases[] = {
      {"a request to the end", {0, {}, app::kVga}, "end reason=completed code=0 filed=no"},
      {"ESC in the menu", {0, {}, app::kNoCategory}, "end reason=left-menu code=0 filed=no"},
      {"the Demo, then a key", {0, {}, app::kDemo}, "end reason=demo-end code=0 filed=no"},
      {"the line dropped", {129, {}, app::kAnsi}, "end reason=hung-up code=129 filed=no"},
      {"the idle limit", {129, LimitEvent::kIdleEnd, app::kAnsi}, "end reason=idle code=129 filed=no"},
      {"the time on the board", {129, LimitEvent::kTimeUp, app::kNoCategory}, "end reason=time-up code=129 filed=no"},
      {"Ctrl-C", {255, {}, app::kMod}, "end reason=ctrl-c code=255 filed=no"},
      {"the disk full", {101, {}, app::kAnsi}, "end reason=runtime-error code=101 meaning=\"disk full\" filed=no"},
      {"a name taken", {5, {}, app::kAnsi}, "end reason=runtime-error code=5 meaning=\"access denied\" filed=no"},
      {"the folder gone", {3, {}, app::kAnsi}, "end reason=runtime-error code=3 meaning=\"path not found\" filed=no"},
      {"a number DOS never gave", {77, {}, app::kAnsi}, "end reason=runtime-error code=77 meaning=unknown filed=no"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(door::EndLineText(c.end, nothing), c.expected);
  }
}

TEST(RunEndTest, TheRequestsFateFollowsTheReason) {
  const std::array<Log::Field, 2> filed = {{{"filed", "20260101-120000-n1-ART.REQ"}, {}}};
  EXPECT_EQ(door::EndLineText({129, {}, app::kAnsi}, filed),
            "end reason=hung-up code=129 filed=20260101-120000-n1-ART.REQ");
  // With both fields named, both are printed in array order after the code.
  const std::array<Log::Field, 2> unfinished = {{{"filed", "no"}, {"unfinished", "ART.REQ"}}};
  EXPECT_EQ(door::EndLineText({255, {}, app::kAnsi}, unfinished),
            "end reason=ctrl-c code=255 filed=no unfinished=ART.REQ");
}

// A grep for one reason must never find another's lines.
TEST(RunEndTest, NoTwoReasonsShareAWord) {
  std::set<std::string_view> words;
  // The walk needs the reasons numbered from 0 without gaps and kRuntimeError last; one added
  // after it would go unchecked.
  for (int reason = 0; reason <= static_cast<int>(door::EndReason::kRuntimeError); ++reason) {
    const std::string_view word = door::ReasonWord(static_cast<door::EndReason>(reason));
    EXPECT_FALSE(word.empty()) << reason;
    // The set compares the words' text, so insert reports false for a repeat.
    EXPECT_TRUE(words.insert(word).second) << word;
  }
}

}  // namespace
