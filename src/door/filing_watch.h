// What became of the request, watched at the file services: the name it was
// made under, and whether it was closed whole, filed in the spool under a
// name of its own or written in the current folder. The log's end line says
// so, and so does a signal handler's line, which is told at once.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "door/log.h"
#include "host/spool_file_system.h"
#include "pc/file_system.h"

namespace door {

class FilingWatch final : public pc::FileSystem {
 public:
  // `spool`: the spool `files` files into, for the names it files under;
  // none when the request stays in the current folder under its own.
  FilingWatch(pc::FileSystem& files, const pc::SpoolFileSystem* spool);

  pc::DosError Create(std::string_view dos_name, pc::FileHandle& handle) override;
  pc::DosError Write(pc::FileHandle handle, std::span<const std::uint8_t> bytes) override;
  pc::DosError Close(pc::FileHandle handle) override;

  // For the end line: filed=NAME (in the spool), written=NAME.REQ (in the
  // current folder), or filed=no, with unfinished=NAME.REQ when a part of
  // one is left in the current folder. Empty keys where a field is left out.
  std::array<Log::Field, 2> RequestFields() const;

 private:
  void Tell() const;

  pc::FileSystem* files_;
  const pc::SpoolFileSystem* spool_;
  // The host's name of the file being made, and its handle.
  std::array<char, pc::kMaxHostName + 1> made_{};
  pc::FileHandle made_handle_ = -1;
  bool open_ = false;
  // Where the last file closed whole went: its spool name or its own.
  std::array<char, pc::SpoolFileSystem::kFiledNameBytes> closed_{};
};

}  // namespace door
