// The input/output test that follows every statement on the request file. An
// error ends the program on the spot with the runtime error report on standard
// output and the error number as the exit code. Nothing is tidied up first: the
// screen, the palette and the cursor stay, and the file is not closed, so only
// the blocks already handed to the system reach the disk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pc/file_system.h"
#include "request/source_location.h"

namespace request {

// Where a statement stands in this build, shown as XXXX:XXXX: a 16-bit hash of
// its source file's base name, then its line. The same statement gives the same
// place in every run and every build of the same sources.
struct StatementPlace {
  std::uint16_t unit = 0;
  std::uint16_t line = 0;
  friend constexpr bool operator==(StatementPlace, StatementPlace) = default;
};

StatementPlace PlaceOf(SourceLocation location);

// "Runtime error NNN at XXXX:XXXX." and CR LF.
inline constexpr std::size_t kRuntimeErrorReportBytes = 33;
struct RuntimeErrorReport {
  std::array<char, kRuntimeErrorReportBytes> bytes{};
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
};

RuntimeErrorReport FormatRuntimeError(pc::DosError error, StatementPlace place);

// Returns when error is kDosOk; otherwise reports it and ends the process.
void CheckIo(pc::DosError error, SourceLocation place);

}  // namespace request
