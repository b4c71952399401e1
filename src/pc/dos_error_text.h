// What each DOS error number the request file can end with means, in the
// words a sysop reads in the log: the runtime's own numbers for the file
// services' failures (2..6), its I/O errors (100..106) and the critical
// errors DOS reports for the disk (150..162).
#pragma once

#include <array>
#include <string_view>

#include "pc/file_system.h"

namespace pc {

struct DosErrorText {
  DosError error;
  std::string_view meaning;
};

inline constexpr std::array kDosErrorTexts = {
    DosErrorText{2, "file not found"},
    DosErrorText{kDosPathNotFound, "path not found"},
    DosErrorText{kDosTooManyOpenFiles, "too many open files"},
    DosErrorText{kDosAccessDenied, "access denied"},
    DosErrorText{6, "invalid file handle"},
    // The runtime's "disk write error": a write that stored fewer bytes.
    DosErrorText{kDosDiskFull, "disk full"},
    DosErrorText{103, "file not open"},
    DosErrorText{kDosWriteProtected, "disk write-protected"},
    DosErrorText{kDosWriteFault, "device write fault"},
    DosErrorText{kDosGeneralFailure, "hardware failure"},
};

// Empty for a number the table does not hold.
constexpr std::string_view DosErrorMeaning(DosError error) {
  for (const DosErrorText& text : kDosErrorTexts) {
    if (text.error == error) return text.meaning;
  }
  return {};
}

}  // namespace pc
