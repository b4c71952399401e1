// Failures of the request file's create, write and close, injected into the
// in-memory file system: the report on standard output, the exit code, what is
// left on the disk, and that nothing else happens first.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "request/io_check.h"
#include "request/request_script.h"

namespace {

using request_testing::Choice;
using request_testing::ChooseCategory;
using request_testing::EmptyAnswers;
using request_testing::FileText;
using request_testing::FormAnswers;
using request_testing::StartRequest;
using testing_support::RunSession;

TEST(RuntimeErrorReportTest, NumberInThreeDigitsAndPlaceInUpperCaseHex) {
  struct Case {
    pc::DosError error;
    request::StatementPlace place;
    std::string text;
  };
  const std::vector<Case> cases = {
      {3, {0x0000, 0x0001}, "Runtime error 003 at 0000:0001.\r\n"},
      {5, {0x1A2B, 0x00FF}, "Runtime error 005 at 1A2B:00FF.\r\n"},
      {101, {0xFFFF, 0xABCD}, "Runtime error 101 at FFFF:ABCD.\r\n"},
      {150, {0x0C0F, 0x1000}, "Runtime error 150 at 0C0F:1000.\r\n"},
      {162, {0xBEEF, 0x0042}, "Runtime error 162 at BEEF:0042.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(request::FormatRuntimeError(c.error, c.place).view(), c.text);
  }
}

TEST(RuntimeErrorReportTest, APlaceIsItsFileAndLine) {
  const auto here = request::SourceLocation::current();
  const auto next_line = request::SourceLocation::current();
  EXPECT_EQ(request::PlaceOf(here), request::PlaceOf(here));
  EXPECT_EQ(request::PlaceOf(here).unit, request::PlaceOf(next_line).unit);
  EXPECT_EQ(request::PlaceOf(here).line + 1, request::PlaceOf(next_line).line);
}

// The parts of "Runtime error NNN at XXXX:XXXX.\r\n": the number and the place.
// Matched by hand: std::regex draws false maybe-uninitialized warnings from
// g++ 12 in the sanitizer build.
struct Report {
  int number = 0;
  std::string place;
};

std::optional<Report> ParseReport(const std::string& text) {
  const auto all_of = [&](std::size_t from, std::size_t count, const char* allowed) {
    return text.substr(from, count).find_first_not_of(allowed) == std::string::npos;
  };
  constexpr const char* kDigits = "0123456789";
  constexpr const char* kHex = "0123456789ABCDEF";
  const bool matches = text.size() == 33 && text.rfind("Runtime error ", 0) == 0 && all_of(14, 3, kDigits) &&
                       text.compare(17, 4, " at ") == 0 && all_of(21, 4, kHex) && text[25] == ':' &&
                       all_of(26, 4, kHex) && text.compare(30, 3, ".\r\n") == 0;
  if (!matches) return std::nullopt;
  return Report{std::stoi(text.substr(14, 3)), text.substr(21, 9)};
}

// One failing session: what it printed and where, and how it left the machine.
struct Failure {
  int exit_code = 0;
  std::string report;
  std::string place;
};

Failure Fail(pc::MemoryMachine& machine) {
  Failure failure;
  failure.exit_code = RunSession(machine);
  failure.report = machine.StandardOutput();
  if (const auto report = ParseReport(failure.report)) failure.place = report->place;
  return failure;
}

std::string Letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

TEST(RequestFileFailureTest, EachFailureReportsItsNumberAndEndsWithIt) {
  struct Case {
    const char* what;
    std::function<void(pc::MemoryFileSystem&)> fault;
    FormAnswers answers;
    std::string on_disk;  // the whole 128-byte blocks handed over before the failure
    bool created;
  };
  FormAnswers long_handle = EmptyAnswers();
  long_handle.board = Letters(126);
  long_handle.handle = Letters(126);
  // "Request" and the board line fill the first block; the handle line the second.
  const std::string first_block = ("Request\r\nBoard or Group Name : " + Letters(126)).substr(0, 128);
  const std::vector<Case> cases = {
      {"create, too many files", [](auto& f) { f.FailCreate(4); }, {}, "", false},
      {"create, access denied", [](auto& f) { f.FailCreate(5); }, {}, "", false},
      {"create, write protected", [](auto& f) { f.FailCreate(150); }, {}, "", false},
      {"first block, write fault", [](auto& f) { f.FailWritesBeyond(0, 160); }, {}, "", true},
      {"second block, disk full", [](auto& f) { f.FailWritesBeyond(128, 101); }, long_handle, first_block, true},
      {"second block, general failure", [](auto& f) { f.FailWritesBeyond(128, 162); }, long_handle, first_block,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::MemoryMachine machine;
    c.fault(machine.MemoryFiles());
    StartRequest(machine, Choice::kAnsi, c.answers);
    const Failure failure = Fail(machine);
    const auto report = ParseReport(failure.report);
    ASSERT_TRUE(report) << failure.report;
    EXPECT_EQ(report->number, failure.exit_code);
    EXPECT_EQ(machine.MemoryFiles().Exists("EXAMPLE.REQ"), c.created);
    if (c.created) {
      EXPECT_EQ(FileText(machine), c.on_disk);
      EXPECT_TRUE(machine.MemoryFiles().IsOpen("EXAMPLE.REQ"));  // never closed
    }
    EXPECT_EQ(machine.MemoryFiles().Log().find("close"), std::string::npos);
    EXPECT_FALSE(machine.ScriptFinished());  // the program went no further
  }
  pc::MemoryMachine machine;
  machine.MemoryFiles().FailCreate(4);
  StartRequest(machine, Choice::kVga);
  EXPECT_EQ(Fail(machine).exit_code, 4);
  EXPECT_EQ(machine.MemoryFiles().FileCount(), 0);
  EXPECT_FALSE(request::RequestFileCreated());
}

TEST(RequestFileFailureTest, AShortWriteKeepsWhatTheSystemStored) {
  FormAnswers answers = EmptyAnswers();
  answers.board = Letters(126);
  answers.handle = Letters(126);
  pc::MemoryMachine machine;
  machine.MemoryFiles().FailWritesBeyond(200, 101);
  StartRequest(machine, Choice::kAnsi, answers);
  const Failure failure = Fail(machine);
  EXPECT_EQ(failure.exit_code, 101);
  EXPECT_EQ(FileText(machine), ("Request\r\nBoard or Group Name : " + Letters(126) + "\r\nRequested by: " +
                                Letters(126)).substr(0, 200));
}

// The report is the one thing done: the screen, the palette and the cursor stay
// as the failed statement left them, and the report stands where the cursor was.
TEST(RequestFileFailureTest, NothingElseIsDoneBeforeTheProgramEnds) {
  FormAnswers answers = EmptyAnswers();
  answers.board = Letters(126);
  answers.handle = Letters(126);
  pc::MemoryMachine machine;
  machine.MemoryFiles().FailWritesBeyond(128, 101);
  StartRequest(machine, Choice::kVga, answers);
  EXPECT_EQ(Fail(machine).exit_code, 101);
  // The handle ran from (57,4) over rows 5 and 6; its Enter left the cursor at row 7.
  EXPECT_EQ(machine.RowText(7).substr(0, 31), machine.StandardOutput().substr(0, 31));
  EXPECT_EQ(machine.CursorRow(), 8);
  EXPECT_EQ(machine.TextAt(1, 18, 72), "                                   Your Handle                          ");
  EXPECT_EQ(machine.CursorShape(), console::CursorVisible);
  EXPECT_EQ(console::CurrentAttribute(), 0x09);
  EXPECT_EQ(machine.Dac(), pc::MemoryMachine().Dac());
}

TEST(RequestFileFailureTest, AFailedCloseLeavesTheClosingScreenAndTheHiddenCursor) {
  struct Case {
    const char* what;
    std::function<void(pc::MemoryFileSystem&)> fault;
    int exit_code;
    std::string on_disk;
  };
  const std::string whole_file = "Request\r\nBoard or Group Name : \r\nRequested by: \r\nReal Name: \r\nVoice: \r\n";
  const std::vector<Case> cases = {
      {"the rest handed over at the close", [](auto& f) { f.FailWritesBeyond(0, 160); }, 160, ""},
      {"the close itself", [](auto& f) { f.FailClose(162); }, 162, whole_file},
  };
  pc::MemoryMachine success;
  StartRequest(success, Choice::kAnsi, EmptyAnswers());
  ASSERT_EQ(RunSession(success), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pc::MemoryMachine machine;
    c.fault(machine.MemoryFiles());
    StartRequest(machine, Choice::kAnsi, EmptyAnswers());
    const Failure failure = Fail(machine);
    EXPECT_EQ(failure.exit_code, c.exit_code);
    EXPECT_EQ(FileText(machine), c.on_disk);
    EXPECT_TRUE(machine.MemoryFiles().IsOpen("EXAMPLE.REQ"));
    EXPECT_TRUE(machine.ScriptFinished());
    // The closing screen as a good run leaves it, the report below its last line.
    for (int row = 1; row <= 10; ++row) EXPECT_EQ(machine.RowText(row), success.RowText(row)) << "row " << row;
    EXPECT_EQ(machine.RowText(11).substr(0, 31), failure.report.substr(0, 31));
    EXPECT_EQ(machine.Dac(), success.Dac());
    EXPECT_EQ(machine.CursorShape(), console::CursorHidden);  // EndProgram never ran
  }
}

TEST(RequestFileFailureTest, ThePlaceNamesTheStatementTheSameWayInEveryRun) {
  struct Case {
    const char* statement;
    Choice choice;
    std::function<void(FormAnswers&)> answers;  // shaped so that the first block is handed over in the statement
    std::string question;                       // typed at the category question
  };
  const std::vector<Case> cases = {
      {"board line", Choice::kAnsi, [](auto& a) { a.board = Letters(126); }, ""},
      {"info line 2", Choice::kAnsi, [](auto& a) { a.info = {Letters(60), Letters(60)}; }, ""},
      {"info line 3", Choice::kAnsi, [](auto& a) { a.info = {Letters(40), Letters(40), Letters(40)}; }, ""},
      {"handle line", Choice::kAnsi, [](auto& a) { a.handle = Letters(126); }, ""},
      {"real name line", Choice::kAnsi, [](auto& a) { a.real_name = Letters(126); }, ""},
      {"phone line", Choice::kAnsi, [](auto& a) { a.board = Letters(50), a.phone = "1234567890"; }, ""},
      {"GIF line", Choice::kVga, [](auto& a) { a.board = Letters(52); }, " "},
      {"Mod line", Choice::kMod, [](auto& a) { a.board = Letters(52); }, "Techno\r"},
      {"close", Choice::kAnsi, [](auto&) {}, ""},
  };
  std::vector<std::string> places;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    std::string first_place;
    for (int run = 0; run < 2; ++run) {
      FormAnswers answers = EmptyAnswers();
      c.answers(answers);
      pc::MemoryMachine machine;
      machine.MemoryFiles().FailWritesBeyond(0, 160);
      StartRequest(machine, c.choice, answers);
      machine.Type(c.question);
      const Failure failure = Fail(machine);
      EXPECT_EQ(failure.exit_code, 160);
      ASSERT_FALSE(failure.place.empty()) << failure.report;
      if (run == 0) first_place = failure.place;
      EXPECT_EQ(failure.place, first_place);
    }
    places.push_back(first_place);
  }
  // Info lines 2 and 3 fail in the same statement; every other one is its own.
  EXPECT_EQ(places[1], places[2]);
  places.erase(places.begin() + 2);
  pc::MemoryMachine create;
  create.MemoryFiles().FailCreate(5);
  StartRequest(create, Choice::kAnsi);
  places.push_back(Fail(create).place);
  EXPECT_EQ(std::set<std::string>(places.begin(), places.end()).size(), places.size());
}

// A flow that wrote before creating the file, or after closing it, would lose
// its lines without a word; the runtime's "file not open" ends it instead.
TEST(RequestFileFailureTest, ALineOutsideTheOpenFileIsAnError) {
  struct Case {
    const char* what;
    std::function<void()> steps;
  };
  const std::vector<Case> cases = {
      {"before the create", [] { request::WriteRequestLine("early"); }},
      {"a close before the create", [] { request::CloseRequestFile(); }},
      {"after the close", [] {
         request::CreateRequestFile();
         request::CloseRequestFile();
         request::WriteRequestLine("late");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    request_testing::ProgramRig rig;
    rig.machine.Type("T\r");
    EXPECT_EQ(rig.Run(c.steps), 103);
    EXPECT_EQ(rig.machine.StandardOutput().substr(0, 18), "Runtime error 103 ");
  }
}

}  // namespace
