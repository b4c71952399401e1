// An ANSI-BBS terminal has 8 backgrounds: a background is the nearest of
// those, not the nearest of 16 with its bright bit dropped (a grey fading
// through dark grey would show black).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "pc/default_dac.h"
#include "term/view/dialect.h"
#include "term/view/renderer.h"

namespace {

class StringSink final : public term::ByteSink {
 public:
  void Send(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

std::string FirstFrame(const pc::DacTable& dac) {
  term::ViewConfig config;
  term::UseAnsiBbsDialect(config);
  config.encoding = term::GlyphEncoding::kRawCp437;
  config.colours = term::ColourMode::kAnsi16;
  pc::TextMemory text{};
  for (std::size_t at = 0; at < text.size(); at += 2) {
    text[at] = ' ';
    text[at + 1] = 0x07;
  }
  text[pc::CellOffset(1, 1)] = 'x';
  text[pc::CellOffset(1, 1) + 1] = 0x1F;  // bright white on blue
  pc::ChangedRows changed{};
  term::TerminalRenderer renderer(config, dac);
  std::vector<char> storage(term::TerminalRenderer::kWorstFrameBytes);
  StringSink sink;
  term::AppendBuffer out(storage, sink);
  renderer.Render({text, changed, 1, 1, true}, out);
  out.Flush();
  return sink.text;
}

TEST(BbsBackgroundTest, AFadedBackgroundIsTheNearestOfTheEight) {
  struct Case {
    const char* name;
    std::uint8_t level;  // the blue register's three guns, 6 bits each
    int background;
  };
  // 25 is 101 of 255: dark grey (85) is nearest of 16, light grey (170) of the 8.
  const Case cases[] = {{"grey nearest dark grey", 25, 47}, {"nearly black", 5, 40}, {"light grey", 42, 47}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pc::DacTable dac = pc::kBootDac;
    for (int gun = 0; gun < 3; ++gun) dac[pc::kTextColourRegister[1] * 3 + static_cast<std::size_t>(gun)] = c.level;
    const std::string frame = FirstFrame(dac);
    const std::size_t glyph = frame.find('x');
    ASSERT_NE(glyph, std::string::npos) << frame;
    // The last background set before the glyph.
    const std::string before = frame.substr(0, glyph);
    const std::regex sgr("\x1b\\[([0-9;]*)m");
    int background = -1;
    for (auto it = std::sregex_iterator(before.begin(), before.end(), sgr); it != std::sregex_iterator(); ++it) {
      const std::string parameters = (*it)[1];
      for (std::size_t at = 0; at <= parameters.size();) {
        const std::size_t end = std::min(parameters.find(';', at), parameters.size());
        const int value = std::stoi(parameters.substr(at, end - at));
        if (value >= 40 && value <= 47) background = value;
        at = end + 1;
      }
    }
    EXPECT_EQ(background, c.background) << frame;
  }
}

}  // namespace
