// The request file as whole sessions write it: its lines, their order and
// format, the capacities, the name prompt, and the 128-byte blocks in which it
// reaches the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/request_script.h"

namespace {

using request_testing::Choice;
using request_testing::ChoiceName;
using request_testing::EmptyAnswers;
using request_testing::FileText;
using request_testing::FormAnswers;
using request_testing::StartRequest;
using testing_support::kDown;
using testing_support::kEsc;
using testing_support::kSpace;
using testing_support::kUp;
using testing_support::RunSession;

// The lines that the default answers give, up to the phone number.
const std::string& kExampleLines = request_testing::kDefaultAnswerLines;

TEST(RequestFileTest, VgaExampleGivesItsEightLines) {
  pc::MemoryMachine machine;
  StartRequest(machine, Choice::kVga);
  machine.Press(kDown).Press(kSpace);  // RIP
  EXPECT_EQ(RunSession(machine), 0);
  EXPECT_EQ(FileText(machine), request_testing::kExampleVgaRequest);
  EXPECT_TRUE(machine.ScriptFinished());
  EXPECT_FALSE(machine.MemoryFiles().IsOpen("EXAMPLE.REQ"));
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 1);
  EXPECT_TRUE(request::RequestFileCreated());
}

TEST(RequestFileTest, EachCategoryEndsWithItsOwnLine) {
  struct Case {
    Choice choice;
    std::vector<pc::Key> question_keys;
    std::string typed_after;  // typed once the keys are in
    std::string last_line;    // after the phone line
  };
  const std::vector<Case> cases = {
      {Choice::kAnsi, {}, "", ""},
      {Choice::kVga, {kSpace}, "", "Type of VGA: GIF\r\n"},
      {Choice::kVga, {kDown, kSpace}, "", "Type of VGA: RIP\r\n"},
      {Choice::kVga, {kDown, kDown, kSpace}, "PCX\r", "Type of VGA:PCX\r\n"},
      {Choice::kVga, {kDown, kDown, kSpace}, "\r", "Type of VGA:\r\n"},
      {Choice::kMod, {}, "Techno\r", "Type of Mod: Techno\r\n"},
      {Choice::kMod, {}, "\r", "Type of Mod: \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(ChoiceName(c.choice)) + " then " + c.typed_after);
    pc::MemoryMachine machine;
    StartRequest(machine, c.choice);
    for (const pc::Key key : c.question_keys) machine.Press(key);
    machine.Type(c.typed_after);
    EXPECT_EQ(RunSession(machine), 0);
    EXPECT_EQ(FileText(machine), kExampleLines + c.last_line);
    EXPECT_TRUE(machine.ScriptFinished());
  }
}

TEST(RequestFileTest, EmptyAnswersStillGiveTheirLabelledLines) {
  struct Case {
    Choice choice;
    std::string typed_after;
    std::string expected;
  };
  const std::string four_labels = "Request\r\nBoard or Group Name : \r\nRequested by: \r\nReal Name: \r\nVoice: \r\n";
  const std::vector<Case> cases = {
      {Choice::kAnsi, "", four_labels},
      {Choice::kVga, " ", four_labels + "Type of VGA: GIF\r\n"},
      {Choice::kMod, "\r", four_labels + "Type of Mod: \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ChoiceName(c.choice));
    pc::MemoryMachine machine;
    StartRequest(machine, c.choice, EmptyAnswers());
    machine.Type(c.typed_after);
    EXPECT_EQ(RunSession(machine), 0);
    EXPECT_EQ(FileText(machine), c.expected);
  }
}

TEST(RequestFileTest, SevenInfoLinesAreAllWrittenAndTheHandleFollowsAtOnce) {
  FormAnswers answers;
  answers.info = {"one", "two", "three", "four", "five", "six", "seven"};
  const std::string expected_body =
      "Request\r\n"
      "Board or Group Name : Example Board\r\n"
      "1: one\r\n2: two\r\n3: three\r\n4: four\r\n5: five\r\n6: six\r\n7: seven\r\n"
      "Requested by: Sample\r\n"
      "Real Name: Pat Example\r\n"
      "Voice: 5550100199\r\n";
  struct Case {
    Choice choice;
    std::string typed_after;
    std::string last_line;
  };
  for (const Case& c : std::vector<Case>{{Choice::kVga, " ", "Type of VGA: GIF\r\n"},
                                         {Choice::kMod, "Heavy\r", "Type of Mod: Heavy\r\n"}}) {
    SCOPED_TRACE(ChoiceName(c.choice));
    pc::MemoryMachine machine;
    StartRequest(machine, c.choice, answers);  // no empty eighth line is typed
    machine.Type(c.typed_after);
    EXPECT_EQ(RunSession(machine), 0);
    const std::string text = FileText(machine);
    EXPECT_EQ(text, expected_body + c.last_line);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
  }
}

TEST(RequestFileTest, AnEmptyInfoLineEndsTheList) {
  struct Case {
    std::vector<std::string> info;  // then an empty one
    std::string numbered_lines;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{"first"}, "1: first\r\n"},
      {{"first", "second"}, "1: first\r\n2: second\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info.size());
    pc::MemoryMachine machine;
    FormAnswers answers;
    answers.info = c.info;
    StartRequest(machine, Choice::kAnsi, answers);
    EXPECT_EQ(RunSession(machine), 0);
    EXPECT_EQ(FileText(machine), "Request\r\nBoard or Group Name : Example Board\r\n" + c.numbered_lines +
                                     "Requested by: Sample\r\nReal Name: Pat Example\r\nVoice: 5550100199\r\n");
  }
}

TEST(RequestFileTest, OverlongAnswersAreCutToTheirCapacities) {
  std::string long_text;
  for (int i = 0; i < 130; ++i) long_text += static_cast<char>('A' + i % 26);
  FormAnswers answers;
  answers.name = "ABCDEFGHIJKLMNOP";  // 16 typed, 12 kept
  answers.board = long_text;          // the line input takes 126
  answers.info = {long_text.substr(0, 70)};
  answers.handle = long_text.substr(0, 127);
  answers.real_name = long_text.substr(0, 126);
  pc::MemoryMachine machine;
  StartRequest(machine, Choice::kMod, answers);
  machine.Type(long_text + "\r");
  EXPECT_EQ(RunSession(machine), 0);
  const std::string first_126 = long_text.substr(0, 126);
  EXPECT_EQ(FileText(machine, "ABCDEFGHIJKL.REQ"),
            "Request\r\n"
            "Board or Group Name : " + first_126 + "\r\n" +
            "1: " + long_text.substr(0, 60) + "\r\n" +
            "Requested by: " + first_126 + "\r\n" +
            "Real Name: " + first_126 + "\r\n" +
            "Voice: 5550100199\r\n"
            "Type of Mod: " + first_126 + "\r\n");
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 1);
}

TEST(RequestFileTest, RefusedNamesCreateNothingUntilOneIsAccepted) {
  struct Case {
    std::string typed;  // the refused tries, each ended with Enter, then the name
    std::string host_name;
  };
  const std::vector<Case> cases = {
      {"\rGOOD\r", "GOOD.REQ"},
      {"\r\r\rGOOD\r", "GOOD.REQ"},
      {"../up\rGOOD\r", "GOOD.REQ"},
      {"/\rsub/x\r\rGOOD\r", "GOOD.REQ"},
      {"   \r", "   .REQ"},  // spaces make a name
      {"ABCDEFGHIJKL/\r", "ABCDEFGHIJKL.REQ"},  // the "/" is beyond the twelve kept
      {"good\r", "good.REQ"},  // the letter case stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    pc::MemoryMachine run;
    request_testing::ChooseCategory(run, Choice::kAnsi);
    run.Type(c.typed).Type("\r\r\r\r\r");  // then every answer empty
    EXPECT_EQ(RunSession(run), 0);
    EXPECT_EQ(run.MemoryFiles().Log().substr(0, run.MemoryFiles().Log().find('\n')), "create " + c.host_name);
    EXPECT_EQ(run.MemoryFiles().FileCount(), 1);
    EXPECT_EQ(FileText(run, c.host_name), "Request\r\nBoard or Group Name : \r\nRequested by: \r\nReal Name: \r\nVoice: \r\n");
  }
}

// The screen once a name is taken, the session stopped at the board question.
pc::TextMemory ScreenAfterTheName(const std::string& typed, const std::string& host_name) {
  pc::MemoryMachine run;
  request_testing::ChooseCategory(run, Choice::kAnsi);
  run.Type(typed);
  EXPECT_EQ(RunSession(run), pc::MemoryMachine::kOutOfKeys);
  EXPECT_EQ(run.MemoryFiles().Log(), "create " + host_name);
  return run.Text();
}

// A refused name's echo is wiped before the name is asked again: each cell it
// reached, from column 24 of row 4 on (over the ".REQ" and into row 5 for a
// long one), is a space in the answer colours, unless the accepted name covers
// it. An empty line is refused as well, and leaves the form as it was.
TEST(RequestFileTest, ARefusedNameIsWipedFromTheScreenBeforeTheNextTry) {
  struct Case {
    std::string refused;  // each try ended with Enter
    std::string name;
    std::size_t reached;  // cells from column 24 of row 4
  };
  const std::string overlong = "a/" + std::string(140, 'x');
  const std::vector<Case> cases = {
      {"../../etc/x\r", "OK", 11},
      {"\r../../etc/x\r\r", "OK", 11},
      {"a/\r../../etc/x\r", "OK", 11},
      {"abc/def\b\b\b\r", "OK", 7},  // the erased cells were blanked as they went
      {"a/b\r", "LONGNAME", 3},
      {overlong + "\r", "OK", 126},   // the line input's limit: to column 69 of row 5
  };
  // Every refusal leaves the same message on the bar, so an empty one is the
  // reference: the form with the name and the message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    const std::string host_name = c.name + ".REQ";
    pc::TextMemory expected = ScreenAfterTheName("\r" + c.name + "\r", host_name);
    for (std::size_t cell = c.name.size(); cell < c.reached; ++cell) {
      const std::size_t offset = pc::CellOffset(24, 4) + 2 * cell;
      expected[offset] = ' ';
      expected[offset + 1] = 0x09;
    }
    const pc::TextMemory shown = ScreenAfterTheName(c.refused + c.name + "\r", host_name);
    for (std::size_t offset = 0; offset < shown.size(); offset += 2) {
      const int column = static_cast<int>(offset / 2 % pc::kColumns) + 1;
      const int row = static_cast<int>(offset / 2 / pc::kColumns) + 1;
      ASSERT_EQ(shown[offset], expected[offset]) << "character at column " << column << ", row " << row;
      ASSERT_EQ(shown[offset + 1], expected[offset + 1]) << "attribute at column " << column << ", row " << row;
    }
  }
}

TEST(RequestFileTest, TheFileReachesTheDiskInWhole128ByteBlocksAndTheRestAtTheClose) {
  // The example's lines before the handle take 116 bytes; the handle line crosses 128.
  struct Case {
    int answers_given;  // after the name: board, two info lines, the empty one, handle...
    std::size_t on_disk;
  };
  const std::vector<Case> cases = {{0, 0}, {4, 0}, {5, 128}, {7, 128}};
  FormAnswers answers;
  const std::vector<std::string> typed = {answers.board, answers.info[0], answers.info[1], "",
                                          answers.handle, answers.real_name, answers.phone};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers_given);
    pc::MemoryMachine machine;
    request_testing::ChooseCategory(machine, Choice::kVga);
    machine.Type("EXAMPLE\r");
    for (int i = 0; i < c.answers_given; ++i) machine.Type(typed[static_cast<std::size_t>(i)] + "\r");
    EXPECT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
    EXPECT_EQ(FileText(machine), (kExampleLines + "Type of VGA: RIP\r\n").substr(0, c.on_disk));
    EXPECT_TRUE(machine.MemoryFiles().IsOpen("EXAMPLE.REQ"));
  }
  pc::MemoryMachine machine;
  StartRequest(machine, Choice::kVga);
  machine.Press(kDown).Press(kSpace);
  EXPECT_EQ(RunSession(machine), 0);
  EXPECT_EQ(machine.MemoryFiles().Log(), "create EXAMPLE.REQ\nwrite 128\nwrite 71\nclose");
}

TEST(RequestFileTest, AnExistingFileOfThatNameIsReplaced) {
  pc::MemoryMachine machine;
  machine.MemoryFiles().Put("EXAMPLE.REQ", std::string(600, 'x'));
  StartRequest(machine, Choice::kAnsi);
  EXPECT_EQ(RunSession(machine), 0);
  EXPECT_EQ(FileText(machine), kExampleLines);
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 1);
}

TEST(RequestFileTest, HighCharactersNameTheFileInUtf8AndStayCodePageBytesInside) {
  FormAnswers answers;
  answers.name = "CAF\x90";          // 90h is "É"
  answers.board = "Caf\x82 \xE1\xFD";  // "é ß²"
  answers.info.clear();
  pc::MemoryMachine machine;
  StartRequest(machine, Choice::kAnsi, answers);
  EXPECT_EQ(RunSession(machine), 0);
  EXPECT_EQ(FileText(machine, "CAF\u00C9.REQ"),
            "Request\r\nBoard or Group Name : Caf\x82 \xE1\xFD\r\n"
            "Requested by: Sample\r\nReal Name: Pat Example\r\nVoice: 5550100199\r\n");
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 1);
}

TEST(RequestFileTest, NoFileAfterDemoOrEscapeInTheMenu) {
  pc::MemoryMachine demo;
  request_testing::ChooseCategory(demo, Choice::kDemo);
  demo.Type("x");
  EXPECT_EQ(RunSession(demo), 0);
  pc::MemoryMachine escape;
  escape.Type(" ").Press(kEsc);
  EXPECT_EQ(RunSession(escape), 0);
  for (pc::MemoryMachine* machine : {&demo, &escape}) {
    EXPECT_EQ(machine->MemoryFiles().FileCount(), 0);
    EXPECT_EQ(machine->MemoryFiles().Log(), "");
    EXPECT_TRUE(machine->ScriptFinished());
  }
  EXPECT_FALSE(request::RequestFileCreated());
}

// Every session starts from zero-filled state: what one run typed and chose must
// not show in the next.
TEST(RequestFileTest, SessionsRunAgainAndAgainInProcess) {
  FormAnswers full;
  full.info = {"1", "2", "3", "4", "5", "6", "7"};
  pc::MemoryMachine first;
  StartRequest(first, Choice::kVga, full);
  first.Press(kDown).Press(kDown).Press(kSpace).Type("PCX\r");
  EXPECT_EQ(RunSession(first), 0);

  pc::MemoryMachine empty;
  StartRequest(empty, Choice::kVga, EmptyAnswers());
  empty.Press(kUp).Type(" ");
  EXPECT_EQ(RunSession(empty), 0);
  EXPECT_EQ(FileText(empty),
            "Request\r\nBoard or Group Name : \r\nRequested by: \r\nReal Name: \r\nVoice: \r\nType of VGA: GIF\r\n");
  EXPECT_TRUE(request::state::InfoLines()[0].empty());

  pc::MemoryMachine again;
  StartRequest(again, Choice::kVga, full);
  again.Press(kDown).Press(kDown).Press(kSpace).Type("PCX\r");
  EXPECT_EQ(RunSession(again), 0);
  EXPECT_EQ(FileText(again), FileText(first));
  EXPECT_EQ(again.Text(), first.Text());
  EXPECT_EQ(again.MemoryFiles().Log(), first.MemoryFiles().Log());

  pc::MemoryMachine demo;
  request_testing::ChooseCategory(demo, Choice::kDemo);
  demo.Type("x");
  EXPECT_EQ(RunSession(demo), 0);
  EXPECT_FALSE(request::RequestFileCreated());
  EXPECT_TRUE(request::state::RequestName().empty());
}

}  // namespace
