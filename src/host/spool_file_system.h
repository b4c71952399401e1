// The request file on a board's spool folder. A file is written in a working
// folder of this run and filed into the spool only when it is closed, so the
// board's tools never see a request that is half written or that did not end in
// order; and it is filed under a name of its own, so it never replaces another.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <ctime>
#include <string>
#include <string_view>

#include "pc/file_system.h"
#include "host/posix_file_system.h"

namespace pc {

class SpoolFileSystem final : public FileSystem {
 public:
  // What the filed name's date and time are read from.
  using Clock = std::time_t (*)();
  static std::time_t SystemClock();

  static constexpr std::size_t kMaxOpenFiles = 4;
  // A host name and its NUL.
  static constexpr std::size_t kHostNameBytes = kMaxHostName + 1;
  // How many numbered names are tried after the plain one is taken.
  static constexpr unsigned kMaxNumberedNames = 999;
  // "YYYYMMDD-HHMMSS-n", ten digits of node, ".K" and "-" fit in the first 48
  // bytes with room to spare; the host name and its NUL follow.
  static constexpr std::size_t kFiledPrefixBytes = 48;
  static constexpr std::size_t kFiledNameBytes = kFiledPrefixBytes + kHostNameBytes;

  // Nothing is touched yet: the spool folder is looked at by the first Create,
  // so that a missing or unwritable one is a DOS error like any other.
  SpoolFileSystem(std::string_view spool_dir, unsigned node, Clock clock = SystemClock);
  ~SpoolFileSystem() override;
  SpoolFileSystem(const SpoolFileSystem&) = delete;
  SpoolFileSystem& operator=(const SpoolFileSystem&) = delete;

  // Creates the file in the working folder (made on first use, mode 0700, a
  // ".work-XXXXXX" folder inside the spool so that filing it is a rename). A
  // name with "/" is path not found.
  DosError Create(std::string_view dos_name, FileHandle& handle) override;
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  // Flushes the file to the disk, then files it into the spool folder as
  // YYYYMMDD-HHMMSS-nNODE-NAME (local time), or with "-nNODE.K-" for K = 2, 3 …
  // when that name is taken. A file that cannot be filed is discarded.
  DosError Close(FileHandle handle) override;

  // Removes every file not yet filed and the working folder. The destructor
  // does it; a signal handler that ends the process calls the static form
  // before it does, since no destructor runs then. Only async-signal-safe calls.
  void DiscardUnfiled() noexcept;
  // DiscardUnfiled on the spool file system constructed first among those alive.
  static void DiscardUnfiledInSignal() noexcept;

  // What keeps `spool_dir` from taking requests, tried for real before a
  // caller is let in: that it is a folder, that a working folder can be made
  // in it, and that a file can be filed from there by the rename a request
  // is filed by. Empty when all went well; nothing is left behind either way.
  static std::string ProblemWith(std::string_view spool_dir);

  // The name in the spool the last file closed was filed under; empty until
  // one is.
  std::string_view LastFiledName() const { return filed_name_.data(); }

 private:
  // A file in the working folder; the name is its host name there.
  struct WorkFile {
    std::array<char, kHostNameBytes> name{};
    int fd = -1;
  };
  DosError OpenWorkFolder();
  WorkFile* Find(FileHandle handle);
  WorkFile* FreeSlot();
  void Forget(WorkFile& file) noexcept;
  DosError FileIntoSpool(const WorkFile& file);
  void RemoveWorkFolderIfEmpty() noexcept;

  std::array<char, PATH_MAX> spool_dir_{};
  bool spool_dir_fits_ = false;
  unsigned node_;
  Clock clock_;
  PosixFileSystem host_;  // writes and closes exactly as in the current folder
  int spool_fd_ = -1;
  int work_fd_ = -1;
  std::array<char, 16> work_name_{};  // ".work-XXXXXX" inside the spool folder
  std::array<WorkFile, kMaxOpenFiles> files_{};
  std::array<char, kFiledNameBytes> filed_name_{};

  static std::atomic<SpoolFileSystem*> signal_target_;
};

}  // namespace pc
