// The request file on the host's own file system, in the current directory.
#pragma once

#include "pc/file_system.h"

namespace pc {

// The DOS error number for a failed system call: one table for every call.
// on_write picks the write-fault reading of an input/output fault.
DosError DosErrorFromErrno(int error_number, bool on_write);

class PosixFileSystem final : public FileSystem {
 public:
  // A file that may grow no further must fail its write (EFBIG, a short write
  // for DOS) rather than end the process, which is what SIGXFSZ would do; so the
  // signal is ignored from here on.
  PosixFileSystem();

  // Creates only a regular file: a symbolic link, a hard link, a directory, a
  // FIFO or a device in the file's place is refused as access denied, and
  // nothing is written through it. A file that another live run has open (from
  // its create to its close) is refused the same way and left as it is.
  DosError Create(std::string_view dos_name, FileHandle& handle) override;
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  DosError Close(FileHandle handle) override;
};

}  // namespace pc
