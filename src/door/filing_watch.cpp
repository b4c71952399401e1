/*
 * Passes file calls through to the wrapped file system and remembers how the request fared. A
 * successful Create, and the Close that ends it, each push fresh fields to the signal handler's
 * line, so that line is prepared before a signal comes.
 */
#include "door/filing_watch.h"

#include <algorithm>

#include "door/signal_end_line.h"

namespace door {

namespace {

template <std::size_t N>
void Keep(std::array<char, N>& into, std::string_view text) {
  const std::size_t size = std::min(text.size(), N - 1);
  std::copy_n(text.data(), size, into.data());
  into[size] = '\0';
}

}  // namespace

FilingWatch::FilingWatch(pc::FileSystem& files, const pc::SpoolFileSystem* spool) : files_(&files), spool_(spool) {}

pc::DosError FilingWatch::Create(std::string_view dos_name, pc::FileHandle& handle) {
  const pc::DosError error = files_->Create(dos_name, handle);
  if (error != pc::kDosOk) return error;
  // The span is one byte short of the array, which leaves room for the terminator at the returned
  // index.
  made_[pc::HostFileName(dos_name.substr(0, pc::kMaxDosName), std::span(made_).first(made_.size() - 1))] = '\0';
  made_handle_ = handle;
  open_ = true;
  Tell();
  return error;
}

pc::DosError FilingWatch::Write(pc::FileHandle handle, std::span<const std::uint8_t> bytes) {
  return files_->Write(handle, bytes);
}

pc::DosError FilingWatch::Close(pc::FileHandle handle) {
  const pc::DosError error = files_->Close(handle);
  // A close counts once, and for the handle made last; others just return their result.
  if (handle != made_handle_ || !open_) return error;
  open_ = false;
  // After a failed close closed_ keeps its old value, so a first request still reads filed=no,
  // with its unfinished name when there is no spool.
  if (error == pc::kDosOk) Keep(closed_, spool_ != nullptr ? spool_->LastFiledName() : std::string_view(made_.data()));
  Tell();
  return error;
}

std::array<Log::Field, 2> FilingWatch::RequestFields() const {
  const std::string_view closed(closed_.data());
  if (!closed.empty()) return {{{spool_ != nullptr ? "filed" : "written", closed}, {}}};
  // With a spool a part made is thrown away with its working folder.
  const bool left_here = spool_ == nullptr && made_[0] != '\0';
  return {{{"filed", "no"}, {left_here ? "unfinished" : "", made_.data()}}};
}

void FilingWatch::Tell() const {
  const std::array<Log::Field, 2> fields = RequestFields();
  signal_end::SetRequestFields(fields);
}

}  // namespace door
