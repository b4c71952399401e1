// The line to the caller's terminal, as the terminal machine needs it and no
// more: bytes in, bytes out, a descriptor to wait on, the window size when the
// line can tell, and the way to leave the terminal fit for whatever comes after
// us. A local terminal, a pipe pair and a socket are links; telnet is a link
// wrapped around another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace term {

struct TerminalSize {
  int columns = 80;
  int rows = 25;
  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

// What a read found: some bytes (perhaps none for now), or that the caller is gone.
struct ReadResult {
  std::size_t bytes = 0;
  bool hung_up = false;
};

// What the line noticed since it was last asked.
struct LineEvents {
  bool resized = false;    // the window changed size
  bool continued = false;  // the process went on after a stop; the shell had the terminal
  bool hung_up = false;    // SIGHUP: the caller is gone
};

class Link {
 public:
  virtual ~Link() = default;

  // Takes what has come, never waiting, at most into.size() bytes.
  virtual ReadResult Read(std::span<std::uint8_t> into) = 0;
  // Hands bytes to the line, never waiting: how many it took (perhaps 0 while
  // the line is full), or nothing once the caller is gone.
  virtual std::optional<std::size_t> Write(std::string_view bytes) = 0;
  // The descriptors to poll: readable input, room for output.
  virtual int InputDescriptor() const = 0;
  virtual int OutputDescriptor() const = 0;
  // The caller's window, when the line knows it.
  virtual std::optional<TerminalSize> Size() = 0;
  virtual LineEvents TakeEvents() { return {}; }
  // Bytes already taken from the line and waiting for Read, which a poll on
  // InputDescriptor cannot see (a telnet link decodes ahead).
  virtual bool HasBufferedInput() const { return false; }
  // Readable when something for TakeEvents has happened; -1 when nothing can.
  virtual int WakeDescriptor() const { return -1; }

  // The bytes that leave the caller's terminal as we found it (colours, cursor,
  // modes); sent on every way out, from a signal handler too, so kept ready:
  // `before` and `after` go out around a move of the cursor to the place
  // SetRestoreCursor gives, which follows every typed key and so is kept
  // apart, as the terminal's column and row (1-based; 0: no move).
  virtual void SetRestoreSequence(std::string_view before, std::string_view after) = 0;
  virtual void SetRestoreCursor(int column, int row) = 0;
  // Gives the line back: the restore sequence, then the line's own modes.
  virtual void Release() = 0;
};

}  // namespace term
