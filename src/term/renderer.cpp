#include "term/renderer.h"

#include <algorithm>
#include <string_view>

#include "pc/default_dac.h"
#include "term/colour.h"
#include "term/glyphs.h"

namespace term {

namespace {

// DEC private mode 2026: the terminal holds the last complete frame on show
// until the closing half; terminals without it ignore both halves.
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// SGR 0 first, so that the erase (ED 2) blanks in the terminal's own colours
// and nothing of a larger terminal's old contents is left beside the screen.
constexpr std::string_view kResetAndErase = "\x1b[0m\x1b[2J";
constexpr std::string_view kShowCursor = "\x1b[?25h";  // DECTCEM set
constexpr std::string_view kHideCursor = "\x1b[?25l";  // DECTCEM reset

// SGR parameters per layer: extended colour (then ;2;r;g;b or ;5;n), the eight
// normal ANSI colours, and the eight bright ones (aixterm's 90..97, 100..107).
struct LayerCodes {
  unsigned extended, normal, bright;
};
constexpr LayerCodes kForegroundCodes{38, 30, 90};
constexpr LayerCodes kBackgroundCodes{48, 40, 100};

// A candidate cursor move, built aside so that the shortest can be chosen.
class Move {
 public:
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
  std::array<char, 32> bytes_{};
  std::size_t size_ = 0;
};

// CUP: "CSI H" is the top left, "CSI r H" column 1 of row r.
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

}  // namespace

TerminalRenderer::TerminalRenderer(GlyphEncoding encoding, ColourDepth depth) : encoding_(encoding), depth_(depth) {}

void TerminalRenderer::Invalidate() {
  shadow_valid_ = false;
  at_column_ = 0;
  at_row_ = 0;
  visibility_ = Visibility::kUnknown;
}

TerminalRenderer::WireColour TerminalRenderer::ToWire(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
  switch (depth_) {
    case ColourDepth::kTrueColour:
      return (WireColour{red} << 16) | (WireColour{green} << 8) | WireColour{blue};
    case ColourDepth::kXterm256:
      return NearestXterm256({red, green, blue});
    case ColourDepth::kAnsi16:
      break;
  }
  return NearestAnsi16({red, green, blue});
}

void TerminalRenderer::RefreshColours(const pc::DacTable& dac) {
  if (colours_valid_ && dac == resolved_dac_) return;
  resolved_dac_ = dac;
  for (std::size_t reg = 0; reg < pc::kDacRegisters; ++reg) {
    const Rgb8 rgb = DacRegisterColour(dac, reg);
    register_colour_[reg] = ToWire(rgb.red, rgb.green, rgb.blue);
  }
  colours_valid_ = true;
}

TerminalRenderer::ShownCell TerminalRenderer::Resolve(const pc::TextMemory& text, std::size_t cell) const {
  const std::uint8_t character = text[cell * 2];
  const CellAttribute attribute = DecodeAttribute(text[cell * 2 + 1]);
  return {character, attribute.blink, register_colour_[pc::kTextColourRegister[attribute.foreground]],
          register_colour_[pc::kTextColourRegister[attribute.background]]};
}

void TerminalRenderer::OpenFrame(AppendBuffer& out) {
  if (frame_open_) return;
  frame_open_ = true;
  out.Append(kSyncBegin);
  if (shadow_valid_) return;
  out.Append(kResetAndErase);
  pen_ = Pen{};
}

void TerminalRenderer::MoveTo(int column, int row, AppendBuffer& out) {
  if (row == at_row_ && column == at_column_) return;
  Move best = Absolute(column, row);
  if (at_row_ != 0 && at_column_ != 0) {
    Move relative;
    AddVertical(row - at_row_, relative);
    AddHorizontal(column - at_column_, relative);
    if (relative.size() < best.size()) best = relative;
  }
  if (at_row_ != 0) {
    // A carriage return finds column 1 even when the column is unknown.
    Move from_start;
    from_start.Add("\r");
    AddVertical(row - at_row_, from_start);
    AddHorizontal(column - 1, from_start);
    if (from_start.size() < best.size()) best = from_start;
  }
  out.Append(best.view());
  at_column_ = column;
  at_row_ = row;
}

void TerminalRenderer::AppendColour(Layer layer, WireColour colour, AppendBuffer& out) const {
  const LayerCodes& codes = layer == Layer::kForeground ? kForegroundCodes : kBackgroundCodes;
  switch (depth_) {
    case ColourDepth::kTrueColour:
      out.AppendNumber(codes.extended);
      out.Append(";2;");
      out.AppendNumber((colour >> 16) & 0xFF);
      out.Append(';');
      out.AppendNumber((colour >> 8) & 0xFF);
      out.Append(';');
      out.AppendNumber(colour & 0xFF);
      return;
    case ColourDepth::kXterm256:
      out.AppendNumber(codes.extended);
      out.Append(";5;");
      out.AppendNumber(colour);
      return;
    case ColourDepth::kAnsi16:
      out.AppendNumber(colour < 8 ? codes.normal + colour : codes.bright + colour - 8);
      return;
  }
}

bool TerminalRenderer::LooksSame(const ShownCell& shown, const ShownCell& wanted, Ink ink) {
  if (shown.character != wanted.character || shown.blink != wanted.blink) return false;
  if (ink != Ink::kBackgroundOnly && shown.foreground != wanted.foreground) return false;
  if (ink != Ink::kForegroundOnly && shown.background != wanted.background) return false;
  return true;
}

void TerminalRenderer::SetPen(const ShownCell& cell, Ink ink, AppendBuffer& out) {
  const bool foreground = ink != Ink::kBackgroundOnly && cell.foreground != pen_.foreground;
  const bool background = ink != Ink::kForegroundOnly && cell.background != pen_.background;
  const bool blink = cell.blink != pen_.blink;
  if (!foreground && !background && !blink) return;
  out.Append("\x1b[");
  bool first = true;
  const auto separate = [&] {
    if (!first) out.Append(';');
    first = false;
  };
  if (blink) {
    separate();
    out.Append(cell.blink ? "5" : "25");
    pen_.blink = cell.blink;
  }
  if (foreground) {
    separate();
    AppendColour(Layer::kForeground, cell.foreground, out);
    pen_.foreground = cell.foreground;
  }
  if (background) {
    separate();
    AppendColour(Layer::kBackground, cell.background, out);
    pen_.background = cell.background;
  }
  out.Append('m');
}

void TerminalRenderer::Render(const ScreenView& screen, AppendBuffer& out) {
  RefreshColours(screen.dac);
  frame_open_ = false;
  const auto index = [](int column, int row) { return static_cast<std::size_t>((row - 1) * pc::kColumns + (column - 1)); };
  const std::size_t cursor_cell = screen.cursor_hidden ? shadow_.size() : index(screen.cursor_column, screen.cursor_row);
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      const std::size_t cell = index(column, row);
      const ShownCell wanted = Resolve(screen.text, cell);
      // A colour the glyph does not show is neither compared nor sent: during a
      // fade most cells are blanks whose only visible colour is the background.
      const Ink ink = cell == cursor_cell ? Ink::kBoth : InkOf(wanted.character);
      if (shadow_valid_ && LooksSame(shadow_[cell], wanted, ink)) continue;
      OpenFrame(out);
      MoveTo(column, row, out);
      SetPen(wanted, ink, out);
      out.Append(GlyphOnWire(wanted.character, encoding_));
      at_column_ = column < pc::kColumns ? column + 1 : 0;
      // What the terminal now holds, which for an unseen colour is the pen's.
      shadow_[cell] = {wanted.character, pen_.blink, pen_.foreground, pen_.background};
    }
  }
  shadow_valid_ = true;
  if (at_column_ != screen.cursor_column || at_row_ != screen.cursor_row) {
    OpenFrame(out);
    MoveTo(screen.cursor_column, screen.cursor_row, out);
  }
  const Visibility visibility = screen.cursor_hidden ? Visibility::kHidden : Visibility::kShown;
  if (visibility_ != visibility) {
    OpenFrame(out);
    out.Append(screen.cursor_hidden ? kHideCursor : kShowCursor);
    visibility_ = visibility;
  }
  if (frame_open_) out.Append(kSyncEnd);
  frame_open_ = false;
}

void AppendRestore(int column, int row, AppendBuffer& out) {
  out.Append(kSyncEnd);
  out.Append("\x1b[0m");
  out.Append(Absolute(column, row).view());
  out.Append(kShowCursor);
}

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
      out.Append(piece);
      line_length += piece.size();
      word.remove_prefix(piece.size());
    }
  }
  return lines;
}

}  // namespace

int AppendTooSmallNotice(int columns, int rows, AppendBuffer& out) {
  std::array<char, 192> storage{};
  NoSink nowhere;
  AppendBuffer text(storage, nowhere);
  text.Append("Plovendarquistrel needs a terminal of at least ");
  text.AppendNumber(static_cast<unsigned>(pc::kColumns));
  text.Append(" columns by ");
  text.AppendNumber(static_cast<unsigned>(pc::kRows));
  text.Append(" rows; this one has ");
  text.AppendNumber(static_cast<unsigned>(std::max(columns, 0)));
  text.Append(" by ");
  text.AppendNumber(static_cast<unsigned>(std::max(rows, 0)));
  text.Append(". Please enlarge it.");

  out.Append(kSyncBegin);
  out.Append(kResetAndErase);
  out.Append("\x1b[H");
  const int lines = AppendWrapped(text.view(), static_cast<std::size_t>(std::max(columns, 1)), out);
  out.Append(kSyncEnd);
  return lines;
}

}  // namespace term
