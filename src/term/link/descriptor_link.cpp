#include "term/link/descriptor_link.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

namespace term {

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

namespace {

// A second open of the same terminal or pipe has a file description of its
// own, so making it non-blocking leaves the shell's descriptor as it was.
int OpenPrivateOutput(int fd) {
  std::array<char, 32> path{};
  std::snprintf(path.data(), path.size(), "/proc/self/fd/%d", fd);
  return open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int ChooseOutput(int fd, bool& own, int& borrowed_flags) {
  if (IsSocket(fd)) return fd;  // sockets take MSG_DONTWAIT per call instead
  const int private_fd = OpenPrivateOutput(fd);
  own = private_fd >= 0;
  if (own) return private_fd;
  // No second open to be had (no /proc, or a descriptor that cannot be
  // opened again): this one is made non-blocking while we have it, and given
  // back as it was, since a blocking write could wait for ever.
  borrowed_flags = fcntl(fd, F_GETFL);
  if (borrowed_flags >= 0 && (borrowed_flags & O_NONBLOCK) == 0) {
    fcntl(fd, F_SETFL, borrowed_flags | O_NONBLOCK);
  } else {
    borrowed_flags = -1;
  }
  return fd;
}

}  // namespace

DescriptorLink::DescriptorLink(int input_fd, int output_fd)
    : input_fd_(input_fd),
      given_output_fd_(output_fd),
      output_fd_(ChooseOutput(output_fd, own_output_, borrowed_flags_)),
      session_(input_fd, output_fd_) {}

DescriptorLink::~DescriptorLink() {
  Release();
  if (own_output_) close(output_fd_);
  if (borrowed_flags_ >= 0) fcntl(output_fd_, F_SETFL, borrowed_flags_);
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
  const ssize_t written =
      output_socket_ ? WriteWithoutWaiting(output_fd_, bytes) : write(output_fd_, bytes.data(), bytes.size());
  if (written >= 0) return static_cast<std::size_t>(written);
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  // Any other error (a hang-up among them: EPIPE, ECONNRESET, EIO) means no
  // byte will ever get through.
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
