// The palette's sequences in each dialect's forms, and colours put back
// exactly as the terminal answered them.
#include "term/view/osc_colours.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "term/input/terminal_answers.h"

namespace {

using term::OscColourForms;
using term::Rgb16;

constexpr OscColourForms kXterm{.hash = true, .several = true, .bel = true};
constexpr OscColourForms kCterm{};

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

template <typename Write>
std::string Written(Write write) {
  std::array<char, 512> storage{};
  StringSink sink;
  term::AppendBuffer out(storage, sink);
  write(out);
  out.Flush();
  return sink.text;
}

TEST(OscColoursTest, AFramesColoursShareOneSequenceWhereTheTerminalTakesIt) {
  const auto two = [](OscColourForms forms) {
    return Written([&](term::AppendBuffer& out) {
      term::OscColourWriter writer(forms, out);
      writer.Set(1, {0xaa, 0x00, 0x55});
      writer.Set(12, {0x10, 0x20, 0x30});
    });
  };
  EXPECT_EQ(two(kXterm), "\x1b]4;1;#aa0055;12;#102030\a");
  EXPECT_EQ(two(kCterm), "\x1b]4;1;rgb:aa/00/55\x1b\\\x1b]4;12;rgb:10/20/30\x1b\\");
}

// Each answer put back in the shortest text that gives its 16 bits exactly,
// and read back by the same parser as the answers: the same 16 bits.
TEST(OscColoursTest, AnsweredColoursArePutBackExactly) {
  struct Case {
    const char* answered;
    OscColourForms forms;
    const char* put_back;
  };
  const Case cases[] = {
      {"rgb:cdcd/0000/5c5c", kXterm, "rgb:cd/00/5c"},  // xterm's own: a byte written twice
      {"#cd005c", kXterm, "#cd005c"},                  // the top byte only: cd00
      {"rgb:1234/5678/9abc", kXterm, "#123456789abc"},
      {"rgb:1234/5678/9abc", kCterm, "rgb:1234/5678/9abc"},
      {"#cd005c", kCterm, "rgb:cd00/0000/5c00"},  // no "#" on CTerm: four digits keep it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answered);
    term::AnswerReader answers(term::QuestionsFor(false, false));
    ASSERT_EQ(answers.Read(std::string("\x1b]4;3;") + c.answered + "\a"), term::Question::kColours);
    const Rgb16 answered = *answers.Answers().colours[3];
    const std::string text = Written([&](term::AppendBuffer& out) {
      term::OscColourWriter writer(c.forms, out);
      writer.Restore(3, answered);
    });
    const std::string end = c.forms.bel ? "\a" : "\x1b\\";
    EXPECT_EQ(text, std::string("\x1b]4;3;") + c.put_back + end);
    term::AnswerReader again(term::QuestionsFor(false, false));
    ASSERT_EQ(again.Read(text), term::Question::kColours);
    EXPECT_EQ(*again.Answers().colours[3], answered);
    EXPECT_EQ(term::ColourSpecBytes(answered, c.forms), std::string(c.put_back).size());
  }
}

TEST(OscColoursTest, ColoursNeverAnsweredAreResetToTheTerminalsOwn) {
  const auto resets = [](std::uint16_t indexes, OscColourForms forms) {
    return Written([&](term::AppendBuffer& out) { term::AppendColourResets(indexes, forms, out); });
  };
  EXPECT_EQ(resets(0xFFFF, kXterm), "\x1b]104\a");
  EXPECT_EQ(resets(0x000A, kXterm), "\x1b]104;1;3\a");
  EXPECT_EQ(resets(0x000A, kCterm), "\x1b]104;1\x1b\\\x1b]104;3\x1b\\");
  EXPECT_EQ(resets(0, kXterm), "");
}

}  // namespace
