// The floor on small pairs of frames whose cheapest stream can be worked out
// by hand: each case names the bytes it must come to and why.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "floor.h"
#include "frame_recording.h"
#include "pc/cp437.h"
#include "pc/default_dac.h"
#include "pc/vga_text.h"
#include "support/terminal_vterm.h"
#include "term/view/colour.h"
#include "view_modes.h"

namespace view_bench {
namespace {

constexpr std::uint8_t kGrey = 0x07;
constexpr std::uint8_t kBrightRed = 0x0C;
constexpr std::uint8_t kOnBlue = 0x17;

Frame BlankFrame() {
  Frame frame;
  for (std::size_t at = 0; at < frame.text.size(); at += 2) {
    frame.text[at] = ' ';
    frame.text[at + 1] = kGrey;
  }
  frame.dac = pc::kBootDac;
  frame.cursor_hidden = true;
  return frame;
}

void Put(Frame& frame, int column, int row, char character, std::uint8_t attribute) {
  frame.text[pc::CellOffset(column, row)] = static_cast<std::uint8_t>(character);
  frame.text[pc::CellOffset(column, row) + 1] = attribute;
}

struct FloorCase {
  const char* name;
  std::function<void(Frame& before, Frame& after)> make;
  std::size_t bytes;  // the second frame's floor
};

const FloorCase kCases[] = {
    {"nothing changes", [](Frame&, Frame&) {}, 0},
    // The pen and a hidden cursor may already be where they are wanted.
    {"one glyph, the cursor hidden", [](Frame&, Frame& after) { Put(after, 10, 5, 'A', kGrey); }, 1},
    // The second run needs a move right or up of a CSI at least: "CSI C" is three.
    {"two glyphs far apart",
     [](Frame&, Frame& after) {
       Put(after, 10, 5, 'A', kGrey);
       Put(after, 50, 20, 'B', kGrey);
     },
     5},
    // The first run is free; the second may start LF BS from inside it (two
    // bytes, and one more: the run above does not end there unless it must
    // start again after) or with any move right or up (three).
    {"a run under the middle of another",
     [](Frame&, Frame& after) {
       for (int column = 10; column < 14; ++column) {
         Put(after, column, 5, 'A', kGrey);
         Put(after, column, 6, 'B', kGrey);
       }
     },
     11},
    // Two foregrounds: one SGR "CSI 91 m" between the glyphs.
    {"two glyphs in two colours",
     [](Frame&, Frame& after) {
       Put(after, 10, 5, 'A', kGrey);
       Put(after, 11, 5, 'B', kBrightRed);
     },
     7},
    // ED 2 in blue and nothing else: the pen may be blue already.
    {"the whole screen blank in another background",
     [](Frame&, Frame& after) {
       for (std::size_t at = 1; at < after.text.size(); at += 2) after.text[at] = kOnBlue;
     },
     4},
    // DECTCEM's 6 (the style went out with the first frame); a hidden cursor may already stand there.
    {"the cursor shown", [](Frame&, Frame& after) { after.cursor_hidden = false; }, 6},
};

TEST(FloorTest, SmallChangesCostWhatTheirCheapestStreamDoes) {
  for (const FloorCase& floor_case : kCases) {
    SCOPED_TRACE(floor_case.name);
    Frame before = BlankFrame();
    Frame after = BlankFrame();
    before.cursor_hidden = true;
    floor_case.make(before, after);
    // The first frame shows the cursor once, so that the style is not the second's to pay.
    Frame first = BlankFrame();
    first.cursor_hidden = false;
    const RunFloor floor = FloorOf({first, before, after}, XtermConfig(term::ColourMode::kAnsi16));
    EXPECT_EQ(floor.frames[2].Total(), floor_case.bytes);
  }
}

// A stream that draws the frame is one the floor bounds, however it goes
// about it: each is fed to a terminal emulator after what our view sent for
// the frames before, shown to draw the frame (and leave the cursor where it
// belongs), and must not be shorter than its floor.
TEST(FloorTest, NoStreamThatDrawsTheFrameIsShorterThanItsFloor) {
  struct Case {
    const char* name;
    term::ViewConfig config;
    std::function<void(Frame& after)> make;
    std::string stream;
    // Where the cursor stands when the frame begins and where it must end;
    // column 0: hidden in both frames.
    int from_column = 0, from_row = 0, to_column = 0, to_row = 0;
    // Columns of the cursor's row that show an 'X' on blue, before and after.
    std::vector<int> blue = {};
  };
  const term::ViewConfig true_colour = XtermConfig(term::ColourMode::kTrueColour);
  const term::ViewConfig bbs = AnsiBbsConfig();
  const auto two = [](int column_a, int row_a, int column_b, int row_b) {
    return [=](Frame& after) {
      Put(after, column_a, row_a, 'A', kGrey);
      Put(after, column_b, row_b, 'B', kGrey);
    };
  };
  const Case cases[] = {
      // Eight runs of three in two colours by turns: one pen at a time, it
      // jumps over the other's runs (4 bytes) where along the row each pen
      // change is a 24-bit SGR of 17 to 19.
      {"runs in two colours by turns, one pen at a time", true_colour,
       [](Frame& after) {
         for (int column = 10; column < 34; ++column) Put(after, column, 5, 'A', (column - 10) / 3 % 2 == 0 ? kBrightRed : kGrey);
       },
       "\x1b[5;10H\x1b[38;2;255;85;85;48;2;0;0;0mAAA\x1b[3CAAA\x1b[3CAAA\x1b[3CAAA"
       "\x1b[38;2;170;170;170m\x1b[18DAAA\x1b[3CAAA\x1b[3CAAA\x1b[3CAAA"},
      // Colours by turns every cell: the row in one pen, then the other
      // colour's cells put right one by one, a CUF apart.
      {"a row printed in one pen and put right cell by cell", true_colour,
       [](Frame& after) {
         for (int column = 10; column < 17; ++column) Put(after, column, 5, 'A', column % 2 == 0 ? kBrightRed : kGrey);
       },
       "\x1b[5;10H\x1b[38;2;255;85;85;48;2;0;0;0mAAAAAAA\x1b[38;2;170;170;170m\x1b[6DA\x1b[CA\x1b[CA"},
      // Without DECRC, the ways of three bytes, each the only one of its
      // frame: from just past the first glyph (where the cursor was when the
      // frame began) to the second. Cells in blue stand where a way would
      // print over them, unchanged, as an SGR would be dearer.
      {"BS BS BS", bbs, two(10, 5, 8, 5), "A\b\b\bB", 10, 5, 9, 5, {9}},
      {"CUF", bbs, two(10, 5, 12, 5), "A\x1b[CB", 10, 5, 13, 5, {11}},
      {"CUU", bbs, two(10, 5, 11, 4), "A\x1b[AB", 10, 5, 12, 4},
      {"LF BS BS", bbs, two(10, 5, 9, 6), "A\n\b\bB", 10, 5, 10, 6},
      {"LF LF BS", bbs, two(10, 5, 10, 7), "A\n\n\bB", 10, 5, 11, 7},
      {"LF LF LF", bbs, two(10, 5, 11, 8), "A\n\n\nB", 10, 5, 12, 8},
      // Every other move is a CSI with a number: four bytes at least.
      {"CUF over four", bbs, two(10, 5, 15, 5), "A\x1b[4CB", 10, 5, 16, 5, {11, 12, 13, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame first = BlankFrame();
    first.cursor_hidden = false;
    Frame before = BlankFrame();
    Frame after = BlankFrame();
    if (c.from_column != 0) {
      before.cursor_hidden = after.cursor_hidden = false;
      before.cursor_column = c.from_column;
      before.cursor_row = c.from_row;
      after.cursor_column = c.to_column;
      after.cursor_row = c.to_row;
    }
    c.make(after);
    for (const int column : c.blue) {
      Put(before, column, c.from_row, 'X', kOnBlue);
      Put(after, column, c.from_row, 'X', kOnBlue);
    }
    const std::vector<Frame> frames{first, before, after};
    terminal_testing::VirtualTerminal terminal(pc::kColumns, pc::kRows);
    terminal.Feed(OurFrameBytes(frames, c.config, 0));
    // The blue cells, put there by hand so that the pen ends grey on black.
    std::string before_stream = OurFrameBytes(frames, c.config, 1);
    if (!c.blue.empty()) {
      before_stream = "\x1b[44m\x1b[" + std::to_string(c.from_row) + ";" + std::to_string(c.blue.front()) + "H" +
                      std::string(c.blue.size(), 'X') + "\x1b[40m\x1b[" + std::to_string(c.from_row) + ";" +
                      std::to_string(c.from_column) + "H";
    }
    terminal.Feed(before_stream);
    if (c.from_column != 0) {
      ASSERT_EQ(terminal.CursorColumn(), c.from_column);
      ASSERT_EQ(terminal.CursorRow(), c.from_row);
    }
    terminal.Feed(c.stream);
    // In 24-bit colour the DAC's own; on a BBS link the terminal's colour of that number.
    const auto colour = [&](std::uint8_t text_colour) {
      if (c.config.colours == term::ColourMode::kTrueColour) return pc::TextColourRgb(after.dac, text_colour);
      return terminal.PaletteColour(term::kAnsiFromBios[text_colour]);
    };
    for (int row = 1; row <= pc::kRows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) {
        const std::uint8_t character = after.text[pc::CellOffset(column, row)];
        const pc::CellAttribute attribute = pc::DecodeAttribute(after.text[pc::CellOffset(column, row) + 1]);
        const terminal_testing::ScreenCell cell = terminal.At(column, row);
        SCOPED_TRACE(std::to_string(column) + "," + std::to_string(row));
        ASSERT_EQ(cell.glyph == 0 ? pc::kCp437Glyph[' '] : cell.glyph, pc::kCp437Glyph[character]);
        ASSERT_EQ(cell.background, colour(attribute.background));
        if (character != ' ') {
          ASSERT_EQ(cell.foreground, colour(attribute.foreground));
        }
      }
    }
    if (c.to_column != 0) {
      EXPECT_EQ(terminal.CursorColumn(), c.to_column);
      EXPECT_EQ(terminal.CursorRow(), c.to_row);
    }
    EXPECT_LE(FloorOf(frames, c.config).frames[2].Total(), c.stream.size());
  }
}

// An 'A' in grey, then grey's red moved, as a fade pass moves it.
std::pair<Frame, Frame> GreyMoves() {
  Frame before = BlankFrame();
  Put(before, 1, 1, 'A', kGrey);
  Frame after = before;
  after.dac[pc::kTextColourRegister[7] * 3] = 10;
  return {before, after};
}

// A fade pass moves one colour on show: one OSC 4 with one pair, in the
// forms the dialect takes.
TEST(FloorTest, AMovedColourOnShowCostsOnePairInTheDialectsForm) {
  struct Case {
    const char* name;
    term::OscColourForms forms;
    std::size_t bytes;
  };
  const Case cases[] = {
      // ESC ] 4 ; 7 ; # r r g g b b BEL
      {"xterm: #rrggbb, BEL", {.hash = true, .several = true, .bel = true}, 14},
      // ESC ] 4 ; 7 ; r g b : r r / g g / b b ESC backslash
      {"CTerm: rgb:, ST", {}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [before, after] = GreyMoves();
    term::ViewConfig config = XtermConfig(term::ColourMode::kPalette);
    config.osc_colours = c.forms;
    config.repaint_after_palette = false;  // the pair alone: the repaint's byte is the next test's
    const RunFloor floor = FloorOf({before, after}, config);
    EXPECT_EQ(floor.frames[1].palette, c.bytes);
    EXPECT_EQ(floor.frames[1].Total(), c.bytes) << "no cell, pen or cursor to pay for";
  }
}

// xterm shows a palette change only once more output follows it: a pass that
// sends nothing else needs one byte more, one that draws a cell does not.
TEST(FloorTest, APaletteChangeAloneCostsAByteMoreWhereTheTerminalRepaintsOnlyOnOutput) {
  struct Case {
    const char* name;
    bool repaint_after_palette;
    bool cell_too;
    std::size_t palette_bytes;
  };
  const Case cases[] = {
      {"xterm, the palette alone", true, false, 15},
      {"xterm, a glyph after it", true, true, 14},
      {"a terminal that repaints at once", false, false, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [before, after] = GreyMoves();
    if (c.cell_too) Put(after, 40, 12, 'B', kGrey);
    term::ViewConfig config = XtermConfig(term::ColourMode::kPalette);
    config.repaint_after_palette = c.repaint_after_palette;
    EXPECT_EQ(FloorOf({before, after}, config).frames[1].palette, c.palette_bytes);
  }
}

}  // namespace
}  // namespace view_bench
