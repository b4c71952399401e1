// The real program in a pseudo-terminal, read back through libvterm: what a
// person at an 80x25 terminal sees, and whether the terminal is theirs again
// afterwards. A small job-control shell stands between, so that the program
// runs in a foreground process group of its own, as under an interactive shell.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "pc/machine.h"
#include "term/input/start_up_questions.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/terminal_answers.h"
#include "support/time_limits.h"

namespace {

using std::chrono::milliseconds;
using terminal_testing::VirtualTerminal;
using testing_support::Answers;
using testing_support::Scaled;
using testing_support::ScaledMs;

const std::string kTitle = "Plovendarquistrel 1.2 \xC3\x9F" "eta";  // ß as UTF-8
const std::string kContinuePrompt = "Press Spacebar to Continue";
const std::string kLoading = "is loading";

// What a palette-following terminal answers: its 16 colours (all different,
// none the libvterm default), synchronized output, then DA1.
term::Rgb8 AnsweredColour(int index) {
  return {static_cast<std::uint8_t>(index * 16 + 1), static_cast<std::uint8_t>(250 - index * 8),
          static_cast<std::uint8_t>(0x40 + index)};
}

testing_support::Answer PaletteTerminal() {
  testing_support::Palette16 colours;
  for (int index = 0; index < 16; ++index) colours[static_cast<std::size_t>(index)] = AnsweredColour(index);
  return testing_support::XtermWithColours(colours, 4, true);  // 16-bit, as xterm writes them
}

std::string PaletteAnswers() { return PaletteTerminal().reply; }

// An xterm at this size in this locale, the program under a job-control shell.
// A locale without UTF-8 gets the raw code page 437 bytes, read back as such.
// With a rate, the program's output goes through a pipe of one page that is
// read at that many bytes a second: a slow line.
testing_support::RunSetup AtATerminal(int columns, int rows, const std::string& lang, int output_bytes_per_second,
                                      Answers answers) {
  const bool utf8 = lang.find("UTF-8") != std::string::npos;
  // A terminal that answers anything reports the cursor's position too, as every VT100 descendant does.
  const bool answers_anything = !answers.empty();
  return {.line = testing_support::Line::kPty,
          .caller = {.columns = columns,
                     .rows = rows,
                     .glyphs = utf8 ? testing_support::Glyphs::kUtf8 : testing_support::Glyphs::kCodePage437,
                     .answers = std::move(answers),
                     .reports_position = answers_anything,
                     .bytes_per_second = output_bytes_per_second},
          .environment = {"TERM=xterm-256color", "COLORTERM=truecolor", lang, "PATH=/usr/bin:/bin"},
          .through_shell = true};
}

class ProgramInPty : public testing_support::ProgramRun {
 public:
  ProgramInPty(const char* binary, int columns, int rows, const std::string& lang = "LANG=C.UTF-8",
               int output_bytes_per_second = 0, Answers answers = {})
      : ProgramRun(AtATerminal(columns, rows, lang, output_bytes_per_second, std::move(answers))) {
    Start(binary);
  }
};

class TerminalPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = testing_support::ProgramBinary();
    if (binary_ == nullptr) GTEST_SKIP() << "PLOVENDARQUISTREL_BINARY is not set";
  }

  // From the intro's prompt: on to the menu, ESC, and an orderly end.
  void LeaveThroughTheMenu(ProgramInPty& run) {
    run.Type(" ");
    ASSERT_TRUE(run.WaitForText(kTitle)) << run.Screen().Dump();
    run.Type("\x1b");
    const std::optional<int> status = run.WaitForExit();
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    ExpectTerminalGivenBack(run);
  }

  // From the menu: ESC, and an orderly end.
  void EndFromTheMenu(ProgramInPty& run) {
    run.Type("\x1b");
    const std::optional<int> status = run.WaitForExit();
    ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << run.Screen().Dump();
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    ExpectTerminalGivenBack(run);
  }

  void ExpectTerminalGivenBack(ProgramInPty& run) {
    EXPECT_TRUE(run.ModesGivenBack()) << "terminal modes not restored";
    EXPECT_TRUE(run.Screen().CursorVisible());
  }

  const char* binary_ = nullptr;
};

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto after_name = line.rfind(')');
  return after_name == std::string::npos || after_name + 2 >= line.size() ? '?' : line[after_name + 2];
}

TEST_F(TerminalPtyTest, ShowsTheMenuAndEndsCleanlyOnEscape) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  EXPECT_TRUE(run.ModesRaw()) << "raw mode while the program runs";
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().RowText(1).find(kTitle) != std::string::npos &&
           run.Screen().RowText(24).find("Move Up") != std::string::npos;
  })) << run.Screen().Dump();
  EXPECT_FALSE(run.Screen().CursorVisible()) << "the menu keeps the cursor hidden";
  // White on blue, in the very RGB that the DAC holds for those colours.
  const auto title_cell = run.Screen().At(40, 1);
  EXPECT_EQ(title_cell.foreground, (term::Rgb8{255, 255, 255}));
  EXPECT_EQ(title_cell.background, (term::Rgb8{0, 0, 170}));
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, CtrlCDuringTheIntroEndsWithCode255AndShowsCaretC) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  run.Type("\x03");  // during the fade: no key is being read
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  int caret_row = 0;
  for (int row = 1; row <= pc::kRows && caret_row == 0; ++row) {
    if (run.Screen().RowText(row).find("^C") != std::string::npos) caret_row = row;
  }
  ASSERT_NE(caret_row, 0) << run.Screen().Dump();
  // The caret, the C and a line end: the shell's prompt comes on the next row.
  EXPECT_EQ(run.Screen().CursorRow(), caret_row + 1);
  EXPECT_EQ(run.Screen().CursorColumn(), 1);
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, CtrlCBehindALongTypeAheadStillActsAtOnce) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  // More keys than the BIOS buffer holds, then Ctrl-C, all during the fade.
  run.Type(std::string(40, ' ') + "\x03");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  // The break emptied the type-ahead: the spaces never reached the menu.
  EXPECT_FALSE(run.Screen().Shows("Select Option")) << run.Screen().Dump();
  EXPECT_TRUE(run.Screen().Shows("^C")) << run.Screen().Dump();
  ExpectTerminalGivenBack(run);
}

// A paste far longer than every buffer of keys together: the program reads
// only what it can keep and leaves the rest in the terminal until there is room.
TEST_F(TerminalPtyTest, ALongPasteLosesNoKey) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("8 Character Acronym")) << run.Screen().Dump();
  std::string paste = "PASTE\rBoard of the paste\r";
  std::string expected = "Request\r\nBoard or Group Name : Board of the paste\r\n";
  for (int line = 1; line <= 7; ++line) {
    const std::string info = "Info line " + std::to_string(line) + " " + std::string(48, 'x');
    paste += info + "\r";
    expected += std::to_string(line) + ": " + info + "\r\n";
  }
  paste += "Handle\rReal Name\r5550100199\r";
  expected += "Requested by: Handle\r\nReal Name: Real Name\r\nVoice: 5550100199\r\n";
  ASSERT_GT(paste.size(), 403u);
  run.Type(paste);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << run.Screen().Dump();
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(testing_support::ReadFile(run.WorkingFolder() / "PASTE.REQ"), expected);
}

// Keys still on their way when the run ends were meant for the program: they
// must not run as commands in the shell after it.
TEST_F(TerminalPtyTest, KeysLeftWhenTheRunEndsDoNotReachTheShell) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  std::string commands = "\x03";
  for (int i = 0; i < 200; ++i) commands += "echo pasted\r";
  run.Type(commands);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status)) << run.Screen().Dump();
  EXPECT_EQ(WEXITSTATUS(*status), 255);
  EXPECT_EQ(run.PendingInput(), 0) << "typed-ahead bytes left for the shell";
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, OutsideAUtf8LocaleTheWireCarriesCodePage437AndNoStrayControls) {
  ProgramInPty run(binary_, 80, 25, "LANG=C");
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::string& wire = run.Wire();
  // The title bar's beta goes out as the PC's own byte, never as UTF-8.
  EXPECT_NE(wire.find("Plovendarquistrel 1.2 \xE1" "eta"), std::string::npos);
  EXPECT_EQ(wire.find("\xC3\x9F"), std::string::npos);
  // The help bar's triangles (1Eh, 1Fh) are controls on such a link: they go as stand-ins.
  for (const char c : wire) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      ASSERT_TRUE(byte == 0x1B || byte == '\r' || byte == '\n' || byte == '\b') << "control byte " << int(byte);
    }
    ASSERT_NE(byte, 0x7F);
  }
  ExpectTerminalGivenBack(run);
}

TEST_F(TerminalPtyTest, EndingAndCrashSignalsRestoreTheTerminalAndEndByTheSignal) {
  // Every signal whose default action ends the process, the rare ones too.
  for (const int signal_number : {SIGTERM, SIGQUIT, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGALRM, SIGUSR1,
                                  SIGUSR2, SIGXCPU, SIGILL, SIGTRAP, SIGSYS, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT,
                                  SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(strsignal(signal_number));
    ProgramInPty run(binary_, 80, 25);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
    ASSERT_GT(run.ProgramPid(), 0);
    kill(run.ProgramPid(), signal_number);
    const std::optional<int> status = run.WaitForExit();
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), signal_number);
    ExpectTerminalGivenBack(run);
    // The last screen stays.
    EXPECT_TRUE(run.Screen().Shows(kLoading));
  }
}

// A hang-up ends the run its own way, with the terminal given back, and at
// once: even in the middle of the loading message's fade-out, which looks at
// no key and would take 1.9 s.
TEST_F(TerminalPtyTest, HangUpEndsWithCode129WithinASecondEvenDuringAFade) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
  ASSERT_GT(run.ProgramPid(), 0);
  const auto sent = testing_support::Clock::now();
  kill(run.ProgramPid(), SIGHUP);
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 129);
  EXPECT_LT(run.EndedAt() - sent, Scaled(milliseconds(1000)));
  // The caller is gone: nothing more is sent for a screen nobody reads (the
  // cursor stays hidden), but the line's own modes are put back.
  EXPECT_TRUE(run.ModesGivenBack()) << "terminal modes not restored";
}

TEST_F(TerminalPtyTest, StopGivesTheTerminalBackAndContinueRedraws) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  const pid_t program = run.ProgramPid();
  ASSERT_GT(program, 0);
  kill(program, SIGTSTP);
  ASSERT_TRUE(run.WaitFor([&] { return ProcessState(program) == 'T'; })) << "the program did not stop";
  EXPECT_TRUE(run.ModesGivenBack());
  EXPECT_TRUE(run.Screen().CursorVisible());
  // The shell would use the terminal meanwhile.
  run.Screen().Feed("\x1b[2J\x1b[H$ fg\r\n");
  kill(program, SIGCONT);
  ASSERT_TRUE(run.WaitFor([&] { return run.Screen().Shows(kContinuePrompt) && !run.Screen().Shows("$ fg"); }))
      << run.Screen().Dump();
  EXPECT_TRUE(run.ModesRaw());
  EXPECT_FALSE(run.Screen().CursorVisible());
  LeaveThroughTheMenu(run);
}

TEST_F(TerminalPtyTest, TooSmallTerminalGetsANoticeAndTheScreenBackWhenEnlarged) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Resize(70, 20);
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().Shows("needs a terminal of at least 80 columns") && run.Screen().Shows("70 by 20");
  })) << run.Screen().Dump();
  EXPECT_FALSE(run.Screen().Shows(kContinuePrompt));
  run.Resize(80, 25);
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().Shows(kContinuePrompt) && !run.Screen().Shows("needs a terminal");
  })) << run.Screen().Dump();
  LeaveThroughTheMenu(run);
}

TEST_F(TerminalPtyTest, LargerTerminalShowsTheScreenAtTheTopLeft) {
  ProgramInPty run(binary_, 100, 30);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  EXPECT_EQ(run.Screen().RowText(24).find(kContinuePrompt), 26u);
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText(kTitle)) << run.Screen().Dump();
  // Nothing beside or below the 80x25 screen.
  for (int row = 1; row <= 30; ++row) {
    const std::string text = run.Screen().RowText(row);
    EXPECT_EQ(text.substr(text.size() - 20), std::string(20, ' ')) << "row " << row;
  }
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
  ExpectTerminalGivenBack(run);
}

// Input that is not a terminal is a BBS link: nothing is done to the terminal
// that output goes to, the view speaks the plain ANSI-BBS dialect, and the end
// of input is the caller hanging up.
TEST_F(TerminalPtyTest, WithoutATerminalOnStandardInputItIsADoorThatEndsWhenInputEnds) {
  testing_support::RunSetup setup = AtATerminal(80, 25, "LANG=C.UTF-8", 0, {});
  setup.line = testing_support::Line::kPtyOutputOnly;
  setup.through_shell = false;
  testing_support::ProgramRun run(setup);
  ASSERT_TRUE(run.Start(binary_));
  const std::optional<int> status = run.WaitForExit();
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 129);
  EXPECT_LT(run.EndedAt() - run.StartedAt(), Scaled(milliseconds(2000)));
  EXPECT_EQ(run.Wire().find("\x1b[?"), std::string::npos) << "no private mode on a BBS link";
  EXPECT_EQ(run.Wire().find("\x1b]"), std::string::npos) << "no OSC on a BBS link";
  EXPECT_TRUE(run.ModesGivenBack());
}

// --- The start-up questions, answered or not

// At a terminal the round ends with the character set probe: what follows it is the first frame.
const std::string kLastQuestion(term::kCharsetProbe);

// The colours the program set at some time (OSC 4, in any of its forms): the
// ones it must put back.
std::set<int> ColoursSet(std::string_view wire) {
  std::set<int> set;
  for (std::size_t at = wire.find("\x1b]4;"); at != std::string_view::npos; at = wire.find("\x1b]4;", at + 1)) {
    const std::size_t end = wire.find_first_of("\a\x1b", at + 4);
    std::string_view pairs = wire.substr(at + 4, end - at - 4);
    while (!pairs.empty()) {
      const std::size_t colon = pairs.find(';');
      if (colon == std::string_view::npos) break;
      const std::size_t next = pairs.find(';', colon + 1);
      if (pairs.substr(colon + 1, next - colon - 1) != "?") set.insert(std::stoi(std::string(pairs.substr(0, colon))));
      if (next == std::string_view::npos) break;
      pairs.remove_prefix(next + 1);
    }
  }
  return set;
}

bool HasTrueColourCells(std::string_view wire) {
  return wire.find("38;2;") != std::string_view::npos || wire.find("48;2;") != std::string_view::npos;
}

// Every row's text and the background of each cell: enough to see a menu
// highlight move or a character typed into a field.
std::string Snapshot(const VirtualTerminal& screen) {
  std::string snapshot = screen.Dump();
  for (int row = 1; row <= screen.Rows(); ++row) {
    for (int column = 1; column <= screen.Columns(); ++column) {
      const term::Rgb8 background = screen.At(column, row).background;
      snapshot += {static_cast<char>(background.red), static_cast<char>(background.green),
                   static_cast<char>(background.blue)};
    }
  }
  return snapshot;
}

// The program asked its questions, and the terminal answered them as it was
// set up to (nothing, for a silent one). Returns when the last question was seen, in ms.
long AnswerTheQuestions(ProgramInPty& run) {
  EXPECT_TRUE(run.WaitForBytes(kLastQuestion, 0, milliseconds(5000))) << "no start-up questions";
  return run.ElapsedMs();
}

// Ms until the first frame after the questions: the first byte after the last question.
long FirstFrameAfterQuestions(ProgramInPty& run) {
  const std::size_t questions_end = run.Wire().find(kLastQuestion) + kLastQuestion.size();
  EXPECT_TRUE(run.WaitFor([&] { return run.Wire().size() > questions_end; }, milliseconds(5000)));
  return run.ElapsedMs();
}

TEST_F(TerminalPtyTest, ATerminalThatAnswersNothingIsWaitedForOnlyTheAnswerTime) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  const long asked_at = AnswerTheQuestions(run);
  const long drawn_at = FirstFrameAfterQuestions(run);
  EXPECT_GE(drawn_at - asked_at, 250) << "DA1 is waited for";
  EXPECT_LT(drawn_at - asked_at, ScaledMs(1000)) << "but not for long";
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  const std::string& wire = run.Wire();
  const std::size_t frames = wire.find(kLastQuestion) + kLastQuestion.size();
  EXPECT_EQ(wire.find("\x1b]4;", frames), std::string::npos) << "no palette mode without an answer";
  EXPECT_TRUE(HasTrueColourCells(wire.substr(frames)));
  // The prompt is still waiting for its key: nothing was typed.
  run.Watch(milliseconds(400));
  EXPECT_TRUE(run.Screen().Shows(kContinuePrompt)) << run.Screen().Dump();
  LeaveThroughTheMenu(run);
}

TEST_F(TerminalPtyTest, ATerminalThatAnswersItsColoursGetsPaletteMode) {
  ProgramInPty run(binary_, 80, 25, "LANG=C.UTF-8", 0, {PaletteTerminal()});
  ASSERT_TRUE(run.Started());
  run.Screen().ApplyPaletteChanges();
  const long asked_at = AnswerTheQuestions(run);
  const long drawn_at = FirstFrameAfterQuestions(run);
  // Not scaled: below the program's own wait for answers (300 ms), where a
  // limit scaled past it could no longer tell the answer's end of the wait
  // from the wait's own end.
  EXPECT_LT(drawn_at - asked_at, 250) << "DA1's answer ends the wait";
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor([&] {
    return run.Screen().RowText(1).find(kTitle) != std::string::npos &&
           run.Screen().At(40, 1).background == term::Rgb8{0, 0, 170};
  })) << run.Screen().Dump();
  const std::string& wire = run.Wire();
  const std::size_t frames = wire.find(kLastQuestion) + kLastQuestion.size();
  EXPECT_NE(wire.find("\x1b]4;", frames), std::string::npos) << "the DAC goes out as palette settings";
  EXPECT_FALSE(HasTrueColourCells(wire.substr(frames))) << "cells are drawn in the 16 colours";
  EXPECT_EQ(wire.find("38;5;", frames), std::string::npos);
  // White on blue through the terminal's palette, as the DAC holds them.
  const auto title_cell = run.Screen().At(40, 1);
  EXPECT_GE(title_cell.foreground_index, 0);
  EXPECT_LT(title_cell.foreground_index, 16);
  EXPECT_EQ(title_cell.background_index, 4) << "PC blue is ANSI 4";
  EXPECT_EQ(title_cell.foreground, (term::Rgb8{255, 255, 255}));
  EXPECT_EQ(title_cell.background, (term::Rgb8{0, 0, 170}));
  EndFromTheMenu(run);
}

TEST_F(TerminalPtyTest, LateAnswersAreNeverTakenForKeys) {
  ProgramInPty run(binary_, 80, 25);
  ASSERT_TRUE(run.Started());
  AnswerTheQuestions(run);
  ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
  // At the prompt any key goes on; an answer must not.
  run.Type(PaletteAnswers());
  run.Watch(milliseconds(600));
  EXPECT_TRUE(run.Screen().Shows(kContinuePrompt)) << "an answer went on from the prompt\n" << run.Screen().Dump();
  EXPECT_FALSE(run.Screen().Shows(kTitle));
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
  run.Watch(milliseconds(800));  // the menu's fade-in
  const std::string menu = Snapshot(run.Screen());
  run.Type(PaletteAnswers());
  run.Type("\x1b]4;rgb:0000/0000/0000\x1b\\\x1b]4;3;#aabbcc\a");  // tmux's and BEL-ended forms
  run.Watch(milliseconds(600));
  EXPECT_EQ(Snapshot(run.Screen()), menu) << "the menu moved on a late answer\n" << run.Screen().Dump();
  const std::size_t frames = run.Wire().find(kLastQuestion) + kLastQuestion.size();
  EXPECT_EQ(run.Wire().find("\x1b]4;", frames), std::string::npos) << "a late answer turned palette mode on";
  EndFromTheMenu(run);
}

// --- Palette and cursor style given back on every way out

enum class Ending { kEscape, kCtrlC, kTerminate };

TEST_F(TerminalPtyTest, PaletteAndCursorStyleAreRestoredOnEveryWayOut) {
  struct Case {
    const char* name;
    Ending ending;
    int bytes_per_second;  // 0: a fast line; else a slow one, ended while a frame is on its way
  };
  for (const Case& way : {Case{"Escape in the menu", Ending::kEscape, 0}, Case{"Ctrl-C", Ending::kCtrlC, 0},
                          Case{"SIGTERM", Ending::kTerminate, 0},
                          Case{"SIGTERM during a fade on a slow line", Ending::kTerminate, 1200}}) {
    SCOPED_TRACE(way.name);
    ProgramInPty run(binary_, 80, 25, "LANG=C.UTF-8", way.bytes_per_second, {PaletteTerminal()});
    ASSERT_TRUE(run.Started());
    run.Screen().ApplyPaletteChanges();
    AnswerTheQuestions(run);
    if (way.bytes_per_second == 0) {
      ASSERT_TRUE(run.WaitForText(kContinuePrompt)) << run.Screen().Dump();
      run.Type(" ");
      ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
    } else {
      ASSERT_TRUE(run.WaitForText(kLoading)) << run.Screen().Dump();
      run.Watch(milliseconds(700));
    }
    switch (way.ending) {
      case Ending::kEscape:
        run.Type("\x1b");
        break;
      case Ending::kCtrlC:
        run.Type("\x03");
        break;
      case Ending::kTerminate:
        ASSERT_GT(run.ProgramPid(), 0);
        kill(run.ProgramPid(), SIGTERM);
        break;
    }
    const std::optional<int> status = run.WaitForExit();
    ASSERT_TRUE(status.has_value()) << run.Screen().Dump();
    if (way.ending == Ending::kTerminate) {
      ASSERT_TRUE(WIFSIGNALED(*status));
      EXPECT_EQ(WTERMSIG(*status), SIGTERM);
    } else {
      ASSERT_TRUE(WIFEXITED(*status));
      EXPECT_EQ(WEXITSTATUS(*status), way.ending == Ending::kEscape ? 0 : 255);
    }
    const std::string& ending = run.Wire();
    // The restore ends with the user's cursor style; nothing of ours comes after it.
    const std::size_t cursor_style = ending.rfind("\x1b[0 q");
    ASSERT_NE(cursor_style, std::string::npos) << "the user's cursor style is not put back";
    EXPECT_EQ(ending.find("\x1b]4;", cursor_style), std::string::npos) << "a colour set after the restore";
    EXPECT_TRUE(run.Screen().CursorVisible());
    const std::set<int> set = ColoursSet(ending);
    EXPECT_FALSE(set.empty()) << "the run set no colour at all";
    // Every colour the run set is back as the terminal answered it, the rest untouched.
    for (int index = 0; index < 16; ++index) {
      const term::Rgb8 expected = set.count(index) != 0 ? AnsweredColour(index) : run.Screen().InitialPaletteColour(index);
      if (way.ending == Ending::kEscape || set.count(index) != 0) {
        EXPECT_EQ(run.Screen().PaletteColour(index), expected) << "colour " << index;
      }
    }
    ExpectTerminalGivenBack(run);
  }
}

// --- 80 by 24: the smallest terminal that shows the whole run

TEST_F(TerminalPtyTest, EightyByTwentyFourShowsRowsOneToTwentyFourAndNoNotice) {
  ProgramInPty full(binary_, 80, 25);
  ProgramInPty run(binary_, 80, 24);
  ASSERT_TRUE(full.Started() && run.Started());
  for (ProgramInPty* each : {&full, &run}) {
    ASSERT_TRUE(each->WaitForText(kContinuePrompt)) << each->Screen().Dump();
    each->Type(" ");
    ASSERT_TRUE(each->WaitFor([&] { return each->Screen().Shows("Move Up"); })) << each->Screen().Dump();
    each->Watch(milliseconds(800));  // the menu's fade-in
  }
  EXPECT_NE(run.Screen().RowText(1).find(kTitle), std::string::npos) << run.Screen().Dump();
  EXPECT_FALSE(run.Screen().Shows("needs a terminal")) << run.Screen().Dump();
  for (int row = 1; row <= 24; ++row) {
    EXPECT_EQ(run.Screen().RowText(row), full.Screen().RowText(row)) << "row " << row;
  }
  EndFromTheMenu(run);
  EndFromTheMenu(full);
}

TEST_F(TerminalPtyTest, BelowEightyByTwentyFourTheNoticeShows) {
  for (const auto& [columns, rows] : {std::pair{79, 24}, std::pair{80, 23}}) {
    const std::string size = std::to_string(columns) + " by " + std::to_string(rows);
    SCOPED_TRACE(size);
    ProgramInPty run(binary_, columns, rows);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitFor([&] {
      return run.Screen().Shows("needs a terminal of at least 80 columns by 24 rows") && run.Screen().Shows(size);
    }))
        << run.Screen().Dump();
    EXPECT_FALSE(run.Screen().Shows(kContinuePrompt));
    EXPECT_FALSE(run.Screen().Shows(kLoading));
    run.Resize(80, 24);
    ASSERT_TRUE(run.WaitFor([&] {
      return run.Screen().Shows(kContinuePrompt) && !run.Screen().Shows("needs a terminal");
    })) << run.Screen().Dump();
    LeaveThroughTheMenu(run);
  }
}

// --- A slow line

// The intro and the menu with their keys typed ahead: the fades run at the
// PC's pace and the run ends when they are done. Returns when the run ended (ms).
long RunThroughTheIntroTypedAhead(ProgramInPty& run) {
  AnswerTheQuestions(run);
  run.Type(" \x1b");
  const std::optional<int> status = run.WaitForExit();
  EXPECT_TRUE(status.has_value() && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << run.Screen().Dump();
  run.ReadToTheEnd();
  return run.EndedAtMs();
}

TEST_F(TerminalPtyTest, ASlowLineShowsFewerStepsButNeverSlowsThePc) {
  ProgramInPty fast(binary_, 80, 25, "LANG=C.UTF-8", 0, {testing_support::Vt220()});
  ASSERT_TRUE(fast.Started());
  const long fast_ms = RunThroughTheIntroTypedAhead(fast);
  constexpr int kBytesPerSecond = 1200;
  ProgramInPty slow(binary_, 80, 25, "LANG=C.UTF-8", kBytesPerSecond, {testing_support::Vt220()});
  ASSERT_TRUE(slow.Started());
  const long slow_ms = RunThroughTheIntroTypedAhead(slow);
  std::printf("unthrottled %ld ms (%zu bytes), at %d bytes/s %ld ms (%zu bytes)\n", fast_ms, fast.Wire().size(),
              kBytesPerSecond, slow_ms, slow.Wire().size());
  // What the fast run sent would take the slow line far longer than the run.
  ASSERT_GT(static_cast<long>(fast.Wire().size()) * 1000 / kBytesPerSecond, fast_ms + 5000)
      << "the run sends too little for the line to hold it back";
  // The end may wait a moment for the last frame and the restore, no more.
  EXPECT_LT(slow_ms, fast_ms + ScaledMs(2000));
  EXPECT_LT(slow.Wire().size(), fast.Wire().size()) << "the steps merged";
  // Both end on the same screen, in the same colours.
  EXPECT_EQ(Snapshot(slow.Screen()), Snapshot(fast.Screen())) << "slow:\n"
                                                               << slow.Screen().Dump() << "fast:\n"
                                                               << fast.Screen().Dump();
  ExpectTerminalGivenBack(slow);
}

}  // namespace
