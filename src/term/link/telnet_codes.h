// The telnet protocol's bytes (RFC 854), for the parts of the link that read
// the stream before or beside libtelnet.
#pragma once

#include <cstdint>

namespace term::telnet {

inline constexpr std::uint8_t kIac = 255;   // interpret as command
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kWill = 251;  // WILL, WONT, DO, DONT: 251 to 254
inline constexpr std::uint8_t kSb = 250;    // subnegotiation begins
inline constexpr std::uint8_t kSe = 240;    // subnegotiation ends

// An NVT line end: CR LF, or CR NUL for a bare CR.
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kNul = 0x00;

}  // namespace term::telnet
