// A fixed-capacity byte buffer that a frame is built in and then handed to a
// sink in one piece. Should a frame outgrow it, the part built so far goes to
// the sink first, so nothing is lost and nothing is allocated.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "pc/decimal_digits.h"

namespace term {

// Where finished bytes go: the terminal, or a test's string.
class ByteSink {
 public:
  virtual void Send(std::string_view bytes) = 0;

 protected:
  ~ByteSink() = default;
};

// For a buffer sized to hold everything that is ever put in it.
class NoSink final : public ByteSink {
 public:
  void Send(std::string_view) override {}
};

class AppendBuffer {
 public:
  AppendBuffer(std::span<char> storage, ByteSink& sink) : storage_(storage), sink_(&sink) {}

  void Append(std::string_view bytes) {
    if (bytes.size() > storage_.size() - size_) {
      Flush();
      if (bytes.size() > storage_.size()) {
        sink_->Send(bytes);
        return;
      }
    }
    bytes.copy(storage_.data() + size_, bytes.size());
    size_ += bytes.size();
  }

  void Append(char c) {
    if (size_ == storage_.size()) Flush();
    storage_[size_++] = c;
  }

  // The first `size` of N bytes, in one copy of a size known when compiled
  // (no call to memcpy): a glyph or a colour's parameters, what a frame is
  // mostly made of.
  template <std::size_t N>
  void AppendFirst(const std::array<char, N>& bytes, std::size_t size) {
    if (storage_.size() - size_ < N) {
      Append(std::string_view(bytes.data(), size));
      return;
    }
    std::memcpy(storage_.data() + size_, bytes.data(), N);
    size_ += size;
  }

  // A decimal number without leading zeros, as escape sequences take them.
  void AppendNumber(unsigned value) {
    pc::DecimalDigits digits(value);
    Append(digits.view());
  }

  // Where the next byte goes, counted from the first ever appended: a place
  // that stays meaningful across flushes.
  std::size_t Mark() const { return sent_ + size_; }

  // Puts bytes in front of what was appended from `mark` on, if all of that
  // is still in the buffer (a frame that outgrew it has partly gone out) and
  // there is room; false, and nothing changed, if not.
  bool Insert(std::size_t mark, std::string_view bytes) {
    if (mark < sent_ || mark > Mark() || bytes.size() > storage_.size() - size_) return false;
    const std::size_t at = mark - sent_;
    std::copy_backward(storage_.begin() + static_cast<std::ptrdiff_t>(at),
                       storage_.begin() + static_cast<std::ptrdiff_t>(size_),
                       storage_.begin() + static_cast<std::ptrdiff_t>(size_ + bytes.size()));
    bytes.copy(storage_.data() + at, bytes.size());
    size_ += bytes.size();
    return true;
  }

  // Hands what has been built to the sink and starts over.
  void Flush() {
    if (size_ == 0) return;
    sink_->Send(view());
    sent_ += size_;
    size_ = 0;
  }

  std::string_view view() const { return {storage_.data(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::span<char> storage_;
  ByteSink* sink_;
  std::size_t size_ = 0;
  std::size_t sent_ = 0;  // handed to the sink so far
};

}  // namespace term
