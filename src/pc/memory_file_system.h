// Files held in memory for tests, with failures that can be injected.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "pc/file_system.h"

namespace pc {

class MemoryFileSystem final : public FileSystem {
 public:
  static constexpr std::size_t kMaxFiles = 8;
  static constexpr std::size_t kMaxFileBytes = 16384;
  static constexpr std::size_t kMaxNameBytes = 64;

  MemoryFileSystem() { log_.reserve(8192); }

  // One flat directory: a name with "/" in it fails as path not found.
  DosError Create(std::string_view dos_name, FileHandle& handle) override;
  DosError Write(FileHandle handle, std::span<const std::uint8_t> bytes) override;
  DosError Close(FileHandle handle) override;

  // --- For tests. Names here are host names (UTF-8).
  void Put(std::string_view host_name, std::string_view contents);
  bool Exists(std::string_view host_name) const;
  std::optional<std::string> Contents(std::string_view host_name) const;
  bool IsOpen(std::string_view host_name) const;
  int FileCount() const;
  // Every call the program made, in order, e.g. "create EXAMPLE.REQ", "write 128", "close".
  const std::string& Log() const { return log_; }

  // The next Create fails with this error, creating nothing.
  void FailCreate(DosError error) { create_error_ = error; }
  // Once a file holds `stored_limit` bytes, writes fail with this error. A write
  // that crosses the limit with 101 stores its part below it (a short write);
  // with any other error it stores nothing.
  void FailWritesBeyond(std::size_t stored_limit, DosError error) {
    write_limit_ = stored_limit;
    write_error_ = error;
  }
  void FailClose(DosError error) { close_error_ = error; }

 private:
  struct File {
    std::array<char, kMaxNameBytes> name{};
    std::size_t name_size = 0;
    std::array<std::uint8_t, kMaxFileBytes> data{};
    std::size_t size = 0;
    bool used = false;
    bool open = false;
    std::string_view Name() const { return {name.data(), name_size}; }
  };
  File* Find(std::string_view host_name);
  const File* Find(std::string_view host_name) const;
  File* Claim(std::string_view host_name);
  void Note(std::string_view what, std::string_view detail);

  std::array<File, kMaxFiles> files_{};
  DosError create_error_ = kDosOk;
  std::optional<std::size_t> write_limit_;
  DosError write_error_ = kDosOk;
  DosError close_error_ = kDosOk;
  std::string log_;
};

}  // namespace pc
