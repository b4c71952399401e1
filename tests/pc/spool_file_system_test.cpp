// The board's spool folder: a request is filed there whole and only once it
// was closed in order; anything else leaves nothing behind, in the spool or in
// a working folder; and a filed name never replaces another, whether two nodes
// or two processes file the same name in the same second.
#include "host/spool_file_system.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "request/request_script.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;

using request_testing::Choice;
using request_testing::FormAnswers;
using request_testing::StartRequest;
using testing_support::kDown;
using testing_support::kSpace;

// 2026-12-22 11:38:45 in the test's time zone, UTC.
std::time_t FixedClock() { return 1797939525; }
constexpr std::string_view kFiledPrefix = "20261222-113845-";

using testing_support::Bytes;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Every entry of the folder, dot entries too, sorted.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `child` in a forked process: its exit code, or 128 + the signal it died of.
int InChild(const std::function<int()>& child) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(child());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The VGA example up to its last key: RIP.
void ScriptVgaRequest(pc::MemoryMachine& machine, const FormAnswers& answers = {}) {
  StartRequest(machine, Choice::kVga, answers);
  machine.Press(kDown).Press(kSpace);
}

// Answers long enough that the file takes several 128-byte blocks.
FormAnswers LongAnswers() {
  FormAnswers answers;
  answers.board = std::string(60, 'b');
  answers.info = std::vector<std::string>(7, std::string(60, 'i'));
  answers.handle = std::string(30, 'h');
  return answers;
}

// What the request file holds after the same script on the in-memory files.
std::string RequestFileFromMemory(const FormAnswers& answers) {
  pc::MemoryMachine machine;
  ScriptVgaRequest(machine, answers);
  EXPECT_EQ(testing_support::RunSession(machine), 0);
  return machine.MemoryFiles().Contents(answers.name + ".REQ").value_or("<none>");
}

class SpoolFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    char pattern[] = "/tmp/request-spool-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    spool_ = root_ / "spool";
    fs::create_directory(spool_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Create, write, close on the given files: the first error met, or 0.
  static pc::DosError CreateWriteClose(pc::FileSystem& files, std::string_view dos_name, std::string_view text) {
    pc::FileHandle handle = -1;
    if (const pc::DosError error = files.Create(dos_name, handle)) return error;
    if (const pc::DosError error = files.Write(handle, Bytes(text))) return error;
    return files.Close(handle);
  }

  fs::path root_;
  fs::path spool_;
};

TEST_F(SpoolFileSystemTest, AWholeRequestIsFiledOnceUnderItsOwnName) {
  const FormAnswers answers = LongAnswers();
  const std::string expected = RequestFileFromMemory(answers);
  ASSERT_GT(expected.size(), 3 * 128u);
  {
    pc::SpoolFileSystem files(spool_.string(), 3, FixedClock);
    pc::MemoryMachine machine(files);
    ScriptVgaRequest(machine, answers);
    // Until the close nothing is in the spool but this run's working folder.
    std::vector<std::string> filed_before_close;
    machine.OnWait([&](const pc::MemoryMachine&) {
      for (const std::string& name : Entries(spool_)) {
        if (name.rfind(".work-", 0) != 0) filed_before_close.push_back(name);
      }
    });

    // As the door runs a session with a spool: told that the request is filed.
    EXPECT_EQ(testing_support::RunSession(machine, {.filed_on_board = true}), 0);

    EXPECT_TRUE(machine.ScriptFinished());
    EXPECT_EQ(filed_before_close, std::vector<std::string>{});
    EXPECT_EQ(testing_support::RowAsUtf8(machine, 4).substr(0, 57),
              "Your request has been filed on this board as: EXAMPLE.REQ");
    EXPECT_EQ(testing_support::RowAsUtf8(machine, 5).substr(0, 52),
              "No need to U/L it: the QUORX crew will find it here.");
    // Filed and the working folder gone while the file system still lives.
    EXPECT_EQ(Entries(spool_), std::vector<std::string>{std::string(kFiledPrefix) + "n3-EXAMPLE.REQ"});
  }
  EXPECT_EQ(ReadFile(spool_ / (std::string(kFiledPrefix) + "n3-EXAMPLE.REQ")), expected);
  EXPECT_EQ(Entries(root_), std::vector<std::string>{"spool"});
}

TEST_F(SpoolFileSystemTest, WritesInAPrivateWorkingFolderOfTheRun) {
  pc::SpoolFileSystem files(spool_.string(), 7, FixedClock);
  EXPECT_EQ(Entries(spool_), std::vector<std::string>{}) << "nothing before the first create";
  pc::FileHandle handle = -1;
  ASSERT_EQ(files.Create("CAF\x90.REQ", handle), pc::kDosOk);
  ASSERT_EQ(files.Write(handle, Bytes("caf\x82")), pc::kDosOk);

  const std::vector<std::string> entries = Entries(spool_);
  ASSERT_EQ(entries.size(), 1u);
  const fs::path work = spool_ / entries[0];
  EXPECT_EQ(entries[0].rfind(".work-", 0), 0u) << entries[0];
  struct stat info {};
  ASSERT_EQ(::lstat(work.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(Entries(work), std::vector<std::string>{"CAF\u00C9.REQ"});

  // Handles it never gave out are DOS's invalid handle.
  EXPECT_EQ(files.Write(handle + 100, Bytes("x")), 6);
  EXPECT_EQ(files.Close(handle + 100), 6);

  EXPECT_EQ(files.LastFiledName(), "") << "nothing filed yet";
  ASSERT_EQ(files.Close(handle), pc::kDosOk);
  EXPECT_EQ(Entries(spool_), std::vector<std::string>{"20261222-113845-n7-CAF\u00C9.REQ"});
  EXPECT_EQ(files.LastFiledName(), "20261222-113845-n7-CAF\u00C9.REQ") << "what the log tells the sysop";
  EXPECT_EQ(ReadFile(spool_ / "20261222-113845-n7-CAF\u00C9.REQ"), "caf\x82");
  EXPECT_EQ(files.Close(handle), 6) << "closed once";
}

TEST_F(SpoolFileSystemTest, ARunThatDoesNotEndInOrderFilesNothingAndLeavesNothing) {
  struct Case {
    const char* what;
    std::function<bool()> in_child;  // false if the fault could not be set up
    std::function<void(pc::MemoryMachine&)> script;
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"Ctrl-Break at the last question", [] { return true; },
       [](pc::MemoryMachine& machine) {
         StartRequest(machine, Choice::kVga, LongAnswers());
         machine.PressBreak();
       },
       255},
      {"a write that fails once 128 bytes are on the disk",
       [] {
         const rlimit limit{128, 128};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       [](pc::MemoryMachine& machine) { ScriptVgaRequest(machine, LongAnswers()); }, 101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In a child, so that the lowered limit stays there.
    const int code = InChild([&] {
      pc::SpoolFileSystem files(spool_.string(), 1, FixedClock);
      if (!c.in_child()) return 90;
      pc::MemoryMachine machine(files);
      c.script(machine);
      const int exit_code = testing_support::RunSession(machine);
      // The session is over, the file system not yet: the request is still in
      // the working folder, until the file system goes.
      const std::vector<std::string> entries = Entries(spool_);
      const bool in_working_folder = entries.size() == 1 && entries[0].rfind(".work-", 0) == 0 &&
                                     Entries(spool_ / entries[0]) == std::vector<std::string>{"EXAMPLE.REQ"};
      return in_working_folder ? exit_code : 91;
    });
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(Entries(spool_), std::vector<std::string>{});
  }
}

// The way the program's own signal handlers end it: clean up, then the signal
// again with its default action, which runs no destructor.
void DiscardAndDie(int signal_number) {
  pc::SpoolFileSystem::DiscardUnfiledInSignal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

TEST_F(SpoolFileSystemTest, ASignalHandlerDiscardsTheUnfiledRequest) {
  const int code = InChild([&] {
    pc::SpoolFileSystem files(spool_.string(), 1, FixedClock);
    std::signal(SIGTERM, DiscardAndDie);
    pc::FileHandle handle = -1;
    if (files.Create("EXAMPLE.REQ", handle) != pc::kDosOk) return 90;
    if (files.Write(handle, Bytes("Request\r\n")) != pc::kDosOk) return 91;
    if (Entries(spool_).size() != 1) return 92;
    ::kill(::getpid(), SIGTERM);
    return 93;
  });
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_EQ(Entries(spool_), std::vector<std::string>{});
}

TEST_F(SpoolFileSystemTest, TwoNodesFilingOneNameInOneSecondBothKeepTheirRequests) {
  struct Case {
    unsigned node_a;
    unsigned node_b;
    std::vector<std::string> filed;
  };
  const std::vector<Case> cases = {
      {1, 2, {"20261222-113845-n1-EXAMPLE.REQ", "20261222-113845-n2-EXAMPLE.REQ"}},
      // Two callers on a board that gives every door node 1.
      {1, 1, {"20261222-113845-n1-EXAMPLE.REQ", "20261222-113845-n1.2-EXAMPLE.REQ"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("nodes " + std::to_string(c.node_a) + " and " + std::to_string(c.node_b));
    fs::remove_all(spool_);
    fs::create_directory(spool_);
    pc::SpoolFileSystem a(spool_.string(), c.node_a, FixedClock);
    pc::SpoolFileSystem b(spool_.string(), c.node_b, FixedClock);
    const std::string text_a(1000, 'a');
    const std::string text_b(700, 'b');
    pc::FileHandle handle_a = -1;
    pc::FileHandle handle_b = -1;
    ASSERT_EQ(a.Create("EXAMPLE.REQ", handle_a), pc::kDosOk);
    ASSERT_EQ(b.Create("EXAMPLE.REQ", handle_b), pc::kDosOk);
    ASSERT_EQ(a.Write(handle_a, Bytes(text_a)), pc::kDosOk);
    ASSERT_EQ(b.Write(handle_b, Bytes(text_b)), pc::kDosOk);
    ASSERT_EQ(a.Close(handle_a), pc::kDosOk);
    ASSERT_EQ(b.Close(handle_b), pc::kDosOk);

    EXPECT_EQ(Entries(spool_), c.filed);
    EXPECT_EQ(ReadFile(spool_ / c.filed[0]), text_a);
    EXPECT_EQ(ReadFile(spool_ / c.filed[1]), text_b);
  }
}

TEST_F(SpoolFileSystemTest, TwoProcessesClosingAtOnceBothFileTheirWholeRequests) {
  constexpr int kRounds = 10;
  constexpr int kProcesses = 2;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(spool_);
    fs::create_directory(spool_);
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        // One node for both, so that only the numbered names keep them apart.
        pc::SpoolFileSystem files(spool_.string(), 4, FixedClock);
        pc::FileHandle handle = -1;
        const std::string text(5000 + 1000 * process, static_cast<char>('A' + process));
        if (files.Create("EXAMPLE.REQ", handle) != pc::kDosOk) ::_exit(90);
        if (files.Write(handle, Bytes(text)) != pc::kDosOk) ::_exit(91);
        char byte;
        (void)::read(go[0], &byte, 1);  // both closes start when the parent lets go
        ::_exit(files.Close(handle));
      }
      children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);
    for (const pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }

    const std::vector<std::string> filed = Entries(spool_);
    ASSERT_EQ(filed, (std::vector<std::string>{"20261222-113845-n4-EXAMPLE.REQ", "20261222-113845-n4.2-EXAMPLE.REQ"}));
    // Whole, each its own: the two contents, in whichever order they won.
    std::vector<std::string> contents = {ReadFile(spool_ / filed[0]), ReadFile(spool_ / filed[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{std::string(5000, 'A'), std::string(6000, 'B')}));
  }
}

TEST_F(SpoolFileSystemTest, NothingInTheSpoolIsEverReplaced) {
  const std::string first = "20261222-113845-n3-EXAMPLE.REQ";
  const std::string second = "20261222-113845-n3.2-EXAMPLE.REQ";
  const std::string third = "20261222-113845-n3.3-EXAMPLE.REQ";
  WriteFile(spool_ / first, "an earlier caller's request");
  // A link in the next place, to a file outside: neither may change.
  WriteFile(root_ / "outside", "outside");
  fs::create_symlink(root_ / "outside", spool_ / second);

  pc::SpoolFileSystem files(spool_.string(), 3, FixedClock);
  ASSERT_EQ(CreateWriteClose(files, "EXAMPLE.REQ", "this caller's"), pc::kDosOk);

  EXPECT_EQ(Entries(spool_), (std::vector<std::string>{first, second, third}));
  EXPECT_EQ(ReadFile(spool_ / first), "an earlier caller's request");
  EXPECT_TRUE(fs::is_symlink(spool_ / second));
  EXPECT_EQ(ReadFile(root_ / "outside"), "outside");
  EXPECT_EQ(ReadFile(spool_ / third), "this caller's");
  EXPECT_EQ(files.LastFiledName(), third) << "the name it took, not the first it tried";
}

TEST_F(SpoolFileSystemTest, ASpoolThatCannotBeUsedIsADosError) {
  WriteFile(root_ / "a-file", "");
  struct Case {
    const char* what;
    std::string dir;
    std::string dos_name;
    pc::DosError error;
  };
  const std::vector<Case> cases = {
      {"a missing folder", (root_ / "missing").string(), "EXAMPLE.REQ", pc::kDosPathNotFound},
      {"a file in the folder's place", (root_ / "a-file").string(), "EXAMPLE.REQ", pc::kDosPathNotFound},
      {"no folder named", "", "EXAMPLE.REQ", pc::kDosPathNotFound},
      {"a name that leaves the folder", spool_.string(), "../EXAMPLE.REQ", pc::kDosPathNotFound},
      {"an empty name", spool_.string(), "", pc::kDosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::SpoolFileSystem files(c.dir, 1, FixedClock);
    pc::FileHandle handle = -1;
    EXPECT_EQ(files.Create(c.dos_name, handle), c.error);
    EXPECT_EQ(Entries(spool_), std::vector<std::string>{}) << "no working folder stays behind";
  }
  // And a session on it ends with that number, as with the current folder.
  pc::SpoolFileSystem files((root_ / "missing").string(), 1, FixedClock);
  pc::MemoryMachine machine(files);
  ScriptVgaRequest(machine);
  EXPECT_EQ(testing_support::RunSession(machine), pc::kDosPathNotFound);
  EXPECT_EQ(Entries(root_), (std::vector<std::string>{"a-file", "spool"}));
}

// Before a caller is let in, the folder is tried as a request would use it;
// a read-only one is mounted in a mount namespace of a child's own (root only).
TEST_F(SpoolFileSystemTest, AFolderThatCannotTakeRequestsIsFoundBeforeAnyIs) {
  WriteFile(root_ / "a-file", "");
  struct Case {
    const char* what;
    std::string dir;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"a usable folder", spool_.string(), ""},
      {"a missing folder", (root_ / "missing").string(), "does not exist"},
      {"a file in the folder's place", (root_ / "a-file").string(), "is not a folder"},
      {"a path through a file", (root_ / "a-file" / "spool").string(), "is not a folder"},
      // A folder of the kernel's, which takes no new entry whoever asks.
      {"a folder of /proc", "/proc/self", "cannot be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pc::SpoolFileSystem::ProblemWith(c.dir), c.problem);
    EXPECT_EQ(Entries(spool_), std::vector<std::string>{}) << "the trial left something behind";
  }
  const int read_only = InChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("spool-trial", spool_.c_str(), "tmpfs", MS_RDONLY, "size=16k") != 0) {
      return 77;
    }
    return pc::SpoolFileSystem::ProblemWith(spool_.string()) == "cannot be written" ? 0 : 1;
  });
  if (read_only == 77) GTEST_SKIP() << "no mount namespace of our own to make a read-only folder in";
  EXPECT_EQ(read_only, 0) << "a read-only folder was taken for a usable one";
}

}  // namespace
