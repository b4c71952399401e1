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
// near, three at least from anywhere else (four where the dialect has no
// DECRC, but for the few places three one-byte moves reach); nothing when the cursor already
// stands there: just after a run printed up to the cell before, at the start
// of the erase just done, at the start of a row whose row above ended in a
// printed cell (the wrap), or, once a frame, where the cursor was when the
// frame began (anywhere, while it was hidden). The cursor may also leave a
// run and come back to go on in another pen, paying the move back. A cell
// may be printed in the pen at hand and put right later by a run of its own,
// which comes as any run does: by an approach, in the pen that brings, or
// with an SGR. A place a run leaves the cursor at serves one move at most,
// which the walk of each row cannot see: a price on such a place, paid by a
// move from it and credited to a run that ends there, keeps the sum of the
// rows a bound whatever the prices, and the prices are searched for the
// highest such sum (see Prices). A cell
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
// A price on each place of the screen (see Prices).
using PlacePrices = std::array<std::size_t, kCells>;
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
  int from = -1;  // the place it leaves, where it names one
  bool again = false;  // only for a run that puts the cell right (Approach)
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
  int erase_colours = 0;  // backgrounds 1..n may be erased in
  int number = 0;         // the row's, 1-based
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

// The places a row's cheapest walk moves from and ends its runs at, for the
// search of prices (Prices): +1 for a move from the place, -1 for a run
// credited for ending there, +1 again for a credit given back.
struct PlaceUse {
  std::size_t place;
  int count;
};

// The cheapest way to bring one row up to date, exactly, as a walk from the
// left: at each cell whether an erase (of which background) covers it and
// whether it is printed, with the move each run and each erase starts with,
// and (with pens) the SGRs between the cells of one run. A run starts in the
// pen of the way it came by (row.approaches); a cell may also be printed in
// the pen at hand and put right later: its bytes twice, and a move where the
// run that puts it right starts (neighbours one pen prints may share one run).
// The free start may be taken once, at free_column (-1: anywhere), in any pen.
// With `uses`, the walk's places are added to it.
std::size_t RowCost(const RowCells& row, const RowPens* pens, const PlacePrices* prices, bool echo_erase,
                    int free_column, std::vector<PlaceUse>* uses = nullptr) {
  // Credit column c is the place before column c; past the last, the last column's.
  const auto place = [&](std::size_t credit_column) {
    return CellAt(static_cast<int>(std::min<std::size_t>(credit_column, pc::kColumns)), row.number);
  };
  // The price of the place a run leaves the cursor at when it ends before a
  // column, or past the last (kColumns + 1).
  const auto credit = [&](std::size_t column) { return prices != nullptr ? (*prices)[place(column)] : 0; };
  const auto price = [&](int from) {
    return prices != nullptr && from >= 0 ? (*prices)[static_cast<std::size_t>(from)] : 0;
  };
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
  // How the walk came to each state at each column, kept only where asked:
  // the state before, the places moved from and the credits taken (column
  // c for credit[c]) or, negative, given back.
  struct Step {
    std::size_t before = kNever;
    std::array<int, 2> from{-1, -1};
    std::array<int, 2> credit{};
  };
  const std::size_t kept = uses != nullptr ? cost.size() : 0;
  std::vector<Step> steps(kept * (pc::kColumns + 1));
  std::vector<std::size_t> left_from(kept * (pc::kColumns + 1), kNever);
  const auto offer = [&](std::size_t column, std::size_t to, std::size_t total, const Step& step) {
    if (total >= next[to]) return;
    next[to] = total;
    if (uses != nullptr) steps[column * kept + to] = step;
  };
  // Where the cursor stood when the frame began is a place a move may leave
  // from, and so is the free start itself: both pay its price (-1: anywhere).
  const int free_place = free_column > 0 ? static_cast<int>(CellAt(free_column, row.number)) : -1;
  cost[index(0, 0, 0)] = 0;
  for (int column = 1; column <= pc::kColumns; ++column) {
    std::fill(next.begin(), next.end(), kNever);
    const bool free_here = free_column == -1 || free_column == column;
    const auto c = static_cast<std::size_t>(column);
    const int wants_foreground = pens != nullptr ? row.foreground[c] : 0;
    const int wants_background = pens != nullptr ? row.background[c] : 0;
    // The cursor may leave wherever it stands and come back later in another
    // pen: the move back is the arrival it then pays.
    const std::size_t left_credit = credit(c);
    for (std::size_t at = 0; at < cost.size(); ++at) {
      if (cost[at] >= kNever) continue;
      const State& run = states[at];
      if (run.chain == 0) continue;
      const std::size_t to = index(run.erase, 0, run.taken, run.fixing);
      if (cost[at] - left_credit >= cost[to]) continue;
      cost[to] = cost[at] - left_credit;
      if (uses != nullptr) left_from[c * kept + to] = at;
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
      int from;
    };
    std::vector<Start> starts;
    // The run that puts right a cell printed in the pen at hand comes later,
    // by one of the cell's approaches, in its pen or with an SGR.
    struct FixArrival {
      std::size_t bytes = kNever;
      int from = -1;
    } fix;
    if (pens != nullptr) {
      for (const RowApproach& approach : approaches) {
        Pen pen = approach.pen;
        const std::size_t bytes =
            approach.bytes + price(approach.from) + PenChange(*pens, pen, wants_foreground, wants_background);
        if (bytes < fix.bytes) fix = {bytes, approach.from};
      }
    }
    for (std::size_t at = 0; at < cost.size(); ++at) {
      const std::size_t so_far = cost[at];
      if (so_far >= kNever) continue;
      const auto [from_erase, chain, taken, fixing] = states[at];
      const bool cursor_here = chain != 0;
      starts.clear();
      if (cursor_here) {
        starts.push_back({0, pen_of(chain), taken, -1});
      } else {
        if (taken == 0 && free_here && free_states == 2) starts.push_back({price(free_place), {}, 1, free_place});
        for (const RowApproach& approach : approaches) {
          if (approach.again) continue;
          starts.push_back({approach.bytes + price(approach.from), approach.pen, taken, approach.from});
        }
      }
      for (std::size_t erase = 0; erase < erase_states; ++erase) {
        // EL runs to the row's end: without ECH an erase, once open, stays open.
        if (erase == 0 && from_erase != 0 && !echo_erase) continue;
        const bool opens = erase != 0 && erase != from_erase;
        const bool erased_right = erase != 0 && row.blank_in[c] == static_cast<int>(erase);
        const bool untouched_right = erase == 0 && !row.must[c];
        if (!opens && (erased_right || untouched_right)) offer(c, index(erase, 0, taken), so_far, {at});
        for (const Start& start : starts) {
          std::size_t at_cell = so_far + start.bytes;
          Pen pen = start.pen;
          if (opens) {
            // The erase's background is the pen's; the erased cells are blank in it.
            at_cell += kEraseBytes;
            if (pens != nullptr) at_cell += PenChange(*pens, pen, 0, static_cast<int>(erase));
            if (erased_right) {
              offer(c, index(erase, 0, start.taken), at_cell - credit(c),
                    {at, {start.from, -1}, {column, 0}});
            } else if (pens != nullptr) {
              // The run may end with the erase and the cell be printed by another.
              for (const RowApproach& approach : approaches) {
                if (approach.again) continue;
                Pen printed = approach.pen;
                const std::size_t total = at_cell - credit(c) + approach.bytes + price(approach.from) +
                                          row.glyph_bytes[c] +
                                          PenChange(*pens, printed, wants_foreground, wants_background);
                offer(c, index(erase, chain_of(printed), start.taken), total,
                      {at, {start.from, approach.from}, {column, 0}});
              }
            }
          }
          // Printed as it should be.
          {
            Pen printed = pen;
            std::size_t total = at_cell + row.glyph_bytes[c];
            if (pens != nullptr) total += PenChange(*pens, printed, wants_foreground, wants_background);
            offer(c, index(erase, chain_of(printed), start.taken), total, {at, {start.from, -1}, {}});
          }
          // Printed in the pen at hand and put right later.
          if (pens != nullptr) {
            // Going on, the run putting things right neither moves nor ends
            // here: the credit the cell before took for its end is given back,
            // and in another pen it takes an SGR. Else it comes as any run.
            std::size_t go_on = fix.bytes;
            int go_on_from = fix.from;
            bool goes_on = false;
            if (fixing == 1) {
              Pen before{row.foreground[c - 1], row.background[c - 1]};
              const std::size_t on = credit(c) + PenChange(*pens, before, wants_foreground, wants_background);
              if (on <= go_on) {
                go_on = on;
                go_on_from = -1;
                goes_on = true;
              }
            }
            const std::size_t total = at_cell + 2 * row.glyph_bytes[c] + go_on - credit(c + 1);
            offer(c, index(erase, chain_of(pen), start.taken, 1), total,
                  {at, {start.from, go_on_from}, {column + 1, goes_on ? -column : 0}});
          }
        }
      }
    }
    std::swap(cost, next);
  }
  // A run to the end leaves the cursor waiting on the last column.
  if (pens != nullptr) {
    for (std::size_t at = 0; at < cost.size(); ++at) {
      if (cost[at] < kNever && states[at].chain != 0) cost[at] -= credit(pc::kColumns + 1);
    }
  }
  const auto best = std::min_element(cost.begin(), cost.end());
  if (uses != nullptr && *best < kNever) {
    std::size_t at = static_cast<std::size_t>(best - cost.begin());
    if (prices != nullptr && states[at].chain != 0) uses->push_back({place(pc::kColumns + 1), -1});
    for (std::size_t c = pc::kColumns; c >= 1; --c) {
      const Step& step = steps[c * kept + at];
      for (const int from : step.from) {
        if (from >= 0) uses->push_back({static_cast<std::size_t>(from), 1});
      }
      for (const int credit : step.credit) {
        if (credit != 0) uses->push_back({place(static_cast<std::size_t>(std::abs(credit))), credit > 0 ? -1 : 1});
      }
      at = step.before;
      if (left_from[c * kept + at] < kNever) {
        uses->push_back({place(c), -1});
        at = left_from[c * kept + at];
      }
    }
  }
  return *best;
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
  // It leaves from just past the cell itself, printed already: only a run
  // that puts the cell right comes so.
  bool again = false;
};

// The ways the cursor can come to a cell, from wherever the run before left
// it. One byte is CR (to column 1), LF (down) or BS (left); two bytes are two
// of those, or a cell printed on the row above and then LF. Every other move
// goes right or up, which takes a CSI (three bytes or more), or DECRC: with
// its DECSC in the frame that is four, and where one DECSC serves several,
// each after the first lands where a cell was already drawn and prints it
// again, or moves on by one byte more: three. Without DECRC (the view sends
// it only where the saved cursor keeps the pen) three bytes are CUF or CUU
// by one, or three of CR, LF, BS and a cell printed again, which reach a few
// places near; every other move has a CSI with a number, four at least, but
// to column 2 (CR, a cell printed, LF: three).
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
    // Every move not listed below takes a CSI with a number, or DECRC: four
    // bytes, or three where DECRC reached a place saved before (see above).
    // To column 2, CR, a cell printed and LF are three from anywhere.
    ways.push_back({saves_cursor_ || column == 2 ? kFarMoveBytes : kFarMoveBytes + 1, {}, std::nullopt});
    const auto from = [&](int x, int y, std::size_t bytes) { From(x, y, bytes, column, row, ways); };
    from(column, row - 1, kMoveBytes);          // LF
    from(column + 1, row, kMoveBytes);          // BS
    from(column + 2, row, 2 * kMoveBytes);      // BS BS
    from(column + 1, row - 1, 2 * kMoveBytes);  // LF BS
    from(column, row - 2, 2 * kMoveBytes);      // LF LF
    const auto printing = [&](int x, int y, int cells, std::size_t moves) {
      FromPrinting(x, y, cells, moves, ways);
    };
    printing(column - 1, row - 1, 1, kMoveBytes);  // a cell printed on the row above, then LF
    if (saves_cursor_) return ways;
    // Without DECRC, the three-byte ways are these.
    from(column + 3, row, 3 * kMoveBytes);      // BS BS BS
    from(column + 2, row - 1, 3 * kMoveBytes);  // LF BS BS
    from(column + 1, row - 2, 3 * kMoveBytes);  // LF LF BS
    from(column, row - 3, 3 * kMoveBytes);      // LF LF LF
    from(column - 1, row, kFarMoveBytes);       // CUF
    from(column, row + 1, kFarMoveBytes);       // CUU
    printing(column, row - 1, 1, 2 * kMoveBytes);      // a cell printed above, LF, BS
    printing(column - 2, row - 1, 2, kMoveBytes);      // two printed above, LF
    printing(column - 1, row - 2, 1, 2 * kMoveBytes);  // one printed two rows up, LF, LF
    // From just past this cell, printed once already in another pen: the
    // cell after printed, BS, BS; or BS, BS and the cell before printed.
    if (Departs(column + 1, row) && OneByte(column + 1, row)) {
      ways.push_back({3 * kMoveBytes, PenAfter(At(column + 1, row)), CellAt(column + 1, row), true});
    }
    // LF, then a cell printed on the row above, then LF.
    if (Departs(column - 1, row - 2) && OneByte(column - 1, row - 1)) {
      ways.push_back({3 * kMoveBytes, PenAfter(At(column - 1, row - 1)), CellAt(column - 1, row - 2)});
    }
    if (Departs(column + 1, row) && OneByte(column - 1, row)) {
      ways.push_back({3 * kMoveBytes, PenAfter(At(column - 1, row)), CellAt(column + 1, row), true});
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

  bool OneByte(int x, int y) const { return OnScreen(x, y) && mode_.glyph_bytes[At(x, y).character] == 1; }

  // From the place (x, y) a run left, `cells` cells printed to its right,
  // each again or for the first time, then `moves` one-byte moves.
  void FromPrinting(int x, int y, int cells, std::size_t moves, std::vector<Approach>& ways) const {
    if (!Departs(x, y)) return;
    for (int k = 0; k < cells; ++k) {
      if (!OneByte(x + k, y)) return;
    }
    ways.push_back({static_cast<std::size_t>(cells) + moves, PenAfter(At(x + cells - 1, y)), CellAt(x, y)});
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
  // The view sends DECSC and DECRC only where the saved cursor keeps the pen.
  const bool saves_cursor_ = mode_.config.cursor_save_keeps_pen;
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
// at least as many, is at least that sum). The search starts from these: a
// place inside a run of cells of one pen is where no run ends but to serve
// another row, so a move from it pays a byte more, and the row pays it back
// only if its run ends there (SearchedWithPens goes on from there).
PlacePrices Prices(const Screen& wanted, const CellsNeeded& needed) {
  PlacePrices prices{};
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

// A row of the frame as the walks take it, with its pens numbered.
struct FrameRow {
  RowCells cells;
  RowPens pens;
};

std::vector<FrameRow> RowsOf(const ModeFacts& mode, const Screen& wanted, const CellsNeeded& needed,
                             const FreeStart& free) {
  std::vector<FrameRow> rows;
  const Approaches approaches(wanted, needed, free, mode);
  for (int row = 1; row <= pc::kRows; ++row) {
    FrameRow frame_row;
    RowCells& cells = frame_row.cells;
    RowPens& pens = frame_row.pens;
    cells.number = row;
    pens.mode = &mode;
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
        Pen pen;
        if (way.pen.foreground) pen.foreground = Number(pens.foregrounds, *way.pen.foreground);
        if (way.pen.background) pen.background = Number(pens.backgrounds, *way.pen.background);
        if (!way.again) cells.arrival[c] = std::min(cells.arrival[c], way.bytes);
        cells.approaches[c].push_back({way.bytes, pen, way.from ? static_cast<int>(*way.from) : -1, way.again});
      }
    }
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
    rows.push_back(std::move(frame_row));
  }
  return rows;
}

// Where a row may take the free start: the column the cursor stood at when
// the frame began, if on this row (0: not on it; see RowCost for anywhere).
int FreeColumn(const FreeStart& free, const FrameRow& row) {
  return !free.anywhere && free.row == row.cells.number ? free.column : 0;
}

// The rows' walks with pens, summed, under one set of prices; with `uses`,
// the places the walks counted on.
std::size_t WithPens(const std::vector<FrameRow>& rows, const FreeStart& free, bool echo, const PlacePrices& prices,
                     std::vector<PlaceUse>* uses) {
  std::size_t total = 0;
  if (!free.anywhere) {
    for (const FrameRow& row : rows) {
      total += RowCost(row.cells, &row.pens, &prices, echo, FreeColumn(free, row), uses);
    }
    // The place the frame began at is one a move may leave from, once.
    const std::size_t start = CellAt(free.column, free.row);
    if (uses != nullptr) uses->push_back({start, -1});
    return total - std::min(total, prices[start]);
  }
  // A cursor that may be anywhere serves one row: the one it saves most in.
  std::size_t saving = 0;
  std::vector<PlaceUse> paid_uses;
  std::vector<PlaceUse> helped_uses;
  std::vector<PlaceUse> saving_uses;
  for (const FrameRow& row : rows) {
    paid_uses.clear();
    helped_uses.clear();
    std::vector<PlaceUse>* const paid_into = uses != nullptr ? &paid_uses : nullptr;
    std::vector<PlaceUse>* const helped_into = uses != nullptr ? &helped_uses : nullptr;
    const std::size_t paid = RowCost(row.cells, &row.pens, &prices, echo, 0, paid_into);
    const std::size_t helped = RowCost(row.cells, &row.pens, &prices, echo, -1, helped_into);
    total += paid;
    if (uses != nullptr) uses->insert(uses->end(), paid_uses.begin(), paid_uses.end());
    if (paid - helped > saving) {
      saving = paid - helped;
      if (uses != nullptr) {
        // This row's walk is the helped one, in place of the paid.
        saving_uses.assign(paid_uses.begin(), paid_uses.end());
        for (PlaceUse& use : saving_uses) use.count = -use.count;
        saving_uses.insert(saving_uses.end(), helped_uses.begin(), helped_uses.end());
      }
    }
  }
  if (uses != nullptr) uses->insert(uses->end(), saving_uses.begin(), saving_uses.end());
  return total - saving;
}

// The search for prices: each round raises the price of a place the walks
// moved from more often than they ended there, and lowers it where they ended
// more often than they moved from it. Every round's sum is a bound; the best
// is kept. Past twelve rounds the whole run's floor moved by 2 B at most.
std::size_t SearchedWithPens(const std::vector<FrameRow>& rows, const FreeStart& free, bool echo,
                             PlacePrices prices) {
  constexpr int kRounds = 12;
  std::size_t best = 0;
  std::vector<PlaceUse> uses;
  std::array<int, kCells> count{};
  for (int round = 0; round < kRounds; ++round) {
    uses.clear();
    best = std::max(best, WithPens(rows, free, echo, prices, &uses));
    count.fill(0);
    for (const PlaceUse& use : uses) count[use.place] += use.count;
    bool moved = false;
    for (std::size_t place = 0; place < kCells; ++place) {
      if (count[place] > 0) {
        ++prices[place];
        moved = true;
      } else if (count[place] < 0 && prices[place] > 0) {
        --prices[place];
        moved = true;
      }
    }
    if (!moved) break;
  }
  return best;
}

CellsFloor CellsCost(const ModeFacts& mode, const Screen& wanted, const CellsNeeded& needed, const FreeStart& free) {
  const std::vector<FrameRow> rows = RowsOf(mode, wanted, needed, free);
  const bool echo = mode.config.erase_characters;
  CellsFloor total;
  std::size_t saving = 0;
  for (const FrameRow& row : rows) {
    const std::size_t paid = RowCost(row.cells, nullptr, nullptr, echo, FreeColumn(free, row));
    total.plain += paid;
    if (free.anywhere) saving = std::max(saving, paid - RowCost(row.cells, nullptr, nullptr, echo, -1));
  }
  total.plain -= saving;
  total.with_pens = SearchedWithPens(rows, free, echo, Prices(wanted, needed));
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
