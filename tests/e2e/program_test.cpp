// The real program in a real terminal emulator, typed at as a user would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/tmux_terminal.h"
#include "request/request_script.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using e2e::Rgb;
using e2e::Screen;
using e2e::TmuxTerminal;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBlue{0, 0, 170};
constexpr Rgb kLightGrey{170, 170, 170};
constexpr Rgb kLightBlue{85, 85, 255};
constexpr Rgb kWhite{255, 255, 255};

using testing_support::ReadFile;

// CTest names the program; run by hand, the test looks beside its own build tree.
std::string ProgramPath() {
  if (const char* binary = std::getenv("PLOVENDARQUISTREL_BINARY")) return fs::absolute(binary).string();
  std::error_code error;
  const fs::path beside = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / "plovendarquistrel";
  return !error && fs::exists(beside) ? beside.string() : std::string();
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = ProgramPath();
    if (binary_.empty()) GTEST_SKIP() << "the program is not built (set PLOVENDARQUISTREL_BINARY)";
    if (!TmuxTerminal::Available()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
    char pattern[] = "/tmp/plv-e2e-XXXXXX";
    directory_ = ::mkdtemp(pattern);
    terminal_ = std::make_unique<TmuxTerminal>(directory_.string(),
                                               std::vector<std::string>{"COLORTERM=truecolor", "LANG=C.UTF-8"});
  }
  void TearDown() override {
    terminal_.reset();
    if (!directory_.empty()) fs::remove_all(directory_);
  }

  // Starts the program from the shell, noting the terminal's modes before and after.
  void Start() {
    terminal_->Run("stty -g > stty.before; '" + binary_ + "'; echo EXIT:$?; stty -g > stty.after");
  }
  Screen Expect(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto screen = terminal_->WaitFor(text, limit);
    if (!screen) {
      ADD_FAILURE() << "the terminal never showed \"" << text << "\"; it shows:\n" << terminal_->Capture().Dump();
      return terminal_->Capture();
    }
    return *screen;
  }
  // Starts the program and goes past the intro to the category menu.
  void OpenTheMenu() {
    Start();
    Expect("Press Spacebar to Continue");
    terminal_->SendKeys({"Space"});
    Expect("Select Option [SpaceBar]");
  }
  void OpenTheAnsiForm() {
    OpenTheMenu();
    terminal_->SendKeys({"Space"});
    Expect("8 Character Acronym");
  }
  void ExpectTerminalRestored() {
    EXPECT_EQ(ReadFile(directory_ / "stty.before"), ReadFile(directory_ / "stty.after"))
        << "the terminal's modes after the program differ from before";
    EXPECT_TRUE(terminal_->CursorState().visible) << "the cursor is hidden after the program ended";
    // The shell takes typed lines again.
    terminal_->Run("echo usable-$((40+2))");
    Expect("usable-42", std::chrono::seconds(5));
  }
  void Type(const std::string& text) {
    terminal_->SendText(text);
    terminal_->SendKeys({"Enter"});
  }

  std::string binary_;
  fs::path directory_;
  std::unique_ptr<TmuxTerminal> terminal_;
};

TEST_F(ProgramTest, ACompleteVgaRequest) {
  Start();
  Expect("Press Spacebar to Continue");
  terminal_->SendKeys({"Space"});
  Screen menu = Expect("Select Option [SpaceBar]");
  EXPECT_EQ(menu.Text(1, 1, 78), std::string(26, ' ') + "Plovendarquistrel 1.2 ßeta" + std::string(26, ' '));
  EXPECT_EQ(menu.At(1, 1).background, kBlue);
  EXPECT_EQ(menu.At(30, 1).foreground, kWhite);
  terminal_->SendKeys({"Down", "Space"});

  Expect("8 Character Acronym");
  Type("EXAMPLE");
  Screen form = Expect("Type the name of your board or group.");
  // The form at full brightness, the answer in light blue, the prompt bar in blue on grey.
  EXPECT_EQ(form.Text(24, 4, 7), "EXAMPLE");
  EXPECT_EQ(form.At(24, 4).foreground, kLightBlue);
  EXPECT_EQ(form.At(24, 4).background, kBlack);
  EXPECT_EQ(form.At(30, 18).foreground, kBlue);
  EXPECT_EQ(form.At(30, 18).background, kLightGrey);
  EXPECT_NE(form.Row(2).find("QUORX Plovendarquistrel v1.2 ßeta"), std::string::npos);
  EXPECT_EQ(form.At(12, 2).foreground, kBlue);
  EXPECT_EQ(form.At(12, 2).background, kLightGrey);

  Type("Example Board");
  // Typed after the help line was drawn in its own colours: the answer's
  // colours must have come back with the cursor.
  Screen groups = Expect("Groups, Megs, BBS Numbers");
  EXPECT_EQ(groups.Text(22, 5, 13), "Example Board") << groups.Dump();
  EXPECT_EQ(groups.At(22, 5).foreground, kLightBlue);
  EXPECT_EQ(groups.At(22, 5).background, kBlack);
  EXPECT_EQ(groups.At(34, 5).foreground, kLightBlue);
  Type("Node 1 and Node 2, open all night");
  Type("Member of the Example group");
  terminal_->SendKeys({"Enter"});
  Expect("Your Handle");
  Type("Sample");
  Expect("Your Name");
  Type("Pat Example");
  Expect("Your Daytime phone number");
  Type("5550100199");
  Screen selector = Expect("Select Option [SpaceBar]");
  EXPECT_NE(selector.Row(6).find("(555)010-0199"), std::string::npos) << selector.Dump();
  terminal_->SendKeys({"Down", "Space"});

  Screen closing = Expect("EXIT:0", std::chrono::seconds(20));
  EXPECT_EQ(closing.Text(1, 4, 50), "This program has created a file named: EXAMPLE.REQ");
  EXPECT_EQ(closing.Text(1, 1, 43), "This program has been produce by: Vantreel²");
  EXPECT_EQ(closing.At(1, 1).foreground, kLightGrey);
  EXPECT_EQ(closing.At(1, 1).background, kBlack);
  EXPECT_EQ(closing.Text(1, 11, 6), "EXIT:0") << "the shell continues below the closing screen";
  EXPECT_EQ(ReadFile(directory_ / "EXAMPLE.REQ"), request_testing::kExampleVgaRequest);
  ExpectTerminalRestored();
}

TEST_F(ProgramTest, EscapeInTheMenuLeavesTheClosingScreenAndNoFile) {
  OpenTheMenu();
  terminal_->SendKeys({"Escape"});
  Screen closing = Expect("EXIT:0");
  EXPECT_EQ(closing.Text(1, 3, 47), "The idea came from the brilliant head of: Brimo");
  EXPECT_EQ(closing.Text(1, 11, 6), "EXIT:0");
  for (const auto& entry : fs::directory_iterator(directory_)) {
    EXPECT_NE(entry.path().extension(), ".REQ") << entry.path();
  }
  ExpectTerminalRestored();
}

TEST_F(ProgramTest, CtrlCInTheMiddleOfTheFormEndsWith255) {
  OpenTheAnsiForm();
  Type("HALF");
  Expect("Type the name of your board or group.");
  terminal_->SendText("abc");
  terminal_->SendKeys({"C-c"});
  Screen screen = Expect("EXIT:255");
  EXPECT_EQ(screen.Text(22, 5, 5), "abc^C");
  // Only whole 128-byte blocks reach the disk: the first line was still buffered.
  EXPECT_TRUE(fs::exists(directory_ / "HALF.REQ"));
  EXPECT_EQ(ReadFile(directory_ / "HALF.REQ"), "");
  ExpectTerminalRestored();
}

TEST_F(ProgramTest, AFailedCreateReportsTheRuntimeErrorAtTheCursor) {
  // A directory where the request file would go: DOS calls that access denied.
  fs::create_directory(directory_ / "D.REQ");
  OpenTheAnsiForm();
  Type("D");
  Screen screen = Expect("EXIT:5");
  // The name's line end left the cursor at column 1 of row 5.
  const std::string report = screen.Text(1, 5, 31);
  EXPECT_EQ(report.substr(0, 21), "Runtime error 005 at ") << screen.Dump();
  EXPECT_EQ(report.size(), 31u);
  EXPECT_EQ(report[25], ':');
  EXPECT_EQ(report.back(), '.');
  EXPECT_EQ(screen.Text(1, 6, 6), "EXIT:5");
  EXPECT_TRUE(fs::is_directory(directory_ / "D.REQ"));
  ExpectTerminalRestored();
}

}  // namespace
