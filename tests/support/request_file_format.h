// What a request file may hold, line by line, for each category: the check that
// the fuzzed whole runs make of every file they leave, and that tests may make
// of any file. Header only, so that the fuzz targets need no test library.
//
// A closed file is whole. A file the run left open (it ended early) holds what
// was handed to the system: some leading part of such a file, cut anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

enum class RequestKind { kAnsi, kVga, kMod };

namespace request_format {

inline constexpr std::size_t kAnswerLimit = 126;  // what the line input takes
inline constexpr std::size_t kInfoLimit = 60;
inline constexpr std::size_t kInfoLines = 7;
inline constexpr std::size_t kPhoneDigits = 10;

enum class Answer { kNone, kText, kInfo, kDigits };

// A line: its label and what may follow it.
struct Line {
  std::string label;
  Answer answer = Answer::kNone;
};

inline bool AnswerByte(char c, Answer answer) {
  if (answer == Answer::kDigits) return c >= '0' && c <= '9';
  return static_cast<unsigned char>(c) >= 0x20;  // the line input stores no control codes
}

inline std::size_t AnswerLimit(Answer answer) {
  switch (answer) {
    case Answer::kNone: return 0;
    case Answer::kText: return kAnswerLimit;
    case Answer::kInfo: return kInfoLimit;
    case Answer::kDigits: return kPhoneDigits;
  }
  return 0;
}

// True if `text` is the line with its CR LF, or (when `cut` is allowed) a
// leading part of one.
inline bool Matches(const Line& line, std::string_view text, bool cut) {
  const std::size_t label = std::min(text.size(), line.label.size());
  if (text.substr(0, label) != std::string_view(line.label).substr(0, label)) return false;
  if (text.size() < line.label.size()) return cut;
  std::string_view rest = text.substr(line.label.size());
  std::size_t answer = 0;
  while (answer < rest.size() && rest[answer] != '\r') {
    if (!AnswerByte(rest[answer], line.answer)) return false;
    ++answer;
  }
  if (answer > AnswerLimit(line.answer)) return false;
  if (line.answer == Answer::kInfo && answer == 0 && (rest.size() > 0 || !cut)) return false;
  rest.remove_prefix(answer);
  if (rest == "\r\n") return true;
  return cut && (rest.empty() || rest == "\r");
}

// The lines that may come at each place, given the lines before: the numbered
// info lines run 1, 2, 3 without a gap, at most seven, then the handle.
inline std::vector<Line> Candidates(RequestKind kind, std::size_t place, std::size_t info_lines) {
  if (place == 0) return {{"Request"}};
  if (place == 1) return {{"Board or Group Name : ", Answer::kText}};
  const std::size_t after_info = place - 2 - info_lines;
  if (after_info == 0) {
    std::vector<Line> lines;
    if (info_lines < kInfoLines) lines.push_back({std::to_string(info_lines + 1) + ": ", Answer::kInfo});
    lines.push_back({"Requested by: ", Answer::kText});
    return lines;
  }
  if (after_info == 1) return {{"Real Name: ", Answer::kText}};
  if (after_info == 2) return {{"Voice: ", Answer::kDigits}};
  if (after_info == 3 && kind == RequestKind::kVga) {
    return {{"Type of VGA: GIF"}, {"Type of VGA: RIP"}, {"Type of VGA:", Answer::kText}};
  }
  if (after_info == 3 && kind == RequestKind::kMod) return {{"Type of Mod: ", Answer::kText}};
  return {};
}

}  // namespace request_format

// An empty string if `contents` is a request file of the kind, else what is wrong.
// `whole` for a closed file; otherwise any leading part of one is accepted.
inline std::string RequestFileProblem(std::string_view contents, RequestKind kind, bool whole) {
  using namespace request_format;
  std::size_t place = 0;
  std::size_t info_lines = 0;
  while (!contents.empty()) {
    const std::size_t end = contents.find("\r\n");
    const bool last = end == std::string_view::npos;
    const std::string_view text = last ? contents : contents.substr(0, end + 2);
    bool matched = false;
    for (const Line& line : Candidates(kind, place, info_lines)) {
      if (!Matches(line, text, last && !whole)) continue;
      matched = true;
      if (line.answer == Answer::kInfo) ++info_lines;
      break;
    }
    if (!matched) return "line " + std::to_string(place + 1) + " is not one the file may hold there: \"" +
                         std::string(text) + "\"";
    contents.remove_prefix(text.size());
    ++place;
  }
  if (whole && !Candidates(kind, place, info_lines).empty()) {
    return "the file ends after " + std::to_string(place) + " lines, before its last line";
  }
  return {};
}

}  // namespace testing_support
