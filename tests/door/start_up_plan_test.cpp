// The door's start-up plan for each way a board (or a user) starts it, with
// the descriptors' kinds and the drop file's contents made up by the test.
#include "door/start_up_plan.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace {

using door::DescriptorKind;

class TestDescriptors final : public door::Descriptors {
 public:
  explicit TestDescriptors(std::map<int, DescriptorKind> kinds) : kinds_(std::move(kinds)) {}
  // A descriptor missing from the map counts as closed, so a row lists just the open ones: with
  // kAtATerminal, asking for 5 gives kClosed, which is how the row for an unopened --socket=5 gets
  // its refusal.
  DescriptorKind KindOf(int fd) const override {
    const auto found = kinds_.find(fd);
    return found == kinds_.end() ? DescriptorKind::kClosed : found->second;
  }

 private:
  std::map<int, DescriptorKind> kinds_;
};

// Standard input and output a terminal, as a user's shell leaves them.
const std::map<int, DescriptorKind> kAtATerminal = {{0, DescriptorKind::kTerminal}, {1, DescriptorKind::kTerminal}};
// A board's pipes or pseudo-terminal pair read as no terminal of a user's.
const std::map<int, DescriptorKind> kOnPipes = {{0, DescriptorKind::kOther}, {1, DescriptorKind::kOther}};
// Sockets on both standard descriptors, with no option naming them: the link source expected is
// still kStandard, and the kind matters once --telnet asks whether there is a call to answer.
const std::map<int, DescriptorKind> kSocketOnStdio = {{0, DescriptorKind::kSocket}, {1, DescriptorKind::kSocket}};

// Works on a copy, so the shared map stays as it is for the other rows. Assigning through the
// index also replaces an entry: passing 0 or 1 would turn that standard descriptor into the given
// kind instead of adding one.
std::map<int, DescriptorKind> AtATerminalAnd(int fd, DescriptorKind kind) {
  std::map<int, DescriptorKind> kinds = kAtATerminal;
  kinds[fd] = kind;
  return kinds;
}

// The defaults, node 3 and 1800 seconds, come back as literal numbers in the expected plans, so
// changing them here means changing those rows too. The refusal stays empty, which marks the file
// as read.
door::DropFileResult Door32(door::CommType comm_type, int handle, int node = 3, int seconds_left = 1800) {
  door::DropFileResult result;
  result.file.kind = door::DropFileKind::kDoor32Sys;
  result.file.comm_type = comm_type;
  result.file.comm_handle = handle;
  result.file.node = node;
  result.file.seconds_left = seconds_left;
  return result;
}

// Sets nothing but the refusal. The planner is expected to hand this text on word for word,
// without putting the file's path in front as it does for a bad socket handle.
door::DropFileResult Unreadable() {
  door::DropFileResult result;
  result.refusal.Assign("door32.sys: line 9 (time left) is missing");
  return result;
}

// The command line, built as the parser would leave it.
struct Options {
  // A view, not a copy: the rows pass string literals, which outlive the table. The rows name
  // their fields, and C++ wants those names in declaration order, so moving a field here breaks
  // rows that set several.
  std::string_view drop_file{};
  std::optional<int> socket_fd{};
  bool telnet = false;
  std::optional<int> node{};
  // Optional because absent and zero differ: on a board, no --idle gives kDoorIdleSeconds, while
  // --idle=0 stays 0 and means no limit.
  std::optional<unsigned> idle_seconds{};
};

cli::CommandLine LineWith(const Options& options) {
  cli::CommandLine line;
  line.drop_file = options.drop_file;
  line.socket_fd = options.socket_fd;
  line.telnet = options.telnet;
  line.node = options.node;
  line.idle_seconds = options.idle_seconds;
  return line;
}

// The defaults are the plan for a user at a terminal with no options, so a row states just what
// departs from that. A new default here silently changes what many rows demand.
struct Expected {
  std::string refusal{};
  bool on_board = false;
  // Zero when neither source names a node. With both, the option wins: a drop file saying 3 and
  // --node=12 give 12.
  int node = 0;
  // A named socket serves both directions, so --socket=5 expects 5 here and in output_fd. A
  // DOOR32.SYS handle of 0, or a local comm type whatever its handle, leaves the standard pair 0
  // and 1.
  int input_fd = 0;
  int output_fd = 1;
  // True needs three things together: --telnet, a socket as the link, and no drop file. Take one
  // away, as with a terminal on 0 and 1 or a board's DOOR32.SYS, and it is false although on_board
  // stays true.
  bool answers_call = false;
  door::RunLimits limits{};
  door::LinkSource source = door::LinkSource::kStandard;
};

struct PlanCase {
  std::string what;
  Options options;
  // Empty means no drop file was given; a file that could not be read is still a value, one
  // carrying a refusal.
  std::optional<door::DropFileResult> drop_file;
  std::map<int, DescriptorKind> descriptors;
  Expected expected;
};

// Typed as the optional that the limits hold. At a terminal without board options no idle limit is
// expected at all.
constexpr std::optional<unsigned> kBoardIdle = door::kDoorIdleSeconds;

TEST(StartUpPlanTest, EachWayTheDoorIsStartedIsPlannedOrRefusedBeforeAnythingIsWritten) {
  using door::CommType;
  const PlanCase cases[] = {
      {"a user at a terminal", {}, {}, kAtATerminal, {}},
      {"a user at a terminal with an idle limit", {.idle_seconds = 20}, {}, kAtATerminal,
       {.limits = {.idle_seconds = 20}}},
      {"a board's pipes", {}, {}, kOnPipes, {.on_board = true, .limits = {.idle_seconds = kBoardIdle}}},
      {"a socket on standard input", {}, {}, kSocketOnStdio,
       {.on_board = true, .limits = {.idle_seconds = kBoardIdle}}},
      {"--idle=0 on a board: no idle limit", {.idle_seconds = 0}, {}, kOnPipes,
       {.on_board = true, .limits = {.idle_seconds = 0}}},
      {"--socket", {.socket_fd = 5}, {}, AtATerminalAnd(5, DescriptorKind::kSocket),
       {.on_board = true, .input_fd = 5, .output_fd = 5, .limits = {.idle_seconds = kBoardIdle},
        .source = door::LinkSource::kSocketOption}},
      {"--socket that is not open", {.socket_fd = 5}, {}, kAtATerminal, {.refusal = "--socket=5: descriptor is not open"}},
      {"--socket that is a file", {.socket_fd = 5}, {}, AtATerminalAnd(5, DescriptorKind::kOther),
       {.refusal = "--socket=5: descriptor is not a socket"}},
      {"--socket that is a terminal", {.socket_fd = 5}, {}, AtATerminalAnd(5, DescriptorKind::kTerminal),
       {.refusal = "--socket=5: descriptor is not a socket"}},
      {"a drop file that cannot be read", {.drop_file = "door32.sys"}, Unreadable(), kAtATerminal,
       {.refusal = "door32.sys: line 9 (time left) is missing"}},
      {"DOOR32.SYS naming its socket", {.drop_file = "/bbs/door32.sys"}, Door32(CommType::kTelnet, 7),
       AtATerminalAnd(7, DescriptorKind::kSocket),
       {.on_board = true, .node = 3, .input_fd = 7, .output_fd = 7,
        .limits = {.seconds_left = 1800, .idle_seconds = kBoardIdle}, .source = door::LinkSource::kDoor32Handle}},
      {"DOOR32.SYS naming a closed socket", {.drop_file = "/bbs/door32.sys"}, Door32(CommType::kTelnet, 7),
       kAtATerminal, {.refusal = "/bbs/door32.sys: the caller's socket, descriptor 7, is not open"}},
      {"DOOR32.SYS naming a file for a socket", {.drop_file = "/bbs/door32.sys"}, Door32(CommType::kTelnet, 7),
       AtATerminalAnd(7, DescriptorKind::kOther),
       {.refusal = "/bbs/door32.sys: the caller's socket, descriptor 7, is not a socket"}},
      {"--socket over the drop file's descriptor, whatever that is",
       {.drop_file = "door32.sys", .socket_fd = 9}, Door32(CommType::kTelnet, 7),
       AtATerminalAnd(9, DescriptorKind::kSocket),
       {.on_board = true, .node = 3, .input_fd = 9, .output_fd = 9,
        .limits = {.seconds_left = 1800, .idle_seconds = kBoardIdle}, .source = door::LinkSource::kSocketOption}},
      {"DOOR32.SYS with handle 0: standard input and output", {.drop_file = "door32.sys"},
       Door32(CommType::kTelnet, 0), kAtATerminal,
       {.on_board = true, .node = 3, .limits = {.seconds_left = 1800, .idle_seconds = kBoardIdle}}},
      {"a local drop file at a terminal is still a board's caller", {.drop_file = "door32.sys"},
       Door32(CommType::kLocal, 7), kAtATerminal,
       {.on_board = true, .node = 3, .limits = {.seconds_left = 1800, .idle_seconds = kBoardIdle}}},
      {"--node over the drop file's", {.drop_file = "door32.sys", .node = 12}, Door32(CommType::kLocal, -1),
       kOnPipes, {.on_board = true, .node = 12, .limits = {.seconds_left = 1800, .idle_seconds = kBoardIdle}}},
      {"--node alone", {.node = 4}, {}, kOnPipes, {.on_board = true, .node = 4, .limits = {.idle_seconds = kBoardIdle}}},
      {"--telnet on a socket with no board in between answers the call", {.telnet = true}, {}, kSocketOnStdio,
       {.on_board = true, .answers_call = true, .limits = {.idle_seconds = kBoardIdle}}},
      {"--telnet from a board's drop file leaves the negotiating to it", {.drop_file = "door32.sys", .telnet = true},
       Door32(CommType::kTelnet, 0), kSocketOnStdio,
       {.on_board = true, .node = 3, .limits = {.seconds_left = 1800, .idle_seconds = kBoardIdle}}},
      {"--telnet at a terminal is a board's caller but no call to answer", {.telnet = true}, {}, kAtATerminal,
       {.on_board = true, .limits = {.idle_seconds = kBoardIdle}}},
      {"--telnet over --socket answers on that socket", {.socket_fd = 6, .telnet = true}, {},
       AtATerminalAnd(6, DescriptorKind::kSocket),
       {.on_board = true, .input_fd = 6, .output_fd = 6, .answers_call = true,
        .limits = {.idle_seconds = kBoardIdle}, .source = door::LinkSource::kSocketOption}},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The descriptors are a temporary that is gone after this statement, so what is checked below
    // must already be stored in the plan.
    const door::DoorPlan plan = door::PlanDoor(LineWith(c.options), c.drop_file, TestDescriptors(c.descriptors));
    EXPECT_EQ(plan.refusal, c.expected.refusal);
    // A refused plan promises nothing but its text, so its other fields are not compared. If the
    // refusal itself was unexpected, the check above has already failed the row.
    if (!plan.refusal.empty()) continue;
    EXPECT_EQ(plan.on_board, c.expected.on_board);
    EXPECT_EQ(plan.drop_file.has_value(), c.drop_file.has_value());
    EXPECT_EQ(plan.node, c.expected.node);
    EXPECT_EQ(plan.input_fd, c.expected.input_fd);
    EXPECT_EQ(plan.output_fd, c.expected.output_fd);
    EXPECT_EQ(plan.answers_call, c.expected.answers_call);
    EXPECT_EQ(plan.limits.seconds_left, c.expected.limits.seconds_left);
    EXPECT_EQ(plan.limits.idle_seconds, c.expected.limits.idle_seconds);
    EXPECT_EQ(plan.link_source, c.expected.source);
  }
}

// The number -1 can never be open, which covers the handle a drop file may carry when it has no
// socket.
TEST(StartUpPlanTest, TheSystemsAnswerTellsAnOpenFileFromAClosedDescriptor) {
  const door::Descriptors& system = door::SystemDescriptors();
  EXPECT_EQ(system.KindOf(-1), DescriptorKind::kClosed);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(system.KindOf(pipe_ends[0]), DescriptorKind::kOther);
  close(pipe_ends[0]);
  // Ask again before anything else is opened: the system hands out the lowest free number, so the
  // socket pair made below could take this one over and it would no longer read as closed.
  EXPECT_EQ(system.KindOf(pipe_ends[0]), DescriptorKind::kClosed);
  close(pipe_ends[1]);
  int sockets[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  EXPECT_EQ(system.KindOf(sockets[0]), DescriptorKind::kSocket);
  close(sockets[0]);
  close(sockets[1]);
}

// Rows fill this by position, not by name, so a new field belongs at the end with a default, or
// each row shifts. The two last fields may be left out when the terminal's name decided nothing
// about them.
struct RequestCase {
  std::string what;
  bool on_board;
  std::string terminal_type;
  std::optional<term::GlyphEncoding> charset;
  std::optional<term::ColourMode> colours;
  term::GlyphEncoding encoding;
  // Follows the board and the terminal's name, not the encoding: --charset with UTF-8 on a board
  // changes the encoding and leaves this true.
  bool bbs;
  // The depth to fall back on, kept apart from a depth given by --colours: that row asks for
  // kXterm256, yet expects kTrueColour here and finds its choice in the request's own colours
  // field.
  term::ColourMode fallback;
  // Why that encoding, for a terminal that does not answer the probe (--charset: it is not asked).
  term::CharsetSource source;
  // Why the xterm dialect and the fallback depth, as the log will say them.
  term::DialectSource dialect_why = term::DialectSource::kLocalTerminal;
  // Can differ in origin from the dialect: "ansi-bbs" settles the dialect by name but leaves the
  // depth to the environment, while "xterm" settles both and lowers the depth to kAnsi16.
  term::ColourSource colour_why = term::ColourSource::kEnvironment;
};

TEST(StartUpPlanTest, TheViewIsAskedForByTheBoardTheTerminalsNameAndTheOptionsInThatOrder) {
  using term::CharsetSource;
  using term::ColourMode;
  using term::ColourSource;
  using term::DialectSource;
  using term::GlyphEncoding;
  // The environment of a UTF-8 xterm with direct colour.
  term::ViewRequest environment;
  // Chosen to differ from what a board or a plain "xterm" gives, so a value wrongly kept from the
  // environment shows up as kUtf8 or kTrueColour where kRawCp437 or kAnsi16 is due.
  environment.encoding = GlyphEncoding::kUtf8;
  environment.fallback_colours = ColourMode::kTrueColour;
  const RequestCase cases[] = {
      {"at a terminal: the environment's", false, "", {}, {}, GlyphEncoding::kUtf8, false, ColourMode::kTrueColour,
       CharsetSource::kLocale},
      {"on a board: code page 437 in the BBS dialect", true, "", {}, {}, GlyphEncoding::kRawCp437, true,
       ColourMode::kTrueColour, CharsetSource::kBoard},
      {"a telnet client that is an xterm", true, "XTERM-256COLOR", {}, {}, GlyphEncoding::kUtf8, false,
       ColourMode::kXterm256, CharsetSource::kTerminalType, DialectSource::kTerminalType, ColourSource::kTerminalType},
      {"a telnet client that is a BBS terminal", true, "ansi-bbs", {}, {}, GlyphEncoding::kRawCp437, true,
       ColourMode::kTrueColour, CharsetSource::kTerminalType, DialectSource::kTerminalType},
      {"--charset over the board's", true, "", GlyphEncoding::kUtf8, {}, GlyphEncoding::kUtf8, true,
       ColourMode::kTrueColour, CharsetSource::kOption},
      {"--charset over the client's name", true, "xterm", GlyphEncoding::kRawCp437, {}, GlyphEncoding::kRawCp437,
       false, ColourMode::kAnsi16, CharsetSource::kOption, DialectSource::kTerminalType, ColourSource::kTerminalType},
      {"--charset at a terminal", false, "", GlyphEncoding::kRawCp437, {}, GlyphEncoding::kRawCp437, false,
       ColourMode::kTrueColour, CharsetSource::kOption},
      {"--colours", true, "", {}, ColourMode::kXterm256, GlyphEncoding::kRawCp437, true, ColourMode::kTrueColour,
       CharsetSource::kBoard},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.what);
    cli::CommandLine line;
    line.charset = c.charset;
    line.colours = c.colours;
    const term::ViewRequest request = door::ViewRequestFor(line, c.on_board, c.terminal_type, environment);
    EXPECT_EQ(request.encoding, c.encoding);
    // The reason is checked beside the value because two routes can reach the same encoding: a
    // bare board and an "ansi-bbs" client both end at kRawCp437, one by kBoard and one by
    // kTerminalType.
    EXPECT_EQ(request.charset_source, c.source);
    EXPECT_EQ(request.bbs, c.bbs);
    EXPECT_EQ(request.fallback_colours, c.fallback);
    EXPECT_EQ(request.colours, c.colours);
    EXPECT_EQ(request.dialect_source, c.dialect_why);
    EXPECT_EQ(request.colour_source, c.colour_why);
  }
}

}  // namespace
