// What the request flows show while they wait for the user: where the cursor
// stands, its shape, the attribute in force, the instruction on the prompt bar
// and the echoes. A session whose script runs out stops at the next key read,
// which leaves the machine as the user would see it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "request/request_script.h"
#include "screens/images.h"

namespace {

using request_testing::Choice;
using request_testing::ChooseCategory;
using request_testing::FileText;
using request_testing::FormAnswers;
using request_testing::ProgramRig;
using request_testing::StartRequest;
using testing_support::kDown;
using testing_support::kSpace;
using testing_support::RunSession;

constexpr std::uint16_t kVisible = console::CursorVisible;
constexpr std::uint16_t kHidden = console::CursorHidden;

const std::string kNameMessage = "                    You must type a filename : Ex = TALBOR            ";
const std::string kBoardInstruction = "                       Type the name of your board or group.        ";
const std::string kInfoInstruction = "        Groups, Megs, BBS Numbers (Node1, Node2) Affils, Etc..       ";
const std::string kHandleInstruction = "                                   Your Handle                          ";
const std::string kNameInstruction = "                                   Your Name                              ";
const std::string kPhoneInstruction = "              Your Daytime phone number where we can reach you at.       ";
const std::string kModInstruction = "           Enter type of Mod: Speed, Heavy, Techno, Etc...            ";
const std::string kSelectorInstruction =
    "     Move Up [\x1E]  \xF9  Move Down [\x1F]  \xF9   Select Option [SpaceBar]  \xF9   ";

// Up to the board question, the handle question, the phone field and the category question.
void ToBoard(pc::MemoryMachine& m, Choice c) { ChooseCategory(m, c), m.Type("EXAMPLE\r"); }
void ToHandle(pc::MemoryMachine& m, Choice c) { ToBoard(m, c), m.Type("Board\r\r"); }
void ToPhone(pc::MemoryMachine& m, Choice c) { ToHandle(m, c), m.Type("Sample\rPat\r"); }
void ToQuestion(pc::MemoryMachine& m, Choice c) { ToPhone(m, c), m.Type("\r"); }

TEST(FormScreenTest, EachWaitHasItsPlaceCursorColoursAndInstruction) {
  struct Case {
    const char* what;
    std::function<void(pc::MemoryMachine&)> script;
    int column;
    int row;
    std::uint16_t shape;
    std::uint8_t attribute;
    std::string prompt_bar;  // from column 1 of row 18, blue on light grey; empty: not checked
  };
  const std::vector<Case> cases = {
      {"name", [](auto& m) { ChooseCategory(m, Choice::kVga); }, 24, 4, kVisible, 0x09, ""},
      {"name after an empty one", [](auto& m) { ChooseCategory(m, Choice::kVga), m.Type("\r"); },
       24, 4, kVisible, 0x09, kNameMessage},
      {"name after a slash", [](auto& m) { ChooseCategory(m, Choice::kMod), m.Type("a/b\r"); },
       24, 4, kVisible, 0x09, kNameMessage},
      {"board", [](auto& m) { ToBoard(m, Choice::kAnsi); }, 22, 5, kVisible, 0x09, kBoardInstruction},
      {"Ansi info 1", [](auto& m) { ToBoard(m, Choice::kAnsi), m.Type("B\r"); },
       19, 10, kVisible, 0x09, kInfoInstruction},
      {"VGA info 1", [](auto& m) { ToBoard(m, Choice::kVga), m.Type("B\r"); }, 5, 10, kVisible, 0x09, kInfoInstruction},
      {"Mod info 1", [](auto& m) { ToBoard(m, Choice::kMod), m.Type("B\r"); }, 5, 9, kVisible, 0x09, kInfoInstruction},
      {"Mod info 3", [](auto& m) { ToBoard(m, Choice::kMod), m.Type("B\rone\rtwo\r"); },
       5, 11, kVisible, 0x09, kInfoInstruction},
      {"Ansi info 7", [](auto& m) { ToBoard(m, Choice::kAnsi), m.Type("B\r1\r2\r3\r4\r5\r6\r"); },
       19, 16, kVisible, 0x09, kInfoInstruction},
      {"handle", [](auto& m) { ToHandle(m, Choice::kVga); }, 57, 4, kVisible, 0x09, kHandleInstruction},
      {"handle after seven info lines", [](auto& m) { ToBoard(m, Choice::kVga), m.Type("B\r1\r2\r3\r4\r5\r6\r7\r"); },
       57, 4, kVisible, 0x09, kHandleInstruction},
      {"real name", [](auto& m) { ToHandle(m, Choice::kMod), m.Type("S\r"); }, 60, 5, kVisible, 0x09, kNameInstruction},
      {"phone", [](auto& m) { ToPhone(m, Choice::kAnsi); }, 64, 6, kVisible, 0x09, kPhoneInstruction},
      {"VGA type", [](auto& m) { ToQuestion(m, Choice::kVga); }, 50, 11, kHidden, 0x07, kSelectorInstruction},
      {"VGA other", [](auto& m) { ToQuestion(m, Choice::kVga), m.Press(kDown).Press(kDown).Press(kSpace); },
       61, 11, kVisible, 0x09, kSelectorInstruction},
      {"Mod type", [](auto& m) { ToQuestion(m, Choice::kMod); }, 48, 9, kVisible, 0x07, kModInstruction},
      {"Demo", [](auto& m) { ChooseCategory(m, Choice::kDemo); }, 12, 2, kHidden, 0x09, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::MemoryMachine machine;
    c.script(machine);
    ASSERT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
    EXPECT_EQ(machine.CursorColumn(), c.column);
    EXPECT_EQ(machine.CursorRow(), c.row);
    EXPECT_EQ(machine.CursorShape(), c.shape);
    EXPECT_EQ(console::CurrentAttribute(), c.attribute);
    if (c.prompt_bar.empty()) continue;
    EXPECT_EQ(machine.TextAt(1, 18, static_cast<int>(c.prompt_bar.size())), c.prompt_bar);
    for (int column = 1; column <= static_cast<int>(c.prompt_bar.size()); ++column) {
      ASSERT_EQ(machine.AttributeAt(column, 18), 0x71) << "column " << column;
    }
  }
}

// Each form is copied from the first byte of its image for its own byte count, and
// nothing more is drawn before the first name key: no message on the prompt bar.
TEST(FormScreenTest, TheFormImageIsAllThatIsAddedBeforeTheFirstNameKey) {
  struct Case {
    Choice choice;
    const screens::ScreenImage& image;
    std::size_t bytes;
  };
  const std::vector<Case> cases = {
      {Choice::kAnsi, screens::AnsiFormImage, 3680},
      {Choice::kVga, screens::VgaFormImage, 3080},
      {Choice::kMod, screens::ModFormImage, 3080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(request_testing::ChoiceName(c.choice));
    pc::MemoryMachine machine;
    ChooseCategory(machine, c.choice);
    ASSERT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
    for (std::size_t i = 0; i < c.bytes; ++i) ASSERT_EQ(machine.Text()[i], c.image[i]) << "byte " << i;
    // Beneath the rest lies the confirmation screen (cleared again for Mod): blanks
    // in one attribute, that of the last cell, which no image reaches.
    for (std::size_t i = c.bytes; i < pc::kTextBytes; i += 2) {
      ASSERT_EQ(machine.Text()[i], ' ') << "byte " << i;
      ASSERT_EQ(machine.Text()[i + 1], machine.Text()[pc::kTextBytes - 1]) << "byte " << i + 1;
    }
    // Mod's own clear is in the attribute the confirmation left: light blue on black.
    if (c.choice == Choice::kMod) {
      EXPECT_EQ(machine.Text()[pc::kTextBytes - 1], 0x09);
    }
  }
}

TEST(FormScreenTest, EchoesRunOnPastTheFieldWhileOnlyTheStoredValueIsCut) {
  std::string long_text;
  for (int i = 0; i < 130; ++i) long_text += static_cast<char>('a' + i % 26);
  struct Case {
    const char* what;
    std::function<void(pc::MemoryMachine&)> script;  // ends inside a line, before Enter
    int column;
    int row;
    std::size_t echoed;
    std::uint8_t attribute;
  };
  const std::vector<Case> cases = {
      {"16-character name over .REQ", [](auto& m) { ChooseCategory(m, Choice::kVga), m.Type("ABCDEFGHIJKLMNOP"); },
       24, 4, 16, 0x09},
      {"board wraps to the next row", [&](auto& m) { ToBoard(m, Choice::kAnsi), m.Type(long_text); }, 22, 5, 126, 0x09},
      {"70-character info line", [&](auto& m) { ToBoard(m, Choice::kVga), m.Type("B\r" + long_text.substr(0, 70)); },
       5, 10, 70, 0x09},
      {"Mod type in light grey", [&](auto& m) { ToQuestion(m, Choice::kMod), m.Type(long_text.substr(0, 40)); },
       48, 9, 40, 0x07},
      {"VGA other text", [&](auto& m) {
         ToQuestion(m, Choice::kVga), m.Press(kDown).Press(kDown).Press(kSpace), m.Type(long_text.substr(0, 25));
       }, 61, 11, 25, 0x09},
  };
  const std::string typed_name = "ABCDEFGHIJKLMNOP";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::MemoryMachine machine;
    c.script(machine);
    ASSERT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
    const std::string& text = c.echoed == 16 ? typed_name : long_text;
    // Cell by cell from the field's first one, wrapping at column 80.
    int column = c.column;
    int row = c.row;
    for (std::size_t i = 0; i < c.echoed; ++i) {
      ASSERT_EQ(machine.CharAt(column, row), static_cast<std::uint8_t>(text[i])) << "character " << i;
      ASSERT_EQ(machine.AttributeAt(column, row), c.attribute) << "character " << i;
      if (++column > pc::kColumns) column = 1, ++row;
    }
    EXPECT_EQ(machine.CursorColumn(), column);
    EXPECT_EQ(machine.CursorRow(), row);
  }
}

TEST(FormScreenTest, SevenInfoLinesAreTypedOnSevenConsecutiveRows) {
  pc::MemoryMachine machine;
  ToBoard(machine, Choice::kMod);
  machine.Type("B\rline one\rline two\rline three\rline four\rline five\rline six\rline seven\r");
  ASSERT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
  const std::vector<std::string> lines = {"line one", "line two", "line three", "line four",
                                          "line five", "line six", "line seven"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(machine.TextAt(5, 9 + static_cast<int>(i), static_cast<int>(lines[i].size())), lines[i]);
  }
  EXPECT_EQ(machine.CursorColumn(), 57);  // the handle at once
  EXPECT_EQ(machine.CursorRow(), 4);
}

TEST(FormScreenTest, AfterTheDetailsFormTheCursorIsHiddenInLightGreyOnBlack) {
  for (const std::string& answers : {std::string("\r\r\r\r\r"), std::string("Board\ra\rb\r\rMe\rMy Name\r555\r")}) {
    SCOPED_TRACE(answers);
    ProgramRig rig;
    rig.machine.Type("EXAMPLE\r").Type(answers);
    ASSERT_EQ(rig.Run([] {
      request::CreateRequestFile();
      request::DetailsForm(5, 10);
    }),
              ProgramRig::kReturned);
    EXPECT_EQ(rig.machine.CursorShape(), kHidden);
    EXPECT_EQ(console::CurrentAttribute(), 0x07);
    EXPECT_TRUE(rig.machine.ScriptFinished());
  }
}

TEST(FormScreenTest, DemoShowsItsNoticeAndEndsOnAnyKey) {
  pc::MemoryMachine machine;
  ChooseCategory(machine, Choice::kDemo);
  machine.Press(kDown);  // an extended key: its scan code is never read
  EXPECT_EQ(RunSession(machine), 0);
  EXPECT_EQ(machine.TextAt(1, 1, 19), "Not Implicated Yet ");
  EXPECT_EQ(machine.TextAt(1, 2, 12), "Press A Key ");
  EXPECT_EQ(machine.AttributeAt(1, 1), 0x09);
  EXPECT_EQ(machine.CursorShape(), kVisible);
  EXPECT_EQ(machine.Waits().back(), 10u);  // FadeIn(10) was the last fade
  EXPECT_EQ(machine.Dac(), pc::MemoryMachine().Dac());
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 0);
}

TEST(FormScreenTest, ARequestEndsOnTheClosingScreenWithTheCursorVisibleBelowIt) {
  struct Case {
    Choice choice;
    unsigned form_fade_in_ms;
    unsigned fade_out_ms;
  };
  for (const Case& c : {Case{Choice::kAnsi, 30, 10}, Case{Choice::kVga, 20, 10}, Case{Choice::kMod, 20, 20}}) {
    const Choice choice = c.choice;
    SCOPED_TRACE(request_testing::ChoiceName(choice));
    pc::MemoryMachine machine;
    StartRequest(machine, choice);
    machine.Type(choice == Choice::kVga ? " " : choice == Choice::kMod ? "Techno\r" : "");
    EXPECT_EQ(RunSession(machine), 0);
    EXPECT_EQ(machine.CursorColumn(), 1);
    EXPECT_EQ(machine.CursorRow(), 11);
    EXPECT_EQ(machine.CursorShape(), kVisible);
    // The last fade is the closing screen's FadeIn(10), and the palette is back.
    EXPECT_EQ(machine.Dac(), pc::MemoryMachine().Dac());
    // A whole fade takes one pass per step of the brightest gun; the flow's last
    // three are the form's fade-in, its fade-out and the closing screen's FadeIn(10).
    const std::size_t passes = *std::max_element(machine.Dac().begin(), machine.Dac().end());
    const std::vector<unsigned>& waits = machine.Waits();
    ASSERT_GE(waits.size(), 3 * passes);
    const std::vector<unsigned> last(waits.end() - static_cast<std::ptrdiff_t>(3 * passes), waits.end());
    std::vector<unsigned> expected(passes, c.form_fade_in_ms);
    expected.insert(expected.end(), passes, c.fade_out_ms);
    expected.insert(expected.end(), passes, 10u);
    EXPECT_EQ(last, expected);
  }
}

// A key pressed while the form fades in ends the fade and is the name's first key.
TEST(FormScreenTest, AKeyDuringTheFormFadeInEndsItAndStartsTheName) {
  for (Choice choice : {Choice::kAnsi, Choice::kVga, Choice::kMod}) {
    SCOPED_TRACE(request_testing::ChoiceName(choice));
    const unsigned fade_step_ms = choice == Choice::kAnsi ? 30 : 20;
    // Where the name prompt is reached without a key, and how long the fade-in took.
    pc::MemoryMachine probe;
    ChooseCategory(probe, choice);
    ASSERT_EQ(RunSession(probe), pc::MemoryMachine::kOutOfKeys);
    std::size_t steps = 0;
    for (auto it = probe.Waits().rbegin(); it != probe.Waits().rend() && *it == fade_step_ms; ++it) ++steps;
    ASSERT_GT(steps, 10u);
    const std::uint64_t fade_start = probe.NowMs() - steps * fade_step_ms;

    pc::MemoryMachine machine;
    ChooseCategory(machine, choice);
    machine.PressAt(fade_start + 5 * fade_step_ms, pc::keys::Typed('X'));
    machine.Type("AMPLE\r");
    ASSERT_EQ(RunSession(machine), pc::MemoryMachine::kOutOfKeys);
    std::size_t cut_steps = 0;
    const auto& waits = machine.Waits();
    // The name was read, so the waits after the fade are none: count back from the end.
    for (auto it = waits.rbegin(); it != waits.rend() && *it == fade_step_ms; ++it) ++cut_steps;
    EXPECT_LT(cut_steps, steps);
    EXPECT_EQ(machine.DacWrites().back(), probe.DacWrites().back());  // the fade still ends at full colour
    EXPECT_EQ(machine.MemoryFiles().Log(), "create XAMPLE.REQ");
    EXPECT_EQ(machine.TextAt(24, 4, 6), "XAMPLE");
  }
}

}  // namespace
