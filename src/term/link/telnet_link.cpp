#include "term/link/telnet_link.h"

#include <libtelnet.h>
#include <poll.h>

#include <algorithm>
#include <cstring>

#include "term/link/clock.h"
#include "term/link/telnet_codes.h"

namespace term {

namespace {

using telnet::kCr;
using telnet::kIac;
using telnet::kLf;
using telnet::kNul;

// What we do and let the client do. libtelnet answers by this table and
// refuses every option not in it. We echo (so the client does not) and take
// 8-bit bytes both ways; the client may tell its window and terminal type.
constexpr telnet_telopt_t kOptionTable[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

struct Offer {
  unsigned char command;
  unsigned char option;
};

// What a server says at connect: the order bulletin-board clients are used to.
constexpr Offer kOffers[] = {
    {TELNET_WILL, TELNET_TELOPT_ECHO}, {TELNET_WILL, TELNET_TELOPT_SGA},    {TELNET_DO, TELNET_TELOPT_SGA},
    {TELNET_DO, TELNET_TELOPT_NAWS},   {TELNET_DO, TELNET_TELOPT_TTYPE},    {TELNET_WILL, TELNET_TELOPT_BINARY},
    {TELNET_DO, TELNET_TELOPT_BINARY},
};

std::span<const std::uint8_t> Bytes(const char* buffer, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(buffer), size};
}

}  // namespace

TelnetLink::TelnetLink(Link& inner, bool negotiate)
    : inner_(inner),
      telnet_(telnet_init(kOptionTable, &TelnetLink::OnEvent, 0, this)),
      observer_(telnet_init(kOptionTable, &TelnetLink::OnObserved, TELNET_FLAG_PROXY, this)),
      negotiate_(negotiate) {}

TelnetLink::~TelnetLink() {
  if (telnet_ != nullptr) telnet_free(telnet_);
  if (observer_ != nullptr) telnet_free(observer_);
}

void TelnetLink::OnObserved(telnet_t*, telnet_event_t* event, void* self) {
  if (event->type != TELNET_EV_WONT) return;
  auto& link = *static_cast<TelnetLink*>(self);
  if (event->neg.telopt == TELNET_TELOPT_NAWS) link.naws_settled_ = true;
  if (event->neg.telopt == TELNET_TELOPT_TTYPE) link.ttype_settled_ = true;
}

void TelnetLink::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLink*>(self)->Handle(*event);
}

void TelnetLink::Handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      TakeData(Bytes(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_SEND:
      Queue(Bytes(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) peer_binary_ = true;
      // The name is asked for once the client has agreed to give it.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE && !ttype_settled_) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) peer_binary_ = false;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (in_cut_subnegotiation_) break;
      if (event.sub.telopt == TELNET_TELOPT_NAWS) TakeWindowSize(Bytes(event.sub.buffer, event.sub.size));
      break;
    case TELNET_EV_TTYPE:
      if (in_cut_subnegotiation_) break;
      if (event.ttype.cmd == TELNET_TTYPE_IS) TakeTerminalType(event.ttype.name);
      break;
    case TELNET_EV_ERROR:
      // Only a broken stream gets here (we take no compression): nothing
      // after it could be trusted as keys.
      hung_up_ = true;
      break;
    default:
      // Commands (NOP, AYT, GA, ...) and warnings carry nothing for the PC.
      break;
  }
}

void TelnetLink::TakeData(std::span<const std::uint8_t> bytes) {
  // Reads never take more than there is room for, and this only drops bytes,
  // so the ring cannot overflow here.
  for (const std::uint8_t byte : bytes) {
    // An NVT sends Enter as CR LF or CR NUL. In binary the NUL is a byte of
    // its own (DoorWay keys start with it), but clients still send CR LF for
    // Enter there, and a following LF is never a key the caller meant.
    const bool line_end_tail = after_cr_ && (byte == kLf || (byte == kNul && !peer_binary_));
    after_cr_ = byte == kCr;
    if (line_end_tail || input_size_ == kInputCapacity) continue;
    input_[(input_begin_ + input_size_) % kInputCapacity] = byte;
    ++input_size_;
  }
}

void TelnetLink::TakeWindowSize(std::span<const std::uint8_t> naws) {
  naws_settled_ = true;
  if (naws.size() != 4) return;
  const TerminalSize size{naws[0] << 8 | naws[1], naws[2] << 8 | naws[3]};
  // Zero is the client saying it does not know.
  if (size.columns == 0 || size.rows == 0 || size_ == size) return;
  size_ = size;
  resized_ = true;
}

void TelnetLink::TakeTerminalType(std::string_view name) {
  ttype_settled_ = true;
  terminal_type_size_ = std::min(name.size(), kTerminalTypeCapacity);
  std::copy_n(name.begin(), terminal_type_size_, terminal_type_.begin());
}

void TelnetLink::Queue(std::span<const std::uint8_t> bytes) {
  // An answer that cannot be kept whole is dropped whole: half of one would
  // turn the caller's next bytes into a command. Only a client that floods us
  // with requests while not reading gets here.
  if (bytes.size() > kOutputCapacity - output_size_) return;
  std::copy(bytes.begin(), bytes.end(), output_.begin() + static_cast<std::ptrdiff_t>(output_size_));
  output_size_ += bytes.size();
}

bool TelnetLink::Flush() {
  while (output_size_ > 0 && !hung_up_) {
    const std::optional<std::size_t> taken =
        inner_.Write({reinterpret_cast<const char*>(output_.data()), output_size_});
    if (!taken) hung_up_ = true;
    if (!taken || *taken == 0) break;
    std::memmove(output_.data(), output_.data() + *taken, output_size_ - *taken);
    output_size_ -= *taken;
  }
  return output_size_ == 0 && !hung_up_;
}

std::size_t TelnetLink::ReadFromInner(std::size_t most) {
  std::array<std::uint8_t, kReadChunk> raw{};
  const std::size_t asked = std::min({most, raw.size(), kInputCapacity - input_size_});
  if (asked == 0 || hung_up_) return 0;
  // A socket handed over by a board may be in blocking mode, and a read
  // there would wait for the caller's next key.
  pollfd input{inner_.InputDescriptor(), POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return 0;
  const ReadResult got = inner_.Read(std::span(raw).first(asked));
  if (got.hung_up) hung_up_ = true;
  Receive(std::span<const std::uint8_t>(raw).first(got.bytes));
  Flush();  // the answers the bytes asked for
  return got.bytes;
}

void TelnetLink::Parse(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  telnet_recv(observer_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  telnet_recv(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void TelnetLink::Receive(std::span<const std::uint8_t> raw) {
  while (!raw.empty()) {
    std::array<std::uint8_t, kReadChunk + 1> kept{};
    const SubnegotiationCap::Result filtered = cap_.Filter(raw, kept);
    raw = raw.subspan(filtered.consumed);
    const std::span<const std::uint8_t> parsed = std::span(kept).first(filtered.kept);
    if (!filtered.ends_cut) {
      Parse(parsed);
      continue;
    }
    // The fragment of a cut subnegotiation ends with its last two bytes: the
    // parser hands it over then, and it is nobody's answer.
    Parse(parsed.first(parsed.size() - 2));
    in_cut_subnegotiation_ = true;
    Parse(parsed.last(2));
    in_cut_subnegotiation_ = false;
  }
}

std::size_t TelnetLink::HandOut(std::span<std::uint8_t> into) {
  std::size_t given = 0;
  while (given < into.size() && input_size_ > 0) {
    into[given++] = input_[input_begin_];
    input_begin_ = (input_begin_ + 1) % kInputCapacity;
    --input_size_;
  }
  return given;
}

bool TelnetLink::AwaitNegotiation(int wait_ms) {
  if (!negotiate_ || hung_up_) return false;
  if (!options_sent_) {
    options_sent_ = true;
    for (const Offer& offer : kOffers) telnet_negotiate(telnet_, offer.command, offer.option);
  }
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(wait_ms, 0));
  while (!NegotiationSettled() && Flush() && input_size_ < kInputCapacity) {
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) break;
    const std::uint64_t left = deadline - now;
    pollfd input{inner_.InputDescriptor(), POLLIN, 0};
    if (poll(&input, 1, static_cast<int>(left)) <= 0) continue;
    if (ReadFromInner(kInputCapacity) == 0 && (input.revents & POLLIN) == 0) hung_up_ = true;
  }
  // The first window size is the size to start with, not a change.
  resized_ = false;
  return NegotiationSettled();
}

ReadResult TelnetLink::Read(std::span<std::uint8_t> into) {
  if (hung_up_) return {0, true};
  std::size_t given = HandOut(into);
  if (given < into.size()) {
    ReadFromInner(into.size() - given);
    given += HandOut(into.subspan(given));
  }
  if (hung_up_) return {0, true};
  return {given, false};
}

std::optional<std::size_t> TelnetLink::Write(std::string_view bytes) {
  if (!Flush()) return hung_up_ ? std::nullopt : std::optional<std::size_t>(0);
  std::size_t consumed = 0;
  if (half_sent_iac_ && !bytes.empty()) {
    // Its second half has just gone out.
    half_sent_iac_ = false;
    consumed = 1;
    bytes.remove_prefix(1);
  }
  if (bytes.empty()) return consumed;

  // With the queue empty, the escaped chunk is all of it, twice the chunk at most.
  const std::string_view chunk = bytes.substr(0, kOutputCapacity / 2);
  telnet_send(telnet_, chunk.data(), chunk.size());
  const std::optional<std::size_t> taken =
      inner_.Write({reinterpret_cast<const char*>(output_.data()), output_size_});
  if (!taken) {
    hung_up_ = true;
    return std::nullopt;
  }
  // Only the caller's bytes that went out whole count as taken; the rest is
  // offered again, so what was not sent is forgotten, but for the second half
  // of an FFh already begun, which must follow its first.
  std::size_t sent = 0;
  for (const char c : chunk) {
    const std::size_t cost = static_cast<std::uint8_t>(c) == kIac ? 2 : 1;
    if (sent + cost > *taken) break;
    sent += cost;
    ++consumed;
  }
  half_sent_iac_ = sent < *taken;
  output_size_ = half_sent_iac_ ? 1 : 0;
  output_[0] = kIac;
  return consumed;
}

LineEvents TelnetLink::TakeEvents() {
  // The socket's own window changes are the local terminal's, not the caller's.
  LineEvents events = inner_.TakeEvents();
  events.resized = resized_;
  resized_ = false;
  return events;
}

void TelnetLink::Release() {
  Flush();
  inner_.Release();
}

}  // namespace term
