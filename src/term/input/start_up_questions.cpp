#include "term/input/start_up_questions.h"

namespace term {

void AppendStartupQuestions(bool bbs, AppendBuffer& out) {
  if (bbs) {
    // ANSI-BBS terminals ignore or answer these two, and nothing else is safe
    // before a CTerm-class answer.
    out.Append(kBbsQuestions);
    return;
  }
  for (unsigned colour = 0; colour < 16; ++colour) {
    out.Append(kColourQueryPrefix);
    out.AppendNumber(colour);
    out.Append(kColourQuerySuffix);
  }
  out.Append(kSynchronizedOutputQuery);
  out.Append(kDeviceAttributesQuery);
}

}  // namespace term
