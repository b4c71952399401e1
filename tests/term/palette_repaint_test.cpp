// xterm repaints the cells in a colour that OSC 4 changed only once more output
// follows (measured on XTerm 379: a fade sent as bare OSC 4 is seen only when
// it is over). A frame that ends with the palette therefore ends with a NUL, in
// the xterm dialect only; the real-terminal tests show the fade it makes seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/default_dac.h"
#include "term/view/renderer.h"
#include "term/view/view_config.h"
#include "terminal_vterm.h"

namespace {

using term::ColourMode;

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { bytes_.append(bytes); }
  std::string bytes_;
};

enum class Dialect { kXterm, kCterm };

struct RepaintCase {
  const char* what;
  Dialect dialect;
  ColourMode colours;
  bool cell_written;  // the frame also draws a cell
  bool nul_wanted;
};

void PrintTo(const RepaintCase& c, std::ostream* out) { *out << c.what; }

constexpr RepaintCase kCases[] = {
    {"a fade pass in palette mode: the palette alone", Dialect::kXterm, ColourMode::kPalette, false, true},
    {"a pass that also draws a cell: the cell is the output that follows", Dialect::kXterm, ColourMode::kPalette,
     true, false},
    {"CTerm's palette: not seen to need it", Dialect::kCterm, ColourMode::kPalette, false, false},
    {"24-bit colour redraws the cells themselves", Dialect::kXterm, ColourMode::kTrueColour, false, false},
};

class PaletteRepaintTest : public ::testing::TestWithParam<RepaintCase> {
 protected:
  PaletteRepaintTest() : terminal_(pc::kColumns, pc::kRows) {
    terminal_.ApplyPaletteChanges();
    for (std::size_t i = 0; i < text_.size(); i += 2) {
      text_[i] = 'x';
      text_[i + 1] = 0x1F;  // white on blue
    }
    changed_.fill({1, pc::kColumns});
  }

  term::ViewConfig Config() const {
    term::ViewConfig config;
    if (GetParam().dialect == Dialect::kXterm) {
      term::UseXtermDialect(config);
    } else {
      term::UseCtermDialect(config, 1167);
    }
    config.colours = GetParam().colours;
    return config;
  }

  std::string Frame(term::TerminalRenderer& renderer) {
    StringSink sink;
    std::vector<char> storage(term::TerminalRenderer::kWorstFrameBytes);
    term::AppendBuffer out(storage, sink);
    renderer.Render({text_, changed_, 1, 1, true}, out);
    out.Flush();
    changed_ = {};
    terminal_.Feed(sink.bytes_);
    return sink.bytes_;
  }

  pc::TextMemory text_{};
  pc::ChangedRows changed_{};
  pc::DacTable dac_ = pc::kBootDac;
  terminal_testing::VirtualTerminal terminal_;
};

TEST_P(PaletteRepaintTest, AFrameEndingWithThePaletteEndsWithANul) {
  term::TerminalRenderer renderer(Config(), dac_);
  const std::string first = Frame(renderer);
  EXPECT_EQ(std::count(first.begin(), first.end(), '\0'), 0) << "the first frame draws every cell after its palette";

  // Blue half way down, as in a fade pass.
  const std::size_t blue = pc::kTextColourRegister[1] * 3;
  dac_[blue + 2] = 21;
  renderer.DacChanged(dac_, 1u << 1);
  if (GetParam().cell_written) {
    text_[pc::CellOffset(5, 5)] = 'y';
    changed_[4] = {5, 5};
  }
  const int column = terminal_.CursorColumn();
  const int row = terminal_.CursorRow();
  const std::string pass = Frame(renderer);
  ASSERT_FALSE(pass.empty());
  const auto nuls = std::count(pass.begin(), pass.end(), '\0');
  if (GetParam().nul_wanted) {
    EXPECT_EQ(nuls, 1);
    EXPECT_EQ(pass.back(), '\0') << "the NUL comes after the palette";
  } else {
    EXPECT_EQ(nuls, 0);
  }
  // Whatever was sent, the terminal shows the new blue and its cursor stayed.
  EXPECT_EQ(terminal_.At(40, 12).background, term::TextColourRgb(dac_, 1));
  if (!GetParam().cell_written) {
    EXPECT_EQ(terminal_.CursorColumn(), column);
    EXPECT_EQ(terminal_.CursorRow(), row);
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, PaletteRepaintTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RepaintCase>& info) {
                           return std::to_string(info.index);
                         });

}  // namespace
