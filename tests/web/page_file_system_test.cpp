/*
 * Checks the one-file disk that gathers what a DOS program writes and hands it to a
 * RequestReceiver when the file is closed. The fixture tests call Create, Write and Close directly
 * and look at the DOS result codes and at what the receiver recorded. The session tests put the
 * same disk under a MemoryMachine, queue the keystrokes and run the program to its end, so that
 * the file's bytes, the closing screen and the exit code are checked together.
 */
#include "web/page_file_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/memory_machine.h"
#include "request/request_script.h"
#include "support/files.h"

namespace {

using testing_support::Bytes;

struct Handed {
  std::string name;
  std::string bytes;
};

class RecordingReceiver final : public web::RequestReceiver {
 public:
  void RequestClosed(std::string_view host_name, std::span<const std::uint8_t> bytes) override {
    // The name and bytes arrive as views, so they are copied here to stay valid after the call.
    handed.push_back({std::string(host_name), std::string(bytes.begin(), bytes.end())});
  }
  std::vector<Handed> handed;
};

class PageFileSystemTest : public ::testing::Test {
 protected:
  // Declared before `files`, which calls it at each close: members are built in this order and
  // destroyed in reverse, so the receiver outlives its user.
  RecordingReceiver receiver;
  web::PageFileSystem files{receiver};
  pc::FileHandle handle = -1;
};

TEST_F(PageFileSystemTest, TheRequestIsHandedOverOnceWhenClosed) {
  ASSERT_EQ(files.Create("EXAMPLE.REQ", handle), pc::kDosOk);
  EXPECT_EQ(files.Write(handle, Bytes("Request\r\n")), pc::kDosOk);
  EXPECT_EQ(files.Write(handle, Bytes("Voice: 555\r\n")), pc::kDosOk);
  EXPECT_TRUE(receiver.handed.empty()) << "nothing goes to the page before the close";
  EXPECT_TRUE(files.IsOpen());
  EXPECT_EQ(files.Close(handle), pc::kDosOk);
  ASSERT_EQ(receiver.handed.size(), 1u);
  EXPECT_EQ(receiver.handed[0].name, "EXAMPLE.REQ");
  EXPECT_EQ(receiver.handed[0].bytes, "Request\r\nVoice: 555\r\n");
  EXPECT_FALSE(files.IsOpen());
  // The handle keeps its old number after the close, yet no longer names an open file.
  EXPECT_EQ(files.Close(handle), pc::kDosAccessDenied) << "a second close of the same file";
  EXPECT_EQ(receiver.handed.size(), 1u);
}

TEST_F(PageFileSystemTest, ANameBeyondAsciiIsHandedOverInUtf8) {
  // 0x82 is é in code page 437, which is C3 A9 in UTF-8. The escape ends at the dot, which is no
  // hex digit.
  ASSERT_EQ(files.Create("CAF\x82.REQ", handle), pc::kDosOk);
  ASSERT_EQ(files.Close(handle), pc::kDosOk);
  ASSERT_EQ(receiver.handed.size(), 1u);
  EXPECT_EQ(receiver.handed[0].name, "CAF\xC3\xA9.REQ");
}

TEST_F(PageFileSystemTest, ACreateAfterACloseStartsAnEmptyFile) {
  ASSERT_EQ(files.Create("ONE.REQ", handle), pc::kDosOk);
  ASSERT_EQ(files.Write(handle, Bytes("first")), pc::kDosOk);
  ASSERT_EQ(files.Close(handle), pc::kDosOk);
  ASSERT_EQ(files.Create("TWO.REQ", handle), pc::kDosOk);
  // Shorter than the first file's "first", so leftover bytes would show whether the new data was
  // appended or written over the old.
  ASSERT_EQ(files.Write(handle, Bytes("2")), pc::kDosOk);
  ASSERT_EQ(files.Close(handle), pc::kDosOk);
  ASSERT_EQ(receiver.handed.size(), 2u);
  EXPECT_EQ(receiver.handed[1].name, "TWO.REQ");
  EXPECT_EQ(receiver.handed[1].bytes, "2");
}

TEST_F(PageFileSystemTest, RefusalsAsDosGivesThem) {
  EXPECT_EQ(files.Create("", handle), pc::kDosPathNotFound);
  EXPECT_EQ(files.Create("SUB/NAME.REQ", handle), pc::kDosPathNotFound);
  // One character over the longest name allowed.
  EXPECT_EQ(files.Create(std::string(pc::kMaxDosName + 1, 'A'), handle), pc::kDosPathNotFound);
  EXPECT_EQ(files.Write(5, Bytes("x")), pc::kDosAccessDenied) << "a write with no file open";
  ASSERT_EQ(files.Create("OPEN.REQ", handle), pc::kDosOk);
  pc::FileHandle second = -1;
  // One file may be open at a time; the refused Create must leave the first one open.
  EXPECT_EQ(files.Create("MORE.REQ", second), pc::kDosTooManyOpenFiles);
  // A neighbouring number stands for a handle that was never given out while another file is open.
  EXPECT_EQ(files.Write(handle + 1, Bytes("x")), pc::kDosAccessDenied);
  EXPECT_EQ(files.Close(handle + 1), pc::kDosAccessDenied);
  EXPECT_TRUE(receiver.handed.empty());
}

TEST_F(PageFileSystemTest, AFullDiskKeepsWhatFitted) {
  ASSERT_EQ(files.Create("BIG.REQ", handle), pc::kDosOk);
  // Leaves room for exactly three bytes. Of "12345" the disk keeps "123", which is why the last
  // byte is '3' although the write reports a full disk; the next write finds no room at all.
  const std::string block(web::PageFileSystem::kMaxFileBytes - 3, 'x');
  ASSERT_EQ(files.Write(handle, Bytes(block)), pc::kDosOk);
  EXPECT_EQ(files.Write(handle, Bytes("12345")), pc::kDosDiskFull);
  EXPECT_EQ(files.Contents().size(), web::PageFileSystem::kMaxFileBytes);
  EXPECT_EQ(files.Contents().back(), '3');
  EXPECT_EQ(files.Write(handle, Bytes("6")), pc::kDosDiskFull);
}

// Whole sessions on this disk: the file the page gets is the one the terminal
// edition leaves on its disk, and the closing screen tells where it went, as
// each session was told (a session after one that filed its request is told
// afresh).
TEST(PageFileSystemSessionTest, AFinishedRequestReachesThePageAndTheClosingScreenSaysWhere) {
  // The receiver, disk and machine are new in each round, so anything the third round still knew
  // of the second would have to be kept outside them.
  for (const bool to_host : {false, true, false}) {
    SCOPED_TRACE(to_host ? "the page files it" : "the caller downloads it");
    RecordingReceiver receiver;
    web::PageFileSystem files(receiver);
    pc::MemoryMachine machine(files);
    request_testing::StartRequest(machine, request_testing::Choice::kVga);
    // Keys are queued before the session starts; RunSession then consumes them.
    machine.Press(testing_support::kDown).Press(testing_support::kSpace);
    std::vector<std::string> closing_rows;
    machine.OnWait([&closing_rows](const pc::MemoryMachine& shown) {
      // Each wait replaces the rows of the one before, so after the session they hold the last
      // screen on which the program waited.
      closing_rows.clear();
      for (int row = 1; row <= pc::kRows; ++row) closing_rows.push_back(shown.RowText(row));
    });
    ASSERT_EQ(testing_support::RunSession(machine, {.filed_on_board = to_host}), 0);
    ASSERT_EQ(receiver.handed.size(), 1u);
    EXPECT_EQ(receiver.handed[0].name, "EXAMPLE.REQ");
    EXPECT_EQ(receiver.handed[0].bytes, request_testing::kExampleVgaRequest);
    std::string screen;
    for (const std::string& row : closing_rows) screen += row + "\n";
    // Tested both ways: the phrase must be there when the page files the request and absent when
    // the caller downloads it. Rows are joined by newlines, so it is found only within a single
    // row.
    EXPECT_EQ(screen.find("has been filed") != std::string::npos, to_host) << screen;
  }
}

TEST(PageFileSystemSessionTest, CtrlCInAFormHandsNothingOver) {
  RecordingReceiver receiver;
  web::PageFileSystem files(receiver);
  pc::MemoryMachine machine(files);
  request_testing::ChooseCategory(machine, request_testing::Choice::kAnsi);
  // Two answers are entered before the break, so the session ends with work under way: exit code
  // 255 and no file for the page.
  machine.Type("EXAMPLE\rExample Board\r").PressBreak();
  EXPECT_EQ(testing_support::RunSession(machine), 255);
  EXPECT_TRUE(receiver.handed.empty());
}

}  // namespace
