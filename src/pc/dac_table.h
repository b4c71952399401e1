#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

inline constexpr std::size_t kDacRegisters = 256;
inline constexpr std::size_t kDacBytes = kDacRegisters * 3;  // 768

// The DAC's 256 registers, red, green and blue each, 6 bits a gun.
using DacTable = std::array<std::uint8_t, kDacBytes>;

}  // namespace pc
