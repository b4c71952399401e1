// Replies to the start-up questions in the forms real terminals give them, one
// table: what each reply is read as, and what it tells about the terminal.
#include "term/input/terminal_answers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using term::Answer;
using term::Rgb16;
using term::TerminalAnswers;

struct ReplyCase {
  const char* name;
  std::string reply;
  Answer answer;
  // For a colour reply: which colour it set, and to what, at 16 bits as
  // XParseColor reads it ("rgb:" scaled to the full range, "#" the top bits).
  int colour_index = -1;
  Rgb16 colour{};
  bool synchronized_output = false;
};

const std::vector<ReplyCase> kReplies = {
    {"xterm, ST ended", "\x1b]4;0;rgb:0000/0000/0000\x1b\\", Answer::kColour, 0, {0, 0, 0}},
    {"xterm, full scale", "\x1b]4;15;rgb:ffff/ffff/ffff\x1b\\", Answer::kColour, 15, {0xffff, 0xffff, 0xffff}},
    {"16-bit channels", "\x1b]4;1;rgb:cdcd/0000/5c5c\x1b\\", Answer::kColour, 1, {0xcdcd, 0x0000, 0x5c5c}},
    {"BEL ended", "\x1b]4;4;rgb:0000/0000/eeee\a", Answer::kColour, 4, {0, 0, 0xeeee}},
    {"2-digit channels", "\x1b]4;3;rgb:cd/cd/00\x1b\\", Answer::kColour, 3, {0xcdcd, 0xcdcd, 0}},
    {"1-digit channels", "\x1b]4;2;rgb:f/8/0\x1b\\", Answer::kColour, 2, {0xffff, 0x8888, 0}},
    {"3-digit channels", "\x1b]4;2;rgb:fff/800/000\x1b\\", Answer::kColour, 2, {0xffff, 0x8008, 0}},
    {"#rrggbb", "\x1b]4;9;#5c5cff\x1b\\", Answer::kColour, 9, {0x5c00, 0x5c00, 0xff00}},
    {"tmux, no index: the next colour asked", "\x1b]4;rgb:1212/3434/5656\x1b\\", Answer::kColour, 0,
     {0x1212, 0x3434, 0x5656}},
    {"tmux, #rrggbb without index", "\x1b]4;#102030\a", Answer::kColour, 0, {0x1000, 0x2000, 0x3000}},
    {"DA1 xterm", "\x1b[?62;22c", Answer::kDeviceAttributes},
    {"DA1 VT100", "\x1b[?1;2c", Answer::kDeviceAttributes},
    {"DA1 CTerm", "\x1b[=67;84;101;114;109;1;326c", Answer::kDeviceAttributes},
    {"DECRPM 2026 set", "\x1b[?2026;1$y", Answer::kMode, -1, {}, true},
    {"DECRPM 2026 reset", "\x1b[?2026;2$y", Answer::kMode, -1, {}, true},
    {"DECRPM 2026 unknown", "\x1b[?2026;0$y", Answer::kMode, -1, {}, false},
    {"DECRPM 2026 permanently reset", "\x1b[?2026;4$y", Answer::kMode, -1, {}, false},
    {"other mode's DECRPM", "\x1b[?2004;1$y", Answer::kNone},
    {"colour 16 and up is not one of ours", "\x1b]4;16;rgb:ffff/0000/0000\x1b\\", Answer::kNone},
    {"negative index", "\x1b]4;-1;rgb:ffff/0000/0000\x1b\\", Answer::kNone},
    {"unended OSC", "\x1b]4;0;rgb:0000/0000/0000", Answer::kNone},
    {"5-digit channel", "\x1b]4;0;rgb:00000/0000/0000\x1b\\", Answer::kNone},
    {"two channels", "\x1b]4;0;rgb:0000/0000\x1b\\", Answer::kNone},
    {"not hex", "\x1b]4;0;rgb:00g0/0000/0000\x1b\\", Answer::kNone},
    {"query echoed back", "\x1b]4;0;?\x1b\\", Answer::kNone},
    {"short #rgb", "\x1b]4;0;#fff\x1b\\", Answer::kNone},
    {"other OSC (foreground colour)", "\x1b]10;rgb:ffff/ffff/ffff\x1b\\", Answer::kNone},
    {"a key: cursor up", "\x1b[A", Answer::kNone},
    {"a key: F5", "\x1b[15~", Answer::kNone},
    {"cursor position report", "\x1b[24;80R", Answer::kPosition},
    {"plain text", "hello", Answer::kNone},
    {"empty", "", Answer::kNone},
};

TEST(TerminalAnswersTest, EachFormOfReplyIsReadForWhatItSays) {
  for (const ReplyCase& reply : kReplies) {
    SCOPED_TRACE(reply.name);
    TerminalAnswers answers;
    int next_colour = 0;
    EXPECT_EQ(term::ReadAnswer(reply.reply, answers, next_colour), reply.answer);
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
    EXPECT_EQ(answers.device_attributes, reply.answer == Answer::kDeviceAttributes);
    EXPECT_EQ(answers.synchronized_output, reply.synchronized_output);
  }
}

// Replies fed in order, as one terminal sends them.
TerminalAnswers ReadAll(const std::vector<std::string>& replies) {
  TerminalAnswers answers;
  int next_colour = 0;
  for (const std::string& reply : replies) term::ReadAnswer(reply, answers, next_colour);
  return answers;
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

}  // namespace
