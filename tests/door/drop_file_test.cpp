// The drop-file reader against drop files as boards write them: each kind from
// several boards, with CR LF, LF and bare CR line ends, a trailing Ctrl-Z,
// lines missing at the end and odd numbers; the refusals; names in any case;
// that nothing past the given bytes is read; and reading the file from disk.
#include "door/drop_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using door::CommType;
using door::DropFileKind;

// Feeds drop files, built in memory or written to disk, to the reader and checks either the values
// read or the text of the refusal. Small builders make a file of one kind from the few values a
// row varies, and FirstLines cuts such a file short. Rows of DropCase go through ExpectReads,
// which parses the text and compares it with the row as one described string. The tests on disk
// share a fixture with a temporary directory and a buffer. Cuts and expectations rest on the line
// positions in the builders, so these have to change together.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  // The span borrows the text, so the string has to live until the parse is over. A temporary
  // passed in the same expression does, but it is gone when the result is read, so the tests also
  // rely on the result not pointing into these bytes.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Joins lines with the given line end, after each line as boards write them.
std::string Lines(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// The first `count` lines of a file written with `end` line ends, as a board
// that stops early writes it.
std::string FirstLines(const std::string& text, int count, std::string_view end = "\r\n") {
  std::size_t at = 0;
  // Moves to just past the next line end, so that `at` ends as the length of the lines kept. The
  // text must hold at least `count` ends of exactly this kind: a failed find gives npos, and
  // adding the size of `end` wraps that round to an offset near 0.
  for (int line = 0; line < count; ++line) at = text.find(end, at) + end.size();
  return text.substr(0, at);
}

// A row names only the fields that differ from these defaults, and designated initialisers must
// keep the order of declaration.
struct Expected {
  CommType comm_type = CommType::kLocal;
  // -1 means no handle. It is expected for a file that says -1, for one that says -7 and for the
  // kinds that carry no handle, whereas 0 is a real handle.
  int comm_handle = -1;
  // 0 means that the file gave no node. A node line that holds a number below the range comes out
  // as 1 instead, so the two cases stay apart.
  int node = 0;
  std::string alias;
  std::string real_name;
  int seconds_left = 0;
  bool ansi = true;
};

struct DropCase {
  std::string what;
  std::string name;
  std::string contents;
  Expected expected;
};

// One string for the whole result, so a failure shows the fields side by side; the quotes make
// stray blanks round a name visible. The kind is left out because ExpectReads checks it by itself.
std::string Described(const door::DropFile& file) {
  return "comm " + std::to_string(static_cast<int>(file.comm_type)) + " handle " + std::to_string(file.comm_handle) +
         " node " + std::to_string(file.node) + " alias '" + std::string(file.alias.view()) + "' real '" +
         std::string(file.real_name.view()) + "' seconds " + std::to_string(file.seconds_left) +
         (file.ansi ? " ansi" : " plain");
}

// Must put the same words in the same order as the overload for DropFile, since the two strings
// are compared for equality.
std::string Described(const Expected& e) {
  return "comm " + std::to_string(static_cast<int>(e.comm_type)) + " handle " + std::to_string(e.comm_handle) +
         " node " + std::to_string(e.node) + " alias '" + e.alias + "' real '" + e.real_name + "' seconds " +
         std::to_string(e.seconds_left) + (e.ansi ? " ansi" : " plain");
}

void ExpectReads(const std::vector<DropCase>& cases, DropFileKind kind) {
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.what + " (" + c.name + ")");
    const door::DropFileResult result = door::ParseDropFile(c.name, Bytes(c.contents));
    // A fatal assertion returns from this function, so the rows after a refused file are not run;
    // going on would compare a result that holds no file.
    ASSERT_TRUE(result.ok()) << result.refusal.view();
    EXPECT_EQ(result.file.kind, kind);
    EXPECT_EQ(Described(result.file), Described(c.expected));
  }
}

// DOOR32.SYS: comm type, handle, baud, board id, user record, real name,
// alias, security, minutes left, emulation, node.
TEST(DropFileTest, Door32SysAsBoardsWriteIt) {
  // Time is given in minutes and expected in seconds: 546 becomes 32'760, and 30.75 becomes 1800
  // because the fraction is dropped before multiplying. The 3600 in the WWIV row stays 3600 and
  // does not become 216'000. In the placeholder row an empty alias takes the real name, an
  // unreadable emulation leaves ANSI on and an unreadable node leaves 0.
  const std::vector<DropCase> cases = {
      {"Synchronet, LF", "door32.sys",
       Lines({"2", "5", "38400", "Synchronet 3.19b", "1", "Joe Caller", "Zeus", "50", "60", "1", "3"}, "\n"),
       {.comm_type = CommType::kTelnet, .comm_handle = 5, .node = 3, .alias = "Zeus", .real_name = "Joe Caller",
        .seconds_left = 3600}},
      {"WWIV writes seconds where minutes belong", "door32.sys",
       Lines({"0", "7", "0", "WWIV 5.7", "1", "JOE CALLER", "ZEUS", "10", "3600", "1", "1"}, "\n"),
       {.comm_handle = 7, .node = 1, .alias = "ZEUS", .real_name = "JOE CALLER", .seconds_left = 3600}},
      {"ENiGMA, CR LF, no shared handle, fixed 546 minutes", "DOOR32.SYS",
       Lines({"2", "-1", "115200", "Art Group BBS", "1", "Joe Caller", "zeus", "10", "546", "1", "2"}),
       {.comm_type = CommType::kTelnet, .node = 2, .alias = "zeus", .real_name = "Joe Caller",
        .seconds_left = 546 * 60}},
      {"early Mystic, bare CR, handle 0 for standard input", "door32.sys",
       Lines({"2", "0", "38400", "Mystic BBS 1.10", "1", "Joe Caller", "Zeus", "100", "45", "1", "4"}, "\r"),
       {.comm_type = CommType::kTelnet, .comm_handle = 0, .node = 4, .alias = "Zeus", .real_name = "Joe Caller",
        .seconds_left = 45 * 60}},
      {"trailing Ctrl-Z", "door32.sys",
       Lines({"1", "3", "9600", "Talisman", "7", "Ann Other", "Annie", "20", "30", "0", "6"}) + "\x1A",
       {.comm_type = CommType::kSerial, .comm_handle = 3, .node = 6, .alias = "Annie", .real_name = "Ann Other",
        .seconds_left = 1800, .ansi = false}},
      {"stops after the time: ANSI assumed, no node", "door32.sys",
       Lines({"0", "-1", "0", "Some BBS", "1", "Joe Caller", "Zeus", "10", "20"}),
       {.alias = "Zeus", .real_name = "Joe Caller", .seconds_left = 1200}},
      {"last line without a line end", "door32.sys", "0\n-1\n0\nX\n1\nJoe\nZeus\n10\n20\n1\n9",
       {.node = 9, .alias = "Zeus", .real_name = "Joe", .seconds_left = 1200}},
      {"padding, fractions and a sign", "door32.sys",
       Lines({"  2  ", "\t12 ", " 38400", "X", "1", "  Joe Caller  ", " Zeus", "10", "  30.75  ", " +1 ", "  08"}),
       {.comm_type = CommType::kTelnet, .comm_handle = 12, .node = 8, .alias = "Zeus", .real_name = "Joe Caller",
        .seconds_left = 1800}},
      {"out of range: negative handle and time, node 0", "door32.sys",
       Lines({"2", "-7", "0", "X", "1", "Joe", "Zeus", "10", "-5", "4", "0"}),
       {.comm_type = CommType::kTelnet, .node = 1, .alias = "Zeus", .real_name = "Joe", .seconds_left = 0}},
      {"huge numbers saturate and clamp", "door32.sys",
       Lines({"2", "99999999999999999999999", "0", "X", "1", "Joe", "Zeus", "10", "99999999999999999999999", "1",
              "123456789012"}),
       {.comm_type = CommType::kTelnet, .comm_handle = 2147483647, .node = door::kMaxNode, .alias = "Zeus",
        .real_name = "Joe", .seconds_left = door::kMaxSecondsLeft}},
      {"placeholders in optional lines", "door32.sys",
       Lines({"0", "0", "-", "X", "-", "Joe", "", "-", "15", "?", "node"}),
       {.comm_handle = 0, .alias = "Joe", .real_name = "Joe", .seconds_left = 900}},
      {"extra lines after the eleventh", "door32.sys",
       Lines({"0", "0", "0", "X", "1", "Joe", "Zeus", "10", "15", "1", "2", "extra", "more"}),
       {.comm_handle = 0, .node = 2, .alias = "Zeus", .real_name = "Joe", .seconds_left = 900}},
  };
  ExpectReads(cases, DropFileKind::kDoor32Sys);
}

// A GAP DOOR.SYS of 31 lines, seconds left and minutes left given as told.
std::string GapDoorSys(std::string_view com_port, std::string_view node, std::string_view name,
                       std::string_view seconds, std::string_view minutes, std::string_view graphics,
                       std::string_view end = "\r\n") {
  return Lines({com_port, "38400", "8", node, "38400", "Y", "N", "Y", "Y", name, "Springfield, IL", "555-1234",
                "555-1234", "SECRET", "50", "12", "01/15/24", seconds, minutes, graphics, "25", "N", "1,2,3", "1",
                "12/31/99", "1", "Y", "0", "0", "0", "999999"},
               end);
}

TEST(DropFileTest, DoorSysAsBoardsWriteIt) {
  std::string new_form = GapDoorSys("COM1:", "5", "Joe Caller", "3600", "60", "GR");
  for (std::string_view line : {"C:\\BBS\\DOORS\\", "C:\\BBS\\DATA\\", "SYSOP", "Joe Caller", "Zeus"}) {
    new_form += line;
    new_form += "\r\n";
  }
  const std::vector<DropCase> cases = {
      {"GAP form, local", "DOOR.SYS", GapDoorSys("COM0:", "1", "Joe Caller", "3600", "60", "GR"),
       {.node = 1, .alias = "Joe Caller", .real_name = "Joe Caller", .seconds_left = 3600}},
      {"52-line form with the alias in line 36", "DOOR.SYS", new_form,
       {.node = 5, .alias = "Zeus", .real_name = "Joe Caller", .seconds_left = 3600}},
      {"ENiGMA fixed 15360 s, LF", "door.sys", GapDoorSys("COM1:", "3", "zeus", "15360", "256", "GR", "\n"),
       {.node = 3, .alias = "zeus", .real_name = "zeus", .seconds_left = 15360}},
      {"WWIV, no colon after the port", "door.sys", GapDoorSys("COM1", "2", "JOE CALLER", "1800", "30", "GR"),
       {.node = 2, .alias = "JOE CALLER", .real_name = "JOE CALLER", .seconds_left = 1800}},
      {"OpenDoors' COM0:STDIO", "door.sys", GapDoorSys("COM0:STDIO", "2", "Joe", "60", "1", "GR"),
       {.node = 2, .alias = "Joe", .real_name = "Joe", .seconds_left = 60}},
      {"no graphics", "door.sys", GapDoorSys("COM0:", "1", "Joe", "60", "1", "NG"),
       {.node = 1, .alias = "Joe", .real_name = "Joe", .seconds_left = 60, .ansi = false}},
      {"7-bit even parity is not colour", "door.sys", GapDoorSys("COM0:", "1", "Joe", "60", "1", "7E"),
       {.node = 1, .alias = "Joe", .real_name = "Joe", .seconds_left = 60, .ansi = false}},
      {"RIP", "door.sys", GapDoorSys("COM0:", "1", "Joe", "60", "1", "rip"),
       {.node = 1, .alias = "Joe", .real_name = "Joe", .seconds_left = 60}},
      {"seconds line a placeholder: minutes instead", "door.sys", GapDoorSys("COM0:", "1", "Joe", "", "45", "GR"),
       {.node = 1, .alias = "Joe", .real_name = "Joe", .seconds_left = 2700}},
      {"padded and fractional seconds", "door.sys", GapDoorSys("COM0:", " 07 ", "Joe", "    2225.00", "37", "GR"),
       {.node = 7, .alias = "Joe", .real_name = "Joe", .seconds_left = 2225}},
      {"node out of the 1-99 range", "door.sys", GapDoorSys("COM0:", "0", "Joe", "60", "1", "GR"),
       {.node = 1, .alias = "Joe", .real_name = "Joe", .seconds_left = 60}},
      {"stops after the seconds: ANSI assumed", "door.sys",
       FirstLines(GapDoorSys("COM0:", "1", "Joe", "600", "10", "GR"), 18) + "\x1A",
       {.node = 1, .alias = "Joe", .real_name = "Joe", .seconds_left = 600}},
  };
  ExpectReads(cases, DropFileKind::kDoorSys);
}

// DORINFO#.DEF: board, sysop first and last, port, baud, network, caller's
// first and last name, city, graphics, security, minutes left, FOSSIL.
std::string DorInfo(std::string_view first, std::string_view last, std::string_view graphics,
                    std::string_view minutes, std::string_view end = "\r\n") {
  // Thirteen lines, with the caller's names on 7 and 8, graphics on 10 and minutes on 12. Keeping
  // 12 lines therefore still leaves the time, while keeping 11 loses it.
  return Lines({"ART GROUP BBS", "SYSOP", "NAME", "COM0", "0 BAUD,N,8,1", "0", first, last, "SPRINGFIELD", graphics,
                "50", minutes, "-1"},
               end);
}

TEST(DropFileTest, DorInfoAsBoardsWriteIt) {
  // The line end is given twice, to the builder and to the cut, and the two must agree or
  // FirstLines finds nothing to count.
  const std::string stops_at_12 = FirstLines(DorInfo("JOE", "CALLER", "1", "45", "\n"), 12, "\n");
  // The two name lines become one name: Joe and Caller are joined with a blank, Zeus given twice
  // is used once, and an empty last name adds no trailing blank. Graphics 2 counts as ANSI just as
  // 1 does, and negative minutes end at 0 seconds.
  const std::vector<DropCase> cases = {
      {"RBBS-style, CR LF", "DORINFO1.DEF", DorInfo("Joe", "Caller", "1", "45"),
       {.node = 1, .alias = "Joe Caller", .real_name = "Joe Caller", .seconds_left = 2700}},
      {"Synchronet, upper case, node 10 as A, stops at line 12", "DORINFOA.DEF", stops_at_12,
       {.node = 10, .alias = "JOE CALLER", .real_name = "JOE CALLER", .seconds_left = 2700}},
      {"ENiGMA, node 10 as 0, the one name repeated, graphics 2, 546", "dorinfo0.def",
       DorInfo("Zeus", "Zeus", "2", "546"),
       {.node = 10, .alias = "Zeus", .real_name = "Zeus", .seconds_left = 546 * 60}},
      {"ASCII only, Ctrl-Z", "dorinfo3.def", DorInfo("Joe", "Caller", "0", "5") + "\x1A",
       {.node = 3, .alias = "Joe Caller", .real_name = "Joe Caller", .seconds_left = 300, .ansi = false}},
      {"no last name", "dorinfo1.def", DorInfo("Zeus", "", "1", "5", "\r"),
       {.node = 1, .alias = "Zeus", .real_name = "Zeus", .seconds_left = 300}},
      {"padded, fractional and negative minutes", "dorinfo1.def", DorInfo("Joe", "Caller", " 1 ", "  -3.5 "),
       {.node = 1, .alias = "Joe Caller", .real_name = "Joe Caller", .seconds_left = 0}},
  };
  ExpectReads(cases, DropFileKind::kDorInfo);
}

TEST(DropFileTest, DorInfoNodeComesFromTheName) {
  // The character before the dot is the node: 1 to 9 stand for themselves and letters go on from A
  // as 10, so F is 15 and Z is 35. 0 stands for 10 as well, so two names lead to the same node.
  const std::pair<std::string_view, int> cases[] = {
      {"DORINFO1.DEF", 1}, {"dorinfo9.def", 9}, {"DORINFO0.DEF", 10},
      {"DORINFOA.DEF", 10}, {"dorinfof.def", 15}, {"DORINFOZ.DEF", 35},
  };
  // One text serves every name, so a difference in the node can only come from the name.
  const std::string contents = DorInfo("Joe", "Caller", "1", "10");
  for (const auto& [name, node] : cases) {
    SCOPED_TRACE(name);
    const door::DropFileResult result = door::ParseDropFile(name, Bytes(contents));
    ASSERT_TRUE(result.ok()) << result.refusal.view();
    EXPECT_EQ(result.file.node, node);
  }
}

// CHAIN.TXT, as WWIV writes it: 32 lines, seconds left as "%8ld.00".
std::string Chain(std::string_view alias, std::string_view real_name, std::string_view ansi,
                  std::string_view seconds, std::string_view end = "\r\n") {
  return Lines({"1",
                alias,
                real_name,
                "",
                "30",
                "M",
                "0",
                "01/15/24",
                "80",
                "25",
                "50",
                "0",
                "0",
                ansi,
                "1",
                seconds,
                "C:\\WWIV\\GFILES\\",
                "C:\\WWIV\\DATA\\",
                "NET.LOG",
                "38400",
                "1",
                "ART GROUP BBS",
                "SYSOP",
                "36000",
                "300",
                "0",
                "0",
                "0",
                "0",
                "8N1",
                "38400",
                "0"},
               end);
}

TEST(DropFileTest, ChainTxtAsBoardsWriteIt) {
  const std::string stops_at_16 = FirstLines(Chain("ZEUS", "JOE CALLER", "1", "600", "\n"), 16, "\n");
  // The time is in seconds already and is not multiplied. 4294967296 is 2 to the 32nd, which would
  // wrap to 0 in 32 bits; it has to end at the maximum instead. A missing real name takes the
  // alias, the reverse of the DOOR32.SYS row where the alias is missing.
  const std::vector<DropCase> cases = {
      {"WWIV, CR LF, padded seconds with decimals", "CHAIN.TXT", Chain("Zeus", "Joe Caller", "1", "    2225.00"),
       {.alias = "Zeus", .real_name = "Joe Caller", .seconds_left = 2225}},
      {"Mystic, minutes times 60, LF", "chain.txt", Chain("Zeus", "Joe Caller", "1", "2700", "\n"),
       {.alias = "Zeus", .real_name = "Joe Caller", .seconds_left = 2700}},
      {"Synchronet, upper case, stops after line 16, no ANSI", "CHAIN.TXT", stops_at_16,
       {.alias = "ZEUS", .real_name = "JOE CALLER", .seconds_left = 600}},
      {"no ANSI, Ctrl-Z", "chain.txt", Chain("Zeus", "Joe Caller", "0", "60") + "\x1A",
       {.alias = "Zeus", .real_name = "Joe Caller", .seconds_left = 60, .ansi = false}},
      {"real name missing", "chain.txt", Chain("Zeus", "", "1", "60"),
       {.alias = "Zeus", .real_name = "Zeus", .seconds_left = 60}},
      {"huge seconds", "chain.txt", Chain("Zeus", "Joe", "1", "4294967296.00"),
       {.alias = "Zeus", .real_name = "Joe", .seconds_left = door::kMaxSecondsLeft}},
  };
  ExpectReads(cases, DropFileKind::kChainTxt);
}

TEST(DropFileTest, NamesAreTruncatedAndControlCharactersReplaced) {
  const std::string long_name(100, 'x');
  const std::string contents =
      Lines({"0", "0", "0", "X", "1", long_name, std::string("Ze\x1B[2Jus\x7F", 9), "10", "15"});
  const door::DropFileResult result = door::ParseDropFile("door32.sys", Bytes(contents));
  ASSERT_TRUE(result.ok()) << result.refusal.view();
  EXPECT_EQ(result.file.real_name.view(), std::string(door::kCallerNameCapacity, 'x'));
  // Each of the two control bytes turns into one question mark, so the length stays 9. The
  // printable rest of the escape sequence remains, harmless as text without its ESC.
  EXPECT_EQ(result.file.alias.view(), "Ze?[2Jus?");
  // Code page 437 letters are kept as they are.
  const std::string cp437 = Chain("J\x94rg", "J\x94rg M\x81ller", "1", "60");
  const door::DropFileResult chain = door::ParseDropFile("chain.txt", Bytes(cp437));
  ASSERT_TRUE(chain.ok()) << chain.refusal.view();
  // Where char is signed, 94h and 81h are negative, so a plain test for less than a blank would
  // take these letters for control characters.
  EXPECT_EQ(chain.file.real_name.view(), "J\x94rg M\x81ller");
  // DORINFO#.DEF's two halves are joined, and the whole is cut as one name.
  const std::string first(40, 'f');
  const std::string last(40, 'l');
  const door::DropFileResult dorinfo = door::ParseDropFile("DORINFO1.DEF", Bytes(DorInfo(first, last, "1", "45")));
  ASSERT_TRUE(dorinfo.ok()) << dorinfo.refusal.view();
  // 40 letters, a blank and 40 letters make 81 characters, and the cut is made once on that whole,
  // with the blank counted.
  EXPECT_EQ(dorinfo.file.real_name.view(), (first + " " + last).substr(0, door::kCallerNameCapacity));
}

TEST(DropFileTest, RefusesAFileItCannotTrustWithOneLine) {
  const std::string door_sys_17 = FirstLines(GapDoorSys("COM0:", "1", "Joe", "60", "1", "GR"), 17);
  const std::string chain_15 = FirstLines(Chain("Zeus", "Joe", "1", "60"), 15);
  const std::string dorinfo_11 = FirstLines(DorInfo("JOE", "CALLER", "1", "45"), 11);
  const struct {
    std::string name;
    std::string contents;
    std::string refusal;
  } cases[] = {
      {"door32.sys", "", "door32.sys: line 1 (comm type) is missing"},
      {"door32.sys", "\x1A" "2\n5\n", "door32.sys: line 1 (comm type) is missing"},
      {"door32.sys", "telnet\n5\n", "door32.sys: line 1 (comm type) is not a number"},
      {"DOOR32.SYS", "3\n5\n0\nX\n1\nJoe\nZeus\n10\n60\n", "DOOR32.SYS: line 1 (comm type) is not 0, 1 or 2"},
      {"door32.sys", "-1\n5\n", "door32.sys: line 1 (comm type) is not 0, 1 or 2"},
      {"door32.sys", "2\n  \n0\n", "door32.sys: line 2 (handle) is empty"},
      {"door32.sys", "2\nsocket\n0\n", "door32.sys: line 2 (handle) is not a number"},
      {"/bbs/node1/door32.sys", "2\n5\n0\nX\n1\nJoe\nZeus\n10\n", "door32.sys: line 9 (minutes left) is missing"},
      {"door32.sys", "2\n5\n0\nX\n1\nJoe\nZeus\n10\nlots\n", "door32.sys: line 9 (minutes left) is not a number"},
      {"DOOR.SYS", GapDoorSys("Joe Caller", "1", "Joe", "60", "1", "GR"),
       "DOOR.SYS: line 1 (COM port) is not COMn: (a DoorWay-style DOOR.SYS is not read)"},
      {"door.sys", door_sys_17, "door.sys: line 18 (seconds left) is missing"},
      {"door.sys", GapDoorSys("COM1:", "1", "Joe", "-", "", "GR"),
       "door.sys: line 18 (seconds left) is not a number, nor is line 19 (minutes left)"},
      {"DORINFO1.DEF", dorinfo_11, "DORINFO1.DEF: line 12 (minutes left) is missing"},
      {"chain.txt", chain_15, "chain.txt: line 16 (seconds left) is missing"},
      {"/bbs/door33.sys", "2\n5\n", "door33.sys: not a drop file name (DOOR32.SYS, DOOR.SYS, DORINFO#.DEF or CHAIN.TXT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.contents);
    const door::DropFileResult result = door::ParseDropFile(c.name, Bytes(c.contents));
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.refusal.view(), c.refusal);
    EXPECT_EQ(result.refusal.view().find('\n'), std::string_view::npos);
  }
}

TEST(DropFileTest, KindIsRecognisedFromTheBaseNameInAnyCase) {
  // Only what follows the last slash counts, and it has to match from end to end: a trailing slash
  // leaves an empty name, and door32.sys as a directory does not help the file inside it. The
  // place after DORINFO takes exactly one letter or digit.
  const std::pair<std::string_view, std::optional<DropFileKind>> cases[] = {
      {"DOOR32.SYS", DropFileKind::kDoor32Sys},
      {"door32.sys", DropFileKind::kDoor32Sys},
      {"Door32.Sys", DropFileKind::kDoor32Sys},
      {"/var/bbs/node3/door32.sys", DropFileKind::kDoor32Sys},
      {"DOOR.SYS", DropFileKind::kDoorSys},
      {"./temp/1/door.sys", DropFileKind::kDoorSys},
      {"DORINFO1.DEF", DropFileKind::kDorInfo},
      {"dorinfoa.def", DropFileKind::kDorInfo},
      {"DorInfo0.Def", DropFileKind::kDorInfo},
      {"CHAIN.TXT", DropFileKind::kChainTxt},
      {"chain.txt", DropFileKind::kChainTxt},
      {"", std::nullopt},
      {"door32.sys.bak", std::nullopt},
      {"xdoor.sys", std::nullopt},
      {"door32.sys/", std::nullopt},
      {"door32.sys/chain", std::nullopt},
      {"dorinfo.def", std::nullopt},
      {"dorinfo10.def", std::nullopt},
      {"dorinfo_.def", std::nullopt},
      {"dorinfo#.def", std::nullopt},
      {"pcboard.sys", std::nullopt},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(door::DropFileKindForName(path), kind);
  }
}

TEST(DropFileTest, NeverReadsPastTheGivenBytes) {
  // Each file is cut from a larger buffer right after the first digit of its
  // time left. Read on, the bytes that follow would lengthen that number, make
  // the next lines plain text, node 77 and (DOOR.SYS line 36) the alias Zeus.
  const std::string spill = "99\n0\n77\n" + std::string(15, '\n') + "Zeus\n";
  // The kept digit is minutes in two kinds and seconds in the other two: 6 gives 360 in door32.sys
  // but 6 in door.sys, and 4 gives 240 in dorinfo1.def. The digit has no line end after it, so the
  // end of the bytes must end the line.
  const struct {
    std::string name;
    std::string contents;
    int seconds_left;
  } cases[] = {
      {"door32.sys", "0\n5\n0\nX\n1\nJoe\nJoe\n10\n6", 360},
      {"door.sys", FirstLines(GapDoorSys("COM0:", "1", "Joe", "60", "1", "GR"), 17) + "6", 6},
      {"dorinfo1.def", FirstLines(DorInfo("Joe", "", "1", "4"), 11) + "4", 240},
      {"chain.txt", FirstLines(Chain("Joe", "Joe", "1", "6"), 15) + "6", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes behind the cut belong to the same string, so reading on would bring wrong values
    // that the checks below can see, not just an access outside the memory.
    const std::string buffer = c.contents + spill;
    const door::DropFileResult result =
        door::ParseDropFile(c.name, Bytes(std::string_view(buffer).substr(0, c.contents.size())));
    ASSERT_TRUE(result.ok()) << result.refusal.view();
    EXPECT_EQ(result.file.seconds_left, c.seconds_left);
    EXPECT_TRUE(result.file.ansi);
    EXPECT_NE(result.file.node, 77);
    EXPECT_EQ(result.file.alias.view(), "Joe");
  }
}

// Drop files are known by fixed names, so tests are kept apart by giving each its own directory
// instead of its own file names.
class DropFileOnDiskTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "drop_file_test.XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's, so it needs a string it may change, and
    // dir_ can be set only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  // remove_all deletes a symbolic link itself and does not follow it, so the link to the device
  // goes and the device stays.
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(std::string_view name, std::string_view contents) {
    const fs::path path = dir_ / name;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned. Binary mode keeps the line ends as given.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
  }

  fs::path dir_;
  door::DropFileBuffer buffer_;
};

TEST_F(DropFileOnDiskTest, LoadsAFileByItsPath) {
  const std::string path =
      Write("DOOR32.SYS", Lines({"2", "6", "38400", "Synchronet", "1", "Joe Caller", "Zeus", "50", "60", "1", "3"}));
  const door::DropFileResult result = door::LoadDropFile(path.c_str(), buffer_);
  ASSERT_TRUE(result.ok()) << result.refusal.view();
  EXPECT_EQ(result.file.kind, DropFileKind::kDoor32Sys);
  EXPECT_EQ(result.file.comm_handle, 6);
  EXPECT_EQ(result.file.node, 3);
  EXPECT_EQ(result.file.seconds_left, 3600);
}

TEST_F(DropFileOnDiskTest, ReadsUpTo8KiBWhole) {
  std::string contents = Lines({"0", "0", "0", "X", "1", "Joe", "Zeus", "10", "15"});
  // Blanks fill the file to exactly the limit and form a tenth line. With the E at its end that
  // line is no number, but the emulation is optional, so the file can still be loaded.
  contents.resize(door::kMaxDropFileBytes, ' ');
  contents.back() = 'E';
  const std::string path = Write("door32.sys", contents);
  EXPECT_TRUE(door::ReadDropFileBytes(path.c_str(), buffer_).empty());
  ASSERT_EQ(buffer_.size, door::kMaxDropFileBytes);
  EXPECT_EQ(buffer_.bytes.back(), 'E');
  EXPECT_TRUE(door::LoadDropFile(path.c_str(), buffer_).ok());

  // Reading an empty file succeeds with size 0; it is the parser that refuses it, for its missing
  // line.
  const std::string empty = Write("chain.txt", "");
  EXPECT_TRUE(door::ReadDropFileBytes(empty.c_str(), buffer_).empty());
  EXPECT_EQ(buffer_.size, 0u);
}

TEST_F(DropFileOnDiskTest, RefusesWhatItCannotRead) {
  // One byte over the limit, next to the test above that reads a file of exactly the limit.
  const std::string too_large = Write("door.sys", std::string(door::kMaxDropFileBytes + 1, '\n'));
  // This name differs only in case from the FIFO made below, so the test needs a file system that
  // tells the two apart; otherwise the missing file would be there.
  const std::string missing = (dir_ / "door32.sys").string();
  const std::string directory = (dir_ / "chain.txt").string();
  fs::create_directory(directory);
  const std::string unreadable = Write("dorinfo1.def", "x\n");
  ::chmod(unreadable.c_str(), 0);
  // Root may read a file whatever its mode bits say, so for root this row expects no refusal from
  // the reading.
  const bool root_reads_anything = ::geteuid() == 0;
  // Neither may hold the reader: a FIFO nobody writes to, and a device.
  const std::string fifo = (dir_ / "DOOR32.SYS").string();
  // Opening a FIFO for reading in the ordinary way blocks until a writer opens it, so a reader
  // that looked at the file type only after such an open would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = (dir_ / "DORINFO2.DEF").string();
  fs::create_symlink("/dev/ptmx", device);

  // These refusals begin with the whole path, unlike those of the parser, which give the base
  // name. Every name in the table is a valid drop file name, so the name itself cannot be the
  // reason for a refusal.
  const std::pair<std::string, std::string> cases[] = {
      {too_large, too_large + ": larger than 8 KiB, too large for a drop file"},
      {missing, missing + ": No such file or directory"},
      {directory, directory + ": not a regular file"},
      {unreadable, root_reads_anything ? "" : unreadable + ": Permission denied"},
      {fifo, fifo + ": not a regular file"},
      {device, device + ": not a regular file"},
  };
  for (const auto& [path, refusal] : cases) {
    SCOPED_TRACE(path);
    // Starts from a size other than 0, so that the 0 expected at the end shows that the size was
    // cleared and not just left over.
    buffer_.size = 1;
    EXPECT_EQ(door::ReadDropFileBytes(path.c_str(), buffer_).view(), refusal);
    const door::DropFileResult result = door::LoadDropFile(path.c_str(), buffer_);
    // As root the file was read, so its contents reach the parser and the checks on a failed read
    // below do not apply.
    if (refusal.empty()) continue;
    EXPECT_EQ(result.refusal.view(), refusal);
    EXPECT_EQ(buffer_.size, 0u);
  }
}

}  // namespace
