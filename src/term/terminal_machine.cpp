#include "term/terminal_machine.h"

#include <algorithm>
#include <string_view>

#include "term/link/terminal_session.h"

namespace term {

namespace {

constexpr std::string_view kBell = "\a";

// The screen's last row, blank in the colour a cleared PC screen has: a
// 24-row terminal can then show rows 1 to 24 and lose nothing.
bool LastRowBlank(const pc::TextMemory& text) {
  for (int column = 1; column <= pc::kColumns; ++column) {
    const std::size_t offset = pc::CellOffset(column, pc::kRows);
    if (ShownColoursOf(text[offset]) != ShownColours::kBackgroundOnly) return false;
    if (pc::DecodeAttribute(text[offset + 1]).background != 0) return false;
  }
  return true;
}

KeyDecoder::TextInput TextInputFor(GlyphEncoding encoding) {
  return encoding == GlyphEncoding::kUtf8 ? KeyDecoder::TextInput::kUtf8 : KeyDecoder::TextInput::kCp437;
}

// How long a notice may wait for the line to take it.
constexpr unsigned kNoticeWaitMs = 500;

constexpr std::string_view kTimeUpNotice = "Your time on the board is up: this door closes now. Goodbye!";
constexpr std::string_view kIdleWarningNotice = "No key for a while: this door closes in a minute unless one is pressed.";
constexpr std::string_view kIdleEndNotice = "No key for too long: this door is closed. Goodbye!";

}  // namespace

TerminalMachine::TerminalMachine(Link& link, const ViewRequest& request, pc::FileSystem& files,
                                 const RunLimits& limits, LineClock& clock)
    : Machine(files), link_(&link), clock_(&clock), bbs_(request.bbs), frame_(frame_storage_, no_sink_),
      decoder_(TextInputFor(request.encoding)) {
  decoder_.Listen(this);
  const std::uint64_t start = clock_->NowMs();
  if (limits.seconds_left) time_up_ms_ = start + std::uint64_t{*limits.seconds_left} * 1000;
  if (limits.idle_seconds && *limits.idle_seconds > 0) idle_ms_ = std::uint64_t{*limits.idle_seconds} * 1000;
  AskTerminal();
  config_ = Decide(request);
  renderer_.emplace(config_, Dac());
  // A line that cannot tell its size may have told where the far corner is.
  const TerminalSize reported{answers_.report_columns.value_or(pc::kColumns), answers_.report_rows.value_or(pc::kRows)};
  size_ = link_->Size().value_or(reported);
  // The first frame erases the terminal and draws the machine's screen.
  Draw();
}

TerminalMachine::~TerminalMachine() {
  limits_paused_ = true;
  // The last frame may wait a little for a slow line, never without end.
  const std::uint64_t deadline = clock_->NowMs() + 1000;
  for (;;) {
    if (!ended_on_notice_) Draw();
    SendPending();
    const bool sent = !frame_owed_ && pending_begin_ >= frame_.size();
    if (sent && !hung_up_ && !ended_on_notice_ && !too_small_) UpdateRestoreSequence(CursorColumn(), CursorRow(), true);
    if (hung_up_ || ended_on_notice_ || sent || clock_->NowMs() >= deadline) break;
    AwaitLine(50);
  }
  link_->Release();
}

void TerminalMachine::AskTerminal() {
  std::array<char, 512> storage{};
  AppendBuffer questions(storage, no_sink_);
  AppendStartupQuestions(bbs_, questions);
  if (!WriteNow(questions.view(), kAnswerWaitMs)) return;
  // Keys typed meanwhile are kept; answers that come too late are read later
  // and dropped, never taken for keys.
  const std::uint64_t deadline = clock_->NowMs() + kAnswerWaitMs;
  while (!answers_.device_attributes && !hung_up_) {
    const std::uint64_t now = clock_->NowMs();
    if (now >= deadline) break;
    AwaitLine(static_cast<int>(deadline - now));
    DeliverKeys();
  }
}

ViewConfig TerminalMachine::Decide(const ViewRequest& request) const {
  ViewConfig config;
  config.encoding = request.encoding;
  config.original_colours = answers_.colours;
  if (!request.bbs) {
    UseXtermDialect(config);
    config.colours = request.colours.value_or(answers_.palette ? ColourMode::kPalette : request.fallback_colours);
    config.synchronized_output = answers_.synchronized_output;
    return config;
  }
  // A CTerm-class terminal takes OSC 4 palettes from its revision 1.167 on.
  const bool cterm = answers_.cterm_version.has_value();
  const bool palette = cterm && *answers_.cterm_version >= 1167;
  if (cterm) {
    UseCtermDialect(config, *answers_.cterm_version);
  } else {
    UseAnsiBbsDialect(config);
  }
  config.colours = request.colours.value_or(palette ? ColourMode::kPalette : ColourMode::kAnsi16);
  // Bold stands for bright only among the 16 colours.
  if (config.colours != ColourMode::kAnsi16 && config.colours != ColourMode::kPalette) config.bright_as_bold = false;
  return config;
}

void TerminalMachine::OnReply(std::string_view unit) { ReadAnswer(unit, answers_, next_colour_answer_); }

void TerminalMachine::DacWritten(std::uint16_t changed_text_colours) {
  renderer_->DacChanged(Dac(), changed_text_colours);
}

void TerminalMachine::TakeLineEvents() {
  const LineEvents events = link_->TakeEvents();
  if (events.hung_up) HangUp();
  if (!events.resized && !events.continued) return;
  view_lost_ = true;
  size_ = link_->Size().value_or(size_);
  notice_shown_ = false;
  // During the start-up questions there is no view yet: the first frame,
  // drawn whole at the size known then, is what the event asks for.
  if (renderer_) renderer_->Invalidate();
}

void TerminalMachine::ChooseViewport() {
  Viewport viewport;
  viewport.terminal_columns = size_.columns;
  if (size_.rows == kFewestRows) {
    viewport.rows = kFewestRows;
    // Rows 1 to 24 while the last row is blank and the cursor is not on it;
    // else the bottom 24, where the program is at work.
    const bool cursor_below = !IsCursorHidden() && CursorRow() == pc::kRows;
    viewport.first_row = LastRowBlank(Text()) && !cursor_below ? 1 : 2;
  }
  renderer_->SetViewport(viewport);
}

void TerminalMachine::Draw() {
  if (hung_up_) return;
  TakeLineEvents();
  view_lost_ = false;
  SendPending();
  // Still draining: this frame merges into the next, drawn once there is room.
  frame_owed_ = pending_begin_ < frame_.size();
  if (frame_owed_) return;
  frame_.Flush();
  pending_begin_ = 0;
  too_small_ = size_.columns < pc::kColumns || size_.rows < kFewestRows;
  if (too_small_) {
    if (!notice_shown_) {
      const int lines = AppendTooSmallNotice(size_.columns, size_.rows, frame_);
      notice_shown_ = true;
      // Whatever the shadow held is gone from the terminal now.
      renderer_->Invalidate();
      UpdateRestoreSequence(1, std::min(lines + 1, size_.rows));
    }
  } else {
    ChooseViewport();
    const pc::ChangedRows changed = TakeChangedRows();
    renderer_->Render({Text(), changed, CursorColumn(), CursorRow(), IsCursorHidden()}, frame_);
    UpdateRestoreSequence(CursorColumn(), CursorRow());
  }
  SendPending();
}

void TerminalMachine::UpdateRestoreSequence(int column, int row, bool after_whole_frame) {
  if (!after_whole_frame && column == restore_column_ && row == restore_row_) return;
  restore_column_ = column;
  restore_row_ = row;
  std::array<char, TerminalSession::kRestoreCapacity> storage{};
  AppendBuffer restore(storage, no_sink_);
  renderer_->AppendRestore(column, row, restore, after_whole_frame);
  link_->SetRestoreSequence(restore.view());
}

void TerminalMachine::SendPending() {
  while (!hung_up_ && pending_begin_ < frame_.size()) {
    const std::string_view rest = frame_.view().substr(pending_begin_);
    const std::optional<std::size_t> taken = link_->Write(rest);
    if (!taken) {
      HangUp();
      return;
    }
    if (*taken == 0) return;  // the line is full; poll says when it takes more
    pending_begin_ += *taken;
  }
}

bool TerminalMachine::WriteNow(std::string_view bytes, unsigned wait_ms) {
  const std::uint64_t deadline = clock_->NowMs() + wait_ms;
  while (!bytes.empty()) {
    const std::optional<std::size_t> taken = link_->Write(bytes);
    if (!taken) {
      HangUp();
      return false;
    }
    bytes.remove_prefix(*taken);
    const std::uint64_t now = clock_->NowMs();
    if (bytes.empty() || now >= deadline) break;
    if (*taken == 0) {
      std::array<pollfd, 1> room{{{link_->OutputDescriptor(), POLLOUT, 0}}};
      clock_->Poll(room, static_cast<int>(deadline - now));
    }
  }
  return bytes.empty();
}

void TerminalMachine::Present() { Draw(); }

void TerminalMachine::Beep() {
  Draw();
  if (pending_begin_ < frame_.size()) return;  // a beep on a backed-up line is not worth waiting for
  const std::optional<std::size_t> taken = link_->Write(kBell);
  if (!taken) HangUp();
}

int TerminalMachine::PollTimeout(int limit_ms) {
  const std::optional<unsigned> escape_wait = decoder_.MsUntilTimeout(clock_->NowMs());
  if (!escape_wait) return limit_ms;
  const int wait_ms = static_cast<int>(*escape_wait);
  return limit_ms < 0 ? wait_ms : std::min(limit_ms, wait_ms);
}

void TerminalMachine::WaitMs(unsigned ms) {
  // Every timed wait is a frame: a fade shows each of its passes.
  Draw();
  const std::uint64_t deadline = clock_->NowMs() + ms;
  for (;;) {
    DeliverKeys();
    CheckEnd();
    const std::uint64_t now = clock_->NowMs();
    if (now >= deadline) return;
    AwaitLine(PollTimeout(static_cast<int>(deadline - now)));
  }
}

void TerminalMachine::PumpInput(bool block) {
  if (block) Draw();
  DeliverKeys();
  AwaitLine(0);
  DeliverKeys();
  CheckEnd();
  // Idle time is time the program waits for a key and none comes; a fade
  // or the intro, which ask for nothing, do not count.
  idle_from_ms_ = clock_->NowMs();
  waiting_for_key_ = block;
  while (block && Keys().Empty() && !BreakPending()) {
    AwaitLine(PollTimeout(-1));
    DeliverKeys();
    CheckEnd();
    // A resize or a continue while waiting for a key shows the screen again.
    if (view_lost_ || (frame_owed_ && pending_begin_ >= frame_.size())) Draw();
  }
  waiting_for_key_ = false;
}

int TerminalMachine::MsUntilLimit() const {
  // The limit that brought up a notice is due already, and after the end none
  // counts: waiting on one then would make every wait for the line a spin.
  if (limits_paused_) return -1;
  const std::uint64_t now = clock_->NowMs();
  std::optional<std::uint64_t> next = time_up_ms_;
  if (idle_ms_ && waiting_for_key_) {
    const std::uint64_t end = idle_from_ms_ + *idle_ms_;
    const std::uint64_t warning = end > kIdleWarningSeconds * 1000 ? end - kIdleWarningSeconds * 1000 : 0;
    const std::uint64_t idle_event = idle_warned_ || *idle_ms_ <= kIdleWarningSeconds * 1000 ? end : warning;
    next = next ? std::min(*next, idle_event) : idle_event;
  }
  if (!next) return -1;
  return *next <= now ? 0 : static_cast<int>(std::min<std::uint64_t>(*next - now, 1u << 30));
}

void TerminalMachine::CheckEnd() {
  if (hung_up_) ExitOnCarrierLoss(kHangUpExitCode);
  const std::uint64_t now = clock_->NowMs();
  if (time_up_ms_ && now >= *time_up_ms_) EndWithNotice(kTimeUpNotice);
  if (!idle_ms_ || !waiting_for_key_) return;
  const std::uint64_t end = idle_from_ms_ + *idle_ms_;
  if (now >= end) EndWithNotice(kIdleEndNotice);
  if (!idle_warned_ && *idle_ms_ > kIdleWarningSeconds * 1000 && now + kIdleWarningSeconds * 1000 >= end) {
    ShowNotice(kIdleWarningNotice);
    idle_warned_ = true;
  }
}

void TerminalMachine::EndWithNotice(std::string_view text) {
  ShowNotice(text);
  // The last frame would draw the PC's bottom row over the notice.
  ended_on_notice_ = true;
  ExitOnCarrierLoss(kHangUpExitCode);
}

void TerminalMachine::ShowNotice(std::string_view text) {
  limits_paused_ = true;
  ShowNoticeNow(text);
  limits_paused_ = false;
}

void TerminalMachine::ShowNoticeNow(std::string_view text) {
  std::array<char, 256> storage{};
  AppendBuffer notice(storage, no_sink_);
  // The terminal's bottom row, in its own colours; the view draws the PC's
  // row there again once the program goes on.
  notice.Append("\x1b[");
  notice.AppendNumber(static_cast<unsigned>(std::max(std::min(size_.rows, renderer_->View().rows), 1)));
  notice.Append("H\x1b[0m");
  notice.Append(text.substr(0, static_cast<std::size_t>(std::max(size_.columns - 1, 1))));
  notice.Append("\x1b[K");
  // Behind a frame still on its way; both together never wait long, since a
  // caller who reads nothing must not hold up the end.
  const std::uint64_t deadline = clock_->NowMs() + kNoticeWaitMs;
  while (!hung_up_ && pending_begin_ < frame_.size() && clock_->NowMs() < deadline) AwaitLine(50);
  if (hung_up_) return;
  const std::uint64_t now = clock_->NowMs();
  WriteNow(notice.view(), static_cast<unsigned>(deadline > now ? deadline - now : 0));
  renderer_->ForgetBottomRow();
}

void TerminalMachine::AwaitLine(int timeout_ms) {
  // Input is waited for only while some of it can be kept: a line left
  // readable that nobody reads would make every poll return at once.
  const bool reading = !hung_up_ && ReadRoom() > 0;
  const bool writing = !hung_up_ && pending_begin_ < frame_.size();
  // Nothing to wait for on the line: a short sleep, never one without end.
  if (!reading && !writing && timeout_ms < 0) timeout_ms = static_cast<int>(KeyDecoder::kEscapeWaitMs);
  if (reading && link_->HasBufferedInput()) {
    ReadInput();
    return;
  }
  const int limit_ms = MsUntilLimit();
  if (limit_ms >= 0 && (timeout_ms < 0 || limit_ms < timeout_ms)) timeout_ms = limit_ms;
  std::array<pollfd, 3> fds{{{reading ? link_->InputDescriptor() : -1, POLLIN, 0},
                             {writing ? link_->OutputDescriptor() : -1, POLLOUT, 0},
                             {link_->WakeDescriptor(), POLLIN, 0}}};
  const int ready = clock_->Poll(fds, timeout_ms);
  TakeLineEvents();
  if (ready <= 0) return;  // time is up, or a signal to look at
  if ((fds[0].revents & POLLIN) != 0) {
    ReadInput();
  } else if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    HangUp();
  }
  if ((fds[1].revents & POLLOUT) != 0) SendPending();
  if ((fds[1].revents & (POLLHUP | POLLERR)) != 0) HangUp();
}

std::size_t TerminalMachine::ReadRoom() const {
  // Every byte makes at most one key, and each key must find a place in the
  // type-ahead behind those the decoder still holds.
  const std::size_t in_decoder = KeyDecoder::kBufferBytes - decoder_.Room();
  const std::size_t kept = typed_ahead_.Size() + in_decoder;
  return kept >= typed_ahead_.kCapacity ? 0 : std::min(decoder_.Room(), typed_ahead_.kCapacity - kept);
}

void TerminalMachine::ReadInput() {
  // Only what can be kept is read; the rest waits in the line until there is
  // room, so a long paste loses nothing.
  std::array<std::uint8_t, KeyDecoder::kBufferBytes> bytes{};
  const std::size_t room = ReadRoom();
  if (room == 0) return;
  const ReadResult got = link_->Read(std::span(bytes).first(room));
  if (got.hung_up) {
    HangUp();
    return;
  }
  decoder_.Feed(std::span<const std::uint8_t>(bytes.data(), got.bytes), clock_->NowMs());
  TakeLineEvents();  // telnet's window size comes in the same bytes as the keys
}

void TerminalMachine::HangUp() {
  // No key will ever come, and nothing more can be shown: the run ends at the
  // program's next wait, which is never far off.
  hung_up_ = true;
}

void TerminalMachine::DeliverKeys() {
  // Everything decoded is taken at once, so that a Ctrl-C behind a long
  // type-ahead acts now, as the PC's keyboard interrupt would have.
  const std::uint64_t now = clock_->NowMs();
  while (const std::optional<DecodedInput> input = decoder_.Next(now)) {
    if (input->kind == DecodedInput::Kind::kBreak) {
      typed_ahead_.Clear();
      RaiseBreak();
    } else {
      typed_ahead_.Push(input->key);
    }
    idle_from_ms_ = now;
    idle_warned_ = false;
  }
  while (!Keys().Full() && !typed_ahead_.Empty()) Keys().Push(typed_ahead_.Pop());
}

}  // namespace term
