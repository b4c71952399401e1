// Running a program as a sysop or a packager would, and what it said: the
// package's tests look at the programs and files through the tools Debian and
// systemd check them with (ldd, mandoc, man, dpkg-deb, lintian, systemd-analyze).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"

namespace package_testing {

namespace fs = std::filesystem;

struct Said {
  int exit_code = -1;  // -1: did not start or ended by a signal
  std::string out;
  std::string err;
};

// Runs `argv` with nothing on standard input; its two outputs go through
// files, so that neither can fill a pipe while the other is read.
inline Said RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {}) {
  static int runs = 0;
  const fs::path stem = fs::path(testing::TempDir()) / ("package-" + std::to_string(getpid()) + "-" +
                                                        std::to_string(++runs));
  const std::string out_path = stem.string() + ".out";
  const std::string err_path = stem.string() + ".err";
  std::vector<char*> words;
  for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
  words.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
    execvp(words[0], words.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  Said said{WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::ReadFile(out_path),
            testing_support::ReadFile(err_path)};
  fs::remove(out_path);
  fs::remove(err_path);
  return said;
}

// For failure messages: the command line and what it said.
inline std::string Describe(const std::vector<std::string>& argv, const Said& said) {
  std::string text = "$";
  for (const std::string& word : argv) text += " " + word;
  return text + "\nexit " + std::to_string(said.exit_code) + "\n--- stdout\n" + said.out + "--- stderr\n" + said.err;
}

// One row of "is `item` among the names `place` has?": a program's libraries,
// a package's files or the packages it depends on. Rows that must be absent
// stand beside rows that must be there, so an empty listing fails as well.
struct Presence {
  std::string place;
  std::string item;
  bool present;
};

inline void ExpectPresence(const std::vector<Presence>& rows,
                           const std::function<std::set<std::string>(const std::string&)>& names_of) {
  std::map<std::string, std::set<std::string>> names;
  for (const Presence& row : rows) {
    if (!names.contains(row.place)) names[row.place] = names_of(row.place);
    const std::set<std::string>& listed = names[row.place];
    EXPECT_EQ(listed.count(row.item) == 1, row.present)
        << fs::path(row.place).filename().string() << ": " << row.item << " among " << listed.size() << " names";
  }
}

// A folder of the test's own, removed with it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(fs::path(testing::TempDir()) / ("plovendarquistrel-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace package_testing
