// What the machine tells a view has changed since it last looked: the rows
// and columns of text memory each operation wrote, and the text colours a DAC
// write moved. A view draws only these, so a cell written but not marked would
// stay stale on the caller's screen, and a colour not marked would fade late.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/default_dac.h"
#include "pc/machine.h"
#include "support/tracked_machine.h"

namespace {

using testing_support::TrackedMachine;

// A row's changed columns, 1-based.
struct Span {
  int row;
  int first;
  int last;
};

std::vector<Span> EveryRow() {
  std::vector<Span> rows;
  for (int row = 1; row <= pc::kRows; ++row) rows.push_back({row, 1, pc::kColumns});
  return rows;
}

// The changed rows as "row: first..last", one to a line, for a readable failure.
std::string Describe(const pc::ChangedRows& changed) {
  std::string text;
  for (int row = 1; row <= pc::kRows; ++row) {
    const pc::RowChange& change = changed[static_cast<std::size_t>(row - 1)];
    if (change.first == 0 && change.last == 0) continue;
    text += std::to_string(row) + ": " + std::to_string(change.first) + ".." + std::to_string(change.last) + "\n";
  }
  return text;
}

std::string Describe(const std::vector<Span>& spans) {
  pc::ChangedRows changed{};
  for (const Span& span : spans) {
    changed[static_cast<std::size_t>(span.row - 1)] = {static_cast<std::uint8_t>(span.first),
                                                       static_cast<std::uint8_t>(span.last)};
  }
  return Describe(changed);
}

// The boot DAC with one gun of one register moved by `step`.
pc::DacTable BootDacWith(std::size_t reg, std::size_t gun, int step) {
  pc::DacTable dac = pc::kBootDac;
  dac[reg * 3 + gun] = static_cast<std::uint8_t>(dac[reg * 3 + gun] + step);
  return dac;
}

using Operation = void (*)(TrackedMachine&);

struct ChangeCase {
  const char* name;
  Operation set_up;  // before the view last looked
  Operation operation;
  std::vector<Span> rows;
  // The text colours DacWritten reports; nullopt where the DAC was not written.
  std::optional<std::uint16_t> text_colours;
};

void Nothing(TrackedMachine&) {}
void CursorAt(TrackedMachine& machine, int column, int row) { machine.SetCursor(column, row); }

const ChangeCase kChangeCases[] = {
    {"PutCell", Nothing, [](TrackedMachine& m) { m.PutCell(5, 3, 'A', 0x1F); }, {{3, 5, 5}}, std::nullopt},
    {"TwoCellsOfARowSpanBetweenThem", Nothing,
     [](TrackedMachine& m) {
       m.PutCell(10, 7, 'A', 0x1F);
       m.PutCell(3, 7, 'B', 0x1F);
     },
     {{7, 3, 10}}, std::nullopt},
    {"CellsOfTheFirstAndLastRows", Nothing,
     [](TrackedMachine& m) {
       m.PutCell(1, 1, 'A', 0x07);
       m.PutCell(80, 25, 'Z', 0x07);
     },
     {{1, 1, 1}, {25, 80, 80}}, std::nullopt},
    {"FillText", Nothing, [](TrackedMachine& m) { m.FillText(' ', 0x17); }, EveryRow(), std::nullopt},
    {"CopyAWholeImage", Nothing,
     [](TrackedMachine& m) {
       const std::vector<std::uint8_t> image(pc::kTextBytes, 0x41);
       m.CopyToText(image);
     },
     EveryRow(), std::nullopt},
    {"CopyMoreThanTheScreenHolds", Nothing,
     [](TrackedMachine& m) {
       const std::vector<std::uint8_t> image(pc::kTextBytes + 500, 0x41);
       m.CopyToText(image);
     },
     EveryRow(), std::nullopt},
    {"CopyTwoRowsAndAPart", Nothing,
     [](TrackedMachine& m) {
       const std::vector<std::uint8_t> image((2 * pc::kColumns + 10) * pc::kCellBytes, 0x41);
       m.CopyToText(image);
     },
     {{1, 1, 80}, {2, 1, 80}, {3, 1, 10}}, std::nullopt},
    // A character byte without its attribute still changes its cell.
    {"CopyEndingInTheMiddleOfACell", Nothing,
     [](TrackedMachine& m) {
       const std::vector<std::uint8_t> image(pc::kRowBytes + 1, 0x41);
       m.CopyToText(image);
     },
     {{1, 1, 80}, {2, 1, 1}}, std::nullopt},
    {"CopyNothing", Nothing, [](TrackedMachine& m) { m.CopyToText({}); }, {}, std::nullopt},
    {"ScrollUp", Nothing, [](TrackedMachine& m) { m.ScrollUp(0x07); }, EveryRow(), std::nullopt},
    {"TextMemoryWrittenByABackend", Nothing, [](TrackedMachine& m) { m.WriteTextDirectly(); }, EveryRow(),
     std::nullopt},
    {"TeletypeAGlyph", [](TrackedMachine& m) { CursorAt(m, 7, 4); }, [](TrackedMachine& m) { m.Teletype('x'); },
     {{4, 7, 7}}, std::nullopt},
    {"TeletypeAGlyphInItsCellsAttribute", [](TrackedMachine& m) { CursorAt(m, 7, 4); },
     [](TrackedMachine& m) { m.Teletype('x', 0x4E); }, {{4, 7, 7}}, std::nullopt},
    {"TeletypeAWordAlongARow", [](TrackedMachine& m) { CursorAt(m, 20, 9); },
     [](TrackedMachine& m) { m.WriteStandardOutput("word"); }, {{9, 20, 23}}, std::nullopt},
    // The wrap moves the cursor to the next row and writes nothing there.
    {"TeletypeAWrapPastColumn80", [](TrackedMachine& m) { CursorAt(m, 80, 4); },
     [](TrackedMachine& m) { m.Teletype('x'); }, {{4, 80, 80}}, std::nullopt},
    {"TeletypeAWrapAtTheBottomScrolls", [](TrackedMachine& m) { CursorAt(m, 80, 25); },
     [](TrackedMachine& m) { m.Teletype('x'); }, EveryRow(), std::nullopt},
    {"TeletypeALineFeedAtTheBottomScrolls", [](TrackedMachine& m) { CursorAt(m, 10, 25); },
     [](TrackedMachine& m) { m.Teletype('\n'); }, EveryRow(), std::nullopt},
    {"TeletypeALineFeedAboveTheBottom", [](TrackedMachine& m) { CursorAt(m, 10, 12); },
     [](TrackedMachine& m) { m.Teletype('\n'); }, {}, std::nullopt},
    {"TeletypeControlsThatOnlyMoveTheCursor", [](TrackedMachine& m) { CursorAt(m, 10, 12); },
     [](TrackedMachine& m) { m.WriteStandardOutput("\r\b\a"); }, {}, std::nullopt},
    {"CursorMovesAndShapes", Nothing,
     [](TrackedMachine& m) {
       m.SetCursor(40, 20);
       m.SetCursorShape(pc::kCursorHiddenBit);
     },
     {}, std::nullopt},
    // What the view has taken it does not get again.
    {"WrittenBeforeTheViewLooked", [](TrackedMachine& m) { m.FillText(' ', 0x17); }, Nothing, {}, std::nullopt},
    {"DacWrittenAsItWas", Nothing, [](TrackedMachine& m) { m.WriteDac(pc::kBootDac); }, {}, 0},
    {"DacTextColourOne", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(1, 0, 5)); }, {}, 1u << 1},
    // Colour 6 is register 20 (brown), colour 8 register 56: the attribute
    // controller's palette, not the colour's number.
    {"DacTextColourSixIsRegister20", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(20, 1, 3)); }, {},
     1u << 6},
    {"DacTextColourEightIsRegister56", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(56, 2, -4)); }, {},
     1u << 8},
    {"DacTextColourFifteensBlue", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(63, 2, -1)); }, {},
     1u << 15},
    {"DacRegisterSixIsNoTextColour", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(6, 0, 7)); }, {}, 0},
    {"DacRegisterOutsideTheTextColours", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(100, 1, 9)); }, {},
     0},
    // The DAC latches six bits a gun: what lies above them changes nothing.
    {"DacBitsAboveTheSix", Nothing, [](TrackedMachine& m) { m.WriteDac(BootDacWith(7, 0, 0x40)); }, {}, 0},
    {"DacAllBlack", Nothing, [](TrackedMachine& m) { m.WriteDac(pc::DacTable{}); }, {},
     // Colour 0 is black already.
     0xFFFE},
};

void PrintTo(const ChangeCase& row, std::ostream* out) { *out << row.name; }

class ChangeTrackingTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeTrackingTest, MarksWhatTheOperationChanged) {
  const ChangeCase& row = GetParam();
  TrackedMachine machine;
  row.set_up(machine);
  machine.TakeChangedRows();
  machine.TakeDacReports();
  row.operation(machine);
  EXPECT_EQ(Describe(machine.TakeChangedRows()), Describe(row.rows));
  EXPECT_EQ(Describe(machine.TakeChangedRows()), "") << "taking the changes forgets them";
  const std::vector<std::uint16_t> reports = machine.TakeDacReports();
  if (row.text_colours) {
    ASSERT_EQ(reports.size(), 1u) << "one report for each DAC write, a write that changed nothing included";
    EXPECT_EQ(reports[0], *row.text_colours);
  } else {
    EXPECT_TRUE(reports.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(EachOperation, ChangeTrackingTest, ::testing::ValuesIn(kChangeCases),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
