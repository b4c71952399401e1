// Whole runs of the program on the terminal machine, over a line in memory
// and on a clock of its own, with the line's events (a resize, a continue
// after a stop, a hang-up) and the caller's bytes arriving at any moment from
// the very first: during the start-up questions, in a fade, at a prompt. The
// fades and limits take no real time: the clock moves on to whatever is due.
//
// Checked after every run: it ends, with a code the program may end with on a
// terminal (0, 255 for Ctrl-C, 129 for a hang-up or a limit); a request file
// is closed only when it is whole (a caller who drops after the last answer
// still gets it filed), and one left open holds whole 128-byte blocks only;
// the restore sequence always fits where the signal handlers keep it, and the
// cursor it leaves is at a place or at none.
//
// Input: byte 0 picks the view (bit 0: a board's link, bits 1-3: the colour
// option, bit 4: code page 437 keys, bit 5: the character set given, so not
// measured), byte 1 the limits (bits 0-3: idle
// seconds, none when 0; bits 4-7: time left in seconds x 8, none when 0).
// Then records of three header bytes (milliseconds to wait before it, x 4;
// kind; length) and the record's bytes: kind 0 the caller's bytes, 1 a new
// window size (two bytes: columns, rows), 2 a continue, 3 a hang-up signal,
// 4 the line stops taking output, 5 it takes it again. After the last record
// the caller hangs up.
#include <poll.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "app/menu.h"
#include "door/board_limits.h"
#include "pc/memory_file_system.h"
#include "request/request_file.h"
#include "support/fuzz_require.h"
#include "support/request_file_format.h"
#include "term/link/clock.h"
#include "term/link/terminal_session.h"
#include "term/link/link.h"
#include "term/terminal_machine.h"

namespace {

using fuzz_support::Require;

// Descriptors the fake poll knows by number; nothing real is ever opened.
constexpr int kInputFd = 1000;
constexpr int kOutputFd = 1001;
constexpr int kWakeFd = 1002;

enum class Kind : std::uint8_t { kBytes, kResize, kContinue, kHangUp, kStall, kFlow };

struct Record {
  std::uint64_t at_ms;
  Kind kind;
  std::string bytes;
};

// A whole run that goes on longer than this on the virtual clock is stuck.
constexpr std::uint64_t kLongestRunMs = 3'600'000;

class ScriptedLine final : public term::Link, public term::LineClock {
 public:
  explicit ScriptedLine(std::vector<Record> records) : records_(std::move(records)) {}

  // --- The clock.
  std::uint64_t NowMs() override { return now_ms_; }
  int Poll(std::span<pollfd> fds, int timeout_ms) override {
    Require(timeout_ms >= -1);
    int ready = Ready(fds);
    if (ready > 0) return ready;
    // Nothing now: the clock moves on to the next record or to the timeout.
    // A record already due that nobody polls for (input is not read while
    // the type-ahead is full) holds nothing up.
    std::uint64_t until = timeout_ms < 0 ? kLongestRunMs : now_ms_ + static_cast<std::uint64_t>(timeout_ms);
    if (next_ < records_.size() && records_[next_].at_ms > now_ms_) until = std::min(until, records_[next_].at_ms);
    Require(until < kLongestRunMs);
    now_ms_ = std::max(now_ms_, until);
    return Ready(fds);
  }

  // --- The line.
  term::ReadResult Read(std::span<std::uint8_t> into) override {
    Require(!into.empty());
    if (Due(Kind::kBytes)) {
      Record& record = records_[next_];
      const std::size_t given = std::min(into.size(), record.bytes.size() - taken_);
      std::copy_n(record.bytes.begin() + static_cast<std::ptrdiff_t>(taken_), given, into.begin());
      taken_ += given;
      if (taken_ == record.bytes.size()) Advance();
      return {given, false};
    }
    return {0, Ended()};
  }
  std::optional<std::size_t> Write(std::string_view bytes) override {
    if (hung_up_signal_ || Ended()) return std::nullopt;
    if (stalled_) return 0;
    return bytes.size();
  }
  int InputDescriptor() const override { return kInputFd; }
  int OutputDescriptor() const override { return kOutputFd; }
  int WakeDescriptor() const override { return kWakeFd; }
  std::optional<term::TerminalSize> Size() override { return size_; }
  term::LineEvents TakeEvents() override {
    term::LineEvents events;
    while (next_ < records_.size() && records_[next_].at_ms <= now_ms_ && records_[next_].kind != Kind::kBytes) {
      const Record& record = records_[next_];
      if (record.kind == Kind::kResize && record.bytes.size() == 2) {
        size_ = term::TerminalSize{static_cast<std::uint8_t>(record.bytes[0]), static_cast<std::uint8_t>(record.bytes[1])};
        events.resized = true;
      }
      events.continued |= record.kind == Kind::kContinue;
      if (record.kind == Kind::kHangUp) hung_up_signal_ = true;
      if (record.kind == Kind::kStall) stalled_ = true;
      if (record.kind == Kind::kFlow) stalled_ = false;
      Advance();
    }
    events.hung_up = hung_up_signal_;
    return events;
  }
  void SetRestoreSequence(std::string_view before, std::string_view after) override {
    Require(before.size() + after.size() <= term::TerminalSession::kRestoreCapacity);
  }
  void SetRestoreCursor(int column, int row) override {
    Require(column >= 0 && row >= 0 && (column == 0) == (row == 0));
  }
  void Release() override {}

 private:
  bool Due(Kind kind) const {
    return next_ < records_.size() && records_[next_].at_ms <= now_ms_ && records_[next_].kind == kind;
  }
  // The caller hangs up once every record has come.
  bool Ended() const { return next_ >= records_.size(); }
  void Advance() {
    ++next_;
    taken_ = 0;
  }
  int Ready(std::span<pollfd> fds) const {
    const bool event_due = next_ < records_.size() && records_[next_].at_ms <= now_ms_ &&
                           records_[next_].kind != Kind::kBytes;
    int ready = 0;
    for (pollfd& fd : fds) {
      fd.revents = 0;
      if (fd.fd == kInputFd && (fd.events & POLLIN) != 0) {
        if (Due(Kind::kBytes)) fd.revents = POLLIN;
        if (Ended()) fd.revents = POLLIN | POLLHUP;
      }
      if (fd.fd == kOutputFd && (fd.events & POLLOUT) != 0 && !stalled_) fd.revents = POLLOUT;
      if (fd.fd == kWakeFd && event_due) fd.revents = POLLIN;
      if (fd.revents != 0) ++ready;
    }
    return ready;
  }

  std::vector<Record> records_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;  // of the current record's bytes
  std::uint64_t now_ms_ = 0;
  std::optional<term::TerminalSize> size_;
  bool hung_up_signal_ = false;
  bool stalled_ = false;
};

std::vector<Record> RecordsFrom(std::span<const std::uint8_t> data) {
  std::vector<Record> records;
  std::uint64_t at_ms = 0;
  while (data.size() >= 3) {
    at_ms += data[0] * 4u;
    const auto kind = static_cast<Kind>(data[1] % 6);
    const std::size_t length = std::min<std::size_t>(data[2], data.size() - 3);
    records.push_back({at_ms, kind, std::string(data.begin() + 3, data.begin() + 3 + static_cast<std::ptrdiff_t>(length))});
    data = data.subspan(3 + length);
  }
  return records;
}

term::ViewRequest RequestFrom(std::uint8_t byte) {
  constexpr std::array<std::optional<term::ColourMode>, 8> kColours = {
      std::nullopt, term::ColourMode::kPalette, term::ColourMode::kTrueColour, term::ColourMode::kXterm256,
      term::ColourMode::kAnsi16, std::nullopt, std::nullopt, std::nullopt};
  term::ViewRequest request;
  request.bbs = (byte & 1) != 0;
  request.colours = kColours[(byte >> 1) & 7];
  request.encoding = (byte & 16) != 0 ? term::GlyphEncoding::kRawCp437 : term::GlyphEncoding::kUtf8;
  if ((byte & 32) != 0) request.charset_source = term::CharsetSource::kOption;
  return request;
}

door::RunLimits LimitsFrom(std::uint8_t byte) {
  door::RunLimits limits;
  if ((byte & 15) != 0) limits.idle_seconds = byte & 15u;
  if ((byte >> 4) != 0) limits.seconds_left = (byte >> 4) * 8u;
  return limits;
}

void CheckRequestFile(const pc::MemoryFileSystem& files, int code) {
  if (!request::RequestFileCreated()) {
    Require(files.FileCount() == 0);
    return;
  }
  using testing_support::RequestKind;
  constexpr RequestKind kKinds[] = {RequestKind::kAnsi, RequestKind::kVga, RequestKind::kMod};
  Require(app::state::SelectedCategory() >= app::kAnsi && app::state::SelectedCategory() <= app::kMod);
  const RequestKind kind = kKinds[app::state::SelectedCategory() - app::kAnsi];
  // Names typed in UTF-8 or code page 437 may hold any byte: the one file there is the request.
  Require(files.FileCount() == 1);
  const std::string name = [&] {
    const std::string dos_name(request::RequestFileName());
    std::array<char, 3 * 32> host{};
    return std::string(host.data(), pc::HostFileName(dos_name, host));
  }();
  const std::optional<std::string> contents = files.Contents(name);
  Require(contents.has_value());
  const bool closed = !files.IsOpen(name);
  if (code == 0) Require(closed);
  // Closed means whole, on an orderly end and on a hang-up after the last answer alike.
  Require(testing_support::RequestFileProblem(*contents, kind, closed).empty());
  if (!closed) Require(contents->size() % 128 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  ScriptedLine line(RecordsFrom(std::span(data, size).subspan(2)));
  pc::MemoryFileSystem files;
  int code = -1;
  {
    door::BoardLimits limits(LimitsFrom(data[1]), line);
    term::TerminalMachine machine(line, RequestFrom(data[0]), files, limits, line);
    code = app::RunSession(machine);
  }
  Require(code == 0 || code == 255 || code == term::TerminalMachine::kHangUpExitCode);
  CheckRequestFile(files, code);
  // For looking at what an input does: TERMINAL_LINE_SHOW=1 fuzz_terminal_line FILE
  static const bool show = std::getenv("TERMINAL_LINE_SHOW") != nullptr;
  if (show) {
    std::fprintf(stderr, "exit code %d at %llu ms, category %u, files: %s\n", code,
                 static_cast<unsigned long long>(line.NowMs()), static_cast<unsigned>(app::state::SelectedCategory()),
                 files.Log().c_str());
  }
  return 0;
}
