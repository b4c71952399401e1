#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace pc {

// A number's decimal digits without leading zeros, formatted in place.
class DecimalDigits {
 public:
  explicit DecimalDigits(unsigned value) {
    std::size_t at = digits_.size();
    do {
      digits_[--at] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    first_ = at;
  }
  std::string_view view() const { return {digits_.data() + first_, digits_.size() - first_}; }

 private:
  std::array<char, 10> digits_{};  // 2^32 - 1 has ten
  std::size_t first_ = 0;
};

}  // namespace pc
