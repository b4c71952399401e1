// The emulated PC: the one owner of text memory, the cursor, the DAC, the keyboard
// buffer, the clock and the files that the program sees. Everything above this
// layer talks to a Machine; a backend decides how the outside world views and
// feeds it (an in-memory one for tests, a terminal one for people).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pc/dac_table.h"
#include "pc/file_system.h"

namespace pc {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr std::size_t kCellBytes = 2;  // character, attribute
inline constexpr std::size_t kRowBytes = kColumns * kCellBytes;
inline constexpr std::size_t kTextBytes = kRowBytes * kRows;  // 4000

// Colour text memory as at B800:0000: per cell a character byte, then an attribute
// byte (bits 0..3 foreground, 4..6 background, 7 blink).
using TextMemory = std::array<std::uint8_t, kTextBytes>;

inline constexpr std::size_t CellOffset(int column, int row) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)) * kCellBytes;
}

// The columns of a row written since the view last looked, first..last (1-based);
// none while first is 0. Lets a view cost what changed, not a walk of the screen.
struct RowChange {
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  constexpr void Add(int from, int to) {
    if (first == 0 || from < first) first = static_cast<std::uint8_t>(from);
    if (to > last) last = static_cast<std::uint8_t>(to);
  }
};
using ChangedRows = std::array<RowChange, kRows>;

// A keystroke as the keyboard BIOS stores it: character code and scan code.
// Extended keys have character 0.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  friend constexpr bool operator==(Key, Key) = default;
};

// A ring of keystrokes that holds Capacity of them.
template <std::size_t Capacity>
class KeyRing {
 public:
  static constexpr std::size_t kCapacity = Capacity;
  bool Empty() const { return head_ == tail_; }
  bool Full() const { return Next(tail_) == head_; }
  std::size_t Size() const { return (tail_ + Capacity + 1 - head_) % (Capacity + 1); }
  bool Push(Key key) {
    if (Full()) return false;
    ring_[tail_] = key;
    tail_ = Next(tail_);
    return true;
  }
  Key Pop() {
    const Key key = ring_[head_];
    head_ = Next(head_);
    return key;
  }
  void Clear() { head_ = tail_ = 0; }

 private:
  static std::size_t Next(std::size_t i) { return (i + 1) % (Capacity + 1); }
  std::array<Key, Capacity + 1> ring_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
};

// The BIOS type-ahead buffer: a ring of 16 words that holds 15 keystrokes.
using KeyBuffer = KeyRing<15>;

// Thrown by Exit to unwind the session to whoever runs it; carries the exit
// code, and whether the caller's line dropped (the modem lost its carrier),
// rather than the program ending itself.
struct ProcessEnd {
  int exit_code;
  bool carrier_lost = false;
};

// The control bytes the teletype acts on; every other byte is a glyph.
namespace teletype {
inline constexpr std::uint8_t kBell = 0x07;
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;
}  // namespace teletype

// Cursor shape values: start scan line in the high byte (bit 5 hides the cursor),
// end scan line in the low byte.
inline constexpr std::uint16_t kCursorHiddenBit = 0x2000;
// What the BIOS sets for 80x25 colour text: an underline in lines 6 and 7.
inline constexpr std::uint16_t kBootCursorShape = 0x0607;

class Machine {
 public:
  explicit Machine(FileSystem& files);
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- Video: state lives here; the view reads it when the machine waits.
  const TextMemory& Text() const { return text_; }
  // Writing a cell, the whole screen, or a block from the start of text memory.
  void PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute);
  void FillText(std::uint8_t character, std::uint8_t attribute);
  void CopyToText(std::span<const std::uint8_t> bytes);
  // What was written since the last call, row by row; forgets it.
  ChangedRows TakeChangedRows();
  // The same, kept: what the next TakeChangedRows will give.
  const ChangedRows& ChangedSoFar() const { return changed_; }
  int CursorColumn() const { return cursor_column_; }
  int CursorRow() const { return cursor_row_; }
  void SetCursor(int column, int row);  // 1-based; off-screen positions are ignored
  std::uint16_t CursorShape() const { return cursor_shape_; }
  void SetCursorShape(std::uint16_t shape) { cursor_shape_ = shape; }
  bool IsCursorHidden() const { return (cursor_shape_ & kCursorHiddenBit) != 0; }
  // The DAC's block read and block write of all 256 registers. Writes keep 6 bits.
  void ReadDac(DacTable& out) const { out = dac_; }
  void WriteDac(const DacTable& table);  // then DacWritten() with the text colours it changed
  const DacTable& Dac() const { return dac_; }
  // The video BIOS scroll: rows 2..25 move up one, row 25 becomes spaces.
  void ScrollUp(std::uint8_t blank_attribute);
  // One byte through the teletype: BEL beeps, BS steps back within the row, CR
  // and LF move the cursor, any other byte lands at the cursor, which moves on,
  // wrapping past column 80 and scrolling at the bottom. With an attribute the
  // cell and a scrolled-in row take it; without, the cell keeps its own and the
  // new row takes the one at the bottom right. The view is left to the caller.
  void Teletype(std::uint8_t byte, std::optional<std::uint8_t> attribute = std::nullopt);

  // The speaker's beep for BEL. A view brings itself up to date whenever the
  // machine waits (a key, the clock, the beep) and at the end, so the console
  // operations between two waits reach the caller as one frame.
  virtual void Beep() {}

  // --- Keyboard: the BIOS buffer, fed by the backend.
  // True while a keystroke waits; never blocks, never removes it.
  bool KeyAvailable();
  // The same look, made between two passes of a palette fade: the caller
  // promises that, if no key waits, it changes only the DAC before its next
  // wait of pass_ms has ended. Nothing can show meanwhile, so a machine may
  // answer the look when that wait ends, from what had come by the look's
  // own moment.
  bool KeyAvailableBeforePalettePass(unsigned pass_ms);
  // Blocks until a keystroke waits or Ctrl-Break has been pressed.
  void AwaitKeyOrBreak();
  // Removes the oldest keystroke; only after KeyAvailable() said yes.
  Key TakeKey() { return keys_.Pop(); }
  void FlushKeys() { keys_.Clear(); }
  bool BreakPending() const { return break_pending_; }
  void ClearBreak() { break_pending_ = false; }

  // --- Clock
  virtual void WaitMs(unsigned ms) = 0;

  // --- DOS file services, in the current directory.
  FileSystem& Files() { return *files_; }

  // --- DOS standard output, which on the PC is the screen's teletype: each
  // character lands at the cursor in the attribute the cell already has.
  virtual void WriteStandardOutput(std::string_view bytes);

  // Ends the process. Unwinds to the session runner, which returns the code.
  [[noreturn]] void Exit(int code);
  // Ends the process because the caller is gone: the line dropped, or the
  // board's time for the call ran out. The program gets no say in it.
  [[noreturn]] void ExitOnCarrierLoss(int code);

 protected:
  // Moves whatever input has arrived into the key buffer (and raises Ctrl-Break);
  // with block set, waits until there is some.
  virtual void PumpInput(bool block) = 0;
  // The input a look between palette passes may see (see KeyAvailableBeforePalettePass).
  virtual void PumpInputBeforePalettePass(unsigned /*pass_ms*/) { PumpInput(false); }
  KeyBuffer& Keys() { return keys_; }
  void RaiseBreak();
  // Text memory for a backend to write as it likes; the whole screen then counts as changed.
  TextMemory& WritableText() {
    MarkAllChanged();
    return text_;
  }
  // Bit n set: text colour n (through the attribute controller's palette
  // register) shows another colour than before.
  virtual void DacWritten(std::uint16_t /*changed_text_colours*/) {}

 private:
  void MarkChanged(int row, int first, int last) { changed_[static_cast<std::size_t>(row - 1)].Add(first, last); }
  void MarkAllChanged();

  TextMemory text_{};
  ChangedRows changed_{};
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  std::uint16_t cursor_shape_ = kBootCursorShape;
  DacTable dac_{};
  KeyBuffer keys_{};
  bool break_pending_ = false;
  FileSystem* files_;
};

}  // namespace pc
