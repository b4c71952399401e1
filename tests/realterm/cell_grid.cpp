/*
 * Turns a screenshot into a grid of character cells and reads colours off it. FromMarkers looks
 * along pixel rows for two blocks of one colour at the ends of an 80-column line, then takes the
 * cell width from their span and the cell height from how far one block reaches up and down. Cell
 * and Rows turn 1-based positions into pixel rectangles, and the colour readers sample the pixels
 * inside those. The grid holds geometry alone, so it fits later screenshots as long as the text
 * area keeps its place and size.
 */
#include "realterm/cell_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace realterm {

namespace {

constexpr int kColumns = 80;
constexpr int kBarCells = 5;  // each bar is five cells wide
constexpr int kBars = 16;

struct Run {
  int start, length;
  Rgb colour;
  int end() const { return start + length; }
};

// The runs of one colour along a pixel row; runs of a pixel or two, where a
// smoothed edge blends two colours, are left out.
std::vector<Run> RunsAlong(const Image& shot, int y) {
  std::vector<Run> runs;
  int start = 0;
  // x goes one past the last pixel, so that the run touching the right edge is closed and kept
  // too.
  for (int x = 1; x <= shot.Width(); ++x) {
    if (x < shot.Width() && shot.At(x, y) == shot.At(start, y)) continue;
    if (x - start > 2) runs.push_back({start, x - start, shot.At(start, y)});
    start = x;
  }
  return runs;
}

// A marker cell, 78 cells of background, and a marker cell of the same colour.
std::optional<std::pair<Run, Run>> Markers(const std::vector<Run>& runs) {
  for (std::size_t first = 0; first + 2 < runs.size(); ++first) {
    const Run& left = runs[first];
    const Run& gap = runs[first + 1];
    const Run& right = runs[first + 2];
    if (left.colour != right.colour || std::abs(left.length - right.length) > 2 || left.length < 4) continue;
    // From the left marker's start to the right one's end is 80 cells. A span of 800 pixels makes
    // a cell 10 wide, so the gap must be within 3 pixels of 780 and the marker within 2 of 10.
    const double cell = static_cast<double>(right.end() - left.start) / kColumns;
    if (std::abs(gap.length - cell * (kColumns - 2)) <= 3 && std::abs(left.length - cell) <= 2) {
      return std::pair{left, right};
    }
  }
  return std::nullopt;
}

// Each channel's median is taken by itself, so the result can be a mix that no pixel has. The list
// must not be empty; an even count gives the upper of the two middle values.
Rgb Median(std::vector<Rgb> pixels) {
  const auto middle = [&](auto channel) {
    std::vector<int> values;
    for (const Rgb& p : pixels) values.push_back(channel(p));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  return {middle([](Rgb p) { return p.red; }), middle([](Rgb p) { return p.green; }),
          middle([](Rgb p) { return p.blue; })};
}

}  // namespace

std::optional<CellGrid> CellGrid::FromMarkers(const Image& shot) {
  for (int y = 0; y < shot.Height() / 3; ++y) {
    const auto markers = Markers(RunsAlong(shot, y));
    if (!markers) continue;
    const Run& left = markers->first;
    const double width = static_cast<double>(markers->second.end() - left.start) / kColumns;
    // Up and down from here in the marker's colour: row 3, and so rows 1 and 2 above it.
    const int x = left.start + left.length / 2;
    int top = y, bottom = y;
    while (top > 0 && shot.At(x, top - 1) == left.colour) --top;
    while (bottom + 1 < shot.Height() && shot.At(x, bottom + 1) == left.colour) ++bottom;
    const int height = bottom - top + 1;
    // The run found is row 3, so the grid starts two heights above it: a top of 40 and a height of
    // 20 put row 1 at pixel 0.
    return CellGrid(left.start, top - 2 * height, width, height);
  }
  return std::nullopt;
}

Rectangle CellGrid::Cell(int column, int row) const {
  // Both edges are rounded from the fractional grid and the width is their difference, so
  // neighbours meet without gap or overlap. With left 0 and cells 9.6 wide, column 1 covers pixels
  // 0 to 9 and column 2 covers 10 to 18.
  const int x = static_cast<int>(std::lround(left_ + (column - 1) * width_));
  const int y = static_cast<int>(std::lround(top_ + (row - 1) * height_));
  return {x, y, static_cast<int>(std::lround(left_ + column * width_)) - x,
          static_cast<int>(std::lround(top_ + row * height_)) - y};
}

Rectangle CellGrid::Rows(int first, int last) const {
  const Rectangle top_left = Cell(1, first);
  const Rectangle bottom_right = Cell(kColumns, last);
  return {top_left.x, top_left.y, bottom_right.x + bottom_right.width - top_left.x,
          bottom_right.y + bottom_right.height - top_left.y};
}

namespace {

// A cell's pixels less a pixel all round, where a neighbour's smoothing may reach.
std::vector<Rgb> InnerPixels(const Image& shot, Rectangle cell) {
  std::vector<Rgb> pixels;
  for (int y = cell.y + 1; y < cell.y + cell.height - 1; ++y) {
    for (int x = cell.x + 1; x < cell.x + cell.width - 1; ++x) {
      // Pixels off the screenshot are skipped; a cell wholly outside it gives an empty list, which
      // the callers answer with black.
      if (x >= 0 && y >= 0 && x < shot.Width() && y < shot.Height()) pixels.push_back(shot.At(x, y));
    }
  }
  return pixels;
}

}  // namespace

Rgb CellGrid::Background(const Image& shot, int column, int row) const {
  const std::vector<Rgb> pixels = InnerPixels(shot, Cell(column, row));
  return pixels.empty() ? Rgb{} : Median(pixels);
}

Rgb CellGrid::Foreground(const Image& shot, int column, int row) const {
  const std::vector<Rgb> pixels = InnerPixels(shot, Cell(column, row));
  if (pixels.empty()) return {};
  const Rgb background = Median(pixels);
  // In a blank cell of one colour every distance is 0, so the background itself comes back.
  return *std::max_element(pixels.begin(), pixels.end(), [&](Rgb a, Rgb b) {
    return ChannelDistance(a, background) < ChannelDistance(b, background);
  });
}

std::array<Rgb, 16> CellGrid::BarColours(const Image& shot) const {
  std::array<Rgb, 16> colours{};
  // Bar 0 fills columns 1 to 5 and is read at column 3, bar 15 fills 76 to 80 and is read at 78.
  for (int bar = 0; bar < kBars; ++bar) colours[static_cast<std::size_t>(bar)] = Background(shot, bar * kBarCells + 3, 1);
  return colours;
}

double CellGrid::Brightness(const Image& shot, int first_row, int last_row) const {
  const Rectangle area = Rows(first_row, last_row);
  double sum = 0;
  long count = 0;
  for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, shot.Height()); ++y) {
    for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, shot.Width()); ++x) {
      sum += Luma(shot.At(x, y));
      ++count;
    }
  }
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

}  // namespace realterm
