// The VGA type selector on its own: which keys move it, which confirm it, the
// markers it draws and the line it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/request_script.h"

namespace {

using request_testing::FileText;
using request_testing::ProgramRig;
using testing_support::kDown;
using testing_support::kEnter;
using testing_support::kEsc;
using testing_support::kSpace;
using testing_support::kUp;

constexpr pc::Key kCapitalH = pc::keys::Typed('H');
constexpr pc::Key kCapitalP = pc::keys::Typed('P');
constexpr pc::Key kSmallP = pc::keys::Typed('p');

// The request file is open and the selector runs as the VGA flow runs it.
int RunSelector(ProgramRig& rig, const std::vector<pc::Key>& keys, std::string_view typed_after = "") {
  rig.machine.Type("T\r");
  for (const pc::Key key : keys) rig.machine.Press(key);
  rig.machine.Type(typed_after);
  return rig.Run([] {
    request::CreateRequestFile();
    request::VgaTypeSelector();
    request::CloseRequestFile();
  });
}

// "■" where the selection is, blanks in the other two boxes.
std::string Markers(const pc::MemoryMachine& machine) {
  return {static_cast<char>(machine.CharAt(49, 9)), static_cast<char>(machine.CharAt(49, 10)),
          static_cast<char>(machine.CharAt(49, 11))};
}

TEST(TypeSelectorTest, OnlyTheSpaceBarConfirmsAndThereIsNoWrapAround) {
  struct Case {
    const char* what;
    std::vector<pc::Key> keys;  // before the space bar
    std::string typed_after;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"at once", {}, "", "Type of VGA: GIF"},
      {"down", {kDown}, "", "Type of VGA: RIP"},
      {"down twice", {kDown, kDown}, "BMP\r", "Type of VGA:BMP"},
      {"down past Other", {kDown, kDown, kDown, kDown}, "\r", "Type of VGA:"},
      {"up at GIF", {kUp, kUp}, "", "Type of VGA: GIF"},
      {"down then up", {kDown, kDown, kUp}, "", "Type of VGA: RIP"},
      {"capital P and H", {kCapitalP, kCapitalP, kCapitalH}, "", "Type of VGA: RIP"},
      {"small p is not P", {kSmallP}, "", "Type of VGA: GIF"},
      {"ESC, Enter and others ignored", {kEsc, kEnter, kDown, kEsc, kEnter, pc::keys::Typed('x')}, "", "Type of VGA: RIP"},
      {"extended keys other than the arrows", {testing_support::kF1, testing_support::kLeft, testing_support::kRight},
       "", "Type of VGA: GIF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRig rig;
    std::vector<pc::Key> keys = c.keys;
    keys.push_back(kSpace);
    EXPECT_EQ(RunSelector(rig, keys, c.typed_after), ProgramRig::kReturned);
    EXPECT_EQ(FileText(rig.machine, "T.REQ"), "Request\r\n" + c.line + "\r\n");
    EXPECT_TRUE(rig.machine.ScriptFinished());
    EXPECT_EQ(rig.machine.CursorShape(), console::CursorHidden);
  }
}

TEST(TypeSelectorTest, TheMarkerFollowsTheSelection) {
  struct Case {
    std::vector<pc::Key> keys;  // no space bar: the selector is still on show
    std::string markers;
  };
  const std::vector<Case> cases = {
      {{}, "\xFE  "},
      {{kDown}, " \xFE "},
      {{kDown, kDown}, "  \xFE"},
      {{kDown, kDown, kDown}, "  \xFE"},
      {{kDown, kUp, kUp}, "\xFE  "},
      {{kEsc, kEnter}, "\xFE  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.size());
    ProgramRig rig;
    // Whatever the boxes held before, the selector draws all three.
    for (int row = 9; row <= 11; ++row) rig.machine.Text()[pc::CellOffset(49, row)] = 'x';
    EXPECT_EQ(RunSelector(rig, c.keys), pc::MemoryMachine::kOutOfKeys);
    EXPECT_EQ(Markers(rig.machine), c.markers);
    for (int row = 9; row <= 11; ++row) EXPECT_EQ(rig.machine.AttributeAt(49, row), 0x07) << "row " << row;
    EXPECT_EQ(rig.machine.CursorShape(), console::CursorHidden);
    EXPECT_EQ(console::CurrentAttribute(), 0x07);
  }
}

TEST(TypeSelectorTest, TheInstructionHasNoLineEndAndLeavesBlueOnBlack) {
  ProgramRig rig;
  rig.machine.Type("T\r").Press(kDown).Press(kDown).Press(kSpace);  // then the Other text is awaited
  EXPECT_EQ(rig.Run([] {
    request::CreateRequestFile();
    request::VgaTypeSelector();
  }),
            pc::MemoryMachine::kOutOfKeys);
  EXPECT_EQ(rig.machine.TextAt(1, 18, 71),
            "     Move Up [\x1E]  \xF9  Move Down [\x1F]  \xF9   Select Option [SpaceBar]  \xF9    ");
  EXPECT_EQ(rig.machine.AttributeAt(70, 18), 0x71);
  EXPECT_EQ(rig.machine.AttributeAt(71, 18), 0x07);  // the 71st cell is left alone
  EXPECT_EQ(rig.machine.CursorShape(), console::CursorVisible);
  EXPECT_EQ(rig.machine.CursorColumn(), 61);
  EXPECT_EQ(rig.machine.CursorRow(), 11);
  EXPECT_EQ(console::CurrentAttribute(), 0x09);
  EXPECT_EQ(Markers(rig.machine), "  \xFE");
}

}  // namespace
