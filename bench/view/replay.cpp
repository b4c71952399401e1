/*
 * Measures what drawing the recorded frames costs, once through our renderer and once through
 * ncurses. Each repetition opens a new pipe and starts the view afresh, then draws the frames in
 * order, reading the CPU clock around each one and emptying the pipe after it. Byte counts and
 * mean times are gathered by frame index, so the two results can be compared frame by frame.
 */
#include "replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string_view>

// Must come before the curses header, which declares cchar_t, setcchar and mvwadd_wch only when
// wide characters are asked for.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include "pc/cp437_table.h"
#include "term/view/append_buffer.h"
#include "term/view/colour_strategy.h"
#include "term/view/renderer.h"
#include "term/view/view_config.h"

namespace view_bench {

namespace {

// Counts only time this thread spends on the processor, so waiting and other processes stay out of
// the figures. 2 s and 500000 ns give 2000500.
double CpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Both views write into a pipe like this one, so both pay the same system call;
// the bytes are read back after each frame, outside the timing.
class Pipe {
 public:
  Pipe() {
    if (pipe2(ends_.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // One thread both writes and drains, and drains only after a whole frame, so a frame has to
    // fit in the pipe: a write to a full one would wait for a reader that never comes.
    fcntl(ends_[1], F_SETPIPE_SZ, 1 << 20);
    // Lets Drain stop at an empty pipe, where a blocking read would wait forever.
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int WriteEnd() const { return ends_[1]; }
  // The write end now belongs to a FILE that closes it.
  void GiveAwayWriteEnd() { ends_[1] = -1; }
  std::size_t Drain() {
    std::array<char, 65536> chunk{};
    std::size_t total = 0;
    for (;;) {
      const ssize_t got = read(ends_[0], chunk.data(), chunk.size());
      if (got <= 0) return total;
      total += static_cast<std::size_t>(got);
    }
  }

 private:
  std::array<int, 2> ends_{-1, -1};
};

class PipeSink final : public term::ByteSink {
 public:
  explicit PipeSink(int descriptor) : descriptor_(descriptor) {}
  // A write may take only part of the bytes, so the rest is offered again until none is left.
  void Send(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t put = write(descriptor_, bytes.data(), bytes.size());
      if (put <= 0) throw std::runtime_error("write");
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
  }

 private:
  int descriptor_;
};


void AddRun(Costs& costs, std::size_t frame, std::size_t bytes, double cpu_us, int repetitions) {
  costs[frame].bytes = bytes;  // the same every repetition
  // Each repetition adds its share of the mean: 30, 60 and 90 us over three repetitions add 10, 20
  // and 30, giving 60.
  costs[frame].cpu_us += cpu_us / repetitions;
}

// --- ncurses

// The PC's colour n is the terminal's ANSI colour kAnsiOf[n]: blue is 4, brown is yellow.
constexpr std::array<short, 16> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Bits 0-3 are the foreground and bits 4-6 the background; the blink bit is left out. The 1 skips
// pair 0, which curses keeps for its default colours. Attribute 1Fh gives 1 + 15 + 16 = 32, and
// the range is 1 to 128.
short PairOf(std::uint8_t attribute) {
  return static_cast<short>(1 + (attribute & 0x0F) + 16 * ((attribute >> 4) & 0x07));
}

void InitPairs() {
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      init_pair(PairOf(static_cast<std::uint8_t>(foreground | background << 4)), kAnsiOf[foreground],
                kAnsiOf[background]);
    }
  }
}

// curses takes colour channels from 0 to 1000: 255 becomes 1000, and 205 becomes 803, rounded
// down.
short Thousandths(std::uint8_t eight_bits) { return static_cast<short>(eight_bits * 1000 / 255); }

// Bit n of the mask stands for PC colour n, so 0002h redefines only blue, which is the terminal's
// colour 4.
void SetColours(const pc::DacTable& dac, std::uint16_t colours) {
  for (std::uint8_t colour = 0; colour < 16; ++colour) {
    if ((colours >> colour & 1) == 0) continue;
    const term::Rgb8 rgb = pc::TextColourRgb(dac, colour);
    init_color(kAnsiOf[colour], Thousandths(rgb.red), Thousandths(rgb.green), Thousandths(rgb.blue));
  }
}

void PutCells(const Frame& frame) {
  for (int row = 1; row <= pc::kRows; ++row) {
    const pc::RowChange change = frame.changed[static_cast<std::size_t>(row - 1)];
    // Columns count from 1, so a first column of 0 marks a row without changes.
    if (change.first == 0) continue;
    for (int column = change.first; column <= change.last; ++column) {
      const std::size_t at = pc::CellOffset(column, row);
      const std::uint8_t attribute = frame.text[at + 1];
      const std::array<wchar_t, 2> glyph = {static_cast<wchar_t>(pc::kCp437Glyph[frame.text[at]]), L'\0'};
      cchar_t cell{};
      // Blink travels as a curses attribute because the pair number does not hold it.
      setcchar(&cell, glyph.data(), (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL, PairOf(attribute), nullptr);
      // The bottom-right cell is stored although the cursor cannot move past it.
      mvwadd_wch(stdscr, row - 1, column - 1, &cell);
    }
  }
}

void ShowNcursesFrame(const Frame& frame) {
  if (frame.dac_changed != 0) SetColours(frame.dac, frame.dac_changed);
  PutCells(frame);
  // With the cursor hidden, curses may leave it wherever drawing ended and need not send a move.
  leaveok(stdscr, frame.cursor_hidden ? TRUE : FALSE);
  curs_set(frame.cursor_hidden ? 0 : 1);
  // Has to follow PutCells, since adding cells moves the window's cursor. curses counts rows and
  // columns from 0.
  if (!frame.cursor_hidden) wmove(stdscr, frame.cursor_row - 1, frame.cursor_column - 1);
  wrefresh(stdscr);
}

void ReplayNcursesOnce(const std::vector<Frame>& frames, Costs& costs, int repetitions) {
  Pipe pipe;
  FILE* out = fdopen(pipe.WriteEnd(), "w");
  // From here fclose closes the descriptor; the pipe's destructor must not close it a second time.
  pipe.GiveAwayWriteEnd();
  FILE* in = std::fopen("/dev/null", "r");
  SCREEN* screen = newterm("xterm-256color", out, in);
  if (screen == nullptr) throw std::runtime_error("newterm");
  set_term(screen);
  start_color();
  if (!can_change_color()) throw std::runtime_error("xterm-256color cannot change colours");
  InitPairs();
  SetColours(frames.front().dac, 0xFFFF);
  // Loading the terminal description is start-up, not drawing: its bytes
  // count in the first frame, its time does not.
  double frame_start = CpuMicroseconds();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ShowNcursesFrame(frames[i]);
    const double done = CpuMicroseconds();
    AddRun(costs, i, pipe.Drain(), done - frame_start, repetitions);
    // Restarted after the drain, so reading the bytes back is not charged to the next frame.
    frame_start = CpuMicroseconds();
  }
  // What endwin sends is not drained and counts in no frame. The screen uses both streams, so they
  // are closed after it is deleted.
  endwin();
  delscreen(screen);
  std::fclose(out);
  std::fclose(in);
}

}  // namespace

Costs ReplayOurs(const std::vector<Frame>& frames, const term::ViewConfig& config, int repetitions) {
  Costs costs(frames.size());
  static std::array<char, term::TerminalRenderer::kWorstFrameBytes> storage;
  for (int repetition = 0; repetition < repetitions; ++repetition) {
    Pipe pipe;
    PipeSink sink(pipe.WriteEnd());
    term::AppendBuffer out(storage, sink);
    // Built before the clock is first read, so its construction is not timed. Frames must not be
    // empty here.
    term::TerminalRenderer renderer(config, frames.front().dac);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const Frame& frame = frames[i];
      const double started = CpuMicroseconds();
      if (frame.dac_changed != 0) renderer.DacChanged(frame.dac, frame.dac_changed);
      renderer.Render({frame.text, frame.changed, frame.cursor_column, frame.cursor_row, frame.cursor_hidden}, out);
      out.Flush();
      const double done = CpuMicroseconds();
      AddRun(costs, i, pipe.Drain(), done - started, repetitions);
    }
  }
  return costs;
}

Costs ReplayNcurses(const std::vector<Frame>& frames, int repetitions) {
  // Set before newterm reads them. A pipe has no window size to ask for, so LINES and COLUMNS give
  // the PC's 25 by 80 screen.
  setenv("TERM", "xterm-256color", 1);
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  // ncurses encodes wide characters by the current locale, so this has to precede newterm for the
  // glyphs to go out as UTF-8. The locale and the environment stay changed after the call.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) throw std::runtime_error("no C.UTF-8 locale");
  Costs costs(frames.size());
  for (int repetition = 0; repetition < repetitions; ++repetition) ReplayNcursesOnce(frames, costs, repetitions);
  return costs;
}

}  // namespace view_bench
