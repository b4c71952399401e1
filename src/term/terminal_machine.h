// The PC viewed and driven through a POSIX terminal: raw keyboard input decoded
// to PC key codes, text memory drawn with its code page 437 glyphs in the colours
// the DAC holds at that moment, and the terminal restored on every way out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "term/append_buffer.h"
#include "term/key_decoder.h"
#include "pc/machine.h"
#include "pc/posix_file_system.h"
#include "term/tty_link.h"
#include "term/renderer.h"

namespace term {

class TerminalMachine final : public pc::Machine {
 public:
  // Takes over the terminal on standard input and output.
  TerminalMachine();
  // Gives the terminal back as it was, the last screen left on display.
  ~TerminalMachine() override;

  // False when standard input or output is not a terminal; the terminal has
  // then not been touched.
  bool Ready() const { return ready_; }

  void Present() override;
  void Beep() override;
  void WaitMs(unsigned ms) override;

 protected:
  void PumpInput(bool block) override;

 private:
  // Sends frames to standard output.
  class OutputSink final : public ByteSink {
   public:
    void Send(std::string_view bytes) override;
  };

  // Looks at what the signal handlers noted: a resize or a continue after a
  // stop invalidates the view. True when the view must be drawn again.
  bool TakeTerminalEvents();
  // Brings the terminal up to date: the screen, or the too-small notice.
  void Draw();
  void UpdateRestoreSequence(int column, int row);
  // Waits up to timeout_ms (-1: without end) for input and hands what came to
  // the decoder; returns early on a signal.
  void AwaitInput(int timeout_ms);
  void ReadInput();
  void CloseInput();
  // Moves decoded keys into the BIOS buffer while it has room.
  void DeliverKeys();
  // The decoder's ESC wait in poll() form, capped at limit_ms (-1: no cap).
  int PollTimeout(int limit_ms);

  static constexpr int kInputFd = 0;
  static constexpr int kOutputFd = 1;

  pc::PosixFileSystem files_;
  bool ready_ = false;
  std::optional<TerminalSession> session_;
  TerminalRenderer renderer_;
  OutputSink sink_;
  std::array<char, TerminalRenderer::kWorstFrameBytes> frame_storage_{};
  AppendBuffer frame_;
  TerminalSize size_{};
  // Whether the too-small notice for size_ is on show.
  bool notice_shown_ = false;
  int notice_lines_ = 0;
  // Where the restore sequence leaves the cursor; 0 before the first frame.
  int restore_column_ = 0;
  int restore_row_ = 0;
  KeyDecoder decoder_;
  // Keys typed ahead of the BIOS buffer's 15: a paste into a field loses
  // nothing, and the decoder never stops, so a Ctrl-C is always seen.
  pc::KeyRing<256> typed_ahead_;
  // The terminal hung up: no more input will come.
  bool input_closed_ = false;
};

}  // namespace term
