/*
 * Holds the four stored screen pictures to their layout, reading them cell by cell through CharAt
 * and AttributeAt. FormFields lists text, place and colouring for the three forms; the first test
 * compares each field with the picture, lets ExpectColours judge the attributes, and counts cells
 * so that the table itself has no gap or overlap. kEntries then ties the cursor's entry positions
 * to what is drawn under them. The title is a drawing, so its tests state rules for each region
 * instead of exact text, and the last one covers the space around them. The pictures are shared
 * but just read, so the tests need no order.
 */
#include "screens/images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine.h"

namespace {

using screens::ScreenImage;

// --- Reading a picture as the screen would show it.

std::uint8_t CharAt(const ScreenImage& image, int column, int row) { return image[pc::CellOffset(column, row)]; }
// A cell is two bytes, character first. Column 9 of row 2 has its character at byte 176 and its
// attribute at 177.
std::uint8_t AttributeAt(const ScreenImage& image, int column, int row) {
  return image[pc::CellOffset(column, row) + 1];
}

// The length counts cells, not bytes: a box or dot glyph fills one cell but takes two or three
// bytes of UTF-8. Nothing here stops at column 80, so the caller keeps the run inside its row.
std::string Utf8At(const ScreenImage& image, int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) text += pc::kCp437Utf8[CharAt(image, column + i, row)].view();
  return text;
}

// Counts the bytes that do not continue a UTF-8 sequence (10xxxxxx). "▄" is E2 96 84 and counts
// once, which makes the result the number of cells a field's text fills.
int GlyphCount(std::string_view utf8) {
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Takes a string because the frame and guide glyphs are longer than one char, which the fill
// constructor of std::string cannot repeat.
std::string Repeat(std::string_view glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

// Attributes hold the foreground in the low four bits and the background above them, so these are
// all colours on black.
constexpr std::uint8_t kBlue = 0x01;
constexpr std::uint8_t kLightBlue = 0x09;
constexpr std::uint8_t kWhite = 0x0F;
// Black on black. The character of a blank cell is still checked and has to be a space, not a zero
// byte.
constexpr std::uint8_t kBlank = 0x00;
// The code page 437 byte of the same "·" that Guide writes into a field's text as UTF-8.
constexpr std::uint8_t kGuideDot = 0xFA;

// --- How a run of cells is coloured.

enum class Shading {
  kExact,      // every cell `attribute`
  kLabel,      // letters in short runs of blue, light blue and white; spaces on black
  kGuide,      // white at both ends, light blue, blue in the middle: W+ B+ b+ B+ W+
  kGuideRuns,  // a guide with exactly these run lengths
  kMarker,     // "1]": the digit blue, the bracket light blue
};

// Just kExact reads the attribute and just kGuideRuns reads the run lengths; the other shadings
// leave both at zero.
struct Colours {
  Shading shading;
  std::uint8_t attribute = 0;
  std::array<int, 5> runs{};
};

Colours Exact(std::uint8_t attribute) { return {Shading::kExact, attribute, {}}; }
const Colours kLabel{Shading::kLabel};
const Colours kGuide{Shading::kGuide};
const Colours kMarker{Shading::kMarker};
Colours GuideRuns(std::array<int, 5> runs) { return {Shading::kGuideRuns, 0, runs}; }

// Runs of equal attributes, as (attribute, length) pairs.
std::vector<std::pair<std::uint8_t, int>> Runs(const std::vector<std::uint8_t>& attributes) {
  std::vector<std::pair<std::uint8_t, int>> runs;
  for (const std::uint8_t attribute : attributes) {
    // 0F 0F 09 01 01 gives (0F,2), (09,1), (01,2). A colour that comes back after another one
    // starts a new run, which the guide check relies on to tell W+ at the left from W+ at the
    // right.
    if (!runs.empty() && runs.back().first == attribute) {
      ++runs.back().second;
    } else {
      runs.emplace_back(attribute, 1);
    }
  }
  return runs;
}

// Writes 0x71 as "71 ", so that a failed field shows its whole row of colours at once.
std::string Describe(const std::vector<std::uint8_t>& attributes) {
  std::string text;
  for (const std::uint8_t a : attributes) {
    constexpr char kHex[] = "0123456789ABCDEF";
    text += kHex[a >> 4];
    text += kHex[a & 15];
    text += ' ';
  }
  return text;
}

// Both vectors describe the same cells in the same order; the characters matter to labels alone. A
// failed ASSERT in here leaves this function but not the test, so the caller still goes on to the
// next field.
void ExpectColours(const std::vector<std::uint8_t>& attributes, const std::vector<std::uint8_t>& chars,
                   const Colours& colours) {
  SCOPED_TRACE("attributes: " + Describe(attributes));
  switch (colours.shading) {
    case Shading::kExact:
      for (const std::uint8_t a : attributes) EXPECT_EQ(a, colours.attribute);
      return;
    case Shading::kMarker:
      // The size has to be right before the two cells are indexed.
      ASSERT_EQ(attributes.size(), 2u);
      EXPECT_EQ(attributes[0], kBlue);
      EXPECT_EQ(attributes[1], kLightBlue);
      return;
    case Shading::kLabel: {
      std::vector<std::uint8_t> letters;
      for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == ' ') {
          // The mask takes the three background bits. The foreground of a space cannot be seen, so
          // whatever it is passes.
          EXPECT_EQ(attributes[i] & 0x70, 0) << "a space inside a label stands on black";
        } else {
          // Spaces drop out before runs are counted, so a colour that goes on across a word gap
          // still adds to the same run.
          letters.push_back(attributes[i]);
        }
      }
      for (const std::uint8_t a : letters) EXPECT_TRUE(a == kBlue || a == kLightBlue || a == kWhite) << int(a);
      const std::set<std::uint8_t> used(letters.begin(), letters.end());
      // With the colours already limited to three, a count of three means each one occurs. The
      // shortest labels, "GiF" and "RiP", therefore need a different colour on each letter.
      EXPECT_EQ(used.size(), 3u) << "shaded in all three blues and white";
      for (const auto& [attribute, length] : Runs(letters)) EXPECT_LE(length, 3) << "runs are short";
      return;
    }
    case Shading::kGuide:
    case Shading::kGuideRuns: {
      const auto runs = Runs(attributes);
      // Exactly five runs also keeps the indexing below in range. Two neighbouring runs of one
      // colour would merge and fail here.
      ASSERT_EQ(runs.size(), 5u);
      const std::array<std::uint8_t, 5> order = {kWhite, kLightBlue, kBlue, kLightBlue, kWhite};
      for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(runs[i].first, order[i]) << "run " << i;
        // A plain guide may divide its cells as it likes, since guides come in lengths from 8 to
        // 32; the order of colours is what counts there.
        if (colours.shading == Shading::kGuideRuns) {
          EXPECT_EQ(runs[i].second, colours.runs[i]) << "run " << i;
        }
      }
      return;
    }
  }
}

// --- The three forms, cell by cell.

enum Form : unsigned { kAnsi = 1, kVga = 2, kMod = 4, kForms = kAnsi | kVga | kMod };

struct FormImage {
  Form form;
  const char* name;
  const ScreenImage* image;
};

const std::array<FormImage, 3> kFormImages = {{
    {kAnsi, "AnsiFormImage", &screens::AnsiFormImage},
    {kVga, "VgaFormImage", &screens::VgaFormImage},
    {kMod, "ModFormImage", &screens::ModFormImage},
}};

// `forms` is a mask of Form bits, so one field can serve several pictures. Row and column count
// from 1, and the width is not stored but follows from the glyphs in the text.
struct Field {
  unsigned forms;
  int row;
  int column;
  std::string text;  // UTF-8
  Colours colours;
};

// Both ends are included: columns 36 to 47 give 12 spaces. A `last` more than one below `first`
// would turn into a huge length and throw.
Field Blank(unsigned forms, int row, int first, int last) {
  return {forms, row, first, std::string(static_cast<std::size_t>(last - first + 1), ' '), Exact(kBlank)};
}
Field Guide(unsigned forms, int row, int first, int cells, Colours colours = kGuide) {
  return {forms, row, first, Repeat("·", cells), colours};
}
// The five runs add up to 41, the number of dots InfoLines gives each guide; change one and the
// other has to follow.
const std::array<int, 5> kLongGuide = {5, 10, 14, 7, 5};

// Lays out seven rows from the left edge to the end of the guide. A marker in column 16 gives
// blanks in 1 to 15, "1]" in 16 and 17, a blank in 18 and dots in 19 to 59. What stands right of
// that differs between forms and is added by FormFields.
std::vector<Field> InfoLines(Form form, int first_row, int marker_column) {
  std::vector<Field> fields;
  for (int n = 1; n <= 7; ++n) {
    const int row = first_row + n - 1;
    fields.push_back(Blank(form, row, 1, marker_column - 1));
    fields.push_back({form, row, marker_column, std::to_string(n) + "]", kMarker});
    fields.push_back(Blank(form, row, marker_column + 2, marker_column + 2));
    fields.push_back(Guide(form, row, marker_column + 3, 41, GuideRuns(kLongGuide)));
  }
  return fields;
}

// Every cell of every form, each exactly once.
std::vector<Field> FormFields() {
  // Neighbouring fields have to meet exactly. Row 4 runs 1, 2-22, 23, 24-31, 32-35, 36-47, 48-55,
  // 56, 57-79, 80. Moving or lengthening one means adjusting the blanks beside it, or the coverage
  // count fails. The order of the entries does not matter.
  std::vector<Field> f = {
      // Frame, top.
      {kForms, 1, 1, Repeat("▄", 80), Exact(0x0F)},
      {kForms, 2, 1, std::string(8, ' '), Exact(0x70)},
      {kAnsi | kVga, 2, 9, "φ  QUORX Plovendarquistrel v1.2 ßeta  φ  Coded By: Vantreel²  φ         ", Exact(0x71)},
      {kMod, 2, 9, "φ  QUORX Plovendarquistrel v1.1 ßeta  φ  Coded By: Vantreel²  φ         ", Exact(0x71)},
      {kForms, 3, 1, Repeat("▀", 80), Exact(0x08)},
      // Common fields.
      Blank(kForms, 4, 1, 1),
      {kForms, 4, 2, "8 Character Acronym :", kLabel},
      Blank(kForms, 4, 23, 23),
      Guide(kForms, 4, 24, 8),
      {kForms, 4, 32, ".REQ", Exact(kBlue)},
      Blank(kForms, 4, 36, 47),
      {kForms, 4, 48, "Handle :", kLabel},
      Blank(kForms, 4, 56, 56),
      Guide(kForms, 4, 57, 23),
      Blank(kForms, 4, 80, 80),
      Blank(kForms, 5, 1, 1),
      {kForms, 5, 2, "Group or BBS Name :", kLabel},
      Blank(kForms, 5, 21, 21),
      Guide(kForms, 5, 22, 24),
      Blank(kForms, 5, 46, 47),
      {kForms, 5, 48, "Real Name :", kLabel},
      Blank(kForms, 5, 59, 59),
      Guide(kForms, 5, 60, 20),
      Blank(kForms, 5, 80, 80),
      Blank(kForms, 6, 1, 47),
      {kForms, 6, 48, "Voice Number :", kLabel},
      Blank(kForms, 6, 62, 62),
      {kForms, 6, 63, "(···)···-········", kGuide},
      Blank(kForms, 6, 80, 80),
      // Ansi.
      Blank(kAnsi, 7, 1, 80),
      Blank(kAnsi, 8, 1, 15),
      {kAnsi, 8, 16, "Specific info you would like the Ansi to say?", kLabel},
      Blank(kAnsi, 8, 61, 80),
      Blank(kAnsi, 9, 1, 80),
      // VGA.
      Blank(kVga, 7, 1, 80),
      Blank(kVga, 8, 1, 1),
      {kVga, 8, 2, "Specific info you would like the VGA to say?", kLabel},
      Blank(kVga, 8, 46, 47),
      {kVga, 8, 48, "What type of VGA do you want?", kLabel},
      Blank(kVga, 8, 77, 80),
      Blank(kVga, 9, 1, 47),
      {kVga, 9, 48, "[ ]", Exact(kLightBlue)},
      Blank(kVga, 9, 51, 52),
      {kVga, 9, 53, "GiF", kLabel},
      Blank(kVga, 9, 56, 80),
      Blank(kVga, 10, 46, 47),
      {kVga, 10, 48, "[ ]", Exact(kLightBlue)},
      Blank(kVga, 10, 51, 52),
      {kVga, 10, 53, "RiP", kLabel},
      Blank(kVga, 10, 56, 80),
      Blank(kVga, 11, 46, 47),
      {kVga, 11, 48, "[ ]", Exact(kLightBlue)},
      Blank(kVga, 11, 51, 52),
      {kVga, 11, 53, "Other :", kLabel},
      Guide(kVga, 11, 60, 20),
      Blank(kVga, 11, 80, 80),
      // Mod.
      Blank(kMod, 7, 1, 1),
      {kMod, 7, 2, "Descrip what type of Mod you would like and", Exact(kWhite)},
      Blank(kMod, 7, 45, 80),
      Blank(kMod, 8, 1, 1),
      {kMod, 8, 2, "what you would like to include?", Exact(kWhite)},
      Blank(kMod, 8, 33, 47),
      {kMod, 8, 48, "What type of Mod would you like?", Exact(kWhite)},
      Blank(kMod, 8, 80, 80),
      Blank(kMod, 9, 46, 47),
      Guide(kMod, 9, 48, 32),
      Blank(kMod, 9, 80, 80),
      Blank(kMod, 16, 1, 80),
      // Frame, bottom.
      {kForms, 17, 1, Repeat("▄", 80), Exact(0x0F)},
      {kForms, 18, 1, std::string(80, ' '), Exact(0x70)},
      {kForms, 19, 1, Repeat("▀", 80), Exact(0x08)},
  };
  for (int row = 20; row <= 23; ++row) f.push_back(Blank(kForms, row, 1, 80));
  // The info lines, and what the rows right of them hold.
  for (const Field& field : InfoLines(kAnsi, 10, 16)) f.push_back(field);
  // The guides of this form end in column 59, so the blank part starts at 60.
  for (int row = 10; row <= 16; ++row) f.push_back(Blank(kAnsi, row, 60, 80));
  for (const Field& field : InfoLines(kVga, 10, 2)) f.push_back(field);
  // Rows 10 and 11 are left out because the choices right of the info lines already have their own
  // fields above.
  for (int row = 12; row <= 16; ++row) f.push_back(Blank(kVga, row, 46, 80));
  for (const Field& field : InfoLines(kMod, 9, 2)) f.push_back(field);
  // The info lines here start one row higher, at 9, and end at 15. Row 9 has a guide at its right
  // and row 16 is blank across, both listed above.
  for (int row = 10; row <= 15; ++row) f.push_back(Blank(kMod, row, 46, 80));
  return f;
}

// Text is compared before colours, and both for each field whose mask includes the form.
TEST(FormImages, EveryCellIsTheLayoutsTextInItsColours) {
  const std::vector<Field> fields = FormFields();
  for (const FormImage& form : kFormImages) {
    SCOPED_TRACE(form.name);
    // One counter for each cell, at (row - 1) * 80 + column - 1: row 2, column 9 is counter 88.
    std::array<int, 80 * screens::kImageRows> covered{};
    for (const Field& field : fields) {
      if ((field.forms & form.form) == 0) continue;
      SCOPED_TRACE("row " + std::to_string(field.row) + ", column " + std::to_string(field.column) + ": \"" +
                   field.text + "\"");
      const int length = GlyphCount(field.text);
      // A field that ran past column 80 would count cells of the next row as its own.
      ASSERT_LE(field.column + length - 1, 80);
      EXPECT_EQ(Utf8At(*form.image, field.column, field.row, length), field.text);
      std::vector<std::uint8_t> chars;
      std::vector<std::uint8_t> attributes;
      for (int column = field.column; column < field.column + length; ++column) {
        chars.push_back(CharAt(*form.image, column, field.row));
        attributes.push_back(AttributeAt(*form.image, column, field.row));
        ++covered[static_cast<std::size_t>((field.row - 1) * 80 + column - 1)];
      }
      ExpectColours(attributes, chars, field.colours);
    }
    // The table itself must leave no cell unchecked and check none twice.
    for (std::size_t cell = 0; cell < covered.size(); ++cell) {
      // Turns the counter's index back into a place: 88 / 80 + 1 is row 2 and 88 % 80 + 1 is
      // column 9.
      ASSERT_EQ(covered[cell], 1) << "row " << cell / 80 + 1 << ", column " << cell % 80 + 1;
    }
  }
}

// Uses plain byte offsets instead of CellOffset, so a mistake in that helper cannot hide itself. A
// row is 160 bytes, and a cell starts at (row - 1) * 160 + (column - 1) * 2.
TEST(FormImages, ByteOrderIsThatOfTextMemory) {
  for (const FormImage& form : kFormImages) {
    SCOPED_TRACE(form.name);
    const ScreenImage& image = *form.image;
    EXPECT_EQ(image[0], 0xDC) << "row 1, column 1";
    EXPECT_EQ(image[1], 0x0F);
    EXPECT_EQ(image[159], 0x0F) << "row 1, column 80";
    EXPECT_EQ(image[160], ' ') << "row 2, column 1";
    EXPECT_EQ(image[161], 0x70);
    EXPECT_EQ(image[160 + 2 * 8], 0xED) << "the first header mark, column 9";
    EXPECT_EQ(image[160 + 2 * 8 + 1], 0x71);
    EXPECT_EQ(image[3 * 160 + 2 * 31], '.') << "\".REQ\" at column 32 of row 4";
    // The last cell: 22 * 160 + 79 * 2 = 3678.
    EXPECT_EQ(image[3678], ' ') << "row 23, column 80";
    EXPECT_EQ(image[3679], 0x00);
  }
}

TEST(FormImages, WhatAShortCopyLeavesOutIsBlank) {
  for (const FormImage& form : kFormImages) {
    if (form.form == kAnsi) continue;  // copied whole
    SCOPED_TRACE(form.name);
    // The short copy of 3080 bytes ends after 19 full rows and 20 cells, so this starts at column
    // 21 of row 20. The offset is even and thus falls on a character byte.
    for (std::size_t offset = screens::kFormTopBytes; offset < screens::kImageBytes; offset += 2) {
      ASSERT_EQ(form.image->at(offset), ' ') << "byte " << offset;
      ASSERT_EQ(form.image->at(offset + 1), 0x00) << "byte " << offset + 1;
    }
  }
}

TEST(ScreenImages, NoneBlinks) {
  const std::array<std::pair<const char*, const ScreenImage*>, 4> images = {{
      {"TitleImage", &screens::TitleImage},
      {"AnsiFormImage", &screens::AnsiFormImage},
      {"VgaFormImage", &screens::VgaFormImage},
      {"ModFormImage", &screens::ModFormImage},
  }};
  for (const auto& [name, image] : images) {
    // Starts at 1 and steps by 2 to meet attributes alone; bit 7 is the blink bit there, while in
    // a character byte it is just part of the glyph's number.
    for (std::size_t offset = 1; offset < image->size(); offset += 2) {
      ASSERT_EQ(image->at(offset) & 0x80, 0) << name << ", byte " << offset;
    }
  }
}

// Where the forms' code puts the cursor, against what the pictures draw there.
enum class Mark {
  kGuide,          // the cursor stands on a guide's first dot
  kPastFirstDot,   // one cell right of the guide's first dot, which stays visible
  kBox,            // the inner cell of a "[ ]" box
  kPhoneTemplate,  // the "(" of the phone template
};

// The rows are inclusive, and each one in the range is checked with the same cursor column. The
// box and the phone template have a fixed width and do not read `guide_last`.
struct Entry {
  const char* what;
  unsigned forms;
  int cursor_column;
  int first_row;
  int last_row;
  Mark mark;
  int guide_last = 0;  // guides: the last dot
};

// These numbers are written out independently of FormFields, so a field that moves has to be
// changed in both. The array's size has to match too: a missing entry would be zero-filled, with
// no form bits, and skipped without a word.
const std::array<Entry, 11> kEntries = {{
    {"request file name", kForms, 24, 4, 4, Mark::kGuide, 31},
    {"board or group name", kForms, 22, 5, 5, Mark::kGuide, 45},
    {"info lines", kAnsi, 19, 10, 16, Mark::kGuide, 59},
    {"info lines", kVga, 5, 10, 16, Mark::kGuide, 45},
    {"info lines", kMod, 5, 9, 15, Mark::kGuide, 45},
    {"handle", kForms, 57, 4, 4, Mark::kGuide, 79},
    {"real name", kForms, 60, 5, 5, Mark::kGuide, 79},
    {"phone number", kForms, 63, 6, 6, Mark::kPhoneTemplate},
    {"VGA type marker", kVga, 49, 9, 11, Mark::kBox},
    {"VGA other type", kVga, 61, 11, 11, Mark::kPastFirstDot, 79},
    {"Mod type", kMod, 48, 9, 9, Mark::kGuide, 79},
}};

// For the other VGA type the cursor is at 61 but the dots begin at 60, so columns 60 to 79 must be
// dots and 59 and 80 must not.
void ExpectGuideUnderCursor(const ScreenImage& image, const Entry& entry, int row) {
  const int first = entry.mark == Mark::kPastFirstDot ? entry.cursor_column - 1 : entry.cursor_column;
  for (int column = first; column <= entry.guide_last; ++column) {
    EXPECT_EQ(CharAt(image, column, row), kGuideDot) << "column " << column;
  }
  // Reads the cell to the left, so a guide cannot start in column 1.
  EXPECT_NE(CharAt(image, first - 1, row), kGuideDot) << "the guide starts at column " << first;
  // A guide that reached column 80 would have no cell after it in its row.
  if (entry.guide_last < 80) {
    EXPECT_NE(CharAt(image, entry.guide_last + 1, row), kGuideDot) << "and ends";
  }
}

TEST(FormImages, EntryPositionsMeetWhatThePicturesDraw) {
  for (const FormImage& form : kFormImages) {
    const ScreenImage& image = *form.image;
    for (const Entry& entry : kEntries) {
      if ((entry.forms & form.form) == 0) continue;
      for (int row = entry.first_row; row <= entry.last_row; ++row) {
        SCOPED_TRACE(std::string(form.name) + ": " + entry.what + ", row " + std::to_string(row));
        switch (entry.mark) {
          case Mark::kGuide:
          case Mark::kPastFirstDot:
            ExpectGuideUnderCursor(image, entry, row);
            break;
          case Mark::kBox:
            // The cursor's column is the middle of the box, so reading starts one to the left: 48
            // for a cursor at 49.
            EXPECT_EQ(Utf8At(image, entry.cursor_column - 1, row, 3), "[ ]");
            break;
          case Mark::kPhoneTemplate:
            EXPECT_EQ(Utf8At(image, entry.cursor_column, row, 17), "(···)···-········");
            break;
        }
      }
    }
    SCOPED_TRACE(form.name);
    // The comparison works both ways: the pair has to be there in the VGA form and must not be in
    // the other two.
    EXPECT_EQ(Utf8At(image, 59, 11, 2) == ":·", form.form == kVga) << "the colon of \"Other :\" just before its guide";
    for (int column = 1; column <= 80; ++column) {
      EXPECT_EQ(AttributeAt(image, column, 18), 0x70) << "instructions go in from column 1 of row 18";
    }
  }
}

// --- The title picture.

bool InLogo(int column, int row) { return row <= 10 && column >= 13 && column <= 67; }

TEST(TitleImage, LogoKeepsToBlocksInBlueAndLightBlueWithADarkGreyEdge) {
  const ScreenImage& title = screens::TitleImage;
  // Full block, lower half, upper half, and the three shades from light to dark.
  const std::set<std::uint8_t> kBlockGlyphs = {0xDB, 0xDC, 0xDF, 0xB0, 0xB1, 0xB2};
  std::set<int> foregrounds;
  bool on_blue_background = false;
  // Both start outside the columns 1 to 80, so that "none found" can be told from a real place.
  int last_blue_on_row_9 = 0;
  int first_grey_on_row_9 = 81;
  for (int row = 1; row <= 10; ++row) {
    for (int column = 13; column <= 67; ++column) {
      SCOPED_TRACE("row " + std::to_string(row) + ", column " + std::to_string(column));
      const std::uint8_t glyph = CharAt(title, column, row);
      const std::uint8_t attribute = AttributeAt(title, column, row);
      // A gap in the logo has the same colour as the empty screen around it, and is left out of
      // the collected foregrounds.
      if (glyph == ' ') {
        EXPECT_EQ(attribute, 0x01);
        continue;
      }
      ASSERT_TRUE(kBlockGlyphs.count(glyph)) << std::hex << int(glyph);
      const int foreground = attribute & 0x0F;
      // The shift keeps the blink bit, so allowing 0 and 1 alone also rules out blinking. 0x19 is
      // light blue (9) on blue (1).
      const int background = attribute >> 4;
      EXPECT_TRUE(background == 0 || background == 1);
      on_blue_background |= background == 1;
      foregrounds.insert(foreground);
      if (row == 10) {
        EXPECT_EQ(attribute, 0x08) << "the lower edge is dark grey";
      } else if (foreground == 8) {
        EXPECT_EQ(row, 9) << "dark grey in the letters only as the signature";
        EXPECT_EQ(background, 0);
        first_grey_on_row_9 = std::min(first_grey_on_row_9, column);
      } else {
        EXPECT_TRUE(foreground == 1 || foreground == 9);
        if (row == 9) last_blue_on_row_9 = std::max(last_blue_on_row_9, column);
      }
    }
  }
  // An exact set: each of the three foregrounds has to turn up somewhere, not merely be allowed.
  EXPECT_EQ(foregrounds, (std::set<int>{1, 8, 9}));
  EXPECT_TRUE(on_blue_background);
  EXPECT_LT(first_grey_on_row_9, 81) << "a signature on row 9";
  // The leftmost grey cell lies right of the rightmost blue one, so the two do not mix on this
  // row.
  EXPECT_GT(first_grey_on_row_9, last_blue_on_row_9) << "at the row's right end";
  for (int column = 13; column <= 67; ++column) {
    // One drawn cell is enough, and the return ends the whole test as passed; checks added later
    // have to go before this loop.
    if (CharAt(title, column, 10) != ' ') return;
  }
  ADD_FAILURE() << "row 10 has no lower edge";
}

TEST(TitleImage, TitleRowSpellsTheNameInSpacedCapitalsWithDarkGreyDots) {
  const ScreenImage& title = screens::TitleImage;
  std::vector<int> columns;
  for (int column = 1; column <= 80; ++column) {
    if (CharAt(title, column, 11) != ' ') columns.push_back(column);
  }
  // 17 letters with a dot in each of the 16 gaps. Being an ASSERT, it also keeps front() and
  // back() below from an empty vector.
  ASSERT_EQ(columns.size(), 17u + 16u);
  std::string letters;
  std::set<std::uint8_t> letter_colours;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::uint8_t glyph = CharAt(title, columns[i], 11);
    const std::uint8_t attribute = AttributeAt(title, columns[i], 11);
    // Even places hold letters and odd ones dots: P, dot, L, dot, O.
    if (i % 2 == 0) {
      letters += static_cast<char>(glyph);
      letter_colours.insert(attribute);
    } else {
      EXPECT_TRUE(glyph == 0xF9 || glyph == 0xFA) << "column " << columns[i];
      EXPECT_EQ(attribute, 0x08) << "column " << columns[i];
    }
    if (i > 0) {
      // A distance of 2 leaves at least one space between a letter and its dot.
      EXPECT_GE(columns[i] - columns[i - 1], 2) << "spaced out";
    }
  }
  EXPECT_EQ(letters, "PLOVENDARQUISTREL");
  EXPECT_EQ(letter_colours, (std::set<std::uint8_t>{0x07, 0x0F}));
  const int left_margin = columns.front() - 1;
  const int right_margin = 80 - columns.back();
  // One column of difference is allowed because an odd width cannot be centred in 80: 65 columns
  // leave 7 and 8.
  EXPECT_LE(std::abs(left_margin - right_margin), 1) << "across the middle";
}

// The text of a row from `column` to its last non-space cell.
std::string RowFrom(const ScreenImage& image, int row, int column) {
  // Stops at `column` at the latest, so a row with nothing drawn gives a single space and not an
  // empty string.
  int last = 80;
  while (last > column && CharAt(image, last, row) == ' ') --last;
  return Utf8At(image, column, row, last - column + 1);
}

TEST(TitleImage, CreditBoxIsOpenToTheRight) {
  const ScreenImage& title = screens::TitleImage;
  const std::string top = RowFrom(title, 13, 29);
  const std::string middle = RowFrom(title, 14, 29);
  const std::string bottom = RowFrom(title, 15, 29);
  SCOPED_TRACE(top + "\n" + middle + "\n" + bottom);
  for (int row = 13; row <= 15; ++row) {
    EXPECT_EQ(Utf8At(title, 1, row, 28), std::string(28, ' ')) << "the box starts at column 29";
    EXPECT_NE(CharAt(title, 29, row), ' ');
  }
  // Searching backwards from position 0 can match there alone, which makes this a test of how the
  // row begins.
  EXPECT_EQ(top.rfind("┌", 0), 0u);
  EXPECT_NE(top.find(" v1.2 ßeta "), std::string::npos);
  EXPECT_EQ(middle.rfind("│", 0), 0u);
  EXPECT_NE(middle.find("Coded by : Vantreel²"), std::string::npos);
  // RowFrom has cut the trailing spaces, so ending in the name means nothing is drawn after it.
  EXPECT_TRUE(middle.ends_with("Vantreel²")) << "no right side";
  EXPECT_EQ(bottom.rfind("└", 0), 0u);
  EXPECT_TRUE(bottom.ends_with("∙") || bottom.ends_with("·")) << "trails off into dots";
  std::set<std::uint8_t> colours;
  for (int row = 13; row <= 15; ++row) {
    for (int column = 29; column <= 80; ++column) {
      if (CharAt(title, column, row) != ' ') colours.insert(AttributeAt(title, column, row));
    }
  }
  EXPECT_EQ(colours, (std::set<std::uint8_t>{0x07, 0x08, 0x0F}));
}

TEST(TitleImage, EverythingElseIsBlueOnBlackSpace) {
  const ScreenImage& title = screens::TitleImage;
  for (int row = 1; row <= screens::kImageRows; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool drawn = InLogo(column, row) || row == 11 || (row >= 13 && row <= 15 && column >= 29);
      const std::uint8_t glyph = CharAt(title, column, row);
      // A region excuses drawn cells but not its spaces, which still have to be blue on black like
      // the rest.
      if (drawn && glyph != ' ') continue;
      ASSERT_EQ(glyph, ' ') << "row " << row << ", column " << column;
      ASSERT_EQ(AttributeAt(title, column, row), 0x01) << "row " << row << ", column " << column;
    }
  }
}

}  // namespace
