// The decoder looks at the front of its buffer one unit at a time (a byte, a UTF-8
// character, an escape sequence) and answers like tmux's key tree: a key, a partial
// unit that may still grow (wait), or a unit that is no key (drop it). Everything
// it knows about particular keys is in the charts of key_sequences.h and the
// PC's own (pc/keys.h).
//
// How the cases that terminals leave ambiguous are read:
// - A lone ESC is the Esc key only after kEscapeWaitMs without a following byte;
//   bytes that arrive after such a pause never join what came before it. An
//   introducer cut off by the wait or by a byte that cannot continue it (ESC O, ESC
//   P, ESC _) counts as Alt with that character, as the ESC-prefix convention says.
// - ESC ESC: the first ESC is the Esc key on its own and the second starts afresh.
//   Alt+Esc is an enhanced-service keystroke the program would never see anyway,
//   and this way two quick presses of Esc are not lost. rxvt's meta-prefixed cursor
//   keys (ESC ESC [ A) thus read as Esc and Up.
// - ESC followed by a control byte is Alt with a control key (Alt+Tab, Alt+Enter,
//   Alt+Backspace, Ctrl+Alt+letter): none of them reaches the basic service, so the
//   pair is dropped. Except ESC 03: Ctrl-C is the user's way out and stays a break
//   whatever else is held.
// - ESC followed by a non-ASCII character is Alt with a key the US keyboard lacks:
//   dropped with its character.
// - Keypad 5 (ESC [ E, ESC O E) is dropped: the IBM-compatible BIOSes store it as
//   an enhanced-service keystroke.
// - ESC [ 1 ; m R is xterm's modified F3 and has the very form of a cursor position
//   report for row 1. It is read as F3 when m names Shift, Alt or Ctrl; every other
//   R-final sequence is a position report and is dropped. Whoever asks the terminal
//   for the cursor position should use DECXCPR (CSI ? 6 n), whose reply starts with
//   CSI ? and can never be taken for a key, or ask with the cursor off row 1.
// - 0A is Ctrl+J (10/36); see kControlByteKeys.
// - Modifiers other than Shift, Alt and Ctrl (xterm's Meta, kitty's Super, Hyper and
//   lock bits) do not exist on the PC and change nothing; a modifier parameter that
//   names none of the three is not a key report.
// - Control sequences and strings break off at a byte that cannot be part of them;
//   that byte is then decoded on its own, so a Ctrl-C or an Esc is never swallowed.
//   A string ends at BEL or ST (ESC \); C1 controls are not recognised, since in
//   UTF-8 those bytes are continuation bytes.
#include "term/input/key_decoder.h"

#include <algorithm>
#include <string_view>

#include "pc/cp437.h"
#include "term/input/key_sequences.h"

namespace term {
namespace {

using pc::keys::IsPrintableAscii;
using pc::keys::Keystroke;
using pc::keys::kAlt;
using pc::keys::kCtrl;
using pc::keys::kShift;
using pc::keys::NoKeystroke;

constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kDel = 0x7F;

using Bytes = std::span<const std::uint8_t>;

// What the front of the buffer holds.
enum class Verdict : std::uint8_t {
  kKey,      // an input, `length` bytes long
  kPartial,  // the start of a unit that may still grow: wait for more bytes
  kNone,     // `length` bytes that are no key: drop them
};

struct Step {
  Verdict verdict = Verdict::kNone;
  std::size_t length = 0;
  DecodedInput input{};
};

constexpr Step Partial() { return {Verdict::kPartial}; }
constexpr Step Dropped(std::size_t length) { return {Verdict::kNone, length}; }
constexpr Step Yield(std::size_t length, pc::Key key) { return {Verdict::kKey, length, {DecodedInput::Kind::kKey, key}}; }
constexpr Step Break(std::size_t length) { return {Verdict::kKey, length, {DecodedInput::Kind::kBreak, {}}}; }
constexpr Step FromKeystroke(std::size_t length, Keystroke keystroke) {
  const auto key = keystroke.Delivered();
  return key ? Yield(length, *key) : Dropped(length);
}

constexpr bool IsDigit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }
// ECMA-48 control sequence bytes: parameters 30h-3Fh, intermediates 20h-2Fh, final 40h-7Eh.
constexpr bool IsParameterOrIntermediate(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }
constexpr bool IsFinal(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

std::string_view AsText(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// --- UTF-8

// Well-formed UTF-8 by lead byte (the Unicode standard's table 3-7): the length of
// the sequence and the range its second byte must fall in, which shuts out overlong
// forms, surrogates and code points above 10FFFFh.
struct Utf8Lead {
  std::uint8_t first, last, length, second_low, second_high;
};
constexpr auto kUtf8Leads = std::to_array<Utf8Lead>({
    {0xC2, 0xDF, 2, 0x80, 0xBF},
    {0xE0, 0xE0, 3, 0xA0, 0xBF},
    {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F},
    {0xEE, 0xEF, 3, 0x80, 0xBF},
    {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF},
    {0xF4, 0xF4, 4, 0x80, 0x8F},
});

// A typed character beyond ASCII arrives as the PC's Alt+numeric-pad entry would
// deliver it: its code page 437 byte with scan code 0. A malformed sequence loses
// only the bytes that cannot belong to a character; the byte that broke it is
// decoded afresh.
Step DecodeUtf8(Bytes bytes) {
  const std::uint8_t lead_byte = bytes[0];
  const auto lead = std::ranges::find_if(
      kUtf8Leads, [lead_byte](const Utf8Lead& row) { return lead_byte >= row.first && lead_byte <= row.last; });
  if (lead == kUtf8Leads.end()) return Dropped(1);  // a stray continuation byte, or a lead UTF-8 never uses
  char32_t code_point = lead_byte & (0x7F >> lead->length);
  for (std::size_t at = 1; at < lead->length; ++at) {
    if (at == bytes.size()) return Partial();
    const std::uint8_t byte = bytes[at];
    const std::uint8_t low = at == 1 ? lead->second_low : 0x80;
    const std::uint8_t high = at == 1 ? lead->second_high : 0xBF;
    if (byte < low || byte > high) return Dropped(at);
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  const auto character = pc::Cp437FromUnicode(code_point);
  // The glyphs of 01h..1Fh (☺, ←, ♪ ...) stand on the PC for control codes:
  // typed or pasted, they would act as Ctrl keys, Esc or Enter.
  if (!character || *character < 0x20) return Dropped(lead->length);
  return Yield(lead->length, {*character, 0});
}

// --- Escape sequences

const KeySequence* FindSequence(std::string_view bytes) {
  const auto row = std::ranges::find(kKeySequences, bytes, &KeySequence::bytes);
  return row == kKeySequences.end() ? nullptr : &*row;
}

Keystroke FromTable(std::string_view bytes, std::uint8_t held) {
  const KeySequence* row = FindSequence(bytes);
  return row ? row->key.With(row->held | held) : NoKeystroke();
}

// The unmodified form a modifier parameter was added to, built in place.
class SequenceText {
 public:
  SequenceText& operator+=(std::string_view text) {
    const std::size_t taken = std::min(text.size(), chars_.size() - size_);
    std::copy_n(text.begin(), taken, chars_.begin() + size_);
    size_ += taken;
    return *this;
  }
  std::string_view view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, 16> chars_{};
  std::size_t size_ = 0;
};

// The numeric parameters of a control sequence, when it has nothing but digits and
// semicolons; the text of the first is kept for rebuilding the unmodified form.
struct Parameters {
  std::array<unsigned, 3> values{};
  std::size_t count = 0;
  std::string_view first;
};

std::optional<Parameters> ParseParameters(std::string_view text) {
  Parameters parameters;
  parameters.first = text.substr(0, text.find(';'));
  while (true) {
    const std::size_t end = text.find(';');
    const std::string_view number = text.substr(0, end);
    if (number.empty() || number.size() > 5 || parameters.count == parameters.values.size()) return std::nullopt;
    if (!std::ranges::all_of(number, [](char c) { return IsDigit(static_cast<std::uint8_t>(c)); })) {
      return std::nullopt;
    }
    unsigned value = 0;
    for (const char digit : number) value = value * 10 + static_cast<unsigned>(digit - '0');
    parameters.values[parameters.count++] = value;
    if (end == std::string_view::npos) return parameters;
    text.remove_prefix(end + 1);
  }
}

// xterm's modifier parameter m is 1 + the modifier bits. Only the PC's three count.
std::optional<std::uint8_t> HeldModifiers(unsigned parameter) {
  if (parameter == 0) return std::nullopt;
  const auto held = static_cast<std::uint8_t>((parameter - 1) & (kShift | kAlt | kCtrl));
  if (held == 0) return std::nullopt;
  return held;
}

Keystroke FromModifiedForm(std::string_view unmodified, std::optional<std::uint8_t> held) {
  return held ? FromTable(unmodified, *held) : NoKeystroke();
}

Keystroke FromCodedKey(unsigned code, std::optional<std::uint8_t> held) {
  const auto row = std::ranges::find(kCodedKeys, code, &CodedKey::code);
  return row == kCodedKeys.end() || !held ? NoKeystroke() : row->key.With(*held);
}

// rxvt marks a modified editing key by its final instead of a parameter.
std::optional<std::uint8_t> RxvtModifiers(char final) {
  switch (final) {
    case '$': return kShift;
    case '^': return kCtrl;
    case '@': return static_cast<std::uint8_t>(kCtrl | kShift);
    default: return std::nullopt;
  }
}

// A whole control sequence, ESC [ to its final byte: a key from the table, or one of
// the table's keys with a modifier added by the rules that terminals follow.
Keystroke InterpretControlSequence(std::string_view sequence) {
  if (FindSequence(sequence)) return FromTable(sequence, 0);
  const char final = sequence.back();
  const auto parameters = ParseParameters(sequence.substr(2, sequence.size() - 3));
  if (!parameters) return NoKeystroke();
  const auto& [values, count, first] = *parameters;
  SequenceText tilde_form;
  tilde_form += "\033[";
  tilde_form += first;
  tilde_form += "~";
  if (final == '~' && count == 2) return FromModifiedForm(tilde_form.view(), HeldModifiers(values[1]));  // CSI n ; m ~
  if (final == '~' && count == 3 && values[0] == 27) {
    return FromCodedKey(values[2], HeldModifiers(values[1]));  // CSI 27 ; m ; code ~
  }
  if (final == 'u' && count == 1) return FromCodedKey(values[0], std::uint8_t{0});           // CSI code u
  if (final == 'u' && count == 2) return FromCodedKey(values[0], HeldModifiers(values[1]));  // CSI code ; m u
  if (const auto held = RxvtModifiers(final); held && count == 1) return FromTable(tilde_form.view(), *held);
  if (count == 2 && values[0] == 1) {  // CSI 1 ; m <final>, from CSI <final> or SS3 <final>
    SequenceText csi_form, ss3_form;
    csi_form += "\033[";
    csi_form += std::string_view(&final, 1);
    ss3_form += "\033O";
    ss3_form += std::string_view(&final, 1);
    const std::string_view unmodified = FindSequence(csi_form.view()) ? csi_form.view() : ss3_form.view();
    return FromModifiedForm(unmodified, HeldModifiers(values[1]));
  }
  return NoKeystroke();
}

// Alt with a printable character, under the ESC-prefix convention.
Step AltWith(std::uint8_t character) { return FromKeystroke(2, pc::keys::AltWith(character)); }

// An escape sequence that ends early, `at` bytes in: a lone ESC is the Esc key, an
// ESC with only its introducer is Alt with that character, and anything longer is
// dropped. The byte at `at` (if any) is decoded afresh.
Step BrokenOff(Bytes bytes, std::size_t at) {
  if (at == 1) return Yield(1, pc::keys::kEsc.plain.key);
  if (at == 2) return AltWith(bytes[1]);
  return Dropped(at);
}

Step Interpreted(Bytes sequence) { return FromKeystroke(sequence.size(), InterpretControlSequence(AsText(sequence))); }

// The Linux console's F1..F5: ESC [ [ and one letter.
Step DecodeLinuxFunctionKey(Bytes bytes) {
  if (bytes.size() < 4) return Partial();
  if (!IsPrintableAscii(bytes[3])) return BrokenOff(bytes, 3);
  return FromKeystroke(4, FromTable(AsText(bytes.first(4)), 0));
}

// rxvt ends Shift+editing keys with '$', which ECMA-48 counts as an intermediate
// byte; right after a lone number it ends the sequence.
bool IsRxvtShiftFinal(Bytes bytes, std::size_t at) {
  return bytes[at] == '$' && at > 2 && std::all_of(bytes.begin() + 2, bytes.begin() + static_cast<std::ptrdiff_t>(at), IsDigit);
}

// CSI: ESC [, parameter and intermediate bytes, a final byte.
Step DecodeControlSequence(Bytes bytes) {
  if (bytes.size() > 2 && bytes[2] == '[') return DecodeLinuxFunctionKey(bytes);
  for (std::size_t at = 2; at < bytes.size(); ++at) {
    if (IsFinal(bytes[at]) || IsRxvtShiftFinal(bytes, at)) return Interpreted(bytes.first(at + 1));
    if (!IsParameterOrIntermediate(bytes[at])) return BrokenOff(bytes, at);
  }
  return Partial();
}

// SS3: ESC O and one final byte.
Step DecodeSingleShift(Bytes bytes) {
  if (bytes.size() < 3) return Partial();
  if (!IsFinal(bytes[2])) return BrokenOff(bytes, 2);
  return FromKeystroke(3, FromTable(AsText(bytes.first(3)), 0));
}

// OSC, DCS and APC strings (terminal replies such as a palette colour) run to BEL
// or ST; they are never keys.
Step DecodeControlString(Bytes bytes) {
  for (std::size_t at = 2; at < bytes.size(); ++at) {
    const std::uint8_t byte = bytes[at];
    if (byte == kBel) return Dropped(at + 1);
    if (byte == kEscape) {
      if (at + 1 == bytes.size()) return Partial();
      return bytes[at + 1] == '\\' ? Dropped(at + 2) : BrokenOff(bytes, at);
    }
    if (byte < 0x20) return BrokenOff(bytes, at);
  }
  return Partial();
}

Step DecodeEscape(Bytes bytes, bool utf8) {
  if (bytes.size() == 1) return Partial();
  const std::uint8_t next = bytes[1];
  switch (next) {
    case '[': return DecodeControlSequence(bytes);
    case 'O': return DecodeSingleShift(bytes);
    case ']':
    case 'P':
    case '_': return DecodeControlString(bytes);
    case kEscape: return Yield(1, pc::keys::kEsc.plain.key);
    case kCtrlC: return Break(2);
    default: break;
  }
  if (IsPrintableAscii(next)) return AltWith(next);
  if (next < 0x80 || !utf8) return Dropped(2);  // Alt with a control key or a non-ASCII one
  const Step character = DecodeUtf8(bytes.subspan(1));
  return character.verdict == Verdict::kPartial ? character : Dropped(1 + character.length);
}

// The unit at the front of `bytes`, which is not empty.
Step DecodeUnit(Bytes bytes, bool utf8) {
  const std::uint8_t byte = bytes[0];
  if (byte == kEscape) return DecodeEscape(bytes, utf8);
  if (byte == kCtrlC) return Break(1);
  if (byte < 0x20) return Yield(1, kControlByteKeys[byte]);
  if (byte == kDel) return Yield(1, kDeleteByteKey);
  if (IsPrintableAscii(byte)) return Yield(1, pc::keys::Typed(byte));
  // A code page 437 terminal sends the character's own byte, as the PC's
  // Alt+numeric-pad entry delivers it: no scan code.
  if (!utf8) return Yield(1, {byte, 0});
  return DecodeUtf8(bytes);
}

// With the wait over, a partial unit is all there will ever be of it.
Step Decode(Bytes bytes, bool wait_over, bool utf8) {
  const Step step = DecodeUnit(bytes, utf8);
  if (step.verdict != Verdict::kPartial || !wait_over) return step;
  return bytes[0] == kEscape ? BrokenOff(bytes, bytes.size()) : Dropped(bytes.size());
}

}  // namespace

std::size_t KeyDecoder::Room() const { return kBufferBytes - byte_count_ - decoded_count_; }

void KeyDecoder::Feed(std::span<const std::uint8_t> bytes, std::uint64_t now_ms) {
  // After a pause the waiting bytes stand alone; decode them now, before new
  // bytes could complete a sequence with them.
  if (byte_count_ > 0 && WaitOver(now_ms)) {
    while (const auto input = DecodeBuffered(true)) PushDecoded(*input);
  }
  const std::size_t taken = std::min(bytes.size(), Room());
  std::copy_n(bytes.begin(), taken, bytes_.begin() + static_cast<std::ptrdiff_t>(byte_count_));
  byte_count_ += taken;
  if (taken > 0) last_arrival_ms_ = now_ms;
}

std::optional<DecodedInput> KeyDecoder::Next(std::uint64_t now_ms) {
  if (decoded_count_ > 0) {
    const DecodedInput input = decoded_[decoded_head_];
    decoded_head_ = (decoded_head_ + 1) % decoded_.size();
    --decoded_count_;
    fresh_count_ = std::min(fresh_count_, decoded_count_);
    return input;
  }
  return DecodeBuffered(WaitOver(now_ms));
}

KeyDecoder::Typed KeyDecoder::DecodeTyped(std::uint64_t now_ms) {
  const bool wait_over = WaitOver(now_ms);
  while (const auto input = DecodeBuffered(wait_over)) PushDecoded(*input);
  Typed typed{fresh_count_, false};
  fresh_count_ = 0;
  // Only the last break counts: it throws away everything before it.
  for (std::size_t at = decoded_count_; at > 0; --at) {
    const std::size_t index = (decoded_head_ + at - 1) % decoded_.size();
    if (decoded_[index].kind != DecodedInput::Kind::kBreak) continue;
    decoded_head_ = (index + 1) % decoded_.size();
    decoded_count_ -= at;
    typed.broke = true;
    break;
  }
  return typed;
}

std::optional<pc::Key> KeyDecoder::TakeKey() {
  // A break that came since DecodeTyped waits for it to be told.
  if (decoded_count_ == 0 || decoded_[decoded_head_].kind == DecodedInput::Kind::kBreak) return std::nullopt;
  const pc::Key key = decoded_[decoded_head_].key;
  decoded_head_ = (decoded_head_ + 1) % decoded_.size();
  --decoded_count_;
  return key;
}

std::optional<unsigned> KeyDecoder::MsUntilTimeout(std::uint64_t now_ms) const {
  // Keys DecodeTyped has told of wait for room in the BIOS buffer, not for time.
  if (fresh_count_ > 0) return 0u;
  if (byte_count_ == 0) return std::nullopt;
  if (WaitOver(now_ms)) return 0u;
  // Whatever is complete can be taken now; otherwise the front waits.
  if (DecodeUnit({bytes_.data(), byte_count_}, utf8_).verdict != Verdict::kPartial) return 0u;
  const std::uint64_t waited = now_ms > last_arrival_ms_ ? now_ms - last_arrival_ms_ : 0;
  return static_cast<unsigned>(kEscapeWaitMs - waited);
}

bool KeyDecoder::WaitOver(std::uint64_t now_ms) const { return now_ms >= last_arrival_ms_ + kEscapeWaitMs; }

std::optional<DecodedInput> KeyDecoder::DecodeBuffered(bool wait_over) {
  while (byte_count_ > 0) {
    const Step step = Decode({bytes_.data(), byte_count_}, wait_over, utf8_);
    if (step.verdict == Verdict::kPartial) {
      // Only the bytes themselves, not the keys waiting in the queue, make a
      // sequence too long to be a key.
      if (byte_count_ == kBufferBytes) SqueezeOverlongSequence();
      return std::nullopt;
    }
    if (step.verdict == Verdict::kNone && listener_ != nullptr && bytes_[0] == kEscape && step.length > 2) {
      listener_->OnReply(AsText({bytes_.data(), step.length}));
    }
    Consume(step.length);
    if (step.verdict == Verdict::kKey) return step.input;
  }
  return std::nullopt;
}

void KeyDecoder::Consume(std::size_t count) {
  std::copy(bytes_.begin() + static_cast<std::ptrdiff_t>(count),
            bytes_.begin() + static_cast<std::ptrdiff_t>(byte_count_), bytes_.begin());
  byte_count_ -= count;
}

// Only a control sequence or a control string can fill the whole buffer, and by
// then it is too long to be a key. Keep just what the rest of it is judged by: the
// introducer, one byte standing for the body (a CSI of digits alone may still end
// in rxvt's '$'), and a last ESC that may be the start of ST.
void KeyDecoder::SqueezeOverlongSequence() {
  const auto body_begin = bytes_.begin() + 2;
  const auto body_end = bytes_.begin() + static_cast<std::ptrdiff_t>(byte_count_);
  const bool control_sequence = bytes_[1] == '[';
  const bool digits_only = std::all_of(body_begin, body_end, IsDigit);
  const bool ends_in_escape = bytes_[byte_count_ - 1] == kEscape;
  std::size_t kept = 2;
  bytes_[kept++] = control_sequence && digits_only ? '0' : '?';
  if (!control_sequence && ends_in_escape) bytes_[kept++] = kEscape;
  byte_count_ = kept;
}

void KeyDecoder::PushDecoded(DecodedInput input) {
  decoded_[(decoded_head_ + decoded_count_) % decoded_.size()] = input;
  ++decoded_count_;
  ++fresh_count_;
}

}  // namespace term
