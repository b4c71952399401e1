#include "term/terminal_machine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace term {

namespace {

// An unset variable reads as empty.
std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

GlyphEncoding EncodingFromEnvironment() {
  return GlyphEncodingForLocale(Environment("LC_ALL"), Environment("LC_CTYPE"), Environment("LANG"));
}

ColourDepth DepthFromEnvironment() { return ColourDepthFor(Environment("TERM"), Environment("COLORTERM")); }

constexpr std::string_view kBell = "\a";

}  // namespace

TerminalMachine::TerminalMachine()
    : Machine(files_),
      renderer_(EncodingFromEnvironment(), DepthFromEnvironment()),
      frame_(frame_storage_, sink_),
      decoder_(EncodingFromEnvironment() == GlyphEncoding::kUtf8 ? KeyDecoder::TextInput::kUtf8
                                                                 : KeyDecoder::TextInput::kCp437) {
  if (isatty(kInputFd) == 0 || isatty(kOutputFd) == 0) return;
  session_.emplace(kInputFd, kOutputFd);
  if (!session_->Active()) {
    session_.reset();
    return;
  }
  ready_ = true;
  size_ = ReadTerminalSize(kOutputFd);
  // The first frame clears the terminal once and draws the machine's screen.
  Draw();
}

TerminalMachine::~TerminalMachine() {
  if (!ready_) return;
  Present();
  session_.reset();
}

void TerminalMachine::OutputSink::Send(std::string_view bytes) { WriteAll(kOutputFd, bytes); }

bool TerminalMachine::TakeTerminalEvents() {
  bool redraw = false;
  if (session_->TakeContinued()) {
    // The shell had the terminal while we were stopped, in its own modes.
    session_->EnterRawMode();
    redraw = true;
  }
  if (session_->TakeResized()) redraw = true;
  if (!redraw) return false;
  size_ = ReadTerminalSize(kOutputFd);
  renderer_.Invalidate();
  notice_shown_ = false;
  return true;
}

void TerminalMachine::Draw() {
  if (size_.columns < pc::kColumns || size_.rows < pc::kRows) {
    if (notice_shown_) return;
    notice_lines_ = AppendTooSmallNotice(size_.columns, size_.rows, frame_);
    frame_.Flush();
    notice_shown_ = true;
    // Whatever the shadow held is gone from the terminal now.
    renderer_.Invalidate();
    UpdateRestoreSequence(1, std::min(notice_lines_ + 1, size_.rows));
    return;
  }
  renderer_.Render({Text(), Dac(), CursorColumn(), CursorRow(), CursorHidden()}, frame_);
  frame_.Flush();
  UpdateRestoreSequence(CursorColumn(), CursorRow());
}

void TerminalMachine::UpdateRestoreSequence(int column, int row) {
  if (column == restore_column_ && row == restore_row_) return;
  restore_column_ = column;
  restore_row_ = row;
  std::array<char, TerminalSession::kRestoreCapacity> storage{};
  NoSink nowhere;
  AppendBuffer restore(storage, nowhere);
  AppendRestore(column, row, restore);
  session_->SetRestoreSequence(restore.view());
}

void TerminalMachine::Present() {
  if (!ready_) return;
  TakeTerminalEvents();
  Draw();
}

void TerminalMachine::Beep() {
  if (ready_) WriteAll(kOutputFd, kBell);
}

int TerminalMachine::PollTimeout(int limit_ms) {
  const std::optional<unsigned> escape_wait = decoder_.MsUntilTimeout(MonotonicMs());
  if (!escape_wait) return limit_ms;
  const int wait_ms = static_cast<int>(*escape_wait);
  return limit_ms < 0 ? wait_ms : std::min(limit_ms, wait_ms);
}

void TerminalMachine::WaitMs(unsigned ms) {
  const std::uint64_t deadline = MonotonicMs() + ms;
  for (;;) {
    if (ready_ && TakeTerminalEvents()) Draw();
    DeliverKeys();
    const std::uint64_t now = MonotonicMs();
    if (now >= deadline) return;
    AwaitInput(PollTimeout(static_cast<int>(deadline - now)));
  }
}

void TerminalMachine::PumpInput(bool block) {
  if (ready_ && TakeTerminalEvents()) Draw();
  DeliverKeys();
  AwaitInput(0);
  DeliverKeys();
  if (!block || !Keys().Empty() || BreakPending()) return;
  AwaitInput(PollTimeout(-1));
  DeliverKeys();
}

void TerminalMachine::AwaitInput(int timeout_ms) {
  const bool accepting = ready_ && !input_closed_ && decoder_.Room() > 0;
  // Nothing to wait for on the terminal: a short sleep, never one without end.
  if (!accepting && timeout_ms < 0) timeout_ms = static_cast<int>(KeyDecoder::kEscapeWaitMs);
  pollfd input{accepting ? kInputFd : -1, POLLIN, 0};
  if (poll(&input, 1, timeout_ms) <= 0) return;  // time is up, or a signal to look at
  if ((input.revents & POLLIN) != 0) {
    ReadInput();
  } else if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    CloseInput();
  }
}

void TerminalMachine::ReadInput() {
  std::array<std::uint8_t, KeyDecoder::kBufferBytes> bytes{};
  const std::size_t room = std::min(decoder_.Room(), bytes.size());
  const ssize_t got = read(kInputFd, bytes.data(), room);
  if (got > 0) {
    decoder_.Feed(std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)), MonotonicMs());
    return;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  CloseInput();
}

void TerminalMachine::CloseInput() {
  // The terminal hung up (and SIGHUP was ignored): no key will ever come, so
  // the run ends as Ctrl-Break ends it, at the next key read or write.
  input_closed_ = true;
  RaiseBreak();
}

void TerminalMachine::DeliverKeys() {
  // Everything decoded is taken at once, so that a Ctrl-C behind a long
  // type-ahead acts now, as the PC's keyboard interrupt would have.
  const std::uint64_t now = MonotonicMs();
  while (const std::optional<DecodedInput> input = decoder_.Next(now)) {
    if (input->kind == DecodedInput::Kind::kBreak) {
      typed_ahead_.Clear();
      RaiseBreak();
    } else {
      // Beyond even this, keys are dropped, as a full BIOS buffer drops them.
      typed_ahead_.Push(input->key);
    }
  }
  while (!Keys().Full() && !typed_ahead_.Empty()) Keys().Push(typed_ahead_.Pop());
}

}  // namespace term
