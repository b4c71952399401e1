// The order a frame's cells go out in. Along the rows a pen change falls
// wherever two neighbours differ in colour; in a fade the form's letters
// step through the DAC's colours every cell or two, and in 24-bit colour each
// change is 15 to 30 bytes where a jump over a few cells is 4. So the frame's
// cells are first listed, then sent either along the rows or one pen at a
// time (all the cells the pen in force draws, then the pen that draws the
// most of the rest, ...), whichever the trial of both finds shorter. Both
// orders send the same cells, so the screen comes out the same.
#include <algorithm>
#include <optional>
#include <string_view>

#include "term/view/renderer.h"

namespace term {

namespace {

constexpr std::string_view kEraseLine = "\x1b[K";

// The text colours an attribute byte names: its foreground and its background.
constexpr std::array<TextColourSet, 256> kColoursOfAttribute = [] {
  std::array<TextColourSet, 256> colours{};
  for (std::size_t byte = 0; byte < colours.size(); ++byte) {
    const pc::CellAttribute attribute = pc::DecodeAttribute(static_cast<std::uint8_t>(byte));
    colours[byte] = static_cast<TextColourSet>((1u << attribute.foreground) | (1u << attribute.background));
  }
  return colours;
}();

bool IsBlank(std::uint8_t character) { return ShownColoursOf(character) == ShownColours::kBackgroundOnly; }

// Notes that what was built aside outgrew its room.
struct OverflowSink final : ByteSink {
  void Send(std::string_view) override { overflowed = true; }
  bool overflowed = false;
};

constexpr std::size_t kEraseDisplayBytes = 4;  // CSI 2 J
// Blanks as few as this between two cells are written over rather than jumped.
constexpr int kGapWrittenOver = 3;
// Fewer erases than this leave too little for a whole erase to save.
constexpr std::ptrdiff_t kErasesWorthALook = 3;

// A jump's bytes, about: "CSI n C" or "CSI r;c H" are 3 to 8.
constexpr std::size_t kJumpBytesGuess = 4;

// What one listed item costs to send, about, besides a jump or a pen change.
template <class Item>
std::size_t ItemBytesGuess(const Item& item, const std::array<pc::Utf8Glyph, 256>& glyphs) {
  if (item.erased == 0) return glyphs[item.wanted.character].size;
  return item.to_end ? kEraseLine.size() : 5;
}

// Where the terminal's cursor stands after the item (0: unknown).
template <class Item>
int ColumnAfter(const Item& item) {
  return item.erased == 0 ? item.column + 1 : 0;
}

// A rough count of the bytes of items sent one after another in the order
// added: enough to tell two lists apart.
template <class Item>
class AlongGuess {
 public:
  AlongGuess(const std::array<pc::Utf8Glyph, 256>& glyphs, std::size_t pen_bytes)
      : glyphs_(glyphs), pen_bytes_(pen_bytes) {}

  void Add(const Item& item) {
    if (item.column != column_ || item.row != row_) bytes_ += kJumpBytesGuess;
    row_ = item.row;
    column_ = ColumnAfter(item);
    bytes_ += ItemBytesGuess(item, glyphs_);
    if (before_ != nullptr && PensApart(*before_, item)) bytes_ += pen_bytes_;
    before_ = &item;
  }
  std::size_t Bytes() const { return bytes_; }

 private:
  static bool PensApart(const Item& before, const Item& item) {
    const bool foreground_apart = item.shown != ShownColours::kBackgroundOnly &&
                                  before.shown != ShownColours::kBackgroundOnly &&
                                  before.wanted.foreground != item.wanted.foreground;
    const bool background_apart = item.shown != ShownColours::kForegroundOnly &&
                                  before.shown != ShownColours::kForegroundOnly &&
                                  before.wanted.background != item.wanted.background;
    return foreground_apart || background_apart;
  }

  const std::array<pc::Utf8Glyph, 256>& glyphs_;
  std::size_t pen_bytes_;
  std::size_t bytes_ = 0;
  int column_ = 0;
  int row_ = 0;
  const Item* before_ = nullptr;
};

}  // namespace

bool TerminalRenderer::PlanRow(const ScreenView& screen, int row, const RowWalk& walk) {
  const std::size_t listed_before = item_count_;
  // Blanks before this column were found too few to be worth an erase.
  int written_out_until = 0;
  for (int column = walk.first; column <= walk.last; ++column) {
    // Outside what was written, only a cell in a colour the DAC moved can differ.
    if ((column < walk.written_first || column > walk.written_last) &&
        (kColoursOfAttribute[screen.text[pc::CellOffset(column, row) + 1]] & walk.recoloured) == 0) {
      continue;
    }
    const ShownCell wanted = Resolve(screen.text, column, row);
    const ShownColours shown = ShownColoursOf(wanted.character);
    if (shadow_valid_ && LooksSame(shadow_[Index(column, row)], wanted, shown)) continue;
    if (shown == ShownColours::kBackgroundOnly && column >= written_out_until) {
      if (const int covered = PlanErase(screen, column, row, written_out_until); covered > 0) {
        column += covered - 1;
        continue;
      }
    }
    if (Unwritable(column, row)) continue;
    items_[item_count_++] = {wanted, shown, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), 0,
                             false, 0, false};
  }
  if (item_count_ == listed_before) return false;
  TryEraseUnder(screen, row, listed_before);
  rows_listed_ |= 1u << (row - 1);
  return true;
}

int TerminalRenderer::PlanErase(const ScreenView& screen, int column, int row, int& run_end) {
  run_end = column + 1;
  if (!config_.erase_in_background) return 0;
  const ShownCell first = Resolve(screen.text, column, row);
  int end = column;
  while (end <= pc::kColumns) {
    const ShownCell cell = Resolve(screen.text, end, row);
    if (!IsBlank(cell.character) || cell.background != first.background) break;
    ++end;
  }
  run_end = end;
  const int length = end - column;
  // An erase to the end of the line reaches the terminal's right margin, so
  // only where that is the screen's.
  const bool to_end = end > pc::kColumns && viewport_.terminal_columns == pc::kColumns;
  if (!to_end && !config_.erase_characters) return 0;
  Move erase;
  if (to_end) {
    erase.Add(kEraseLine);
  } else {
    erase.AddCsi(static_cast<unsigned>(length), 'X');  // ECH
  }
  // Worth it when the erase and the jump after it beat writing the spaces.
  const std::size_t jump = to_end ? 0 : 4;
  if (erase.size() + jump >= static_cast<std::size_t>(length)) return 0;
  items_[item_count_++] = {first, ShownColours::kBackgroundOnly, static_cast<std::uint8_t>(column),
                           static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(length), to_end, 0, false};
  return length;
}

std::size_t TerminalRenderer::PenBytesGuess() const {
  // What a pen change costs in this mode, about: "CSI 38;2;r;g;b m", "CSI 38;5;n m", "CSI 3n m".
  switch (config_.colours) {
    case ColourMode::kTrueColour:
      return 19;
    case ColourMode::kXterm256:
      return 11;
    case ColourMode::kAnsi16:
    case ColourMode::kPalette:
      break;
  }
  return 5;
}

std::size_t TerminalRenderer::GuessRowBytes(std::size_t first, std::size_t last) const {
  AlongGuess<DrawItem> along(glyphs_, PenBytesGuess());
  for (std::size_t i = first; i < last; ++i) along.Add(items_[i]);
  return along.Bytes();
}

void TerminalRenderer::TryEraseUnder(const ScreenView& screen, int row, std::size_t first) {
  if (!config_.erase_in_background || viewport_.terminal_columns != pc::kColumns || !shadow_valid_) return;
  std::size_t blank = first;
  while (blank < item_count_ && items_[blank].shown != ShownColours::kBackgroundOnly) ++blank;
  if (blank == item_count_) return;
  const DrawItem erase_from = items_[blank];
  // Already one erase to the end, or nothing but blanks after it.
  if (erase_from.to_end) return;
  const int start = erase_from.column;
  const WireColour background = erase_from.wanted.background;
  // Worth a look only where blanks of that background are printed one by one.
  std::size_t printed_blanks = 0;
  for (std::size_t i = blank; i < item_count_; ++i) {
    const DrawItem& item = items_[i];
    if (item.erased == 0 && item.shown == ShownColours::kBackgroundOnly && item.wanted.background == background) {
      ++printed_blanks;
    }
  }
  if (printed_blanks < kEraseLine.size() + 2) return;
  // The other list is built after the row's, and moved down over it if it wins.
  const std::size_t other = item_count_;
  std::size_t next = other;
  for (std::size_t i = first; i < blank; ++i) items_[next++] = items_[i];
  items_[next++] = {erase_from.wanted, ShownColours::kBackgroundOnly, static_cast<std::uint8_t>(start),
                    static_cast<std::uint8_t>(row), static_cast<std::uint8_t>(pc::kColumns - start + 1), true, 0,
                    false};
  for (int column = start + 1; column <= pc::kColumns; ++column) {
    const ShownCell wanted = Resolve(screen.text, column, row);
    if (IsBlank(wanted.character) && wanted.background == background) continue;
    if (Unwritable(column, row) || next == items_.size()) return;
    items_[next++] = {wanted, ShownColoursOf(wanted.character), static_cast<std::uint8_t>(column),
                      static_cast<std::uint8_t>(row), 0, false, 0, true};
  }
  if (GuessRowBytes(other, next) >= GuessRowBytes(first, other)) return;
  std::copy(items_.begin() + static_cast<std::ptrdiff_t>(other), items_.begin() + static_cast<std::ptrdiff_t>(next),
            items_.begin() + static_cast<std::ptrdiff_t>(first));
  item_count_ = first + (next - other);
}

int TerminalRenderer::TryEraseDisplay(const ScreenView& screen) {
  if (!config_.erase_in_background || viewport_.terminal_columns != pc::kColumns || !shadow_valid_) return -1;
  // Worth a look only where rows are being erased one by one.
  const auto erases = std::count_if(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(item_count_),
                                    [](const DrawItem& item) { return item.erased != 0; });
  if (erases < kErasesWorthALook) return -1;
  const std::uint8_t background = MostCommonBackground(screen.text);
  const WireColour blank = wires_.background[background];
  const std::size_t now = GuessBytes(0, item_count_);
  const std::size_t erase_bytes = kEraseDisplayBytes + PenBytesGuess();
  // First the glyphs alone, which are the least the other list costs.
  std::size_t least = erase_bytes;
  for (int row = viewport_.first_row; row < viewport_.first_row + viewport_.rows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      const ShownCell wanted = Resolve(screen.text, column, row);
      if (IsBlank(wanted.character) && wanted.background == blank) continue;
      // A cell that cannot be written must not be erased.
      if (Unwritable(column, row)) return -1;
      least += glyphs_[wanted.character].size;
      if (least >= now) return -1;
    }
  }
  // The other list is built after the frame's, to be weighed against it.
  const std::size_t other = item_count_;
  std::size_t next = other;
  const auto list = [&](int column, int row) {
    const ShownCell wanted = Resolve(screen.text, column, row);
    items_[next++] = {wanted, ShownColoursOf(wanted.character), static_cast<std::uint8_t>(column),
                      static_cast<std::uint8_t>(row), 0, false, 0, false};
  };
  for (int row = viewport_.first_row; row < viewport_.first_row + viewport_.rows; ++row) {
    int listed_until = 0;  // the last column listed in this row
    for (int column = 1; column <= pc::kColumns; ++column) {
      const ShownCell wanted = Resolve(screen.text, column, row);
      if (IsBlank(wanted.character) && wanted.background == blank) continue;
      // A few blanks between words are written over, as the sending does, not jumped.
      const bool written_over = listed_until > 0 && column - listed_until - 1 <= kGapWrittenOver;
      if (next + pc::kColumns >= items_.size()) return -1;
      for (int gap = listed_until + 1; written_over && gap < column; ++gap) list(gap, row);
      list(column, row);
      listed_until = column;
    }
  }
  item_count_ = other;
  if (erase_bytes + GuessBytes(other, next) >= now) return -1;
  return background;
}

void TerminalRenderer::MarkPending(bool pending) {
  for (std::size_t i = 0; i < item_count_; ++i) {
    const DrawItem& item = items_[i];
    const std::size_t at = Index(item.column, item.row);
    if (item.erased == 0) {
      pending_[at] = pending;
    } else {
      std::fill_n(pending_.begin() + static_cast<std::ptrdiff_t>(at), item.erased, pending);
    }
  }
}

const TerminalRenderer::DrawItem* TerminalRenderer::PrintedAfter(std::size_t i) const {
  // Blanks and erases on the same background go out in the same pen.
  const WireColour background = items_[i].wanted.background;
  std::size_t next = i + 1;
  while (next < item_count_ && (items_[next].erased != 0 || items_[next].shown == ShownColours::kBackgroundOnly) &&
         items_[next].wanted.background == background) {
    ++next;
  }
  return next < item_count_ ? &items_[next] : nullptr;
}

TerminalRenderer::PenWanted TerminalRenderer::PenFor(const DrawItem& item, std::optional<std::size_t> along) const {
  const PenWanted own{item.wanted, item.erased == 0 ? item.shown : ShownColours::kBackgroundOnly};
  // Only where the pen changes for it anyway is the item after it looked for.
  if (own.shown != ShownColours::kBackgroundOnly || !along || item.wanted.background == pen_.background) return own;
  const DrawItem* next = PrintedAfter(*along);
  if (next == nullptr || next->erased != 0 || next->shown == ShownColours::kBackgroundOnly ||
      (next->shown == ShownColours::kBoth && next->wanted.background != item.wanted.background) ||
      (next->wanted.foreground == pen_.foreground && next->wanted.blink == pen_.blink)) {
    return own;
  }
  return {{item.wanted.character, next->wanted.blink, next->wanted.foreground, item.wanted.background},
          ShownColours::kBoth};
}

void TerminalRenderer::SendItem(const DrawItem& item, AppendBuffer& out, std::optional<std::size_t> along) {
  const PenWanted pen = PenFor(item, along);
  if (item.erased == 0) {
    pending_[Index(item.column, item.row)] = false;
    DrawCell(pen.cell, pen.shown, item.column, item.row, out);
    return;
  }
  std::fill_n(pending_.begin() + static_cast<std::ptrdiff_t>(Index(item.column, item.row)), item.erased, false);
  MoveTo(item.column, item.row, out);
  SetPen(pen.cell, pen.shown, out);
  if (item.to_end) {
    out.Append(kEraseLine);
  } else {
    Move erase;
    erase.AddCsi(item.erased, 'X');
    out.Append(erase.view());
  }
  const int column = item.column;
  const int row = item.row;
  wrote_at_cursor_ = wrote_at_cursor_ || (row == cursor_at_start_.row && column <= cursor_at_start_.column &&
                                          cursor_at_start_.column < column + item.erased);
  for (int at = column; at < column + item.erased; ++at) {
    shadow_[Index(at, row)] = {' ', pen_.blink, pen_.foreground, pen_.background};
  }
}

void TerminalRenderer::SendAlongRows(AppendBuffer& out) {
  // Along the rows no item waits beside the cursor: nothing is marked pending.
  for (std::size_t i = 0; i < item_count_; ++i) SendItem(items_[i], out, i);
}

bool TerminalRenderer::Fits(const PenNeed& need, const Pen& pen) const {
  if (!PenDraws(pen, need.colours, need.shown)) return false;
  // The ANSI-BBS pen names both colours after SGR 0, and bold follows the foreground.
  return !config_.bright_as_bold || (pen.foreground != kDefaultColour && pen.background != kDefaultColour &&
                                     pen.bold == (pen.foreground >= 8));
}

std::size_t TerminalRenderer::NeedSlot(const ShownCell& colours, ShownColours shown) {
  const std::uint32_t mixed = colours.foreground * 0x9E3779B1u ^ colours.background * 0x85EBCA77u ^
                              (colours.blink ? 0x27D4EB2Fu : 0u) ^ static_cast<std::uint32_t>(shown);
  return (mixed >> 24) % kNeedSlots;
}

std::size_t TerminalRenderer::GuessBytes(std::size_t first, std::size_t last) {
  if (last - first >= 3 && TableNeeds(first, last)) return std::min(along_guess_, by_pen_guess_);
  return GuessRowBytes(first, last);
}

bool TerminalRenderer::TableNeeds(std::size_t first, std::size_t last) {
  need_count_ = 0;
  need_slots_.fill(0);
  std::size_t last_need = kMostPenNeeds;
  // Both orders' bytes are guessed on the way. One pen at a time, where the
  // cursor stands after each pen's last item: a pen's items run on without
  // a jump only where they touch.
  AlongGuess<DrawItem> along(glyphs_, PenBytesGuess());
  std::array<int, kMostPenNeeds> column_after{};
  std::array<int, kMostPenNeeds> row_after{};
  std::size_t by_pen = 0;
  for (std::size_t i = first; i < last; ++i) {
    DrawItem& item = items_[i];
    // Only the layers the glyph shows tell two needs apart.
    ShownCell colours{0, false, kDefaultColour, kDefaultColour};
    if (item.shown != ShownColours::kBackgroundOnly) {
      colours.foreground = item.wanted.foreground;
      colours.blink = item.wanted.blink;
    }
    if (item.shown != ShownColours::kForegroundOnly) colours.background = item.wanted.background;
    // Neighbours mostly want the same: the last need found is tried first,
    // then the table of needs by their colours (a fade pass has dozens).
    const auto is = [&](std::size_t need) { return needs_[need].shown == item.shown && needs_[need].colours == colours; };
    std::size_t found = last_need;
    if (found >= need_count_ || !is(found)) {
      std::size_t slot = NeedSlot(colours, item.shown);
      while (need_slots_[slot] != 0 && !is(need_slots_[slot] - 1u)) slot = (slot + 1) % need_slots_.size();
      if (need_slots_[slot] == 0) {
        if (need_count_ == kMostPenNeeds) return false;
        needs_[need_count_++] = {colours, item.shown, 0};
        need_slots_[slot] = static_cast<std::uint8_t>(need_count_);
      }
      found = need_slots_[slot] - 1u;
    }
    last_need = found;
    ++needs_[found].left;
    item.need = static_cast<std::uint8_t>(found);
    along.Add(item);
    if (item.column != column_after[found] || item.row != row_after[found]) by_pen += kJumpBytesGuess;
    row_after[found] = item.row;
    column_after[found] = ColumnAfter(item);
    by_pen += ItemBytesGuess(item, glyphs_);
  }
  along_guess_ = along.Bytes();
  by_pen_guess_ = by_pen + PenBytesGuess() * (need_count_ - 1);
  return need_count_ > 1;
}

TerminalRenderer::Pen TerminalRenderer::BestNextPen() const {
  // The pen the rows' order would end in is kept for last: the next frame
  // (the caller typing on) most likely goes on in it.
  const PenNeed& final_need = needs_[items_[item_count_ - 1].need];
  // Where every pen left draws the final need too (a blank it ends in takes
  // any pen of its background), keeping it for last cannot be done.
  Pen best = pen_;
  std::size_t best_count = 0;
  Pen best_of_all = pen_;
  std::size_t best_of_all_count = 0;
  for (std::size_t candidate = 0; candidate < need_count_; ++candidate) {
    const PenNeed& want = needs_[candidate];
    if (want.left == 0) continue;
    // The layers its glyph does not show are left as they are.
    Pen pen = pen_;
    if (want.shown != ShownColours::kBackgroundOnly) {
      pen.foreground = want.colours.foreground;
      pen.blink = want.colours.blink;
    }
    if (want.shown != ShownColours::kForegroundOnly) pen.background = want.colours.background;
    if (config_.bright_as_bold) {
      if (pen.foreground == kDefaultColour) pen.foreground = want.colours.foreground;
      if (pen.background == kDefaultColour) pen.background = want.colours.background;
      pen.bold = pen.foreground >= 8;
    }
    std::size_t count = 0;
    bool all_left = true;
    for (std::size_t other = 0; other < need_count_; ++other) {
      const PenNeed& need = needs_[other];
      if (need.left == 0) continue;
      if (Fits(need, pen)) {
        count += need.left;
      } else {
        all_left = false;
      }
    }
    if (count > best_of_all_count) {
      best_of_all_count = count;
      best_of_all = pen;
    }
    if (final_need.left > 0 && Fits(final_need, pen) && !all_left) continue;
    if (count > best_count) {
      best_count = count;
      best = pen;
    }
  }
  return best_count > 0 ? best : best_of_all;
}

void TerminalRenderer::ChainNeeds() {
  // Each need's items in the order listed, so that a pen's turn visits only
  // the items it draws: a fade pass has a few hundred items and a dozen pens.
  std::array<std::uint16_t, kMostPenNeeds> tail{};
  for (std::size_t need = 0; need < need_count_; ++need) need_first_[need] = kNoItem;
  for (std::size_t i = 0; i < item_count_; ++i) {
    const std::size_t need = items_[i].need;
    const auto index = static_cast<std::uint16_t>(i);
    item_next_[i] = kNoItem;
    if (need_first_[need] == kNoItem) {
      need_first_[need] = index;
    } else {
      item_next_[tail[need]] = index;
    }
    tail[need] = index;
  }
}

void TerminalRenderer::SendByPen(AppendBuffer& out) {
  std::fill_n(item_sent_.begin(), item_count_, false);
  MarkPending(true);
  ChainNeeds();
  std::size_t left = item_count_;
  const auto send = [&](std::size_t i) {
    SendItem(items_[i], out);
    item_sent_[i] = true;
    --needs_[items_[i].need].left;
    --left;
  };
  // An erase with cells printed over it must come before them.
  for (std::size_t i = 0; i + 1 < item_count_; ++i) {
    if (items_[i].erased != 0 && items_[i + 1].under_erase) send(i);
  }
  // The next unsent item of each need that the pen in force draws.
  std::array<std::uint16_t, kMostPenNeeds> at{};
  std::size_t fitting = 0;
  const auto skip_sent = [&](std::uint16_t i) {
    while (i != kNoItem && item_sent_[i]) i = item_next_[i];
    return i;
  };
  for (;;) {
    fitting = 0;
    for (std::size_t need = 0; need < need_count_; ++need) {
      if (needs_[need].left > 0 && Fits(needs_[need], pen_)) {
        at[fitting++] = skip_sent(need_first_[need]);
      }
    }
    // The fitting needs' items merged back into the order they were listed in.
    bool any = false;
    for (;;) {
      std::size_t lowest = kNoItem;
      std::size_t from = 0;
      for (std::size_t f = 0; f < fitting; ++f) {
        if (at[f] < lowest) {
          lowest = at[f];
          from = f;
        }
      }
      if (lowest == kNoItem) break;
      send(lowest);
      at[from] = skip_sent(item_next_[lowest]);
      any = true;
    }
    if (left == 0) return;
    const Pen next = BestNextPen();
    if (!any && next == pen_) break;  // nothing fits the best pen: cannot happen, but never loop
    ChangePen({'x', next.blink, next.foreground, next.background}, ShownColours::kBoth, out);
  }
  for (std::size_t i = 0; i < item_count_; ++i) {
    if (!item_sent_[i]) SendItem(items_[i], out);
  }
}

void TerminalRenderer::SaveDrawState(DrawState& state) const {
  for (int row = 1; row <= pc::kRows; ++row) {
    if ((rows_listed_ >> (row - 1) & 1) == 0) continue;
    const auto from = shadow_.begin() + static_cast<std::ptrdiff_t>(Index(1, row));
    std::copy_n(from, pc::kColumns, state.shadow.begin() + static_cast<std::ptrdiff_t>(Index(1, row)));
  }
  state.pen = pen_;
  state.column = at_column_;
  state.row = at_row_;
  state.wrote_at_cursor = wrote_at_cursor_;
}

void TerminalRenderer::RestoreDrawState(const DrawState& state) {
  for (int row = 1; row <= pc::kRows; ++row) {
    if ((rows_listed_ >> (row - 1) & 1) == 0) continue;
    const auto from = state.shadow.begin() + static_cast<std::ptrdiff_t>(Index(1, row));
    std::copy_n(from, pc::kColumns, shadow_.begin() + static_cast<std::ptrdiff_t>(Index(1, row)));
  }
  pen_ = state.pen;
  at_column_ = state.column;
  at_row_ = state.row;
  wrote_at_cursor_ = state.wrote_at_cursor;
}

void TerminalRenderer::DrawItems(AppendBuffer& out) {
  if (item_count_ < 3 || !TableNeeds(0, item_count_)) {
    SendAlongRows(out);
    return;
  }
  // Where one order is far ahead by a guess, it is taken; only close calls
  // are tried both ways, since a trial costs as much as sending.
  const std::size_t along_guess = along_guess_;
  const std::size_t by_pen_guess = by_pen_guess_;
  if (along_guess * 5 <= by_pen_guess * 4) {
    SendAlongRows(out);
    return;
  }
  if (by_pen_guess * 5 <= along_guess * 4) {
    SendByPen(out);
    return;
  }
  // Both orders are built aside and the shorter kept; only a frame too big
  // for the room aside is built again.
  SaveDrawState(before_trial_);
  OverflowSink along_overflow;
  AppendBuffer along_rows(along_storage_, along_overflow);
  SendAlongRows(along_rows);
  SaveDrawState(after_trial_);
  RestoreDrawState(before_trial_);
  OverflowSink by_pen_overflow;
  AppendBuffer by_pen(trial_storage_, by_pen_overflow);
  SendByPen(by_pen);
  if (along_rows.Mark() <= by_pen.Mark()) {
    RestoreDrawState(after_trial_);
    if (!along_overflow.overflowed) {
      out.Append(along_rows.view());
      return;
    }
    RestoreDrawState(before_trial_);
    SendAlongRows(out);
    return;
  }
  if (!by_pen_overflow.overflowed) {
    out.Append(by_pen.view());
    return;
  }
  RestoreDrawState(before_trial_);
  TableNeeds(0, item_count_);  // the trial spent the needs' counts
  SendByPen(out);
}

}  // namespace term
