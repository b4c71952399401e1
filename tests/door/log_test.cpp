#include "door/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

using door::Log;

TEST(LogTest, AnEventIsItsMessageAndFieldsThatAwkCanSplit) {
  struct Case {
    const char* what;
    std::string text;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain values", Log::EventText("end", {{"reason", "completed"}, {"code", "0"}}), "end reason=completed code=0"},
      {"a value with a space", Log::EventText("start", {{"caller", "Joe Caller"}}), "start caller=\"Joe Caller\""},
      {"quotes and backslashes", Log::EventText("start", {{"alias", "a\"b\\c"}}), "start alias=\"a\\\"b\\\\c\""},
      {"an empty value", Log::EventText("start", {{"alias", ""}}), "start alias=\"\""},
      {"an equals sign", Log::EventText("start", {{"alias", "x=y"}}), "start alias=\"x=y\""},
      {"a field left out", Log::EventText("end", {{"", "dropped"}, {"code", "129"}}), "end code=129"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST(LogTest, EachEventIsOneLineWithTheTimeNodeAndProcess) {
  const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "log-test.log";
  std::filesystem::remove(path);
  {
    Log log(path.string(), 4);
    ASSERT_TRUE(log.Open());
    log.Event("start", {{"caller", "Joe\nCaller"}});
    log.Event("end", {{"reason", "hung-up"}});
  }
  const std::string text = testing_support::ReadFile(path);
  const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} node 4 pid " +
                            std::to_string(getpid()) + ": ";
  // A line end in a drop file's name cannot start a line of its own.
  EXPECT_TRUE(std::regex_match(text, std::regex(stamp + "start caller=Joe\\?Caller\n" + stamp + "end reason=hung-up\n")))
      << text;
}

}  // namespace
