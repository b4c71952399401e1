// What a terminal says back to the view's start-up questions
// (start_up_questions.h), read from the control sequences and strings the key
// decoder passes on. Pure, so every form of answer that real terminals give,
// and every order they come in, can be tested.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "term/input/start_up_questions.h"
#include "term/view/colour.h"

namespace term {

// What the terminal told us about itself when asked at start.
struct TerminalAnswers {
  bool device_attributes = false;       // it answered DA1 at all
  // A CTerm-class BBS terminal's revision from its DA1 (CSI = 67;84;101;114;109;maj;min c), as maj * 1000 + min.
  std::optional<int> cterm_version;
  // The cursor's place after a move to the far corner: the size of a line that cannot tell it.
  std::optional<int> report_rows;
  std::optional<int> report_columns;
  // Where the cursor stood after the character set probe: kProbeColumnDecoded
  // in a terminal that decodes UTF-8, kProbeColumnAsBytes in one that shows bytes.
  std::optional<int> probe_column;
  bool palette = false;                 // it answered the OSC 4 query for colour 0 before DA1
  bool synchronized_output = false;     // DECRQM 2026 said 1 or 2
  // Its 16 colours as read at start, to be put back at the end as they were answered.
  std::array<std::optional<Rgb16>, 16> colours{};
};

struct CursorReport {
  int row = 0;
  int column = 0;
};

// Reads the replies to one round of questions, asked in the order given.
class AnswerReader {
 public:
  explicit AnswerReader(const StartupQuestions& asked);

  // Takes in one reply: the question it answered, if any. A colour reply
  // without its index (tmux gives none) is taken for the next colour asked
  // about. Position reports all look alike; terminals answer in order, so the
  // n-th answers the n-th question that asked for one.
  std::optional<Question> Read(std::string_view unit);
  // The last question asked has its answer, and with it every earlier one
  // that is coming.
  bool Complete() const { return complete_; }
  const TerminalAnswers& Answers() const { return answers_; }
  const StartupQuestions& Asked() const { return asked_; }

 private:
  std::optional<Question> Take(std::string_view unit);
  std::optional<Question> TakePosition(CursorReport report);

  StartupQuestions asked_;
  TerminalAnswers answers_;
  int next_colour_ = 0;
  std::size_t positions_read_ = 0;
  bool complete_ = false;
};

}  // namespace term
