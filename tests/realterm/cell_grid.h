// Where a terminal's cells are in its screenshots, and what colours they show.
// Nothing is assumed about the font, the palette or the window's padding: the
// grid is found from the two reverse-video cells run-in-terminal.sh draws at
// the ends of row 3, and the terminal's colours from its bars on row 1.
#pragma once

#include <array>
#include <optional>

#include "realterm/image.h"

namespace realterm {

class CellGrid {
 public:
  // The grid from a screenshot that shows the markers; none when they are not there.
  static std::optional<CellGrid> FromMarkers(const Image& shot);

  // The pixels of cell (column, row), both 1-based.
  Rectangle Cell(int column, int row) const;
  // Rows first..last across all 80 columns.
  Rectangle Rows(int first, int last) const;

  // The colour a blank cell shows: the median of its inner pixels.
  Rgb Background(const Image& shot, int column, int row) const;
  // The colour a glyph is drawn in: of its inner pixels, the one farthest
  // from the cell's background (a glyph's stem is drawn in its colour even
  // where the font's edges are smoothed).
  Rgb Foreground(const Image& shot, int column, int row) const;
  // The terminal's own 16 colours, from the centres of the bars.
  std::array<Rgb, 16> BarColours(const Image& shot) const;
  // Mean brightness (0..255) of rows first..last.
  double Brightness(const Image& shot, int first_row, int last_row) const;

 private:
  CellGrid(double left, double top, double width, double height)
      : left_(left), top_(top), width_(width), height_(height) {}
  double left_, top_, width_, height_;
};

}  // namespace realterm
