// The door's log: one line an event, appended, each with the time, the node
// and the process, so that a sysop can tell nodes and runs apart in one file.
// On a board the log is the only place diagnostics go: standard error may
// reach the caller's screen.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace door {

class Log {
 public:
  // No file: lines go nowhere. The file is opened for appending and kept open.
  Log(std::string_view path, int node);
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  bool Open() const { return fd_ >= 0; }
  // Why a file asked for could not be opened for appending; empty when it was
  // (or none was asked for). Only a regular file is taken.
  std::string_view Problem() const { return problem_; }
  void SetNode(int node) { node_ = node; }
  // One line: "YYYY-MM-DD HH:MM:SS node N pid P: text" and LF, in one write,
  // so that lines of runs on other nodes never mix within a line.
  void Line(std::string_view text) const;

  // One event: its message, then key=value fields, a value in double quotes
  // (with \" and \\) when it holds a space, a quote or nothing, so that
  // `grep`, `awk` and people all read it. An empty key leaves the field out.
  struct Field {
    std::string_view key;
    std::string_view value;
  };
  void Event(std::string_view message, std::initializer_list<Field> fields) const;
  // The same text, as Event would write it after the header.
  static std::string EventText(std::string_view message, std::initializer_list<Field> fields);

 private:
  int fd_ = -1;
  int node_ = 0;
  std::string_view problem_;
};

}  // namespace door
