/*
 * Drives one test's terminal and keeps it in step with the script inside it through files in a
 * temporary folder: the script announces a stage with a file, and the test answers by creating
 * another. Start makes the folder and the terminal, and has to come first because the other steps
 * use both. AwaitStage waits for a stage and a steady picture, and at "before" also fills the grid
 * and colours that later checks read. TearDown ends the run.
 */
#include "realterm/terminal_run.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>

namespace realterm {

namespace fs = std::filesystem;

namespace {
constexpr auto kStageWait = std::chrono::seconds(30);
}  // namespace

std::string TerminalRun::ProgramPath() {
  if (const char* binary = std::getenv("PLOVENDARQUISTREL_BINARY")) return fs::absolute(binary).string();
  std::error_code error;
  // Drops the file name and two folders: a test at /b/tests/realterm/t looks for
  // /b/plovendarquistrel.
  const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path().parent_path() /
                          "plovendarquistrel";
  return !error && fs::exists(beside) ? beside.string() : std::string();
}

void TerminalRun::Start(const std::string& terminal, std::vector<std::string> program,
                        std::vector<std::string> environment) {
  if (const auto missing = MissingForTerminal(terminal)) GTEST_SKIP() << *missing;
  std::string pattern = (fs::path(::testing::TempDir()) / "plv-realterm-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so pattern holds the folder's path only
  // after this call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  directory_ = pattern;
  environment.insert(environment.begin(), {"LANG=C.UTF-8", "LC_ALL=", "COLORTERM="});
  terminal_ = StartTerminal(terminal, {directory_.string(), std::move(program), std::move(environment)});
}

void TerminalRun::TearDown() {
  if (terminal_) {
    Signal("end");
    terminal_.reset();
  }
  // Still empty when Start skipped the test before making a folder.
  if (directory_.empty()) return;
  if (HasFailure()) {
    std::cout << "screenshots and logs of this run are in " << directory_ << "\n";
  } else {
    fs::remove_all(directory_);
  }
}

void TerminalRun::Signal(const std::string& name) { std::ofstream(directory_ / name).flush(); }

Image TerminalRun::AwaitStage(const std::string& stage) {
  // One deadline covers both loops below, so a slow stage leaves less time to settle. Once it has
  // passed, the last screenshot is taken as it is.
  const auto deadline = std::chrono::steady_clock::now() + kStageWait;
  while (!fs::exists(directory_ / stage) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::exists(directory_ / stage)) << "the script never reached " << stage << "\n" << terminal_->Log();
  // Settled: two screenshots alike; and at "before", the markers there (a
  // terminal busy starting up may show a blank window for a while).
  const bool first = stage == "before";
  Image shot = terminal_->Screenshot();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Image again = terminal_->Screenshot();
    const bool settled = again == shot && (!first || CellGrid::FromMarkers(again));
    shot = std::move(again);
    if (settled || std::chrono::steady_clock::now() >= deadline) break;
  }
  Keep(shot, stage);
  if (first) {
    grid_ = CellGrid::FromMarkers(shot);
    if (grid_) {
      own_colours_ = grid_->BarColours(shot);
    } else {
      ADD_FAILURE() << "the cells the script marked are not in the screenshot (before.png)";
    }
  }
  return shot;
}

void TerminalRun::Keep(const Image& shot, const std::string& name) {
  SavePng(shot, (directory_ / (name + ".png")).string());
}

}  // namespace realterm
