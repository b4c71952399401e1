#include "request/io_check.h"

#include "console/console.h"
#include "text/base_name.h"

namespace request {

namespace {

constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// FNV-1a over the bytes, folded from 32 to 16 bits by xor of the halves, the
// usual way to get a short FNV hash.
constexpr std::uint16_t Fnv1a16(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF));
}

char* PutText(char* out, std::string_view text) {
  for (const char c : text) *out++ = c;
  return out;
}

char* PutHex4(char* out, std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHexDigits[(value >> shift) & 0xF];
  return out;
}

char* PutDecimal3(char* out, int value) {
  for (int divisor = 100; divisor > 0; divisor /= 10) *out++ = static_cast<char>('0' + value / divisor % 10);
  return out;
}

constexpr std::size_t kReportLength = std::string_view("Runtime error ").size() + 3 + std::string_view(" at ").size() +
                                     4 + 1 + 4 + std::string_view(".\r\n").size();
static_assert(kReportLength == kRuntimeErrorReportBytes);

}  // namespace

StatementPlace PlaceOf(SourceLocation location) {
  // The source file's name without its folders, which differ from one build
  // tree to the next.
  return {Fnv1a16(text::BaseName(location.file_name())), static_cast<std::uint16_t>(location.line())};
}

RuntimeErrorReport FormatRuntimeError(pc::DosError error, StatementPlace place) {
  RuntimeErrorReport report;
  char* out = report.bytes.data();
  out = PutText(out, "Runtime error ");
  out = PutDecimal3(out, error);
  out = PutText(out, " at ");
  out = PutHex4(out, place.unit);
  out = PutText(out, ":");
  out = PutHex4(out, place.line);
  PutText(out, ".\r\n");
  return report;
}

void CheckIo(pc::DosError error, SourceLocation place) {
  if (error == pc::kDosOk) return;
  console::Pc().WriteStandardOutput(FormatRuntimeError(error, PlaceOf(place)).view());
  console::Pc().Exit(error);
}

}  // namespace request
