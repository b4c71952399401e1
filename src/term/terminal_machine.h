// The PC viewed and driven through a link to the caller's terminal: input
// decoded to PC key codes, text memory drawn with its code page 437 glyphs in
// the colours the DAC holds, and the terminal given back on every way out. The
// machine composes a link, a view, a key decoder and the board's limits, and
// paces the frames to what the line takes; it knows no descriptor, and what it
// decides is decided by the functions it calls (DecideView, ViewportFor, the
// LimitWatch).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/machine.h"
#include "pc/file_system.h"
#include "term/view/append_buffer.h"
#include "term/input/key_decoder.h"
#include "term/limit_watch.h"
#include "term/link/clock.h"
#include "term/link/link.h"
#include "term/view/renderer.h"
#include "term/input/terminal_answers.h"
#include "term/view/view_config.h"

namespace term {

class TerminalMachine final : public pc::Machine, private ReplyListener {
 public:
  // How long the start-up questions may take in all, going out and their
  // answers coming back; the answer to the last one asked ends the wait.
  static constexpr unsigned kAnswerWaitMs = 300;
  // A run the caller hung up on ends with the code a shell gives a process
  // that SIGHUP ended; so do a caller's time running out and too long idle.
  static constexpr int kHangUpExitCode = 129;

  TerminalMachine(Link& link, const ViewRequest& request, pc::FileSystem& files, LimitWatch& limits = NoLimits(),
                  LineClock& clock = SystemLineClock());
  // Draws the last frame and gives the terminal back, the last screen on show.
  ~TerminalMachine() override;

  void Beep() override;
  void WaitMs(unsigned ms) override;

  // What start-up found, for the sysop's log: the view decided, what the
  // terminal answered, and the size it is drawn for.
  const ViewConfig& View() const { return renderer_->Config(); }
  const TerminalAnswers& Answers() const { return answers_.Answers(); }
  TerminalSize Size() const { return size_; }
  // The character set the glyphs go out in, and why, as decided at start;
  // term::CharsetReason (view_decision.h) puts the two in words for the log.
  GlyphEncoding Encoding() const { return View().encoding; }
  CharsetSource EncodingSource() const { return View().charset_source; }

 protected:
  void PumpInput(bool block) override;
  void PumpInputBeforePalettePass(unsigned pass_ms) override;
  void DacWritten(std::uint16_t changed_text_colours) override;

 private:
  // Ends the run here, at a wait of the program's, when the caller is gone or
  // past a limit; shows a limit's warning when it is due.
  void CheckEnd();
  [[noreturn]] void EndWithNotice(std::string_view text);
  // One line for the caller on the terminal's bottom row, outside the PC's
  // screen; after a warning the cursor goes back where it was.
  void ShowNotice(std::string_view text);
  void ShowNoticeNow(std::string_view text, bool cursor_back);
  void OnReply(std::string_view unit) override;
  // Asks the start-up questions answers_ was made for, and takes their answers.
  void AskTerminal();

  // Looks at what the line noticed: a resize or a continue after a stop
  // invalidates the view.
  void TakeLineEvents();
  // Builds the next frame when the last one has gone out; then sends.
  void Draw();
  void ChooseViewport();
  void UpdateRestoreSequence(int column, int row, bool after_whole_frame = false);
  // Sends bytes through the link outside a frame (the start-up questions, a
  // notice), waiting for room at most wait_ms; false if not all went out.
  bool WriteNow(std::string_view bytes, unsigned wait_ms);
  // Sends pending output without waiting; false once the line is gone.
  void SendPending();
  // Waits up to timeout_ms (-1: without end) for input or for room for
  // pending output, and takes what came.
  void AwaitLine(int timeout_ms);
  // How many bytes the line may give now without a key being lost.
  std::size_t ReadRoom() const;
  void ReadInput();
  void HangUp();
  // Decodes what came, and moves keys into the BIOS buffer while it has room.
  void DeliverKeys();
  int PollTimeout(int limit_ms);
  // The program's timed waits whose frames send nothing are owed rather than
  // slept: it goes on at once, and the line's clock catches up in one wait
  // at the next moment anyone could tell the difference (see WaitMs).
  bool NothingToDraw() const;
  // Whether a pass's frame from `from` would follow the last one too closely to be seen.
  bool FrameTooSoon(std::uint64_t from, unsigned ms) const;
  // The last frame went out whole, nothing since calls for a whole new one,
  // and the rows on show are the ones it drew.
  bool LastFrameStands() const;
  // The screen as a frame would take it now, with the rows written since the last.
  ScreenView ScreenSoFar() const;
  void CatchUp();
  // Takes the line's keys and ends until the deadline, as a timed wait does.
  void WaitUntil(std::uint64_t deadline_ms);

  Link* link_;
  LimitWatch* limits_;
  LineClock* clock_;
  bool ended_on_notice_ = false;
  AnswerReader answers_;
  std::optional<TerminalRenderer> renderer_;
  // The frame on its way out: bytes from pending_begin_ to the buffer's end
  // still to go. While it drains no new frame is built: later changes merge
  // into the next one, so a slow line shows fewer steps, never a late screen.
  std::array<char, TerminalRenderer::kWorstFrameBytes> frame_storage_{};
  NoSink no_sink_;
  AppendBuffer frame_;
  std::size_t pending_begin_ = 0;
  // A frame was due while the last one drained: it goes out once there is room.
  bool frame_owed_ = false;
  TerminalSize size_{};
  bool too_small_ = false;
  // Whether the too-small notice for size_ is on show.
  bool notice_shown_ = false;
  // Where the restore sequence leaves the cursor; 0 before the first frame.
  int restore_column_ = 0;
  int restore_row_ = 0;
  // Its queue holds the keys typed ahead of the BIOS buffer's 15: a paste
  // into a field loses nothing, and the decoder never stops, so a Ctrl-C is
  // always seen.
  KeyDecoder decoder_;
  bool hung_up_ = false;
  // A resize or a continue: the terminal must be drawn again even while the
  // program only waits for a key.
  bool view_lost_ = false;
  // Where the program's clock stands ahead of the line's; 0 while in step.
  std::uint64_t owed_until_ms_ = 0;
  // Where it stands behind the line's, after a look between palette passes
  // answered late: the moment of that look, until the pass's wait.
  std::optional<std::uint64_t> behind_at_ms_;
  // When the last frame that sent anything was built.
  std::optional<std::uint64_t> frame_sent_at_ms_;
  // When a poll last found nothing to read and no signal; kNotQuiet after
  // anything else.
  static constexpr std::uint64_t kNotQuiet = ~std::uint64_t{0};
  std::uint64_t quiet_at_ms_ = kNotQuiet;
};

}  // namespace term
