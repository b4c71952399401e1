#include "cli/command_line.h"

#include <getopt.h>

#include <array>
#include <span>
#include <type_traits>

namespace cli {

namespace {

template <typename Value>
struct Choice {
  std::string_view word;
  std::optional<Value> value;  // none: auto
};

constexpr std::array<Choice<term::ColourMode>, 5> kColourChoices = {{
    {"auto", std::nullopt},
    {"palette", term::ColourMode::kPalette},
    {"24bit", term::ColourMode::kTrueColour},
    {"256", term::ColourMode::kXterm256},
    {"16", term::ColourMode::kAnsi16},
}};

constexpr std::array<Choice<term::GlyphEncoding>, 3> kCharsetChoices = {{
    {"auto", std::nullopt},
    {"utf8", term::GlyphEncoding::kUtf8},
    {"cp437", term::GlyphEncoding::kRawCp437},
}};

template <typename Value, std::size_t N>
constexpr std::array<std::string_view, N> WordsOf(const std::array<Choice<Value>, N>& choices) {
  std::array<std::string_view, N> words{};
  for (std::size_t i = 0; i < N; ++i) words[i] = choices[i].word;
  return words;
}
constexpr auto kColourWords = WordsOf(kColourChoices);
constexpr auto kCharsetWords = WordsOf(kCharsetChoices);

template <typename Value, std::size_t N>
std::string_view WordIn(const std::array<Choice<Value>, N>& choices, Value value) {
  for (const auto& choice : choices) {
    if (choice.value == value) return choice.word;
  }
  return {};
}

template <typename Value, std::size_t N>
bool Pick(const std::array<Choice<Value>, N>& choices, std::string_view word, std::optional<Value>& into) {
  for (const auto& choice : choices) {
    if (choice.word == word) {
      into = choice.value;
      return true;
    }
  }
  return false;
}

// A whole decimal number in range, and nothing else.
std::optional<long> Whole(std::string_view text, long low, long high) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Takes an option's value into the line; false when the value will not do.
using Parser = bool (*)(std::string_view value, CommandLine& line);

bool TakeHelp(std::string_view, CommandLine& line) {
  line.action = Action::kHelp;
  return true;
}

bool TakeVersion(std::string_view, CommandLine& line) {
  if (line.action != Action::kHelp) line.action = Action::kVersion;
  return true;
}

bool TakeTelnet(std::string_view, CommandLine& line) {
  line.telnet = true;
  return true;
}

bool TakeCheck(std::string_view, CommandLine& line) {
  line.check = true;
  return true;
}

template <auto Field, const auto& kChoices>
bool TakeChoice(std::string_view value, CommandLine& line) {
  return Pick(kChoices, value, line.*Field);
}

// A whole number from kLow to kHigh.
template <auto Field, long kLow, long kHigh>
bool TakeWhole(std::string_view value, CommandLine& line) {
  const std::optional<long> number = Whole(value, kLow, kHigh);
  if (number) line.*Field = static_cast<typename std::remove_reference_t<decltype(line.*Field)>::value_type>(*number);
  return number.has_value();
}

// A file or a folder: any text but none.
template <auto Field>
bool TakeName(std::string_view value, CommandLine& line) {
  if (value.empty()) return false;
  line.*Field = value;
  return true;
}

// One option: its name, the value it takes (a placeholder or the words it
// chooses from; neither for a switch), another spelling taken the same, its
// parser and why it refuses a value, and its lines in --help, in the order
// listed there. `heading` starts a group of options with a line of its own.
struct Option {
  std::string_view name;
  std::string_view argument = {};
  std::span<const std::string_view> choices = {};
  std::string_view also = {};
  Parser parse = nullptr;
  std::string_view refusal = {};
  std::string_view help = {};  // lines separated by '\n'
  std::string_view heading = {};
  constexpr bool TakesValue() const { return !argument.empty() || !choices.empty(); }
};

// clang-format off
constexpr std::array kOptions = {
    Option{.name = "colours", .choices = kColourWords, .also = "colors",
           .parse = TakeChoice<&CommandLine::colours, kColourChoices>,
           .refusal = "bad value for --colours",
           .help = "how colours reach the terminal; auto asks the terminal for\n"
                   "its palette, else goes by COLORTERM and TERM"},
    Option{.name = "charset", .choices = kCharsetWords, .parse = TakeChoice<&CommandLine::charset, kCharsetChoices>,
           .refusal = "bad value for --charset",
           .help = "how characters reach the terminal; auto measures what the\n"
                   "terminal shows, else goes by the locale (cp437 on a board)"},
    Option{.name = "dropfile", .argument = "PATH", .parse = TakeName<&CommandLine::drop_file>,
           .refusal = "--dropfile needs a file",
           .help = "what the board wrote for this caller: DOOR32.SYS, DOOR.SYS,\n"
                   "DORINFO#.DEF or CHAIN.TXT (link, node, names, time left)",
           .heading = "As a door on a bulletin board system:"},
    Option{.name = "socket", .argument = "FD", .parse = TakeWhole<&CommandLine::socket_fd, 0, 65535>,
           .refusal = "bad descriptor for --socket",
           .help = "the caller's link is this connected socket"},
    Option{.name = "telnet", .parse = TakeTelnet,
           .help = "the link carries telnet; with a socket on standard input\n"
                   "and no drop file the program answers the call itself"},
    Option{.name = "node", .argument = "N", .parse = TakeWhole<&CommandLine::node, 0, 999>,
           .refusal = "bad number for --node",
           .help = "the node number, over what the drop file says"},
    Option{.name = "idle", .argument = "SECONDS", .parse = TakeWhole<&CommandLine::idle_seconds, 0, 86400>,
           .refusal = "bad number of seconds for --idle",
           .help = "end the run after this long without a key (default 300\n"
                   "on a board, none at a local terminal; 0 for none)"},
    Option{.name = "spool", .argument = "DIR", .parse = TakeName<&CommandLine::spool_dir>,
           .refusal = "--spool needs a folder",
           .help = "file finished requests into DIR under names that never\n"
                   "replace another's, instead of NAME.REQ here"},
    Option{.name = "log", .argument = "FILE", .parse = TakeName<&CommandLine::log_file>,
           .refusal = "--log needs a file",
           .help = "append one line per event to FILE; on a board nothing is\n"
                   "written to standard error"},
    Option{.name = "check", .parse = TakeCheck,
           .help = "try the set-up (drop file, options, spool, log) and say\n"
                   "what a run would use; nothing is drawn or sent to the caller"},
    Option{.name = "help", .parse = TakeHelp, .help = "show this help and end"},
    Option{.name = "version", .parse = TakeVersion, .help = "show the name and version and end"},
};
// clang-format on

// --- The help, made from the table at compile time.

constexpr std::string_view kUsageLead =
    "Usage: plovendarquistrel [OPTION]...\n"
    "Fill in a request for a piece of work from the group, on this terminal.\n";
// The column where an option's description starts; an option that reaches
// it has its description on the lines below.
constexpr std::size_t kHelpColumn = 19;
constexpr std::string_view kIndent = "                   ";
static_assert(kIndent.size() == kHelpColumn);

template <typename Sink>
constexpr void WriteOptionHelp(const Option& option, Sink& out) {
  std::size_t width = out.Put("  --") + out.Put(option.name);
  if (option.TakesValue()) width += out.Put("=");
  width += out.Put(option.argument);
  for (std::size_t i = 0; i < option.choices.size(); ++i) {
    width += out.Put(i == 0 ? "" : "|") + out.Put(option.choices[i]);
  }
  if (width + 2 > kHelpColumn) {
    out.Put("\n");
    out.Put(kIndent);
  } else {
    out.Put(kIndent.substr(width));
  }
  for (const char c : option.help) {
    out.Put(std::string_view(&c, 1));
    if (c == '\n') out.Put(kIndent);
  }
  out.Put("\n");
}

template <typename Sink>
constexpr void WriteUsage(Sink& out) {
  out.Put(kUsageLead);
  out.Put("\n");
  for (const Option& option : kOptions) {
    if (!option.heading.empty()) {
      out.Put("\n");
      out.Put(option.heading);
      out.Put("\n");
    }
    WriteOptionHelp(option, out);
  }
}

// Each sink's Put returns the size of what it was given.
struct CountingSink {
  std::size_t size = 0;
  constexpr std::size_t Put(std::string_view text) {
    size += text.size();
    return text.size();
  }
};

template <std::size_t Size>
struct TextSink {
  std::array<char, Size> text{};
  std::size_t size = 0;
  constexpr std::size_t Put(std::string_view part) {
    for (const char c : part) text[size++] = c;
    return part.size();
  }
};

constexpr std::size_t kUsageSize = [] {
  CountingSink sink;
  WriteUsage(sink);
  return sink.size;
}();
constexpr std::array<char, kUsageSize> kUsageText = [] {
  TextSink<kUsageSize> sink;
  WriteUsage(sink);
  return sink.text;
}();

// --- The parser's table for getopt_long, made from the same options.

constexpr int kFirstCode = 1000;  // above any character getopt returns
constexpr std::size_t kSpellings = [] {
  std::size_t count = 0;
  for (const Option& option : kOptions) count += option.also.empty() ? 1 : 2;
  return count;
}();

// The other spelling has the same code, so that getopt takes an abbreviation
// of both ("--col") as the one option rather than as ambiguous.
constexpr std::array<option, kSpellings + 1> kLongOptions = [] {
  std::array<option, kSpellings + 1> table{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < kOptions.size(); ++i) {
    const int has_arg = kOptions[i].TakesValue() ? required_argument : no_argument;
    const int code = kFirstCode + static_cast<int>(i);
    table[at++] = {kOptions[i].name.data(), has_arg, nullptr, code};
    if (!kOptions[i].also.empty()) table[at++] = {kOptions[i].also.data(), has_arg, nullptr, code};
  }
  table[at] = {nullptr, 0, nullptr, 0};
  return table;
}();

CommandLine Refuse(CommandLine line, std::string_view why, std::string_view word) {
  line.action = Action::kRefuse;
  line.refusal = why;
  line.refused_word = word;
  return line;
}

}  // namespace

const std::string_view kUsage(kUsageText.data(), kUsageText.size());

std::string_view WordFor(term::ColourMode colours) { return WordIn(kColourChoices, colours); }
std::string_view WordFor(term::GlyphEncoding charset) { return WordIn(kCharsetChoices, charset); }

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  // Parsed afresh every time (tests parse many lines in one process), and
  // getopt's own messages are ours to write.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, "", kLongOptions.data(), nullptr);
    if (code == -1) break;
    const std::size_t index = static_cast<std::size_t>(code - kFirstCode);
    if (code < kFirstCode || index >= kOptions.size()) {
      const int at = optind > 0 && optind <= argc ? optind - 1 : 0;
      return Refuse(line, "unknown option", argv[at] == nullptr ? std::string_view{} : std::string_view{argv[at]});
    }
    const std::string_view value = optarg == nullptr ? std::string_view{} : std::string_view{optarg};
    if (!kOptions[index].parse(value, line)) return Refuse(line, kOptions[index].refusal, value);
  }
  if (optind < argc) return Refuse(line, "unexpected argument", argv[optind]);
  return line;
}

}  // namespace cli
