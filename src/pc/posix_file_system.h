// The request file on the host's own file system, in the current directory.
#pragma once

#include "pc/file_system.h"

namespace pc {

// The DOS error number for a failed system call: one table for every call.
// on_write picks the write-fault reading of an input/output fault.
DosError DosErrorFromErrno(int error_number, bool on_write);

class PosixFileSystem final : public FileSystem {
 public:
  DosError Create(std::string_view dos_name, FileHandle& handle) override;
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  DosError Close(FileHandle handle) override;
};

}  // namespace pc
