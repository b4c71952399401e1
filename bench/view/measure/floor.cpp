// Why the floor is a lower bound.
//
// A stream of the whole run is the questions, then one piece per frame (after
// piece k the terminal must show frame k), then the restore. The pieces share
// no byte, so the sum of a bound for each is a bound for the whole. A piece's
// bound must hold whatever the terminal holds beyond what frame k-1 put on
// show: the pen, a hidden cursor's place and a palette entry nothing shows
// are whatever suits the stream best, and are taken so. A cursor saved is
// not carried from one piece to the next (floor.h).
//
// Each term below counts bytes of a different kind of control, so they add:
//
// Cells. A cell is changed when what it shows differs from frame k-1 (its
// glyph, and the colours that glyph shows: a blank shows only its background;
// all blanks look alike). A changed cell must be printed (its glyph's bytes),
// or, if it is a blank, erased: EL, ECH and ED 2 are the only erases, and each
// takes at least 3 bytes (4 for ED 2). An erase leaves its cells blank in the
// pen's background, so an unchanged cell inside one that is not such a blank
// must be printed again. Every print run and every erase starts where the
// cursor is, and putting it there is a move from where the run before left
// it (below, Approaches): one byte (CR, LF, BS) or two only from a few cells
// near, three at least from anywhere else; nothing when the cursor already
// stands there: just after a run printed up to the cell before, at the start
// of the erase just done, at the start of a row whose row above ended in a
// printed cell (the wrap), or, once a frame, where the cursor was when the
// frame began (anywhere, while it was hidden). The cursor may also leave a
// run and come back to go on in another pen, paying the move back. A place
// a run leaves the cursor at serves one move at most, which the walk of each
// row cannot see: a price on such a place, paid by a move from it and
// credited to a run that ends there, keeps the sum of the rows a bound (see
// Prices). A cell
// printed again on the way to the next changed one costs its bytes like any
// other. Each row is solved exactly for the cheapest mix of these, taking for
// each move the cheapest place it may come from (below, RowCost); ED 2 is
// tried first in each background on show.
//
// Pens. Every foreground (with its blink) and every background that a changed
// cell shows must be the pen's at some moment of the frame; the pen at the
// start is free, so its dearest value on each layer is. Every other value
// needs its SGR parameter (the shortest one that gives that colour in the mode,
// 2 bytes for "31", 16 for "38;2;170;85;0"), and the frame needs at least as
// many SGRs as the larger number of values on one layer, each "CSI ... m" with
// a ';' between its parameters. Bright as bold needs one more parameter when
// bright and plain foregrounds are both wanted. DECRC brings back only a pen
// the frame had before (which needs no SGR of its own in this count), and
// moves the cursor as any move does. Within a run the pen must also change
// between neighbours of different colours: the cells' walk counts that too.
// A run starts in the pen the run before left: a move from just past a
// printed cell near brings that cell's colours, a move from anywhere else
// any pen. The larger of the two counts is taken (they count the same SGRs,
// so they do not add).
//
// Cursor. Where the dialect has DECTCEM, 6 bytes each time the cursor goes
// from shown to hidden or back, and in the first frame; DECSCUSR's 5 bytes in
// the first frame that shows it; one byte to put a shown cursor where it
// belongs, unless a print run or an erase can end there or it already is.
//
// Palette (palette mode). Cells keep the terminal's colours 0..15 in their
// ANSI meaning, so each colour on show must hold the DAC's colour. An entry on
// show in frame k-1 and in frame k whose colour moved must be set within the
// piece; one that was hidden and shows again with a colour other than the one
// it last showed must have been set at some time since. Each pair costs at
// least ";N;" and the shortest exact colour text the dialect takes, and each
// piece that must set one at least one OSC's framing ("ESC]4;" and its end).
// Where the dialect's terminal repaints only when more output follows (xterm),
// a piece that sends nothing else needs one byte more.
//
// Questions and restore. In palette mode the terminal's colours must be asked
// (one OSC 4 with "N;?" for each) to be put back at the end (one OSC 4, their
// exact texts; OSC 104 where one was not answered). Every run ends with SGR 0
// ("CSI m"), DECSCUSR 0 ("CSI SP q") where the style was set, and the cursor
// shown.
#include "floor.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <span>
#include <variant>

#include "pc/decimal_digits.h"
#include "term/view/colour_strategy.h"
#include "term/view/glyphs.h"
#include "term/view/osc_colours.h"

namespace view_bench {

namespace {

using term::WireColour;

constexpr std::size_t kCells = pc::kColumns * pc::kRows;
// A cell's place in a screen of kCells, from its 1-based column and row.
constexpr std::size_t CellAt(int column, int row) {
  return static_cast<std::size_t>((row - 1) * pc::kColumns + column - 1);
}
constexpr std::size_t kMoveBytes = 1;     // CR, LF, BS
constexpr std::size_t kFarMoveBytes = 3;  // CSI C, and every other move right or up
constexpr std::size_t kEraseBytes = 3;    // CSI K, CSI X
constexpr std::size_t kEraseDisplayBytes = 4;
constexpr std::size_t kCursorModeBytes = 6;    // CSI ? 25 h
constexpr std::size_t kCursorStyleBytes = 5;   // CSI 3 SP q
constexpr std::size_t kOscSetPrefixBytes = 4;  // ESC ] 4 ;

// A cell as the terminal shows it, in the mode's own colours.
struct Shown {
  std::uint8_t character = 0;
  bool blink = false;
  WireColour foreground = 0;
  WireColour background = 0;
};
using Screen = std::array<Shown, kCells>;

bool IsBlank(std::uint8_t character) { return term::ShownColoursOf(character) == term::ShownColours::kBackgroundOnly; }

bool LooksSame(const Shown& had, const Shown& wanted) {
  const term::ShownColours colours = term::ShownColoursOf(wanted.character);
  if (IsBlank(wanted.character)) return IsBlank(had.character) && had.background == wanted.background;
  if (had.character != wanted.character) return false;
  const bool foreground = had.foreground == wanted.foreground && had.blink == wanted.blink;
  if (colours == term::ShownColours::kForegroundOnly) return foreground;
  return foreground && had.background == wanted.background;
}

std::size_t Digits(unsigned value) { return pc::DecimalDigits(value).view().size(); }

// The mode's colours of the text colours, frame by frame, as the view has
// them: its own strategy says what a cell must show.
class ModeColours {
 public:
  explicit ModeColours(const term::ViewConfig& config) : colours_(Make(config)) {}
  void Follow(const pc::DacTable& dac) { Strategy().DacChanged(dac, term::kAllTextColours); }
  Shown Cell(const pc::TextMemory& text, std::size_t cell) const {
    const pc::CellAttribute attribute = pc::DecodeAttribute(text[cell * 2 + 1]);
    return {text[cell * 2], attribute.blink, Strategy().Wire(attribute.foreground),
            Strategy().WireBackground(attribute.background)};
  }

 private:
  using Strategies = std::variant<term::DirectColour, term::PaletteColour>;
  static Strategies Make(const term::ViewConfig& config) {
    if (config.colours == term::ColourMode::kPalette) {
      return term::PaletteColour(config.original_colours, config.osc_colours);
    }
    return term::DirectColour(config.colours, config.bright_as_bold);
  }
  term::ColourStrategy& Strategy() {
    return std::visit([](auto& s) -> term::ColourStrategy& { return s; }, colours_);
  }
  const term::ColourStrategy& Strategy() const {
    return std::visit([](const auto& s) -> const term::ColourStrategy& { return s; }, colours_);
  }
  Strategies colours_;
};

// The shortest SGR parameter that gives a colour on a layer in this mode.
std::size_t ParameterBytes(const term::ViewConfig& config, WireColour colour, bool background) {
  switch (config.colours) {
    case term::ColourMode::kTrueColour:  // 38;2;r;g;b
      return 7 + Digits(colour >> 16 & 0xFF) + Digits(colour >> 8 & 0xFF) + Digits(colour & 0xFF);
    case term::ColourMode::kXterm256:  // 38;5;n
      return 5 + Digits(colour);
    case term::ColourMode::kAnsi16:
    case term::ColourMode::kPalette:
      break;
  }
  // 30..37 and 90..97; 40..47 and 100..107; bright as bold has 30..37 and 40..47 only.
  return background && colour >= 8 && !config.bright_as_bold ? 3 : 2;
}

// --- Cells

struct ModeFacts {
  const term::ViewConfig& config;
  std::array<std::size_t, 256> glyph_bytes{};
};

struct PenValue {
  WireColour colour;
  bool blink;
  friend bool operator==(const PenValue&, const PenValue&) = default;
};

// Where the frame's cursor may start for free: anywhere (it was hidden), or at one cell.
struct FreeStart {
  bool anywhere = true;
  int column = 0;
  int row = 0;
  bool At(int c, int r) const { return anywhere || (c == column && r == row); }
};

constexpr std::size_t kNever = static_cast<std::size_t>(-1) / 4;

// The pen in force along a run: each layer a row colour, or 0 while unbound.
struct Pen {
  int foreground = 0;
  int background = 0;
};

// One way for the cursor to come to a cell: the move's bytes, and the pen it
// comes with, which is the pen of the cell printed just before where it came
// from a printed cell near, and free where it may have come from anywhere.
struct RowApproach {
  std::size_t bytes = 0;
  Pen pen;
};

// One row's cells for RowCost, 1-based by column. Colours are numbered within
// the row: 0 for a layer the glyph does not show (or, in the pen, not yet bound).
struct RowCells {
  std::array<bool, pc::kColumns + 1> must{};
  std::array<std::size_t, pc::kColumns + 1> glyph_bytes{};
  std::array<int, pc::kColumns + 1> blank_in{};  // the background a blank wants, 0 for no blank
  std::array<int, pc::kColumns + 1> foreground{};
  std::array<int, pc::kColumns + 1> background{};
  std::array<std::size_t, pc::kColumns + 1> arrival{};                // the fewest bytes to start a run here
  std::array<std::vector<RowApproach>, pc::kColumns + 1> approaches;  // each way here, with its pen and price
  // The price of the place a run leaves the cursor at when it ends before a
  // column (credit[c]) or past the last (credit[kColumns + 1]).
  std::array<std::size_t, pc::kColumns + 2> credit{};
  int erase_colours = 0;  // backgrounds 1..n may be erased in
};

// What a pen change costs between the row's numbered colours.
struct RowPens {
  std::vector<PenValue> foregrounds{{}};  // [0] unused
  std::vector<WireColour> backgrounds{{}};
  const ModeFacts* mode = nullptr;

  std::size_t ForegroundParameter(int from, int to) const {
    const PenValue& a = foregrounds[static_cast<std::size_t>(from)];
    const PenValue& b = foregrounds[static_cast<std::size_t>(to)];
    if (a.colour == b.colour) return 1;  // "5"
    std::size_t bytes = ParameterBytes(mode->config, b.colour, false);
    if (a.blink != b.blink) bytes += 2;
    // Bright as bold: "1" on, or "0" off.
    if (mode->config.bright_as_bold && (a.colour >= 8) != (b.colour >= 8)) bytes += 2;
    return bytes;
  }
  std::size_t BackgroundParameter(int to) const {
    return ParameterBytes(mode->config, backgrounds[static_cast<std::size_t>(to)], true);
  }
};

// SGR bytes to make the pen show `foreground` and `background` (0: either
// will do), and the pen after; an unbound layer binds for nothing, as a
// pen that may be any is taken to be the one wanted.
std::size_t PenChange(const RowPens& pens, Pen& pen, int foreground, int background) {
  std::size_t parameters = 0;
  std::size_t count = 0;
  if (foreground != 0 && pen.foreground != foreground) {
    if (pen.foreground != 0) {
      parameters += pens.ForegroundParameter(pen.foreground, foreground);
      ++count;
    }
    pen.foreground = foreground;
  }
  if (background != 0 && pen.background != background) {
    if (pen.background != 0) {
      parameters += pens.BackgroundParameter(background);
      ++count;
    }
    pen.background = background;
  }
  return count == 0 ? 0 : 3 + parameters + (count - 1);
}

// Whether one pen prints both cells as they should be: on each layer both
// show, they want the same colour.
bool PensAgree(const RowCells& row, std::size_t a, std::size_t b) {
  const auto agree = [](int x, int y) { return x == 0 || y == 0 || x == y; };
  return agree(row.foreground[a], row.foreground[b]) && agree(row.background[a], row.background[b]);
}

// The cheapest way to bring one row up to date, exactly, as a walk from the
// left: at each cell whether an erase (of which background) covers it and
// whether it is printed, with the move each run and each erase starts with,
// and (with pens) the SGRs between the cells of one run. A run starts in the
// pen of the way it came by (row.approaches); a cell may also be printed in
// the pen at hand and put right later: its bytes twice, and a move where the
// run that puts it right starts (neighbours one pen prints may share one run).
// The free start may be taken once, at free_column (-1: anywhere), in any pen.
std::size_t RowCost(const RowCells& row, const RowPens* pens, bool echo_erase, int free_column) {
  const std::size_t erase_states = static_cast<std::size_t>(row.erase_colours) + 1;
  const std::size_t foregrounds = pens != nullptr ? pens->foregrounds.size() : 1;
  const std::size_t backgrounds = pens != nullptr ? pens->backgrounds.size() : 1;
  // chain 0: the cursor is not just past a printed cell; else 1 + the pen.
  const std::size_t chains = 1 + foregrounds * backgrounds;
  const std::size_t free_states = free_column != 0 ? 2 : 1;
  // fixing 1: the cell before was printed in the pen at hand, to be put
  // right by a run that may go on over this one with no move of its own.
  const std::size_t fixing_states = pens != nullptr ? 2 : 1;
  const auto index = [&](std::size_t erase, std::size_t chain, std::size_t taken, std::size_t fixing = 0) {
    return ((erase * chains + chain) * free_states + taken) * fixing_states + fixing;
  };
  const auto chain_of = [&](const Pen& pen) {
    return pens == nullptr
               ? std::size_t{1}
               : 1 + static_cast<std::size_t>(pen.foreground) * backgrounds + static_cast<std::size_t>(pen.background);
  };
  const auto pen_of = [&](std::size_t chain) {
    if (pens == nullptr || chain == 0) return Pen{};
    return Pen{static_cast<int>((chain - 1) / backgrounds), static_cast<int>((chain - 1) % backgrounds)};
  };
  std::vector<std::size_t> cost(erase_states * chains * free_states * fixing_states, kNever);
  std::vector<std::size_t> next(cost.size(), kNever);
  // What each place in `cost` stands for, as `index` lays them out.
  struct State {
    std::size_t erase, chain, taken, fixing;
  };
  std::vector<State> states;
  states.reserve(cost.size());
  for (std::size_t erase = 0; erase < erase_states; ++erase) {
    for (std::size_t chain = 0; chain < chains; ++chain) {
      for (std::size_t taken = 0; taken < free_states; ++taken) {
        for (std::size_t fixing = 0; fixing < fixing_states; ++fixing) states.push_back({erase, chain, taken, fixing});
      }
    }
  }
  cost[index(0, 0, 0)] = 0;
  for (int column = 1; column <= pc::kColumns; ++column) {
    std::fill(next.begin(), next.end(), kNever);
    const bool free_here = free_column == -1 || free_column == column;
    const auto c = static_cast<std::size_t>(column);
    const int wants_foreground = pens != nullptr ? row.foreground[c] : 0;
    const int wants_background = pens != nullptr ? row.background[c] : 0;
    // The cursor may leave wherever it stands and come back later in another
    // pen: the move back is the arrival it then pays.
    const std::size_t left_credit = pens != nullptr ? row.credit[c] : 0;
    for (std::size_t at = 0; at < cost.size(); ++at) {
      if (cost[at] >= kNever) continue;
      const State& run = states[at];
      if (run.chain == 0) continue;
      std::size_t& left = cost[index(run.erase, 0, run.taken, run.fixing)];
      left = std::min(left, cost[at] - left_credit);
    }
    // Where the cursor comes from to act on this cell: it stands here, or
    // it is brought by one of the cell's approaches, or by the free start.
    const RowApproach plain_approach{row.arrival[c], {}};
    const std::span<const RowApproach> approaches =
        pens != nullptr ? std::span<const RowApproach>(row.approaches[c]) : std::span(&plain_approach, 1);
    struct Start {
      std::size_t bytes;
      Pen pen;
      std::size_t taken;
    };
    std::vector<Start> starts;
    for (std::size_t at = 0; at < cost.size(); ++at) {
      const std::size_t so_far = cost[at];
      if (so_far >= kNever) continue;
      const auto [from_erase, chain, taken, fixing] = states[at];
      const bool cursor_here = chain != 0;
      starts.clear();
      if (cursor_here) {
        starts.push_back({0, pen_of(chain), taken});
      } else {
        if (taken == 0 && free_here && free_states == 2) starts.push_back({0, {}, 1});
        for (const RowApproach& approach : approaches) starts.push_back({approach.bytes, approach.pen, taken});
      }
      for (std::size_t erase = 0; erase < erase_states; ++erase) {
        // EL runs to the row's end: without ECH an erase, once open, stays open.
        if (erase == 0 && from_erase != 0 && !echo_erase) continue;
        const bool opens = erase != 0 && erase != from_erase;
        const bool erased_right = erase != 0 && row.blank_in[c] == static_cast<int>(erase);
        const bool untouched_right = erase == 0 && !row.must[c];
        if (!opens && (erased_right || untouched_right)) {
          std::size_t& best = next[index(erase, 0, taken)];
          best = std::min(best, so_far);
        }
        for (const Start& start : starts) {
          std::size_t at_cell = so_far + start.bytes;
          Pen pen = start.pen;
          if (opens) {
            // The erase's background is the pen's; the erased cells are blank in it.
            at_cell += kEraseBytes;
            if (pens != nullptr) at_cell += PenChange(*pens, pen, 0, static_cast<int>(erase));
            if (erased_right) {
              std::size_t& best = next[index(erase, 0, start.taken)];
              best = std::min(best, at_cell - (pens != nullptr ? row.credit[c] : 0));
            } else if (pens != nullptr) {
              // The run may end with the erase and the cell be printed by another.
              for (const RowApproach& approach : approaches) {
                Pen printed = approach.pen;
                const std::size_t total = at_cell - row.credit[c] + approach.bytes + row.glyph_bytes[c] +
                                          PenChange(*pens, printed, wants_foreground, wants_background);
                std::size_t& best = next[index(erase, chain_of(printed), start.taken)];
                best = std::min(best, total);
              }
            }
          }
          // Printed as it should be.
          {
            Pen printed = pen;
            std::size_t total = at_cell + row.glyph_bytes[c];
            if (pens != nullptr) total += PenChange(*pens, printed, wants_foreground, wants_background);
            std::size_t& best = next[index(erase, chain_of(printed), start.taken)];
            best = std::min(best, total);
          }
          // Printed in the pen at hand and put right later.
          if (pens != nullptr) {
            // Going on, the run putting things right neither moves nor ends
            // here: the credit the cell before took for its end is given back.
            // Going on in another pen takes an SGR, no cheaper than a move.
            const std::size_t go_on = fixing == 1 && PensAgree(row, c - 1, c) ? row.credit[c] : kMoveBytes;
            const std::size_t total = at_cell + 2 * row.glyph_bytes[c] + go_on - row.credit[c + 1];
            std::size_t& best = next[index(erase, chain_of(pen), start.taken, 1)];
            best = std::min(best, total);
          }
        }
      }
    }
    std::swap(cost, next);
  }
  // A run to the end leaves the cursor waiting on the last column.
  if (pens != nullptr) {
    for (std::size_t at = 0; at < cost.size(); ++at) {
      if (cost[at] < kNever && states[at].chain != 0) cost[at] -= row.credit[pc::kColumns + 1];
    }
  }
  return *std::min_element(cost.begin(), cost.end());
}

// What a frame needs of its cells: the changed ones, by the screen they are drawn over.
struct CellsNeeded {
  std::array<bool, kCells> changed{};
  bool any = false;
  bool At(int column, int row) const {
    return column >= 1 && column <= pc::kColumns && row >= 1 && row <= pc::kRows && changed[CellAt(column, row)];
  }
};

CellsNeeded Changed(const Screen& had, const Screen& wanted, bool had_known) {
  CellsNeeded needed;
  for (std::size_t cell = 0; cell < kCells; ++cell) {
    needed.changed[cell] = !had_known || !LooksSame(had[cell], wanted[cell]);
    needed.any = needed.any || needed.changed[cell];
  }
  return needed;
}

// The colours a cell leaves in the pen once it is printed: those it shows.
struct PenLeft {
  std::optional<PenValue> foreground;
  std::optional<WireColour> background;
};

PenLeft PenAfter(const Shown& cell) {
  const term::ShownColours colours = term::ShownColoursOf(cell.character);
  PenLeft pen;
  if (colours != term::ShownColours::kBackgroundOnly) pen.foreground = PenValue{cell.foreground, cell.blink};
  if (colours != term::ShownColours::kForegroundOnly) pen.background = cell.background;
  return pen;
}

// One way to start a run at a cell: the move's bytes, and the pen it comes with.
struct Approach {
  std::size_t bytes;
  PenLeft pen;
  std::optional<std::size_t> from;  // the place it leaves, where it names one
};

// The ways the cursor can come to a cell, from wherever the run before left
// it. One byte is CR (to column 1), LF (down) or BS (left); two bytes are two
// of those, or a cell printed on the row above and then LF. Every other move
// goes right or up, which takes a CSI (three bytes or more), or DECRC: with
// its DECSC in the frame that is four, and where one DECSC serves several,
// each after the first lands where a cell was already drawn and prints it
// again, or moves on by one byte more: three.
//
// A run can leave the cursor just past a changed cell it printed (at the last
// column, on it, waiting to wrap), and then the pen shows that cell's colours;
// or on a cell it did not move from, in a pen that may be any: where the frame
// began, or where an erase began. A far move may come from any run, so its
// pen is free.
class Approaches {
 public:
  Approaches(const Screen& wanted, const CellsNeeded& needed, const FreeStart& free, const ModeFacts& mode)
      : wanted_(wanted), needed_(needed), mode_(mode) {
    if (!free.anywhere) standing_[CellAt(free.column, free.row)] = true;
    for (int row = 1; row <= pc::kRows; ++row) MarkErasable(row);
  }

  std::vector<Approach> To(int column, int row) const {
    std::vector<Approach> ways;
    if (column == 1) {
      ways.push_back({kMoveBytes, {}, std::nullopt});
      // The row above printed to its end: the next glyph wraps into this cell.
      if (needed_.At(pc::kColumns, row - 1)) {
        ways.push_back({0, PenAfter(At(pc::kColumns, row - 1)), CellAt(pc::kColumns, row - 1)});
      }
      return ways;
    }
    ways.push_back({kFarMoveBytes, {}, std::nullopt});
    const auto from = [&](int x, int y, std::size_t bytes) { From(x, y, bytes, column, row, ways); };
    from(column, row - 1, kMoveBytes);          // LF
    from(column + 1, row, kMoveBytes);          // BS
    from(column + 2, row, 2 * kMoveBytes);      // BS BS
    from(column + 1, row - 1, 2 * kMoveBytes);  // LF BS
    from(column, row - 2, 2 * kMoveBytes);      // LF LF
    // A cell printed on the row above, then LF.
    if (column >= 2 && row >= 2 && mode_.glyph_bytes[At(column - 1, row - 1).character] == 1 &&
        Departs(column - 1, row - 1)) {
      ways.push_back({2 * kMoveBytes, PenAfter(At(column - 1, row - 1)), CellAt(column - 1, row - 1)});
    }
    return ways;
  }

 private:
  static bool OnScreen(int column, int row) {
    return column >= 1 && column <= pc::kColumns && row >= 1 && row <= pc::kRows;
  }
  const Shown& At(int column, int row) const { return wanted_[CellAt(column, row)]; }

  // An erase may begin on any cell of a row with a changed blank, and leave
  // the cursor there. (In a row without one an erase is never worth it: the
  // erase and a byte on from it are four bytes at least, where the far move
  // they would save is three.)
  void MarkErasable(int row) {
    bool any = false;
    for (int column = 1; column <= pc::kColumns; ++column) {
      any = any || (needed_.At(column, row) && IsBlank(At(column, row).character));
    }
    if (!any) return;
    for (int column = 1; column <= pc::kColumns; ++column) standing_[CellAt(column, row)] = true;
  }

  // Whether a run can leave the cursor at (x, y).
  bool Departs(int x, int y) const {
    if (!OnScreen(x, y)) return false;
    return standing_[CellAt(x, y)] || needed_.At(x - 1, y) || (x == pc::kColumns && needed_.At(x, y));
  }

  // The ways from the cursor at (x, y) to the target, by `bytes` of moves.
  // From just past the target itself there is nothing to go back for.
  void From(int x, int y, std::size_t bytes, int column, int row, std::vector<Approach>& ways) const {
    if (!OnScreen(x, y)) return;
    if (standing_[CellAt(x, y)]) ways.push_back({bytes, {}, CellAt(x, y)});
    const bool past_target = y == row && x - 1 == column;
    if (needed_.At(x - 1, y) && !past_target) ways.push_back({bytes, PenAfter(At(x - 1, y)), CellAt(x, y)});
    if (x == pc::kColumns && needed_.At(x, y) && !(y == row && x == column)) {
      ways.push_back({bytes, PenAfter(At(x, y)), CellAt(x, y)});
    }
  }

  const Screen& wanted_;
  const CellsNeeded& needed_;
  const ModeFacts& mode_;
  std::array<bool, kCells> standing_{};
};

template <typename T>
int Number(std::vector<T>& values, const T& value) {
  const auto found = std::find(values.begin() + 1, values.end(), value);
  if (found != values.end()) return static_cast<int>(found - values.begin());
  values.push_back(value);
  return static_cast<int>(values.size() - 1);
}

// The cells' bytes of a frame, and the part of them that pens need.
struct CellsFloor {
  std::size_t plain = 0;      // glyphs, erases and moves
  std::size_t with_pens = 0;  // and the SGRs between the cells of a run
};

// Prices on the places a run can leave the cursor. Each such place serves at
// most one move from it, and a run must end there for it to serve any; so a
// price paid by every move that starts from a place and credited to every run
// that ends there leaves each row's walk a lower bound as it is, and their sum
// one whatever the prices (what a stream pays for its moves, with the prices
// of the places it leaves and the credits of the places it ends at, which are
// at least as many, is at least that sum). A place inside a run of cells of
// one pen is where no run ends but to serve another row: there a move from it
// pays a byte more, and the row pays it back only if its run ends there.
std::array<std::size_t, kCells> Prices(const Screen& wanted, const CellsNeeded& needed) {
  std::array<std::size_t, kCells> prices{};
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column < pc::kColumns; ++column) {
      if (!needed.At(column, row) || !needed.At(column + 1, row)) continue;
      const Shown& left = wanted[CellAt(column, row)];
      const Shown& right = wanted[CellAt(column + 1, row)];
      const PenLeft a = PenAfter(left);
      const PenLeft b = PenAfter(right);
      if (a.foreground == b.foreground && a.background == b.background) {
        prices[CellAt(column + 1, row)] = 1;
      }
    }
  }
  return prices;
}

CellsFloor CellsCost(const ModeFacts& mode, const Screen& wanted, const CellsNeeded& needed, const FreeStart& free) {
  CellsFloor total;
  CellsFloor saving;
  const Approaches approaches(wanted, needed, free, mode);
  const std::array<std::size_t, kCells> prices = Prices(wanted, needed);
  for (int row = 1; row <= pc::kRows; ++row) {
    RowCells cells;
    RowPens pens;
    pens.mode = &mode;
    std::vector<WireColour> erase_colours{{}};
    bool any = false;
    for (int column = 1; column <= pc::kColumns; ++column) {
      const auto c = static_cast<std::size_t>(column);
      const Shown& cell = wanted[CellAt(column, row)];
      const term::ShownColours colours = term::ShownColoursOf(cell.character);
      cells.must[c] = needed.At(column, row);
      any = any || cells.must[c];
      cells.glyph_bytes[c] = mode.glyph_bytes[cell.character];
      if (colours != term::ShownColours::kBackgroundOnly) {
        cells.foreground[c] = Number(pens.foregrounds, PenValue{cell.foreground, cell.blink});
      }
      if (colours != term::ShownColours::kForegroundOnly)
        cells.background[c] = Number(pens.backgrounds, cell.background);
      if (IsBlank(cell.character)) cells.blank_in[c] = cells.background[c];
    }
    if (!any) continue;
    for (int column = 1; column <= pc::kColumns; ++column) {
      const auto c = static_cast<std::size_t>(column);
      cells.arrival[c] = kNever;
      for (const Approach& way : approaches.To(column, row)) {
        cells.arrival[c] = std::min(cells.arrival[c], way.bytes);
        Pen pen;
        if (way.pen.foreground) pen.foreground = Number(pens.foregrounds, *way.pen.foreground);
        if (way.pen.background) pen.background = Number(pens.backgrounds, *way.pen.background);
        cells.approaches[c].push_back({way.bytes + (way.from ? prices[*way.from] : 0), pen});
      }
    }
    for (int column = 1; column <= pc::kColumns; ++column) {
      cells.credit[static_cast<std::size_t>(column)] = prices[CellAt(column, row)];
    }
    cells.credit[pc::kColumns + 1] = prices[CellAt(pc::kColumns, row)];
    // Erases only in backgrounds a changed blank of the row wants.
    std::vector<int> erasable;
    for (int column = 1; column <= pc::kColumns; ++column) {
      const auto c = static_cast<std::size_t>(column);
      if (cells.must[c] && cells.blank_in[c] != 0 &&
          std::find(erasable.begin(), erasable.end(), cells.blank_in[c]) == erasable.end()) {
        erasable.push_back(cells.blank_in[c]);
      }
    }
    // Erase state n is row background n, so that the erase and the pen agree on numbers.
    cells.erase_colours = erasable.empty() ? 0 : *std::max_element(erasable.begin(), erasable.end());
    for (int column = 1; column <= pc::kColumns; ++column) {
      const auto c = static_cast<std::size_t>(column);
      if (std::find(erasable.begin(), erasable.end(), cells.blank_in[c]) == erasable.end()) cells.blank_in[c] = -1;
    }
    const bool echo = mode.config.erase_characters;
    const auto cost = [&](int free_column) {
      const std::size_t plain = RowCost(cells, nullptr, echo, free_column);
      // One colour a layer still pays where a run comes in another cell's pen.
      return CellsFloor{plain, RowCost(cells, &pens, echo, free_column)};
    };
    if (!free.anywhere) {
      const CellsFloor row_cost = cost(free.row == row ? free.column : 0);
      total.plain += row_cost.plain;
      total.with_pens += row_cost.with_pens;
      continue;
    }
    // A cursor that may be anywhere serves one row: the one it saves most in.
    const CellsFloor paid = cost(0);
    const CellsFloor helped = cost(-1);
    total.plain += paid.plain;
    total.with_pens += paid.with_pens;
    saving.plain = std::max(saving.plain, paid.plain - helped.plain);
    saving.with_pens = std::max(saving.with_pens, paid.with_pens - helped.with_pens);
  }
  total.plain -= saving.plain;
  total.with_pens -= saving.with_pens;
  // The place the frame began at is one a move may leave from, once.
  if (!free.anywhere) total.with_pens -= std::min(total.with_pens, prices[CellAt(free.column, free.row)]);
  return total;
}

// --- Pens

// The parameter bytes of the values on one layer, dearest first: a value
// that differs from another only in blink is one parameter ("5") away.
std::vector<std::size_t> LayerCosts(const ModeFacts& mode, const std::vector<PenValue>& values, bool background) {
  std::vector<std::size_t> costs;
  for (const PenValue& value : values) {
    const bool blink_apart = std::any_of(values.begin(), values.end(), [&](const PenValue& other) {
      return other.colour == value.colour && other.blink != value.blink;
    });
    costs.push_back(blink_apart ? 1 : ParameterBytes(mode.config, value.colour, background));
  }
  std::sort(costs.rbegin(), costs.rend());
  return costs;
}

std::size_t SgrBytes(const std::vector<std::size_t>& foregrounds, const std::vector<std::size_t>& backgrounds,
                     std::size_t free_values, std::size_t extra_parameters) {
  const auto left = [&](const std::vector<std::size_t>& costs) {
    return costs.size() > free_values ? costs.size() - free_values : 0;
  };
  const auto parameter_bytes = [&](const std::vector<std::size_t>& costs) {
    return costs.size() > free_values
               ? std::accumulate(costs.begin() + static_cast<std::ptrdiff_t>(free_values), costs.end(), std::size_t{0})
               : 0;
  };
  const std::size_t foreground_values = left(foregrounds);
  const std::size_t background_values = left(backgrounds);
  const std::size_t parameters = foreground_values + background_values + extra_parameters;
  if (parameters == 0) return 0;
  // Each SGR: CSI, its parameters with ';' between, 'm'.
  const std::size_t sgrs = std::max({foreground_values, background_values, std::size_t{1}});
  return 3 * sgrs + parameter_bytes(foregrounds) + parameter_bytes(backgrounds) + extra_parameters +
         (parameters - sgrs);
}

std::size_t PensCost(const ModeFacts& mode, const Screen& wanted, const CellsNeeded& needed,
                     std::optional<WireColour> erased_in) {
  std::vector<PenValue> foregrounds;
  std::vector<PenValue> backgrounds;
  const auto add = [](std::vector<PenValue>& values, PenValue value) {
    if (std::find(values.begin(), values.end(), value) == values.end()) values.push_back(value);
  };
  if (erased_in) add(backgrounds, {*erased_in, false});
  bool bright = false;
  bool plain = false;
  for (std::size_t cell = 0; cell < kCells; ++cell) {
    if (!needed.changed[cell]) continue;
    const Shown& shown = wanted[cell];
    const term::ShownColours colours = term::ShownColoursOf(shown.character);
    if (colours != term::ShownColours::kBackgroundOnly) {
      add(foregrounds, {shown.foreground, shown.blink});
      (shown.foreground >= 8 ? bright : plain) = true;
    }
    if (colours != term::ShownColours::kForegroundOnly) add(backgrounds, {shown.background, false});
  }
  const std::vector<std::size_t> foreground_costs = LayerCosts(mode, foregrounds, false);
  const std::vector<std::size_t> background_costs = LayerCosts(mode, backgrounds, true);
  // Bold on or off: "1" or "0" and its ';', once at least.
  const std::size_t bold_switch = mode.config.bright_as_bold && bright && plain ? 1 : 0;
  return SgrBytes(foreground_costs, background_costs, 1, bold_switch);
}

// --- The cursor

bool Visible(const Frame& frame) { return !frame.cursor_hidden; }

std::size_t CursorPlaceCost(const Frame& frame, const CellsNeeded& needed, const FreeStart& free) {
  if (!Visible(frame)) return 0;
  const int column = frame.cursor_column;
  const int row = frame.cursor_row;
  if (!needed.any) return free.At(column, row) ? 0 : kMoveBytes;
  const auto changed = [&](int c, int r) {
    return c >= 1 && c <= pc::kColumns && needed.changed[static_cast<std::size_t>((r - 1) * pc::kColumns + c - 1)];
  };
  // A print run can end just before it, an erase can begin on it.
  return changed(column - 1, row) || changed(column, row) ? 0 : kMoveBytes;
}

// --- The palette

class PaletteFloor {
 public:
  explicit PaletteFloor(const term::ViewConfig& config) : forms_(config.osc_colours) {
    for (std::size_t index = 0; index < known_.size(); ++index) {
      if (config.original_colours[index]) known_[index] = term::ToRgb8(*config.original_colours[index]);
    }
    original_ = config.original_colours;
  }

  std::size_t Frame(const Screen& wanted, const pc::DacTable& dac) {
    std::uint16_t shown = 0;
    for (const Shown& cell : wanted) {
      const term::ShownColours colours = term::ShownColoursOf(cell.character);
      if (colours != term::ShownColours::kBackgroundOnly) shown |= static_cast<std::uint16_t>(1u << cell.foreground);
      if (colours != term::ShownColours::kForegroundOnly) shown |= static_cast<std::uint16_t>(1u << cell.background);
    }
    std::size_t bytes = 0;
    bool within = false;
    for (std::uint8_t colour = 0; colour < 16; ++colour) {
      const unsigned index = term::kAnsiFromBios[colour];
      if ((shown >> index & 1) == 0) continue;
      const term::Rgb8 rgb = pc::TextColourRgb(dac, colour);
      if (known_[index] == rgb) continue;
      within = within || !first_done_ || (shown_before_ >> index & 1) != 0;
      bytes += Pair(index, term::ColourSpecBytes(rgb, forms_));
      known_[index] = rgb;
      changed_ |= static_cast<std::uint16_t>(1u << index);
    }
    if (within && forms_.several) bytes += Framing();
    shown_before_ = shown;
    first_done_ = true;
    return bytes;
  }

  std::size_t Questions() const {
    // "ESC]4;0;?;1;?;...;15;?" and its end: "N;?" and a ';' each.
    std::size_t bytes = 0;
    for (unsigned index = 0; index < 16; ++index) {
      if (original_[index]) bytes += Digits(index) + 3;
    }
    return bytes == 0 ? 0 : bytes + Framing();
  }

  std::size_t Restore() const {
    std::size_t bytes = 0;
    bool unread = false;
    for (unsigned index = 0; index < 16; ++index) {
      if ((changed_ >> index & 1) == 0) continue;
      if (!original_[index]) {
        unread = true;
        continue;
      }
      if (known_[index] == term::ToRgb8(*original_[index])) continue;
      bytes += Pair(index, term::ColourSpecBytes(*original_[index], forms_));
    }
    if (bytes > 0 && forms_.several) bytes += Framing();
    if (unread) bytes += 4 + End();  // ESC ] 1 0 4 and its end: the whole table
    return bytes;
  }

 private:
  std::size_t End() const { return forms_.bel ? 1 : 2; }
  // "ESC]4;" and its end, less the ';' the first pair needs none of.
  std::size_t Framing() const { return kOscSetPrefixBytes + End() - 1; }
  // ";N;colour", and where every pair has its own OSC, that OSC's framing.
  std::size_t Pair(unsigned index, std::size_t colour_bytes) const {
    return 2 + Digits(index) + colour_bytes + (forms_.several ? 0 : Framing());
  }

  term::OscColourForms forms_;
  std::array<std::optional<term::Rgb8>, 16> known_{};
  std::array<std::optional<term::Rgb16>, 16> original_{};
  std::uint16_t shown_before_ = 0;
  std::uint16_t changed_ = 0;
  bool first_done_ = false;
};

}  // namespace

std::size_t RunFloor::Frames() const {
  std::size_t total = 0;
  for (const FrameFloor& frame : frames) total += frame.Total();
  return total;
}

RunFloor FloorOf(const std::vector<Frame>& frames, const term::ViewConfig& config) {
  RunFloor floor;
  ModeFacts mode{config};
  for (std::size_t byte = 0; byte < mode.glyph_bytes.size(); ++byte) {
    mode.glyph_bytes[byte] = term::GlyphOnWire(static_cast<std::uint8_t>(byte), config.encoding).size();
  }
  ModeColours colours(config);
  const bool palette = config.colours == term::ColourMode::kPalette;
  PaletteFloor palette_floor(config);
  Screen had{};
  bool had_known = false;
  bool style_sent = false;
  const Frame* before = nullptr;
  for (const Frame& frame : frames) {
    colours.Follow(frame.dac);
    Screen wanted{};
    for (std::size_t cell = 0; cell < kCells; ++cell) wanted[cell] = colours.Cell(frame.text, cell);
    FreeStart free;
    if (before != nullptr && Visible(*before)) free = {false, before->cursor_column, before->cursor_row};

    // The cells, pens and the cursor's last place, drawn over what frame k-1
    // left, or over the whole screen erased in one of the backgrounds on show.
    FrameFloor cost;
    std::size_t best = kNever;
    const auto consider = [&](const CellsNeeded& needed, std::optional<WireColour> erased_in) {
      const std::size_t erase = erased_in ? kEraseDisplayBytes : 0;
      const CellsFloor cells = CellsCost(mode, wanted, needed, free);
      const std::size_t plain = erase + cells.plain;
      const std::size_t with_pens = erase + cells.with_pens;
      const std::size_t walked = with_pens > plain ? with_pens - plain : 0;
      const std::size_t pens = std::max(PensCost(mode, wanted, needed, erased_in), walked);
      const std::size_t place = CursorPlaceCost(frame, needed, free);
      if (plain + pens + place < best) {
        best = plain + pens + place;
        cost.cells = plain;
        cost.pens = pens;
        cost.cursor = place;
      }
    };
    const CellsNeeded needed = Changed(had, wanted, had_known);
    consider(needed, std::nullopt);
    std::vector<WireColour> tried;
    for (const Shown& cell : wanted) {
      if (!IsBlank(cell.character) || std::find(tried.begin(), tried.end(), cell.background) != tried.end()) continue;
      tried.push_back(cell.background);
      // Every glyph that is not a blank must then be printed: often that alone costs more.
      std::size_t glyphs = kEraseDisplayBytes;
      for (const Shown& other : wanted) {
        if (!IsBlank(other.character)) glyphs += mode.glyph_bytes[other.character];
      }
      if (glyphs >= best) continue;
      Screen blank{};
      blank.fill({' ', false, 0, cell.background});
      consider(Changed(blank, wanted, true), cell.background);
    }
    if (config.private_modes && (before == nullptr || Visible(*before) != Visible(frame))) {
      cost.cursor += kCursorModeBytes;
    }
    if (config.cursor_style && !style_sent && Visible(frame)) {
      cost.cursor += kCursorStyleBytes;
      style_sent = true;
    }
    if (palette) cost.palette = palette_floor.Frame(wanted, frame.dac);
    if (cost.palette > 0 && config.repaint_after_palette && cost.cells + cost.pens + cost.cursor == 0) ++cost.palette;
    floor.frames.push_back(cost);
    had = wanted;
    had_known = true;
    before = &frame;
  }
  if (palette) {
    floor.questions = palette_floor.Questions();
    floor.restore = palette_floor.Restore();
  }
  floor.restore += 3;                  // CSI m
  if (style_sent) floor.restore += 4;  // CSI SP q
  if (config.private_modes && before != nullptr && !Visible(*before)) floor.restore += kCursorModeBytes;
  return floor;
}

}  // namespace view_bench
