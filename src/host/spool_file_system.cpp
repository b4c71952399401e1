#include "host/spool_file_system.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/decimal_digits.h"

namespace pc {

std::atomic<SpoolFileSystem*> SpoolFileSystem::signal_target_{nullptr};

namespace {

// DOS's own number for a handle it never gave out.
constexpr DosError kDosInvalidHandle = 6;

constexpr std::string_view kWorkPrefix = ".work-";
constexpr std::size_t kWorkRandomChars = 6;
constexpr int kWorkNameTries = 100;
constexpr std::string_view kNameAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

// While a file or the working folder comes or goes, no signal handler may look
// at the bookkeeping half done: every catchable signal waits until it is.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_{};
};

// Text appended into a fixed buffer, always NUL-terminated; false once it would
// not fit.
class NameBuilder {
 public:
  explicit NameBuilder(std::span<char> out) : out_(out) { out_[0] = '\0'; }
  bool Add(std::string_view text) {
    if (text.size() >= out_.size() - used_) return fits_ = false;
    std::memcpy(out_.data() + used_, text.data(), text.size());
    used_ += text.size();
    out_[used_] = '\0';
    return fits_;
  }
  bool AddNumber(unsigned value, std::size_t width = 0) {
    const DecimalDigits digits(value);
    for (std::size_t i = digits.view().size(); i < width; ++i) Add("0");
    return Add(digits.view());
  }
  bool Fits() const { return fits_; }

 private:
  std::span<char> out_;
  std::size_t used_ = 0;
  bool fits_ = true;
};

bool SameName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The name in the working folder may hold anything but a folder separator and
// the end of a C string.
bool UsableDosName(std::string_view dos_name) {
  return !dos_name.empty() && dos_name.size() <= kMaxDosName &&
         dos_name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// YYYYMMDD-HHMMSS-nNODE-NAME, or -nNODE.K- for the K-th try: the node tells two
// boards' callers apart, the number two callers on one node in one second.
bool FiledName(const std::tm& when, unsigned node, unsigned number, const char* host_name, std::span<char> out) {
  NameBuilder name(out);
  name.AddNumber(static_cast<unsigned>(when.tm_year + 1900), 4);
  name.AddNumber(static_cast<unsigned>(when.tm_mon + 1), 2);
  name.AddNumber(static_cast<unsigned>(when.tm_mday), 2);
  name.Add("-");
  name.AddNumber(static_cast<unsigned>(when.tm_hour), 2);
  name.AddNumber(static_cast<unsigned>(when.tm_min), 2);
  name.AddNumber(static_cast<unsigned>(when.tm_sec), 2);
  name.Add("-n");
  name.AddNumber(node);
  if (number > 1) {
    name.Add(".");
    name.AddNumber(number);
  }
  name.Add("-");
  return name.Add(host_name);
}

// Moves the file without ever replacing one of the target's name: EEXIST if
// there is one. A file system without the no-replace rename gets a hard link,
// which refuses an existing name just the same; the caller then removes the
// working name in either case.
int MoveWithoutReplacing(int from_dir, const char* from, int to_dir, const char* to) {
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  return ::linkat(from_dir, from, to_dir, to, 0);
}

// Six characters for the working folder's name; from the clock and the process
// when the system has no randomness to give, since a taken name is tried again.
void RandomChars(std::span<char, kWorkRandomChars> out) {
  std::array<unsigned char, kWorkRandomChars> bytes{};
  if (::getrandom(bytes.data(), bytes.size(), GRND_NONBLOCK) != static_cast<ssize_t>(bytes.size())) {
    unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u ^ static_cast<unsigned>(std::time(nullptr));
    for (unsigned char& byte : bytes) {
      seed = seed * 1103515245u + 12345u;
      byte = static_cast<unsigned char>(seed >> 16);
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kNameAlphabet[bytes[i] % kNameAlphabet.size()];
}

// A folder that is ours alone: this user's, and closed to everyone else.
bool PrivateFolder(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::time_t SpoolFileSystem::SystemClock() { return std::time(nullptr); }

SpoolFileSystem::SpoolFileSystem(std::string_view spool_dir, unsigned node, Clock clock)
    : node_(node), clock_(clock) {
  spool_dir_fits_ = !spool_dir.empty() && spool_dir.size() < spool_dir_.size() &&
                    spool_dir.find('\0') == std::string_view::npos;
  if (spool_dir_fits_) std::memcpy(spool_dir_.data(), spool_dir.data(), spool_dir.size());
  // The time zone is read now, so that the local time of a filed name later
  // reads no file and allocates nothing.
  ::tzset();
  SpoolFileSystem* none = nullptr;
  signal_target_.compare_exchange_strong(none, this);
}

SpoolFileSystem::~SpoolFileSystem() {
  SpoolFileSystem* self = this;
  signal_target_.compare_exchange_strong(self, nullptr);
  DiscardUnfiled();
  if (spool_fd_ >= 0) ::close(spool_fd_);
}

DosError SpoolFileSystem::OpenWorkFolder() {
  if (work_fd_ >= 0) return kDosOk;
  if (!spool_dir_fits_) return kDosPathNotFound;
  if (spool_fd_ < 0) {
    spool_fd_ = ::open(spool_dir_.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (spool_fd_ < 0) return DosErrorFromErrno(errno, false);
  }
  std::array<char, kWorkPrefix.size() + kWorkRandomChars + 1> name{};
  static_assert(name.size() <= std::tuple_size_v<decltype(work_name_)>);
  std::memcpy(name.data(), kWorkPrefix.data(), kWorkPrefix.size());
  const SignalsHeld held;
  for (int tries = 0; tries < kWorkNameTries; ++tries) {
    RandomChars(std::span(name).subspan<kWorkPrefix.size(), kWorkRandomChars>());
    if (::mkdirat(spool_fd_, name.data(), 0700) == 0) break;
    if (errno != EEXIST || tries + 1 == kWorkNameTries) return DosErrorFromErrno(errno, false);
  }
  std::memcpy(work_name_.data(), name.data(), name.size());
  work_fd_ = ::openat(spool_fd_, work_name_.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (work_fd_ >= 0 && PrivateFolder(work_fd_)) return kDosOk;
  // Someone else's folder in its place since: not ours to write in or remove.
  const DosError error = work_fd_ < 0 ? DosErrorFromErrno(errno, false) : kDosAccessDenied;
  if (work_fd_ >= 0) ::close(work_fd_);
  work_fd_ = -1;
  work_name_[0] = '\0';
  return error;
}

SpoolFileSystem::WorkFile* SpoolFileSystem::Find(FileHandle handle) {
  for (WorkFile& file : files_) {
    if (file.fd >= 0 && file.fd == handle) return &file;
  }
  return nullptr;
}

SpoolFileSystem::WorkFile* SpoolFileSystem::FreeSlot() {
  for (WorkFile& file : files_) {
    if (file.name[0] == '\0') return &file;
  }
  return nullptr;
}

void SpoolFileSystem::Forget(WorkFile& file) noexcept {
  file.fd = -1;
  file.name[0] = '\0';
}

DosError SpoolFileSystem::Create(std::string_view dos_name, FileHandle& handle) {
  if (!UsableDosName(dos_name)) return kDosPathNotFound;
  if (const DosError error = OpenWorkFolder()) return error;
  std::array<char, kHostNameBytes> name{};
  name[HostFileName(dos_name, std::span(name).first(name.size() - 1))] = '\0';
  const SignalsHeld held;
  // Replacing, as on DOS: a file of that name still open in this run goes.
  for (WorkFile& file : files_) {
    if (file.fd < 0 || !SameName(file.name.data(), name.data())) continue;
    ::close(file.fd);
    ::unlinkat(work_fd_, file.name.data(), 0);
    Forget(file);
  }
  WorkFile* file = FreeSlot();
  if (file == nullptr) return kDosTooManyOpenFiles;
  // The folder is this run's alone, so the name is new there: O_EXCL makes it
  // a fresh regular file, never a link or anything else met in its place.
  const int fd = ::openat(work_fd_, name.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    const DosError error = DosErrorFromErrno(errno, false);
    RemoveWorkFolderIfEmpty();
    return error;
  }
  file->name = name;
  file->fd = fd;
  handle = fd;
  return kDosOk;
}

DosError SpoolFileSystem::Write(FileHandle handle, std::span<const std::uint8_t> bytes) {
  if (Find(handle) == nullptr) return kDosInvalidHandle;
  return host_.Write(handle, bytes);
}

DosError SpoolFileSystem::Close(FileHandle handle) {
  WorkFile* file = Find(handle);
  if (file == nullptr) return kDosInvalidHandle;
  // On the disk before it is filed: the board's tools take a filed file as whole.
  DosError error = ::fsync(file->fd) == 0 ? kDosOk : DosErrorFromErrno(errno, true);
  const DosError close_error = host_.Close(file->fd);
  const SignalsHeld held;
  file->fd = -1;
  if (error == kDosOk) error = close_error;
  if (error == kDosOk) error = FileIntoSpool(*file);
  // Filed by a link, or not filed at all: either way the working name goes.
  ::unlinkat(work_fd_, file->name.data(), 0);
  Forget(*file);
  RemoveWorkFolderIfEmpty();
  return error;
}

DosError SpoolFileSystem::FileIntoSpool(const WorkFile& file) {
  const std::time_t now = clock_();
  std::tm when{};
  if (::localtime_r(&now, &when) == nullptr) return kDosGeneralFailure;
  std::array<char, kFiledNameBytes> target{};
  for (unsigned number = 1; number <= 1 + kMaxNumberedNames; ++number) {
    if (!FiledName(when, node_, number, file.name.data(), target)) return kDosPathNotFound;
    if (MoveWithoutReplacing(work_fd_, file.name.data(), spool_fd_, target.data()) == 0) {
      filed_name_ = target;
      return kDosOk;
    }
    if (errno != EEXIST) return DosErrorFromErrno(errno, false);
  }
  return kDosAccessDenied;
}

void SpoolFileSystem::RemoveWorkFolderIfEmpty() noexcept {
  if (work_fd_ < 0) return;
  for (const WorkFile& file : files_) {
    if (file.name[0] != '\0') return;
  }
  ::close(work_fd_);
  ::unlinkat(spool_fd_, work_name_.data(), AT_REMOVEDIR);
  work_fd_ = -1;
  work_name_[0] = '\0';
}

void SpoolFileSystem::DiscardUnfiled() noexcept {
  const SignalsHeld held;
  for (WorkFile& file : files_) {
    if (file.fd >= 0) ::close(file.fd);
    if (file.name[0] != '\0') ::unlinkat(work_fd_, file.name.data(), 0);
    Forget(file);
  }
  RemoveWorkFolderIfEmpty();
}

std::string SpoolFileSystem::ProblemWith(std::string_view spool_dir) {
  const std::string dir(spool_dir);
  const int spool = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (spool < 0) {
    if (errno == ENOENT) return "does not exist";
    if (errno == ENOTDIR) return "is not a folder";
    return std::strerror(errno);
  }
  std::string problem;
  std::array<char, kWorkPrefix.size() + kWorkRandomChars + 1> work{};
  std::memcpy(work.data(), kWorkPrefix.data(), kWorkPrefix.size());
  std::array<char, 24> filed{};
  RandomChars(std::span(work).subspan<kWorkPrefix.size(), kWorkRandomChars>());
  std::snprintf(filed.data(), filed.size(), ".trial-%s", work.data() + kWorkPrefix.size());
  constexpr const char* kTrialFile = "TRIAL.REQ";
  if (::mkdirat(spool, work.data(), 0700) != 0) {
    // A folder that is there and still has no room for another says ENOENT
    // (/proc, /sys): no less a folder that cannot be written.
    const bool refused = errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT;
    problem = refused ? std::string("cannot be written") : std::string(std::strerror(errno));
  } else {
    const int work_fd = ::openat(spool, work.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int file = work_fd < 0 ? -1 : ::openat(work_fd, kTrialFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0) {
      problem = std::string("cannot be written: ") + std::strerror(errno);
    } else {
      ::close(file);
      if (MoveWithoutReplacing(work_fd, kTrialFile, spool, filed.data()) != 0) {
        problem = std::string("cannot take a file from its working folder: ") + std::strerror(errno);
      }
      ::unlinkat(spool, filed.data(), 0);
      ::unlinkat(work_fd, kTrialFile, 0);
    }
    if (work_fd >= 0) ::close(work_fd);
    ::unlinkat(spool, work.data(), AT_REMOVEDIR);
  }
  ::close(spool);
  return problem;
}

void SpoolFileSystem::DiscardUnfiledInSignal() noexcept {
  if (SpoolFileSystem* target = signal_target_.load()) target->DiscardUnfiled();
}

}  // namespace pc
