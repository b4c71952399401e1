/*
 * Chooses which queries the terminal gets at start-up, then writes their bytes to the output
 * buffer in the chosen order.
 */
#include "term/input/start_up_questions.h"

namespace term {

namespace {

// What each question sends, by Question; the colours are sixteen queries, made as they go out.
constexpr std::array<std::string_view, 5> kQuestionBytes = {
    "", kSynchronizedOutputQuery, kDeviceAttributesQuery, kFarCornerQuery, kCharsetProbe,
};

}  // namespace

StartupQuestions QuestionsFor(bool bbs, bool probe_charset) {
  using enum Question;
  // Only the BBS list has the far-corner query, and it leaves out colours and synchronized output;
  // in either list the charset probe, if wanted, comes last.
  if (bbs) {
    return probe_charset ? StartupQuestions{kDeviceAttributes, kFarCorner, kCharsetProbe}
                         : StartupQuestions{kDeviceAttributes, kFarCorner};
  }
  return probe_charset ? StartupQuestions{kColours, kSynchronizedOutput, kDeviceAttributes, kCharsetProbe}
                       : StartupQuestions{kColours, kSynchronizedOutput, kDeviceAttributes};
}

void AppendStartupQuestions(const StartupQuestions& questions, AppendBuffer& out) {
  for (const Question question : questions.Order()) {
    if (question != Question::kColours) {
      // The enumerator's value is the index, so kQuestionBytes must keep the order of Question.
      out.Append(kQuestionBytes[static_cast<std::size_t>(question)]);
      continue;
    }
    // One question becomes sixteen queries, numbered 0 to 15.
    for (unsigned colour = 0; colour < 16; ++colour) {
      out.Append(kColourQueryPrefix);
      out.AppendNumber(colour);
      out.Append(kColourQuerySuffix);
    }
  }
}

}  // namespace term
