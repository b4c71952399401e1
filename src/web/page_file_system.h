// The web page's disk: the request file is kept in memory while the program
// writes it and handed to the page when the program closes it. There is no
// directory to leave a file in, so a request that is never closed (Ctrl-C, a
// failed write) is never handed over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/file_system.h"

namespace web {

// Whoever takes a finished request: the page, or a test.
class RequestReceiver {
 public:
  virtual ~RequestReceiver() = default;
  // `host_name` is the name as the caller typed it, code page 437 beyond ASCII
  // turned into UTF-8; `bytes` are the file's bytes as the program wrote them.
  virtual void RequestClosed(std::string_view host_name, std::span<const std::uint8_t> bytes) = 0;
};

class PageFileSystem final : public pc::FileSystem {
 public:
  // Far more than the longest request the forms can make (about 2 KB).
  static constexpr std::size_t kMaxFileBytes = 16384;

  explicit PageFileSystem(RequestReceiver& receiver) : receiver_(&receiver) {}

  pc::DosError Create(std::string_view dos_name, pc::FileHandle& handle) override;
  pc::DosError Write(pc::FileHandle handle, std::span<const std::uint8_t> bytes) override;
  pc::DosError Close(pc::FileHandle handle) override;

  // The file being written, or the last one closed.
  std::string_view Name() const { return {name_.data(), name_size_}; }
  std::span<const std::uint8_t> Contents() const { return std::span(data_).first(size_); }
  bool IsOpen() const { return open_; }

 private:
  RequestReceiver* receiver_;
  std::array<char, pc::kMaxHostName> name_{};
  std::size_t name_size_ = 0;
  std::array<std::uint8_t, kMaxFileBytes> data_{};
  std::size_t size_ = 0;
  bool open_ = false;
};

}  // namespace web
