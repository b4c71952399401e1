// The end line a signal's handler writes itself: made from what was readied
// before, in the zone's local time without localtime_r, with the request's
// fate as it stood when the signal came.
#include "door/signal_end_line.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using door::Log;

TEST(SignalEndLineTest, EachSignalIsNamed) {
  const Log no_log("", 0);
  door::signal_end::Prepare(no_log);
  struct Case {
    int signal_number;
    std::string name;
  };
  const Case cases[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},         {SIGSEGV, "SIGSEGV"},
      {SIGUSR2, "SIGUSR2"}, {SIGXCPU, "SIGXCPU"}, {SIGRTMIN, "SIGRTMIN+0"}, {SIGRTMIN + 3, "SIGRTMIN+3"},
      {0, "signal 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(door::signal_end::SignalName(c.signal_number).view(), c.name);
}

void OnSignal(int signal_number) {
  door::signal_end::Write(signal_number);
  _exit(0);
}

// In a process of its own, five hours east of UTC: the handler's line is
// the only line, at the local time of the moment, and says what the request
// fields said last (a line end in a name cannot start a line of its own).
TEST(SignalEndLineTest, TheHandlerWritesOneLineInLocalTimeWithTheRequestAsItStood) {
  // A name of this run's own: another run of the suite may share the folder.
  const fs::path path = fs::path(testing::TempDir()) / ("signal-end-line-" + std::to_string(getpid()) + ".log");
  fs::remove(path);
  const std::time_t before = std::time(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    setenv("TZ", "XYZ-5", 1);
    tzset();
    const Log log(path.string(), 7);
    door::signal_end::Prepare(log);
    const std::array<Log::Field, 2> made = {{{"filed", "no"}, {"unfinished", "ART\nX.REQ"}}};
    door::signal_end::SetRequestFields(made);
    signal(SIGUSR1, OnSignal);
    raise(SIGUSR1);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const std::time_t after = std::time(nullptr);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string text = testing_support::ReadFile(path);
  fs::remove(path);
  std::smatch line;
  ASSERT_TRUE(std::regex_match(text, line,
                               std::regex("([0-9-]{10} [0-9:]{8}) node 7 pid " + std::to_string(child) +
                                          ": end reason=signal signal=SIGUSR1 filed=no unfinished=ART\\?X\\.REQ\n")))
      << text;
  bool at_a_moment_between = false;
  for (std::time_t moment = before; moment <= after; ++moment) {
    const std::time_t east = moment + 5 * 3600;
    std::tm when{};
    gmtime_r(&east, &when);
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y-%m-%d %H:%M:%S", &when);
    at_a_moment_between = at_a_moment_between || line[1] == stamp.data();
  }
  EXPECT_TRUE(at_a_moment_between) << text;
}

}  // namespace
