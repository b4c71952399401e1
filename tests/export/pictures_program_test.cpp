// plovendarquistrel-pictures as `make pictures` and a user run it: its
// command line, its exit codes, and the files it leaves in the folder.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The arguments reach the shell unquoted, so "one two" arrives as two arguments and an empty
// string as none. Both output streams go to files named after the process id, which are read back
// and then removed.
Outcome RunPictures(const std::string& arguments) {
  const std::string stem = testing::TempDir() + "/pictures-" + std::to_string(getpid());
  const std::string command = std::string(PLOVENDARQUISTREL_PICTURES_BINARY) + " " + arguments + " </dev/null >" +
                              stem + ".out 2>" + stem + ".err";
  const int status = std::system(command.c_str());
  // std::system returns a wait status, from which the exit code must be extracted. A run ended by
  // a signal gives -1, which matches no expected code.
  Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::ReadFile(stem + ".out"),
                  testing_support::ReadFile(stem + ".err")};
  fs::remove(stem + ".out");
  fs::remove(stem + ".err");
  return outcome;
}

TEST(PicturesProgramTest, ABadLineGivesOneLineWithCodeTwoAndWritesNothing) {
  struct Case {
    const char* arguments;
    const char* message;
  };
  // No folder, one too many and an unknown option: each must be refused with its exact message on
  // standard error.
  for (const Case& c : {
           Case{"", "plovendarquistrel-pictures: a folder to write into is needed (try --help)\n"},
           Case{"one two", "plovendarquistrel-pictures: one folder only: 'two' (try --help)\n"},
           Case{"--export=one", "plovendarquistrel-pictures: unknown option: '--export=one' (try --help)\n"},
       }) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunPictures(c.arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);
  }
  // Two of the refused lines name "one", a relative path, so a folder made by mistake would appear
  // in the current directory.
  EXPECT_FALSE(fs::exists("one")) << "nothing written for a refused line";
}

TEST(PicturesProgramTest, HelpAndVersionGoToStandardOutput) {
  const Outcome version = RunPictures("--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "plovendarquistrel-pictures 1.2.0\n");
  const Outcome help = RunPictures("--help");
  EXPECT_EQ(help.exit_code, 0);
  // Only the first line is compared, so the option texts can change without breaking the test.
  EXPECT_TRUE(help.out.starts_with("Usage: plovendarquistrel-pictures DIR\n")) << help.out;
  EXPECT_EQ(help.err, "");
}

// The folder, made when missing, gets the same files as docs/screens/.
TEST(PicturesProgramTest, WritesEveryScreenIntoTheFolderItMakes) {
  // Two levels deep, and the upper one is removed first, so the program has to create both.
  const fs::path dir = fs::path(testing::TempDir()) / ("pictures-" + std::to_string(getpid())) / "made";
  fs::remove_all(dir.parent_path());
  const Outcome outcome = RunPictures(dir.string());
  ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
  // Joined so that one check demands silence on both streams.
  EXPECT_EQ(outcome.out + outcome.err, "");
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir)) written.insert(entry.path().filename());
  std::set<std::string> committed;
  for (const auto& entry : fs::directory_iterator(fs::path(PLOVENDARQUISTREL_SOURCE_DIR) / "docs/screens")) {
    committed.insert(entry.path().filename());
  }
  // Compares names only; the export tests compare the contents.
  EXPECT_EQ(written, committed);
  fs::remove_all(dir.parent_path());
}

}  // namespace
