// The picture export as its files show it: each .BIN against the text memory an
// independent in-memory session shows at the same moment, the SAUCE record's
// fields, the PNGs' size and colours against that session's DAC, the fade GIF,
// reproducibility, and the pictures checked into docs/screens/.
#include <gd.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export/export_pictures.h"
#include "export/render.h"
#include "export/sauce.h"
#include "export/scripts.h"
#include "pc/default_dac.h"
#include "pc/memory_machine.h"
#include "pc/vga_text.h"
#include "screens/images.h"
#include "support/files.h"
#include "support/session.h"

namespace {

namespace fs = std::filesystem;
using pictures::Moment;
using pictures::Part;
using pictures::Screen;

using Bytes = std::vector<std::uint8_t>;

Bytes ReadBytes(const fs::path& path) {
  const std::string text = testing_support::ReadFile(path);
  return {text.begin(), text.end()};
}

// A sorted set, because a directory is listed in no particular order and two folders must compare
// equal by their names alone.
std::set<std::string> FileNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// ctest runs each test in a process of its own, side by side.
fs::path FreshDir(const std::string& name) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("plovendarquistrel-export-" + std::to_string(getpid()) + "-" + name);
  // Clears the path but creates nothing, so a caller can put a folder there or, as the failure
  // test does, a plain file.
  fs::remove_all(dir);
  return dir;
}

// What the program showed at a screen's moment, seen by the tests' own machine.
struct Seen {
  pc::TextMemory text{};
  pc::DacTable dac{};
};

// Plays the export's script on a pc::MemoryMachine up to the screen's take. A
// key-read take: the keys before it, and the session ends (out of keys) at the
// very read. The closing screen's take: the whole script, the screen is the
// last thing shown. The loading take: the first wait, before which the
// message was on show in the palette the machine starts with.
std::optional<Seen> Replay(Screen screen) {
  // Tries the scripts in turn, each on a new machine, until one of them takes the wanted screen.
  for (const std::span<const Part> script : pictures::ExportScripts()) {
    pc::MemoryMachine machine;
    std::optional<Moment> moment;
    for (const Part& part : script) {
      if (part.kind == Part::Kind::kTake && part.screen == screen) {
        moment = part.moment;
        // Leaves the later keys unqueued, so the session runs dry at the very read where the
        // picture is taken. For other moments the loop goes on and queues the whole script.
        if (moment == Moment::kKeyRead) break;
      }
      if (part.kind == Part::Kind::kType) machine.Type(part.typed);
      if (part.kind == Part::Kind::kPress) machine.Press(part.key);
    }
    if (!moment) continue;
    Seen seen;
    // Copied before the session runs, so that the loading text can be paired with the palette from
    // before any change the program makes.
    const pc::DacTable boot_dac = machine.Dac();
    bool first_wait = true;
    // Only the loading take is filled in here, at the first wait; the other moments read the
    // machine after the session has ended.
    machine.OnWait([&](const pc::MemoryMachine& m) {
      if (moment == Moment::kFadeOutStart && first_wait) seen = {m.Text(), boot_dac};
      first_wait = false;
    });
    const int exit_code = testing_support::RunSession(machine);
    // Running out of keys is the expected end of a key-read take, and 0 that of a complete script.
    // Any other code means the replay did not stop where the picture was taken.
    EXPECT_EQ(exit_code, *moment == Moment::kKeyRead ? pc::MemoryMachine::kOutOfKeys : 0);
    if (*moment != Moment::kFadeOutStart) seen = {machine.Text(), machine.Dac()};
    return seen;
  }
  // No script takes this screen; the callers assert that they got a value.
  return std::nullopt;
}

// Holds one export for the whole suite. The tests only read its files, so they can share them in
// any order.
class ExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A date from the caller's environment would otherwise get into the SAUCE records, and both
    // the date check and the comparison with the checked-in pictures would fail.
    unsetenv("SOURCE_DATE_EPOCH");
    dir_ = new fs::path(FreshDir("first"));
    // Stored rather than checked here; the first test reports a failed export.
    exit_code_ = pictures::ExportPictures(dir_->string());
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  static Bytes File(std::string_view name) { return ReadBytes(*dir_ / std::string(name)); }
  static Bytes Bin(const pictures::ScreenName& name) { return File(std::string(name.file_base) + ".bin"); }

  static fs::path* dir_;
  static int exit_code_;
};

fs::path* ExportTest::dir_ = nullptr;
// Not 0, so the first test cannot pass unless the export has really set it.
int ExportTest::exit_code_ = -100;

// Compares whole sets, so a surplus file fails just like a missing one: eight screens with two
// files each and the fade make 17.
TEST_F(ExportTest, WritesEveryScreenAndTheFadeUnderTheirNames) {
  ASSERT_EQ(exit_code_, 0);
  const std::set<std::string> expected = {
      "loading.bin",  "loading.png",  "title.bin",    "title.png",    "menu.bin",      "menu.png",
      "ansi-form.bin", "ansi-form.png", "vga-form.bin", "vga-form.png", "vga-type.bin", "vga-type.png",
      "mod-form.bin", "mod-form.png", "closing.bin",  "closing.png",  "title-fade.gif"};
  EXPECT_EQ(FileNames(*dir_), expected);
}

TEST_F(ExportTest, EachBinHoldsTheTextMemoryOfItsMoment) {
  for (const pictures::ScreenName& name : pictures::kScreenNames) {
    SCOPED_TRACE(std::string(name.file_base));
    const std::optional<Seen> seen = Replay(name.screen);
    ASSERT_TRUE(seen.has_value());
    const Bytes bin = Bin(name);
    // The text memory, one end-of-file byte and the 128-byte record: 4000 + 1 + 128 = 4129. The
    // bytes after the text are checked in EachBinEndsInASauceRecord.
    ASSERT_EQ(bin.size(), pc::kTextBytes + 1 + 128);
    EXPECT_TRUE(std::equal(seen->text.begin(), seen->text.end(), bin.begin()));
  }
}

// What each screen must show, so that a script that went astray cannot pass.
TEST_F(ExportTest, EachScreenShowsWhatItsNameSays) {
  struct Expectation {
    std::string_view file_base;
    int column, row;
    std::string_view text;  // code page 437 bytes
  };
  // The loading text is split after \xE1 because a hex escape swallows all hex digits that follow,
  // and the e of "eta" is one.
  const Expectation expectations[] = {
      {"loading", 25, 10, "Plovendarquistrel 1.2 \xE1" "eta is loading...."},
      {"title", 27, 24, "Press Spacebar to Continue"},
      {"menu", 5, 5, "  Ansi   "},
      {"ansi-form", 22, 5, "Example Board"},
      {"ansi-form", 63, 6, "(555)010-0199"},
      {"vga-form", 5, 11, "Member of the Example group"},
      {"vga-type", 49, 10, "\xFE"},
      {"mod-form", 48, 9, "Techno"},
      {"closing", 40, 4, "EXAMPLE.REQ"},
  };
  for (const Expectation& expectation : expectations) {
    SCOPED_TRACE(std::string(expectation.file_base) + " at row " + std::to_string(expectation.row));
    const Bytes bin = File(std::string(expectation.file_base) + ".bin");
    ASSERT_GE(bin.size(), pc::kTextBytes);
    std::string shown;
    for (std::size_t i = 0; i < expectation.text.size(); ++i) {
      // Steps by column and not by byte, which passes over the attribute stored after each
      // character.
      shown += static_cast<char>(bin[pc::CellOffset(expectation.column + static_cast<int>(i), expectation.row)]);
    }
    EXPECT_EQ(shown, expectation.text);
  }
  const Bytes title = File("title.bin");
  // Compares only as many bytes as the image has; the text memory may go on after it.
  EXPECT_TRUE(std::equal(screens::TitleImage.begin(), screens::TitleImage.end(), title.begin()));
}

// Does not check the range, so callers assert the size first. Zero bytes are kept, because the
// string is built from iterators and not from a C string.
std::string Field(const Bytes& record, std::size_t offset, std::size_t size) {
  return {record.begin() + static_cast<std::ptrdiff_t>(offset),
          record.begin() + static_cast<std::ptrdiff_t>(offset + size)};
}

TEST_F(ExportTest, EachBinEndsInASauceRecord) {
  for (const pictures::ScreenName& name : pictures::kScreenNames) {
    SCOPED_TRACE(std::string(name.file_base));
    const Bytes bin = Bin(name);
    ASSERT_EQ(bin.size(), 4129u);
    // The end-of-file character separates the picture from the record, which therefore starts at
    // 4001.
    EXPECT_EQ(bin[4000], 0x1A);
    const Bytes record(bin.begin() + 4001, bin.end());
    EXPECT_EQ(Field(record, 0, 7), "SAUCE00");
    std::string title(name.title);
    // SAUCE fills its text fields with spaces, so a short title has to be padded to 35 before the
    // comparison.
    title.resize(35, ' ');
    EXPECT_EQ(Field(record, 7, 35), title);
    EXPECT_EQ(Field(record, 42, 20), "Vantreel            ");
    EXPECT_EQ(Field(record, 62, 20), "QUORX               ");
    EXPECT_EQ(Field(record, 82, 8), "19960601");
    // Little-endian, so 4000 is stored as A0 0F 00 00. It counts the picture data alone, without
    // the marker and the record.
    EXPECT_EQ(record[90] | record[91] << 8 | record[92] << 16 | record[93] << 24, 4000);
    EXPECT_EQ(record[94], 5) << "BinaryText";
    EXPECT_EQ(record[95], 40) << "half the width of 80 columns";
    EXPECT_EQ(Field(record, 96, 9), std::string(9, '\0')) << "TInfo1..4 and no comments";
    EXPECT_EQ(record[105] & 0x01, 0) << "not iCE colours";
    // The flag byte packs several fields: bit 0 for the blink mode, bits 1 and 2 for letter
    // spacing, bits 3 and 4 for the aspect ratio. The expected values together make 2 + 16 = 0x12.
    EXPECT_EQ((record[105] >> 1) & 0x03, 1) << "8-pixel letters";
    EXPECT_EQ((record[105] >> 3) & 0x03, 2) << "square pixels";
    // Unlike the text fields, the font name is filled with zeros: 7 letters and 15 zeros make 22
    // bytes.
    EXPECT_EQ(Field(record, 106, 22), std::string("IBM VGA") + std::string(15, '\0'));
  }
}

// gd images must be freed by gd itself. unique_ptr skips the deleter for null, so a picture gd
// cannot decode is simply an empty Image.
struct ImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageDeleter>;

// The cast is there because gd declares its input pointer without const.
Image LoadPng(const Bytes& png) { return Image(gdImageCreateFromPngPtr(static_cast<int>(png.size()), (void*)png.data())); }
Image LoadFirstGifFrame(const Bytes& gif) {
  return Image(gdImageCreateFromGifPtr(static_cast<int>(gif.size()), (void*)gif.data()));
}

// This gd call looks palette entries up as well, so palette and true-colour pictures are read the
// same way.
pc::Rgb8 PixelAt(gdImagePtr image, int x, int y) {
  const int pixel = gdImageGetTrueColorPixel(image, x, y);
  return {static_cast<std::uint8_t>(gdTrueColorGetRed(pixel)), static_cast<std::uint8_t>(gdTrueColorGetGreen(pixel)),
          static_cast<std::uint8_t>(gdTrueColorGetBlue(pixel))};
}

// A cell is 8 by 16 pixels: column 30, row 20 covers x 232 to 239 and y 304 to 319. The set drops
// how often and where a colour occurs, so the shape of a letter is not compared.
std::set<std::tuple<int, int, int>> CellColours(gdImagePtr image, int column, int row) {
  std::set<std::tuple<int, int, int>> colours;
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      const pc::Rgb8 c = PixelAt(image, x, y);
      colours.insert({c.red, c.green, c.blue});
    }
  }
  return colours;
}

// Returns a tuple because the sets from CellColours need an ordering and are compared with it.
std::tuple<int, int, int> DacColour(const pc::DacTable& dac, int text_colour) {
  const pc::Rgb8 c = pc::TextColourRgb(dac, static_cast<std::uint8_t>(text_colour));
  return {c.red, c.green, c.blue};
}

// A blank shows only its background, a full block only its foreground, and a
// letter both, each in the DAC's colour for its text colour.
void ExpectCellColours(gdImagePtr image, const pc::TextMemory& text, const pc::DacTable& dac, int column, int row) {
  SCOPED_TRACE(testing::Message() << "cell " << column << "," << row);
  const std::uint8_t character = text[pc::CellOffset(column, row)];
  const std::uint8_t attribute = text[pc::CellOffset(column, row) + 1];
  const auto foreground = DacColour(dac, attribute & 0x0F);
  // Three bits only, since the top bit of an attribute means blinking and not a brighter
  // background: 0x1F and 0x9F both give foreground 15 on background 1.
  const auto background = DacColour(dac, (attribute >> 4) & 0x07);
  const auto colours = CellColours(image, column, row);
  if (character == ' ' || character == 0) {
    EXPECT_EQ(colours, (std::set{background}));
  } else if (character == 0xDB) {
    EXPECT_EQ(colours, (std::set{foreground}));
  } else if (character == 'A' || character == 'E') {
    // Holds for equal colours too, as both sets then shrink to one entry. Characters outside these
    // branches are not checked.
    EXPECT_EQ(colours, (std::set{foreground, background}));
  }
}

// The expected palette comes from a separate replay, so a picture taken too early or too late in a
// fade fails even when its text is right.
TEST_F(ExportTest, EachPngIs640By400InTheDacColoursOfItsMoment) {
  for (const pictures::ScreenName& name : pictures::kScreenNames) {
    SCOPED_TRACE(std::string(name.file_base));
    const Image image = LoadPng(File(std::string(name.file_base) + ".png"));
    ASSERT_TRUE(image);
    // 80 columns of 8 pixels and 25 rows of 16.
    EXPECT_EQ(gdImageSX(image.get()), 640);
    EXPECT_EQ(gdImageSY(image.get()), 400);
    const std::optional<Seen> seen = Replay(name.screen);
    ASSERT_TRUE(seen.has_value());
    for (int row = 1; row <= pc::kRows; ++row) {
      for (int column = 1; column <= pc::kColumns; ++column) ExpectCellColours(image.get(), seen->text, seen->dac, column, row);
    }
  }
}

// Walks the GIF's blocks: the delay of every frame, in hundredths of a second.
std::vector<int> GifFrameDelays(const Bytes& gif) {
  std::vector<int> delays;
  // The signature takes 6 bytes and the screen descriptor 7. Byte 10 tells whether a global colour
  // table follows and how large it is: a size field of 7 gives 3 << 8 = 768 bytes, or 256 colours.
  std::size_t at = 13;
  if (gif[10] & 0x80) at += 3u << ((gif[10] & 0x07) + 1);
  // Sub-blocks are a length byte and that many data bytes, closed by a zero length. Afterwards the
  // position is on the next block.
  const auto skip_sub_blocks = [&] {
    while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
    ++at;
  };
  // A frame's delay is stored in the extension before its image, so it is held until the image
  // turns up. -1 means none has been read yet.
  int pending_delay = -1;
  while (at < gif.size() && gif[at] != 0x3B) {
    if (gif[at] == 0x21) {
      // The delay follows the label, a size byte and a flag byte, low byte first: 02 00 is 2
      // hundredths.
      if (gif[at + 1] == 0xF9) pending_delay = gif[at + 4] | gif[at + 5] << 8;
      // Past the introducer and label each extension is a run of sub-blocks, so kinds other than
      // 0xF9 can be skipped without knowing them.
      at += 2;
      skip_sub_blocks();
    } else if (gif[at] == 0x2C) {
      // The image descriptor is ten bytes with its introducer, and the last holds the flags. A
      // frame may bring its own colour table, sized like the global one.
      const std::uint8_t flags = gif[at + 9];
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 0x07) + 1);
      ++at;  // LZW minimum code size
      skip_sub_blocks();
      delays.push_back(pending_delay);
    } else {
      ADD_FAILURE() << "unknown GIF block " << int(gif[at]) << " at " << at;
      // The position has not moved, so going on would report the same block forever.
      break;
    }
  }
  EXPECT_LT(at, gif.size()) << "no trailer";
  return delays;
}

TEST_F(ExportTest, TitleFadeHasAFramePerPassFromTheDacOfThatPass) {
  const Bytes gif = File("title-fade.gif");
  // Both helpers below index into the header without a check of their own.
  ASSERT_GT(gif.size(), 13u);
  EXPECT_EQ(Field(gif, 0, 6), "GIF89a");
  // 63 passes of 20 ms from black to the mode-3 palette, whose brightest gun is 63.
  EXPECT_EQ(GifFrameDelays(gif), std::vector<int>(63, 2));
  // The first pass raises every gun by one: 6-bit 1 is 8-bit 4 wherever a colour is not black.
  pc::TextMemory text{};
  std::copy(screens::TitleImage.begin(), screens::TitleImage.end(), text.begin());
  // Cells past the image are set to spaces with attribute 0, black on black, which is what the
  // frame must show there.
  for (std::size_t i = screens::kImageBytes; i < text.size(); i += 2) text[i] = ' ', text[i + 1] = 0;
  pc::DacTable first_pass{};
  // Builds the palette after one pass from black: guns with a target above 0 stand at 1, the
  // others stay at 0.
  for (std::size_t reg = 0; reg < pc::kModeThreeDac.size(); ++reg) {
    first_pass[reg * 3 + 0] = pc::kModeThreeDac[reg].red > 0 ? 1 : 0;
    first_pass[reg * 3 + 1] = pc::kModeThreeDac[reg].green > 0 ? 1 : 0;
    first_pass[reg * 3 + 2] = pc::kModeThreeDac[reg].blue > 0 ? 1 : 0;
  }
  const Image frame = LoadFirstGifFrame(gif);
  ASSERT_TRUE(frame);
  EXPECT_EQ(gdImageSX(frame.get()), 640);
  EXPECT_EQ(gdImageSY(frame.get()), 400);
  int full_blocks = 0;
  for (int row = 1; row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      ExpectCellColours(frame.get(), text, first_pass, column, row);
      full_blocks += text[pc::CellOffset(column, row)] == 0xDB;
    }
  }
  // Full blocks show nothing but their foreground. Without at least one, the first pass could go
  // by with no foreground colour tested on its own.
  EXPECT_GT(full_blocks, 0);
  EXPECT_EQ(CellColours(frame.get(), 30, 20), (std::set<std::tuple<int, int, int>>{{0, 0, 0}}));
}

// The ASSERT leaves only this function, not the calling test. Comparing with == inside EXPECT_TRUE
// keeps the bytes of a differing file out of the report.
void ExpectSameFiles(const fs::path& expected_dir, const fs::path& actual_dir) {
  ASSERT_EQ(FileNames(expected_dir), FileNames(actual_dir));
  for (const std::string& name : FileNames(expected_dir)) {
    EXPECT_TRUE(ReadBytes(expected_dir / name) == ReadBytes(actual_dir / name)) << name << " differs";
  }
}

// Catches output that depends on the time, the folder's name or state left behind by the first
// run.
TEST_F(ExportTest, ASecondRunWritesTheSameBytes) {
  const fs::path second = FreshDir("second");
  ASSERT_EQ(pictures::ExportPictures(second.string()), 0);
  ExpectSameFiles(*dir_, second);
  fs::remove_all(second);
}

// Compares bytes, so a change to the rendering also needs the checked-in pictures to be made
// again.
TEST_F(ExportTest, TheCommittedPicturesAreTheOnesTheExportMakes) {
  const fs::path committed = fs::path(PLOVENDARQUISTREL_SOURCE_DIR) / "docs" / "screens";
  ASSERT_TRUE(fs::is_directory(committed)) << "run make pictures";
  ExpectSameFiles(committed, *dir_);
}

TEST(ExportDate, SourceDateEpochDatesTheRecords) {
  struct Case {
    const char* epoch;
    pictures::SauceDate date;
  };
  // 86399 is the last second of the first day and 86400 the first of the next. An unset, empty,
  // negative or partly numeric value falls back to the pictures' own date.
  const Case cases[] = {
      {nullptr, pictures::kPicturesDate}, {"0", {1970, 1, 1}},  {"1700000000", {2023, 11, 14}},
      {"86399", {1970, 1, 1}},            {"86400", {1970, 1, 2}}, {"", pictures::kPicturesDate},
      {"-5", pictures::kPicturesDate},    {"12x", pictures::kPicturesDate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.epoch ? c.epoch : "unset");
    EXPECT_EQ(pictures::DateFromEpoch(c.epoch), c.date);
  }
  const fs::path dir = FreshDir("dated");
  // The cases above pass the text directly; this run shows that the export takes it from the
  // environment.
  setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  const int exit_code = pictures::ExportPictures(dir.string());
  unsetenv("SOURCE_DATE_EPOCH");
  ASSERT_EQ(exit_code, 0);
  const Bytes bin = ReadBytes(dir / "menu.bin");
  ASSERT_EQ(bin.size(), 4129u);
  // The record starts at 4001 and its date field 82 bytes further on.
  EXPECT_EQ(Field(bin, 4001 + 82, 8), "20231114");
  fs::remove_all(dir);
}

TEST(ExportFailure, AnUnwritableFolderFailsWithAMessage) {
  // A plain file stands where the parent folder should be. Unlike missing permissions, this stops
  // root as well.
  const fs::path file = FreshDir("not-a-folder");
  std::ofstream(file) << "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(pictures::ExportPictures((file / "inside").string()), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("export failed"), std::string::npos);
  fs::remove_all(file);
}

}  // namespace
