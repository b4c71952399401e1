// The character set measured on the caller's own terminal: the real program
// at a terminal (a pty), as a board's door (a socket on standard input and
// output) and as a telnet service, each with a caller whose terminal decodes
// UTF-8, one whose terminal shows the PC's bytes in the PC's font, and one
// that answers nothing. The terminals are libvterm screens that report their
// cursor's place themselves when asked, so the measurement is the screen's,
// not the test's. What is chosen shows on the wire (the loading message's ß
// as UTF-8 or as byte E1h), and what the caller sees is read from the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/telnet_client.h"
#include "term/input/start_up_questions.h"

namespace {

using std::chrono::milliseconds;
using testing_support::Glyphs;
using testing_support::Line;

enum class Link { kPty, kSocket, kTelnet };
enum class Caller {
  kUtf8,        // decodes UTF-8, reports its cursor
  kPcFont,      // shows every byte as the PC's glyph, reports its cursor
  kSilentUtf8,  // decodes UTF-8, answers nothing
};

struct ProbeCase {
  const char* name;
  Link link;
  Caller caller;
  std::string lang = "LANG=C.UTF-8";
  std::string terminal_type{};  // the telnet client's
  std::vector<std::string> options{};
  bool utf8_expected = true;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

testing_support::RunSetup SetupFor(const ProbeCase& c) {
  constexpr Line kLines[] = {Line::kPty, Line::kUnixSocket, Line::kUnixSocket};
  testing_support::RunSetup run{
      .line = kLines[static_cast<int>(c.link)],
      .caller = {.glyphs = c.caller == Caller::kPcFont ? Glyphs::kCodePage437 : Glyphs::kUtf8,
                 .reports_position = c.caller != Caller::kSilentUtf8},
      .arguments = c.options,
      .environment = {"TERM=xterm-256color", c.lang, "PATH=/usr/bin:/bin"}};
  if (c.link == Link::kTelnet) {
    run.arguments.push_back("--telnet");
    run.caller.telnet = telnet_testing::ClientSetup{.terminal_type = c.terminal_type, .binary = true};
  }
  return run;
}

const std::string kLoadingUtf8 = "Plovendarquistrel 1.2 \xC3\x9F" "eta is loading";
const std::string kLoadingCp437 = "Plovendarquistrel 1.2 \xE1" "eta is loading";

class CharsetProbeTest : public ::testing::TestWithParam<ProbeCase> {
 protected:
  void SetUp() override {
    if (testing_support::ProgramBinary() == nullptr) GTEST_SKIP() << "PLOVENDARQUISTREL_BINARY is not set";
  }
};

TEST_P(CharsetProbeTest, TheCallersTerminalGetsTheCharsetItShowsAndSeesTheLoadingMessageRight) {
  const ProbeCase& c = GetParam();
  testing_support::ProgramRun run(SetupFor(c));
  ASSERT_TRUE(run.Start(testing_support::ProgramBinary()));
  const std::string& chosen = c.utf8_expected ? kLoadingUtf8 : kLoadingCp437;
  const std::string& other = c.utf8_expected ? kLoadingCp437 : kLoadingUtf8;
  ASSERT_TRUE(run.WaitForBytes(chosen, 0, milliseconds(5000))) << run.Screen().Dump();
  run.Watch(milliseconds(50));
  EXPECT_EQ(run.Wire().find(other), std::string::npos);
  const bool probed = c.options.empty();
  EXPECT_EQ(run.Wire().find(term::kCharsetProbe) != std::string::npos, probed);
  // Right on the screen exactly when the choice is the terminal's own.
  const bool shows_utf8 = c.caller != Caller::kPcFont;
  EXPECT_EQ(run.Screen().Shows("Plovendarquistrel 1.2 \xC3\x9F" "eta is loading"), shows_utf8 == c.utf8_expected)
      << run.Screen().Dump();
  run.HangUp();
  EXPECT_EQ(run.ExitCode(milliseconds(3000)), 129);
}

INSTANTIATE_TEST_SUITE_P(
    EachLinkAndTerminal, CharsetProbeTest,
    ::testing::Values(
        ProbeCase{.name = "PtyInTheCLocaleOnAUtf8Terminal", .link = Link::kPty, .caller = Caller::kUtf8,
                  .lang = "LANG=C"},
        ProbeCase{.name = "PtyInAUtf8LocaleOnAPcFontTerminal", .link = Link::kPty, .caller = Caller::kPcFont,
                  .utf8_expected = false},
        ProbeCase{.name = "PtyThatAnswersNothingGoesByTheLocale", .link = Link::kPty, .caller = Caller::kSilentUtf8},
        ProbeCase{.name = "SocketOnAUtf8Terminal", .link = Link::kSocket, .caller = Caller::kUtf8},
        ProbeCase{.name = "SocketOnAPcFontTerminal", .link = Link::kSocket, .caller = Caller::kPcFont,
                  .utf8_expected = false},
        ProbeCase{.name = "SocketThatAnswersNothingGetsTheBoardsCodePage437", .link = Link::kSocket,
                  .caller = Caller::kSilentUtf8, .utf8_expected = false},
        ProbeCase{.name = "SocketWithCharsetOptionIsNotAsked", .link = Link::kSocket, .caller = Caller::kUtf8,
                  .options = {"--charset=cp437"}, .utf8_expected = false},
        ProbeCase{.name = "TelnetVt100OnAUtf8Terminal", .link = Link::kTelnet, .caller = Caller::kUtf8,
                  .terminal_type = "VT100"},
        ProbeCase{.name = "TelnetLinuxConsoleOnAUtf8Terminal", .link = Link::kTelnet, .caller = Caller::kUtf8,
                  .terminal_type = "LINUX"},
        ProbeCase{.name = "TelnetXtermOnAPcFontTerminal", .link = Link::kTelnet, .caller = Caller::kPcFont,
                  .terminal_type = "XTERM", .utf8_expected = false},
        ProbeCase{.name = "TelnetVt100ThatAnswersNothingGoesByItsName", .link = Link::kTelnet,
                  .caller = Caller::kSilentUtf8, .terminal_type = "VT100", .utf8_expected = false},
        ProbeCase{.name = "TelnetXtermThatAnswersNothingGoesByItsName", .link = Link::kTelnet,
                  .caller = Caller::kSilentUtf8, .terminal_type = "xterm-256color"}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
