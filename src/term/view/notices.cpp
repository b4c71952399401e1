/*
 * Composes two messages as escape sequences and text in the caller's buffer. The size message is
 * first built whole in a local buffer, since its numbers must be in place before it can be
 * wrapped. The line notice is cut instead, so it stays on one row.
 */
#include "term/view/notices.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "term/view/viewport.h"

namespace term {

namespace {

// Greedy word wrap of text to width, lines separated by CR LF.
int AppendWrapped(std::string_view text, std::size_t width, AppendBuffer& out) {
  int lines = 1;
  std::size_t line_length = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
    while (!word.empty()) {
      const std::size_t needed = line_length == 0 ? word.size() : line_length + 1 + word.size();
      // The word stays pending and is tried again on the empty line: at width 10, "at least" (8)
      // plus "80" needs 11, so "80" moves down.
      if (needed > width && line_length > 0) {
        out.Append("\r\n");
        ++lines;
        line_length = 0;
        continue;
      }
      if (line_length > 0) {
        out.Append(' ');
        ++line_length;
      }
      // A word longer than the whole width is broken where the width ends.
      const std::string_view piece = word.substr(0, width - line_length);
      // Width must be at least 1, or this piece stays empty and the loop never ends.
      out.Append(piece);
      line_length += piece.size();
      word.remove_prefix(piece.size());
    }
  }
  return lines;
}

}  // namespace

int AppendTooSmallNotice(int columns, int rows, AppendBuffer& out) {
  // Room for about 100 fixed characters and four numbers of up to ten digits.
  std::array<char, 192> storage{};
  NoSink nowhere;
  AppendBuffer text(storage, nowhere);
  text.Append("Plovendarquistrel needs a terminal of at least ");
  text.AppendNumber(static_cast<unsigned>(pc::kColumns));
  text.Append(" columns by ");
  text.AppendNumber(static_cast<unsigned>(kFewestRows));
  text.Append(" rows; this one has ");
  text.AppendNumber(static_cast<unsigned>(std::max(columns, 0)));
  text.Append(" by ");
  text.AppendNumber(static_cast<unsigned>(std::max(rows, 0)));
  text.Append(". Please enlarge it.");

  // Colours are reset before the clear, because many terminals erase with the current background.
  out.Append("\x1b[0m");
  out.Append("\x1b[2J");
  out.Append("\x1b[H");
  return AppendWrapped(text.view(), static_cast<std::size_t>(std::max(columns, 1)), out);
}

void AppendLineNotice(std::string_view text, int columns, int row, AppendBuffer& out, CursorPlace back_to) {
  out.Append("\x1b[");
  out.AppendNumber(static_cast<unsigned>(std::max(row, 1)));
  out.Append("H\x1b[0m");
  // Never the last column: on the bottom row, a terminal that wraps at once
  // would scroll.
  out.Append(text.substr(0, static_cast<std::size_t>(std::max(columns - 1, 1))));
  // Erases what the row still showed after the text.
  out.Append("\x1b[K");
  if (back_to.row > 0 && back_to.column > 0) out.Append(Absolute(back_to.column, back_to.row).view());
}

}  // namespace term
