// What the end line says of the request, watched at the file services: in the
// current folder, the name written or the part left; in a spool, the name it
// was filed under. A signal's line is told each change at once.
#include "door/filing_watch.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/signal_end_line.h"
#include "pc/memory_file_system.h"

namespace {

namespace fs = std::filesystem;
using door::Log;

std::string FieldsText(const door::FilingWatch& watch) {
  const std::array<Log::Field, 2> fields = watch.RequestFields();
  return Log::EventText("", std::span<const Log::Field>(fields));
}

// What a signal's line would say now, after its header and reason.
std::string SignalLineTail() {
  std::array<char, 2048> line{};
  const std::string text(line.data(), door::signal_end::LineInto(line, 0, SIGTERM));
  const std::string after = "signal=SIGTERM";
  return text.substr(text.find(after) + after.size(), text.size() - text.find(after) - after.size() - 1);
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct WatchCase {
  const char* what;
  std::function<void(pc::MemoryFileSystem&)> fault;
  bool close;
  std::string expected;
};

TEST(FilingWatchTest, InTheCurrentFolderTheNameWrittenOrThePartLeft) {
  const WatchCase cases[] = {
      {"written whole", [](pc::MemoryFileSystem&) {}, true, " written=ART.REQ"},
      {"still being written", [](pc::MemoryFileSystem&) {}, false, " filed=no unfinished=ART.REQ"},
      {"a close that failed", [](pc::MemoryFileSystem& files) { files.FailClose(pc::kDosGeneralFailure); }, true,
       " filed=no unfinished=ART.REQ"},
      {"a create that failed", [](pc::MemoryFileSystem& files) { files.FailCreate(pc::kDosAccessDenied); }, true,
       " filed=no"},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Log no_log("", 0);
    door::signal_end::Prepare(no_log);
    pc::MemoryFileSystem files;
    door::FilingWatch watch(files, nullptr);
    EXPECT_EQ(FieldsText(watch), " filed=no");
    c.fault(files);
    pc::FileHandle handle = -1;
    if (watch.Create("ART.REQ", handle) == pc::kDosOk) {
      EXPECT_EQ(watch.Write(handle, Bytes("Request\r\n")), pc::kDosOk);
      if (c.close) watch.Close(handle);
    }
    EXPECT_EQ(FieldsText(watch), c.expected);
    EXPECT_EQ(SignalLineTail(), c.expected) << "the signal's line was not told";
  }
}

// The name on the disk, code page 437 made UTF-8 as the host file systems make it.
TEST(FilingWatchTest, TheNameIsTheOneOnTheDisk) {
  pc::MemoryFileSystem files;
  door::FilingWatch watch(files, nullptr);
  pc::FileHandle handle = -1;
  ASSERT_EQ(watch.Create("CAF\x90.REQ", handle), pc::kDosOk);
  ASSERT_EQ(watch.Close(handle), pc::kDosOk);
  EXPECT_TRUE(files.Exists("CAF\u00C9.REQ"));
  EXPECT_EQ(FieldsText(watch), " written=CAF\u00C9.REQ");
}

std::time_t FixedClock() { return 1'798'761'599; }  // 2026-12-31 23:59:59 UTC

TEST(FilingWatchTest, InASpoolTheNameFiledUnderAndNothingOfAPart) {
  const fs::path spool = fs::path(testing::TempDir()) / "filing-watch-spool";
  fs::remove_all(spool);
  fs::create_directories(spool);
  pc::SpoolFileSystem files(spool.string(), 4, FixedClock);
  door::FilingWatch watch(files, &files);
  pc::FileHandle handle = -1;
  ASSERT_EQ(watch.Create("ART.REQ", handle), pc::kDosOk);
  EXPECT_EQ(FieldsText(watch), " filed=no") << "a part made in a spool is thrown away, never left";
  ASSERT_EQ(watch.Close(handle), pc::kDosOk);
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(spool)) entries.push_back(entry.path().filename().string());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_TRUE(entries[0].ends_with("-n4-ART.REQ")) << entries[0];
  EXPECT_EQ(FieldsText(watch), " filed=" + entries[0]);
  EXPECT_EQ(SignalLineTail(), " filed=" + entries[0]);
  fs::remove_all(spool);
}

}  // namespace
