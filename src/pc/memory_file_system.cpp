/*
 * Keeps files in a fixed array of slots, where a slot's index is the handle that Create gives out
 * and Write and Close take back. Create and Put both get their slot through Claim, and no slot is
 * ever given back, so at most kMaxFiles distinct names fit in one object's lifetime. Calls are
 * logged before injected errors are looked at, so the log also shows the calls that such an error
 * fails.
 */
#include "pc/memory_file_system.h"

#include <algorithm>
#include <utility>

namespace pc {

MemoryFileSystem::File* MemoryFileSystem::Find(std::string_view host_name) {
  for (auto& file : files_) {
    if (file.used && file.Name() == host_name) return &file;
  }
  return nullptr;
}

const MemoryFileSystem::File* MemoryFileSystem::Find(std::string_view host_name) const {
  for (const auto& file : files_) {
    if (file.used && file.Name() == host_name) return &file;
  }
  return nullptr;
}

// A name already present keeps its slot, contents and open flag; only a new one needs a free slot.
// Null means that a new name is longer than kMaxNameBytes or that every slot is taken.
MemoryFileSystem::File* MemoryFileSystem::Claim(std::string_view host_name) {
  if (File* existing = Find(host_name)) return existing;
  if (host_name.size() > kMaxNameBytes) return nullptr;
  for (auto& file : files_) {
    if (file.used) continue;
    file = File{};
    file.used = true;
    file.name_size = host_name.size();
    std::copy(host_name.begin(), host_name.end(), file.name.begin());
    return &file;
  }
  return nullptr;
}

void MemoryFileSystem::Note(std::string_view what, std::string_view detail) {
  if (!log_.empty()) log_ += '\n';
  log_ += what;
  if (!detail.empty()) {
    log_ += ' ';
    log_ += detail;
  }
}

DosError MemoryFileSystem::Create(std::string_view dos_name, FileHandle& handle) {
  if (dos_name.size() > kMaxDosName) return kDosPathNotFound;
  std::array<char, kMaxHostName> name{};
  const std::string_view host_name(name.data(), HostFileName(dos_name, name));
  Note("create", host_name);
  // Taking the error also resets it, so one FailCreate fails a single Create.
  if (create_error_ != kDosOk) return std::exchange(create_error_, kDosOk);
  // One flat directory: a name with a directory part names one that is missing.
  if (host_name.find('/') != std::string_view::npos) return kDosPathNotFound;
  File* file = Claim(host_name);
  if (file == nullptr) return kDosTooManyOpenFiles;
  // Only the size is reset: old bytes stay in data, and size bounds what Contents reads.
  file->size = 0;
  file->open = true;
  handle = static_cast<FileHandle>(file - files_.data());
  return kDosOk;
}

DosError MemoryFileSystem::Write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  Note("write", std::to_string(bytes.size()));
  if (handle < 0 || static_cast<std::size_t>(handle) >= kMaxFiles || !files_[handle].open) {
    return kDosAccessDenied;  // DOS error 6 would be "invalid handle"; not reachable by the program
  }
  File& file = files_[handle];
  std::size_t room = kMaxFileBytes - file.size;
  DosError error = kDosOk;
  if (write_limit_ && file.size + bytes.size() > *write_limit_) {
    // With 100 bytes stored and a limit of 150, a write of 128 finds room for 50: a full disk
    // stores those 50, another error none. A file already past the limit, as Put can make it, gets
    // 0 instead of an unsigned difference that wraps.
    room = *write_limit_ > file.size ? *write_limit_ - file.size : 0;
    error = write_error_;
  }
  if (bytes.size() > room && error == kDosOk) error = kDosDiskFull;
  // Only a disk that fills up keeps the part that fitted.
  const std::size_t stored = error == kDosOk || error == kDosDiskFull ? std::min(room, bytes.size()) : 0;
  std::copy_n(bytes.begin(), stored, file.data.begin() + static_cast<std::ptrdiff_t>(file.size));
  file.size += stored;
  return error;
}

DosError MemoryFileSystem::Close(FileHandle handle) {
  Note("close", "");
  // Unlike the create error this one stays set, and it returns before the flag is cleared, so an
  // open file remains open.
  if (close_error_ != kDosOk) return close_error_;
  if (handle < 0 || static_cast<std::size_t>(handle) >= kMaxFiles) return kDosAccessDenied;
  files_[handle].open = false;
  return kDosOk;
}

void MemoryFileSystem::Put(std::string_view host_name, std::string_view contents) {
  File* file = Claim(host_name);
  if (file == nullptr) return;
  file->size = std::min(contents.size(), kMaxFileBytes);
  std::copy_n(contents.begin(), file->size, file->data.begin());
}

bool MemoryFileSystem::Exists(std::string_view host_name) const { return Find(host_name) != nullptr; }

std::optional<std::string> MemoryFileSystem::Contents(std::string_view host_name) const {
  const File* file = Find(host_name);
  if (file == nullptr) return std::nullopt;
  return std::string(file->data.begin(), file->data.begin() + static_cast<std::ptrdiff_t>(file->size));
}

bool MemoryFileSystem::IsOpen(std::string_view host_name) const {
  const File* file = Find(host_name);
  return file != nullptr && file->open;
}

int MemoryFileSystem::FileCount() const {
  return static_cast<int>(std::count_if(files_.begin(), files_.end(), [](const File& f) { return f.used; }));
}

}  // namespace pc
