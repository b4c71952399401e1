// Started with standard input, output and error closed, as a careless
// launcher may do, the program must not take the first files it opens for
// them: its own wake pipe on 0 and 1 would have it read what it writes, and
// its log on 0 would be taken for the caller. It finds no caller instead and
// ends as on a hang-up.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <optional>
#include <vector>

#include "support/files.h"
#include "support/time_limits.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The wait status, or nothing if still running after `patience`.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  while (Clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return std::nullopt;
}

TEST(StandardDescriptorsTest, ClosedOnesAreNotTakenForTheCallersLine) {
  const char* binary = std::getenv("PLOVENDARQUISTREL_BINARY");
  ASSERT_NE(binary, nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  const fs::path folder = fs::path(testing::TempDir()) / "closed-descriptors";
  fs::create_directories(folder);
  const std::string log = "--log=" + (folder / "door.log").string();
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{log}}) {
    SCOPED_TRACE(options.empty() ? "no options" : log);
    fs::remove(folder / "door.log");
    std::vector<std::string> words = {binary};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      for (int fd = 0; fd <= 2; ++fd) close(fd);
      execv(argv[0], argv.data());
      _exit(127);
    }
    const std::optional<int> status = WaitFor(pid, testing_support::Scaled(std::chrono::milliseconds(3000)));
    ASSERT_TRUE(status.has_value()) << "still running: it talks to itself";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 129) << "status " << *status;
    if (!options.empty()) {
      const std::string lines = testing_support::ReadFile(folder / "door.log");
      EXPECT_NE(lines.find(": start"), std::string::npos) << lines;
      EXPECT_NE(lines.find(": end reason=hung-up code=129 filed=no\n"), std::string::npos) << lines;
      EXPECT_EQ(lines.find('\x1b'), std::string::npos) << "the screen went into the log: " << lines;
    }
  }
}

}  // namespace
