#include "term/link/telnet_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "term/link/descriptor_link.h"

namespace {

using term::TelnetLink;

// The protocol's bytes, spelled out here: the test is the client.
constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int NOP = 241, AYT = 246, GA = 249, DM = 242;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string Raw(std::initializer_list<int> bytes) {
  std::string out;
  for (const int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

const std::string kOffers = Raw({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, DO, NAWS, IAC, DO, TTYPE,
                                 IAC, WILL, BINARY, IAC, DO, BINARY});
const std::string kAskTerminalType = Raw({IAC, SB, TTYPE, 1, IAC, SE});

// The client's end of a connected socket pair; the program's end is a
// DescriptorLink, as for a real caller.
struct Connection {
  Connection() {
    std::array<int, 2> fds{};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data()), 0);
    program = fds[0];
    client = fds[1];
    // A read or write of the program's that waits fails the test, not hangs it.
    const timeval patience{0, 300000};
    setsockopt(program, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    setsockopt(program, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
  }
  ~Connection() {
    close(program);
    if (client >= 0) close(client);
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has sent so far.
  std::string Received(int wait_ms = 20) const {
    std::string bytes;
    pollfd readable{client, POLLIN, 0};
    while (poll(&readable, 1, wait_ms) > 0) {
      std::array<char, 65536> chunk{};
      const ssize_t got = read(client, chunk.data(), chunk.size());
      if (got <= 0) break;
      bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return bytes;
  }
  void HangUp() {
    close(client);
    client = -1;
  }
  int program = -1;
  int client = -1;
};

// All the data bytes the link hands out for what has been sent, reading in
// spans of `span` bytes until the socket is drained (a read may take only
// protocol bytes and hand out none).
std::string ReadAll(const Connection& connection, TelnetLink& link, std::size_t span = 64) {
  std::string out;
  std::array<std::uint8_t, 64> buffer{};
  for (int attempt = 0; attempt < 10000; ++attempt) {
    const term::ReadResult got = link.Read(std::span(buffer).first(span));
    EXPECT_FALSE(got.hung_up);
    if (got.hung_up) break;
    out.append(reinterpret_cast<const char*>(buffer.data()), got.bytes);
    pollfd readable{connection.program, POLLIN, 0};
    if (got.bytes == 0 && poll(&readable, 1, 0) == 0) break;
  }
  return out;
}

// What a client's parser makes of the program's output.
std::string Unescape(const std::string& wire) {
  std::string out;
  for (std::size_t i = 0; i < wire.size(); ++i) {
    out.push_back(wire[i]);
    if (wire[i] == '\xFF') ++i;  // the doubled FFh; nothing else is sent with IAC in data
  }
  return out;
}

TEST(TelnetLinkNegotiation, OffersOnceAndAsksTheNameOnlyWhenTheClientAgreesToGiveIt) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, true);
  // An eager client: it agrees to the window size and terminal type before
  // seeing our offers, agrees to echo, and types a key meanwhile.
  connection.Send(Raw({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, IAC, WILL, TTYPE, IAC, DO, ECHO}) +
                  "a");
  EXPECT_FALSE(link.AwaitNegotiation(100));  // no name yet
  // Agreement to what we offered needs no answer: only the question for the name follows.
  EXPECT_EQ(connection.Received(), kOffers + kAskTerminalType);

  connection.Send("b" + Raw({IAC, SB, TTYPE, 0}) + "XTERM-256COLOR" + Raw({IAC, SE}));
  EXPECT_TRUE(link.AwaitNegotiation(1000));
  EXPECT_EQ(connection.Received(), "");  // offers are not sent twice
  EXPECT_EQ(link.TerminalType(), "XTERM-256COLOR");
  EXPECT_EQ(link.Size(), (term::TerminalSize{80, 24}));
  EXPECT_FALSE(link.TakeEvents().resized);  // the size to start with is no change
  EXPECT_TRUE(link.HasBufferedInput());
  EXPECT_EQ(ReadAll(connection, link), "ab");
}

TEST(TelnetLinkNegotiation, RefusalsSettleItAndUnknownOptionsAreRefused) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, true);
  connection.Send(Raw({IAC, WONT, NAWS, IAC, WONT, TTYPE, IAC, DO, 99, IAC, WILL, 98}));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(link.AwaitNegotiation(2000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(connection.Received(), kOffers + Raw({IAC, WONT, 99, IAC, DONT, 98}));
  EXPECT_EQ(link.Size(), std::nullopt);
  EXPECT_EQ(link.TerminalType(), "");
  // The same requests again are no change of state for the client's side
  // either: still refused, never a loop of answers.
  connection.Send(Raw({IAC, WONT, NAWS, IAC, DONT, 99}));
  EXPECT_EQ(ReadAll(connection, link), "");
  EXPECT_EQ(connection.Received(), "");
}

TEST(TelnetLinkNegotiation, SilentClientTimesOutWithoutSize) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.AwaitNegotiation(150));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(140));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  EXPECT_EQ(link.Size(), std::nullopt);
}

TEST(TelnetLinkNegotiation, WhenTheBoardNegotiatedNothingIsOfferedButTheWindowIsStillRead) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, false);
  EXPECT_FALSE(link.AwaitNegotiation(1000));
  EXPECT_EQ(connection.Received(), "");
  connection.Send(Raw({IAC, SB, NAWS, 0, 132, 0, 50, IAC, SE}) + "x");
  EXPECT_EQ(ReadAll(connection, link), "x");
  EXPECT_EQ(link.Size(), (term::TerminalSize{132, 50}));
}

TEST(TelnetLinkWindowSize, LaterSizesRaiseResizedAndUnknownOrRepeatedOnesDoNot) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, true);
  connection.Send(Raw({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WONT, TTYPE}));
  ASSERT_TRUE(link.AwaitNegotiation(1000));
  EXPECT_FALSE(link.TakeEvents().resized);

  struct Case {
    std::string naws;  // the four size bytes as sent, 255 doubled
    term::TerminalSize expected;
    bool resized;
  };
  const std::vector<Case> cases = {
      {Raw({0, IAC, IAC, 0, 60}), {255, 60}, true},             // a 255 inside is doubled
      {Raw({1, 0, IAC, IAC, IAC, IAC}), {256, 65535}, true},    // both bytes of a part
      {Raw({1, 0, IAC, IAC, IAC, IAC}), {256, 65535}, false},   // the same again is no change
      {Raw({0, 0, 0, 0}), {256, 65535}, false},                 // the client does not know
      {Raw({0, 100, 0, 0}), {256, 65535}, false},               // nor one half of it
      {Raw({0, 100, 0, 37}), {100, 37}, true},
  };
  for (const Case& c : cases) {
    connection.Send(Raw({IAC, SB, NAWS}) + c.naws + Raw({IAC, SE}) + "k");
    EXPECT_EQ(ReadAll(connection, link), "k");
    EXPECT_EQ(link.Size(), c.expected);
    EXPECT_EQ(link.TakeEvents().resized, c.resized);
  }
}

// The client's bytes and the keys the PC must see from them.
struct StreamCase {
  const char* what;
  bool binary;  // the client agreed to send 8-bit
  std::string sent;
  std::string keys;
};

std::vector<StreamCase> StreamCases() {
  return {
      {"doubled FFh", false, "a" + Raw({IAC, IAC}) + "b", "a\xFF" "b"},
      {"CR NUL is a CR", false, "a\r" + Raw({0}) + "b", "a\rb"},
      {"CR LF is one Enter", false, "a\r\nb", "a\rb"},
      {"bare CR and LF stay", false, "\r\r\n\n", "\r\r\n"},
      {"commands vanish", false, Raw({IAC, NOP, 'x', IAC, AYT, IAC, GA, IAC, DM, 'y'}), "xy"},
      {"line end across a command", false, "\r" + Raw({IAC, NOP, 0}) + "z", "\rz"},
      {"subnegotiations vanish", false,
       "p" + Raw({IAC, SB, 99, 1, IAC, IAC, 2, IAC, SE}) + "q" + Raw({IAC, SB, NAWS, 0, 90, 0, 30, IAC, SE}) + "r",
       "pqr"},
      {"binary keeps the NUL after CR", true, "\r" + Raw({0, 0x48, IAC, IAC}) + "\r\n", "\r" + Raw({0, 0x48, 0xFF}) + "\r"},
  };
}

// Sends the client's bytes in two writes split at `split`, reading between, so
// the link sees the stream cut there.
std::string KeysFromSplit(const StreamCase& c, std::size_t split, std::size_t span) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, false);
  if (c.binary) {
    connection.Send(Raw({IAC, WILL, BINARY}));
    ReadAll(connection, link);
  }
  connection.Send(c.sent.substr(0, split));
  std::string keys = ReadAll(connection, link, span);
  connection.Send(c.sent.substr(split));
  keys += ReadAll(connection, link, span);
  return keys;
}

TEST(TelnetLinkRead, OnlyTheCallersBytesComeOutWhereverTheStreamIsCut) {
  for (const StreamCase& c : StreamCases()) {
    for (std::size_t split = 0; split <= c.sent.size(); ++split) {
      EXPECT_EQ(KeysFromSplit(c, split, 64), c.keys) << c.what << ", cut after byte " << split;
    }
    // A one-byte span: every read takes one byte of the stream.
    EXPECT_EQ(KeysFromSplit(c, 0, 1), c.keys) << c.what << ", one byte at a time";
  }
}

// libtelnet keeps a subnegotiation in at most 16 KiB and hands the rest of a
// longer one out as data: none of it may reach the PC as keys, whatever its
// length, and the stream after it must be read as before.
TEST(TelnetLinkRead, ASubnegotiationOfAnyLengthNeverTurnsIntoKeys) {
  for (const std::size_t length : {255u, 256u, 257u, 16000u, 17000u, 65536u}) {
    SCOPED_TRACE("a subnegotiation of " + std::to_string(length) + " bytes");
    Connection connection;
    term::DescriptorLink socket(connection.program, connection.program);
    TelnetLink link(socket, true);
    connection.Send(Raw({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WONT, TTYPE}));
    ASSERT_TRUE(link.AwaitNegotiation(1000));
    // Data bytes of every kind, a doubled FFh among them.
    std::string body;
    for (std::size_t i = 0; body.size() < length; ++i) body += i % 97 == 0 ? Raw({IAC, IAC}) : std::string(1, 'a' + i % 26);
    connection.Send(Raw({IAC, SB, 99}) + body + Raw({IAC, SE}) + "k");
    EXPECT_EQ(ReadAll(connection, link), "k");
    // The parser is back in step: a window size after it is a window size.
    connection.Send(Raw({IAC, SB, NAWS, 0, 100, 0, 30, IAC, SE}) + "m");
    EXPECT_EQ(ReadAll(connection, link), "m");
    EXPECT_EQ(link.Size(), (term::TerminalSize{100, 30}));
  }
}

// A terminal name past any that RFC 1091 allows is a fragment once cut, not a name.
TEST(TelnetLinkNegotiation, AnOverlongTerminalNameIsNotTaken) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, true);
  connection.Send(Raw({IAC, WILL, NAWS, IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE, IAC, WILL, TTYPE}));
  link.AwaitNegotiation(100);
  connection.Send(Raw({IAC, SB, TTYPE, 0}) + "xterm-" + std::string(1000, 'x') + Raw({IAC, SE}) + "k");
  EXPECT_EQ(ReadAll(connection, link), "k");
  EXPECT_EQ(link.TerminalType(), "");
}

TEST(TelnetLinkWrite, FFhGoesOutDoubled) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, false);
  const std::string data = "A\xFF\xFF" "B\r\n";
  EXPECT_EQ(link.Write(data), data.size());
  EXPECT_EQ(connection.Received(), "A" + Raw({IAC, IAC, IAC, IAC}) + "B\r\n");
}

// An inner link that takes as many bytes per write as its script says.
class ScriptedLink final : public term::Link {
 public:
  explicit ScriptedLink(std::vector<std::size_t> takes) : takes_(takes.begin(), takes.end()) {}
  term::ReadResult Read(std::span<std::uint8_t>) override { return {}; }
  std::optional<std::size_t> Write(std::string_view bytes) override {
    std::size_t take = bytes.size();
    if (!takes_.empty()) {
      take = std::min(take, takes_.front());
      takes_.pop_front();
    }
    wire.append(bytes.substr(0, take));
    return take;
  }
  int InputDescriptor() const override { return -1; }
  int OutputDescriptor() const override { return -1; }
  std::optional<term::TerminalSize> Size() override { return std::nullopt; }
  void SetRestoreSequence(std::string_view, std::string_view) override {}
  void SetRestoreCursor(int, int) override {}
  void Release() override {}
  std::string wire;

 private:
  std::deque<std::size_t> takes_;
};

std::size_t EscapedSize(std::string_view data) {
  std::size_t size = data.size();
  for (const char c : data) size += c == '\xFF' ? 1 : 0;
  return size;
}

TEST(TelnetLinkWrite, WhatIsReportedTakenIsWhatWentOutEvenWhenAnFFhIsCutInTwo) {
  const std::string data = "a\xFF" "b\xFF\xFF" "c";
  const std::vector<std::vector<std::size_t>> scripts = {
      {1}, {2}, {0, 0, 3}, {3, 1, 0, 1, 5}, {4, 0, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
  };
  for (const std::vector<std::size_t>& script : scripts) {
    std::vector<std::size_t> takes = script;
    takes.resize(40, takes.back());  // then the last figure over and over
    ScriptedLink inner(takes);
    TelnetLink link(inner, false);
    std::size_t offset = 0;
    for (int attempt = 0; attempt < 40 && offset < data.size(); ++attempt) {
      const std::optional<std::size_t> taken = link.Write(std::string_view(data).substr(offset));
      ASSERT_TRUE(taken.has_value());
      offset += *taken;
      // Out whole, or but for the first half of the next FFh.
      const std::size_t whole = EscapedSize(std::string_view(data).substr(0, offset));
      EXPECT_TRUE(inner.wire.size() == whole || (inner.wire.size() == whole + 1 && data[offset] == '\xFF'))
          << "script " << script.front() << ": " << inner.wire.size() << " bytes out, " << offset << " taken";
    }
    EXPECT_EQ(offset, data.size());
    EXPECT_EQ(inner.wire, "a" + Raw({IAC, IAC}) + "b" + Raw({IAC, IAC, IAC, IAC}) + "c");
  }
}

TEST(TelnetLinkWrite, AFullSocketNeverStallsAWriteAndLosesNothing) {
  Connection connection;
  const int small = 4096;
  setsockopt(connection.program, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(connection.client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, false);

  std::string data;
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i % 7 == 0 ? 0xFF : 'a' + i % 26));
  std::string wire;
  std::size_t offset = 0;
  int full = 0;
  auto slowest = std::chrono::steady_clock::duration::zero();
  for (int attempt = 0; attempt < 100000 && offset < data.size(); ++attempt) {
    const auto before = std::chrono::steady_clock::now();
    const std::optional<std::size_t> taken = link.Write(std::string_view(data).substr(offset));
    slowest = std::max(slowest, std::chrono::steady_clock::now() - before);
    ASSERT_TRUE(taken.has_value());
    offset += *taken;
    if (*taken == 0) {
      ++full;
      wire += connection.Received(0);  // the caller reads a little
    }
  }
  wire += connection.Received();
  EXPECT_GT(full, 0) << "the socket never filled: the test proves nothing";
  EXPECT_LT(slowest, std::chrono::milliseconds(200));  // a write that waited would take the 300 ms timeout
  EXPECT_EQ(offset, data.size());
  EXPECT_EQ(Unescape(wire), data);
}

TEST(TelnetLinkHangUp, ClientGoneIsAHangUpForReadAndWrite) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, true);
  connection.Send(Raw({IAC, NOP}));
  connection.HangUp();
  std::array<std::uint8_t, 16> buffer{};
  term::ReadResult got{};
  for (int attempt = 0; attempt < 4 && !got.hung_up; ++attempt) got = link.Read(buffer);
  EXPECT_TRUE(got.hung_up);
  EXPECT_EQ(link.Write("more"), std::nullopt);
  EXPECT_FALSE(link.AwaitNegotiation(1000));
}

TEST(TelnetLinkHangUp, WriteFailureIsAHangUp) {
  Connection connection;
  term::DescriptorLink socket(connection.program, connection.program);
  TelnetLink link(socket, false);
  connection.HangUp();
  std::optional<std::size_t> taken = 0;
  for (int attempt = 0; attempt < 4 && taken; ++attempt) taken = link.Write("hello");
  EXPECT_EQ(taken, std::nullopt);
  std::array<std::uint8_t, 16> buffer{};
  EXPECT_TRUE(link.Read(buffer).hung_up);
}

}  // namespace
