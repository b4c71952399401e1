// The renderer's bytes, read back through a real terminal emulator: every cell
// must show its character's glyph in the colours the DAC holds for it.
#include "term/view/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pc/cp437.h"
#include "pc/default_dac.h"
#include "term/view/colour.h"
#include "term/view/dialect.h"
#include "support/terminal_vterm.h"
#include "support/tracked_machine.h"

namespace {

using term::ColourMode;
using term::GlyphEncoding;
using terminal_testing::ScreenCell;
using terminal_testing::VirtualTerminal;

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override {
    bytes_.append(bytes);
    ++sends_;
  }
  std::string bytes_;
  int sends_ = 0;
};

std::string Where(int column, int row) { return "cell (" + std::to_string(column) + "," + std::to_string(row) + ")"; }

class RendererTest : public ::testing::Test {
 protected:
  RendererTest() {
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = ' ';
      text_[i + 1] = 0x07;
    }
  }

  // A terminal with synchronized output and background-colour erase, as the
  // xterm family has them.
  term::TerminalRenderer MakeRenderer(GlyphEncoding encoding, ColourMode mode, bool synchronized = true) const {
    term::ViewConfig config;
    config.encoding = encoding;
    config.colours = mode;
    config.synchronized_output = synchronized;
    return term::TerminalRenderer(config, dac_);
  }

  // Every row counts as changed: the shadow alone decides what goes out.
  std::string Render(term::TerminalRenderer& renderer, std::size_t capacity = term::TerminalRenderer::kWorstFrameBytes) {
    StringSink sink;
    std::vector<char> storage(capacity);
    term::AppendBuffer out(storage, sink);
    pc::ChangedRows all{};
    for (auto& row : all) row = {1, pc::kColumns};
    renderer.DacChanged(dac_, term::kAllTextColours);
    renderer.Render({text_, all, cursor_column_, cursor_row_, cursor_hidden_}, out);
    out.Flush();
    last_sends_ = sink.sends_;
    return sink.bytes_;
  }

  void Put(int column, int row, std::uint8_t character, std::uint8_t attribute) {
    text_[pc::CellOffset(column, row)] = character;
    text_[pc::CellOffset(column, row) + 1] = attribute;
  }

  // Every character and attribute, in a pattern that puts different ones side by side.
  void FillWithEverything() {
    for (std::size_t cell = 0; cell < text_.size() / 2; ++cell) {
      text_[cell * 2] = static_cast<std::uint8_t>(cell % 256);
      text_[cell * 2 + 1] = static_cast<std::uint8_t>((cell * 37 + cell / 80) % 256);
    }
  }

  term::Rgb8 RegisterColour(std::uint8_t text_colour) const {
    return pc::TextColourRgb(dac_, text_colour);
  }

  // The colour check for one layer, as this depth sends it.
  static void ExpectColour(ColourMode depth, term::Rgb8 expected, term::Rgb8 shown, int shown_index) {
    switch (depth) {
      case ColourMode::kTrueColour:
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(shown_index, -1);
        return;
      case ColourMode::kXterm256:
        EXPECT_EQ(shown_index, term::NearestXterm256(expected));
        return;
      case ColourMode::kAnsi16:
        EXPECT_EQ(shown_index, term::NearestAnsi16(expected));
        return;
      case ColourMode::kPalette:
        ADD_FAILURE() << "palette mode shows colours through the terminal's palette: see palette_test.cpp";
        return;
    }
  }

  // The PC's cell (column, row) shown on the terminal's row terminal_row (0: the same row).
  void ExpectCellMatches(const VirtualTerminal& terminal, int column, int row, ColourMode depth,
                         int terminal_row = 0) const {
    SCOPED_TRACE(Where(column, row));
    const std::uint8_t character = text_[pc::CellOffset(column, row)];
    const pc::CellAttribute attribute = pc::DecodeAttribute(text_[pc::CellOffset(column, row) + 1]);
    const ScreenCell cell = terminal.At(column, terminal_row == 0 ? row : terminal_row);
    // The colours a person sees: a blank shows no foreground and the full block
    // no background. A blank may be an erased cell, which holds no glyph at all.
    const term::ShownColours ink = term::ShownColoursOf(character);
    if (ink != term::ShownColours::kBackgroundOnly || cell.glyph != 0) {
      EXPECT_EQ(cell.glyph, pc::kCp437Glyph[character]);
    }
    if (ink != term::ShownColours::kForegroundOnly) {
      EXPECT_FALSE(cell.background_default);
      ExpectColour(depth, RegisterColour(attribute.background), cell.background, cell.background_index);
    }
    if (ink != term::ShownColours::kBackgroundOnly) {
      EXPECT_FALSE(cell.foreground_default);
      ExpectColour(depth, RegisterColour(attribute.foreground), cell.foreground, cell.foreground_index);
      EXPECT_EQ(cell.blink, attribute.blink);
    }
  }

  // The emulated screen's rows on show, and the cursor, against what the terminal shows.
  void ExpectTerminalMatches(const VirtualTerminal& terminal, ColourMode depth,
                             term::Viewport viewport = {}) const {
    for (int row = viewport.first_row; row < viewport.first_row + viewport.rows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) {
        ExpectCellMatches(terminal, column, row, depth, row - viewport.first_row + 1);
        if (::testing::Test::HasFailure()) return;  // one cell's story is enough
      }
    }
    // A hidden cursor's moves are not sent: its place matters once it shows.
    const bool cursor_on_show = cursor_row_ >= viewport.first_row && cursor_row_ < viewport.first_row + viewport.rows;
    if (!cursor_hidden_ && cursor_on_show) {
      EXPECT_EQ(terminal.CursorColumn(), cursor_column_);
      EXPECT_EQ(terminal.CursorRow(), cursor_row_ - viewport.first_row + 1);
    }
    // A cursor on a row the terminal does not show cannot be shown.
    EXPECT_EQ(terminal.CursorVisible(), !cursor_hidden_ && cursor_on_show);
  }

  pc::TextMemory text_{};
  pc::DacTable dac_ = pc::kBootDac;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  bool cursor_hidden_ = false;
  int last_sends_ = 0;
};

TEST_F(RendererTest, FullFrameShowsEveryGlyphInTheDacsColoursAtEachDepth) {
  FillWithEverything();
  cursor_column_ = 33;
  cursor_row_ = 17;
  for (const ColourMode depth : {ColourMode::kTrueColour, ColourMode::kXterm256, ColourMode::kAnsi16}) {
    SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)));
    term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, depth);
    VirtualTerminal terminal(pc::kColumns, pc::kRows);
    const std::string frame = Render(renderer);
    ASSERT_LE(frame.size(), term::TerminalRenderer::kWorstFrameBytes);
    EXPECT_EQ(last_sends_, 1) << "a frame goes out in one write";
    EXPECT_EQ(frame.substr(0, 8), "\x1b[?2026h");
    EXPECT_EQ(frame.substr(frame.size() - 8), "\x1b[?2026l");
    terminal.Feed(frame);
    ExpectTerminalMatches(terminal, depth);
  }
}

TEST_F(RendererTest, SecondFrameWithNothingChangedIsEmpty) {
  FillWithEverything();
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  EXPECT_FALSE(Render(renderer).empty());
  EXPECT_EQ(Render(renderer), "");
  // The same DAC written again changes nothing on show either.
  dac_ = pc::kBootDac;
  EXPECT_EQ(Render(renderer), "");
}

TEST_F(RendererTest, ColoursAGlyphDoesNotShowAreNotSent) {
  // Blanks in light grey on black, one full block in white on blue.
  Put(10, 3, 0xDB, 0x1F);
  cursor_hidden_ = true;
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  // Light grey is only ever a blank's foreground here, blue only the block's background.
  dac_[7 * 3] = dac_[7 * 3 + 1] = dac_[7 * 3 + 2] = 20;
  dac_[1 * 3 + 2] = 10;
  EXPECT_EQ(Render(renderer), "");
  // Nor does a visible cursor on a blank: only its move goes out.
  cursor_hidden_ = false;
  cursor_column_ = 40;
  cursor_row_ = 12;
  const std::string frame = Render(renderer);
  terminal.Feed(frame);
  EXPECT_EQ(frame, "\x1b[12;40H\x1b[3 q\x1b[?25h");
  ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
  // A colour the glyph shows is sent as ever.
  dac_[63 * 3] = 30;
  terminal.Feed(Render(renderer));
  EXPECT_EQ(terminal.At(10, 3).foreground, (term::Rgb8{121, 255, 255}));
}

TEST_F(RendererTest, OneChangedCellSendsOnlyThatCell) {
  FillWithEverything();
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  Put(41, 13, 'Q', 0x4E);
  const std::string frame = Render(renderer);
  // Brackets, a move there and back, one rendition and one glyph.
  EXPECT_LT(frame.size(), 80u) << frame;
  terminal.Feed(frame);
  ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
}

TEST_F(RendererTest, CursorMoveAloneIsAShortMove) {
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  cursor_column_ = 40;
  cursor_row_ = 12;
  const std::string frame = Render(renderer);
  // A frame that moves only the cursor cannot be seen half-drawn: no brackets.
  EXPECT_EQ(frame, "\x1b[12;40H");
  terminal.Feed(frame);
  ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
  // Two cells over: writing the two unchanged blanks again is shorter than CUF.
  cursor_column_ = 42;
  EXPECT_EQ(Render(renderer), "  ");
  cursor_column_ = 1;
  cursor_row_ = 13;
  EXPECT_EQ(Render(renderer), "\n\r");
  // While the cursor is hidden its moves are not sent at all.
  cursor_hidden_ = true;
  EXPECT_EQ(Render(renderer), "\x1b[?25l");
  cursor_column_ = 70;
  cursor_row_ = 3;
  EXPECT_EQ(Render(renderer), "");
}

TEST_F(RendererTest, DacChangeRecoloursExactlyTheCellsThatUseTheRegister) {
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) Put(column, row, 'A', row <= 12 ? 0x1F : 0x07);
  }
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  // A mark on a cell that does not use blue: it survives only if that cell is not sent again.
  terminal.Feed("\x1b" "7\x1b[20;5Hzzzz\x1b" "8");
  dac_[1 * 3 + 0] = 63;  // DAC register 1, the blue of text colour 1, becomes red
  dac_[1 * 3 + 2] = 0;
  terminal.Feed(Render(renderer));
  for (int column = 1; column <= pc::kColumns; ++column) {
    SCOPED_TRACE(Where(column, 1));
    EXPECT_EQ(terminal.At(column, 1).background, (term::Rgb8{255, 0, 0}));
    EXPECT_EQ(terminal.At(column, 12).background, (term::Rgb8{255, 0, 0}));
    EXPECT_EQ(terminal.At(column, 12).foreground, (term::Rgb8{255, 255, 255}));
  }
  EXPECT_EQ(terminal.RowText(20).substr(4, 4), "zzzz");
}

TEST_F(RendererTest, FadeStepsRecolourGlyphsAndBackgroundsAlike) {
  FillWithEverything();
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  const pc::DacTable full = dac_;
  // Down to black and back up, a step at a time, as the fader does it.
  for (int step = 1; step <= 63; step += 7) {
    for (std::size_t i = 0; i < dac_.size(); ++i) dac_[i] = static_cast<std::uint8_t>(std::max(0, full[i] - step));
    terminal.Feed(Render(renderer));
    SCOPED_TRACE("step " + std::to_string(step));
    ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
    if (HasFailure()) return;
  }
}

TEST_F(RendererTest, PictureCopiedWhileTheDacIsBlackStaysInvisible) {
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  dac_.fill(0);
  terminal.Feed(Render(renderer));
  FillWithEverything();
  terminal.Feed(Render(renderer));
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      SCOPED_TRACE(Where(column, row));
      const ScreenCell cell = terminal.At(column, row);
      const term::ShownColours ink = term::ShownColoursOf(text_[pc::CellOffset(column, row)]);
      if (ink != term::ShownColours::kForegroundOnly) {
        ASSERT_EQ(cell.background, (term::Rgb8{0, 0, 0}));
      }
      if (ink != term::ShownColours::kBackgroundOnly) {
        ASSERT_EQ(cell.foreground, (term::Rgb8{0, 0, 0}));
      }
    }
  }
  dac_ = pc::kBootDac;
  terminal.Feed(Render(renderer));
  ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
}

TEST_F(RendererTest, CursorHiddenWhileTheShapesHideBitIsSet) {
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  cursor_hidden_ = true;
  const std::string hidden = Render(renderer);
  EXPECT_NE(hidden.find("\x1b[?25l"), std::string::npos);
  terminal.Feed(hidden);
  EXPECT_FALSE(terminal.CursorVisible());
  cursor_hidden_ = false;
  terminal.Feed(Render(renderer));
  EXPECT_TRUE(terminal.CursorVisible());
}

TEST_F(RendererTest, InvalidateClearsAndRedrawsEverything) {
  FillWithEverything();
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kXterm256);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  // What a shell might leave while the program was stopped.
  terminal.Feed("\x1b[0m\x1b[2J\x1b[Hdamaged$ \x1b[?25h");
  renderer.Invalidate();
  const std::string frame = Render(renderer);
  EXPECT_EQ(frame.substr(0, 12), "\x1b[?2026h\x1b[0m");
  EXPECT_NE(frame.find("m\x1b[2J"), std::string::npos) << "erased in the screen's background";
  terminal.Feed(frame);
  ExpectTerminalMatches(terminal, ColourMode::kXterm256);
}

// Random edits, cursor moves, DAC changes and invalidations, checked against
// the terminal after every frame: the shortest-move choice must never lose its place.
TEST_F(RendererTest, RandomEditsKeepTheTerminalInStep) {
  for (const GlyphEncoding encoding : {GlyphEncoding::kUtf8}) {
    term::TerminalRenderer renderer = MakeRenderer(encoding, ColourMode::kTrueColour);
    VirtualTerminal terminal(pc::kColumns, pc::kRows);
    std::mt19937 random(2024);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int frame = 0; frame < 400; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      const int edits = pick(0, 30);
      for (int i = 0; i < edits; ++i) {
        // Runs of cells, so that some land side by side and some at row ends.
        const int row = pick(1, pc::kRows);
        const int start = pick(1, pc::kColumns);
        const int length = pick(1, 6);
        const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
        for (int column = start; column <= std::min(pc::kColumns, start + length - 1); ++column) {
          Put(column, row, static_cast<std::uint8_t>(pick(0, 255)), attribute);
        }
      }
      if (pick(0, 3) == 0) {
        cursor_column_ = pick(1, pc::kColumns);
        cursor_row_ = pick(1, pc::kRows);
      }
      if (pick(0, 9) == 0) cursor_hidden_ = !cursor_hidden_;
      if (pick(0, 9) == 0) dac_[static_cast<std::size_t>(pc::kTextColourRegister[pick(0, 15)] * 3 + pick(0, 2))] =
          static_cast<std::uint8_t>(pick(0, 63));
      if (pick(0, 49) == 0) renderer.Invalidate();
      terminal.Feed(Render(renderer));
      ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
      if (HasFailure()) return;
    }
  }
}

// A 24-row terminal shows rows 1 to 24 or 2 to 25, and may change between
// them; on a wider one no erase to the end of a line paints beyond column 80.
// Random edits, checked after every frame.
TEST_F(RendererTest, ViewportsOfTwentyFourRowsAndWiderTerminalsStayInStep) {
  struct Case {
    const char* name;
    int terminal_columns;
    int terminal_rows;
    ColourMode depth;
  };
  for (const Case& size : {Case{"80x24 true colour", 80, 24, ColourMode::kTrueColour},
                           Case{"80x24 256 colours", 80, 24, ColourMode::kXterm256},
                           Case{"80x24 16 colours", 80, 24, ColourMode::kAnsi16},
                           Case{"100x30 true colour", 100, 30, ColourMode::kTrueColour}}) {
    SCOPED_TRACE(size.name);
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = ' ';
      text_[i + 1] = 0x07;
    }
    term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, size.depth);
    VirtualTerminal terminal(size.terminal_columns, size.terminal_rows);
    const bool short_terminal = size.terminal_rows < pc::kRows;
    term::Viewport viewport{1, short_terminal ? size.terminal_rows : pc::kRows, size.terminal_columns};
    renderer.SetViewport(viewport);
    std::mt19937 random(1985);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int frame = 0; frame < 300; ++frame) {
      SCOPED_TRACE("frame " + std::to_string(frame));
      for (int edits = pick(0, 20); edits > 0; --edits) {
        const int row = pick(1, pc::kRows);
        const int start = pick(1, pc::kColumns);
        const auto attribute = static_cast<std::uint8_t>(pick(0, 255));
        // Blanks in runs too, so that erases are worth their while.
        const bool blanks = pick(0, 2) == 0;
        for (int column = start; column <= std::min(pc::kColumns, start + pick(1, 30)); ++column) {
          Put(column, row, blanks ? ' ' : static_cast<std::uint8_t>(pick(0, 255)), attribute);
        }
      }
      if (pick(0, 3) == 0) {
        cursor_column_ = pick(1, pc::kColumns);
        cursor_row_ = pick(1, pc::kRows);
      }
      if (pick(0, 9) == 0) cursor_hidden_ = !cursor_hidden_;
      if (short_terminal && pick(0, 19) == 0) {
        viewport.first_row = 3 - viewport.first_row;
        renderer.SetViewport(viewport);
      }
      terminal.Feed(Render(renderer));
      ExpectTerminalMatches(terminal, size.depth, viewport);
      for (int row = 1; row <= size.terminal_rows; ++row) {
        for (int column = 1; column <= size.terminal_columns; ++column) {
          if (column <= pc::kColumns && row <= viewport.rows) continue;
          const ScreenCell cell = terminal.At(column, row);
          ASSERT_TRUE(cell.glyph == 0 || cell.glyph == U' ') << Where(column, row) << " beside the screen";
          // The first frame's clear may leave it in the PC's black, no other colour.
          ASSERT_TRUE(cell.background_default || cell.background == (term::Rgb8{0, 0, 0}))
              << Where(column, row) << " painted beside the screen";
        }
      }
      if (HasFailure()) return;
    }
  }
}

TEST_F(RendererTest, AWorstCaseFrameFitsTheBufferAndGoesOutInOneWrite) {
  // Three-digit guns everywhere, and every cell unlike its neighbours in blink,
  // foreground and background, with a three-byte glyph.
  for (std::size_t i = 0; i < dac_.size(); ++i) dac_[i] = 63;
  for (std::size_t colour = 0; colour < 16; ++colour) dac_[pc::kTextColourRegister[colour] * 3] = 62 - colour;
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    for (std::size_t cell = 0; cell < text_.size() / 2; ++cell) {
      // The second frame changes every other cell, so each needs a cursor move as well.
      if (frame == 1 && cell % 2 == 0) continue;
      text_[cell * 2] = 0xB0 + frame;
      text_[cell * 2 + 1] = static_cast<std::uint8_t>(cell % 2 == 0 ? 0x9E : 0x61 + frame);
    }
    const std::string bytes = Render(renderer);
    EXPECT_LE(bytes.size(), term::TerminalRenderer::kWorstFrameBytes);
    EXPECT_EQ(last_sends_, 1);
  }
}

TEST_F(RendererTest, SmallBufferSendsTheSameBytesInPieces) {
  FillWithEverything();
  // Brackets are put around a frame once it is whole, so a frame that must go
  // out in pieces goes without them.
  term::TerminalRenderer whole = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour, false);
  term::TerminalRenderer pieces = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour, false);
  const std::string expected = Render(whole);
  EXPECT_EQ(Render(pieces, 97), expected);
  EXPECT_GT(last_sends_, 1);
}

TEST_F(RendererTest, RawCodePage437SendsPcBytesAndNoUtf8) {
  Put(1, 1, 0x82, 0x07);  // é
  Put(2, 1, 0x1E, 0x07);  // ▲, a control byte on the wire
  Put(3, 1, 'A', 0x07);
  Put(4, 1, 0xDB, 0x07);  // █
  Put(5, 1, 0xE1, 0x07);  // ß
  Put(6, 1, 0xFF, 0x17);  // the blank at FFh, which a BBS link could take for IAC
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kRawCp437, ColourMode::kAnsi16);
  const std::string frame = Render(renderer);
  EXPECT_NE(frame.find("\x82^A\xDB\xE1"), std::string::npos);
  for (const char c : frame) {
    const auto byte = static_cast<unsigned char>(c);
    // Only ESC and the cursor-moving controls; no UTF-8 lead bytes.
    if (byte < 0x20) {
      EXPECT_TRUE(byte == 0x1B || byte == '\r' || byte == '\n' || byte == '\b') << int{byte};
    }
    EXPECT_TRUE(byte != 0xC3 && byte != 0xE2) << int{byte};
    EXPECT_NE(byte, 0xFF) << "a blank goes out as a space";
  }
  // Light grey on black in 16 colours: SGR 40 for the erase, then 37.
  EXPECT_NE(frame.find("\x1b[40m\x1b[2J"), std::string::npos) << frame.substr(0, 40);
  EXPECT_NE(frame.find("\x1b[37m"), std::string::npos) << frame.substr(0, 40);
}

TEST_F(RendererTest, SixteenColoursUseAnsiOrderAndBrightCodes) {
  Put(1, 1, 'X', 0x1E);  // yellow on blue
  Put(2, 1, 'Y', 0x64);  // red on brown
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kAnsi16);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  const std::string frame = Render(renderer);
  EXPECT_NE(frame.find("\x1b[93;44mX"), std::string::npos);
  EXPECT_NE(frame.find("\x1b[31;43mY"), std::string::npos);
  terminal.Feed(frame);
  ExpectTerminalMatches(terminal, ColourMode::kAnsi16);
}

// Letters in two colours by turns cost a pen change each along the row, and
// two in all one pen at a time. A frame whose last cell is a blank must still
// be sent so, from a pen that draws none of it: a blank takes any pen of its
// background, which is no reason to keep every pen for last.
TEST_F(RendererTest, LettersInColoursByTurnsGoOutOnePenAtATimeThoughTheFrameEndsInABlank) {
  for (int column = 1; column <= pc::kColumns; ++column) Put(column, 25, 'x', 0x17);
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kTrueColour);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  for (int column = 1; column <= 60; ++column) Put(column, 5, 'A', column % 2 == 0 ? 0x09 : 0x0C);
  for (int column = 41; column <= pc::kColumns; ++column) Put(column, 25, ' ', 0x07);
  const std::string frame = Render(renderer);
  std::size_t pen_changes = 0;
  for (std::size_t at = frame.find("\x1b[38;2;"); at != std::string::npos; at = frame.find("\x1b[38;2;", at + 1)) {
    ++pen_changes;
  }
  EXPECT_LE(pen_changes, 3u) << frame;
  terminal.Feed(frame);
  ExpectTerminalMatches(terminal, ColourMode::kTrueColour);
}


// A screen cleared for a line of text goes out as one erase of the whole
// screen and that line, where erasing row by row costs more; a frame that
// clears fewer rows, or leaves more drawn than it clears, keeps the rows' own.
TEST_F(RendererTest, AScreenClearedForAFewLinesIsErasedWholeOnlyWhereThatCostsLess) {
  struct Case {
    const char* name;
    int rows_cleared;
    bool erased_whole;
  };
  const Case cases[] = {{"every row cleared", 25, true},
                        {"twenty rows cleared, five left full", 20, false},
                        {"one row cleared", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int row = 1; row <= pc::kRows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) Put(column, row, column % 7 == 0 ? ' ' : 'a' + row, 0x1E);
    }
    term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kAnsi16);
    VirtualTerminal terminal(pc::kColumns, pc::kRows);
    terminal.Feed(Render(renderer));
    for (int row = 1; row <= c.rows_cleared; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) Put(column, row, ' ', 0x07);
    }
    for (int column = 3; column <= 12; ++column) Put(column, 2, 'z', 0x0F);
    const std::string frame = Render(renderer);
    EXPECT_EQ(frame.find("\x1b[2J") != std::string::npos, c.erased_whole) << frame;
    terminal.Feed(frame);
    ExpectTerminalMatches(terminal, ColourMode::kAnsi16);
  }
}

// A blank on a new background shows no foreground: where the text after it
// on that background wants another, the one SGR sets both.
TEST_F(RendererTest, BlanksBeforeTextOnANewBackgroundShareTheTextsPenChange) {
  term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, ColourMode::kAnsi16);
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed(Render(renderer));
  Put(10, 3, ' ', 0x1E);
  Put(11, 3, ' ', 0x1E);
  Put(12, 3, 'H', 0x1E);
  Put(13, 3, 'i', 0x1E);
  const std::string frame = Render(renderer);
  std::size_t pen_changes = 0;
  for (std::size_t at = frame.find('m'); at != std::string::npos; at = frame.find('m', at + 1)) ++pen_changes;
  EXPECT_EQ(pen_changes, 1u) << frame;
  terminal.Feed(frame);
  ExpectTerminalMatches(terminal, ColourMode::kAnsi16);
}

// A help line drawn in other colours while the caller types: the pen they
// type in is saved with the cursor around it, so their next key is one glyph.
// A terminal whose DECSC keeps only the place gets the pen set again instead,
// and so does a help line too big for the buffer, which goes out in pieces.
TEST_F(RendererTest, HelpLineDrawnAwayFromTheCursorKeepsTheTypingPen) {
  struct Case {
    const char* name;
    ColourMode depth;
    bool save_keeps_pen;
    std::size_t capacity;
    bool saved;
    const char* next_key;
  };
  constexpr std::size_t kRoomy = term::TerminalRenderer::kWorstFrameBytes;
  const Case cases[] = {
      {"24-bit", ColourMode::kTrueColour, true, kRoomy, true, "E"},
      {"16 colours", ColourMode::kAnsi16, true, kRoomy, true, "E"},
      {"place-only DECSC", ColourMode::kTrueColour, false, kRoomy, false, "\x1b[38;2;85;85;255;48;2;0;0;0mE"},
      {"in pieces", ColourMode::kTrueColour, true, 16, false, "\x1b[38;2;85;85;255;48;2;0;0;0mE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t i = 0; i < text_.size(); i += 2) text_[i + 1] = 0x07;
    term::ViewConfig config;
    config.colours = c.depth;
    config.cursor_save_keeps_pen = c.save_keeps_pen;
    term::TerminalRenderer renderer(config, dac_);
    VirtualTerminal terminal(pc::kColumns, pc::kRows);
    cursor_column_ = 10;
    cursor_row_ = 4;
    terminal.Feed(Render(renderer));
    Put(10, 4, 'D', 0x09);  // light blue on black: the typing
    cursor_column_ = 11;
    terminal.Feed(Render(renderer));
    for (int column = 20; column < 30; ++column) Put(column, 18, 'h', 0x71);  // blue on grey: the help
    cursor_row_ = 5;
    cursor_column_ = 10;
    const std::string help = Render(renderer, c.capacity);
    EXPECT_EQ(help.find("\x1b" "7") == 0, c.saved) << help;
    EXPECT_EQ(help.find("\x1b" "8") != std::string::npos, c.saved) << help;
    terminal.Feed(help);
    ExpectTerminalMatches(terminal, c.depth);
    Put(10, 5, 'E', 0x09);
    cursor_column_ = 11;
    const std::string key = Render(renderer);
    EXPECT_EQ(key, c.next_key);
    terminal.Feed(key);
    ExpectTerminalMatches(terminal, c.depth);
    // The typing itself never brackets its own glyph.
    Put(11, 5, 'F', 0x0E);
    cursor_column_ = 12;
    const std::string recoloured_key = Render(renderer);
    EXPECT_EQ(recoloured_key.find("\x1b" "7"), std::string::npos) << recoloured_key;
    terminal.Feed(recoloured_key);
    ExpectTerminalMatches(terminal, c.depth);
  }
}
TEST(RendererRestoreTest, RestoreLeavesTheCursorVisibleWhereAskedAndTheRenditionPlain) {
  VirtualTerminal terminal(pc::kColumns, pc::kRows);
  terminal.Feed("\x1b[?25l\x1b[38;2;1;2;3;48;2;4;5;6;5m");
  StringSink sink;
  std::vector<char> storage(256);
  term::AppendBuffer out(storage, sink);
  term::ViewConfig config;
  term::TerminalRenderer renderer(config, pc::kBootDac);
  renderer.AppendRestore(5, 11, out);
  out.Flush();
  terminal.Feed(sink.bytes_);
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.CursorColumn(), 5);
  EXPECT_EQ(terminal.CursorRow(), 11);
  terminal.Feed("x");
  const ScreenCell cell = terminal.At(5, 11);
  EXPECT_TRUE(cell.foreground_default);
  EXPECT_TRUE(cell.background_default);
  EXPECT_FALSE(cell.blink);
}

TEST(RendererRestoreTest, TheFrameThatTurnsAutowrapOffChangesTheRestoreToGiveItBack) {
  // CTerm wraps at once, so the view turns autowrap off while it draws.
  term::ViewConfig config;
  term::UseCtermDialect(config, 1326);
  config.colours = ColourMode::kAnsi16;
  term::TerminalRenderer renderer(config, pc::kBootDac);
  EXPECT_TRUE(renderer.TakeRestoreChanged()) << "nothing was built yet";
  EXPECT_FALSE(renderer.TakeRestoreChanged());
  const auto after_move = [&renderer](term::CursorPlace place) {
    std::vector<char> storage(64);
    term::NoSink nowhere;
    term::AppendBuffer out(storage, nowhere);
    renderer.AppendRestoreAfterMove(place, out);
    return std::string(out.view());
  };
  EXPECT_EQ(after_move({5, 11}), "\x1b[?25h");
  pc::TextMemory text{};
  pc::ChangedRows all{};
  for (auto& row : all) row = {1, pc::kColumns};
  std::vector<char> storage(term::TerminalRenderer::kWorstFrameBytes);
  term::NoSink nowhere;
  term::AppendBuffer frame(storage, nowhere);
  renderer.Render({text, all, 5, 11, false}, frame);
  ASSERT_NE(frame.view().find("\x1b[?7l"), std::string_view::npos);
  EXPECT_TRUE(renderer.TakeRestoreChanged());
  EXPECT_EQ(after_move({5, 11}), "\x1b[?7h\x1b[?25h");
  // At the end, with the last frame out whole, the cursor is shown where it is.
  EXPECT_EQ(renderer.RestorePlace(5, 11, true).row, 0);
  EXPECT_EQ(after_move(renderer.RestorePlace(5, 11, true)), "\x1b[?7h");
  EXPECT_EQ(renderer.RestorePlace(6, 11, true).row, 11);
}

// One gun of one DAC register written, the rest as they are.
void SetGun(testing_support::TrackedMachine& machine, std::size_t reg, std::size_t gun, std::uint8_t value) {
  pc::DacTable dac = machine.Dac();
  dac[reg * 3 + gun] = value;
  machine.WriteDac(dac);
}

// The frames a running program sends: after the first, each is drawn from
// only what the machine marked changed and the text colours its DAC writes
// moved, and must still leave the terminal showing the machine's screen.
TEST_F(RendererTest, FramesFromTheMachinesOwnChangesKeepTheTerminalUpToDate) {
  using testing_support::TrackedMachine;
  using Step = void (*)(TrackedMachine&);
  const std::pair<const char*, Step> steps[] = {
      {"a blank screen in white on blue", [](TrackedMachine& m) { m.FillText(' ', 0x1F); }},
      {"an image of two rows and a part, in every attribute",
       [](TrackedMachine& m) {
         std::vector<std::uint8_t> image((2 * pc::kColumns + 10) * pc::kCellBytes);
         for (std::size_t cell = 0; cell < image.size() / 2; ++cell) {
           image[cell * 2] = static_cast<std::uint8_t>('A' + cell % 26);
           image[cell * 2 + 1] = static_cast<std::uint8_t>(cell * 37 % 256);
         }
         m.CopyToText(image);
       }},
      {"two cells far apart in one row",
       [](TrackedMachine& m) {
         m.PutCell(70, 8, 0xB1, 0x6E);
         m.PutCell(5, 8, 0x03, 0x8C);
       }},
      {"words that wrap past column 80",
       [](TrackedMachine& m) {
         m.SetCursor(75, 10);
         m.WriteStandardOutput("wrapping words");
       }},
      {"a line feed at the bottom",
       [](TrackedMachine& m) {
         m.SetCursor(1, 25);
         m.WriteStandardOutput("bottom\r\n");
       }},
      {"a wrap at the bottom right",
       [](TrackedMachine& m) {
         m.SetCursor(80, 25);
         m.Teletype('!', 0x4A);
       }},
      {"blue darker", [](TrackedMachine& m) { SetGun(m, 1, 2, 20); }},
      {"brown and dark grey in other colours",
       [](TrackedMachine& m) {
         SetGun(m, 20, 0, 5);
         SetGun(m, 56, 1, 50);
       }},
      {"a register no text colour shows", [](TrackedMachine& m) { SetGun(m, 6, 0, 63); }},
      {"every colour faded to black", [](TrackedMachine& m) { m.WriteDac(pc::DacTable{}); }},
      {"and back", [](TrackedMachine& m) { m.WriteDac(pc::kBootDac); }},
  };
  for (const ColourMode depth : {ColourMode::kTrueColour, ColourMode::kXterm256, ColourMode::kAnsi16}) {
    SCOPED_TRACE("depth " + std::to_string(static_cast<int>(depth)));
    TrackedMachine machine;
    term::TerminalRenderer renderer = MakeRenderer(GlyphEncoding::kUtf8, depth);
    VirtualTerminal terminal(pc::kColumns, pc::kRows);
    for (const auto& [name, step] : steps) {
      SCOPED_TRACE(name);
      step(machine);
      text_ = machine.Text();
      dac_ = machine.Dac();
      cursor_column_ = machine.CursorColumn();
      cursor_row_ = machine.CursorRow();
      for (const std::uint16_t colours : machine.TakeDacReports()) renderer.DacChanged(dac_, colours);
      const pc::ChangedRows changed = machine.TakeChangedRows();
      StringSink sink;
      std::vector<char> storage(term::TerminalRenderer::kWorstFrameBytes);
      term::AppendBuffer out(storage, sink);
      renderer.Render({text_, changed, cursor_column_, cursor_row_, cursor_hidden_}, out);
      out.Flush();
      terminal.Feed(sink.bytes_);
      ExpectTerminalMatches(terminal, depth);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
