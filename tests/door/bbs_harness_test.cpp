// A fake bulletin board: the real program started as a door the ways boards
// start it (a pseudo-terminal left in cooked mode, a pipe pair, one socket on
// standard input and output, a socket handed over through DOOR32.SYS), a whole
// request played through it as a caller would, a telnet caller answered by
// the program itself, and what the caller saw read back through libvterm. Also how it ends when the caller hangs up, idles or
// runs out of time, what a bad drop file does, the log, and two nodes filing
// at once.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "door/vga_request.h"
#include "pc/cp437.h"
#include "request/request_script.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/telnet_client.h"
#include "support/terminal_answers.h"
#include "support/terminal_vterm.h"
#include "support/time_limits.h"
#include "term/input/start_up_questions.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using telnet_testing::TelnetClient;
using terminal_testing::VirtualTerminal;
using testing_support::Clock;
using testing_support::ProgramBinary;
using testing_support::ReadFile;
using testing_support::Scaled;

// How the board hands the caller's link to the door.
enum class Way {
  kCookedPty,     // Synchronet's "Standard" I/O, ENiGMA½'s stdio: a pty nobody put in raw mode
  kPipePair,      // standard input and output are two pipes
  kSocketOnStdio, // one socket is both standard input and output
  kDoor32Socket,  // DOOR32.SYS comm type 2: the socket's descriptor number in line 2
  kTelnet,        // a socket on standard input and output, --telnet, no board: the program answers the call
};

const char* WayName(Way way) {
  constexpr const char* kNames[] = {"CookedPty", "PipePair", "SocketOnStdio", "Door32Socket", "Telnet"};
  return kNames[static_cast<int>(way)];
}

// The descriptor the program inherits the socket on, as a board's bridge would hand it.
constexpr int kDoor32Handle = 7;

// What the caller's terminal answers to the start-up questions.
const testing_support::Answer kPositionAnswer = testing_support::CursorPosition(24, 80);
const testing_support::Answer kCtermPaletteAnswer = testing_support::Cterm(167);  // takes OSC 4
const testing_support::Answer kCtermOldAnswer = testing_support::Cterm(100);      // private modes, no OSC

std::string Door32Sys(int comm_type, int handle, int node, std::string_view minutes = "60") {
  std::string text;
  for (const std::string& line : {std::to_string(comm_type), std::to_string(handle), std::string("38400"),
                                  std::string("Fake Board"), std::string("1"), std::string("Joe Caller"),
                                  std::string("Zeus"), std::string("50"), std::string(minutes), std::string("1"),
                                  std::to_string(node)}) {
    text += line + "\r\n";
  }
  return text;
}

// A GAP DOOR.SYS; line 18 is the seconds left.
std::string DoorSys(int node, int seconds_left) {
  std::string text;
  for (const std::string& line :
       {std::string("COM0:"), std::string("38400"), std::string("8"), std::to_string(node), std::string("38400"),
        std::string("Y"), std::string("N"), std::string("Y"), std::string("Y"), std::string("Joe Caller"),
        std::string("Springfield"), std::string("555-1234"), std::string("555-1234"), std::string("SECRET"),
        std::string("50"), std::string("12"), std::string("01/15/24"), std::to_string(seconds_left),
        std::string("1"), std::string("GR"), std::string("25"), std::string("N")}) {
    text += line + "\r\n";
  }
  return text;
}

// What a sysop's mistake may put where the door looks: at the drop file's
// or the log's path, or at the descriptor DOOR32.SYS names.
enum class Planted {
  kNothing,      // the drop file as written, the log as the board names it, no descriptor
  kRegularFile,  // at the descriptor: a file of the board's, open for writing
  kPipe,         // at the descriptor: a pipe's writing end
  kFifo,         // at the path: a FIFO that nobody writes to or reads
  kLinkToPtmx,   // at the path: a symbolic link to a device
  kMissing,      // at the path: nothing at all
};

struct BoardSetup {
  Way way = Way::kPipePair;
  std::vector<std::string> options{};
  // Written into the run's folder and named with --dropfile when not empty.
  std::string drop_file_name{};
  std::string drop_file{};
  testing_support::Answers answers{};  // none: the terminal does not answer
  int rows = 25;                       // the caller's terminal
  // The caller's telnet client, with kTelnet; its window is 80 by `rows`.
  std::string terminal_type = "ANSI";
  bool telnet_binary = false;
  // The caller's terminal takes UTF-8 (else it shows each byte from 80h up as the PC's glyph).
  bool utf8_screen = false;
  // Filed requests go here; the run's own spool folder when empty.
  fs::path spool{};
  Planted drop_file_as = Planted::kNothing;
  Planted log_as = Planted::kNothing;
  Planted spool_as = Planted::kNothing;  // kNothing: the folder, made
  Planted at_handle = Planted::kNothing;  // at kDoor32Handle, instead of the socket
};

// The board's way as the harness's line, and the caller's terminal.
testing_support::RunSetup AsRun(const BoardSetup& setup) {
  using testing_support::Line;
  constexpr Line kLines[] = {Line::kPty, Line::kPipePair, Line::kUnixSocket, Line::kDoor32Handle, Line::kUnixSocket};
  testing_support::RunSetup run{
      .line = kLines[static_cast<int>(setup.way)],
      .caller = {.rows = setup.rows,
                 .glyphs = setup.utf8_screen ? testing_support::Glyphs::kUtf8 : testing_support::Glyphs::kCodePage437,
                 .answers = setup.answers},
      .door32_handle = kDoor32Handle};
  if (setup.way == Way::kTelnet) {
    run.caller.telnet = telnet_testing::ClientSetup{.terminal_type = setup.terminal_type, .binary = setup.telnet_binary};
  }
  return run;
}

// One caller's session: the program started as a door, the board's end of the
// link, and the caller's screen.
class FakeBoard : public testing_support::ProgramRun {
 public:
  FakeBoard(const char* binary, BoardSetup setup) : ProgramRun(AsRun(setup)), setup_(std::move(setup)) {
    spool_ = setup_.spool.empty() ? Folder() / "spool" : setup_.spool;
    if (setup_.spool_as == Planted::kNothing) {
      fs::create_directories(spool_);
    } else {
      Plant(spool_, setup_.spool_as, "a file, not a folder");
    }
    std::vector<std::string>& arguments = Setup().arguments;
    arguments = {"--spool=" + spool_.string(), "--log=" + LogPath().string()};
    if (!setup_.drop_file_name.empty()) {
      Plant(Folder() / setup_.drop_file_name, setup_.drop_file_as, setup_.drop_file);
      arguments.push_back("--dropfile=" + (Folder() / setup_.drop_file_name).string());
    }
    if (setup_.log_as != Planted::kNothing) {
      Plant(LogPath(), setup_.log_as, "");
    }
    arguments.insert(arguments.end(), setup_.options.begin(), setup_.options.end());
    if (setup_.way == Way::kTelnet) arguments.push_back("--telnet");
    PlantAtTheHandle();
    Start(binary);
  }

  ~FakeBoard() {
    if (handle_pipe_fd_ >= 0) close(handle_pipe_fd_);
  }

  const fs::path& Spool() const { return spool_; }
  fs::path LogPath() const { return Folder() / "door.log"; }
  // What the board's own file or pipe at the DOOR32.SYS descriptor got from the program.
  std::string WrittenAtHandle() {
    if (setup_.at_handle == Planted::kRegularFile) return ReadFile(Folder() / "board-file.txt").substr(kBoardFile.size());
    std::string got;
    char bytes[4096];
    for (ssize_t n; handle_pipe_fd_ >= 0 && (n = read(handle_pipe_fd_, bytes, sizeof bytes)) > 0;) {
      got.append(bytes, static_cast<std::size_t>(n));
    }
    return got;
  }

  // The names in the spool folder, working folders included.
  std::vector<std::string> SpoolEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(spool_)) names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  static constexpr std::string_view kBoardFile = "the board's own file\n";

  // A board's file, open for writing, or a pipe's writing end, where the socket should be.
  void PlantAtTheHandle() {
    if (setup_.at_handle == Planted::kRegularFile) {
      std::ofstream(Folder() / "board-file.txt", std::ios::binary) << kBoardFile;
      Setup().at_handle = open((Folder() / "board-file.txt").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    } else if (setup_.at_handle == Planted::kPipe) {
      int pipe_ends[2];
      if (pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
      handle_pipe_fd_ = pipe_ends[0];
      Setup().at_handle = pipe_ends[1];
    }
  }

  static void Plant(const fs::path& path, Planted planted, const std::string& text) {
    switch (planted) {
      case Planted::kFifo:
        mkfifo(path.c_str(), 0600);
        break;
      case Planted::kLinkToPtmx:
        fs::create_symlink("/dev/ptmx", path);
        break;
      case Planted::kMissing:
        break;
      default:
        std::ofstream(path, std::ios::binary) << text;
        break;
    }
  }

  BoardSetup setup_;
  fs::path spool_;
  int handle_pipe_fd_ = -1;  // the reading end of a pipe planted at the DOOR32.SYS descriptor
};

// What the form filled in below writes, RIP picked.
const std::string& kExampleRequest = request_testing::kExampleVgaRequest;

using door_testing::FillTheForm;
using door_testing::kDown;
using door_testing::OpenTheVgaForm;

// The single request filed in the spool, whole, under a name of its own.
void ExpectFiledOnce(const FakeBoard& board, int node) {
  const std::vector<std::string> entries = board.SpoolEntries();
  ASSERT_EQ(entries.size(), 1u) << "the request and nothing else (no working folder)";
  EXPECT_TRUE(std::regex_match(entries[0], std::regex("[0-9]{8}-[0-9]{6}-n" + std::to_string(node) + "-EXAMPLE\\.REQ")))
      << entries[0];
  EXPECT_EQ(ReadFile(board.Spool() / entries[0]), kExampleRequest);
}

// Code page 437 on the wire: the PC's own bytes, never a glyph's UTF-8 and
// never a bare FFh, which a telnet-speaking board would take for a command.
void ExpectCodePage437Only(const std::string& wire) {
  EXPECT_EQ(wire.find('\xFF'), std::string::npos) << "a bare FFh went out";
  for (int byte = 1; byte < 256; ++byte) {
    const std::string_view utf8 = pc::kCp437Utf8[static_cast<std::size_t>(byte)].view();
    if (utf8.size() < 2) continue;
    EXPECT_EQ(wire.find(utf8), std::string::npos) << "the UTF-8 of code page 437 byte " << byte << " went out";
  }
  EXPECT_NE(wire.find("Plovendarquistrel 1.2 \xE1" "eta"), std::string::npos) << "the title's beta as byte E1h";
}

// The closing screen after a request filed on the board, from wherever it
// starts on the caller's screen (a 24-row view may leave the PC's first row out).
void ExpectClosingScreenOfAFiledRequest(VirtualTerminal& screen) {
  int first = 0;
  for (int row = 1; row <= screen.Rows() && first == 0; ++row) {
    if (screen.RowText(row).starts_with("This program has been produce by: Vantreel²")) first = row;
  }
  ASSERT_NE(first, 0) << screen.Dump();
  EXPECT_EQ(first, 1) << screen.Dump();
  EXPECT_TRUE(screen.RowText(first + 1).starts_with("The Shitty Artwork was done by: Vantreel²")) << screen.Dump();
  EXPECT_TRUE(screen.RowText(first + 3).starts_with("Your request has been filed on this board as: EXAMPLE.REQ "))
      << screen.Dump();
  EXPECT_TRUE(screen.RowText(first + 4).starts_with("No need to U/L it: the QUORX crew will find it here."))
      << screen.Dump();
  EXPECT_TRUE(screen.Shows(" Cobalt Dreams - (555) 013-2870 (WHQ)")) << screen.Dump();
  EXPECT_FALSE(screen.Shows("U/L This file")) << screen.Dump();
}

// What the terminal's answer to the device-attributes request allows.
enum class Dialect {
  kAnsiBbs,       // no answer: no private mode, no OSC
  kCterm,         // a CTerm before 1.167: it hides the cursor, takes no OSC
  kCtermPalette,  // a CTerm from 1.167 on: the fades go through its palette
};

void ExpectDialect(const std::string& wire, Dialect dialect) {
  const bool private_modes = wire.find("\x1b[?") != std::string::npos;
  const bool osc = wire.find("\x1b]") != std::string::npos;
  switch (dialect) {
    case Dialect::kAnsiBbs:
      EXPECT_FALSE(private_modes) << "a private mode on an ANSI-BBS link";
      EXPECT_FALSE(osc) << "an OSC on an ANSI-BBS link";
      break;
    case Dialect::kCterm:
      EXPECT_NE(wire.find("\x1b[?25l"), std::string::npos) << "a CTerm hides the cursor";
      EXPECT_FALSE(osc) << "an OSC to a CTerm older than 1.167";
      break;
    case Dialect::kCtermPalette:
      EXPECT_NE(wire.find("\x1b]4;"), std::string::npos) << "a palette fade on a CTerm from 1.167 on";
      break;
  }
}

struct WholeRequestCase {
  const char* name;
  BoardSetup setup;
  int node;  // the node the filed name carries
  Dialect dialect;
  // What the log's start line says of the link and the view, as a pattern.
  std::string start;
};

std::string CaseName(const ::testing::TestParamInfo<WholeRequestCase>& info) { return info.param.name; }
// Test names, not object bytes, in the test lists.
void PrintTo(const WholeRequestCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Way way, std::ostream* out) { *out << WayName(way); }

class WholeRequestTest : public ::testing::TestWithParam<WholeRequestCase> {
 protected:
  void SetUp() override { ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set"; }
};

TEST_P(WholeRequestTest, FilesTheRequestAndShowsTheClosingScreenInCodePage437) {
  const WholeRequestCase& c = GetParam();
  FakeBoard board(ProgramBinary(), c.setup);
  ASSERT_NO_FATAL_FAILURE(OpenTheVgaForm(board));
  ASSERT_NO_FATAL_FAILURE(FillTheForm(board));
  board.Type(std::string(kDown) + " ");  // RIP
  ASSERT_EQ(board.ExitCode(), 0) << board.Screen().Dump();

  ExpectClosingScreenOfAFiledRequest(board.Screen());
  ExpectFiledOnce(board, c.node);
  ExpectCodePage437Only(board.Wire());
  ExpectDialect(board.Wire(), c.dialect);
  const std::string questions = "\x1b[c\x1b[255;255H\x1b[6n" + std::string(term::kCharsetProbe);
  EXPECT_EQ(board.Wire().rfind(questions, 0), 0u) << "the start-up questions come first";
  EXPECT_EQ(board.StandardOutput(), "") << "the link is the socket, not standard output";
  if (board.ModesBefore()) {
    EXPECT_TRUE(board.ModesGivenBack()) << "the pty is given back in cooked mode";
  }

  // One line at the start and one at the end, each naming the node and the
  // process: how the caller came and was drawn for, and the name filed under.
  const std::string log = ReadFile(board.LogPath());
  const std::string stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} node " + std::to_string(c.node) +
                            " pid " + std::to_string(board.Pid()) + ": ";
  const std::string filed = board.SpoolEntries().empty() ? "?" : board.SpoolEntries()[0];
  EXPECT_TRUE(std::regex_match(log, std::regex(stamp + "start " + c.start + " spool=[^ \n]+\n" + stamp +
                                               "end reason=completed code=0 filed=" + filed + "\n")))
      << log;
}

INSTANTIATE_TEST_SUITE_P(
    EachLink, WholeRequestTest,
    ::testing::Values(
        WholeRequestCase{"CookedPtyWithDoor32SysAndACtermPaletteTerminal",
                         {.way = Way::kCookedPty,
                          .drop_file_name = "DOOR32.SYS",
                          .drop_file = Door32Sys(0, 0, 3),
                          .answers = {kCtermPaletteAnswer}},
                         3, Dialect::kCtermPalette,
                         "link=terminal telnet=no dropfile=[^ ]*/DOOR32.SYS caller=Zeus real_name=\"Joe Caller\" "
                         "seconds_left=3600 idle_seconds=300 terminal=[^ ]+ size=80x25 charset=cp437 charset_why=board "
                         "dialect=cterm dialect_why=cterm-answer cterm=1.167 colours=palette "
                         "colours_why=cterm-palette"},
        WholeRequestCase{"PipePairThatAnswersNothing",
                         {.way = Way::kPipePair, .options = {"--node=5"}}, 5, Dialect::kAnsiBbs,
                         "link=pipes telnet=no seconds_left=none idle_seconds=300 terminal=[^ ]+ size=80x25 "
                         "charset=cp437 charset_why=board dialect=ansi-bbs dialect_why=no-cterm-answer colours=16 "
                         "colours_why=board"},
        WholeRequestCase{"SocketOnStdioWith24RowsAndAnOldCterm",
                         {.way = Way::kSocketOnStdio,
                          .options = {"--node=4"},
                          .answers = {kPositionAnswer, kCtermOldAnswer},
                          .rows = 24},
                         4, Dialect::kCterm,
                         "link=socket telnet=no .* size=80x24 charset=cp437 charset_why=board dialect=cterm "
                         "dialect_why=cterm-answer cterm=1.100 colours=16 colours_why=board"},
        WholeRequestCase{"Door32SocketHandleWith24RowsAndNoDeviceAttributes",
                         {.way = Way::kDoor32Socket,
                          .drop_file_name = "door32.sys",
                          .drop_file = Door32Sys(2, kDoor32Handle, 2),
                          .answers = {kPositionAnswer},
                          .rows = 24},
                         2, Dialect::kAnsiBbs,
                         "link=socket fd=7 via=DOOR32.SYS telnet=no .* size=80x24 charset=cp437 charset_why=board "
                         "dialect=ansi-bbs dialect_why=no-cterm-answer colours=16 colours_why=board"}),
    CaseName);

class DoorEndTest : public ::testing::TestWithParam<Way> {
 protected:
  void SetUp() override { ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set"; }
};

// The caller drops in the middle of the form: gone within a second with 129,
// and nothing half-made in the spool.
TEST_P(DoorEndTest, HangUpInTheFormEndsWithin1sWith129AndFilesNothing) {
  BoardSetup setup{.way = GetParam()};
  // A board's pty comes with a drop file; without one it would be a local terminal.
  if (GetParam() == Way::kCookedPty || GetParam() == Way::kDoor32Socket) {
    setup.drop_file_name = "DOOR32.SYS";
    setup.drop_file = GetParam() == Way::kCookedPty ? Door32Sys(0, 0, 1) : Door32Sys(2, kDoor32Handle, 1);
  }
  FakeBoard board(ProgramBinary(), setup);
  ASSERT_NO_FATAL_FAILURE(OpenTheVgaForm(board));
  board.Type("HALF\rHalf a Board\rOne line of info\r");
  ASSERT_TRUE(board.WaitForText("One line of info")) << board.Screen().Dump();
  const auto dropped = Clock::now();
  board.HangUp();
  ASSERT_EQ(board.ExitCode(milliseconds(3000)), 129);
  EXPECT_LT(board.EndedAt() - dropped, Scaled(milliseconds(1000)));
  EXPECT_EQ(board.SpoolEntries(), std::vector<std::string>{}) << "nothing filed, no working folder left";
  EXPECT_NE(ReadFile(board.LogPath()).find(": end reason=hung-up code=129 filed=no\n"), std::string::npos)
      << ReadFile(board.LogPath());
}

INSTANTIATE_TEST_SUITE_P(EachLink, DoorEndTest,
                         ::testing::Values(Way::kCookedPty, Way::kPipePair, Way::kSocketOnStdio, Way::kDoor32Socket,
                                           Way::kTelnet),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(WayName(info.param)); });

// The caller drops in the last fades, after the last answer: the request is
// whole, so it is filed as on an orderly end, though the run ends as a
// hang-up does (129, where the closing screen's fade-in would end with 0).
TEST_P(DoorEndTest, HangUpAfterTheLastAnswerStillFilesTheWholeRequest) {
  BoardSetup setup{.way = GetParam()};
  int node = 0;
  if (GetParam() == Way::kCookedPty || GetParam() == Way::kDoor32Socket) {
    setup.drop_file_name = "DOOR32.SYS";
    setup.drop_file = GetParam() == Way::kCookedPty ? Door32Sys(0, 0, 1) : Door32Sys(2, kDoor32Handle, 1);
    node = 1;
  }
  FakeBoard board(ProgramBinary(), setup);
  ASSERT_NO_FATAL_FAILURE(OpenTheVgaForm(board));
  ASSERT_NO_FATAL_FAILURE(FillTheForm(board));
  board.Type(std::string(kDown) + " ");  // RIP, the last answer
  // Into the last fades, which take 0.6 s at least.
  board.Watch(milliseconds(150));
  board.HangUp();
  ASSERT_EQ(board.ExitCode(milliseconds(3000)), 129) << "the hang-up came after the last fade";
  ExpectFiledOnce(board, node);
  // The caller finished it: the log says it was filed, and where.
  const std::string filed = board.SpoolEntries().empty() ? "?" : board.SpoolEntries()[0];
  EXPECT_NE(ReadFile(board.LogPath()).find(": end reason=hung-up code=129 filed=" + filed + "\n"), std::string::npos)
      << ReadFile(board.LogPath());
}

// A caller who telnets in with no board in between: the program is the
// telnet server, asks the client's window and name, and draws by them.
namespace telnet = telnet_testing;

void ExpectTheServersOffers(const FakeBoard& board) {
  const TelnetClient& client = board.Telnet();
  EXPECT_TRUE(client.Offered(telnet::kWill, telnet::kEcho)) << "the program echoes, not the client";
  EXPECT_TRUE(client.Offered(telnet::kWill, telnet::kSga));
  EXPECT_TRUE(client.Offered(telnet::kDo, telnet::kNaws));
  EXPECT_TRUE(client.Offered(telnet::kDo, telnet::kTtype));
  EXPECT_EQ(client.TerminalTypeRequests(), 1) << "asked for the terminal's name once it agreed to give it";
  EXPECT_EQ(client.BareIacs(), 0) << "an FFh went out undoubled";
}

// Keys up to the VGA type question, then RIP: the request filed, the closing screen.
void PlayTheVgaRequest(FakeBoard& board, std::string_view enter, std::string_view other_enter) {
  ASSERT_NO_FATAL_FAILURE(OpenTheVgaForm(board));
  ASSERT_NO_FATAL_FAILURE(FillTheForm(board, enter, other_enter));
  board.Type(std::string(kDown) + " ");  // RIP
  ASSERT_EQ(board.ExitCode(), 0) << board.Screen().Dump();
  ExpectClosingScreenOfAFiledRequest(board.Screen());
  ExpectFiledOnce(board, 0);
}

constexpr std::string_view kCrNul{"\r\0", 2};
constexpr std::string_view kCrLf = "\r\n";

class TelnetServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set"; }
};

// A BBS terminal calling (it names itself ANSI, sends Enter the NVT ways and
// refuses binary): the PC's own bytes in the BBS dialect, every FFh a command's.
TEST_F(TelnetServiceTest, AnAnsiCallerGetsCodePage437AndTheBbsDialectAndFilesTheRequest) {
  FakeBoard board(ProgramBinary(), {.way = Way::kTelnet});
  ASSERT_NO_FATAL_FAILURE(PlayTheVgaRequest(board, kCrNul, kCrLf));
  ExpectTheServersOffers(board);
  ExpectCodePage437Only(board.Wire());
  ExpectDialect(board.Wire(), Dialect::kAnsiBbs);
  EXPECT_EQ(board.RawWire().rfind("\xFF", 0), 0u) << "the options come before anything is drawn";
}

// An xterm-class client, 24 rows high: UTF-8 and the xterm control set, and
// a 24-row view from the start rather than the too-small notice.
TEST_F(TelnetServiceTest, AnXtermCallerGetsUtf8AndPrivateModesInA24RowView) {
  FakeBoard board(ProgramBinary(), {.way = Way::kTelnet,
                             .rows = 24,
                             .terminal_type = "xterm-256color",
                             .telnet_binary = true,
                             .utf8_screen = true});
  ASSERT_TRUE(board.WaitForText("Press Spacebar to Continue")) << board.Screen().Dump();
  board.Type(" ");
  ASSERT_TRUE(board.WaitForText("Select Option")) << board.Screen().Dump();
  EXPECT_NE(board.Screen().RowText(1).find("Plovendarquistrel 1.2 ßeta"), std::string::npos)
      << board.Screen().Dump();
  board.Type(std::string(kDown) + " ");
  ASSERT_TRUE(board.WaitForText("8 Character Acronym")) << board.Screen().Dump();
  // In binary a NUL after CR is a key of its own, so this client ends lines with CR LF.
  ASSERT_NO_FATAL_FAILURE(FillTheForm(board, kCrLf, "\r"));
  board.Type(std::string(kDown) + " ");
  ASSERT_EQ(board.ExitCode(), 0) << board.Screen().Dump();
  ExpectClosingScreenOfAFiledRequest(board.Screen());
  ExpectFiledOnce(board, 0);

  ExpectTheServersOffers(board);
  EXPECT_NE(board.Wire().find("Plovendarquistrel 1.2 \xC3\x9F" "eta"), std::string::npos) << "the title's ß in UTF-8";
  EXPECT_EQ(board.Wire().find("Plovendarquistrel 1.2 \xE1" "eta"), std::string::npos) << "the title's ß as byte E1h";
  EXPECT_NE(board.Wire().find("\x1b[?25l"), std::string::npos) << "the xterm control set hides the cursor";
  EXPECT_EQ(board.Wire().find("Please enlarge it"), std::string::npos) << "24 rows are enough";
}

// The caller's window shrinks below the view and grows back mid-run: the
// notice, then the screen as it was, and the run goes on.
TEST_F(TelnetServiceTest, AWindowSizeChangeBringsTheNoticeAndGrowingBackBringsTheScreen) {
  FakeBoard board(ProgramBinary(), {.way = Way::kTelnet});
  ASSERT_TRUE(board.WaitForText("Press Spacebar to Continue")) << board.Screen().Dump();
  board.Type(" ");
  ASSERT_TRUE(board.WaitForText("Select Option")) << board.Screen().Dump();
  // Past the menu's fade: both changes come while the program waits for a key.
  board.Watch(milliseconds(1000));
  const std::string menu = board.Screen().Dump();

  board.Resize(70, 20);
  const auto notice_shown = [&] {
    std::string top;
    for (int row = 1; row <= 3; ++row) top += board.Screen().RowText(row) + " ";
    return std::regex_search(top, std::regex("needs a terminal of at least 80 +columns by 24 +rows; +this +one +has +70 "
                                             "+by +20\\. +Please +enlarge +it\\."));
  };
  ASSERT_TRUE(board.WaitFor(notice_shown)) << board.Screen().Dump();
  EXPECT_FALSE(board.Screen().Shows("Select Option")) << board.Screen().Dump();

  board.Resize(80, 25);
  ASSERT_TRUE(board.WaitForText("Select Option")) << board.Screen().Dump();
  board.Watch(milliseconds(200));  // the whole screen drawn
  EXPECT_EQ(board.Screen().Dump(), menu);

  board.Type(std::string(kDown) + " ");
  ASSERT_TRUE(board.WaitForText("8 Character Acronym")) << board.Screen().Dump();
  ASSERT_NO_FATAL_FAILURE(FillTheForm(board, kCrNul, kCrNul));
  board.Type(std::string(kDown) + " ");
  ASSERT_EQ(board.ExitCode(), 0) << board.Screen().Dump();
  ExpectFiledOnce(board, 0);
  EXPECT_EQ(board.Telnet().BareIacs(), 0);
}

// The bottom row of the caller's screen, once the program has ended.
std::string LastRow(FakeBoard& board) { return board.Screen().RowText(board.Screen().Rows()); }

// Idle time is time spent waiting for a key: the intro's fades do not count,
// the prompt after them does.
TEST(DoorLimitTest, IdleAtAPromptEndsWith129AfterItsSecondsWithANotice) {
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  FakeBoard board(ProgramBinary(), {.way = Way::kSocketOnStdio, .options = {"--idle=2"}});
  ASSERT_TRUE(board.WaitForText("Press Spacebar to Continue")) << board.Screen().Dump();
  const auto prompted = Clock::now();
  ASSERT_EQ(board.ExitCode(milliseconds(5000)), 129) << board.Screen().Dump();
  const auto idle = board.EndedAt() - prompted;
  EXPECT_GE(idle, milliseconds(1900));
  EXPECT_LT(idle, milliseconds(2000) + Scaled(milliseconds(1000)));
  EXPECT_TRUE(LastRow(board).starts_with("No key for too long: this door is closed. Goodbye!")) << board.Screen().Dump();
  EXPECT_EQ(board.SpoolEntries(), std::vector<std::string>{});
  EXPECT_NE(ReadFile(board.LogPath()).find(": end reason=idle code=129 filed=no\n"), std::string::npos)
      << ReadFile(board.LogPath());
}

// A minute before the idle end a warning shows on the bottom row; a key then
// takes the run on, and the next screen is drawn over the warning.
TEST(DoorLimitTest, AMinuteBeforeTheIdleEndAWarningShowsAndAKeyGoesOn) {
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  FakeBoard board(ProgramBinary(), {.way = Way::kSocketOnStdio, .options = {"--idle=62"}});
  ASSERT_TRUE(board.WaitForText("Press Spacebar to Continue")) << board.Screen().Dump();
  const auto prompted = Clock::now();
  ASSERT_TRUE(board.WaitForText("No key for a while", milliseconds(4000))) << board.Screen().Dump();
  EXPECT_GE(Clock::now() - prompted, milliseconds(1900));
  EXPECT_TRUE(LastRow(board).starts_with("No key for a while: this door closes in a minute unless one is pressed."))
      << board.Screen().Dump();
  board.Type(" ");
  ASSERT_TRUE(board.WaitForText("Select Option")) << board.Screen().Dump();
  EXPECT_FALSE(board.Screen().Shows("No key for a while")) << board.Screen().Dump();
  board.Type("\x1b");
  EXPECT_EQ(board.ExitCode(), 0) << board.Screen().Dump();
}

// Time left runs out wherever the run is, the middle of a fade included.
TEST(DoorLimitTest, TimeLeftFromDoorSysEndsWith129WhenItRunsOutWithANotice) {
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  FakeBoard board(ProgramBinary(), {.way = Way::kSocketOnStdio, .drop_file_name = "DOOR.SYS", .drop_file = DoorSys(6, 3)});
  ASSERT_EQ(board.ExitCode(milliseconds(6000)), 129) << board.Screen().Dump();
  const auto lasted = board.EndedAt() - board.StartedAt();
  EXPECT_GE(lasted, milliseconds(2900));
  EXPECT_LT(lasted, milliseconds(3000) + Scaled(milliseconds(1000)));
  EXPECT_TRUE(LastRow(board).starts_with("Your time on the board is up: this door closes now. Goodbye!"))
      << board.Screen().Dump();
  const std::string log = ReadFile(board.LogPath());
  const std::string stamp = "node 6 pid " + std::to_string(board.Pid()) + ": ";
  EXPECT_NE(log.find(stamp + "start link=socket telnet=no dropfile="), std::string::npos) << log;
  EXPECT_NE(log.find(" caller=\"Joe Caller\" real_name=\"Joe Caller\" seconds_left=3 "), std::string::npos) << log;
  EXPECT_NE(log.find(stamp + "end reason=time-up code=129 filed=no\n"), std::string::npos) << log;
}

// A drop file it cannot trust: refused before anything is drawn.
TEST(DoorDropFileTest, ABadDropFileEndsWithCode2AndOneLineOnStandardErrorOnly) {
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  FakeBoard board(ProgramBinary(),
                  {.way = Way::kPipePair, .drop_file_name = "DOOR32.SYS", .drop_file = "telnet\r\n5\r\n"});
  ASSERT_EQ(board.ExitCode(), 2);
  EXPECT_EQ(board.Wire(), "") << "nothing drawn";
  EXPECT_EQ(board.StandardError(), "plovendarquistrel: DOOR32.SYS: line 1 (comm type) is not a number\n");
  EXPECT_NE(ReadFile(board.LogPath()).find("pid " + std::to_string(board.Pid()) +
                                           ": DOOR32.SYS: line 1 (comm type) is not a number\n"),
            std::string::npos)
      << ReadFile(board.LogPath());
  EXPECT_EQ(board.SpoolEntries(), std::vector<std::string>{});
}

// A sysop's mistake in the set-up: refused at once with code 2 and one line
// that names it, on standard error and in the log, and nothing written to the
// caller's line or to whatever stands where the socket should be.
struct SetUpMistake {
  const char* name;
  BoardSetup setup;
  std::string refusal;  // the line's text after "plovendarquistrel: "; a path is the run's own
  bool logged = true;   // false where the log itself is the mistake
};

void PrintTo(const SetUpMistake& row, std::ostream* out) { *out << row.name; }

class DoorSetUpTest : public ::testing::TestWithParam<SetUpMistake> {
 protected:
  void SetUp() override { ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set"; }
};

// The same with --check, the sysop's own try: refused the same way, and the
// log left as it was.
TEST_P(DoorSetUpTest, IsRefusedWithCode2AndOneLineBeforeAnythingIsWritten) {
  const SetUpMistake& row = GetParam();
  for (const bool check : {false, true}) {
    SCOPED_TRACE(check ? "with --check" : "a run");
    BoardSetup setup = row.setup;
    if (check) setup.options.push_back("--check");
    FakeBoard board(ProgramBinary(), setup);
    const std::optional<int> code = board.ExitCode(milliseconds(3000));
    ASSERT_EQ(code, 2) << "still running or another end; standard error: " << board.StandardError();
    EXPECT_LT(board.EndedAt() - board.StartedAt(), Scaled(milliseconds(1000)));
    const std::regex line("plovendarquistrel: /[^\n]*/" + row.refusal + "\n|plovendarquistrel: " + row.refusal +
                          "\n");
    EXPECT_TRUE(std::regex_match(board.StandardError(), line)) << board.StandardError();
    EXPECT_EQ(board.Wire(), "") << "something reached the caller's line";
    EXPECT_EQ(board.WrittenAtHandle(), "") << "written into the board's file or pipe";
    if (!row.logged) continue;
    const std::string log = ReadFile(board.LogPath());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), check ? 0 : 1) << log;
    if (check) continue;
    EXPECT_NE(log.find(board.StandardError().substr(std::string_view("plovendarquistrel: ").size())),
              std::string::npos)
        << log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachMistake, DoorSetUpTest,
    ::testing::Values(
        SetUpMistake{"Door32HandleNotOpen",
                     {.way = Way::kDoor32Socket, .drop_file_name = "door32.sys", .drop_file = Door32Sys(2, 9, 1)},
                     "door32.sys: the caller's socket, descriptor 9, is not open"},
        SetUpMistake{"Door32HandleIsARegularFile",
                     {.way = Way::kDoor32Socket,
                      .drop_file_name = "door32.sys",
                      .drop_file = Door32Sys(2, kDoor32Handle, 1),
                      .at_handle = Planted::kRegularFile},
                     "door32.sys: the caller's socket, descriptor 7, is not a socket"},
        SetUpMistake{"Door32HandleIsAPipe",
                     {.way = Way::kDoor32Socket,
                      .drop_file_name = "door32.sys",
                      .drop_file = Door32Sys(2, kDoor32Handle, 1),
                      .at_handle = Planted::kPipe},
                     "door32.sys: the caller's socket, descriptor 7, is not a socket"},
        // The log is the first file the door opens, so it lands on 3.
        SetUpMistake{"Door32HandleIsTheLogsOwn",
                     {.way = Way::kPipePair, .drop_file_name = "door32.sys", .drop_file = Door32Sys(2, 3, 1)},
                     "door32.sys: the caller's socket, descriptor 3, is not a socket"},
        SetUpMistake{"SocketOptionNotOpen", {.way = Way::kPipePair, .options = {"--socket=9"}},
                     "--socket=9: descriptor is not open"},
        SetUpMistake{"SocketOptionIsAPipe", {.way = Way::kPipePair, .options = {"--socket=0"}},
                     "--socket=0: descriptor is not a socket"},
        SetUpMistake{"DropFileIsAFifo",
                     {.way = Way::kPipePair, .drop_file_name = "door32.sys", .drop_file_as = Planted::kFifo},
                     "door32.sys: not a regular file"},
        SetUpMistake{"DropFileLinksToADevice",
                     {.way = Way::kPipePair, .drop_file_name = "DOOR.SYS", .drop_file_as = Planted::kLinkToPtmx},
                     "DOOR.SYS: not a regular file"},
        SetUpMistake{"LogIsAFifo", {.way = Way::kPipePair, .log_as = Planted::kFifo},
                     "--log=/[^\\n]*/door.log: not a regular file", false},
        // The spool is tried for real, as a request would use it.
        SetUpMistake{"SpoolMissing", {.way = Way::kSocketOnStdio, .spool_as = Planted::kMissing},
                     "--spool=/[^\\n]*/spool: does not exist"},
        SetUpMistake{"SpoolIsAFile",
                     {.way = Way::kDoor32Socket,
                      .drop_file_name = "door32.sys",
                      .drop_file = Door32Sys(2, kDoor32Handle, 1),
                      .spool_as = Planted::kRegularFile},
                     "--spool=/[^\\n]*/spool: is not a folder"},
        SetUpMistake{"SpoolCannotBeWritten",
                     {.way = Way::kPipePair, .spool = "/proc/self"},
                     "--spool=/proc/self: cannot be written"}),
    [](const ::testing::TestParamInfo<SetUpMistake>& info) { return std::string(info.param.name); });

// --check on a set-up that is sound: what a run would use, on standard
// output, and nothing else anywhere: no start-up question, no raw mode,
// nothing on a socket the board named, no line in the log, nothing left in
// the spool by its trial.
struct SoundSetUp {
  const char* name;
  BoardSetup setup;
  std::vector<std::string> lines;  // each one of the report's, whole
};

void PrintTo(const SoundSetUp& row, std::ostream* out) { *out << row.name; }

class DoorCheckTest : public ::testing::TestWithParam<SoundSetUp> {
 protected:
  void SetUp() override { ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set"; }
};

TEST_P(DoorCheckTest, SaysWhatARunWouldUseAndTouchesNothing) {
  const SoundSetUp& row = GetParam();
  BoardSetup setup = row.setup;
  setup.options.push_back("--check");
  FakeBoard board(ProgramBinary(), setup);
  ASSERT_EQ(board.ExitCode(milliseconds(3000)), 0) << board.StandardError();
  // The report goes to standard output, which is the line itself where a
  // board links the caller there (a sysop runs it at a terminal); beside a
  // socket named by DOOR32.SYS it is a pipe of its own, and the socket gets
  // nothing at all.
  const bool beside = setup.way == Way::kDoor32Socket;
  std::string report = beside ? board.StandardOutput() : board.RawWire();
  std::erase(report, '\r');  // a cooked pty's line ends
  EXPECT_TRUE(report.starts_with("plovendarquistrel: the set-up is sound; a run would use:\n")) << report;
  for (const std::string& line : row.lines) {
    EXPECT_NE(report.find("\n" + line + "\n"), std::string::npos) << line << "\n" << report;
  }
  EXPECT_EQ(report.find_first_of("\x1b\xff"), std::string::npos) << "a control sequence or telnet command went out";
  if (beside) {
    EXPECT_EQ(board.RawWire(), "") << "something reached the caller's socket";
  }
  if (const auto before = board.ModesBefore()) {
    const auto after = board.Modes();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->c_lflag, before->c_lflag) << "the pty's modes were touched";
  }
  EXPECT_EQ(ReadFile(board.LogPath()), "");
  EXPECT_EQ(board.SpoolEntries(), std::vector<std::string>{});
  EXPECT_EQ(board.StandardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    EachSetUp, DoorCheckTest,
    ::testing::Values(
        SoundSetUp{"Door32Socket",
                   {.way = Way::kDoor32Socket,
                    .drop_file_name = "door32.sys",
                    .drop_file = Door32Sys(2, kDoor32Handle, 3, "45")},
                   {"  link             socket", "  descriptor       7 (DOOR32.SYS)", "  telnet           no",
                    "  node             3", "  caller           Zeus", "  real name        Joe Caller",
                    "  time left (s)    2700", "  idle limit (s)   300",
                    "  size             asked of the terminal at start",
                    "  character set    measured, else cp437 (asked of the terminal at start)",
                    "  dialect          ansi-bbs, or cterm for a CTerm (asked of the terminal at start)",
                    "  colours          16, or palette for a CTerm from 1.167 (asked of the terminal at start)"}},
        // The caller's terminal-type name, which can decide all three, comes
        // only in the negotiation.
        SoundSetUp{"TelnetAnsweredByTheProgram",
                   {.way = Way::kTelnet, .options = {"--node=2", "--idle=90"}},
                   {"  link             socket", "  telnet           server", "  node             2",
                    "  time left (s)    none", "  idle limit (s)   90",
                    "  terminal type    asked of the terminal at start",
                    "  character set    measured, else by the terminal type (asked of the terminal at start)",
                    "  dialect          by the terminal type (asked of the terminal at start)"}},
        SoundSetUp{"LocalTerminalWithOptions",
                   {.way = Way::kCookedPty, .options = {"--charset=utf8", "--colours=256"}},
                   {"  link             terminal", "  idle limit (s)   none", "  character set    utf8 (option)",
                    "  dialect          xterm (local-terminal)", "  colours          256 (option)"}}),
    [](const ::testing::TestParamInfo<SoundSetUp>& info) { return std::string(info.param.name); });

// Two callers choose the same name and finish at the same moment into one
// spool: both requests filed, each whole, neither in place of the other. The
// same node number on both is the hardest case (a board misconfigured so).
TEST(DoorSpoolTest, TwoNodesFilingTheSameNameAtOnceBothGetFiledWhole) {
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  for (const auto& nodes : {std::pair{1, 2}, std::pair{1, 1}}) {
    SCOPED_TRACE("nodes " + std::to_string(nodes.first) + " and " + std::to_string(nodes.second));
    std::string pattern = (fs::path(testing::TempDir()) / "plovendarquistrel-spool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path spool = pattern;
    {
      FakeBoard first(ProgramBinary(), {.way = Way::kSocketOnStdio,
                                 .options = {"--node=" + std::to_string(nodes.first)},
                                 .spool = spool});
      FakeBoard second(ProgramBinary(), {.way = Way::kPipePair,
                                  .options = {"--node=" + std::to_string(nodes.second)},
                                  .spool = spool});
      for (FakeBoard* board : {&first, &second}) {
        ASSERT_NO_FATAL_FAILURE(OpenTheVgaForm(*board));
        ASSERT_NO_FATAL_FAILURE(FillTheForm(*board));
      }
      first.Type(std::string(kDown) + " ");
      second.Type(std::string(kDown) + " ");
      EXPECT_EQ(first.ExitCode(), 0) << first.Screen().Dump();
      EXPECT_EQ(second.ExitCode(), 0) << second.Screen().Dump();
      const auto apart = first.EndedAt() > second.EndedAt() ? first.EndedAt() - second.EndedAt()
                                                            : second.EndedAt() - first.EndedAt();
      EXPECT_LT(apart, Scaled(milliseconds(500))) << "not at the same moment";
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(spool)) {
      names.push_back(entry.path().filename().string());
      EXPECT_EQ(ReadFile(entry.path()), kExampleRequest) << entry.path();
    }
    EXPECT_EQ(names.size(), 2u) << "both filed, nothing else left";
    for (const std::string& name : names) {
      EXPECT_TRUE(std::regex_match(name, std::regex("[0-9]{8}-[0-9]{6}-n[12](\\.[0-9]+)?-EXAMPLE\\.REQ"))) << name;
    }
    fs::remove_all(spool);
  }
}

}  // namespace
