// Replies to the start-up questions in the forms real terminals give them, one
// table: what each reply is read as, and what it tells about the terminal;
// then the orders they come in, and when a round of them is complete.
#include "term/input/terminal_answers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using term::AnswerReader;
using term::Question;
using term::QuestionsFor;
using term::Rgb16;
using term::TerminalAnswers;

// The questions asked at a local terminal.
const term::StartupQuestions kXtermRound = QuestionsFor(false, true);

struct ReplyCase {
  const char* name;
  std::string reply;
  std::optional<Question> answer;
  // For a colour reply: which colour it set, and to what, at 16 bits as
  // XParseColor reads it ("rgb:" scaled to the full range, "#" the top bits).
  int colour_index = -1;
  Rgb16 colour{};
  bool synchronized_output = false;
};

const std::vector<ReplyCase> kReplies = {
    {"xterm, ST ended", "\x1b]4;0;rgb:0000/0000/0000\x1b\\", Question::kColours, 0, {0, 0, 0}},
    {"xterm, full scale", "\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\", Question::kColours, 15, {0xffff, 0xffff, 0xffff}},
    {"16-bit channels", "\x1b]4;1;rgb:cdcd/0000/5c5c\x1b\\", Question::kColours, 1, {0xcdcd, 0x0000, 0x5c5c}},
    {"BEL ended", "\x1b]4;4;rgb:0000/0000/eeee\a", Question::kColours, 4, {0, 0, 0xeeee}},
    {"2-digit channels", "\x1b]4;3;rgb:cd/cd/00\x1b\\", Question::kColours, 3, {0xcdcd, 0xcdcd, 0}},
    {"1-digit channels", "\x1b]4;2;rgb:f/8/0\x1b\\", Question::kColours, 2, {0xffff, 0x8888, 0}},
    {"3-digit channels", "\x1b]4;2;rgb:fff/800/000\x1b\\", Question::kColours, 2, {0xffff, 0x8008, 0}},
    {"#rrggbb", "\x1b]4;9;#5c5cff\x1b\\", Question::kColours, 9, {0x5c00, 0x5c00, 0xff00}},
    {"tmux, no index: the next colour asked", "\x1b]4;rgb:1212/3434/5656\x1b\\", Question::kColours, 0,
     {0x1212, 0x3434, 0x5656}},
    {"tmux, #rrggbb without index", "\x1b]4;#102030\a", Question::kColours, 0, {0x1000, 0x2000, 0x3000}},
    {"DA1 xterm", "\x1b[?62;22c", Question::kDeviceAttributes},
    {"DA1 VT100", "\x1b[?1;2c", Question::kDeviceAttributes},
    {"DA1 CTerm", "\x1b[=67;84;101;114;109;1;326c", Question::kDeviceAttributes},
    {"DECRPM 2026 set", "\x1b[?2026;1$y", Question::kSynchronizedOutput, -1, {}, true},
    {"DECRPM 2026 reset", "\x1b[?2026;2$y", Question::kSynchronizedOutput, -1, {}, true},
    {"DECRPM 2026 unknown", "\x1b[?2026;0$y", Question::kSynchronizedOutput, -1, {}, false},
    {"DECRPM 2026 permanently reset", "\x1b[?2026;4$y", Question::kSynchronizedOutput, -1, {}, false},
    {"other mode's DECRPM", "\x1b[?2004;1$y", std::nullopt},
    {"colour 16 and up is not one of ours", "\x1b]4;16;rgb:ffff/0000/0000\x1b\\", std::nullopt},
    {"negative index", "\x1b]4;-1;rgb:ffff/0000/0000\x1b\\", std::nullopt},
    {"unended OSC", "\x1b]4;0;rgb:0000/0000/0000", std::nullopt},
    {"5-digit channel", "\x1b]4;0;rgb:00000/0000/0000\x1b\\", std::nullopt},
    {"two channels", "\x1b]4;0;rgb:0000/0000\x1b\\", std::nullopt},
    {"not hex", "\x1b]4;0;rgb:00g0/0000/0000\x1b\\", std::nullopt},
    {"query echoed back", "\x1b]4;0;?\x1b\\", std::nullopt},
    {"short #rgb", "\x1b]4;0;#fff\x1b\\", std::nullopt},
    {"other OSC (foreground colour)", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", std::nullopt},
    {"a key: cursor up", "\x1b[A", std::nullopt},
    {"a key: F5", "\x1b[15~", std::nullopt},
    {"cursor position report off the probe's row", "\x1b[24;80R", Question::kCharsetProbe},
    {"probe's report, UTF-8", "\x1b[2;2R", Question::kCharsetProbe},
    {"position report without a column", "\x1b[2R", std::nullopt},
    {"position report at column 0", "\x1b[2;0R", std::nullopt},
    {"plain text", "hello", std::nullopt},
    {"empty", "", std::nullopt},
};

TEST(TerminalAnswersTest, EachFormOfReplyIsReadForWhatItSays) {
  for (const ReplyCase& reply : kReplies) {
    SCOPED_TRACE(reply.name);
    AnswerReader reader(kXtermRound);
    EXPECT_EQ(reader.Read(reply.reply), reply.answer);
    const TerminalAnswers& answers = reader.Answers();
    for (int index = 0; index < 16; ++index) {
      const auto& read = answers.colours[static_cast<std::size_t>(index)];
      if (index == reply.colour_index) {
        ASSERT_TRUE(read.has_value()) << "colour " << index;
        EXPECT_EQ(*read, reply.colour);
      } else {
        EXPECT_FALSE(read.has_value()) << "colour " << index << " set by a reply about another";
      }
    }
    EXPECT_EQ(answers.palette, reply.colour_index == 0);
    EXPECT_EQ(answers.device_attributes, reply.answer == Question::kDeviceAttributes);
    EXPECT_EQ(answers.synchronized_output, reply.synchronized_output);
  }
}

// Replies fed in order, as one terminal sends them.
TerminalAnswers ReadAll(const std::vector<std::string>& replies, const term::StartupQuestions& asked = kXtermRound) {
  AnswerReader reader(asked);
  for (const std::string& reply : replies) reader.Read(reply);
  return reader.Answers();
}

std::string ColourReply(int index, const std::string& text) {
  return "\x1b]4;" + std::to_string(index) + ";" + text + "\x1b\\";
}

TEST(TerminalAnswersTest, PaletteOnlyWhenColourZeroIsAnsweredBeforeDeviceAttributes) {
  const std::string da1 = "\x1b[?62;22c";
  // All 16 colours, then DA1: the xterm family.
  std::vector<std::string> full;
  for (int index = 0; index < 16; ++index) full.push_back(ColourReply(index, "rgb:0101/0202/0303"));
  full.push_back("\x1b[?2026;2$y");
  full.push_back(da1);
  const TerminalAnswers all = ReadAll(full);
  EXPECT_TRUE(all.palette);
  EXPECT_TRUE(all.device_attributes);
  EXPECT_TRUE(all.synchronized_output);
  for (const auto& colour : all.colours) EXPECT_EQ(colour, (Rgb16{0x0101, 0x0202, 0x0303}));

  // DA1 alone: a terminal that ignores OSC 4 queries.
  EXPECT_FALSE(ReadAll({da1}).palette);
  // Colour 0 after DA1: a late answer (over a slow link) does not turn palette mode on.
  const TerminalAnswers late = ReadAll({da1, ColourReply(0, "rgb:00/00/00")});
  EXPECT_FALSE(late.palette);
  EXPECT_TRUE(late.colours[0].has_value()) << "the colour is still worth putting back";
  // Only other colours answered: without colour 0 there is no palette to follow.
  EXPECT_FALSE(ReadAll({ColourReply(1, "rgb:00/00/00"), ColourReply(2, "rgb:00/00/00"), da1}).palette);
}

TEST(TerminalAnswersTest, RepliesWithoutIndexFollowTheColoursInTheOrderAsked) {
  // tmux answers each query without its index; the count picks the colour.
  std::vector<std::string> replies;
  for (int index = 0; index < 16; ++index) {
    const auto level = static_cast<unsigned>(index * 16);
    char text[32];
    std::snprintf(text, sizeof text, "\x1b]4;rgb:%02x/00/00\x1b\\", level);
    replies.push_back(text);
  }
  replies.push_back("\x1b[?1;2c");
  const TerminalAnswers answers = ReadAll(replies);
  EXPECT_TRUE(answers.palette);
  for (int index = 0; index < 16; ++index) {
    ASSERT_TRUE(answers.colours[static_cast<std::size_t>(index)].has_value()) << index;
    EXPECT_EQ(term::ToRgb8(*answers.colours[static_cast<std::size_t>(index)]).red, index * 16) << index;
  }
  // An indexed reply sets where the count goes on from.
  const TerminalAnswers mixed = ReadAll({ColourReply(5, "rgb:00/00/00"), "\x1b]4;rgb:ff/00/00\x1b\\"});
  ASSERT_TRUE(mixed.colours[6].has_value());
  EXPECT_EQ(mixed.colours[6]->red, 0xffff);
}

// On a board the round is DA1, the far corner, the probe: two position
// reports that look alike, told apart by the order they come in.
TEST(TerminalAnswersTest, PositionReportsAnswerThePositionQuestionsInTheOrderAsked) {
  struct Case {
    const char* what;
    term::StartupQuestions asked;
    std::vector<std::string> replies;
    std::optional<int> rows;  // from the far corner
    std::optional<int> probe_column;
  };
  const Case cases[] = {
      {"a board's terminal that decodes UTF-8", QuestionsFor(true, true), {"\x1b[?1;2c", "\x1b[24;80R", "\x1b[2;2R"}, 24, 2},
      {"one that shows bytes, without DA1", QuestionsFor(true, true), {"\x1b[25;80R", "\x1b[2;3R"}, 25, 3},
      {"the probe's report first is still the far corner's", QuestionsFor(true, true), {"\x1b[2;3R"}, 2, {}},
      {"a third report answers nothing", QuestionsFor(true, true), {"\x1b[24;80R", "\x1b[2;2R", "\x1b[2;3R"}, 24, 2},
      {"the probe's report off its row measures nothing", QuestionsFor(true, true), {"\x1b[24;80R", "\x1b[5;2R"}, 24, {}},
      {"no probe asked: the one report is the far corner", QuestionsFor(true, false), {"\x1b[24;80R", "\x1b[2;2R"}, 24, {}},
      {"off a board the only report is the probe's", kXtermRound, {"\x1b[2;2R"}, {}, 2},
      {"off a board without the probe, none is asked for", QuestionsFor(false, false), {"\x1b[2;2R"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalAnswers answers = ReadAll(c.replies, c.asked);
    EXPECT_EQ(answers.report_rows, c.rows);
    EXPECT_EQ(answers.probe_column, c.probe_column);
  }
}

// The wait ends at the answer to the last question asked, which terminals
// give after every earlier one they give at all.
TEST(TerminalAnswersTest, ARoundIsCompleteOnceItsLastQuestionIsAnswered) {
  const std::string da1 = "\x1b[?62;22c";
  const std::string colour_0 = "\x1b]4;0;rgb:00/00/00\x1b\\";
  const std::string corner = "\x1b[24;80R";
  const std::string probe = "\x1b[2;2R";
  struct Case {
    const char* what;
    term::StartupQuestions asked;
    std::vector<std::string> replies;
    std::size_t complete_after;  // how many replies make it complete; 0: never
  };
  const Case cases[] = {
      {"board, a terminal that answers only positions", QuestionsFor(true, true), {corner, probe}, 2},
      {"board, one that answers everything", QuestionsFor(true, true), {da1, corner, probe}, 3},
      {"board, one that answers only DA1", QuestionsFor(true, true), {da1}, 0},
      {"board, --charset: the far corner is last", QuestionsFor(true, false), {da1, corner}, 2},
      {"local, colours and DA1 but no position", kXtermRound, {colour_0, da1}, 0},
      {"local, everything", kXtermRound, {colour_0, "\x1b[?2026;2$y", da1, probe}, 4},
      {"local, only the position", kXtermRound, {probe}, 1},
      {"local, --charset: DA1 is last", QuestionsFor(false, false), {colour_0, da1}, 2},
      {"keys and strangers complete nothing", kXtermRound, {"\x1b[A", "\x1b]10;rgb:ff/ff/ff\a", "x"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnswerReader reader(c.asked);
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
      EXPECT_FALSE(reader.Complete()) << "before reply " << i;
      reader.Read(c.replies[i]);
      if (i + 1 == c.complete_after) break;
    }
    EXPECT_EQ(reader.Complete(), c.complete_after != 0);
  }
}

// What goes out is what the reader waits for: the questions in their order,
// each once, and the probe's bytes in full.
TEST(TerminalAnswersTest, TheQuestionsGoOutInTheOrderTheirAnswersAreAwaited) {
  const auto sent = [](const term::StartupQuestions& asked) {
    std::array<char, 512> storage{};
    term::NoSink nowhere;
    term::AppendBuffer out(storage, nowhere);
    term::AppendStartupQuestions(asked, out);
    return std::string(out.view());
  };
  EXPECT_EQ(sent(QuestionsFor(true, true)), std::string(term::kDeviceAttributesQuery) +
                                                std::string(term::kFarCornerQuery) + std::string(term::kCharsetProbe));
  EXPECT_EQ(sent(QuestionsFor(true, false)),
            std::string(term::kDeviceAttributesQuery) + std::string(term::kFarCornerQuery));
  const std::string local = sent(kXtermRound);
  const std::size_t colour_15 = local.find("\x1b]4;15;?\x1b\\");
  const std::size_t sync = local.find(term::kSynchronizedOutputQuery);
  const std::size_t da1 = local.find(term::kDeviceAttributesQuery);
  ASSERT_NE(colour_15, std::string::npos);
  EXPECT_LT(colour_15, sync);
  EXPECT_LT(sync, da1);
  EXPECT_TRUE(local.ends_with(std::string(term::kDeviceAttributesQuery) + std::string(term::kCharsetProbe)));
  EXPECT_EQ(sent(QuestionsFor(false, false)).find(term::kCharsetProbe), std::string::npos);
  // The probe is its character at its row, a position report, and the erase.
  EXPECT_EQ(term::kCharsetProbe, "\x1b[" + std::to_string(term::kProbeRow) + "H" + std::string(term::kProbeCharacter) +
                                     "\x1b[6n\r\x1b[K");
}

}  // namespace
