#include "term/terminal_machine.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "term/input/start_up_questions.h"
#include "term/link/terminal_session.h"
#include "term/view/notices.h"
#include "term/view/viewport.h"
#include "term/view_decision.h"

namespace term {

namespace {

constexpr std::string_view kBell = "\a";

KeyDecoder::TextInput TextInputFor(GlyphEncoding encoding) {
  return encoding == GlyphEncoding::kUtf8 ? KeyDecoder::TextInput::kUtf8 : KeyDecoder::TextInput::kCp437;
}

// How long a notice may wait for the line to take it.
constexpr unsigned kNoticeWaitMs = 500;

// How far the program's clock may run ahead of the line's through timed
// waits that send nothing: a quarter of a second is 25 passes of the
// menu's fade, and a redraw after a resize or a stop is never later than that.
constexpr std::uint64_t kLongestOwedMs = 250;

// A fade's colours go out at most 40 times a second: a pass sooner than this
// after the last frame is left to the next, which draws the DAC as it then
// stands (see WaitMs). Fades of 10 ms passes so show every third, of 20 ms
// every other, 30 ms all: 25 to 33 frames a second, smooth to the eye, at a
// wake-up and a write each, which is most of what the session costs.
constexpr std::uint64_t kFrameGapMs = 25;

}  // namespace

TerminalMachine::TerminalMachine(Link& link, const ViewRequest& request, pc::FileSystem& files, LimitWatch& limits,
                                 LineClock& clock)
    : Machine(files), link_(&link), limits_(&limits), clock_(&clock),
      answers_(QuestionsFor(request.bbs, request.charset_source != CharsetSource::kOption)),
      frame_(frame_storage_, no_sink_), decoder_(TextInputFor(request.encoding)) {
  decoder_.Listen(this);
  AskTerminal();
  const TerminalAnswers& answered = answers_.Answers();
  const ViewConfig config = DecideView(request, answered);
  decoder_.SetTextInput(TextInputFor(config.encoding));
  renderer_.emplace(config, Dac());
  // A line that cannot tell its size may have told where the far corner is.
  const TerminalSize reported{answered.report_columns.value_or(pc::kColumns), answered.report_rows.value_or(pc::kRows)};
  size_ = link_->Size().value_or(reported);
  // The first frame erases the terminal and draws the machine's screen.
  Draw();
}

TerminalMachine::~TerminalMachine() {
  limits_->Pause(true);
  // What the program still owes is slept as it would have been, but nothing
  // ends the run from here: only a hang-up cuts it short.
  while (owed_until_ms_ != 0 && !hung_up_ && !ended_on_notice_) {
    const std::uint64_t now = clock_->NowMs();
    if (now >= owed_until_ms_) break;
    AwaitLine(static_cast<int>(owed_until_ms_ - now));
  }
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
  AppendBuffer asked(storage, no_sink_);
  AppendStartupQuestions(answers_.Asked(), asked);
  // One deadline for the questions going out and their answers coming back.
  const std::uint64_t deadline = clock_->NowMs() + kAnswerWaitMs;
  if (!WriteNow(asked.view(), kAnswerWaitMs)) return;
  // Keys typed meanwhile are kept; answers that come too late are read later
  // and dropped, never taken for keys.
  while (!answers_.Complete() && !hung_up_) {
    const std::uint64_t now = clock_->NowMs();
    if (now >= deadline) break;
    AwaitLine(static_cast<int>(deadline - now));
    DeliverKeys();
  }
}

void TerminalMachine::OnReply(std::string_view unit) { answers_.Read(unit); }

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
  const bool cursor_on_last_row = !IsCursorHidden() && CursorRow() == pc::kRows;
  renderer_->SetViewport(ViewportFor(size_.columns, size_.rows, Text(), cursor_on_last_row));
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
  too_small_ = !ShowsScreen(size_.columns, size_.rows);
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
    const std::size_t before = frame_.size();
    renderer_->Render({Text(), changed, CursorColumn(), CursorRow(), IsCursorHidden()}, frame_);
    if (frame_.size() > before) frame_sent_at_ms_ = clock_->NowMs();
    UpdateRestoreSequence(CursorColumn(), CursorRow());
  }
  SendPending();
}

void TerminalMachine::UpdateRestoreSequence(int column, int row, bool after_whole_frame) {
  // A typed key moves only the cursor's place: two numbers for the line, the
  // rest of the sequence stays as it was built.
  const bool parts_changed = renderer_->TakeRestoreChanged() || after_whole_frame;
  if (!parts_changed && column == restore_column_ && row == restore_row_) return;
  restore_column_ = column;
  restore_row_ = row;
  // The place first: a signal in between then finds the old parts around the
  // new place, which leave the terminal as fit as the new ones would.
  const CursorPlace place = renderer_->RestorePlace(column, row, after_whole_frame);
  link_->SetRestoreCursor(place.column, place.row);
  if (!parts_changed) return;
  std::array<char, TerminalSession::kRestoreCapacity> before_storage{};
  std::array<char, TerminalSession::kRestoreCapacity> after_storage{};
  AppendBuffer before(before_storage, no_sink_);
  AppendBuffer after(after_storage, no_sink_);
  renderer_->AppendRestoreBeforeMove(before, after_whole_frame);
  renderer_->AppendRestoreAfterMove(place, after);
  link_->SetRestoreSequence(before.view(), after.view());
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

void TerminalMachine::Beep() {
  CatchUp();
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
  // Most passes of a fade in 16 colours send nothing (the DAC's step leaves
  // every colour nearest the same of 16). Such a wait is owed instead of
  // slept, so that a run of them costs one wake-up, not one each. The
  // program cannot tell: nothing goes out meanwhile, and every look it takes
  // at the keyboard (which FadeIn takes after each pass), every frame that
  // sends something, a beep and the end first sleep what is owed, so each
  // comes at the moment it comes today. A run is at most kLongestOwedMs ahead,
  // so a resize or a stop shows again at most that much later than a pass.
  //
  // A pass that comes within kFrameGapMs of the last frame is owed without
  // its frame, and a frame that went out whole owes its pass's wait: so a
  // fade out of 10 ms passes draws every third one, and wakes once for three.
  const std::uint64_t now = clock_->NowMs();
  const std::optional<std::uint64_t> behind = std::exchange(behind_at_ms_, std::nullopt);
  const std::uint64_t from = behind.value_or(std::max(now, owed_until_ms_));
  const bool may_owe = ms > 0 && from + ms <= now + kLongestOwedMs;
  if (may_owe && (FrameTooSoon(from, ms) || NothingToDraw())) {
    owed_until_ms_ = from + ms;
    return;
  }
  CatchUp();
  Draw();
  // Behind the line's clock the pass still ends where the program's time says.
  const std::uint64_t pass_end = behind ? *behind + ms : clock_->NowMs() + ms;
  if (may_owe && !hung_up_ && pending_begin_ >= frame_.size()) {
    owed_until_ms_ = pass_end;
    return;
  }
  WaitUntil(pass_end);
}

bool TerminalMachine::FrameTooSoon(std::uint64_t from, unsigned ms) const {
  if (!frame_sent_at_ms_ || ms >= kFrameGapMs || from >= *frame_sent_at_ms_ + kFrameGapMs) return false;
  if (!LastFrameStands() || !ShowsScreen(size_.columns, size_.rows)) return false;
  // Only a fade's colours wait: a cell written or the cursor moved goes out at once.
  return renderer_->OnlyColoursToDraw(ScreenSoFar());
}

bool TerminalMachine::NothingToDraw() const {
  if (!LastFrameStands()) return false;
  if (!ShowsScreen(size_.columns, size_.rows)) return notice_shown_;
  return renderer_->Idle(ScreenSoFar());
}

bool TerminalMachine::LastFrameStands() const {
  if (hung_up_ || view_lost_ || frame_owed_ || pending_begin_ < frame_.size()) return false;
  if (!ShowsScreen(size_.columns, size_.rows)) return true;
  const bool cursor_on_last_row = !IsCursorHidden() && CursorRow() == pc::kRows;
  return ViewportFor(size_.columns, size_.rows, Text(), cursor_on_last_row) == renderer_->View();
}

ScreenView TerminalMachine::ScreenSoFar() const {
  return {Text(), ChangedSoFar(), CursorColumn(), CursorRow(), IsCursorHidden()};
}

void TerminalMachine::CatchUp() {
  behind_at_ms_.reset();
  if (owed_until_ms_ == 0) return;
  const std::uint64_t until = owed_until_ms_;
  owed_until_ms_ = 0;
  WaitUntil(until);
}

void TerminalMachine::WaitUntil(std::uint64_t deadline_ms) {
  for (;;) {
    DeliverKeys();
    CheckEnd();
    const std::uint64_t now = clock_->NowMs();
    if (now >= deadline_ms) return;
    AwaitLine(PollTimeout(static_cast<int>(deadline_ms - now)));
  }
}

void TerminalMachine::PumpInput(bool block) {
  CatchUp();
  if (block) Draw();
  DeliverKeys();
  // A fade in looks at the keyboard after every pass, the moment its wait
  // ends; the wait's poll found the line quiet within this millisecond, and
  // asking again would cost a system call a pass and tell nothing newer.
  // A wait for a key asks in its own poll, which returns at once for a key
  // already on the line.
  if (!block && quiet_at_ms_ != clock_->NowMs()) AwaitLine(0);
  DeliverKeys();
  CheckEnd();
  limits_->WaitingForKey(block);
  while (block && Keys().Empty() && !BreakPending()) {
    AwaitLine(PollTimeout(-1));
    DeliverKeys();
    CheckEnd();
    // A resize or a continue while waiting for a key shows the screen again.
    if (view_lost_ || (frame_owed_ && pending_begin_ >= frame_.size())) Draw();
  }
  limits_->WaitingForKey(false);
}

void TerminalMachine::PumpInputBeforePalettePass(unsigned pass_ms) {
  // A look between the passes of a fade in must see every key that came by
  // its moment, and none after. When the pass after it is a frame too soon,
  // nothing can show before that pass's wait ends, so the look's wait and
  // the pass's are slept in one poll: a key, a signal or a hang-up ends it
  // when it comes. Ended by the look's moment, the look is taken as ever;
  // past it, the line held nothing then, and the program goes on behind the
  // clock, at the look's moment, with what came since left for the next look.
  DeliverKeys();
  const std::uint64_t now = clock_->NowMs();
  const std::uint64_t look_at = std::max(now, owed_until_ms_);
  const std::uint64_t pass_end = look_at + pass_ms;
  const bool nothing_waits = !hung_up_ && Keys().Empty() && !BreakPending();
  if (!nothing_waits || pass_ms == 0 || pass_end > now + kLongestOwedMs || !FrameTooSoon(look_at, pass_ms)) {
    PumpInput(false);
    return;
  }
  AwaitLine(PollTimeout(static_cast<int>(pass_end - now)));
  if (clock_->NowMs() <= look_at) {
    PumpInput(false);
    return;
  }
  owed_until_ms_ = 0;
  behind_at_ms_ = look_at;
}

void TerminalMachine::CheckEnd() {
  if (hung_up_) ExitOnCarrierLoss(kHangUpExitCode);
  switch (limits_->TakeDue()) {
    case LimitEvent::kNone:
      return;
    case LimitEvent::kIdleWarning:
      ShowNotice(kIdleWarningNotice);
      return;
    case LimitEvent::kTimeWarning:
      ShowNotice(kTimeWarningNotice);
      return;
    case LimitEvent::kIdleEnd:
      EndWithNotice(kIdleEndNotice);
    case LimitEvent::kTimeUp:
      EndWithNotice(kTimeUpNotice);
  }
}

void TerminalMachine::EndWithNotice(std::string_view text) {
  limits_->Pause(true);
  ShowNoticeNow(text, false);
  // The last frame would draw the PC's bottom row over the notice.
  ended_on_notice_ = true;
  ExitOnCarrierLoss(kHangUpExitCode);
}

void TerminalMachine::ShowNotice(std::string_view text) {
  limits_->Pause(true);
  ShowNoticeNow(text, true);
  limits_->Pause(false);
}

void TerminalMachine::ShowNoticeNow(std::string_view text, bool cursor_back) {
  std::array<char, 256> storage{};
  AppendBuffer notice(storage, no_sink_);
  // A warning leaves the caller typing where they were: the cursor goes
  // back to the field, and the row stays until a key redraws it.
  const CursorPlace back_to = cursor_back ? renderer_->RestorePlace(CursorColumn(), CursorRow(), false) : CursorPlace{};
  AppendLineNotice(text, size_.columns, std::min(size_.rows, renderer_->View().rows), notice, back_to);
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
    quiet_at_ms_ = kNotQuiet;
    ReadInput();
    return;
  }
  const int limit_ms = limits_->MsUntilDue();
  if (limit_ms >= 0 && (timeout_ms < 0 || limit_ms < timeout_ms)) timeout_ms = limit_ms;
  std::array<pollfd, 3> fds{{{reading ? link_->InputDescriptor() : -1, POLLIN, 0},
                             {writing ? link_->OutputDescriptor() : -1, POLLOUT, 0},
                             {link_->WakeDescriptor(), POLLIN, 0}}};
  const int ready = clock_->Poll(fds, timeout_ms);
  TakeLineEvents();
  quiet_at_ms_ = ready == 0 && reading ? clock_->NowMs() : kNotQuiet;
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
  // decoder's queue behind those it holds already.
  return decoder_.Room();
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
  // Nothing more goes down the line either, the restore included, on this
  // way out or a signal's: nobody is there to read it. A terminal's own modes
  // are still put back when the line is released.
  link_->SetRestoreCursor(0, 0);
  link_->SetRestoreSequence({}, {});
}

void TerminalMachine::DeliverKeys() {
  // Everything decoded is taken at once, so that a Ctrl-C behind a long
  // type-ahead acts now, as the PC's keyboard interrupt would have.
  const KeyDecoder::Typed typed = decoder_.DecodeTyped(clock_->NowMs());
  if (typed.inputs > 0) limits_->KeyCame();
  if (typed.broke) RaiseBreak();
  while (!Keys().Full()) {
    const std::optional<pc::Key> key = decoder_.TakeKey();
    if (!key) break;
    Keys().Push(*key);
  }
}

}  // namespace term
