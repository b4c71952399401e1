// A link over plain descriptors: the local terminal on standard input and
// output, a pipe pair, or one connected socket. Whatever the line is, the
// program's writes never wait: output goes through a descriptor of its own in
// non-blocking mode, so a stalled caller cannot stall the emulated PC.
#pragma once

#include <optional>

#include "term/link/terminal_session.h"
#include "term/link/link.h"

namespace term {

// Whether fd is an open socket: a board's link to its caller, which takes
// MSG_DONTWAIT on each write instead of a mode of our own.
bool IsSocket(int fd);

class DescriptorLink final : public Link {
 public:
  // Takes over the line: raw mode when input is a terminal, the handlers that
  // give it back on every way out.
  DescriptorLink(int input_fd, int output_fd);
  ~DescriptorLink() override;
  DescriptorLink(const DescriptorLink&) = delete;
  DescriptorLink& operator=(const DescriptorLink&) = delete;

  ReadResult Read(std::span<std::uint8_t> into) override;
  std::optional<std::size_t> Write(std::string_view bytes) override;
  int InputDescriptor() const override { return input_fd_; }
  int OutputDescriptor() const override { return output_fd_; }
  std::optional<TerminalSize> Size() override;
  LineEvents TakeEvents() override;
  int WakeDescriptor() const override { return session_.WakeDescriptor(); }
  void SetRestoreSequence(std::string_view before, std::string_view after) override {
    session_.SetRestoreSequence(before, after);
  }
  void SetRestoreCursor(int column, int row) override { session_.SetRestoreCursor(column, row); }
  void Release() override;

 private:
  int input_fd_;
  int given_output_fd_;
  // Set while output_fd_ is chosen, so declared (and so initialised) before it.
  bool own_output_ = false;
  // The given descriptor's flags, when it had to be made non-blocking; -1 if not.
  int borrowed_flags_ = -1;
  // The descriptor writes go through: our own non-blocking one where one
  // could be had, else the one we were given.
  int output_fd_;
  // A socket takes the no-wait flag with each send; anything else is written
  // as it is, without a send(2) that fails first (one a frame on a pty).
  bool output_socket_ = IsSocket(output_fd_);
  TerminalSession session_;
};

}  // namespace term
