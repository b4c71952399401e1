// A length-prefixed string with a fixed capacity, as the program's answers are
// held: no heap, and a value longer than the capacity keeps its first characters.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace console {

template <std::size_t Capacity>
class FixedString {
  static_assert(Capacity <= 255, "the length prefix is one byte");

 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr FixedString() = default;
  constexpr explicit FixedString(std::string_view text) { Assign(text); }

  // Stores the first Capacity characters; the rest are dropped.
  constexpr void Assign(std::string_view text) {
    length_ = std::min(text.size(), Capacity);
    std::copy_n(text.begin(), length_, chars_.begin());
  }
  constexpr void Clear() { length_ = 0; }
  constexpr bool Append(char c) {
    if (length_ == Capacity) return false;
    chars_[length_++] = c;
    return true;
  }
  // Appends what fits; the rest is dropped.
  constexpr void Append(std::string_view text) {
    const std::size_t count = std::min(text.size(), Capacity - length_);
    std::copy_n(text.begin(), count, chars_.begin() + static_cast<std::ptrdiff_t>(length_));
    length_ += count;
  }
  constexpr void PopBack() {
    if (length_ > 0) --length_;
  }

  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr std::string_view view() const { return {chars_.data(), length_}; }
  constexpr operator std::string_view() const { return view(); }

 private:
  std::size_t length_ = 0;
  std::array<char, Capacity> chars_{};
};

}  // namespace console
