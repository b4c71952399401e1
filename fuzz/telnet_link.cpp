// Raw bytes from a telnet caller's socket through the telnet link and on into
// the key decoder, as the terminal reader takes them: each read asks for the
// decoder's room. The socket is a fake in memory that hands out the caller's
// bytes in chunks of the fuzzer's size and takes the program's writes a
// fuzzer-chosen number of bytes at a time (sometimes none); the program echoes
// what the caller sent, FFh bytes and all.
//
// Checked: no read hands out more than was asked for, nor takes more from the
// socket than that once negotiation is over, and a read that hands out less
// leaves nothing buffered behind it; the decoder's room never exceeds its
// buffer, and no more keys come out than bytes the link handed out. Every byte
// the caller sent is accounted for: what the link hands out is exactly the data
// of the caller's stream (as a separate telnet parser reads it), less the byte
// after a CR that an NVT line end drops; only a link that has hung up may stop
// short. Everything the link reports written reaches the socket, FFh doubled:
// a telnet client reading the socket sees exactly those bytes as data. Window
// sizes and terminal types stay within what the protocol can say.
//
// Input: byte 0 says whether the link negotiates (bit 0), waits for the
// client's answers at start (bit 1, with the first record's bytes arriving
// first), decodes code page 437 rather than UTF-8 (bit 2), and whether the
// caller hangs up once its bytes are read (bit 3). Then records of four header
// bytes (socket read size - 1, socket write size with FFh for no limit,
// milliseconds to move the clock on, length - 1) and the record's bytes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// After <cstddef>: it uses size_t without including its header.
#include <libtelnet.h>

#include "term/input/key_decoder.h"
#include "term/link/telnet_link.h"
#include "support/fuzz_require.h"

namespace {

using fuzz_support::Require;

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kNoWriteLimit = 0xFF;

// The link polls the socket's descriptor before it reads: one pipe that always
// has a byte waiting, one that never has.
int ready_descriptor = -1;
int idle_descriptor = -1;

class FakeSocket final : public term::Link {
 public:
  void Arrive(std::span<const std::uint8_t> bytes) { waiting_.insert(waiting_.end(), bytes.begin(), bytes.end()); }
  void SetReadSize(std::size_t size) { read_size_ = size; }
  void SetWriteSize(std::optional<std::size_t> size) { write_size_ = size; }
  void HangUpWhenEmpty() { hang_up_when_empty_ = true; }
  bool Empty() const { return waiting_.empty(); }

  // Every byte handed to the link, and every byte the link got onto the socket.
  const std::string& Sent() const { return sent_; }
  const std::string& Received() const { return received_; }

  term::ReadResult Read(std::span<std::uint8_t> into) override {
    if (waiting_.empty()) return {0, hang_up_when_empty_};
    const std::size_t count = std::min({into.size(), read_size_, waiting_.size()});
    for (std::size_t i = 0; i < count; ++i) {
      into[i] = waiting_.front();
      sent_.push_back(static_cast<char>(waiting_.front()));
      waiting_.pop_front();
    }
    return {count, false};
  }
  std::optional<std::size_t> Write(std::string_view bytes) override {
    const std::size_t taken = std::min(bytes.size(), write_size_.value_or(bytes.size()));
    received_.append(bytes.substr(0, taken));
    return taken;
  }
  int InputDescriptor() const override {
    return waiting_.empty() && !hang_up_when_empty_ ? idle_descriptor : ready_descriptor;
  }
  int OutputDescriptor() const override { return ready_descriptor; }
  std::optional<term::TerminalSize> Size() override { return std::nullopt; }
  void SetRestoreSequence(std::string_view, std::string_view) override {}
  void SetRestoreCursor(int, int) override {}
  void Release() override {}

 private:
  std::deque<std::uint8_t> waiting_;
  std::size_t read_size_ = 1;
  std::optional<std::size_t> write_size_;
  bool hang_up_when_empty_ = false;
  std::string sent_;
  std::string received_;
};

// The data bytes of a telnet stream, as a parser that keeps no option states reads them.
std::string TelnetData(const std::string& stream) {
  static constexpr telnet_telopt_t kNoOptions[] = {{-1, 0, 0}};
  std::string data;
  const auto collect = [](telnet_t*, telnet_event_t* event, void* into) {
    if (event->type == TELNET_EV_DATA) static_cast<std::string*>(into)->append(event->data.buffer, event->data.size);
  };
  telnet_t* parser = telnet_init(kNoOptions, collect, TELNET_FLAG_PROXY, &data);
  Require(parser != nullptr);
  telnet_recv(parser, stream.data(), stream.size());
  telnet_free(parser);
  return data;
}

// Whether `handed` is `data` with each LF after a CR left out and each NUL after
// a CR kept or left out (that one depends on the binary option). A link that
// hung up may have handed out only a leading part.
bool HandedOutIsData(std::string_view data, std::string_view handed, bool may_stop_short) {
  std::vector<std::size_t> at = {0};  // how much of `handed` each reading has matched
  bool after_cr = false;
  for (const char c : data) {
    const auto byte = static_cast<std::uint8_t>(c);
    std::vector<std::size_t> next;
    for (const std::size_t matched : at) {
      const bool line_end_tail = after_cr && (byte == kLf || byte == kNul);
      if (matched == handed.size() && may_stop_short) next.push_back(matched);
      if (line_end_tail) next.push_back(matched);
      if (byte != kLf || !after_cr) {
        if (matched < handed.size() && handed[matched] == c) next.push_back(matched + 1);
      }
    }
    std::sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    if (next.empty()) return false;
    at = std::move(next);
    after_cr = byte == kCr;
  }
  return std::find(at.begin(), at.end(), handed.size()) != at.end();
}

class Session {
 public:
  Session(bool negotiate, term::KeyDecoder::TextInput text) : link_(socket_, negotiate), decoder_(text) {}

  FakeSocket& Socket() { return socket_; }
  term::TelnetLink& Link() { return link_; }
  bool HungUp() const { return hung_up_; }
  void MoveClock(unsigned ms) { now_ms_ += ms; }
  void Echo(std::span<const std::uint8_t> bytes) { unsent_.insert(unsent_.end(), bytes.begin(), bytes.end()); }
  bool AllWritten() const { return unsent_.empty(); }
  bool Idle() const { return socket_.Empty() && !link_.HasBufferedInput(); }
  // Bytes that have moved: taken from the socket, handed out, written to it, or
  // reported written (the second half of an FFh may have gone out already).
  std::size_t Progress() const {
    return socket_.Sent().size() + handed_.size() + socket_.Received().size() + written_.size();
  }

  // What the terminal reader does once: read what the decoder has room for,
  // then take every key out.
  void Read() {
    if (hung_up_) return;
    const std::size_t room = decoder_.Room();
    Require(room <= term::KeyDecoder::kBufferBytes);
    std::uint8_t chunk[term::KeyDecoder::kBufferBytes];
    const std::size_t sent_before = socket_.Sent().size();
    const term::ReadResult got = link_.Read({chunk, room});
    Require(got.bytes <= room);
    Require(socket_.Sent().size() - sent_before <= room);
    if (got.hung_up) {
      Require(got.bytes == 0);
      hung_up_ = true;
      return;
    }
    if (got.bytes < room) Require(!link_.HasBufferedInput());
    handed_.append(reinterpret_cast<const char*>(chunk), got.bytes);
    decoder_.Feed({chunk, got.bytes}, now_ms_);
    Require(decoder_.Room() <= term::KeyDecoder::kBufferBytes);
    while (decoder_.Next(now_ms_)) ++keys_;
    Require(keys_ <= handed_.size());
    CheckWhatTheClientSaid();
  }

  // What the view does with its output: offer the front of what is unsent.
  void Write() {
    if (hung_up_) return;
    const std::string pending(unsent_.begin(), unsent_.end());
    const std::optional<std::size_t> taken = link_.Write(pending);
    if (!taken) {
      hung_up_ = true;
      return;
    }
    Require(*taken <= pending.size());
    written_.append(pending, 0, *taken);
    unsent_.erase(unsent_.begin(), unsent_.begin() + static_cast<std::ptrdiff_t>(*taken));
  }

  // The decoder's waits run out and it gives up what it holds.
  void Settle() {
    MoveClock(term::KeyDecoder::kEscapeWaitMs + 1);
    Read();
  }

  void CheckAccounts() const {
    Require(keys_ <= handed_.size() && handed_.size() <= socket_.Sent().size());
    Require(HandedOutIsData(TelnetData(socket_.Sent()), handed_, hung_up_));
    Require(TelnetData(socket_.Received()) == written_);
  }

 private:
  void CheckWhatTheClientSaid() {
    const term::LineEvents events = link_.TakeEvents();
    const std::optional<term::TerminalSize> size = link_.Size();
    if (events.resized) Require(size.has_value());
    if (size) Require(size->columns >= 1 && size->columns <= 0xFFFF && size->rows >= 1 && size->rows <= 0xFFFF);
    Require(link_.TerminalType().size() <= term::TelnetLink::kTerminalTypeCapacity);
  }

  FakeSocket socket_;
  term::TelnetLink link_;
  term::KeyDecoder decoder_;
  std::uint64_t now_ms_ = 1000;
  bool hung_up_ = false;
  std::string handed_;
  std::size_t keys_ = 0;
  std::deque<std::uint8_t> unsent_;
  std::string written_;
};

struct Record {
  std::size_t read_size;
  std::optional<std::size_t> write_size;
  unsigned ms;
  std::span<const std::uint8_t> bytes;
};

// The next record at `at`, if a whole header is left.
std::optional<Record> NextRecord(std::span<const std::uint8_t> input, std::size_t& at) {
  if (at + 4 > input.size()) return std::nullopt;
  const std::uint8_t* header = input.data() + at;
  at += 4;
  const std::size_t length = std::min<std::size_t>(header[3] + 1u, input.size() - at);
  Record record{header[0] + 1u, std::nullopt, header[2], input.subspan(at, length)};
  if (header[1] != kNoWriteLimit) record.write_size = header[1];
  at += length;
  return record;
}

void Play(Session& session, const Record& record) {
  session.Socket().Arrive(record.bytes);
  session.Socket().SetReadSize(record.read_size);
  session.Socket().SetWriteSize(record.write_size);
  session.Echo(record.bytes);
  session.Write();
  session.MoveClock(record.ms);
  session.Read();
}

// The caller stops typing and reads everything: each step must take something
// in or send something out, or the reader would spin.
void Drain(Session& session) {
  session.Socket().SetWriteSize(std::nullopt);
  session.Socket().SetReadSize(term::KeyDecoder::kBufferBytes);
  while (!session.HungUp() && (!session.Idle() || !session.AllWritten())) {
    const std::size_t before = session.Progress();
    session.Write();
    session.Settle();
    Require(session.HungUp() || session.Progress() > before);
  }
  session.Settle();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int ready[2];
  int idle[2];
  Require(::pipe(ready) == 0 && ::pipe(idle) == 0);
  Require(::write(ready[1], "x", 1) == 1);
  ready_descriptor = ready[0];
  idle_descriptor = idle[0];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  const bool negotiate = (flags & 1) != 0;
  Session session(negotiate, (flags & 4) ? term::KeyDecoder::TextInput::kCp437 : term::KeyDecoder::TextInput::kUtf8);
  if (flags & 8) session.Socket().HangUpWhenEmpty();

  const std::span<const std::uint8_t> input(data, size);
  std::size_t at = 1;
  std::optional<Record> record = NextRecord(input, at);
  if (negotiate && (flags & 2) && record) {
    session.Socket().Arrive(record->bytes);
    session.Socket().SetReadSize(record->read_size);
    session.Socket().SetWriteSize(record->write_size);
    session.Link().AwaitNegotiation(1);
    record = NextRecord(input, at);
  }
  for (; record; record = NextRecord(input, at)) Play(session, *record);
  Drain(session);
  session.CheckAccounts();
  return 0;
}
