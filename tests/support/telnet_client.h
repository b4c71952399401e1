// The caller's telnet client, as far as a test needs one: it takes the
// server's stream apart into commands and screen bytes, answers what it is
// asked the way a BBS terminal does (its window size, its terminal type), and
// notes every FFh that was not part of a command. Written here on its own, not
// with the program's telnet library, so that the two cannot agree on a mistake.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telnet_testing {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kEcho = 1;
inline constexpr std::uint8_t kSga = 3;
inline constexpr std::uint8_t kTtype = 24;
inline constexpr std::uint8_t kNaws = 31;

inline constexpr std::uint8_t kTtypeIs = 0;
inline constexpr std::uint8_t kTtypeSend = 1;

struct ClientSetup {
  int columns = 80;
  int rows = 25;
  std::string terminal_type = "ANSI";
  // A classic NVT client refuses binary: it sends Enter as CR NUL or CR LF.
  bool binary = false;
};

// An option as the server offered it: WILL/WONT/DO/DONT and the option.
using Negotiation = std::pair<std::uint8_t, std::uint8_t>;

class TelnetClient {
 public:
  explicit TelnetClient(ClientSetup setup) : setup_(std::move(setup)) {}

  // The server's bytes, in any pieces: returns the screen's bytes among them.
  std::string Take(std::string_view wire) {
    std::string data;
    for (const char c : wire) Step(static_cast<std::uint8_t>(c), data);
    return data;
  }

  // What the client has to say back since the last call.
  std::string TakeReplies() { return std::exchange(replies_, {}); }

  const std::vector<Negotiation>& Offers() const { return offers_; }
  bool Offered(std::uint8_t command, std::uint8_t option) const {
    for (const Negotiation& offer : offers_) {
      if (offer == Negotiation{command, option}) return true;
    }
    return false;
  }
  // FFh bytes the server sent that began no command (an undoubled data byte).
  int BareIacs() const { return bare_iacs_; }
  int TerminalTypeRequests() const { return ttype_requests_; }

  // A new window size, as the client sends it when its window changes.
  std::string Resize(int columns, int rows) {
    setup_.columns = columns;
    setup_.rows = rows;
    return WindowSize();
  }

  // IAC SB NAWS with the size, each FFh in it doubled.
  std::string WindowSize() const {
    std::string sub = Bytes({kIac, kSb, kNaws});
    for (const int part : {setup_.columns, setup_.rows}) {
      for (const int byte : {part >> 8 & 0xFF, part & 0xFF}) {
        sub += static_cast<char>(byte);
        if (byte == kIac) sub += static_cast<char>(kIac);
      }
    }
    return sub + Bytes({kIac, kSe});
  }

  static std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) text += static_cast<char>(byte);
    return text;
  }

 private:
  enum class State { kData, kIac, kOption, kSub, kSubIac };

  void Step(std::uint8_t byte, std::string& data) {
    switch (state_) {
      case State::kData:
        if (byte == kIac) {
          state_ = State::kIac;
        } else {
          data += static_cast<char>(byte);
        }
        break;
      case State::kIac:
        TakeCommand(byte, data);
        break;
      case State::kOption:
        state_ = State::kData;
        offers_.emplace_back(command_, byte);
        Answer(command_, byte);
        break;
      case State::kSub:
        if (byte == kIac) {
          state_ = State::kSubIac;
        } else {
          sub_ += static_cast<char>(byte);
        }
        break;
      case State::kSubIac:
        if (byte == kSe) {
          state_ = State::kData;
          TakeSubnegotiation();
        } else {
          if (byte != kIac) ++bare_iacs_;
          sub_ += static_cast<char>(byte);
          state_ = State::kSub;
        }
        break;
    }
  }

  void TakeCommand(std::uint8_t byte, std::string& data) {
    state_ = State::kData;
    if (byte == kIac) {
      data += static_cast<char>(kIac);
    } else if (byte >= kWill) {
      command_ = byte;
      state_ = State::kOption;
    } else if (byte == kSb) {
      sub_.clear();
      state_ = State::kSub;
    } else if (byte < kSe) {
      // Not a command: the program sent a data FFh without doubling it.
      ++bare_iacs_;
      data += static_cast<char>(byte);
    }
    // 240..249 (SE, NOP, DM, BRK, IP, AO, AYT, EC, EL, GA) carry nothing here.
  }

  // Once per option and direction, so that no two sides loop on each other.
  void Answer(std::uint8_t command, std::uint8_t option) {
    if (!answered_.insert({command, option}).second) return;
    const bool asks_us = command == kDo || command == kDont;
    if (command == kWont || command == kDont) {
      replies_ += Bytes({kIac, asks_us ? kWont : kDont, option});
      return;
    }
    const bool agree = asks_us ? WillDo(option) : LetsServerDo(option);
    replies_ += Bytes({kIac, asks_us ? (agree ? kWill : kWont) : (agree ? kDo : kDont), option});
    if (asks_us && agree && option == kNaws) replies_ += WindowSize();
  }

  bool WillDo(std::uint8_t option) const {
    return option == kNaws || option == kTtype || option == kSga || (option == kBinary && setup_.binary);
  }
  bool LetsServerDo(std::uint8_t option) const {
    return option == kEcho || option == kSga || (option == kBinary && setup_.binary);
  }

  void TakeSubnegotiation() {
    if (sub_.size() == 2 && static_cast<std::uint8_t>(sub_[0]) == kTtype &&
        static_cast<std::uint8_t>(sub_[1]) == kTtypeSend) {
      ++ttype_requests_;
      replies_ += Bytes({kIac, kSb, kTtype, kTtypeIs}) + setup_.terminal_type + Bytes({kIac, kSe});
    }
  }

  ClientSetup setup_;
  State state_ = State::kData;
  std::uint8_t command_ = 0;
  std::string sub_;
  std::string replies_;
  std::vector<Negotiation> offers_;
  std::set<Negotiation> answered_;
  int bare_iacs_ = 0;
  int ttype_requests_ = 0;
};

}  // namespace telnet_testing
