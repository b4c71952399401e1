// What a terminal says back to the view's start-up questions
// (start_up_questions.h), read from the control sequences and strings the key
// decoder passes on. Pure, so every form of answer that real terminals give
// can be tested.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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
  bool palette = false;                 // it answered the OSC 4 query for colour 0 before DA1
  bool synchronized_output = false;     // DECRQM 2026 said 1 or 2
  // Its 16 colours as read at start, to be put back at the end as they were answered.
  std::array<std::optional<Rgb16>, 16> colours{};
};

enum class Answer : std::uint8_t { kNone, kColour, kMode, kDeviceAttributes, kPosition };

// Takes in one reply. A colour reply without its index (tmux gives none) is
// taken for the next colour asked about; next_colour counts them.
Answer ReadAnswer(std::string_view unit, TerminalAnswers& answers, int& next_colour);

}  // namespace term
