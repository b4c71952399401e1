#include "web/page_file_system.h"

#include <algorithm>

namespace web {

namespace {

// The first handle DOS gives a program, after its five standard ones.
constexpr pc::FileHandle kRequestHandle = 5;

// A name with a directory part names a folder that is not there, as on the
// terminal edition's disk.
bool NamesAFolder(std::string_view dos_name) { return dos_name.find('/') != std::string_view::npos; }

}  // namespace

pc::DosError PageFileSystem::Create(std::string_view dos_name, pc::FileHandle& handle) {
  if (dos_name.empty() || dos_name.size() > pc::kMaxDosName || NamesAFolder(dos_name)) return pc::kDosPathNotFound;
  // One file at a time, as the program makes them; a second create while one
  // is open would need a second handle, which this disk has not got.
  if (open_) return pc::kDosTooManyOpenFiles;
  name_size_ = pc::HostFileName(dos_name, name_);
  size_ = 0;
  open_ = true;
  handle = kRequestHandle;
  return pc::kDosOk;
}

pc::DosError PageFileSystem::Write(pc::FileHandle handle, std::span<const std::uint8_t> bytes) {
  // DOS would say 6, invalid handle; the program never writes without a create.
  if (handle != kRequestHandle || !open_) return pc::kDosAccessDenied;
  const std::size_t stored = std::min(bytes.size(), kMaxFileBytes - size_);
  std::copy_n(bytes.begin(), stored, data_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += stored;
  return stored == bytes.size() ? pc::kDosOk : pc::kDosDiskFull;
}

pc::DosError PageFileSystem::Close(pc::FileHandle handle) {
  if (handle != kRequestHandle || !open_) return pc::kDosAccessDenied;
  open_ = false;
  receiver_->RequestClosed(Name(), Contents());
  return pc::kDosOk;
}

}  // namespace web
