// Turns the bytes a terminal sends into the keystrokes the PC's keyboard BIOS
// would have delivered: character code and scan code, extended keys as 0 and
// their scan code. Pure: time is passed in, so tests can inject it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/machine.h"

namespace term {

struct DecodedInput {
  enum class Kind : std::uint8_t { kKey, kBreak };
  Kind kind = Kind::kKey;
  pc::Key key;
  friend constexpr bool operator==(const DecodedInput&, const DecodedInput&) = default;
};

// Hears what the terminal sent that is no key: answers to the view's queries
// (device attributes, mode reports, palette colours, cursor position).
class ReplyListener {
 public:
  // One whole control sequence or control string, from its ESC to its end.
  virtual void OnReply(std::string_view unit) = 0;

 protected:
  ~ReplyListener() = default;
};

class KeyDecoder {
 public:
  // How long an ESC may wait for the rest of a sequence before it counts as the
  // Esc key on its own. A terminal sends a key's sequence in one piece, but over
  // a remote link its bytes can arrive tens of milliseconds apart, and a
  // sequence misread as Esc would erase the line being typed.
  static constexpr unsigned kEscapeWaitMs = 100;
  static constexpr std::size_t kBufferBytes = 256;

  // A terminal that is not in a UTF-8 locale sends characters 80h..FFh as raw
  // code page 437 bytes, as bulletin-board terminals do.
  enum class TextInput : std::uint8_t { kUtf8, kCp437 };
  explicit KeyDecoder(TextInput text_input = TextInput::kUtf8) : utf8_(text_input == TextInput::kUtf8) {}
  // Once the terminal has shown how it reads bytes, it is taken to send them so.
  void SetTextInput(TextInput text_input) { utf8_ = text_input == TextInput::kUtf8; }

  // Control sequences and strings that are no key go to the listener too.
  void Listen(ReplyListener* listener) { listener_ = listener; }

  // Room for more bytes; Feed takes at most this many.
  std::size_t Room() const;
  // Adds bytes that arrived at now_ms.
  void Feed(std::span<const std::uint8_t> bytes, std::uint64_t now_ms);
  // The next keystroke or Ctrl-Break, if one is complete. Sequences for keys the
  // PC's basic keyboard service never delivers, and characters code page 437
  // lacks, are consumed and dropped. A partial sequence yields nothing until its
  // wait is over.
  std::optional<DecodedInput> Next(std::uint64_t now_ms);
  // Milliseconds until a pending partial sequence's wait is over, or 0 when
  // an input is there for the taking; none if there is neither.
  std::optional<unsigned> MsUntilTimeout(std::uint64_t now_ms) const;

  // The other way to read it, as the keyboard's type-ahead (not to be mixed
  // with Next): every whole unit is decoded at once into the queue, where the
  // keys wait for TakeKey. A Ctrl-Break throws away the keys before it, as
  // the PC's Ctrl-Break handler empties the BIOS buffer, and is told at once,
  // however many keys wait: the queue then holds keys only.
  struct Typed {
    std::size_t inputs = 0;  // keys and breaks that came since the last call
    bool broke = false;
  };
  Typed DecodeTyped(std::uint64_t now_ms);
  // The oldest key in the queue, if any.
  std::optional<pc::Key> TakeKey();

 private:
  bool WaitOver(std::uint64_t now_ms) const;
  // Decodes from the front of the buffer until one input comes out, the buffer is
  // empty, or (unless the wait is over) a partial sequence is left.
  std::optional<DecodedInput> DecodeBuffered(bool wait_over);
  void Consume(std::size_t count);
  void SqueezeOverlongSequence();
  void PushDecoded(DecodedInput input);

  bool utf8_ = true;
  ReplyListener* listener_ = nullptr;
  // Bytes not yet decoded, oldest first.
  std::array<std::uint8_t, kBufferBytes> bytes_{};
  std::size_t byte_count_ = 0;
  // When the newest of them arrived: a partial sequence waits kEscapeWaitMs from here.
  std::uint64_t last_arrival_ms_ = 0;
  // Inputs decoded and not yet taken, oldest at decoded_head_: those a pause
  // showed to stand alone, and the type-ahead (see DecodeTyped). They and the
  // buffered bytes together never exceed kBufferBytes, since each input took
  // at least one byte, so Room() is also the room for keys.
  std::array<DecodedInput, kBufferBytes> decoded_{};
  std::size_t decoded_head_ = 0;
  std::size_t decoded_count_ = 0;
  // How many of them, at the queue's end, DecodeTyped has not told of yet.
  std::size_t fresh_count_ = 0;
};

}  // namespace term
