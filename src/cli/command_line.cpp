#include "cli/command_line.h"

#include <getopt.h>

#include <array>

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
bool Pick(const std::array<Choice<Value>, N>& choices, std::string_view word, std::optional<Value>& into) {
  for (const auto& choice : choices) {
    if (choice.word == word) {
      into = choice.value;
      return true;
    }
  }
  return false;
}

enum OptionCode : int { kColours = 1000, kCharset, kSocket, kTelnet, kDropFile, kIdle, kLog, kSpool, kNode };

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

constexpr std::array<option, 13> kOptions = {{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"colours", required_argument, nullptr, kColours},
    {"colors", required_argument, nullptr, kColours},
    {"charset", required_argument, nullptr, kCharset},
    {"socket", required_argument, nullptr, kSocket},
    {"telnet", no_argument, nullptr, kTelnet},
    {"dropfile", required_argument, nullptr, kDropFile},
    {"idle", required_argument, nullptr, kIdle},
    {"log", required_argument, nullptr, kLog},
    {"spool", required_argument, nullptr, kSpool},
    {"node", required_argument, nullptr, kNode},
    {nullptr, 0, nullptr, 0},
}};

CommandLine Refuse(CommandLine line, std::string_view why, std::string_view word) {
  line.action = Action::kRefuse;
  line.refusal = why;
  line.refused_word = word;
  return line;
}

}  // namespace

const std::string_view kUsage =
    "Usage: plovendarquistrel [OPTION]...\n"
    "Fill in a request for a piece of work from the group, on this terminal.\n"
    "\n"
    "  --colours=auto|palette|24bit|256|16\n"
    "                   how colours reach the terminal; auto asks the terminal for\n"
    "                   its palette, else goes by COLORTERM and TERM\n"
    "  --charset=auto|utf8|cp437\n"
    "                   how characters reach the terminal; auto goes by the locale\n"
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
    "  --help           show this help and end\n"
    "  --version        show the name and version and end\n";

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  // Parsed afresh every time (tests parse many lines in one process), and
  // getopt's own messages are ours to write.
  optind = 0;
  opterr = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, "", kOptions.data(), nullptr);
    if (code == -1) break;
    const std::string_view value = optarg == nullptr ? std::string_view{} : std::string_view{optarg};
    switch (code) {
      case 'h':
        line.action = Action::kHelp;
        break;
      case 'V':
        if (line.action != Action::kHelp) line.action = Action::kVersion;
        break;
      case kColours:
        if (!Pick(kColourChoices, value, line.colours)) return Refuse(line, "bad value for --colours", value);
        break;
      case kCharset:
        if (!Pick(kCharsetChoices, value, line.charset)) return Refuse(line, "bad value for --charset", value);
        break;
      case kSocket: {
        const auto fd = Whole(value, 0, 65535);
        if (!fd) return Refuse(line, "bad descriptor for --socket", value);
        line.socket_fd = static_cast<int>(*fd);
        break;
      }
      case kTelnet:
        line.telnet = true;
        break;
      case kDropFile:
        if (value.empty()) return Refuse(line, "--dropfile needs a file", value);
        line.drop_file = value;
        break;
      case kIdle: {
        const auto seconds = Whole(value, 0, 86400);
        if (!seconds) return Refuse(line, "bad number of seconds for --idle", value);
        line.idle_seconds = static_cast<unsigned>(*seconds);
        break;
      }
      case kLog:
        if (value.empty()) return Refuse(line, "--log needs a file", value);
        line.log_file = value;
        break;
      case kSpool:
        if (value.empty()) return Refuse(line, "--spool needs a folder", value);
        line.spool_dir = value;
        break;
      case kNode: {
        const auto node = Whole(value, 0, 999);
        if (!node) return Refuse(line, "bad number for --node", value);
        line.node = static_cast<int>(*node);
        break;
      }
      default: {
        const int at = optind > 0 && optind <= argc ? optind - 1 : 0;
        return Refuse(line, "unknown option", argv[at] == nullptr ? std::string_view{} : std::string_view{argv[at]});
      }
    }
  }
  if (optind < argc) return Refuse(line, "unexpected argument", argv[optind]);
  return line;
}

}  // namespace cli
