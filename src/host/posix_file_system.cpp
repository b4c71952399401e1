#include "host/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace pc {

namespace {

struct ErrnoMapping {
  int error_number;
  DosError dos_error;
};

// What DOS would have said for each failure the host reports. EIO is told apart
// by the call (write fault or general failure); anything else is a general failure.
constexpr std::array kErrnoTable = {
    ErrnoMapping{ENOENT, kDosPathNotFound},   // with O_CREAT: a directory on the way is missing
    ErrnoMapping{ENOTDIR, kDosPathNotFound},  // a file where a directory should be
    ErrnoMapping{EMFILE, kDosTooManyOpenFiles},
    ErrnoMapping{ENFILE, kDosTooManyOpenFiles},
    ErrnoMapping{EACCES, kDosAccessDenied},
    ErrnoMapping{EPERM, kDosAccessDenied},
    ErrnoMapping{EISDIR, kDosAccessDenied},   // a directory in the file's place
    ErrnoMapping{ELOOP, kDosAccessDenied},    // a symbolic link in the file's place (O_NOFOLLOW)
    ErrnoMapping{ENXIO, kDosAccessDenied},    // a FIFO without a reader, or a socket, in its place
    ErrnoMapping{ETXTBSY, kDosAccessDenied},
    ErrnoMapping{ENOSPC, kDosDiskFull},
    ErrnoMapping{EDQUOT, kDosDiskFull},
    ErrnoMapping{EFBIG, kDosDiskFull},        // the file may grow no further
    ErrnoMapping{EROFS, kDosWriteProtected},
};

// Something other than a regular file already has the name. Looked at without
// opening it, so that a FIFO or a device is never touched.
bool NonRegularInThePlace(const char* name) {
  struct stat info {};
  return ::lstat(name, &info) == 0 && !S_ISREG(info.st_mode);
}

// Another live run has the file open: DOS file sharing would deny the access,
// rather than let two runs write into one file. The lock belongs to the open
// file, so it holds against a second open in this process too, and it goes with
// the last close. A file system without locks keeps the old behaviour.
bool HeldByAnotherRun(int fd) {
  struct flock whole_file {};
  whole_file.l_type = F_WRLCK;
  whole_file.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole_file) == 0) return false;
  return errno == EAGAIN || errno == EACCES;
}

// What a request may be written into: a regular file of its own. A file with
// a second name (a hard link) would have the other file's contents replaced.
bool FileOfItsOwn(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

}  // namespace

DosError DosErrorFromErrno(int error_number, bool on_write) {
  if (error_number == EIO) return on_write ? kDosWriteFault : kDosGeneralFailure;
  for (const auto& mapping : kErrnoTable) {
    if (mapping.error_number == error_number) return mapping.dos_error;
  }
  return kDosGeneralFailure;
}

PosixFileSystem::PosixFileSystem() { std::signal(SIGXFSZ, SIG_IGN); }

DosError PosixFileSystem::Create(std::string_view dos_name, FileHandle& handle) {
  if (dos_name.size() > kMaxDosName) return kDosPathNotFound;
  std::array<char, kMaxHostName + 1> name{};
  const std::size_t length = HostFileName(dos_name, std::span(name).first(name.size() - 1));
  name[length] = '\0';
  if (NonRegularInThePlace(name.data())) return kDosAccessDenied;
  // The check above and the open are two steps, so the open guards itself as
  // well. No O_TRUNC yet: a file of that name is emptied only once it is known to
  // be a regular file of its own that no other run has open. O_NOFOLLOW refuses
  // a symbolic link; O_NONBLOCK keeps a FIFO that turned up in the meantime from
  // hanging the open.
  const int fd = ::open(name.data(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return DosErrorFromErrno(errno, false);
  if (!FileOfItsOwn(fd) || HeldByAnotherRun(fd)) {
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
  // On Linux the descriptor is gone even when close reports EINTR.
  if (::close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, false);
  return kDosOk;
}

}  // namespace pc
