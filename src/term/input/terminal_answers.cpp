#include "term/input/terminal_answers.h"

#include <charconv>

namespace term {

namespace {

// The body of an OSC, without its introducer and its BEL or ST.
std::optional<std::string_view> OscBody(std::string_view unit) {
  if (!unit.starts_with("\x1b]")) return std::nullopt;
  unit.remove_prefix(2);
  if (!unit.empty() && unit.back() == '\a') {
    unit.remove_suffix(1);
  } else if (unit.size() >= 2 && unit.substr(unit.size() - 2) == "\x1b\\") {
    unit.remove_suffix(2);
  } else {
    return std::nullopt;
  }
  return unit;
}

std::optional<int> Number(std::string_view digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// One channel of 1 to 4 hex digits at 16 bits, as XParseColor reads it:
// "rgb:" scales the digits to the full range (rgb:f is ffff), "#" takes them
// as the top bits (#f is f000).
std::optional<std::uint16_t> Channel(std::string_view hex, bool scaled) {
  if (hex.empty() || hex.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
  const unsigned bits = 4 * static_cast<unsigned>(hex.size());
  if (!scaled) return static_cast<std::uint16_t>(value << (16 - bits));
  const unsigned full = (1u << bits) - 1;
  return static_cast<std::uint16_t>((value * 65535u + full / 2) / full);
}

std::optional<Rgb16> Colour(std::string_view red, std::string_view green, std::string_view blue, bool scaled) {
  const auto r = Channel(red, scaled);
  const auto g = Channel(green, scaled);
  const auto b = Channel(blue, scaled);
  if (r && g && b) return Rgb16{*r, *g, *b};
  return std::nullopt;
}

// "rgb:R/G/B" as X11 writes colours, or "#rrggbb" (and "#rrrrggggbbbb") as
// some terminals answer.
std::optional<Rgb16> ParseColour(std::string_view text) {
  if (text.starts_with("#") && (text.size() == 7 || text.size() == 13)) {
    const std::size_t digits = (text.size() - 1) / 3;
    return Colour(text.substr(1, digits), text.substr(1 + digits, digits), text.substr(1 + 2 * digits, digits), false);
  }
  if (!text.starts_with("rgb:")) return std::nullopt;
  text.remove_prefix(4);
  const std::size_t first = text.find('/');
  const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  return Colour(text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1), true);
}

// Which colour a reply set, if it was one.
std::optional<int> ReadColour(std::string_view body, TerminalAnswers& answers, int& next_colour) {
  if (!body.starts_with("4;")) return std::nullopt;
  body.remove_prefix(2);
  int index = next_colour;
  if (!body.starts_with("rgb:") && !body.starts_with("#")) {
    const std::size_t semicolon = body.find(';');
    const auto number = Number(body.substr(0, semicolon));
    if (!number || semicolon == std::string_view::npos) return std::nullopt;
    index = *number;
    body.remove_prefix(semicolon + 1);
  }
  const auto colour = ParseColour(body);
  if (!colour || index < 0 || index >= 16) return std::nullopt;
  answers.colours[static_cast<std::size_t>(index)] = colour;
  if (index == 0) answers.palette = !answers.device_attributes;
  next_colour = index + 1;
  return index;
}

// "CTerm" in decimal, then the revision: CSI = 67;84;101;114;109;maj;min c.
std::optional<int> CtermVersion(std::string_view unit) {
  constexpr std::string_view kCterm = "\x1b[=67;84;101;114;109;";
  if (!unit.starts_with(kCterm)) return std::nullopt;
  std::string_view revision = unit.substr(kCterm.size(), unit.size() - kCterm.size() - 1);
  const std::size_t semicolon = revision.find(';');
  const auto major = Number(revision.substr(0, semicolon));
  const auto minor = semicolon == std::string_view::npos ? std::optional<int>(0) : Number(revision.substr(semicolon + 1));
  if (!major || !minor) return std::nullopt;
  return *major * 1000 + *minor;
}

// CPR: CSI row ; column R.
std::optional<CursorReport> PositionReport(std::string_view unit) {
  if (unit.size() < 3 || unit.back() != 'R') return std::nullopt;
  const std::string_view body = unit.substr(2, unit.size() - 3);
  const std::size_t semicolon = body.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  const auto row = Number(body.substr(0, semicolon));
  const auto column = Number(body.substr(semicolon + 1));
  if (!row || !column || *row < 1 || *column < 1) return std::nullopt;
  return CursorReport{*row, *column};
}

bool AsksForPosition(Question question) {
  return question == Question::kFarCorner || question == Question::kCharsetProbe;
}

}  // namespace

AnswerReader::AnswerReader(const StartupQuestions& asked) : asked_(asked) {}

std::optional<Question> AnswerReader::Read(std::string_view unit) {
  const std::optional<Question> answered = Take(unit);
  if (answered && asked_.IsLast(*answered) && (*answered != Question::kColours || next_colour_ == 16)) {
    complete_ = true;
  }
  return answered;
}

std::optional<Question> AnswerReader::Take(std::string_view unit) {
  if (const auto body = OscBody(unit)) {
    if (!ReadColour(*body, answers_, next_colour_)) return std::nullopt;
    return Question::kColours;
  }
  if (!unit.starts_with("\x1b[")) return std::nullopt;
  // DECRPM for mode 2026: CSI ? 2026 ; Ps $ y, where 1 and 2 mean it is there.
  if (unit.starts_with("\x1b[?2026;") && unit.size() == 11 && unit.substr(9) == "$y") {
    answers_.synchronized_output = unit[8] == '1' || unit[8] == '2';
    return Question::kSynchronizedOutput;
  }
  // DA1: CSI ? ... c from the xterm family, CSI = ... c from CTerm.
  if ((unit.starts_with("\x1b[?") || unit.starts_with("\x1b[=")) && unit.back() == 'c') {
    answers_.device_attributes = true;
    answers_.cterm_version = CtermVersion(unit);
    return Question::kDeviceAttributes;
  }
  if (const std::optional<CursorReport> report = PositionReport(unit)) return TakePosition(*report);
  return std::nullopt;
}

std::optional<Question> AnswerReader::TakePosition(CursorReport report) {
  // Every report looks alike: the n-th answers the n-th question that asked for one.
  std::size_t seen = 0;
  for (const Question question : asked_.Order()) {
    if (!AsksForPosition(question) || seen++ != positions_read_) continue;
    ++positions_read_;
    if (question == Question::kFarCorner) {
      answers_.report_rows = report.row;
      answers_.report_columns = report.column;
    } else if (report.row == kProbeRow) {
      answers_.probe_column = report.column;
    }
    return question;
  }
  return std::nullopt;  // one nobody asked for, or asked for in an earlier round
}

}  // namespace term
