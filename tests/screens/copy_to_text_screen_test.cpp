// Showing a stored picture: a copy of the first bytes of the image into text
// memory, which leaves the rest of the screen, the cursor and the attribute alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "pc/memory_machine.h"
#include "screens/images.h"
#include "support/session.h"

namespace {

struct Showing {
  const char* name;
  const screens::ScreenImage* image;
  std::size_t count;
};

TEST(CopyToTextScreen, ReplacesTheCountedBytesAndKeepsTheRest) {
  const Showing kShowings[] = {
      {"TitleImage", &screens::TitleImage, screens::kFullImageBytes},
      {"AnsiFormImage", &screens::AnsiFormImage, screens::kFullImageBytes},
      {"VgaFormImage", &screens::VgaFormImage, screens::kFormTopBytes},
      {"ModFormImage", &screens::ModFormImage, screens::kFormTopBytes},
  };
  ASSERT_EQ(screens::kFullImageBytes, 3680u);
  ASSERT_EQ(screens::kFormTopBytes, 3080u);
  for (const Showing& showing : kShowings) {
    SCOPED_TRACE(std::string(showing.name) + ", " + std::to_string(showing.count) + " bytes");
    pc::MemoryMachine machine;
    // A screen full of something else: every byte differs from its neighbours,
    // so a copy that runs one byte long or short shows.
    pc::TextMemory before{};
    for (std::size_t i = 0; i < before.size(); ++i) before[i] = static_cast<std::uint8_t>(0x80 | (i % 97));
    machine.Text() = before;
    machine.SetCursor(33, 24);
    testing_support::StartFromZero(machine);
    console::SetForeground(14);
    console::SetBackground(2);
    const std::uint8_t attribute = console::CurrentAttribute();

    console::CopyToTextScreen(*showing.image, showing.count);

    const pc::TextMemory& after = machine.Text();
    for (std::size_t i = 0; i < showing.count; ++i) ASSERT_EQ(after[i], showing.image->at(i)) << "byte " << i;
    for (std::size_t i = showing.count; i < after.size(); ++i) ASSERT_EQ(after[i], before[i]) << "byte " << i;
    EXPECT_EQ(machine.CursorColumn(), 33);
    EXPECT_EQ(machine.CursorRow(), 24);
    EXPECT_EQ(console::CurrentAttribute(), attribute);
  }
}

}  // namespace
