#include "term/input/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace term {
void PrintTo(const DecodedInput& input, std::ostream* out) {
  if (input.kind == DecodedInput::Kind::kBreak) {
    *out << "Ctrl-Break";
  } else {
    *out << "{" << int{input.key.character} << ", " << int{input.key.scan} << "}";
  }
}
}  // namespace term

namespace {

using namespace std::literals;
using term::DecodedInput;
using pc::Key;
using term::KeyDecoder;
using Inputs = std::vector<DecodedInput>;

constexpr std::uint64_t kWait = KeyDecoder::kEscapeWaitMs;

DecodedInput Typed(std::uint8_t character, std::uint8_t scan) { return {DecodedInput::Kind::kKey, {character, scan}}; }
DecodedInput Extended(std::uint8_t scan) { return Typed(0, scan); }
const DecodedInput kBreak{DecodedInput::Kind::kBreak, {}};
const DecodedInput kEsc = Typed(27, 1);

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char cell[4];
    std::snprintf(cell, sizeof cell, "%02X ", static_cast<unsigned char>(c));
    out += cell;
  }
  return out;
}

// Takes every input the decoder has ready at `now`.
void Drain(KeyDecoder& decoder, std::uint64_t now, Inputs& out) {
  while (const auto input = decoder.Next(now)) out.push_back(*input);
}

// Feeds bytes as a terminal backend would: no more than there is room for, taking
// the inputs after each read.
void FeedAll(KeyDecoder& decoder, std::string_view bytes, std::uint64_t now, Inputs& out) {
  while (!bytes.empty()) {
    const std::size_t room = decoder.Room();
    ASSERT_GT(room, 0u) << "the decoder stopped taking bytes";
    const std::string_view chunk = bytes.substr(0, room);
    decoder.Feed(AsBytes(chunk), now);
    bytes.remove_prefix(chunk.size());
    Drain(decoder, now, out);
  }
}

// All of `bytes` arrives at once, and then the wait passes.
Inputs DecodeAll(std::string_view bytes) {
  KeyDecoder decoder;
  Inputs out;
  FeedAll(decoder, bytes, 1000, out);
  Drain(decoder, 1000 + kWait, out);
  EXPECT_EQ(decoder.Room(), KeyDecoder::kBufferBytes) << "bytes left behind";
  return out;
}

struct Case {
  std::string_view bytes;
  Inputs expected;
};

void CheckCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE("input: " + Hex(c.bytes));
    EXPECT_EQ(DecodeAll(c.bytes), c.expected);
  }
}

TEST(KeyDecoderTest, CharactersAndControlBytes) {
  CheckCases({
      {"a", {Typed('a', 30)}},
      {"A", {Typed('A', 30)}},
      {" ", {Typed(' ', 57)}},
      {"1!", {Typed('1', 2), Typed('!', 2)}},
      {"~`", {Typed('~', 41), Typed('`', 41)}},
      {"\r", {Typed(13, 28)}},
      {"\x7F", {Typed(8, 14)}},
      {"\b", {Typed(8, 14)}},
      {"\t", {Typed(9, 15)}},
      {"\n", {Typed(10, 36)}},
      {"\0"sv, {Typed(0, 3)}},
      {"\x01\x1A", {Typed(1, 30), Typed(26, 44)}},
      {"\x13\x04\x06", {Typed(19, 31), Typed(4, 32), Typed(6, 33)}},
      {"\x1C\x1D\x1E\x1F", {Typed(28, 43), Typed(29, 27), Typed(30, 7), Typed(31, 12)}},
      {"\033", {kEsc}},
      // Ctrl-C is the break, wherever it falls.
      {"\x03", {kBreak}},
      {"a\x03" "b", {Typed('a', 30), kBreak, Typed('b', 48)}},
  });
}

TEST(KeyDecoderTest, Utf8CharactersBecomeCodePage437WithScanZero) {
  CheckCases({
      {"é", {Typed(0x82, 0)}},
      {"ß", {Typed(0xE1, 0)}},
      {"░▒", {Typed(0xB0, 0), Typed(0xB1, 0)}},
      {"⌂", {Typed(0x7F, 0)}},
      // Glyphs of the control codes are not keys: ← would be Esc, ♪ Enter, ☺ Ctrl-A.
      {"←♪☺▲x", {Typed('x', 45)}},
      {"a€b", {Typed('a', 30), Typed('b', 48)}},  // no euro sign in code page 437
      {"😀x", {Typed('x', 45)}},                    // four bytes, no glyph
      // Malformed: only the bytes that cannot be part of a character go.
      {"\xC3" "A", {Typed('A', 30)}},
      {"\xE2\x96" "a", {Typed('a', 30)}},
      {"\x80\xBF" "a", {Typed('a', 30)}},
      {"\xC0\xAF" "a", {Typed('a', 30)}},          // overlong '/'
      {"\xE0\x80\xAF\xF0\x80\x80\x83" "a", {Typed('a', 30)}},  // overlong '/' and 03h
      {"\xED\xA0\x80" "a", {Typed('a', 30)}},      // a surrogate
      {"\xF4\x90\x80\x80" "a", {Typed('a', 30)}},  // above 10FFFFh
      {"\xF5\xFF" "a", {Typed('a', 30)}},
      {"\xC3\033[A", {Extended(72)}},
      {"\xC3\x03", {kBreak}},
      {"\xE2\x96", {}},  // cut short and never finished
  });
}

TEST(KeyDecoderTest, ACodePage437TerminalSendsItsOwnBytes) {
  struct RawCase {
    std::string_view bytes;
    Inputs expected;
  };
  const std::vector<RawCase> cases = {
      {"\x82\xE1", {Typed(0x82, 0), Typed(0xE1, 0)}},  // é and ß as the PC holds them
      {"a\xFF" "b", {Typed('a', 30), Typed(0xFF, 0), Typed('b', 48)}},
      {"\xC3\xA9", {Typed(0xC3, 0), Typed(0xA9, 0)}},  // no UTF-8 reading here
      {"\033[A\x03", {Extended(72), kBreak}},          // sequences and the break as ever
      {"\033\xE1x", {Typed('x', 45)}},                 // Alt with a non-ASCII key is no key
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE("input: " + Hex(c.bytes));
    KeyDecoder decoder(KeyDecoder::TextInput::kCp437);
    Inputs out;
    FeedAll(decoder, c.bytes, 1000, out);
    Drain(decoder, 1000 + kWait, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(KeyDecoderTest, CursorAndEditingKeysInBothCursorModes) {
  CheckCases({
      {"\033[A\033OA", {Extended(72), Extended(72)}},
      {"\033[B\033OB", {Extended(80), Extended(80)}},
      {"\033[C\033OC", {Extended(77), Extended(77)}},
      {"\033[D\033OD", {Extended(75), Extended(75)}},
      {"\033[H\033OH\033[1~\033[7~", {Extended(71), Extended(71), Extended(71), Extended(71)}},
      {"\033[F\033OF\033[4~\033[8~", {Extended(79), Extended(79), Extended(79), Extended(79)}},
      {"\033[2~\033[3~\033[5~\033[6~", {Extended(82), Extended(83), Extended(73), Extended(81)}},
      {"\033[Z", {Extended(15)}},
      {"\033OM", {Typed(13, 28)}},
      {"\033[E\033OE", {}},  // keypad 5: enhanced service only
      // A BBS terminal's End, PgUp, PgDn and Ins; its Backspace is ^H or DEL.
      {"\033[K\033[V\033[U\033[@", {Extended(79), Extended(73), Extended(81), Extended(82)}},
      {"\b\x7f", {Typed(8, 14), Typed(8, 14)}},
  });
}

TEST(KeyDecoderTest, FunctionKeysInEveryForm) {
  CheckCases({
      {"\033OP\033OQ\033OR\033OS", {Extended(59), Extended(60), Extended(61), Extended(62)}},
      {"\033[11~\033[12~\033[13~\033[14~", {Extended(59), Extended(60), Extended(61), Extended(62)}},
      {"\033[[A\033[[B\033[[C\033[[D\033[[E",
       {Extended(59), Extended(60), Extended(61), Extended(62), Extended(63)}},
      {"\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
       {Extended(63), Extended(64), Extended(65), Extended(66), Extended(67), Extended(68)}},
      {"\033[23~\033[24~\033[23;2~\033[24;5~", {}},  // F11, F12: enhanced service only
      {"\033[25~\033[29~\033[34~", {Extended(84), Extended(87), Extended(91)}},  // Linux console Shift+Fn
  });
}

TEST(KeyDecoderTest, ModifierParameterPicksTheBiosColumn) {
  CheckCases({
      {"\033[1;2A\033[1;2H\033[3;2~", {Extended(72), Extended(71), Extended(83)}},  // Shift leaves grey keys alone
      {"\033[1;5D\033[1;5C\033[1;5H\033[1;5F", {Extended(115), Extended(116), Extended(119), Extended(117)}},
      {"\033[5;5~\033[6;5~", {Extended(132), Extended(118)}},
      {"\033[1;5A\033[1;5B\033[2;5~\033[3;5~", {}},  // Ctrl+Up/Down/Ins/Del: enhanced only
      {"\033[1;3A\033[1;3H\033[5;3~", {}},          // Alt+grey keys: enhanced only
      {"\033[1;2P\033[1;5Q\033[1;3S", {Extended(84), Extended(95), Extended(107)}},
      {"\033[15;2~\033[21;5~\033[17;3~", {Extended(88), Extended(103), Extended(109)}},
      // More than one modifier: Alt over Ctrl over Shift.
      {"\033[1;6C\033[1;7P\033[1;8P\033[1;4A", {Extended(116), Extended(104), Extended(104)}},
      // Meta and kitty's extra bits are not PC modifiers.
      {"\033[1;13C\033[1;9C", {Extended(116)}},
      // Modified F3, both forms; a cursor position report is none.
      {"\033[1;2R\033[1;5R\033[13;3~", {Extended(86), Extended(96), Extended(106)}},
      {"\033[1;1R\033[24;80R\033[5;2R\033[?1;2R", {}},
      // rxvt spellings.
      {"\033[a\033[d\033Ob\033Oc", {Extended(72), Extended(75), Extended(116)}},  // Ctrl+Down: enhanced only
      {"\033[7$\033[5^\033[2$", {Extended(71), Extended(132), Extended(82)}},
      // Keys reported by code: Ghostty's Ctrl+Enter, Shift+Enter and Ctrl+Tab; kitty.
      {"\033[27;5;13~\033[27;2;13~\033[27;5;9~", {Typed(10, 28), Typed(13, 28)}},
      {"\033[13u\033[9;2u\033[127;5u\033[97;5u", {Typed(13, 28), Extended(15), Typed(127, 14)}},
  });
}

TEST(KeyDecoderTest, EscapePrefixIsAlt) {
  CheckCases({
      {"\033a\033A\033z", {Extended(30), Extended(30), Extended(44)}},
      {"\0331\0330\033-\033=", {Extended(120), Extended(129), Extended(130), Extended(131)}},
      {"\033!\033+", {Extended(120), Extended(131)}},  // Alt+Shift+1 is Alt+1
      {"\033 ", {Typed(' ', 57)}},
      {"\033,\033[\033;\033`", {}},  // Alt+punctuation: enhanced only
      // Introducers that nothing follows in time are Alt with the character.
      {"\033O", {Extended(24)}},
      {"\033P", {Extended(25)}},
      {"\033_", {Extended(130)}},
      {"\033]", {}},
      // Alt with control keys and with characters the US keyboard lacks.
      {"\033\t\033\x7F\033\r\033\x01", {}},
      {"\033éx", {Typed('x', 45)}},
      {"\033\x03", {kBreak}},
      // Two ESCs are two Esc keys, and an ESC before a sequence is one on its own.
      {"\033\033", {kEsc, kEsc}},
      {"\033\033[A", {kEsc, Extended(72)}},
      // An introducer broken off by a byte that cannot follow it.
      {"\033O\x01", {Extended(24), Typed(1, 30)}},
  });
}

TEST(KeyDecoderTest, RepliesAndUnknownSequencesAreDroppedWhole) {
  CheckCases({
      {"\033[?62;22c" "x", {Typed('x', 45)}},                         // device attributes
      {"\033[=1;2c\033[>0;95;0c", {}},                                // DA1 from a BBS terminal, DA2
      {"\033[=67;84;101;114;109;1;326c" "x", {Typed('x', 45)}},       // CTerm's DA1
      {"\033[24;80R\033[25;132R", {}},                                 // cursor position reports
      {"\033[?2026;2$y" "x", {Typed('x', 45)}},                       // DECRQM reply
      {"\033]4;1;rgb:0000/0000/aaaa\a" "x", {Typed('x', 45)}},        // palette reply, BEL
      {"\033]4;1;rgb:00/00/aa\033\\" "x", {Typed('x', 45)}},          // ... ST
      {"\033P1$r0;1m\033\\\033_Gi=1;OK\033\\x", {Typed('x', 45)}},    // DCS, APC
      {"\033[200~\033[201~\033[1 q\033[1;5:3A\033[x\033[99~\033[1;A\033[;5A\033[2;5;~", {}},  // unknown
      {"\033[?1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30c", {}},
  });
}

TEST(KeyDecoderTest, BrokenSequencesGiveUpTheirLastByte) {
  CheckCases({
      {"\033[1\x03", {kBreak}},
      {"\033[1;5\033[B", {Extended(80)}},
      {"\033[12é", {Typed(0x82, 0)}},
      {"\033[\x7F", {Typed(8, 14)}},
      {"\033]0;title\033[A", {Extended(72)}},  // an ESC that is not ST ends the string
      {"\033]0;title\x03", {kBreak}},
      {"\033]0;title\r", {Typed(13, 28)}},
      {"\033[[\r", {Typed(13, 28)}},
      {"\033[1;5", {}},  // cut short and never finished
      {"\033]0;ti", {}},
  });
}

TEST(KeyDecoderTest, SequencesLongerThanTheBufferAreSkippedToTheirEnd) {
  for (std::size_t body = KeyDecoder::kBufferBytes - 8; body <= KeyDecoder::kBufferBytes + 8; ++body) {
    for (std::size_t times : {1, 3}) {
      const std::size_t length = body * times;
      CheckCases({
          {"\033]" + std::string(length, 'o') + "\033\\x", {Typed('x', 45)}},
          {"\033]" + std::string(length, 'o') + "\ax", {Typed('x', 45)}},
          {"\033P" + std::string(length, 'o') + "\033[Ax", {Extended(72), Typed('x', 45)}},
          {"\033[" + std::string(length, '1') + "~x", {Typed('x', 45)}},
          {"\033[" + std::string(length, '1') + "$x", {Typed('x', 45)}},
          {"\033[" + std::string(length, ';') + "Ax", {Typed('x', 45)}},
          {"\033[?" + std::string(length, ' ') + "qx", {Typed('x', 45)}},
      });
    }
  }
}

// --- Timing

TEST(KeyDecoderTimingTest, LoneEscapeWaitsItsFullTime) {
  KeyDecoder decoder;
  decoder.Feed(AsBytes("\033"), 500);
  EXPECT_EQ(decoder.MsUntilTimeout(500), kWait);
  EXPECT_EQ(decoder.Next(500), std::nullopt);
  EXPECT_EQ(decoder.Next(500 + kWait - 1), std::nullopt);
  EXPECT_EQ(decoder.MsUntilTimeout(500 + kWait - 1), 1u);
  EXPECT_EQ(decoder.Next(500 + kWait), kEsc);
  EXPECT_EQ(decoder.Next(500 + kWait), std::nullopt);
  EXPECT_EQ(decoder.MsUntilTimeout(500 + kWait), std::nullopt);
}

TEST(KeyDecoderTimingTest, SequenceSplitAcrossReadsWithinTheWait) {
  KeyDecoder decoder;
  decoder.Feed(AsBytes("\033"), 0);
  EXPECT_EQ(decoder.Next(kWait - 1), std::nullopt);
  decoder.Feed(AsBytes("["), kWait - 1);
  EXPECT_EQ(decoder.Next(kWait - 1), std::nullopt);
  // The wait runs from the newest byte, so a slow sequence still holds together.
  EXPECT_EQ(decoder.MsUntilTimeout(kWait + 10), kWait - 11);
  EXPECT_EQ(decoder.Next(2 * kWait - 2), std::nullopt);
  decoder.Feed(AsBytes("1;5C"), 2 * kWait - 2);
  EXPECT_EQ(decoder.Next(2 * kWait - 2), Extended(116));
  EXPECT_EQ(decoder.MsUntilTimeout(2 * kWait - 2), std::nullopt);
}

TEST(KeyDecoderTimingTest, BytesAfterAPauseDoNotJoinTheEscape) {
  // Nobody asked for keys during the pause: the ESC still stands alone.
  KeyDecoder decoder;
  Inputs out;
  decoder.Feed(AsBytes("\033"), 0);
  decoder.Feed(AsBytes("[A"), kWait);
  decoder.Feed(AsBytes("\033O"), 10 * kWait);
  decoder.Feed(AsBytes("P"), 12 * kWait);
  decoder.Feed({}, 20 * kWait);  // a read that found nothing
  EXPECT_EQ(decoder.MsUntilTimeout(20 * kWait), 0u);
  Drain(decoder, 20 * kWait, out);
  EXPECT_EQ(out, (Inputs{kEsc, Typed('[', 26), Typed('A', 30), Extended(24), Typed('P', 25)}));
}

TEST(KeyDecoderTimingTest, TimedOutSequenceIsDroppedAndLaterBytesStandAlone) {
  KeyDecoder decoder;
  Inputs out;
  decoder.Feed(AsBytes("\033[1;5"), 0);
  Drain(decoder, kWait, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.Room(), KeyDecoder::kBufferBytes);
  decoder.Feed(AsBytes("A"), kWait + 1);
  Drain(decoder, kWait + 1, out);
  EXPECT_EQ(out, (Inputs{Typed('A', 30)}));
}

TEST(KeyDecoderTimingTest, CompletedKeysDoNotWaitForWhatFollows) {
  KeyDecoder decoder;
  decoder.Feed(AsBytes("\033[Ax\033[B\033"), 0);
  EXPECT_EQ(decoder.MsUntilTimeout(0), 0u);
  EXPECT_EQ(decoder.Next(0), Extended(72));
  EXPECT_EQ(decoder.Next(0), Typed('x', 45));
  EXPECT_EQ(decoder.Next(0), Extended(80));
  EXPECT_EQ(decoder.Next(0), std::nullopt);
  EXPECT_EQ(decoder.MsUntilTimeout(0), kWait);
  decoder.Feed(AsBytes("b"), 1);
  EXPECT_EQ(decoder.Next(1), Extended(48));  // Alt+B: the ESC was a prefix after all
  EXPECT_EQ(decoder.MsUntilTimeout(1), std::nullopt);
}

// --- The type-ahead: the decoder's queue read as the keyboard's

// Every key DecodeTyped left in the queue, oldest first.
std::vector<Key> TakeAll(KeyDecoder& decoder) {
  std::vector<Key> keys;
  while (const auto key = decoder.TakeKey()) keys.push_back(*key);
  return keys;
}

bool SameCharacters(const std::vector<Key>& keys, std::string_view text) {
  if (keys.size() != text.size()) return false;
  for (std::size_t at = 0; at < keys.size(); ++at) {
    if (keys[at].character != static_cast<std::uint8_t>(text[at])) return false;
  }
  return true;
}

TEST(KeyDecoderTypeAheadTest, APasteWaitsInOrderAndTakesTheRoomOfTheBytesToCome) {
  KeyDecoder decoder;
  std::string paste;
  for (int at = 0; at < 200; ++at) paste += static_cast<char>('a' + at % 26);
  decoder.Feed(AsBytes(paste), 0);
  const KeyDecoder::Typed typed = decoder.DecodeTyped(0);
  EXPECT_EQ(typed.inputs, 200u);
  EXPECT_FALSE(typed.broke);
  EXPECT_EQ(decoder.Room(), KeyDecoder::kBufferBytes - 200);
  // Keys that wait for the program are no reason to wake: a wait would spin.
  EXPECT_EQ(decoder.MsUntilTimeout(0), std::nullopt);
  EXPECT_EQ(decoder.DecodeTyped(1).inputs, 0u) << "each input is told of once";
  EXPECT_TRUE(SameCharacters(TakeAll(decoder), paste));
  EXPECT_EQ(decoder.Room(), KeyDecoder::kBufferBytes);
}

struct BreakCase {
  std::string bytes;
  std::string keys_after;  // what is left for the program
};

TEST(KeyDecoderTypeAheadTest, ACtrlCThrowsAwayTheKeysBeforeItAndIsToldAtOnce) {
  const BreakCase cases[] = {
      {std::string(40, 'k') + "\x03", ""},
      {"abc\x03xy", "xy"},
      {"a\x03" "b\x03" "c", "c"},
      {"\x1b[A\x1b\x03z", "z"},  // ESC Ctrl-C is a break too
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(Hex(c.bytes));
    KeyDecoder decoder;
    decoder.Feed(AsBytes(c.bytes), 0);
    EXPECT_TRUE(decoder.DecodeTyped(0).broke);
    EXPECT_TRUE(SameCharacters(TakeAll(decoder), c.keys_after));
    EXPECT_FALSE(decoder.DecodeTyped(0).broke) << "a break is told once";
  }
}

TEST(KeyDecoderTypeAheadTest, KeysAPauseDecodedShareTheQueueAndABreakBehindThemEmptiesIt) {
  KeyDecoder decoder;
  decoder.Feed(AsBytes("x\x1b"), 0);
  // After the pause the ESC stood alone: decoded as the bytes behind it came.
  decoder.Feed(AsBytes("y"), kWait);
  KeyDecoder::Typed typed = decoder.DecodeTyped(kWait);
  EXPECT_EQ(typed.inputs, 3u);
  EXPECT_FALSE(typed.broke);
  EXPECT_EQ(TakeAll(decoder), (std::vector<Key>{Typed('x', 45).key, kEsc.key, Typed('y', 21).key}));
  decoder.Feed(AsBytes("p\x1b"), 2 * kWait);
  decoder.Feed(AsBytes("\x03q"), 4 * kWait);
  typed = decoder.DecodeTyped(4 * kWait);
  EXPECT_EQ(typed.inputs, 4u);
  EXPECT_TRUE(typed.broke);
  EXPECT_EQ(TakeAll(decoder), (std::vector<Key>{Typed('q', 16).key}));
}

TEST(KeyDecoderTypeAheadTest, KeysWaitingInTheQueueDoNotMakeASequenceTooLong) {
  KeyDecoder decoder;
  const std::string paste(KeyDecoder::kBufferBytes - 5, 'k');
  decoder.Feed(AsBytes(paste), 0);
  decoder.DecodeTyped(0);
  // Ctrl+Right, all but its last byte: the buffer is full, the sequence short.
  decoder.Feed(AsBytes("\x1b[1;5"), 1);
  EXPECT_EQ(decoder.Room(), 0u);
  EXPECT_EQ(decoder.DecodeTyped(1).inputs, 0u);
  EXPECT_EQ(TakeAll(decoder).size(), paste.size());
  decoder.Feed(AsBytes("C"), 2);
  EXPECT_EQ(decoder.DecodeTyped(2).inputs, 1u);
  EXPECT_EQ(TakeAll(decoder), (std::vector<Key>{Extended(116).key}));
}

// --- The reference chart

struct BiosEntry {
  int ascii = 0;
  int scan = 0;
  bool enhanced_only = false;
};

struct Chart {
  std::map<std::string, BiosEntry> bios;  // section 1, by every name a line gives
  std::map<int, BiosEntry> characters;    // section 1's "Char HH" lines
  struct TerminalKey {
    std::string name;
    std::string normal, app;
  };
  std::vector<TerminalKey> terminal;  // section 2
};

std::string Trim(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  const auto end = text.find_last_not_of(' ');
  return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin, end - begin + 1));
}

std::string BytesFromHex(std::string_view hex) {
  std::istringstream in{std::string(hex)};
  std::string bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes += static_cast<char>(value);
  return bytes;
}

std::string Between(const std::string& line, std::string_view open, std::string_view close) {
  const auto begin = line.find(open);
  if (begin == std::string::npos) return {};
  const auto end = line.find(close, begin + open.size());
  return line.substr(begin + open.size(), end - begin - open.size());
}

// Names in section 1 read "Ctrl+2 (Ctrl+@)"; in section 2 "Ctrl+Space / Ctrl+@ / Ctrl+2".
std::vector<std::string> BiosNames(const std::string& name) {
  const auto paren = name.find(" (");
  if (paren == std::string::npos) return {name};
  return {name.substr(0, paren), Between(name, " (", ")")};
}

std::vector<std::string> TerminalNames(const std::string& name) {
  std::vector<std::string> names;
  std::string_view rest = name;
  while (true) {
    const auto slash = rest.find(" / ");
    names.push_back(Trim(rest.substr(0, slash)));
    if (slash == std::string_view::npos) return names;
    rest.remove_prefix(slash + 3);
  }
}

std::optional<Chart> ReadChart() {
  const auto path = std::filesystem::path(PLOVENDARQUISTREL_TEST_DATA_DIR) / "pc-keys.txt";
  std::ifstream file(path);
  if (!file) return std::nullopt;
  Chart chart;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (const auto at = line.find(": ascii="); at != std::string::npos) {
      BiosEntry entry;
      std::sscanf(line.c_str() + at, ": ascii=%d scan=%d", &entry.ascii, &entry.scan);
      entry.enhanced_only = line.find("10h-only", at) != std::string::npos;
      const std::string name = line.substr(0, at);
      if (name.starts_with("Char ")) {
        chart.characters[std::stoi(name.substr(5), nullptr, 16)] = entry;
      } else {
        for (const std::string& alias : BiosNames(name)) chart.bios.emplace(alias, entry);
      }
    } else if (const auto at = line.find(": normal=<"); at != std::string::npos) {
      chart.terminal.push_back(
          {line.substr(0, at), BytesFromHex(Between(line, "normal=<", ">")), BytesFromHex(Between(line, "app=<", ">"))});
    }
  }
  return chart;
}

// The bytes a terminal sends for more than one key, and the key each is read as.
const std::map<std::string, std::string> kSharedBytes = {
    {"\b", "Backspace"}, {"\t", "Tab"}, {"\r", "Enter"}, {"\033", "Esc"},
};

TEST(KeyDecoderChartTest, EveryTerminalKeyDecodesToItsBiosKeystroke) {
  const auto chart = ReadChart();
  ASSERT_TRUE(chart.has_value()) << "pc-keys.txt not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  int checked = 0;
  int dropped = 0;
  for (const auto& key : chart->terminal) {
    std::optional<BiosEntry> entry;
    for (const std::string& name : TerminalNames(key.name)) {
      if (const auto found = chart->bios.find(name); found != chart->bios.end()) {
        entry = found->second;
        break;
      }
    }
    if (!entry) continue;  // e.g. Shift+Up, which the BIOS chart does not list
    for (const std::string& bytes : {key.normal, key.app}) {
      SCOPED_TRACE(key.name + ": " + Hex(bytes));
      Inputs expected;
      if (bytes == "\x03") {
        expected = {kBreak};
      } else if (const auto shared = kSharedBytes.find(bytes); shared != kSharedBytes.end()) {
        const BiosEntry& reading = chart->bios.at(shared->second);
        expected = {Typed(static_cast<std::uint8_t>(reading.ascii), static_cast<std::uint8_t>(reading.scan))};
      } else if (!entry->enhanced_only) {
        expected = {Typed(static_cast<std::uint8_t>(entry->ascii), static_cast<std::uint8_t>(entry->scan))};
      }
      EXPECT_EQ(DecodeAll(bytes), expected);
      ++checked;
      if (expected.empty()) ++dropped;
    }
  }
  // Most of section 2 has a BIOS entry; a parse that found little proves nothing.
  EXPECT_GT(checked, 200);
  EXPECT_GT(dropped, 20);
}

TEST(KeyDecoderChartTest, EveryPrintableCharacterHasItsUsScanCode) {
  const auto chart = ReadChart();
  ASSERT_TRUE(chart.has_value()) << "pc-keys.txt not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  ASSERT_EQ(chart->characters.size(), 0x7Fu - 0x20u);
  for (const auto& [byte, entry] : chart->characters) {
    const std::string bytes(1, static_cast<char>(byte));
    SCOPED_TRACE("input: " + Hex(bytes));
    EXPECT_EQ(DecodeAll(bytes), Inputs{Typed(static_cast<std::uint8_t>(entry.ascii), static_cast<std::uint8_t>(entry.scan))});
  }
}

TEST(KeyDecoderChartTest, AltWithCharacterKeysFollowsTheChart) {
  const auto chart = ReadChart();
  ASSERT_TRUE(chart.has_value()) << "pc-keys.txt not found in " PLOVENDARQUISTREL_TEST_DATA_DIR;
  int checked = 0;
  for (const auto& [name, entry] : chart->bios) {
    // "Alt+a" style names with one character; letters are named in capitals.
    if (!name.starts_with("Alt+") || name.size() != 5) continue;
    const char character = static_cast<char>(std::tolower(static_cast<unsigned char>(name[4])));
    const std::string bytes = "\033"s + character;
    SCOPED_TRACE(name + ": " + Hex(bytes));
    const Inputs expected = entry.enhanced_only ? Inputs{} : Inputs{Extended(static_cast<std::uint8_t>(entry.scan))};
    EXPECT_EQ(DecodeAll(bytes), expected);
    ++checked;
  }
  EXPECT_EQ(checked, 26 + 12 + 9);
}

// --- Random input

// A control sequence that can never be a key (it carries a private marker), or a
// control string, for planting in random bytes.
std::string RandomReply(std::mt19937& random) {
  auto pick = [&random](std::string_view from) { return from[random() % from.size()]; };
  std::string reply;
  if (random() % 2 == 0) {
    reply = "\033[";
    reply += pick("<=>?");
    for (unsigned n = random() % 12; n > 0; --n) reply += pick("0123456789;:<=>?");
    for (unsigned n = random() % 3; n > 0; --n) reply += static_cast<char>(0x20 + random() % 0x10);
    reply += static_cast<char>(0x40 + random() % 0x3F);
  } else {
    reply = "\033";
    reply += pick("]P_");
    for (unsigned n = random() % 40; n > 0; --n) reply += static_cast<char>(0x20 + random() % 0x5F);
    reply += random() % 2 == 0 ? "\a" : "\033\\";
  }
  return reply;
}

TEST(KeyDecoderFuzzTest, RandomBytesNeverLeakRepliesAndAlwaysDrain) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 300; ++round) {
    KeyDecoder decoder;
    std::uint64_t now = 0;
    Inputs out;
    for (int piece = 0; piece < 40; ++piece) {
      if (random() % 3 == 0) {
        // A reply arrives byte by byte, with less than the wait between bytes,
        // either after a pause or right on the heels of the random bytes. Then its
        // ESC and the byte after it may still finish what came before (ESC P ESC
        // is Alt+P only once the next byte shows the ESC is no ST).
        const bool after_pause = random() % 2 == 0;
        if (after_pause) {
          now += kWait;
          Drain(decoder, now, out);
        }
        const std::size_t first_own_byte = after_pause ? 0 : 2;
        const std::string reply = RandomReply(random);
        SCOPED_TRACE("reply: " + Hex(reply));
        for (std::size_t i = 0; i < reply.size(); ++i) {
          ASSERT_GT(decoder.Room(), 0u);
          decoder.Feed(AsBytes(std::string_view(reply).substr(i, 1)), now);
          const std::size_t before = out.size();
          Drain(decoder, now, out);
          if (i >= first_own_byte) {
            EXPECT_EQ(out.size(), before) << "an input from inside, at byte " << i;
          }
          now += random() % kWait;
        }
      } else {
        std::string junk(random() % 300, '\0');
        for (char& c : junk) c = static_cast<char>(random() % 4 == 0 ? 0x1B : random() % 256);
        FeedAll(decoder, junk, now, out);
        now += random() % (2 * kWait);
      }
    }
    Drain(decoder, now + kWait, out);
    EXPECT_EQ(decoder.Room(), KeyDecoder::kBufferBytes);
    EXPECT_EQ(decoder.MsUntilTimeout(now + kWait), std::nullopt);
  }
}

}  // namespace
