// The door's log: one line an event, appended, each with the time, the node
// and the process, so that a sysop can tell nodes and runs apart in one file.
// On a board the log is the only place diagnostics go: standard error may
// reach the caller's screen.
#pragma once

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

 private:
  int fd_ = -1;
  int node_ = 0;
  std::string_view problem_;
};

}  // namespace door
