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

enum OptionCode : int { kColours = 1000, kCharset, kExport };

constexpr std::array<option, 7> kOptions = {{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"colours", required_argument, nullptr, kColours},
    {"colors", required_argument, nullptr, kColours},
    {"charset", required_argument, nullptr, kCharset},
    {"export", required_argument, nullptr, kExport},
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
    "  --export=DIR     write every screen as .bin, .png and the title's fade as\n"
    "                   .gif into DIR, then end; no terminal is used\n"
    "  --help           show this help and end\n"
    "  --version        show the name and version and end\n";
const std::string_view kUsageHint = "Try 'plovendarquistrel --help' for more information.\n";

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
      case kExport:
        if (value.empty()) return Refuse(line, "--export needs a folder", value);
        if (line.action == Action::kRun) line.action = Action::kExport;
        line.export_dir = value;
        break;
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
