// The door's log: one line an event, appended, each with the time, the node
// and the process, so that a sysop can tell nodes and runs apart in one file.
// On a board the log is the only place diagnostics go: standard error may
// reach the caller's screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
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
  int Node() const { return node_; }
  // The open file, for a signal handler's line; -1 when there is none.
  int Descriptor() const { return fd_; }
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
  void Event(std::string_view message, std::span<const Field> fields) const;
  // The same text, as Event would write it after the header.
  static std::string EventText(std::string_view message, std::initializer_list<Field> fields);
  static std::string EventText(std::string_view message, std::span<const Field> fields);
  // The fields alone, each " key=value" as above, into `out` and cut where it
  // ends; returns the length. No heap, so a field can be made ready for a
  // signal handler during a session.
  static std::size_t FieldsInto(std::span<char> out, std::span<const Field> fields);

  // A moment as the log's lines tell it, in local time.
  struct Stamp {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
  };
  // The calendar moment of a count of seconds since 1970-01-01 00:00:00 (a
  // local count: UTC's with the zone's offset added). Async-signal-safe,
  // unlike localtime_r, which may read the zone's files.
  static Stamp StampOf(std::int64_t seconds);
  // "YYYY-MM-DD HH:MM:SS node N pid P: ", the start of every line, into
  // `out`; returns its length, 0 when it does not fit. Async-signal-safe.
  static std::size_t HeaderInto(std::span<char> out, const Stamp& when, int node, long pid);

 private:
  int fd_ = -1;
  int node_ = 0;
  std::string_view problem_;
};

}  // namespace door
