// What the log's start line and --check say a run uses, for each kind of
// start: a user's terminal, a board's socket with a CTerm, a telnet caller
// the program answers, a board's pipes with options. The view and its
// reasons come from the plan's request and DecideView, as in a run.
#include "door/run_facts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "term/input/start_up_questions.h"
#include "term/view_decision.h"

namespace {

using term::ColourMode;
using term::GlyphEncoding;

// Builds the inputs of a run by hand and compares the text made from them. Each factory below
// returns a Start for one kind of link, and a test may alter its copy before use. StartLine
// carries it through the request, the view decision and the facts to one log line, while
// CheckReport stops before the terminal's answers and yields the table shown by --check. Both go
// through door::DescribeRun, which is told by its second argument whether anything has been found
// yet.
struct Start {
  cli::CommandLine line{};
  door::DoorPlan plan{};
  std::string terminal_type{};
  std::string term_variable = "ansi";
  // The locale, TERM and COLORTERM's request.
  term::ViewRequest environment{};
  // What the terminal answered.
  term::TerminalAnswers answers{};
  term::TerminalSize size{};

  // Worked out afresh on each call, so a test can change line.charset or environment after the
  // factory returns and the change still counts.
  term::ViewRequest Request() const { return door::ViewRequestFor(line, plan.on_board, terminal_type, environment); }
};

std::string StartLine(const Start& start) {
  const term::ViewRequest request = start.Request();
  // The same request goes to DecideView and into the set-up, so the reasons printed belong to the
  // view that was decided.
  const term::ViewConfig view = term::DecideView(request, start.answers);
  const door::RunSetUp set_up{start.line, start.plan, start.terminal_type, start.term_variable, request};
  const std::vector<door::RunFact> facts = door::DescribeRun(set_up, door::StartFound{view, start.answers, start.size});
  const std::vector<door::Log::Field> fields = door::StartFields(facts);
  // The span only points into fields, so the vector has to be a named local that lives until the
  // text is made.
  return door::Log::EventText("start", std::span<const door::Log::Field>(fields));
}

// Before anything is asked; for a telnet service, before the negotiation too.
std::string CheckReport(const Start& start) {
  const term::ViewRequest request = start.Request();
  // The terminal type is passed empty, as nothing has been negotiated yet. For the telnet start
  // the report then says it is asked of the terminal; for the DOOR32.SYS start it shows
  // term_variable, "ansi".
  const door::RunSetUp set_up{start.line, start.plan, {}, start.term_variable, request};
  // With nullopt in place of a StartFound, the answers and size a factory filled in don't reach
  // the report.
  return door::CheckReport(door::DescribeRun(set_up, std::nullopt));
}

Start AtATerminal() {
  Start start;
  start.term_variable = "xterm-256color";
  start.environment.encoding = GlyphEncoding::kUtf8;
  start.answers.palette = true;
  // Columns come first: this prints as size=100x40.
  start.size = {100, 40};
  return start;
}

// A CTerm 1.167 on the socket DOOR32.SYS names, 24 rows.
Start OnADoor32Socket() {
  Start start;
  start.line.drop_file = "/bbs/door32.sys";
  start.line.spool_dir = "/srv/requests";
  start.plan.on_board = true;
  // One descriptor serves both directions, and the line names it once, as fd=7.
  start.plan.input_fd = start.plan.output_fd = 7;
  // The node shows in the check's report but is not among the start line's fields, where the log's
  // own header carries it.
  start.plan.node = 3;
  start.plan.link_kind = door::DescriptorKind::kSocket;
  start.plan.link_source = door::LinkSource::kDoor32Handle;
  // The drop file has to exist before its names can be assigned. The alias is printed as caller,
  // and the other name as real_name.
  start.plan.drop_file.emplace();
  start.plan.drop_file->alias.Assign("Zeus");
  start.plan.drop_file->real_name.Assign("Joe Caller");
  start.plan.limits = {.seconds_left = 1800, .idle_seconds = 300};
  // Thousands are the major number: 1167 prints as 1.167. It is also the first version the check's
  // report promises a palette for, so this start sits right on that boundary.
  start.answers.cterm_version = 1167;
  start.size = {80, 24};
  return start;
}

// An xterm calling the program's own telnet service.
Start ATelnetXterm() {
  Start start;
  start.line.telnet = true;
  start.plan.on_board = true;
  // A call the program answers itself is logged as telnet=server, with no fd or via field.
  start.plan.answers_call = true;
  start.plan.link_kind = door::DescriptorKind::kSocket;
  // seconds_left is not set here, and the line says none for it.
  start.plan.limits = {.idle_seconds = 300};
  // This wins over term_variable, which keeps its default "ansi" here: the line says
  // terminal=xterm-256color, and the charset, dialect and colours all give terminal-type as their
  // reason.
  start.terminal_type = "xterm-256color";
  start.size = {80, 25};
  return start;
}

Start OnPipesWithOptions() {
  Start start;
  start.line.colours = ColourMode::kTrueColour;
  // The plan is not derived from the command line in these tests, so the zero is set by hand here
  // and again in plan.limits. An idle limit of 0 means no limit and prints as idle_seconds=none.
  start.line.idle_seconds = 0;
  start.plan.on_board = true;
  start.plan.link_kind = door::DescriptorKind::kOther;
  start.plan.limits = {.idle_seconds = 0};
  start.size = {80, 25};
  return start;
}

TEST(RunFactsTest, TheStartLineSaysHowTheCallerCameAndWhatWasChosenWhy) {
  Start silent = AtATerminal();
  // Without the palette answer the colours fall back to 24bit, with environment as the reason.
  silent.answers.palette = false;
  // The C locale over ssh, at a terminal that shows the probe as one glyph.
  Start wrong_locale = silent;
  wrong_locale.environment.encoding = GlyphEncoding::kRawCp437;
  // The measured column outranks the locale: the environment says CP437, yet the line must read
  // charset=utf8 charset_why=measured.
  wrong_locale.answers.probe_column = term::kProbeColumnDecoded;
  // A CTerm whose font is the PC's: the probe's two bytes, two glyphs.
  Start pc_font = OnADoor32Socket();
  // The charset is cp437 with or without this answer; what changes is the reason, from board to
  // measured.
  pc_font.answers.probe_column = term::kProbeColumnAsBytes;
  // --charset wins over the probe's answer, which is then not even asked.
  Start charset_option = OnADoor32Socket();
  charset_option.line.charset = GlyphEncoding::kUtf8;
  // Set to contradict the option on purpose: if the probe were heeded, the line would say cp437
  // and measured instead of utf8 and option.
  charset_option.answers.probe_column = term::kProbeColumnAsBytes;
  const struct {
    const char* what;
    Start start;
    std::string expected;
  } cases[] = {
      {"a user's terminal that tells its colours", AtATerminal(),
       "start link=terminal telnet=no seconds_left=none idle_seconds=none terminal=xterm-256color size=100x40 "
       "charset=utf8 charset_why=locale dialect=xterm dialect_why=local-terminal colours=palette "
       "colours_why=palette-answer spool=none"},
      {"a user's terminal that does not", silent,
       "start link=terminal telnet=no seconds_left=none idle_seconds=none terminal=xterm-256color size=100x40 "
       "charset=utf8 charset_why=locale dialect=xterm dialect_why=local-terminal colours=24bit "
       "colours_why=environment spool=none"},
      {"a user's terminal whose locale is wrong for it", wrong_locale,
       "start link=terminal telnet=no seconds_left=none idle_seconds=none terminal=xterm-256color size=100x40 "
       "charset=utf8 charset_why=measured dialect=xterm dialect_why=local-terminal colours=24bit "
       "colours_why=environment spool=none"},
      {"a CTerm on DOOR32.SYS's socket", OnADoor32Socket(),
       "start link=socket fd=7 via=DOOR32.SYS telnet=no dropfile=/bbs/door32.sys caller=Zeus "
       "real_name=\"Joe Caller\" seconds_left=1800 idle_seconds=300 terminal=ansi size=80x24 charset=cp437 "
       "charset_why=board dialect=cterm dialect_why=cterm-answer cterm=1.167 colours=palette "
       "colours_why=cterm-palette spool=/srv/requests"},
      {"a CTerm with the PC's font", pc_font,
       "start link=socket fd=7 via=DOOR32.SYS telnet=no dropfile=/bbs/door32.sys caller=Zeus "
       "real_name=\"Joe Caller\" seconds_left=1800 idle_seconds=300 terminal=ansi size=80x24 charset=cp437 "
       "charset_why=measured dialect=cterm dialect_why=cterm-answer cterm=1.167 colours=palette "
       "colours_why=cterm-palette spool=/srv/requests"},
      {"a CTerm told --charset=utf8", charset_option,
       "start link=socket fd=7 via=DOOR32.SYS telnet=no dropfile=/bbs/door32.sys caller=Zeus "
       "real_name=\"Joe Caller\" seconds_left=1800 idle_seconds=300 terminal=ansi size=80x24 charset=utf8 "
       "charset_why=option dialect=cterm dialect_why=cterm-answer cterm=1.167 colours=palette "
       "colours_why=cterm-palette spool=/srv/requests"},
      {"an xterm on the program's telnet service", ATelnetXterm(),
       "start link=socket telnet=server seconds_left=none idle_seconds=300 terminal=xterm-256color size=80x25 "
       "charset=utf8 charset_why=terminal-type dialect=xterm dialect_why=terminal-type colours=256 "
       "colours_why=terminal-type spool=none"},
      {"a board's pipes with --colours and no idle limit", OnPipesWithOptions(),
       "start link=pipes telnet=no seconds_left=none idle_seconds=none terminal=ansi size=80x25 charset=cp437 "
       "charset_why=board dialect=ansi-bbs dialect_why=no-cterm-answer colours=24bit colours_why=option "
       "spool=none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The whole line is compared, so a field added, dropped or moved in StartFields fails every
    // row it touches.
    EXPECT_EQ(StartLine(c.start), c.expected);
  }
}

// Before anything is asked, what only the terminal can tell is said to be
// asked of it; what the set-up decides is told as the start line would.
TEST(RunFactsTest, TheCheckSaysWhatIsAskedOfTheTerminalAtStart) {
  Start start = OnADoor32Socket();
  // The log's path is reported by the check alone; the start line has no field for it.
  start.line.log_file = "/var/log/door.log";
  // Matched in full, padding and order included. Settled values stand alone, while the size,
  // character set, dialect and colours name their possible outcomes or say they are asked, even
  // though this start holds a CTerm version and a size.
  EXPECT_EQ(CheckReport(start),
            "  link             socket\n"
            "  descriptor       7 (DOOR32.SYS)\n"
            "  telnet           no\n"
            "  node             3\n"
            "  drop file        /bbs/door32.sys\n"
            "  caller           Zeus\n"
            "  real name        Joe Caller\n"
            "  time left (s)    1800\n"
            "  idle limit (s)   300\n"
            "  terminal type    ansi\n"
            "  size             asked of the terminal at start\n"
            "  character set    measured, else cp437 (asked of the terminal at start)\n"
            "  dialect          ansi-bbs, or cterm for a CTerm (asked of the terminal at start)\n"
            "  colours          16, or palette for a CTerm from 1.167 (asked of the terminal at start)\n"
            "  spool            /srv/requests\n"
            "  log              /var/log/door.log\n");
  // From here on, the reports are searched for the lines that differ by kind of start, so other
  // lines may change without failing these checks.
  const std::string at_a_terminal = CheckReport(AtATerminal());
  EXPECT_NE(at_a_terminal.find("  colours          palette if it tells its colours, else 24bit (asked of the "
                               "terminal at start)\n"),
            std::string::npos)
      << at_a_terminal;
  const std::string telnet = CheckReport(ATelnetXterm());
  EXPECT_NE(telnet.find("  terminal type    asked of the terminal at start\n"), std::string::npos) << telnet;
  EXPECT_NE(telnet.find("  character set    measured, else by the terminal type (asked of the terminal at start)\n"),
            std::string::npos)
      << telnet;
  // An option settles the character set before the terminal is asked, so the line gives the value
  // and its reason in place of the measured wording.
  Start charset_option = OnADoor32Socket();
  charset_option.line.charset = GlyphEncoding::kUtf8;
  const std::string told = CheckReport(charset_option);
  EXPECT_NE(told.find("  character set    utf8 (option)\n"), std::string::npos) << told;
}

}  // namespace
