// What a cursor move costs on the wire, and the cheapest one: CUP, the
// relative moves (CUU, CUD, CUF, CUB, a line feed, a backspace) and the moves
// from the start of a row (CR, CHA). Built aside in a small buffer so that the
// shortest can be chosen; nothing here allocates or calls out, so a signal
// handler may build a move too.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "pc/decimal_digits.h"

namespace term {

// A short control sequence, built in place.
class Move {
 public:
  // The longest move: CSI, two ten-digit numbers, a semicolon and a final.
  static constexpr std::size_t kCapacity = 32;

  void Add(std::string_view text) {
    for (const char c : text) bytes_[size_++] = c;
  }
  void AddNumber(unsigned value) { Add(pc::DecimalDigits(value).view()); }
  // CSI n final, leaving out n when it is the default 1.
  void AddCsi(unsigned n, char final) {
    Add("\x1b[");
    if (n != 1) AddNumber(n);
    bytes_[size_++] = final;
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  std::size_t size() const { return size_; }

 private:
  std::array<char, kCapacity> bytes_;  // only the first size_ are ever read
  std::size_t size_ = 0;
};

// A place on the terminal, 1-based; 0 where it is not known (after a glyph in
// the last column the column is not, after a wrap neither is).
struct CursorPlace {
  int column = 0;
  int row = 0;
};

// How many decimal digits a positive number has.
constexpr std::size_t DigitCount(int n) {
  std::size_t digits = 1;
  for (int rest = n / 10; rest > 0; rest /= 10) ++digits;
  return digits;
}

// The bytes of "CSI n final" as Move::AddCsi builds it (n at least 1): CUF
// over `columns`, say, without building it.
constexpr std::size_t CsiBytes(int n) { return n == 1 ? 3 : 3 + DigitCount(n); }

// CUP to (column, row), in its shortest form: "CSI H" is the top left,
// "CSI r H" column 1 of row r.
Move Absolute(int column, int row);

// The fewest bytes that take the cursor from `from` to `to` (which is known).
// CHA is used only where the terminal has it (`column_absolute`).
Move CheapestMove(CursorPlace from, CursorPlace to, bool column_absolute);

}  // namespace term
