// Raw link bytes into the key decoder, in chunks, with the clock moved on
// between them as the fuzzer says. The bytes a chunk brings wait in the link
// until the decoder has room, as the terminal reader leaves them.
//
// Checked: the decoder's room never exceeds its buffer, a pending wait is never
// longer than the escape wait, no more keys come out than bytes went in, every
// key is one the PC's keyboard service could deliver, and once the link is
// empty and the wait is over nothing stays behind in the decoder.
//
// Input: byte 0 picks UTF-8 or code page 437 text; then chunks of two header
// bytes (length - 1, milliseconds to move the clock on) and the chunk's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <deque>

#include "term/input/key_decoder.h"
#include "support/fuzz_require.h"

namespace {

using fuzz_support::Require;

// A failed check names itself before the fuzzer records the input.

// The basic keyboard service hands out an extended key as character 0 and a scan
// code of the 84-key keyboard, or a character with a scan code of the keys that
// carry characters (0 for one typed as a number on the numeric pad).
bool DeliverableKey(const term::DecodedInput& input) {
  if (input.kind == term::DecodedInput::Kind::kBreak) return true;
  if (input.key.character == 0) return input.key.scan >= 0x01 && input.key.scan <= 0x84;
  return input.key.scan <= 0x58;
}

class Link {
 public:
  explicit Link(term::KeyDecoder::TextInput text) : decoder_(text) {}

  void Arrive(const std::uint8_t* data, std::size_t size) { waiting_.insert(waiting_.end(), data, data + size); }
  void MoveClock(unsigned ms) { now_ms_ += ms; }

  // What the terminal reader does once: hand over what fits, take every key out.
  void Read() {
    Require(decoder_.Room() <= term::KeyDecoder::kBufferBytes);
    std::uint8_t chunk[term::KeyDecoder::kBufferBytes];
    std::size_t count = 0;
    while (count < decoder_.Room() && !waiting_.empty()) {
      chunk[count++] = waiting_.front();
      waiting_.pop_front();
    }
    decoder_.Feed({chunk, count}, now_ms_);
    bytes_in_ += count;
    Require(decoder_.Room() <= term::KeyDecoder::kBufferBytes);
    while (const auto input = decoder_.Next(now_ms_)) {
      Require(DeliverableKey(*input));
      ++inputs_out_;
    }
    Require(inputs_out_ <= bytes_in_);
    if (const auto wait = decoder_.MsUntilTimeout(now_ms_)) Require(*wait <= term::KeyDecoder::kEscapeWaitMs);
  }

  // The link falls silent: every byte goes in, and after the wait nothing is left.
  void Drain() {
    while (!waiting_.empty()) {
      const std::size_t before = waiting_.size();
      MoveClock(term::KeyDecoder::kEscapeWaitMs + 1);
      Read();
      Require(waiting_.size() < before);  // a full buffer that takes nothing would stall the reader
    }
    MoveClock(term::KeyDecoder::kEscapeWaitMs + 1);
    Read();
    Require(decoder_.Room() == term::KeyDecoder::kBufferBytes);
    Require(!decoder_.MsUntilTimeout(now_ms_));
  }

 private:
  term::KeyDecoder decoder_;
  std::deque<std::uint8_t> waiting_;
  std::uint64_t now_ms_ = 1000;
  std::size_t bytes_in_ = 0;
  std::size_t inputs_out_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Link link((data[0] & 1) ? term::KeyDecoder::TextInput::kCp437 : term::KeyDecoder::TextInput::kUtf8);
  std::size_t at = 1;
  while (at + 2 <= size) {
    const std::size_t length = std::min<std::size_t>(data[at] + 1u, size - at - 2);
    const unsigned ms = data[at + 1];
    at += 2;
    link.Arrive(data + at, length);
    at += length;
    link.MoveClock(ms);
    link.Read();
  }
  link.Drain();
  return 0;
}
