#include "pc/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace pc {

namespace {

struct ErrnoMapping {
  int error_number;
  DosError dos_error;
};

// What DOS would have said for each failure the host reports.
constexpr std::array kErrnoTable = {
    ErrnoMapping{ENOENT, kDosPathNotFound},   // with O_CREAT: a directory on the way is missing
    ErrnoMapping{ENOTDIR, kDosPathNotFound},  // a file where a directory should be
    ErrnoMapping{EMFILE, kDosTooManyOpenFiles},
    ErrnoMapping{ENFILE, kDosTooManyOpenFiles},
    ErrnoMapping{EACCES, kDosAccessDenied},
    ErrnoMapping{EPERM, kDosAccessDenied},
    ErrnoMapping{EISDIR, kDosAccessDenied},   // a directory in the file's place
    ErrnoMapping{ELOOP, kDosAccessDenied},    // a symbolic link in the file's place
    ErrnoMapping{ETXTBSY, kDosAccessDenied},
    ErrnoMapping{ENOSPC, kDosDiskFull},
    ErrnoMapping{EDQUOT, kDosDiskFull},
    ErrnoMapping{EFBIG, kDosDiskFull},        // the file may grow no further
    ErrnoMapping{EROFS, kDosWriteProtected},
};

}  // namespace

DosError DosErrorFromErrno(int error_number, bool on_write) {
  if (error_number == EIO) return on_write ? kDosWriteFault : kDosGeneralFailure;
  for (const auto& mapping : kErrnoTable) {
    if (mapping.error_number == error_number) return mapping.dos_error;
  }
  return kDosGeneralFailure;
}

DosError PosixFileSystem::Create(std::string_view dos_name, FileHandle& handle) {
  std::array<char, 3 * 255 + 1> name{};
  const std::size_t length = HostFileName(dos_name, std::span(name).first(name.size() - 1));
  name[length] = '\0';
  // No O_TRUNC yet: a file of that name is emptied only once it is known to be a
  // regular file. O_NOFOLLOW refuses a symbolic link; O_NONBLOCK keeps a FIFO in
  // the file's place from hanging the open.
  const int fd = ::open(name.data(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, false);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return kDosAccessDenied;
  }
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int error_number = errno;
    ::close(fd);
    return DosErrorFromErrno(error_number, false);
  }
  handle = fd;
  return kDosOk;
}

DosError PosixFileSystem::Write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Part of the block already stored: DOS counts that as a disk that filled up.
      return done > 0 ? kDosDiskFull : DosErrorFromErrno(errno, true);
    }
    if (n == 0) return kDosDiskFull;
    done += static_cast<std::size_t>(n);
  }
  return kDosOk;
}

DosError PosixFileSystem::Close(FileHandle handle) {
  if (::close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  return kDosOk;
}

}  // namespace pc
