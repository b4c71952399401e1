// Telnet over another link (the caller's socket). The terminal machine sees
// only the caller's bytes: commands and subnegotiations are taken out on the
// way in and the byte FFh is doubled on the way out. When the program answers
// the connection itself it also negotiates: echo and suppress-go-ahead so that
// the client sends each key as typed and shows only what we draw, 8-bit
// transmission for the PC's code page, and the window size and terminal type.
//
// The protocol itself is libtelnet's: it parses and keeps the RFC 1143 option
// states. It allocates its state in the constructor and a subnegotiation buffer
// at the first subnegotiation (during the negotiation at start); the cap in
// front of it keeps every later one short enough for that buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "term/link/link.h"
#include "term/link/subnegotiation_cap.h"

#ifndef PLOVENDARQUISTREL_HAVE_TELNET
#define PLOVENDARQUISTREL_HAVE_TELNET 0
#endif

// libtelnet's own types, kept out of every file that includes this one.
struct telnet_t;
union telnet_event_t;

namespace term {

// Whether this build has telnet (libtelnet was found). Without it nothing in
// this file is defined: callers test this with `if constexpr` and say so.
inline constexpr bool kTelnetAvailable = PLOVENDARQUISTREL_HAVE_TELNET != 0;
inline constexpr std::string_view kTelnetUnavailable =
    "telnet is not available in this build (it needs libtelnet: run ./scripts/install-deps and build again)";

class TelnetLink final : public Link {
 public:
  // RFC 1091 caps a terminal-type name at 40 characters.
  static constexpr std::size_t kTerminalTypeCapacity = 40;

  // `inner` is the socket's link and must outlive this one. With `negotiate`
  // the program is the telnet server (AwaitNegotiation sends the options);
  // without it a BBS has negotiated already, and this link only carries the
  // protocol and answers what the client asks.
  TelnetLink(Link& inner, bool negotiate);
  ~TelnetLink() override;
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // Sends the options and reads until the client has answered for both the
  // window size and the terminal type (sent them or refused), or wait_ms is
  // up. Keys typed meanwhile are kept for Read. False when the time ran out,
  // the caller hung up, or this link does not negotiate.
  bool AwaitNegotiation(int wait_ms);

  // The name the client gave for its terminal, empty when it gave none.
  std::string_view TerminalType() const { return {terminal_type_.data(), terminal_type_size_}; }
  // Bytes already decoded and waiting for Read, which poll cannot see: read
  // them before waiting on InputDescriptor.
  bool HasBufferedInput() const override { return input_size_ > 0; }

  ReadResult Read(std::span<std::uint8_t> into) override;
  std::optional<std::size_t> Write(std::string_view bytes) override;
  int InputDescriptor() const override { return inner_.InputDescriptor(); }
  int OutputDescriptor() const override { return inner_.OutputDescriptor(); }
  // The size from NAWS; none until the client has sent one with both parts known.
  std::optional<TerminalSize> Size() override { return size_; }
  LineEvents TakeEvents() override;
  int WakeDescriptor() const override { return inner_.WakeDescriptor(); }
  void SetRestoreSequence(std::string_view before, std::string_view after) override {
    inner_.SetRestoreSequence(before, after);
  }
  void SetRestoreCursor(int column, int row) override { inner_.SetRestoreCursor(column, row); }
  void Release() override;

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  static void OnObserved(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(const telnet_event_t& event);
  void TakeData(std::span<const std::uint8_t> bytes);
  void TakeWindowSize(std::span<const std::uint8_t> naws);
  void TakeTerminalType(std::string_view name);
  void Queue(std::span<const std::uint8_t> bytes);
  bool Flush();
  std::size_t ReadFromInner(std::size_t most);
  // The caller's bytes, through the cap, into both parsers.
  void Receive(std::span<const std::uint8_t> raw);
  void Parse(std::span<const std::uint8_t> bytes);
  std::size_t HandOut(std::span<std::uint8_t> into);
  bool NegotiationSettled() const { return naws_settled_ && ttype_settled_; }

  Link& inner_;
  telnet_t* telnet_ = nullptr;
  // The same bytes again, through a parser that keeps no option states and so
  // reports every refusal: libtelnet's own is silent when the client refuses
  // what we asked for, and that refusal settles the negotiation.
  telnet_t* observer_ = nullptr;
  bool negotiate_;
  bool options_sent_ = false;
  bool hung_up_ = false;

  // The most read from the socket at once.
  static constexpr std::size_t kReadChunk = 1024;
  SubnegotiationCap cap_;
  // The parsers are at the end of a subnegotiation the cap cut short.
  bool in_cut_subnegotiation_ = false;

  // Keys decoded and not yet handed out (those that came during negotiation).
  static constexpr std::size_t kInputCapacity = 4096;
  std::array<std::uint8_t, kInputCapacity> input_{};
  std::size_t input_begin_ = 0;
  std::size_t input_size_ = 0;
  // Line ends: the byte after a CR that an NVT line end drops.
  bool after_cr_ = false;
  bool peer_binary_ = false;

  // Bytes for the socket not yet taken by it: protocol answers, and at most
  // the second half of a doubled FFh whose first half went out.
  static constexpr std::size_t kOutputCapacity = 4096;
  std::array<std::uint8_t, kOutputCapacity> output_{};
  std::size_t output_size_ = 0;
  // The caller's FFh at the front of its next Write is half sent already.
  bool half_sent_iac_ = false;

  std::optional<TerminalSize> size_;
  bool resized_ = false;
  bool naws_settled_ = false;
  bool ttype_settled_ = false;
  std::array<char, kTerminalTypeCapacity> terminal_type_{};
  std::size_t terminal_type_size_ = 0;
};

}  // namespace term
