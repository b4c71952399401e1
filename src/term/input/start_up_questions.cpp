#include "term/input/start_up_questions.h"

namespace term {

StartupQuestions QuestionsFor(bool bbs, bool probe_charset) {
  using enum Question;
  if (bbs) return probe_charset ? StartupQuestions{kDeviceAttributes, kFarCorner, kCharsetProbe}
                                : StartupQuestions{kDeviceAttributes, kFarCorner};
  return probe_charset ? StartupQuestions{kColours, kSynchronizedOutput, kDeviceAttributes, kCharsetProbe}
                       : StartupQuestions{kColours, kSynchronizedOutput, kDeviceAttributes};
}

void AppendStartupQuestions(const StartupQuestions& questions, AppendBuffer& out) {
  for (const Question question : questions.Order()) {
    switch (question) {
      case Question::kColours:
        for (unsigned colour = 0; colour < 16; ++colour) {
          out.Append(kColourQueryPrefix);
          out.AppendNumber(colour);
          out.Append(kColourQuerySuffix);
        }
        break;
      case Question::kSynchronizedOutput:
        out.Append(kSynchronizedOutputQuery);
        break;
      case Question::kDeviceAttributes:
        out.Append(kDeviceAttributesQuery);
        break;
      case Question::kFarCorner:
        out.Append(kFarCornerQuery);
        break;
      case Question::kCharsetProbe:
        out.Append(kCharsetProbe);
        break;
    }
  }
}

}  // namespace term
