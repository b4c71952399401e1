/*
 * Builds the bytes of a .BIN file: the text memory, an end-of-file byte and a SAUCE record written
 * in place behind them. MakeBinFile fills the record through small helpers that write text, digits
 * and numbers at fixed offsets, and DateFromEpoch supplies the day it carries.
 */
#include "export/sauce.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace pictures {

namespace {

using Record = std::span<std::uint8_t, sauce::kRecordBytes>;

// Pads the whole field first and then lays the text over it, so short text leaves no gap and long
// text is cut at the width.
void PutText(Record record, std::size_t offset, std::size_t width, std::string_view text, char pad) {
  const std::size_t length = std::min(width, text.size());
  std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset), width, static_cast<std::uint8_t>(pad));
  std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Lowest byte first: 4000 is 0FA0h and is stored as A0 0F 00 00.
void PutLittleEndian32(Record record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Digits of a number, most significant first, zero-filled to the width.
void PutDigits(Record record, std::size_t offset, std::size_t width, unsigned value) {
  // Works from the right: 6 in a width of 2 writes '6', then '0' from the remaining zero. Digits
  // beyond the width are dropped from the front.
  for (std::size_t i = width; i > 0; --i, value /= 10) record[offset + i - 1] = static_cast<std::uint8_t>('0' + value % 10);
}

void PutDate(Record record, SauceDate date) {
  PutDigits(record, sauce::kDateOffset, 4, static_cast<unsigned>(date.year));
  PutDigits(record, sauce::kDateOffset + 4, 2, static_cast<unsigned>(date.month));
  PutDigits(record, sauce::kDateOffset + 6, 2, static_cast<unsigned>(date.day));
}

}  // namespace

SauceDate DateFromEpoch(const char* source_date_epoch) {
  if (source_date_epoch == nullptr) return kPicturesDate;
  const std::string_view text = source_date_epoch;
  long long seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Parsing stops at the first character that is not a digit, so the end check is what turns away
  // a value such as "12abc".
  if (error != std::errc{} || end != text.data() + text.size() || text.empty() || seconds < 0) return kPicturesDate;
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&time, &utc) == nullptr) return kPicturesDate;
  // tm_year counts from 1900 and tm_mon from 0: 86400 seconds gives 70, 0 and 2, hence 1970, 1, 2.
  return {utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday};
}

BinFile MakeBinFile(const pc::TextMemory& text, std::string_view title, SauceDate date) {
  // Zeroed at the start because nothing below writes the record's TInfo1..4 bytes, which must be
  // zero.
  BinFile file{};
  std::copy(text.begin(), text.end(), file.begin());
  file[pc::kTextBytes] = sauce::kEndOfFile;
  const Record record(file.data() + pc::kTextBytes + 1, sauce::kRecordBytes);
  PutText(record, 0, sauce::kId.size(), sauce::kId, ' ');
  PutText(record, sauce::kId.size(), sauce::kVersion.size(), sauce::kVersion, ' ');
  PutText(record, sauce::kTitleOffset, sauce::kTitleBytes, title, ' ');
  PutText(record, sauce::kAuthorOffset, sauce::kAuthorBytes, sauce::kAuthor, ' ');
  PutText(record, sauce::kGroupOffset, sauce::kGroupBytes, sauce::kGroup, ' ');
  PutDate(record, date);
  PutLittleEndian32(record, sauce::kFileSizeOffset, static_cast<std::uint32_t>(pc::kTextBytes));
  record[sauce::kDataTypeOffset] = sauce::kBinaryText;
  record[sauce::kFileTypeOffset] = static_cast<std::uint8_t>(pc::kColumns / 2);
  record[sauce::kCommentsOffset] = 0;
  record[sauce::kFlagsOffset] = sauce::kScreenFlags;
  PutText(record, sauce::kFontOffset, sauce::kFontBytes, sauce::kFont, '\0');
  return file;
}

}  // namespace pictures
