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

Move CheapestMove(CursorPlace from, CursorPlace to, bool column_absolute) {
  // The common case, on along the row: nothing beats CUF (CHA's column has
  // at least as many digits, CUP has a row too), so the other moves need not
  // be built.
  const int ahead = to.column - from.column;
  if (to.row == from.row && from.column != 0 && ahead > 0) {
    Move forward;
    forward.AddCsi(static_cast<unsigned>(ahead), 'C');
    return forward;
  }
  Move best = Absolute(to.column, to.row);
  if (from.row != 0 && from.column != 0) {
    Move relative;
    AddVertical(to.row - from.row, relative);
    AddHorizontal(to.column - from.column, relative);
    if (relative.size() < best.size()) best = relative;
  }
  if (from.row != 0) {
    Move from_start;
    AddVertical(to.row - from.row, from_start);
    AddToColumn(to.column, column_absolute, from_start);
    if (from_start.size() < best.size()) best = from_start;
  }
  return best;
}

}  // namespace term
