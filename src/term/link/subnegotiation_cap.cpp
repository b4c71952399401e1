#include "term/link/subnegotiation_cap.h"

#include "term/link/telnet_codes.h"

namespace term {

using namespace telnet;

SubnegotiationCap::State SubnegotiationCap::AfterCommand(std::uint8_t byte) {
  if (byte == kSb) return State::kSubOption;
  if (byte >= kWill && byte <= kDont) return State::kOption;
  return State::kData;  // IAC IAC (a data byte) or a command of one byte
}

SubnegotiationCap::Result SubnegotiationCap::Filter(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  Result result;
  const auto keep = [&](std::uint8_t byte) { out[result.kept++] = byte; };
  while (result.consumed < in.size()) {
    const std::uint8_t byte = in[result.consumed++];
    switch (state_) {
      case State::kData:
        keep(byte);
        if (byte == kIac) state_ = State::kCommand;
        break;
      case State::kCommand:
        keep(byte);
        state_ = AfterCommand(byte);
        break;
      case State::kOption:
        keep(byte);
        state_ = State::kData;
        break;
      case State::kSubOption:
        keep(byte);
        sub_length_ = 0;
        cutting_ = false;
        state_ = State::kSubData;
        break;
      case State::kSubData:
        if (byte == kIac) {
          // Whether this IAC is kept depends on the next byte when the data
          // is at its limit: a doubled IAC there would be cut.
          held_iac_ = cutting_ || sub_length_ == kLongestKept;
          if (!held_iac_) keep(byte);
          state_ = State::kSubCommand;
          break;
        }
        if (sub_length_ == kLongestKept) cutting_ = true;
        if (!cutting_) {
          keep(byte);
          ++sub_length_;
        }
        break;
      case State::kSubCommand:
        if (byte == kIac) {
          // A data byte 255, doubled on the wire.
          if (held_iac_) cutting_ = true;
          if (!cutting_) {
            keep(byte);
            ++sub_length_;
          }
          state_ = State::kSubData;
          break;
        }
        // IAC SE, or IAC and anything else: the subnegotiation is over.
        if (held_iac_) keep(kIac);
        keep(byte);
        state_ = byte == kSe ? State::kData : AfterCommand(byte);
        if (cutting_) {
          cutting_ = false;
          result.ends_cut = true;
          return result;
        }
        break;
    }
  }
  return result;
}

}  // namespace term
