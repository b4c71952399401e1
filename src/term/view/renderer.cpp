#include "term/view/renderer.h"

#include <algorithm>
#include <string_view>

#include "term/view/cursor_moves.h"
#include "term/view/glyphs.h"

namespace term {

namespace {

// DEC private mode 2026: the terminal holds the last complete frame on show
// until the closing half.
constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
constexpr std::string_view kShowCursor = "\x1b[?25h";  // DECTCEM set
constexpr std::string_view kHideCursor = "\x1b[?25l";  // DECTCEM reset
// DECSCUSR: the PC's cursor is a blinking underline; 0 is the user's own style.
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";
constexpr std::string_view kUsersCursor = "\x1b[0 q";
constexpr std::string_view kEraseDisplay = "\x1b[2J";
constexpr std::string_view kSaveCursor = "\x1b" "7";     // DECSC
constexpr std::string_view kRestoreCursor = "\x1b" "8";  // DECRC
// A byte every terminal takes and ignores (a C0 fill character), sent for the
// sake of terminals that repaint only once more output arrives.
constexpr std::string_view kRepaintNudge{"\0", 1};

// Gaps up to this many cells may be written over instead of jumped: a jump
// costs at least three bytes.
constexpr int kLongestGap = 4;

std::variant<DirectColour, PaletteColour> MakeColours(const ViewConfig& config) {
  if (config.colours == ColourMode::kPalette) return PaletteColour(config.original_colours, config.osc_colours);
  return DirectColour(config.colours, config.bright_as_bold);
}

}  // namespace

TerminalRenderer::TerminalRenderer(const ViewConfig& config, const pc::DacTable& dac)
    : config_(config), colours_(MakeColours(config)), wires_(Colours().Wires()) {
  Colours().DacChanged(dac, kAllTextColours);
  for (std::size_t byte = 0; byte < glyphs_.size(); ++byte) {
    const std::string_view wire = GlyphOnWire(static_cast<std::uint8_t>(byte), config_.encoding);
    std::copy(wire.begin(), wire.end(), glyphs_[byte].bytes.begin());
    glyphs_[byte].size = static_cast<std::uint8_t>(wire.size());
  }
}

void TerminalRenderer::Invalidate() {
  shadow_valid_ = false;
  shown_on_screen_known_ = false;
  compare_all_ = true;
  palette_moved_ = true;
  at_column_ = 0;
  at_row_ = 0;
  visibility_ = Visibility::kUnknown;
  cursor_style_sent_ = false;
  Colours().Forget();
}

void TerminalRenderer::SetViewport(Viewport viewport) {
  if (viewport == viewport_) return;
  viewport_ = viewport;
  Invalidate();
}

void TerminalRenderer::ForgetBottomRow() {
  forced_row_ = viewport_.first_row + viewport_.rows - 1;
  for (int column = 1; column <= pc::kColumns; ++column) {
    shadow_[Index(column, forced_row_)] = {0, false, kDefaultColour, kDefaultColour};
  }
  at_column_ = 0;
  at_row_ = 0;
  pen_ = Pen{};  // the notice went out after SGR 0
}

void TerminalRenderer::DacChanged(const pc::DacTable& dac, TextColourSet changed) {
  recoloured_ |= Colours().DacChanged(dac, changed);
  palette_moved_ = true;
}

void TerminalRenderer::SetBbsPen(const ShownCell& cell, ShownColours shown, AppendBuffer& out) {
  const bool shows_foreground = shown != ShownColours::kBackgroundOnly;
  const bool shows_background = shown != ShownColours::kForegroundOnly;
  const bool blink = shows_foreground ? cell.blink : pen_.blink;
  // After SGR 0 the terminal's own defaults are unknown colours: name both.
  WireColour foreground = shows_foreground ? cell.foreground : pen_.foreground;
  WireColour background = shows_background ? cell.background : pen_.background;
  if (foreground == kDefaultColour) foreground = cell.foreground;
  if (background == kDefaultColour) background = cell.background;
  const bool bold = foreground >= 8;
  // ANSI.SYS knows no 22 or 25: only a reset takes bold or blink away.
  const bool reset = (pen_.bold && !bold) || (pen_.blink && !blink);
  if (!reset && bold == pen_.bold && blink == pen_.blink && foreground == pen_.foreground &&
      background == pen_.background) {
    return;
  }
  out.Append("\x1b[");
  bool first = true;
  const auto parameter = [&](unsigned value) {
    if (!first) out.Append(';');
    first = false;
    out.AppendNumber(value);
  };
  if (reset) parameter(0);
  if (bold && (reset || !pen_.bold)) parameter(1);
  if (blink && (reset || !pen_.blink)) parameter(5);
  if (reset || foreground != pen_.foreground) parameter(30 + (foreground & 7));
  if (reset || background != pen_.background) parameter(40 + (background & 7));
  out.Append('m');
  pen_ = {foreground, background, blink, bold};
}

void TerminalRenderer::ChangePen(ShownCell cell, ShownColours shown, AppendBuffer& out) {
  if (config_.bright_as_bold) {
    SetBbsPen(cell, shown, out);
    return;
  }
  const bool foreground = shown != ShownColours::kBackgroundOnly && cell.foreground != pen_.foreground;
  const bool background = shown != ShownColours::kForegroundOnly && cell.background != pen_.background;
  const bool blink = shown != ShownColours::kBackgroundOnly && cell.blink != pen_.blink;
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
    Colours().AppendSgr(Layer::kForeground, cell.foreground, out);
    pen_.foreground = cell.foreground;
  }
  if (background) {
    separate();
    Colours().AppendSgr(Layer::kBackground, cell.background, out);
    pen_.background = cell.background;
  }
  out.Append('m');
}

void TerminalRenderer::Jump(int column, int row, AppendBuffer& out) {
  const int terminal_row = TerminalRow(row);
  // On along the row CUF is the cheapest move (see CheapestMove), and most
  // such gaps are written over: the move is built only when it goes out.
  if (at_row_ == terminal_row && at_column_ != 0 && column > at_column_ &&
      OverwriteGap(column, row, CsiBytes(column - at_column_), out)) {
    return;
  }
  const Move move = CheapestMove({at_column_, at_row_}, {column, terminal_row}, config_.column_absolute);
  out.Append(move.view());
  at_column_ = column;
  at_row_ = terminal_row;
}

bool TerminalRenderer::OverwriteGap(int column, int row, std::size_t limit, AppendBuffer& out) {
  if (column - at_column_ > kLongestGap) return false;
  std::size_t cost = 0;
  for (int gap = at_column_; gap < column; ++gap) {
    const ShownCell& cell = shadow_[Index(gap, row)];
    // Rewritten with the pen as it stands, the cell must come out as it is,
    // unless this frame draws it later anyway.
    if (!pending_[Index(gap, row)] && !PenShows(cell, ShownColoursOf(cell.character))) return false;
    // An erased cell holds a space where the PC may have another blank.
    if (!pending_[Index(gap, row)] && (*text_)[pc::CellOffset(gap, row)] != cell.character) return false;
    cost += glyphs_[cell.character].size;
    if (cost >= limit) return false;
  }
  for (int gap = at_column_; gap < column; ++gap) {
    ShownCell& cell = shadow_[Index(gap, row)];
    out.AppendFirst(glyphs_[cell.character].bytes, glyphs_[cell.character].size);
    cell = {cell.character, pen_.blink, pen_.foreground, pen_.background};
  }
  at_column_ = column;
  return true;
}

std::uint8_t TerminalRenderer::MostCommonBackground(const pc::TextMemory& text) const {
  std::array<int, 8> counts{};
  for (int row = viewport_.first_row; row < viewport_.first_row + viewport_.rows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      ++counts[pc::DecodeAttribute(text[pc::CellOffset(column, row) + 1]).background];
    }
  }
  return static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) - counts.begin());
}

void TerminalRenderer::EraseAll(const pc::TextMemory& text, AppendBuffer& out) {
  // Erased in the background most cells have, so that only the rest is drawn.
  const std::uint8_t background = MostCommonBackground(text);
  out.Append("\x1b[0m");
  pen_ = Pen{};
  EraseDisplay(background, out);
  // A terminal that wraps at once would scroll on the bottom right cell.
  if (config_.wraps_at_once && config_.private_modes && !autowrap_off_) {
    out.Append("\x1b[?7l");
    autowrap_off_ = true;
    restore_changed_ = true;  // the restore gives autowrap back from now on
  }
  shadow_valid_ = true;
}

void TerminalRenderer::EraseDisplay(std::uint8_t background, AppendBuffer& out) {
  if (config_.erase_in_background) {
    SetPen({' ', false, wires_.foreground[7], wires_.background[background]}, ShownColours::kBackgroundOnly, out);
  }
  out.Append(kEraseDisplay);
  shadow_.fill({' ', pen_.blink, pen_.foreground, pen_.background});
  // Some terminals take the cursor home with the erase, others leave it.
  at_column_ = 0;
  at_row_ = 0;
  // The cell under the cursor is erased too.
  wrote_at_cursor_ = true;
}

TextColourSet TerminalRenderer::ColoursShown(const ScreenView& screen, bool whole_screen) const {
  TextColourSet shown = 0;
  for (int row = viewport_.first_row; row < viewport_.first_row + viewport_.rows; ++row) {
    const pc::RowChange& change = screen.changed[static_cast<std::size_t>(row - 1)];
    const int first = whole_screen ? 1 : change.first;
    const int last = whole_screen ? pc::kColumns : change.last;
    for (int column = std::max(first, 1); column <= last; ++column) {
      const std::size_t offset = pc::CellOffset(column, row);
      const pc::CellAttribute attribute = pc::DecodeAttribute(screen.text[offset + 1]);
      const ShownColours colours = ShownColoursOf(screen.text[offset]);
      if (colours != ShownColours::kBackgroundOnly) shown |= static_cast<TextColourSet>(1u << attribute.foreground);
      if (colours != ShownColours::kForegroundOnly) shown |= static_cast<TextColourSet>(1u << attribute.background);
    }
  }
  return shown;
}

bool TerminalRenderer::AnyWritten(const ScreenView& screen, const Viewport& viewport) {
  for (int row = viewport.first_row; row < viewport.first_row + viewport.rows; ++row) {
    if (screen.changed[static_cast<std::size_t>(row - 1)].first != 0) return true;
  }
  return false;
}

TextColourSet TerminalRenderer::ShownOnScreen(const ScreenView& screen) const {
  const bool written = AnyWritten(screen, viewport_);
  if (!written && shown_on_screen_known_) return shown_on_screen_;
  const TextColourSet shown = ColoursShown(screen, true);
  shown_on_screen_ = shown;
  shown_on_screen_known_ = !written;
  return shown;
}

void TerminalRenderer::ShowCursor(const ScreenView& screen, AppendBuffer& out) {
  const Visibility wanted = screen.cursor_hidden || !OnShow(screen.cursor_row) ? Visibility::kHidden : Visibility::kShown;
  // A hidden cursor's moves are not worth a byte; it goes where it belongs
  // when it shows again.
  if (wanted == Visibility::kShown) {
    MoveTo(screen.cursor_column, screen.cursor_row, out);
    if (!cursor_style_sent_ && config_.cursor_style) {
      out.Append(kUnderlineCursor);
      cursor_style_sent_ = true;
    }
  }
  if (visibility_ == wanted) return;
  if (config_.private_modes) out.Append(wanted == Visibility::kHidden ? kHideCursor : kShowCursor);
  visibility_ = wanted;
}

bool TerminalRenderer::Idle(const ScreenView& screen) const {
  if (!OnlyColoursToDraw(screen)) return false;
  // A colour whose wire colour moved is redrawn only where a cell shows it.
  if (recoloured_ != 0 && (ShownOnScreen(screen) & recoloured_) != 0) return false;
  // As Render finds it: a palette entry is stale only where a cell on show uses it.
  return !(palette_moved_ && Colours().Stale(kAllTextColours) != 0 && Colours().Stale(ShownOnScreen(screen)) != 0);
}

bool TerminalRenderer::OnlyColoursToDraw(const ScreenView& screen) const {
  if (!shadow_valid_ || compare_all_ || forced_row_ != 0 || AnyWritten(screen, viewport_)) return false;
  const Visibility wanted = screen.cursor_hidden || !OnShow(screen.cursor_row) ? Visibility::kHidden : Visibility::kShown;
  if (wanted != visibility_) return false;
  if (wanted == Visibility::kHidden) return true;
  return at_column_ == screen.cursor_column && at_row_ == TerminalRow(screen.cursor_row) &&
         (cursor_style_sent_ || !config_.cursor_style);
}

std::size_t TerminalRenderer::PenChangeBytes(const Pen& pen) {
  std::array<char, 64> storage{};
  NoSink nowhere;
  AppendBuffer scratch(storage, nowhere);
  const Pen kept = pen_;
  SetPen({'x', pen.blink, pen.foreground, pen.background}, ShownColours::kBoth, scratch);
  pen_ = kept;
  return scratch.size();
}

void TerminalRenderer::KeepTypingPen(const FrameStart& start, const ScreenView& screen, AppendBuffer& out) {
  const bool cursor_shows = !screen.cursor_hidden && OnShow(screen.cursor_row);
  if (!config_.cursor_save_keeps_pen || !start.cursor_shown || !cursor_shows || pen_ == start.pen) return;
  // A frame that wrote where the cursor stood is the typing itself, in the pen it leaves.
  if (cursor_at_start_.column == 0 || cursor_at_start_.row == 0 || wrote_at_cursor_) return;
  if (PenChangeBytes(start.pen) <= kSaveCursor.size() + kRestoreCursor.size()) return;
  // Part of a frame too big for the buffer has gone out without the save.
  if (!out.Insert(start.at, kSaveCursor)) return;
  out.Append(kRestoreCursor);
  pen_ = start.pen;
  at_column_ = cursor_at_start_.column;
  at_row_ = TerminalRow(cursor_at_start_.row);
}

int TerminalRenderer::PlanRows(const ScreenView& screen, bool whole_screen) {
  int rows_touched = 0;
  item_count_ = 0;
  rows_listed_ = 0;
  for (int row = viewport_.first_row; row < viewport_.first_row + viewport_.rows; ++row) {
    const pc::RowChange& change = screen.changed[static_cast<std::size_t>(row - 1)];
    RowWalk walk{change.first, change.last, change.first, change.last, recoloured_};
    if (whole_screen || row == forced_row_) {
      walk = {1, pc::kColumns, 1, pc::kColumns, 0};
    } else if (recoloured_ != 0) {
      walk.first = 1;
      walk.last = pc::kColumns;
    }
    if (walk.first == 0) continue;
    if (PlanRow(screen, row, walk)) ++rows_touched;
  }
  return rows_touched;
}

void TerminalRenderer::Render(const ScreenView& screen, AppendBuffer& out) {
  text_ = &screen.text;
  const std::size_t start = out.Mark();
  const FrameStart frame_start{start, pen_, shadow_valid_ && visibility_ == Visibility::kShown};
  // In the PC's rows, to be compared with the cells drawn.
  cursor_at_start_ = {at_column_, at_row_ == 0 ? 0 : at_row_ + viewport_.first_row - 1};
  wrote_at_cursor_ = false;
  const bool whole_screen = !shadow_valid_ || compare_all_;
  if (!shadow_valid_) EraseAll(screen.text, out);
  bool palette_sent = false;
  // Only a palette can be stale; its colours on show are worth a walk then.
  const bool palette_work = Colours().Stale(kAllTextColours) != 0;
  if (AnyWritten(screen, viewport_)) shown_on_screen_known_ = false;
  const bool whole_shown = whole_screen || palette_moved_;
  const TextColourSet shown =
      !palette_work ? 0 : whole_shown ? ShownOnScreen(screen) : ColoursShown(screen, false);
  if (const TextColourSet stale = Colours().Stale(shown); stale != 0) {
    Colours().AppendPalette(stale, out);
    palette_sent = true;
  }
  const std::size_t after_palette = out.Mark();
  int rows_touched = PlanRows(screen, whole_screen);
  if (const int background = TryEraseDisplay(screen); background >= 0) {
    EraseDisplay(static_cast<std::uint8_t>(background), out);
    PlanRows(screen, true);
    rows_touched = viewport_.rows;
  }
  DrawItems(out);
  KeepTypingPen(frame_start, screen, out);
  ShowCursor(screen, out);
  if (palette_sent && config_.repaint_after_palette && out.Mark() == after_palette) out.Append(kRepaintNudge);
  forced_row_ = 0;
  compare_all_ = false;
  recoloured_ = 0;
  palette_moved_ = false;
  // Only a frame that could be seen half-drawn is worth the brackets.
  const bool could_tear = rows_touched > 1 || (palette_sent && rows_touched > 0);
  if (config_.synchronized_output && could_tear && out.Mark() > start && out.Insert(start, kSyncBegin)) {
    out.Append(kSyncEnd);
  }
}

void TerminalRenderer::AppendRestore(int column, int row, AppendBuffer& out, bool after_whole_frame) const {
  AppendRestoreBeforeMove(out, after_whole_frame);
  const CursorPlace place = RestorePlace(column, row, after_whole_frame);
  if (place.row != 0) out.Append(Absolute(place.column, place.row).view());
  AppendRestoreAfterMove(place, out);
}

void TerminalRenderer::AppendRestoreBeforeMove(AppendBuffer& out, bool after_whole_frame) const {
  if (config_.synchronized_output && !after_whole_frame) out.Append(kSyncEnd);
  out.Append("\x1b[0m");
  Colours().AppendRestore(out, after_whole_frame);
  if (config_.cursor_style) out.Append(kUsersCursor);
}

CursorPlace TerminalRenderer::RestorePlace(int column, int row, bool after_whole_frame) const {
  const int terminal_row = std::clamp(row - viewport_.first_row + 1, 1, viewport_.rows);
  const bool shown_there = after_whole_frame && shadow_valid_ && visibility_ == Visibility::kShown &&
                           at_column_ == column && at_row_ == terminal_row;
  return shown_there ? CursorPlace{} : CursorPlace{column, terminal_row};
}

void TerminalRenderer::AppendRestoreAfterMove(CursorPlace place, AppendBuffer& out) const {
  if (autowrap_off_) out.Append("\x1b[?7h");
  // A cursor left where the last frame showed it is on show already.
  if (config_.private_modes && place.row != 0) out.Append(kShowCursor);
}

}  // namespace term
