#include "term/descriptor_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace term {

namespace {

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// A second open of the same terminal or pipe has a file description of its
// own, so making it non-blocking leaves the shell's descriptor as it was.
int OpenPrivateOutput(int fd) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int ChooseOutput(int fd, bool& own, bool& socket) {
  socket = IsSocket(fd);
  if (socket) return fd;  // sockets take MSG_DONTWAIT per call instead
  const int private_fd = OpenPrivateOutput(fd);
  own = private_fd >= 0;
  return own ? private_fd : fd;
}

// The errors that mean the caller is gone, not that the line is busy.
bool IsHangUp(int error_number) {
  return error_number == EPIPE || error_number == ECONNRESET || error_number == EIO || error_number == ENXIO ||
         error_number == ENOTCONN || error_number == ESHUTDOWN || error_number == EBADF;
}

}  // namespace

DescriptorLink::DescriptorLink(int input_fd, int output_fd)
    : input_fd_(input_fd),
      given_output_fd_(output_fd),
      output_fd_(ChooseOutput(output_fd, own_output_, socket_output_)),
      session_(input_fd, output_fd_) {}

DescriptorLink::~DescriptorLink() {
  Release();
  if (own_output_) close(output_fd_);
}

ReadResult DescriptorLink::Read(std::span<std::uint8_t> into) {
  if (into.empty()) return {};
  const ssize_t got = read(input_fd_, into.data(), into.size());
  if (got > 0) return {static_cast<std::size_t>(got), false};
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return {};
  // End of input, or an error: either way no key will ever come.
  return {0, true};
}

std::optional<std::size_t> DescriptorLink::Write(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const ssize_t written = socket_output_ ? send(output_fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                         : write(output_fd_, bytes.data(), bytes.size());
  if (written >= 0) return static_cast<std::size_t>(written);
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  if (IsHangUp(errno)) return std::nullopt;
  return std::nullopt;
}

std::optional<TerminalSize> DescriptorLink::Size() { return ReadTerminalSize(given_output_fd_); }

LineEvents DescriptorLink::TakeEvents() {
  LineEvents events;
  events.hung_up = session_.TakeHungUp();
  events.continued = session_.TakeContinued();
  // The shell had the terminal while we were stopped, in its own modes.
  if (events.continued) session_.EnterRawMode();
  events.resized = session_.TakeResized();
  return events;
}

void DescriptorLink::Release() { session_.End(); }

}  // namespace term
