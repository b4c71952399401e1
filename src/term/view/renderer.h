// The terminal as a view of the emulated screen. Pure: given the text memory,
// the rows that may have changed, the cursor, and a shadow copy of what it last
// sent, the renderer appends the fewest bytes it can find that bring the
// terminal up to date, and nothing else. It owns no descriptor and reads no
// clock, so tests feed its bytes to a terminal emulator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "pc/cp437.h"
#include "pc/machine.h"
#include "pc/vga_text.h"
#include "term/view/append_buffer.h"
#include "term/view/colour_strategy.h"
#include "term/view/cursor_moves.h"
#include "term/view/glyphs.h"
#include "term/view/view_config.h"
#include "term/view/viewport.h"

namespace term {

// What the view is asked to show: the machine's state at this moment, and
// which columns of each row may differ from the last frame.
struct ScreenView {
  const pc::TextMemory& text;
  const pc::ChangedRows& changed;
  int cursor_column = 1;  // 1-based
  int cursor_row = 1;
  bool cursor_hidden = false;
};

class TerminalRenderer {
 public:
  // The most one frame can take: every cell with a cursor move, a change of
  // blink, foreground and background in 24-bit form, and a 3-byte glyph; plus
  // the 16 colours of a palette, the clear and the modes.
  static constexpr std::size_t kWorstCellBytes = 8 + 40 + 3;
  static constexpr std::size_t kWorstFrameBytes = kWorstCellBytes * pc::kColumns * pc::kRows + 1024;

  // The DAC is the one the colours start from; later changes come through DacChanged.
  TerminalRenderer(const ViewConfig& config, const pc::DacTable& dac);
  // It reads the wire colours where its colour strategy keeps them.
  TerminalRenderer(const TerminalRenderer&) = delete;
  TerminalRenderer& operator=(const TerminalRenderer&) = delete;

  // Forgets what the terminal shows: the next frame erases it and draws every
  // cell, the cursor and its visibility afresh.
  void Invalidate();
  // A different part of the screen on show, or a terminal of another width.
  void SetViewport(Viewport viewport);
  const Viewport& View() const { return viewport_; }
  // How it draws, as decided at start.
  const ViewConfig& Config() const { return config_; }
  // Something else was written over the terminal's bottom row: it is drawn
  // again, whole, in the next frame.
  void ForgetBottomRow();
  // The DAC changed the colours of these text colours.
  void DacChanged(const pc::DacTable& dac, TextColourSet changed);
  // Appends what brings the terminal from the shadow to this screen; appends
  // nothing when they already agree.
  void Render(const ScreenView& screen, AppendBuffer& out);
  // Whether Render would append nothing now: no cell on show written, no
  // colour on the wire moved, the palette told, the cursor where it shows.
  // Cheaper than a frame, and it changes nothing.
  bool Idle(const ScreenView& screen) const;
  // Whether all Render would append now is colours: no cell on show written,
  // the cursor where it shows; a fade's pass, or nothing.
  bool OnlyColoursToDraw(const ScreenView& screen) const;

  // Leaves the terminal fit for the shell: default rendition, its own colours
  // and cursor style, the cursor at the PC's (column, row) and visible. The
  // screen stays. After a frame that went out whole (an orderly end) what that
  // frame left in place is not sent again: the closed brackets, the cursor's
  // place and its visibility; a signal may cut a frame short, and then all is.
  void AppendRestore(int column, int row, AppendBuffer& out, bool after_whole_frame = false) const;
  // The same in three parts, for a line that keeps them ready for its signal
  // handlers: the bytes before the cursor's move, the terminal's place it
  // moves to (none: no move), and the bytes after. While the program runs
  // only the place follows the PC's cursor; the parts change with the frame
  // that turns autowrap off (TakeRestoreChanged says so) and at the end.
  void AppendRestoreBeforeMove(AppendBuffer& out, bool after_whole_frame = false) const;
  CursorPlace RestorePlace(int column, int row, bool after_whole_frame = false) const;
  void AppendRestoreAfterMove(CursorPlace place, AppendBuffer& out) const;
  // Whether the parts before and after the move changed since the last call.
  bool TakeRestoreChanged() {
    const bool changed = restore_changed_;
    restore_changed_ = false;
    return changed;
  }

 private:
  // The terminal's own default colour, in force after SGR 0.
  static constexpr WireColour kDefaultColour = 0xFFFFFFFE;

  // A cell as the terminal shows it: what decides the pixels, not the attribute
  // that chose them, so a DAC change redraws exactly the cells it recolours.
  struct ShownCell {
    std::uint8_t character = 0;
    bool blink = false;
    WireColour foreground = kDefaultColour;
    WireColour background = kDefaultColour;
    friend constexpr bool operator==(const ShownCell&, const ShownCell&) = default;
  };
  // The rendition last sent (SGR).
  struct Pen {
    WireColour foreground = kDefaultColour;
    WireColour background = kDefaultColour;
    bool blink = false;
    bool bold = false;  // only in the ANSI-BBS dialect's bright-as-bold form
    friend constexpr bool operator==(const Pen&, const Pen&) = default;
  };
  enum class Visibility : std::uint8_t { kUnknown, kShown, kHidden };

  ColourStrategy& Colours() { return std::visit([](auto& s) -> ColourStrategy& { return s; }, colours_); }
  const ColourStrategy& Colours() const {
    return std::visit([](const auto& s) -> const ColourStrategy& { return s; }, colours_);
  }
  ShownCell Resolve(const pc::TextMemory& text, int column, int row) const {
    const std::size_t offset = pc::CellOffset(column, row);
    const pc::CellAttribute attribute = pc::DecodeAttribute(text[offset + 1]);
    return {text[offset], attribute.blink, wires_.foreground[attribute.foreground],
            wires_.background[attribute.background]};
  }
  bool OnShow(int row) const { return row >= viewport_.first_row && row < viewport_.first_row + viewport_.rows; }
  int TerminalRow(int row) const { return row - viewport_.first_row + 1; }
  static std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((row - 1) * pc::kColumns + (column - 1));
  }

  void EraseAll(const pc::TextMemory& text, AppendBuffer& out);
  TextColourSet ColoursShown(const ScreenView& screen, bool whole_screen) const;
  // ColoursShown of the whole screen, kept while no cell is written: a fade
  // asks it at every pass of the same screen.
  TextColourSet ShownOnScreen(const ScreenView& screen) const;
  static bool AnyWritten(const ScreenView& screen, const Viewport& viewport);
  // Which columns of a row a frame looks at: first..last, of which only
  // written_first..written_last were written; the rest can differ only where
  // the cell is in a recoloured colour.
  struct RowWalk {
    int first, last;
    int written_first, written_last;
    TextColourSet recoloured;
  };
  // A frame is drawn in two steps: first what must be sent is listed (a
  // glyph for each cell that differs, or an erase for a run of blanks), then
  // the list is sent in the order that costs fewer bytes: along the rows, or
  // one pen at a time (a fade recolours the form's letters every cell or
  // two, and a 24-bit pen change costs five times a short move).
  struct DrawItem {
    ShownCell wanted;
    ShownColours shown;
    std::uint8_t column;  // the PC's
    std::uint8_t row;
    std::uint8_t erased;  // the cells an erase covers; 0 for a glyph
    bool to_end;          // the erase is EL, else ECH
    std::uint8_t need;    // its entry in the frame's table of pens wanted
    bool under_erase;     // an erase to the row's end, listed before it, goes first
  };
  // Lists what the rows need (every cell of each, with `whole_screen`);
  // gives how many rows need anything.
  int PlanRows(const ScreenView& screen, bool whole_screen);
  // Lists what one row needs; true if anything.
  bool PlanRow(const ScreenView& screen, int row, const RowWalk& walk);
  // A run of blanks from (column, row) to be erased in one go, if that is
  // cheaper: listed, and the cells it covers returned (0: not worth it);
  // run_end is where the run of blanks ends.
  int PlanErase(const ScreenView& screen, int column, int row, int& run_end);
  // The row's list from `first` on may cost less as one erase to the row's
  // end, in the background of its first changed blank, with the cells after
  // it that are not such blanks printed over it: a bar of text on a coloured
  // background, on a link without ECH. Takes that list if so.
  void TryEraseUnder(const ScreenView& screen, int row, std::size_t first);
  // The frame's list may cost less as the whole screen erased in the
  // background most cells have, with every cell that is not such a blank
  // printed over it: a screen cleared for a few lines of text. Gives that
  // background's text colour if so (else -1); the list is left as it was.
  int TryEraseDisplay(const ScreenView& screen);
  // ED 2 in the background of text colour `background`; the shadow follows.
  void EraseDisplay(std::uint8_t background, AppendBuffer& out);
  std::uint8_t MostCommonBackground(const pc::TextMemory& text) const;
  // A rough count of the bytes the items from `first` to `last` cost along
  // the row: enough to tell two lists of one row apart.
  std::size_t GuessRowBytes(std::size_t first, std::size_t last) const;
  std::size_t PenBytesGuess() const;
  void DrawItems(AppendBuffer& out);
  // The colours an item's pen is set to, and which of them count. A blank or
  // an erase shows only its background: where the pen changes for it anyway
  // and the item after it is printed on that background in another
  // foreground, the one SGR names that foreground too, and the next needs none.
  struct PenWanted {
    ShownCell cell;
    ShownColours shown;
  };
  // `along`: the item's place in the list when it is sent along the rows.
  PenWanted PenFor(const DrawItem& item, std::optional<std::size_t> along) const;
  // The first item after item i along the rows that is not a blank or an
  // erase on its background (nullptr: none).
  const DrawItem* PrintedAfter(std::size_t i) const;
  void SendItem(const DrawItem& item, AppendBuffer& out, std::optional<std::size_t> along = std::nullopt);
  void SendAlongRows(AppendBuffer& out);
  void SendByPen(AppendBuffer& out);
  // The pens the listed items want (a layer the item does not show left as
  // the pen has it), and how many of each are still to draw; false when there
  // are too many for it to be worth sorting. It guesses both orders' bytes
  // on the way (as GuessRowBytes does).
  bool TableNeeds(std::size_t first, std::size_t last);
  // The cheaper of the two orders' guesses for the items from `first` to `last`.
  std::size_t GuessBytes(std::size_t first, std::size_t last);
  std::size_t along_guess_ = 0;
  std::size_t by_pen_guess_ = 0;
  // Whether an item of `need` is drawn with `pen` without a change of it.
  struct PenNeed;
  bool Fits(const PenNeed& need, const Pen& pen) const;
  // The pen that draws the most items still to draw.
  Pen BestNextPen() const;
  // What a trial order changes, to be put back before the next: the
  // shadow's listed rows, the pen and the cursor.
  struct DrawState {
    std::array<ShownCell, pc::kColumns * pc::kRows> shadow;
    Pen pen;
    int column;
    int row;
    bool wrote_at_cursor;
  };
  void SaveDrawState(DrawState& state) const;
  void RestoreDrawState(const DrawState& state);
  bool DrawCell(ShownCell wanted, ShownColours shown, int column, int row, AppendBuffer& out) {
    if (Unwritable(column, row)) return false;
    wrote_at_cursor_ = wrote_at_cursor_ || (column == cursor_at_start_.column && row == cursor_at_start_.row);
    MoveTo(column, row, out);
    SetPen(wanted, shown, out);
    PutGlyph(wanted, column, row, out);
    return true;
  }

  void MoveTo(int column, int row, AppendBuffer& out) {
    if (TerminalRow(row) != at_row_ || column != at_column_) Jump(column, row, out);
  }
  void Jump(int column, int row, AppendBuffer& out);
  // The cells between the terminal's cursor and column, if rewriting them
  // with the pen as it is costs less than `limit` bytes.
  bool OverwriteGap(int column, int row, std::size_t limit, AppendBuffer& out);
  void PutGlyph(ShownCell cell, int column, int row, AppendBuffer& out) {
    const pc::Utf8Glyph& glyph = glyphs_[cell.character];
    out.AppendFirst(glyph.bytes, glyph.size);
    at_column_ = column < pc::kColumns ? column + 1 : 0;
    if (at_column_ == 0 && config_.wraps_at_once && !autowrap_off_) at_row_ = 0;
    // What the terminal now holds, which for an unseen colour is the pen's.
    shadow_[Index(column, row)] = {cell.character, pen_.blink, pen_.foreground, pen_.background};
  }
  // Changes only the parts of the rendition the glyph will show.
  void SetPen(ShownCell cell, ShownColours shown, AppendBuffer& out) {
    // The ANSI-BBS pen has rules of its own (bold, and SGR 0), all in SetBbsPen.
    if (config_.bright_as_bold || !PenShows(cell, shown)) ChangePen(cell, shown, out);
  }
  // The pen as it stands draws the colours of the cell that its glyph shows.
  bool PenShows(ShownCell cell, ShownColours shown) const { return PenDraws(pen_, cell, shown); }
  static bool PenDraws(const Pen& pen, ShownCell cell, ShownColours shown) {
    const bool foreground = shown == ShownColours::kBackgroundOnly ||
                            (cell.foreground == pen.foreground && cell.blink == pen.blink);
    const bool background = shown == ShownColours::kForegroundOnly || cell.background == pen.background;
    return foreground && background;
  }
  void ChangePen(ShownCell cell, ShownColours shown, AppendBuffer& out);
  // The ANSI-BBS form: bright foregrounds as bold, and SGR 0 to take bold or blink away.
  void SetBbsPen(const ShownCell& cell, ShownColours shown, AppendBuffer& out);
  // The bottom right cell of a terminal that wraps at once would scroll it.
  bool Unwritable(int column, int row) const {
    return config_.wraps_at_once && !autowrap_off_ && column == pc::kColumns && TerminalRow(row) == viewport_.rows;
  }
  // The bytes SetPen would send to go from pen_ to `pen`.
  std::size_t PenChangeBytes(const Pen& pen);
  // Where a frame began in the output, and the pen then; the cursor's place
  // is cursor_at_start_.
  struct FrameStart {
    std::size_t at;
    Pen pen;
    bool cursor_shown;
  };
  // A frame that draws away from the shown cursor in another pen (a help line
  // while the caller types) saves the cursor and the pen around its drawing,
  // when that costs less than setting the pen back for the next key.
  void KeepTypingPen(const FrameStart& start, const ScreenView& screen, AppendBuffer& out);
  static bool LooksSame(ShownCell shown, ShownCell wanted, ShownColours colours) {
    if (shown.character != wanted.character) return false;
    if (colours != ShownColours::kBackgroundOnly &&
        (shown.foreground != wanted.foreground || shown.blink != wanted.blink)) {
      return false;
    }
    return colours == ShownColours::kForegroundOnly || shown.background == wanted.background;
  }
  void ShowCursor(const ScreenView& screen, AppendBuffer& out);

  ViewConfig config_;
  std::variant<DirectColour, PaletteColour> colours_;
  // The strategy's colour for each text colour, at hand for every cell.
  const WireColours& wires_;
  // Each character's bytes on the wire in this encoding.
  std::array<pc::Utf8Glyph, 256> glyphs_{};
  Viewport viewport_{};
  // Shadow of the terminal's cells; meaningless while shadow_valid_ is false.
  std::array<ShownCell, pc::kColumns * pc::kRows> shadow_{};
  bool shadow_valid_ = false;
  // Every cell must be compared, not only the changed ones: the terminal lost them.
  bool compare_all_ = true;
  // Text colours whose colour on the wire moved since the last frame.
  TextColourSet recoloured_ = 0;
  // The palette moved since the last frame: every colour on show may be stale.
  bool palette_moved_ = true;
  Pen pen_{};
  // Where the terminal's cursor is, in terminal rows, 1-based; 0 when unknown.
  // After a glyph in the last column the column is unknown: the terminal may be
  // waiting to wrap, or (when wider) stand one further on.
  int at_column_ = 0;
  int at_row_ = 0;
  Visibility visibility_ = Visibility::kUnknown;
  bool cursor_style_sent_ = false;
  bool autowrap_off_ = false;
  // The restore's parts around its cursor move changed (see TakeRestoreChanged).
  bool restore_changed_ = true;
  // The PC's cell the terminal's cursor stood on when this frame began (0: not
  // known), and whether the frame has drawn it.
  struct CellPlace {
    int column = 0;
    int row = 0;
  };
  CellPlace cursor_at_start_{};
  bool wrote_at_cursor_ = false;
  // A PC row to be compared whole in the next frame, whatever changed; 0 for none.
  int forced_row_ = 0;

  // The frame's list of what to send (see DrawItem), and the rows it touches.
  std::array<DrawItem, pc::kColumns * pc::kRows> items_{};
  std::size_t item_count_ = 0;
  std::uint32_t rows_listed_ = 0;  // bit r-1 for PC row r
  std::array<bool, pc::kColumns * pc::kRows> item_sent_{};
  // The cells of items still to be sent in this frame, by Index: a jump may
  // write over them in any pen.
  std::array<bool, pc::kColumns * pc::kRows> pending_{};
  void MarkPending(bool pending);
  struct PenNeed {
    ShownCell colours;  // the character unused
    ShownColours shown;
    std::size_t left;  // items of this need not yet drawn
  };
  static constexpr std::size_t kMostPenNeeds = 48;
  std::array<PenNeed, kMostPenNeeds> needs_{};
  std::size_t need_count_ = 0;
  // The needs by their colours, open addressed: a need's index + 1, 0 empty.
  static constexpr std::size_t kNeedSlots = 128;
  std::array<std::uint8_t, kNeedSlots> need_slots_{};
  static std::size_t NeedSlot(const ShownCell& colours, ShownColours shown);
  // Each need's items in listed order: its first, and each item's next of
  // the same need (kNoItem: none).
  static constexpr std::uint16_t kNoItem = 0xFFFF;
  std::array<std::uint16_t, kMostPenNeeds> need_first_{};
  std::array<std::uint16_t, pc::kColumns * pc::kRows> item_next_{};
  void ChainNeeds();
  mutable TextColourSet shown_on_screen_ = 0;
  mutable bool shown_on_screen_known_ = false;
  // The text memory of the frame being drawn.
  const pc::TextMemory* text_ = nullptr;
  DrawState before_trial_{};
  DrawState after_trial_{};
  // Where the two orders are built on trial: a fade pass fits.
  std::array<char, 16384> trial_storage_;
  std::array<char, 16384> along_storage_;
};

}  // namespace term
