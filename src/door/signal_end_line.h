// The log's end line for a signal that ends the process, written by the
// signal's handler itself, since no destructor and no later code run then.
// Only async-signal-safe calls and no heap: what a handler cannot get is made
// ready before (the log's descriptor, the node and the process in the
// header, the zone's offset from UTC, the first real-time signal's number),
// the time is formatted here, and what the line says of the request follows
// the request as it is made and closed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "door/log.h"

namespace door::signal_end {

// Makes the line ready for `log`, with its node as it is now; without an
// open log no line is written.
void Prepare(const Log& log);
// What the line says of the request from now on, as the end line's fields.
// No heap, so that the request's file services may call it.
void SetRequestFields(std::span<const Log::Field> fields);
// The line for `signal_number`, now. Async-signal-safe.
void Write(int signal_number) noexcept;

// The line Write writes, at `utc_seconds`, into `out`; its length.
std::size_t LineInto(std::span<char> out, std::int64_t utc_seconds, int signal_number) noexcept;

// "SIGTERM", "SIGRTMIN+2", or "signal 70" for a number without a name.
class SignalName {
 public:
  explicit SignalName(int signal_number) noexcept;
  std::string_view view() const { return {text_.data(), size_}; }

 private:
  std::array<char, 24> text_{};
  std::size_t size_ = 0;
};

}  // namespace door::signal_end
