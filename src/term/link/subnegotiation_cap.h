// A telnet subnegotiation (IAC SB option ... IAC SE) may be as long as the
// client likes; libtelnet keeps one in a buffer of at most 16 KiB and, past
// that, hands the rest of it out as data, where it would turn into keys. The
// cap stands in front of the parser and cuts every subnegotiation to the
// longest the program takes (a window size, a terminal-type name), keeping
// its end, so the parser sees a short one and its buffer never grows.
//
// It follows the stream as the parser does: IAC IAC is a data byte, an
// option byte follows WILL, WONT, DO and DONT, and inside a subnegotiation
// IAC SE ends it, IAC IAC is a data byte, and IAC with anything else ends it
// too, that byte then being a command of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace term {

class SubnegotiationCap {
 public:
  // Longer than any NAWS (4 bytes, doubled IACs 8) or TTYPE answer (RFC 1091:
  // 40 characters) by far.
  static constexpr std::size_t kLongestKept = 256;

  struct Result {
    std::size_t consumed = 0;  // bytes of the input looked at
    std::size_t kept = 0;      // bytes written to the output, for the parser
    // The last two bytes kept end a subnegotiation that was cut: what the
    // parser makes of it is a fragment, not the client's answer.
    bool ends_cut = false;
  };

  // Copies the bytes the parser may see from `in` to `out`, which has room
  // for at least as many bytes as `in` holds and one more (an IAC held back
  // from the last call). Stops just after the end of a cut subnegotiation,
  // so that its caller can tell the fragment from what comes after it.
  Result Filter(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

 private:
  enum class State : std::uint8_t {
    kData,
    kCommand,      // after IAC
    kOption,       // after IAC WILL, WONT, DO or DONT
    kSubOption,    // after IAC SB
    kSubData,
    kSubCommand,   // after IAC inside a subnegotiation
  };
  // Where IAC followed by `byte` leads, outside a subnegotiation.
  static State AfterCommand(std::uint8_t byte);

  State state_ = State::kData;
  std::size_t sub_length_ = 0;
  bool cutting_ = false;
  // The IAC just seen inside a subnegotiation was not passed on yet.
  bool held_iac_ = false;
};

}  // namespace term
