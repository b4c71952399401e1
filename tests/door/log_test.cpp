#include "door/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <regex>
#include <span>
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

// A signal handler's line has no localtime_r: the calendar is worked out
// from the count of seconds, and must agree with the C library's for every
// kind of day (a leap day, the turn of a century, a year before 1970).
TEST(LogTest, TheCalendarOfACountOfSecondsIsTheLibrarysOwn) {
  const std::int64_t moments[] = {0,          -1,         59,         86'399,       951'782'400 /* 2000-02-29 */,
                                  951'868'799, 978'307'200 /* 2001-01-01 */, 1'709'251'199 /* 2024-02-29 23:59:59 */,
                                  4'107'542'400 /* 2100-03-01 */, -2'208'988'800 /* 1900-01-01 */,
                                  1'798'761'599 /* 2026-12-31 23:59:59 */};
  for (const std::int64_t moment : moments) {
    SCOPED_TRACE(moment);
    const std::time_t seconds = static_cast<std::time_t>(moment);
    std::tm expected{};
    ASSERT_NE(gmtime_r(&seconds, &expected), nullptr);
    const Log::Stamp stamp = Log::StampOf(moment);
    EXPECT_EQ(stamp.year, expected.tm_year + 1900);
    EXPECT_EQ(stamp.month, expected.tm_mon + 1);
    EXPECT_EQ(stamp.day, expected.tm_mday);
    EXPECT_EQ(stamp.hour, expected.tm_hour);
    EXPECT_EQ(stamp.minute, expected.tm_min);
    EXPECT_EQ(stamp.second, expected.tm_sec);
  }
}

TEST(LogTest, TheHeaderIsPaddedAndNothingWhenItDoesNotFit) {
  std::array<char, 64> room{};
  const std::size_t size = Log::HeaderInto(room, {2026, 3, 7, 4, 5, 9}, 12, 4321);
  EXPECT_EQ(std::string(room.data(), size), "2026-03-07 04:05:09 node 12 pid 4321: ");
  std::array<char, 20> small{};
  EXPECT_EQ(Log::HeaderInto(small, {2026, 3, 7, 4, 5, 9}, 12, 4321), 0u);
}

// The fields a handler's line is made of ahead of time are Event's own, cut
// where the room ends rather than written past it.
TEST(LogTest, FieldsMadeWithoutTheHeapAreEventsOwnAndStayInTheirRoom) {
  const std::array<Log::Field, 3> fields = {{{"filed", "no"}, {"", "left out"}, {"unfinished", "A B.REQ"}}};
  std::array<char, 64> room{};
  const std::size_t size = Log::FieldsInto(room, fields);
  EXPECT_EQ(std::string(room.data(), size), Log::EventText("", std::span<const Log::Field>(fields)));
  EXPECT_EQ(std::string(room.data(), size), " filed=no unfinished=\"A B.REQ\"");
  std::array<char, 8> small{};
  EXPECT_EQ(std::string(small.data(), Log::FieldsInto(small, fields)), " filed=n");
}

}  // namespace
