#include "term/view/cursor_moves.h"

namespace term {

namespace {

// Up with CUU, down one with a bare line feed (output processing is off, so
// it keeps the column), further down with CUD.
void AddVertical(int rows, Move& move) {
  if (rows == 1) {
    move.Add("\n");
  } else if (rows > 1) {
    move.AddCsi(static_cast<unsigned>(rows), 'B');
  } else if (rows < 0) {
    move.AddCsi(static_cast<unsigned>(-rows), 'A');
  }
}

// Right with CUF, left one with a backspace, further left with CUB.
void AddHorizontal(int columns, Move& move) {
  if (columns > 0) {
    move.AddCsi(static_cast<unsigned>(columns), 'C');
  } else if (columns == -1) {
    move.Add("\b");
  } else if (columns < 0) {
    move.AddCsi(static_cast<unsigned>(-columns), 'D');
  }
}

// A carriage return, or CHA to the column (else CR and CUF): all work when the
// column is unknown.
void AddToColumn(int column, bool absolute, Move& move) {
  if (column == 1) {
    move.Add("\r");
  } else if (absolute) {
    move.AddCsi(static_cast<unsigned>(column), 'G');
  } else {
    move.Add("\r");
    move.AddCsi(static_cast<unsigned>(column - 1), 'C');
  }
}

}  // namespace

Move Absolute(int column, int row) {
  Move move;
  move.Add("\x1b[");
  if (row != 1 || column != 1) move.AddNumber(static_cast<unsigned>(row));
  if (column != 1) {
    move.Add(";");
    move.AddNumber(static_cast<unsigned>(column));
  }
  move.Add("H");
  return move;
}

namespace {

// The bytes each part of a move takes, as the Add functions above build it:
// a frame tries a move at most cells it draws, and builds only the one sent.
std::size_t VerticalBytes(int rows) { return rows == 0 ? 0 : rows == 1 ? 1 : CsiBytes(rows > 0 ? rows : -rows); }
std::size_t HorizontalBytes(int columns) {
  return columns == 0 ? 0 : columns == -1 ? 1 : CsiBytes(columns > 0 ? columns : -columns);
}
std::size_t ToColumnBytes(int column, bool absolute) {
  return column == 1 ? 1 : absolute ? CsiBytes(column) : 1 + CsiBytes(column - 1);
}
std::size_t AbsoluteBytes(int column, int row) {
  std::size_t bytes = 3;  // CSI and H
  if (row != 1 || column != 1) bytes += DigitCount(row);
  if (column != 1) bytes += 1 + DigitCount(column);
  return bytes;
}

}  // namespace

Move CheapestMove(CursorPlace from, CursorPlace to, bool column_absolute) {
  // The common case, on along the row: nothing beats CUF (CHA's column has
  // at least as many digits, CUP has a row too), so the other moves need not
  // be weighed.
  const int ahead = to.column - from.column;
  Move best;
  if (to.row == from.row && from.column != 0 && ahead > 0) {
    best.AddCsi(static_cast<unsigned>(ahead), 'C');
    return best;
  }
  enum class Kind { kAbsolute, kRelative, kFromStart } kind = Kind::kAbsolute;
  std::size_t fewest = AbsoluteBytes(to.column, to.row);
  const int down = to.row - from.row;
  if (from.row != 0 && from.column != 0) {
    const std::size_t relative = VerticalBytes(down) + HorizontalBytes(ahead);
    if (relative < fewest) {
      fewest = relative;
      kind = Kind::kRelative;
    }
  }
  if (from.row != 0 && VerticalBytes(down) + ToColumnBytes(to.column, column_absolute) < fewest) {
    kind = Kind::kFromStart;
  }
  switch (kind) {
    case Kind::kAbsolute:
      return Absolute(to.column, to.row);
    case Kind::kRelative:
      AddVertical(down, best);
      AddHorizontal(ahead, best);
      break;
    case Kind::kFromStart:
      AddVertical(down, best);
      AddToColumn(to.column, column_absolute, best);
      break;
  }
  return best;
}

}  // namespace term
