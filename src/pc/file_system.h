// The DOS file services that the request file needs: create (replacing), write,
// close. Implementations: the host's real file system, a board's spool folder on
// it, and one in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

// DOS error numbers, as the file services report them. 0 is success.
using DosError = int;
inline constexpr DosError kDosOk = 0;
inline constexpr DosError kDosPathNotFound = 3;
inline constexpr DosError kDosTooManyOpenFiles = 4;
inline constexpr DosError kDosAccessDenied = 5;
inline constexpr DosError kDosDiskFull = 101;  // a write that stored fewer bytes
inline constexpr DosError kDosWriteProtected = 150;
inline constexpr DosError kDosWriteFault = 160;
inline constexpr DosError kDosGeneralFailure = 162;

using FileHandle = int;

// The longest name the file services take; a longer one is path not found. A
// DOS path is far shorter, and the program's own names have at most 16
// characters (12 and ".REQ").
inline constexpr std::size_t kMaxDosName = 255;
// The longest host name HostFileName makes of a DOS name.
inline constexpr std::size_t kMaxHostName = 3 * kMaxDosName;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates the file in the current directory, empty, replacing one of that name.
  virtual DosError Create(std::string_view dos_name, FileHandle& handle) = 0;
  // Hands bytes to the system. Fewer bytes stored than given is kDosDiskFull.
  virtual DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) = 0;
  virtual DosError Close(FileHandle handle) = 0;
};

// The name a DOS name (code page 437 bytes) has on the host: bytes 7Fh..FFh become
// their glyphs in UTF-8. Returns the length written to out, which needs room for
// three bytes per input byte (kMaxHostName for the longest).
std::size_t HostFileName(std::string_view dos_name, std::span<char> out);

}  // namespace pc
