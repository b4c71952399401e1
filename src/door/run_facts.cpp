/*
 * Builds one ordered list of facts about a run and prints it two ways. DescribeRun gathers link,
 * caller, terminal, view, spool and log; StartFields turns the list into log fields and
 * CheckReport into aligned text. Whether found holds a value steers the wording: with it, the
 * facts state what was decided, and without it they state what is settled already or say that the
 * terminal will be asked. The fields from StartFields are views, so the list has to outlive them.
 */
#include "door/run_facts.h"

#include <array>

#include "term/view_decision.h"
#include "text/named.h"

namespace door {

namespace {

// A board's pseudo-terminal is a terminal too; pipes are whatever is not a
// terminal or a socket.
constexpr std::array<text::Named<DescriptorKind>, 4> kLinkWords = {{
    {DescriptorKind::kTerminal, "terminal"},
    {DescriptorKind::kSocket, "socket"},
    {DescriptorKind::kOther, "pipes"},
    {DescriptorKind::kClosed, "closed"},
}};

// AddLink leaves out the descriptor for kStandard, so its empty word is not printed.
constexpr std::array<text::Named<LinkSource>, 3> kSourceWords = {{
    {LinkSource::kStandard, ""},
    {LinkSource::kDoor32Handle, "DOOR32.SYS"},
    {LinkSource::kSocketOption, "--socket"},
}};

// A limit of 0 reads as none, the same as one that was not set.
std::string SecondsOrNone(std::optional<unsigned> seconds) {
  return seconds && *seconds > 0 ? std::to_string(*seconds) : std::string("none");
}

// The word server means that the program itself answers the call, yes that telnet is spoken
// without that.
std::string TelnetWord(const RunSetUp& set_up) {
  if (!set_up.line.telnet) return "no";
  return set_up.plan.answers_call ? "server" : "yes";
}

std::string OrNone(std::string_view text) { return text.empty() ? std::string("none") : std::string(text); }

void AddLink(const RunSetUp& set_up, std::vector<RunFact>& facts) {
  const DoorPlan& plan = set_up.plan;
  facts.push_back({"link", "link", std::string(text::NameIn(kLinkWords, plan.link_kind))});
  if (plan.link_source != LinkSource::kStandard) {
    facts.push_back({"fd", "descriptor", std::to_string(plan.input_fd), "via",
                     std::string(text::NameIn(kSourceWords, plan.link_source))});
  }
  facts.push_back({"telnet", "telnet", TelnetWord(set_up)});
  facts.push_back({"node", "node", std::to_string(plan.node), {}, {}, false});
}

void AddCaller(const RunSetUp& set_up, std::vector<RunFact>& facts) {
  const DoorPlan& plan = set_up.plan;
  if (plan.drop_file) {
    facts.push_back({"dropfile", "drop file", std::string(set_up.line.drop_file)});
    facts.push_back({"caller", "caller", std::string(plan.drop_file->alias.view())});
    facts.push_back({"real_name", "real name", std::string(plan.drop_file->real_name.view())});
  }
  // Outside the drop-file branch, so both limits are listed in any run, as none where unset.
  facts.push_back({"seconds_left", "time left (s)", SecondsOrNone(plan.limits.seconds_left)});
  facts.push_back({"idle_seconds", "idle limit (s)", SecondsOrNone(plan.limits.idle_seconds)});
}

// The terminal-type name is a telnet client's, told in the negotiation when
// the program answers the call; else the TERM it was started with.
void AddTerminal(const RunSetUp& set_up, const std::optional<StartFound>& found, std::vector<RunFact>& facts) {
  const bool negotiated = set_up.plan.answers_call;
  std::string type = negotiated ? OrNone(set_up.terminal_type) : OrNone(set_up.term_variable);
  // Without found, the size is still to be asked, but TERM is known already; a negotiated name is
  // not, so type is replaced in that case alone.
  std::string size = std::string(kAskedAtStart);
  if (found) {
    size = std::to_string(found->size.columns) + "x" + std::to_string(found->size.rows);
  } else if (negotiated) {
    type = std::string(kAskedAtStart);
  }
  facts.push_back({"terminal", "terminal type", type});
  facts.push_back({"size", "size", size});
}

// Thousands are the major part: 1167 gives 1.167.
std::string CtermVersion(int version) { return std::to_string(version / 1000) + "." + std::to_string(version % 1000); }

// A telnet caller's terminal-type name, which can decide the character set,
// the dialect and the colours, comes only in the negotiation at start.
constexpr std::string_view kByTerminalType = "by the terminal type";

// True while the name is still to come; Charset and Colours look for a command-line option first,
// since that outranks the name.
bool NamedAtStart(const RunSetUp& set_up, const std::optional<StartFound>& found) {
  return !found && set_up.plan.answers_call;
}

// What the view was decided to be, and why, as DecideView keeps it. Before
// the terminal is asked (--check), what the request leaves to its answers.
RunFact Charset(const RunSetUp& set_up, const std::optional<StartFound>& found) {
  RunFact fact{"charset", "character set", {}, "charset_why", {}};
  if (found) {
    fact.value = cli::WordFor(found->view.encoding);
    fact.why = term::CharsetReason(found->view.charset_source);
  } else if (set_up.request.charset_source == term::CharsetSource::kOption) {
    // --charset: the probe is not sent.
    fact.value = cli::WordFor(set_up.request.encoding);
    fact.why = term::CharsetReason(term::CharsetSource::kOption);
  } else {
    // The probe may go unanswered, so the fallback is told too: the name's choice if one is still
    // to come, else the request's encoding.
    const std::string unanswered =
        NamedAtStart(set_up, found) ? std::string(kByTerminalType) : std::string(cli::WordFor(set_up.request.encoding));
    fact.value = "measured, else " + unanswered;
    fact.why = kAskedAtStart;
  }
  return fact;
}

void AddDialect(const RunSetUp& set_up, const std::optional<StartFound>& found, std::vector<RunFact>& facts) {
  // Copies both views into the fact, so a caller may pass a string built on the spot.
  const auto add = [&facts](std::string_view dialect, std::string_view why) {
    facts.push_back({"dialect", "dialect", std::string(dialect), "dialect_why", std::string(why)});
  };
  if (found) {
    add(term::DialectName(found->view.dialect), term::DialectReason(found->view.dialect_source));
    // The version is added for the CTerm dialect alone, and only if the terminal gave one.
    if (found->view.dialect == term::Dialect::kCterm && found->answers.cterm_version) {
      facts.push_back({"cterm", "CTerm version", CtermVersion(*found->answers.cterm_version)});
    }
    return;
  }
  if (NamedAtStart(set_up, found)) return add(kByTerminalType, kAskedAtStart);
  if (!set_up.request.bbs) {
    // Nothing is left to ask here: without the BBS dialect and without a name to come, the dialect
    // is xterm.
    return add(term::DialectName(term::Dialect::kXterm), term::DialectReason(set_up.request.dialect_source));
  }
  add(std::string(term::DialectName(term::Dialect::kAnsiBbs)) + ", or " +
          std::string(term::DialectName(term::Dialect::kCterm)) + " for a CTerm",
      kAskedAtStart);
}

RunFact Colours(const RunSetUp& set_up, const std::optional<StartFound>& found) {
  const term::ViewRequest& request = set_up.request;
  RunFact fact{"colours", "colours", {}, "colours_why", {}};
  if (found) {
    fact.value = cli::WordFor(found->view.colours);
    fact.why = term::ColourReason(found->view.colour_source);
  } else if (request.colours) {
    // A colour mode from the command line is reported as settled, ahead of the cases that wait for
    // the terminal.
    fact.value = cli::WordFor(*request.colours);
    fact.why = term::ColourReason(term::ColourSource::kOption);
  } else if (NamedAtStart(set_up, found)) {
    fact.value = kByTerminalType;
    fact.why = kAskedAtStart;
  } else {
    const std::string_view palette = cli::WordFor(term::ColourMode::kPalette);
    // The BBS case starts from 16 colours, the other from the palette, with the request's fallback
    // if the terminal does not tell its colours.
    fact.value = request.bbs ? std::string(cli::WordFor(term::ColourMode::kAnsi16)) + ", or " + std::string(palette) +
                                   " for a CTerm from 1.167"
                             : std::string(palette) + " if it tells its colours, else " +
                                   std::string(cli::WordFor(request.fallback_colours));
    fact.why = kAskedAtStart;
  }
  return fact;
}

void AddView(const RunSetUp& set_up, const std::optional<StartFound>& found, std::vector<RunFact>& facts) {
  facts.push_back(Charset(set_up, found));
  AddDialect(set_up, found, facts);
  facts.push_back(Colours(set_up, found));
}

}  // namespace

std::vector<RunFact> DescribeRun(const RunSetUp& set_up, const std::optional<StartFound>& found) {
  std::vector<RunFact> facts;
  AddLink(set_up, facts);
  AddCaller(set_up, facts);
  AddTerminal(set_up, found, facts);
  AddView(set_up, found, facts);
  facts.push_back({"spool", "spool", OrNone(set_up.line.spool_dir)});
  facts.push_back({"log", "log", OrNone(set_up.line.log_file), {}, {}, false});
  return facts;
}

// Keys and values point into the facts' own strings: changing, growing or destroying the vector
// can leave the fields dangling. A fact with a why_key yields two fields, such as fd and via.
std::vector<Log::Field> StartFields(const std::vector<RunFact>& facts) {
  std::vector<Log::Field> fields;
  for (const RunFact& fact : facts) {
    if (!fact.logged) continue;
    fields.push_back({fact.key, fact.value});
    if (!fact.why_key.empty()) fields.push_back({fact.why_key, fact.why});
  }
  return fields;
}

std::string CheckReport(const std::vector<RunFact>& facts) {
  constexpr std::size_t kLabelColumn = 17;
  std::string report;
  for (const RunFact& fact : facts) {
    report += "  ";
    report += fact.label;
    // Pads to column 17: the label "time left (s)" has 13 characters and gets 4 spaces. A label of
    // 17 or more gets one space, where the subtraction would give 0 or wrap round.
    report.append(kLabelColumn > fact.label.size() ? kLabelColumn - fact.label.size() : 1, ' ');
    report += fact.value;
    if (!fact.why.empty()) report += " (" + fact.why + ")";
    report += '\n';
  }
  return report;
}

}  // namespace door
