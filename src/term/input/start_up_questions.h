// What the view asks the terminal at start, before the first frame: its 16
// colours, whether it has synchronized output, its device attributes, where
// the far corner is on a line that cannot tell its size, and whether it
// decodes UTF-8; on a BBS link only what an ANSI-BBS terminal answers or
// ignores. The answers are read by terminal_answers.h.
//
// Terminals answer in the order they are asked, so once the answer to the
// last question is in, every answer that is coming has come: the round is
// ordered so that what nearly every terminal answers goes last. That is the
// cursor position report, which ANSI.SYS already gave, where DA1 is missing
// from many a BBS terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "term/view/append_buffer.h"

namespace term {

enum class Question : std::uint8_t {
  kColours,             // OSC 4 for each of the 16 colours, one OSC at a time (what every terminal parses)
  kSynchronizedOutput,  // DECRQM for mode 2026
  kDeviceAttributes,    // DA1
  kFarCorner,           // the cursor to 255;255, then where it ended up (CPR)
  kCharsetProbe,        // one two-byte UTF-8 character at a known place, then CPR, then erased
};

inline constexpr std::string_view kColourQueryPrefix = "\x1b]4;";
inline constexpr std::string_view kColourQuerySuffix = ";?\x1b\\";
inline constexpr std::string_view kSynchronizedOutputQuery = "\x1b[?2026$p";
inline constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";
inline constexpr std::string_view kFarCornerQuery = "\x1b[255;255H\x1b[6n";

// The character set, measured: U+00A9 (©) written at row 2, column 1, and the
// cursor's place asked for. A terminal that decodes UTF-8 shows one glyph and
// stands at column 2; one that shows bytes (code page 437, Latin-1) shows two
// and stands at column 3. Both bytes are A0h or above, so a terminal that
// takes 80h..9Fh as C1 controls finds none; the character is no code page 437
// glyph, so no UTF-8 of one goes to a code page 437 caller; and it is of
// neutral East Asian width, one column even where ambiguous ones take two.
// Row 2, since a report for row 1 (CSI 1 ; m R) reads as a modified F3.
// CR and EL then take it away again: nothing of it stays on the screen.
inline constexpr std::string_view kProbeCharacter = "\xC2\xA9";
inline constexpr int kProbeRow = 2;
inline constexpr int kProbeColumnDecoded = 2;
inline constexpr int kProbeColumnAsBytes = 1 + static_cast<int>(kProbeCharacter.size());
inline constexpr std::string_view kCharsetProbe = "\x1b[2H\xC2\xA9\x1b[6n\r\x1b[K";

// The questions of one start, in the order they go out.
class StartupQuestions {
 public:
  constexpr StartupQuestions() = default;
  constexpr StartupQuestions(std::initializer_list<Question> order) {
    for (const Question question : order) order_[count_++] = question;
  }
  constexpr std::span<const Question> Order() const { return {order_.data(), count_}; }
  // The one whose answer ends the wait; none when nothing is asked.
  constexpr bool IsLast(Question question) const { return count_ > 0 && order_[count_ - 1] == question; }

 private:
  std::array<Question, 5> order_{};
  std::size_t count_ = 0;
};

// Off a board: the colours, synchronized output, then DA1, whose answer
// before colour 0's tells a terminal without a palette to follow; the probe
// last. On a board only DA1 and position reports, nothing else being safe
// before a CTerm-class answer: DA1, the far corner, the probe. The probe is
// left out when the character set is not the terminal's to decide.
StartupQuestions QuestionsFor(bool bbs, bool probe_charset);

// The questions as they go out.
void AppendStartupQuestions(const StartupQuestions& questions, AppendBuffer& out);

}  // namespace term
