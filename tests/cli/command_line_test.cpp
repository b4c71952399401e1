/*
 * Checks how option words become a CommandLine, first by calling the parser in this process and
 * then by running the built program. The in-process tests go through Parse, which builds an argv
 * as main would get it, and look at the action, the optional choices and the refused word. The
 * program tests go through RunProgram, which starts the binary by a shell and brings back its exit
 * code and both output streams. They need the PLOVENDARQUISTREL_BINARY environment variable to
 * hold the path of that binary. The usage text, the version line and the error messages are
 * compared literally, so a change of wording has to be made here too.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/files.h"

namespace {

// Builds an argv out of writable strings, since ParseCommandLine takes char* and not literals.
// Both vectors are static, so a pointer into the words stays good after the return, but only until
// the next Parse refills them. The program's own name goes in first, as the word at index 0.
cli::CommandLine Parse(std::initializer_list<const char*> words) {
  static std::vector<std::string> storage;
  static std::vector<char*> argv;
  storage.assign({"plovendarquistrel"});
  for (const char* word : words) storage.emplace_back(word);
  // The pointers are taken only once storage is complete: a growing vector moves its strings, and
  // pointers gathered along the way would dangle.
  argv.clear();
  for (std::string& word : storage) argv.push_back(word.data());
  // The closing null is in the array but not in the count, as for main: Parse({"--node=3"}) passes
  // a count of 2 with three pointers behind it.
  argv.push_back(nullptr);
  return cli::ParseCommandLine(static_cast<int>(storage.size()), argv.data());
}

// An empty optional means that no choice was made on the line, which is different from any
// particular mode having been chosen.
TEST(CommandLineTest, NoArgumentsRunsAsAlways) {
  const cli::CommandLine line = Parse({});
  EXPECT_EQ(line.action, cli::Action::kRun);
  EXPECT_FALSE(line.colours.has_value());
  EXPECT_FALSE(line.charset.has_value());
}

TEST(CommandLineTest, EachChoiceIsTakenAndAutoLeavesTheDecisionOpen) {
  // Both results are stated in each row, so a row also shows that setting one option leaves the
  // other open. For "--charset=utf8" the colours must still be nullopt.
  struct Case {
    const char* word;
    std::optional<term::ColourMode> colours;
    std::optional<term::GlyphEncoding> charset;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"--colours=auto", std::nullopt, std::nullopt},
           {"--colours=palette", term::ColourMode::kPalette, std::nullopt},
           {"--colours=24bit", term::ColourMode::kTrueColour, std::nullopt},
           {"--colors=256", term::ColourMode::kXterm256, std::nullopt},
           {"--colours=16", term::ColourMode::kAnsi16, std::nullopt},
           // An abbreviation of both spellings is the one option, not ambiguous.
           {"--col=16", term::ColourMode::kAnsi16, std::nullopt},
           {"--charset=auto", std::nullopt, std::nullopt},
           {"--charset=utf8", std::nullopt, term::GlyphEncoding::kUtf8},
           {"--charset=cp437", std::nullopt, term::GlyphEncoding::kRawCp437},
       }) {
    SCOPED_TRACE(c.word);
    const cli::CommandLine line = Parse({c.word});
    EXPECT_EQ(line.action, cli::Action::kRun);
    EXPECT_EQ(line.colours, c.colours);
    EXPECT_EQ(line.charset, c.charset);
  }
}

// What a run uses is told in the options' own words: each word names the
// choice it parses to.
TEST(CommandLineTest, EachChoiceIsToldInTheWordThatChoosesIt) {
  // A round trip from word to mode and back. The word auto is left out because it parses to an
  // empty optional, which leaves no mode for WordFor to name.
  for (const char* word : {"palette", "24bit", "256", "16"}) {
    const std::string option = std::string("--colours=") + word;
    const cli::CommandLine line = Parse({option.c_str()});
    // ASSERT is needed here, as the next line dereferences the optional and that is undefined when
    // it is empty.
    ASSERT_TRUE(line.colours.has_value()) << word;
    EXPECT_EQ(cli::WordFor(*line.colours), word);
  }
  for (const char* word : {"utf8", "cp437"}) {
    const std::string option = std::string("--charset=") + word;
    const cli::CommandLine line = Parse({option.c_str()});
    ASSERT_TRUE(line.charset.has_value()) << word;
    EXPECT_EQ(cli::WordFor(*line.charset), word);
  }
}

TEST(CommandLineTest, HelpAndVersion) {
  EXPECT_EQ(Parse({"--help"}).action, cli::Action::kHelp);
  EXPECT_EQ(Parse({"--version"}).action, cli::Action::kVersion);
  // Help is the outcome when both are asked for, even though --version comes first on the line.
  EXPECT_EQ(Parse({"--version", "--help"}).action, cli::Action::kHelp);
}

TEST(CommandLineTest, TheDoorsOptionsAreTaken) {
  const cli::CommandLine line = Parse({"--socket=7", "--telnet", "--dropfile=/bbs/node3/door32.sys", "--idle=120",
                                       "--log=/var/log/door.log", "--spool=/bbs/requests", "--node=3"});
  EXPECT_EQ(line.action, cli::Action::kRun);
  EXPECT_EQ(line.socket_fd, 7);
  EXPECT_TRUE(line.telnet);
  EXPECT_EQ(line.drop_file, "/bbs/node3/door32.sys");
  EXPECT_EQ(line.idle_seconds, 120u);
  EXPECT_EQ(line.log_file, "/var/log/door.log");
  EXPECT_EQ(line.spool_dir, "/bbs/requests");
  EXPECT_EQ(line.node, 3);
  EXPECT_FALSE(line.check);
  // Zero is an accepted value and not a refusal; the usage text gives it the meaning of no limit.
  EXPECT_EQ(Parse({"--idle=0"}).idle_seconds, 0u);
  EXPECT_TRUE(Parse({"--check", "--spool=/bbs/requests"}).check);
}

TEST(CommandLineTest, UnknownOptionsAndBadValuesAreRefusedWithTheWord) {
  // The refused word is the narrowest part that is wrong. An option that is known but has a bad
  // value gives just the value, so "--colours=lots" gives "lots". An unknown or ambiguous option,
  // one that lacks its value, or a stray argument gives the whole word, so "--colours" gives
  // itself. An empty value, as in "--spool=", gives an empty word and is still a refusal.
  struct Case {
    std::initializer_list<const char*> words;
    std::string_view refused_word;
  };
  for (const Case& c : std::initializer_list<Case>{
           {{"--colours=lots"}, "lots"},
           {{"--charset=latin1"}, "latin1"},
           {{"--frobnicate"}, "--frobnicate"},
           {{"--colours"}, "--colours"},
           {{"stray"}, "stray"},
           // The pictures are a program of their own; the door does not draw them.
           {{"--export=out"}, "--export=out"},
           {{"--socket=-1"}, "-1"},
           {{"--socket=x"}, "x"},
           {{"--idle=5m"}, "5m"},
           {{"--node=1000"}, "1000"},
           {{"--spool="}, ""},
           {{"--s=3"}, "--s=3"},  // --socket or --spool
       }) {
    const cli::CommandLine line = Parse(c.words);
    // The trace reads the first word of the list, so a row must hold at least one.
    SCOPED_TRACE(*c.words.begin());
    EXPECT_EQ(line.action, cli::Action::kRefuse);
    // Only the presence of a message is checked here; its exact wording is checked on the real
    // program's standard error further down.
    EXPECT_FALSE(line.refusal.empty());
    EXPECT_EQ(line.refused_word, c.refused_word);
  }
}

// Each option on a line of its own, its description from column 20, the
// options of a door under their heading.
TEST(CommandLineTest, TheHelpListsEveryOptionInItsColumns) {
  // The whole text is compared, spaces and line ends included, so a new option or a rewrapped
  // description fails until this copy follows.
  EXPECT_EQ(cli::kUsage,
            "Usage: plovendarquistrel [OPTION]...\n"
            "Fill in a request for a piece of work from the group, on this terminal.\n"
            "\n"
            "  --colours=auto|palette|24bit|256|16\n"
            "                   how colours reach the terminal; auto asks the terminal for\n"
            "                   its palette, else goes by COLORTERM and TERM\n"
            "  --charset=auto|utf8|cp437\n"
            "                   how characters reach the terminal; auto measures what the\n"
            "                   terminal shows, else goes by the locale (cp437 on a board)\n"
            "\n"
            "As a door on a bulletin board system:\n"
            "  --dropfile=PATH  what the board wrote for this caller: DOOR32.SYS, DOOR.SYS,\n"
            "                   DORINFO#.DEF or CHAIN.TXT (link, node, names, time left)\n"
            "  --socket=FD      the caller's link is this connected socket\n"
            "  --telnet         the link carries telnet; with a socket on standard input\n"
            "                   and no drop file the program answers the call itself\n"
            "  --node=N         the node number, over what the drop file says\n"
            "  --idle=SECONDS   end the run after this long without a key (default 300\n"
            "                   on a board, none at a local terminal; 0 for none)\n"
            "  --spool=DIR      file finished requests into DIR under names that never\n"
            "                   replace another's, instead of NAME.REQ here\n"
            "  --log=FILE       append one line per event to FILE; on a board nothing is\n"
            "                   written to standard error\n"
            "  --check          try the set-up (drop file, options, spool, log) and say\n"
            "                   what a run would use; nothing is drawn or sent to the caller\n"
            "  --help           show this help and end\n"
            "  --version        show the name and version and end\n");
}

}  // namespace

namespace {

// The exit code starts at -1, which no normal exit can give, so a run that never started cannot be
// taken for a success.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// The real program, with no terminal anywhere near it: an option line is
// settled before the program would take one over.
Outcome RunProgram(const std::string& arguments) {
  // EXPECT is used and not ASSERT, because ASSERT returns without a value and does not compile in
  // a function that returns an Outcome. The failure is recorded, and the default Outcome with -1
  // goes back to the caller.
  const char* binary = std::getenv("PLOVENDARQUISTREL_BINARY");
  EXPECT_NE(binary, nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  if (binary == nullptr) return {};
  // Each test program runs beside others under ctest: names of its own.
  const std::string stem = testing::TempDir() + "/cli-" + std::to_string(getpid());
  // Two runs in one test share these names. That works because the shell's > empties the files and
  // the contents are read back before RunProgram returns.
  const std::string out = stem + "-out";
  const std::string err = stem + "-err";
  const std::string command =
      std::string(binary) + " " + arguments + " </dev/null >" + out + " 2>" + err;
  // std::system gives a wait status and not the exit code itself, so it has to be unpacked; a
  // status that is not a normal exit is reported as -1. The arguments pass through the shell,
  // which splits them at spaces and would act on special characters.
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::ReadFile(out), testing_support::ReadFile(err)};
}

TEST(ProgramCommandLineTest, HelpAndVersionGoToStandardOutputAndEndWithZero) {
  const Outcome help = RunProgram("--help");
  EXPECT_EQ(help.exit_code, 0);
  // A search for two option lines is enough here, since the full text is compared in the test of
  // kUsage.
  EXPECT_NE(help.out.find("--colours=auto|palette|24bit|256|16"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--charset=auto|utf8|cp437"), std::string::npos);
  EXPECT_TRUE(help.err.empty());
  const Outcome version = RunProgram("--version");
  EXPECT_EQ(version.exit_code, 0);
  // The version number is part of the expected text, so this line has to change along with the
  // program's version.
  EXPECT_EQ(version.out, "plovendarquistrel 1.2.0\n");
}

// One line, naming the word and pointing at --help, so that a board's log or
// a sysop's terminal gets the whole of it.
TEST(ProgramCommandLineTest, ABadLineGivesOneLineWithCodeTwoAndNoEscapes) {
  struct Case {
    const char* arguments;
    std::string_view message;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"--frobnicate", "plovendarquistrel: unknown option: '--frobnicate' (try --help)\n"},
           {"--colours=lots", "plovendarquistrel: bad value for --colours: 'lots' (try --help)\n"},
           {"--charset=ebcdic", "plovendarquistrel: bad value for --charset: 'ebcdic' (try --help)\n"},
           {"stray", "plovendarquistrel: unexpected argument: 'stray' (try --help)\n"},
       }) {
    SCOPED_TRACE(c.arguments);
    const Outcome outcome = RunProgram(c.arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_TRUE(outcome.out.empty()) << outcome.out;
    // Comparing the entire stream, with its one line end, also rules out a second line or an
    // escape sequence before or after the message.
    EXPECT_EQ(outcome.err, c.message);
  }
}

}  // namespace
