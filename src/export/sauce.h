// A screen as the art scene keeps text-mode work: a .BIN file, the 80x25 text
// memory as it stands (character byte, attribute byte, row after row), then a
// SAUCE record that tells a viewer what the bytes are and who made them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/machine.h"

namespace pictures {

// The calendar day a record carries, written CCYYMMDD.
struct SauceDate {
  int year = 0;
  int month = 0;
  int day = 0;
  friend constexpr bool operator==(SauceDate, SauceDate) = default;
};

// The day the pictures carry unless SOURCE_DATE_EPOCH says otherwise: a fixed
// day, so that two exports of the same program give the same bytes.
inline constexpr SauceDate kPicturesDate{1996, 6, 1};

// The day of a SOURCE_DATE_EPOCH value (seconds since 1970, UTC); kPicturesDate
// when the value is absent or not a plain non-negative number.
SauceDate DateFromEpoch(const char* source_date_epoch);

// The record's layout, at these offsets from its first byte (128 bytes in all;
// numbers little-endian, text fields code page 437 padded with spaces):
//     0  ID        5  "SAUCE"
//     5  Version   2  "00"
//     7  Title    35
//    42  Author   20
//    62  Group    20
//    82  Date      8  CCYYMMDD
//    90  FileSize  4  bytes before the EOF marker: 4000
//    94  DataType  1  5, BinaryText
//    95  FileType  1  the width in characters halved: 40 for 80 columns
//    96  TInfo1..4 8  zero for BinaryText (its height follows from the size)
//   104  Comments  1  0, no comment block
//   105  TFlags    1  bit 0 iCE colours (clear: bit 7 of an attribute blinks),
//                     bits 1-2 letter spacing (01: 8-pixel cells),
//                     bits 3-4 aspect ratio (10: square pixels)
//   106  TInfoS   22  the font's name, zero-padded: "IBM VGA"
// An EOF byte (1Ah) stands between the data and the record, so that DOS TYPE
// stops before it.
namespace sauce {
inline constexpr std::size_t kRecordBytes = 128;
inline constexpr std::uint8_t kEndOfFile = 0x1A;
inline constexpr std::string_view kId = "SAUCE";
inline constexpr std::string_view kVersion = "00";
inline constexpr std::size_t kTitleOffset = 7, kTitleBytes = 35;
inline constexpr std::size_t kAuthorOffset = 42, kAuthorBytes = 20;
inline constexpr std::size_t kGroupOffset = 62, kGroupBytes = 20;
inline constexpr std::size_t kDateOffset = 82, kDateBytes = 8;
inline constexpr std::size_t kFileSizeOffset = 90;
inline constexpr std::size_t kDataTypeOffset = 94;
inline constexpr std::size_t kFileTypeOffset = 95;
inline constexpr std::size_t kCommentsOffset = 104;
inline constexpr std::size_t kFlagsOffset = 105;
inline constexpr std::size_t kFontOffset = 106, kFontBytes = 22;

inline constexpr std::uint8_t kBinaryText = 5;
inline constexpr std::uint8_t kIceColours = 0x01;
inline constexpr std::uint8_t kEightPixelLetters = 0x01 << 1;
inline constexpr std::uint8_t kSquarePixels = 0x02 << 3;
// The pictures are drawn 8 pixels a cell with square pixels, and a viewer that
// reads these flags shows the .BIN the same way; blinking stays blinking.
inline constexpr std::uint8_t kScreenFlags = kEightPixelLetters | kSquarePixels;
inline constexpr std::string_view kFont = "IBM VGA";
inline constexpr std::string_view kAuthor = "Vantreel";
inline constexpr std::string_view kGroup = "QUORX";
}  // namespace sauce

inline constexpr std::size_t kBinFileBytes = pc::kTextBytes + 1 + sauce::kRecordBytes;
using BinFile = std::array<std::uint8_t, kBinFileBytes>;

// Title: code page 437 bytes, cut to 35.
BinFile MakeBinFile(const pc::TextMemory& text, std::string_view title, SauceDate date);

}  // namespace pictures
