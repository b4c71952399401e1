// The drop file a bulletin-board system writes for the door it starts: who is
// calling, on which node, over which link, for how long, and whether the
// caller's terminal takes ANSI colour.
//
// Boards write these files loosely and each a little differently, so every
// field is a hint: LF, CR LF or bare CR line ends, a Ctrl-Z (1Ah) at the end,
// spaces around values, lines missing at the end, numbers padded ("    2225.00"),
// fractional, negative or far out of range. The reader takes what it can,
// clamps numbers into sane ranges and refuses only a file it cannot trust, with
// one line that says why.
//
// Lines each kind must have (a refusal names the first one missing or not a
// number); every later line is optional:
//   DOOR32.SYS    1 comm type (0, 1 or 2), 2 handle, 9 time left
//   DOOR.SYS      1 COM port ("COMn:", to tell it from the DoorWay form that
//                 starts with the caller's name), 18 seconds left, or failing
//                 that 19 minutes left
//   DORINFO#.DEF  12 minutes left
//   CHAIN.TXT     16 seconds left
// Time left is the one limit a sysop relies on, so a file that does not state
// it is refused rather than given a guess; every field before it is then there.
//
// Parsing is pure (a name and bytes in, a value out, no heap); reading the file
// from disk is a separate call, so the parser can be fed any bytes by tests and
// a fuzzer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/fixed_string.h"

namespace door {

inline constexpr std::size_t kCallerNameCapacity = 63;
inline constexpr std::size_t kRefusalCapacity = 255;
// Larger than any drop file a board writes (DOOR.SYS, the longest, is about
// 52 short lines); a larger file is not a drop file.
inline constexpr std::size_t kMaxDropFileBytes = 8192;
// Stated node numbers are clamped into 1..kMaxNode; 0 means the file names none.
inline constexpr int kMaxNode = 999;
// Synchronet caps a caller's time at 32767 s and ENiGMA½ always writes 546
// minutes (32760 s): a value at or near the cap means "no real limit".
inline constexpr int kMaxSecondsLeft = 32767;

// Text the reader keeps: what does not fit is dropped from the end.
using CallerName = console::FixedString<kCallerNameCapacity>;
// One human-readable line, beginning with the file's name.
using Refusal = console::FixedString<kRefusalCapacity>;

enum class DropFileKind : std::uint8_t {
  kDoor32Sys,  // DOOR32.SYS
  kDoorSys,    // DOOR.SYS (the GAP form and the 52-line one)
  kDorInfo,    // DORINFO#.DEF, # = node: DORINFO1.DEF, DORINFOA.DEF, DORINFO0.DEF ...
  kChainTxt,   // CHAIN.TXT
};

// DOOR32.SYS line 1. Only DOOR32.SYS names a link; the other kinds come from
// DOS boards whose COM port lines mean nothing on Linux (ENiGMA½ and Magicka
// always write COM1), so for them the link is local: standard input and output.
enum class CommType : std::uint8_t {
  kLocal = 0,   // standard input and output (WWIV and Mystic on Linux: always, even with a socket in line 2)
  kSerial = 1,  // a serial handle
  kTelnet = 2,  // an inherited socket; with handle -1 (ENiGMA½) nothing is shared
};

struct DropFile {
  DropFileKind kind = DropFileKind::kDoor32Sys;
  CommType comm_type = CommType::kLocal;
  int comm_handle = -1;  // the socket or serial handle; -1 for none (any negative value)
  int node = 0;          // 1..kMaxNode, or 0 when the file names none (CHAIN.TXT)
  // Where the file holds only one name (DORINFO#.DEF), or leaves one empty,
  // both carry the same. Control characters become '?', so a name can go
  // into a log line as it is; other bytes are kept (code page 437).
  CallerName alias;
  CallerName real_name;
  int seconds_left = kMaxSecondsLeft;  // 0..kMaxSecondsLeft
  // An unstated or unreadable graphics field counts as ANSI: a caller of an art
  // group's board without ANSI would see nothing of it anyway.
  bool ansi = true;
};

struct DropFileResult {
  DropFile file;
  Refusal refusal;  // empty when the file was read
  bool ok() const { return refusal.empty(); }
};

// The kind of drop file a path names, from its base name in any letter case.
std::optional<DropFileKind> DropFileKindForName(std::string_view path);

// Reads a drop file's bytes; `path` names its kind (see DropFileKindForName)
// and starts a refusal's line. Never looks outside `bytes`.
DropFileResult ParseDropFile(std::string_view path, std::span<const std::uint8_t> bytes);

// A whole drop file in memory, without the heap.
struct DropFileBuffer {
  std::array<std::uint8_t, kMaxDropFileBytes> bytes{};
  std::size_t size = 0;
  std::span<const std::uint8_t> view() const { return {bytes.data(), size}; }
};

// Reads the file at `path` into `buffer`. The refusal is empty on success and
// otherwise says why (the system's reason, or that it is too large).
Refusal ReadDropFileBytes(const char* path, DropFileBuffer& buffer);

// ReadDropFileBytes, then ParseDropFile.
DropFileResult LoadDropFile(const char* path, DropFileBuffer& buffer);

}  // namespace door
