// The DOS file services on the host's real file system, in a fresh directory of
// their own: what they create and replace, what they refuse, and the DOS error
// numbers of faults produced for real (resource limits in a forked child, links,
// directories and FIFOs in the file's place). Also the in-memory file system's
// own rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/memory_file_system.h"
#include "host/posix_file_system.h"
#include "request/request_script.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

using request_testing::Choice;
using request_testing::FormAnswers;
using request_testing::StartRequest;
using testing_support::kDown;
using testing_support::kSpace;

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Runs `child` in a forked process and returns its exit code, or -1 if it died
// of a signal. Limits lowered in the child stay there.
int InChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The host's file system with its descriptor table full at each create, for
// real: the table is filled right before the open and given back right after,
// so what follows the create has descriptors again. The sanitizer runtime checks
// a virtual call with a pipe of its own; a call made while descriptors are free
// leaves the check of the create answered from its cache. Lower the open-files
// limit first, or the filling takes long.
class NoFreeDescriptorAtCreate final : public pc::FileSystem {
 public:
  pc::DosError Create(std::string_view dos_name, pc::FileHandle& handle) override {
    host_.Close(-1);
    std::vector<int> taken;
    taken.reserve(1024);
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) taken.push_back(fd);
    const bool full = errno == EMFILE;
    const pc::DosError error = host_.Create(dos_name, handle);
    for (const int fd : taken) ::close(fd);
    return full ? error : kNotFull;
  }
  pc::DosError Write(pc::FileHandle handle, std::span<const std::uint8_t> bytes) override {
    return host_.Write(handle, bytes);
  }
  pc::DosError Close(pc::FileHandle handle) override { return host_.Close(handle); }

  static constexpr pc::DosError kNotFull = 91;

 private:
  pc::PosixFileSystem host_;
};

bool LowerOpenFilesLimit() {
  const rlimit limit{16, 16};
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/request-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
  }

  // Create, write the text in one go, close: the first error met, or 0.
  pc::DosError CreateAndWrite(std::string_view dos_name, std::string_view text) {
    pc::FileHandle handle = -1;
    if (const pc::DosError error = files_.Create(dos_name, handle)) return error;
    if (const pc::DosError error = files_.Write(handle, Bytes(text))) return error;
    return files_.Close(handle);
  }

  fs::path dir_;
  fs::path previous_;
  pc::PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, CreatesInTheCurrentDirectoryAndReplacesAnOldFile) {
  EXPECT_EQ(CreateAndWrite("NEW.REQ", "Request\r\n"), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "NEW.REQ"), "Request\r\n");
  WriteFile(dir_ / "OLD.REQ", std::string(1000, 'x'));
  EXPECT_EQ(CreateAndWrite("OLD.REQ", "short"), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "OLD.REQ"), "short");
  // Code page 437 in the name becomes its glyphs on disk; the contents stay bytes.
  EXPECT_EQ(CreateAndWrite("CAF\x90.REQ", "caf\x82"), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "CAF\u00C9.REQ"), "caf\x82");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
  EXPECT_EQ(CreateAndWrite("HOME\x7F.REQ", "x"), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "HOME\u2302.REQ"), "x") << "7Fh goes to disk as its glyph, not as a DEL";
}

TEST_F(PosixFileSystemTest, OnlyARegularFileIsWrittenThrough) {
  struct Case {
    const char* what;
    std::function<void()> setup;  // puts something in the place of X.REQ
    std::function<void()> check;  // that it is as it was
  };
  const std::vector<Case> cases = {
      {"symbolic link to a file",
       [&] {
         WriteFile(dir_ / "target", "keep me");
         fs::create_symlink("target", dir_ / "X.REQ");
       },
       [&] {
         EXPECT_EQ(ReadFile(dir_ / "target"), "keep me");
         EXPECT_TRUE(fs::is_symlink(dir_ / "X.REQ"));
       }},
      {"dangling symbolic link", [&] { fs::create_symlink("nowhere", dir_ / "X.REQ"); },
       [&] { EXPECT_FALSE(fs::exists(dir_ / "nowhere")); }},
      {"symbolic link to a directory",
       [&] {
         fs::create_directory(dir_ / "elsewhere");
         fs::create_directory_symlink("elsewhere", dir_ / "X.REQ");
       },
       [&] { EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere")); }},
      {"hard link to another file",
       [&] {
         WriteFile(dir_ / "target", "keep me");
         fs::create_hard_link(dir_ / "target", dir_ / "X.REQ");
       },
       [&] {
         EXPECT_EQ(ReadFile(dir_ / "target"), "keep me");
         EXPECT_EQ(fs::hard_link_count(dir_ / "X.REQ"), 2u);
       }},
      {"directory", [&] { fs::create_directory(dir_ / "X.REQ"); },
       [&] { EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / "X.REQ"))); }},
      // Opening a FIFO for writing would wait for a reader; it is never opened.
      {"FIFO", [&] { ASSERT_EQ(::mkfifo((dir_ / "X.REQ").c_str(), 0644), 0); },
       [&] { EXPECT_TRUE(fs::is_fifo(dir_ / "X.REQ")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_ / "X.REQ");
    c.setup();
    EXPECT_EQ(CreateAndWrite("X.REQ", "written"), pc::kDosAccessDenied);
    c.check();
    fs::remove_all(dir_ / "X.REQ");
    fs::remove_all(dir_ / "target");
    fs::remove_all(dir_ / "elsewhere");
  }
}

// Two runs in one folder that pick the same name: the later create is denied
// while the earlier run has the file open, and nothing of the earlier request
// is lost; once it is closed, the name may be replaced again.
TEST_F(PosixFileSystemTest, AFileAnotherRunHasOpenIsAccessDenied) {
  pc::FileHandle first = -1;
  ASSERT_EQ(files_.Create("SAME.REQ", first), pc::kDosOk);
  ASSERT_EQ(files_.Write(first, Bytes("first run\r\n")), pc::kDosOk);
  pc::PosixFileSystem second_run;
  pc::FileHandle second = -1;
  EXPECT_EQ(second_run.Create("SAME.REQ", second), pc::kDosAccessDenied);
  EXPECT_EQ(ReadFile(dir_ / "SAME.REQ"), "first run\r\n") << "not emptied by the denied create";
  ASSERT_EQ(files_.Write(first, Bytes("more\r\n")), pc::kDosOk);
  ASSERT_EQ(files_.Close(first), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "SAME.REQ"), "first run\r\nmore\r\n");
  EXPECT_EQ(CreateAndWrite("SAME.REQ", "later run"), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "SAME.REQ"), "later run");
}

TEST_F(PosixFileSystemTest, AFileARunInAnotherProcessHasOpenIsAccessDenied) {
  int created[2];
  int finish[2];
  ASSERT_EQ(::pipe(created), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t other_run = ::fork();
  if (other_run == 0) {
    pc::PosixFileSystem files;
    pc::FileHandle handle = -1;
    const char ok = files.Create("SAME.REQ", handle) == pc::kDosOk &&
                            files.Write(handle, Bytes("other run\r\n")) == pc::kDosOk
                        ? 'y'
                        : 'n';
    (void)!::write(created[1], &ok, 1);
    char go = 0;
    (void)!::read(finish[0], &go, 1);
    ::_exit(files.Close(handle));
  }
  char ok = 0;
  ASSERT_EQ(::read(created[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  EXPECT_EQ(CreateAndWrite("SAME.REQ", "this run"), pc::kDosAccessDenied);
  EXPECT_EQ(ReadFile(dir_ / "SAME.REQ"), "other run\r\n");
  ASSERT_EQ(::write(finish[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(other_run, &status, 0), other_run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(CreateAndWrite("SAME.REQ", "this run"), pc::kDosOk);
  EXPECT_EQ(ReadFile(dir_ / "SAME.REQ"), "this run");
  for (const int fd : {created[0], created[1], finish[0], finish[1]}) ::close(fd);
}

TEST_F(PosixFileSystemTest, AReadOnlyFileIsAccessDenied) {
  WriteFile(dir_ / "RO.REQ", "old");
  fs::permissions(dir_ / "RO.REQ", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_, fs::perms::all);
  // Root may write any file, so the attempt is made as nobody.
  const int code = InChild([] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 90;
    pc::PosixFileSystem files;
    pc::FileHandle handle = -1;
    return files.Create("RO.REQ", handle);
  });
  EXPECT_EQ(code, pc::kDosAccessDenied);
  EXPECT_EQ(ReadFile(dir_ / "RO.REQ"), "old");
}

TEST_F(PosixFileSystemTest, AMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(CreateAndWrite("nodir/X.REQ", "x"), pc::kDosPathNotFound);
  WriteFile(dir_ / "plain", "");
  EXPECT_EQ(CreateAndWrite("plain/X.REQ", "x"), pc::kDosPathNotFound);
  EXPECT_FALSE(fs::exists(dir_ / "nodir"));
}

TEST_F(PosixFileSystemTest, NoFreeHandleIsTooManyOpenFiles) {
  const int code = InChild([] {
    if (!LowerOpenFilesLimit()) return 90;
    NoFreeDescriptorAtCreate files;
    pc::FileHandle handle = -1;
    return files.Create("LIMIT.REQ", handle);
  });
  EXPECT_EQ(code, pc::kDosTooManyOpenFiles);
  EXPECT_FALSE(fs::exists(dir_ / "LIMIT.REQ"));
}

// A file that may grow no further takes what fits and refuses the rest: a short
// write, which is disk full. SIGXFSZ must not end the process.
TEST_F(PosixFileSystemTest, AFileSizeLimitGivesAShortWrite) {
  struct Case {
    rlim_t limit;
    std::size_t stored;
  };
  for (const Case& c : {Case{200, 200}, Case{128, 128}}) {
    SCOPED_TRACE(c.limit);
    fs::remove(dir_ / "BIG.REQ");
    const int code = InChild([&] {
      pc::PosixFileSystem files;
      const rlimit limit{c.limit, c.limit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
      pc::FileHandle handle = -1;
      if (files.Create("BIG.REQ", handle) != pc::kDosOk) return 91;
      const std::string block(128, 'b');
      if (files.Write(handle, Bytes(block)) != pc::kDosOk) return 92;
      return files.Write(handle, Bytes(block));
    });
    EXPECT_EQ(code, pc::kDosDiskFull);
    EXPECT_EQ(fs::file_size(dir_ / "BIG.REQ"), c.stored);
  }
}

TEST(DosErrorTest, FaultsThatCannotBeMadeHereStillHaveTheirNumbers) {
  struct Case {
    int error_number;
    bool on_write;
    pc::DosError expected;
  };
  const std::vector<Case> cases = {
      {EROFS, false, pc::kDosWriteProtected}, {EROFS, true, pc::kDosWriteProtected},
      {EIO, true, pc::kDosWriteFault},        {EIO, false, pc::kDosGeneralFailure},
      {ENOSPC, true, pc::kDosDiskFull},       {EDQUOT, true, pc::kDosDiskFull},
      {ENFILE, false, pc::kDosTooManyOpenFiles},
      {EINVAL, false, pc::kDosGeneralFailure}, {EBADF, true, pc::kDosGeneralFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error_number);
    EXPECT_EQ(pc::DosErrorFromErrno(c.error_number, c.on_write), c.expected);
  }
}

// --- Whole sessions of the program writing its request file to this directory.

const std::string& kExampleFile = request_testing::kExampleVgaRequest;

TEST_F(PosixFileSystemTest, ASessionWritesTheRequestFileHere) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "replacing a longer file" : "a new file");
    if (existing) WriteFile(dir_ / "EXAMPLE.REQ", std::string(4000, '#'));
    pc::MemoryMachine machine(files_);
    StartRequest(machine, Choice::kVga);
    machine.Press(kDown).Press(kSpace);
    EXPECT_EQ(testing_support::RunSession(machine), 0);
    EXPECT_EQ(ReadFile(dir_ / "EXAMPLE.REQ"), kExampleFile);
  }
  FormAnswers answers;
  answers.name = "\x8E\x99";  // "ÄÖ"
  pc::MemoryMachine machine(files_);
  StartRequest(machine, Choice::kAnsi, answers);
  EXPECT_EQ(testing_support::RunSession(machine), 0);
  EXPECT_EQ(ReadFile(dir_ / "\u00C4\u00D6.REQ"), kExampleFile.substr(0, kExampleFile.size() - 18));
}

TEST_F(PosixFileSystemTest, ASessionReportsRealFaultsAndEndsWithTheirNumbers) {
  struct Case {
    const char* what;
    std::function<bool()> in_child;  // lowers a limit; false if it could not
    bool no_free_descriptor;         // at the create
    std::function<void()> setup;
    int exit_code;
    std::string on_disk;  // "-" for no file
  };
  FormAnswers long_answers;
  long_answers.board = std::string(126, 'b');
  long_answers.handle = std::string(126, 'h');
  const std::vector<Case> cases = {
      {"no free handle", LowerOpenFilesLimit, true, [] {}, 4, "-"},
      {"a symbolic link in the place", [] { return true; }, false,
       [&] { fs::create_symlink("target", dir_ / "EXAMPLE.REQ"); }, 5, "-"},
      {"the file may grow to 128 bytes",
       [] {
         const rlimit limit{128, 128};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       false, [] {}, 101, ("Request\r\nBoard or Group Name : " + std::string(126, 'b')).substr(0, 128)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(dir_ / "EXAMPLE.REQ");
    c.setup();
    const int code = InChild([&] {
      pc::PosixFileSystem host;
      NoFreeDescriptorAtCreate crowded;
      pc::FileSystem& files = c.no_free_descriptor ? static_cast<pc::FileSystem&>(crowded) : host;
      if (!c.in_child()) return 90;
      pc::MemoryMachine machine(files);
      StartRequest(machine, Choice::kAnsi, long_answers);
      const int exit_code = testing_support::RunSession(machine);
      char expected[40];
      std::snprintf(expected, sizeof expected, "Runtime error %03d at ", exit_code);
      // The report and nothing else on standard output, its place in upper-case hex.
      const std::string& out = machine.StandardOutput();
      const bool report_ok = out.size() == 33 && out.rfind(expected, 0) == 0 && out[25] == ':' &&
                             out.substr(30) == ".\r\n";
      return report_ok ? exit_code : 99;
    });
    EXPECT_EQ(code, c.exit_code);
    if (c.on_disk == "-") {
      EXPECT_FALSE(fs::exists(dir_ / "EXAMPLE.REQ"));
    } else {
      EXPECT_EQ(ReadFile(dir_ / "EXAMPLE.REQ"), c.on_disk);
    }
    fs::remove(dir_ / "EXAMPLE.REQ");
  }
  EXPECT_FALSE(fs::exists(dir_ / "target"));
}

// --- The in-memory file system that the other tests run on.

TEST(MemoryFileSystemTest, HasOneFlatDirectoryAndInjectsFaultsAsTold) {
  pc::MemoryFileSystem files;
  pc::FileHandle handle = -1;
  EXPECT_EQ(files.Create("sub/X.REQ", handle), pc::kDosPathNotFound);
  files.FailCreate(5);
  EXPECT_EQ(files.Create("A.REQ", handle), pc::kDosAccessDenied);
  EXPECT_FALSE(files.Exists("A.REQ"));
  ASSERT_EQ(files.Create("A.REQ", handle), pc::kDosOk);  // only the next create fails

  files.FailWritesBeyond(10, pc::kDosDiskFull);
  EXPECT_EQ(files.Write(handle, Bytes("12345678")), pc::kDosOk);
  EXPECT_EQ(files.Write(handle, Bytes("abcd")), pc::kDosDiskFull);  // two of four stored
  EXPECT_EQ(files.Contents("A.REQ"), "12345678ab");
  files.FailWritesBeyond(10, pc::kDosWriteFault);
  EXPECT_EQ(files.Write(handle, Bytes("z")), pc::kDosWriteFault);
  EXPECT_EQ(files.Contents("A.REQ"), "12345678ab");

  files.FailClose(pc::kDosGeneralFailure);
  EXPECT_EQ(files.Close(handle), pc::kDosGeneralFailure);
  EXPECT_TRUE(files.IsOpen("A.REQ"));
  EXPECT_EQ(files.Log(), "create sub/X.REQ\ncreate A.REQ\ncreate A.REQ\nwrite 8\nwrite 4\nwrite 1\nclose");
}

}  // namespace
