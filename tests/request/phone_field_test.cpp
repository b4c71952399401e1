// The phone field on its own: what each key does to the (###)###-#### display
// at column 63 of row 6, and the one line it writes.
#include "request/phone_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "request/request_script.h"

namespace {

using request_testing::FileText;
using request_testing::ProgramRig;
using testing_support::kBackspace;
using testing_support::kEsc;

// Light blue on black, the attribute in force once the request file has been created.
constexpr std::uint8_t kFieldAttribute = 0x09;

// A key script built by chaining. The methods return the object they were called on, so a chain
// started on a temporary must be copied within the same expression, as Case::keys does; a
// reference kept to it would dangle.
struct Keys {
  std::vector<pc::Key> keys;
  // Plain characters carry scan code 0. Extended keys are the other way round, character 0 with
  // the code in the second member, and go through Key.
  Keys& Text(std::string_view text) {
    for (const char c : text) keys.push_back(pc::Key{static_cast<std::uint8_t>(c), 0});
    return *this;
  }
  Keys& Key(pc::Key key) {
    keys.push_back(key);
    return *this;
  }
  Keys& Back(int times = 1) {
    for (int i = 0; i < times; ++i) keys.push_back(kBackspace);
    return *this;
  }
};

// Kept apart from the fixture so that the table test can make two fresh machines for each case.
struct PhoneRun {
  // The field runs in the request file's colours with the file open, as the
  // details form runs it; a script ending before Enter leaves the field on show.
  int RunField(const Keys& keys, bool press_enter) {
    // Answers the file name question of CreateRequestFile, hence T.REQ; without it the field's own
    // keys would be taken as the name.
    rig_.machine.Type("T\r");
    for (const pc::Key key : keys.keys) rig_.machine.Press(key);
    if (press_enter) rig_.machine.Type("\r");
    return rig_.Run([] {
      request::CreateRequestFile();
      request::PhoneField("Voice: ", 63, 6);
    });
  }
  // Fourteen cells: the thirteen of a full (###)###-#### and column 76, where the cursor rests
  // after the tenth digit.
  std::string Field() { return rig_.machine.TextAt(63, 6, 14); }
  int Column() { return rig_.machine.CursorColumn(); }

  ProgramRig rig_;
};

// Takes the helpers in by inheritance, so a test can prepare rig_ before it calls RunField.
class PhoneFieldTest : public ::testing::Test, public PhoneRun {};

// Has a suite name of its own because GoogleTest does not let TEST and TEST_F share one.
TEST(PhoneFieldKeysTest, KeysShapeTheDisplayAndTheStoredDigits) {
  struct Case {
    const char* what;
    Keys keys;
    std::string shown;  // columns 63 to 76
    int cursor_column;
    std::string digits;
  };
  // The cursor column counts the punctuation: three digits fill 64 to 66 and the parenthesis 67,
  // so it stands at 68. A backspace there removes both the parenthesis and the 3, back to 66.
  const std::vector<Case> cases = {
      {"nothing", Keys(), "(             ", 64, ""},
      {"ten digits", Keys().Text("1234567890"), "(123)456-7890 ", 76, "1234567890"},
      {"an eleventh digit", Keys().Text("12345678901"), "(123)456-7890 ", 76, "1234567890"},
      {"seven digits", Keys().Text("1234567"), "(123)456-7    ", 73, "1234567"},
      {"two digits", Keys().Text("12"), "(12           ", 66, "12"},
      {"three digits draw the parenthesis", Keys().Text("123"), "(123)         ", 68, "123"},
      {"six digits draw the dash", Keys().Text("123456"), "(123)456-     ", 72, "123456"},
      {"backspace over the parenthesis", Keys().Text("123").Back(), "(12           ", 66, "12"},
      {"and the parenthesis comes back", Keys().Text("123").Back().Text("4"), "(124)         ", 68, "124"},
      {"backspace over the dash", Keys().Text("123456").Back(), "(123)45       ", 70, "12345"},
      {"and the dash comes back", Keys().Text("123456").Back().Text("7"), "(123)457-     ", 72, "123457"},
      {"backspace over a plain digit", Keys().Text("12345").Back(), "(123)4        ", 69, "1234"},
      {"backspace with no digit", Keys().Back(3), "(             ", 64, ""},
      {"everything taken back", Keys().Text("1234567890").Back(12), "(             ", 64, ""},
      {"back to nine after ten", Keys().Text("1234567890").Back().Text("5"), "(123)456-7895 ", 76, "1234567895"},
      {"punctuation, spaces and letters", Keys().Text("(555) 010-01a9Z*#+.,"), "(555)010-019  ", 75, "555010019"},
      {"ESC and Tab", Keys().Key(kEsc).Text("1").Key(testing_support::kTab).Text("2"), "(12           ", 66, "12"},
      {"an extended key whose scan code is a digit", Keys().Key(pc::Key{0, '5'}).Key(pc::Key{0, '7'}),
       "(57           ", 66, "57"},
      {"an extended key whose scan code is not", Keys().Key(testing_support::kDown).Key(testing_support::kF1),
       "(             ", 64, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      PhoneRun shown;
      EXPECT_EQ(shown.RunField(c.keys, false), pc::MemoryMachine::kOutOfKeys);
      EXPECT_EQ(shown.Field(), c.shown);
      EXPECT_EQ(shown.Column(), c.cursor_column);
      EXPECT_EQ(shown.rig_.machine.CursorRow(), 6);
      // Refused characters, an eleventh digit and surplus backspaces are all silent.
      EXPECT_EQ(shown.rig_.machine.BeepCount(), 0);
    }
    PhoneRun entered;
    EXPECT_EQ(entered.RunField(c.keys, true), ProgramRig::kReturned);
    // At most 28 bytes have been written by now, less than the 128-byte block that would be handed
    // over before the close.
    EXPECT_EQ(FileText(entered.rig_.machine, "T.REQ"), "");  // all still in the buffer
    // A second Run on the same rig finds the file still open, and the close brings the buffered
    // lines to the disk.
    EXPECT_EQ(entered.rig_.Run([] { request::CloseRequestFile(); }), ProgramRig::kReturned);
    EXPECT_EQ(FileText(entered.rig_.machine, "T.REQ"), "Request\r\nVoice: " + c.digits + "\r\n");
  }
}

// Blanks are spaces in the field's attribute, hiding the form's dot guide.
TEST_F(PhoneFieldTest, BlankedCellsTakeTheCurrentAttribute) {
  // The guide runs on past the field, so cells the field leaves alone can be told from those it
  // blanks.
  for (int column = 63; column <= 79; ++column) {
    const std::size_t cell = pc::CellOffset(column, 6);
    rig_.machine.Text()[cell] = 0xFA;  // "·"
    rig_.machine.Text()[cell + 1] = 0x08;
  }
  // Seven digits reach column 72; five backspaces leave "(12" and blank 66 to 72, the dash and
  // parenthesis included.
  EXPECT_EQ(RunField(Keys().Text("1234567").Back(5), false), pc::MemoryMachine::kOutOfKeys);
  EXPECT_EQ(Field(), "(12       \xFA\xFA\xFA\xFA");
  for (int column = 63; column <= 72; ++column) {
    EXPECT_EQ(rig_.machine.AttributeAt(column, 6), kFieldAttribute) << "column " << column;
  }
  // The cursor stood here after the seventh digit, but nothing was drawn, so the guide's attribute
  // remains.
  EXPECT_EQ(rig_.machine.AttributeAt(73, 6), 0x08);
}

TEST_F(PhoneFieldTest, TheLabelIsWhatTheCallerGives) {
  rig_.machine.Type("T\r12\r");
  EXPECT_EQ(rig_.Run([] {
    request::CreateRequestFile();
    request::PhoneField("Fax: ", 10, 20);
    request::CloseRequestFile();
  }),
            ProgramRig::kReturned);
  EXPECT_EQ(FileText(rig_.machine, "T.REQ"), "Request\r\nFax: 12\r\n");
  EXPECT_EQ(rig_.machine.TextAt(10, 20, 4), "(12 ");
}

}  // namespace
