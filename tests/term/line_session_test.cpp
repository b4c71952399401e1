/*
 * Runs the terminal session and its size and write helpers against real kernel pseudo-terminals
 * and pipes. The code under test gets the slave end as its terminal, and the master end shows what
 * it wrote. A session puts the terminal back when it is destroyed, so inner braces bound its life
 * and the bytes are read after them. Signals are raised for real in the test's own process, except
 * the one that must end it, which goes to a forked child.
 */
#include "term/link/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace {

// A pseudo-terminal pair, closed at the end.
struct Pty {
  explicit Pty(unsigned short columns = 80, unsigned short rows = 25) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    ok = openpty(&master, &slave, nullptr, nullptr, &size) == 0;
  }
  ~Pty() {
    if (ok) {
      close(master);
      close(slave);
    }
  }
  // Everything the slave side has written so far.
  std::string ReadMaster() const {
    std::string bytes;
    pollfd readable{master, POLLIN, 0};
    // The slave stays open here, so a bare read would block once the bytes run out; 50 ms of
    // silence counts as the end.
    while (poll(&readable, 1, 50) > 0) {
      char chunk[4096];
      const ssize_t got = read(master, chunk, sizeof chunk);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }
  termios Modes() const {
    termios modes{};
    tcgetattr(slave, &modes);
    return modes;
  }
  int master = -1;
  int slave = -1;
  bool ok = false;
};

TEST(TerminalIoTest, SizeComesFromTheTerminalOrNotAtAllWhenItCannotTell) {
  {
    Pty pty(100, 30);
    ASSERT_TRUE(pty.ok);
    const std::optional<term::TerminalSize> size = term::ReadTerminalSize(pty.slave);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->columns, 100);
    EXPECT_EQ(size->rows, 30);
  }
  {
    // A serial line that reports no size at all.
    Pty pty(0, 0);
    ASSERT_TRUE(pty.ok);
    EXPECT_FALSE(term::ReadTerminalSize(pty.slave).has_value());
  }
  // A pipe has no window size to ask for, so the query itself fails, unlike the 0 by 0 terminal
  // above.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_FALSE(term::ReadTerminalSize(pipe_ends[1]).has_value());
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

TEST(TerminalIoTest, WriteAllGetsEveryByteThroughAFullNonBlockingPipe) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  // The write end alone is non-blocking; the reader still sleeps in read until bytes come.
  fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK);
  // Far more than a pipe holds, so writes come back partial and with EAGAIN.
  std::string sent(1 << 20, '\0');
  // The pattern repeats every 251 bytes, which divides neither 1000 nor 4096, so a lost or doubled
  // block shifts what follows: 4096 bytes lost would put it out of step by 80.
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 % 251);
  std::string received;
  // Must run beside WriteAll: with nobody draining the pipe, it would stay full and the write
  // could not finish.
  std::thread reader([&] {
    char chunk[1000];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<std::size_t>(got));
  });
  EXPECT_TRUE(term::WriteAll(pipe_ends[1], sent));
  // Closing the last write end makes read return 0 and ends the reader's loop; joining first would
  // hang.
  close(pipe_ends[1]);
  reader.join();
  close(pipe_ends[0]);
  EXPECT_EQ(received.size(), sent.size());
  // Compared as a bool, so a mismatch does not print two megabyte strings.
  EXPECT_TRUE(received == sent);
}

TEST(TerminalIoTest, WriteAllReportsATerminalThatIsGone) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[0]);
  // By default, writing to a pipe with no reader kills the process; ignored, the signal gives way
  // to an EPIPE error that WriteAll can report.
  signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(term::WriteAll(pipe_ends[1], "lost"));
  signal(SIGPIPE, SIG_DFL);
  close(pipe_ends[1]);
}

TEST(TerminalIoTest, SessionTakesRawModeAndGivesTheModesBackWithTheRestoreSequence) {
  Pty pty;
  ASSERT_TRUE(pty.ok);
  const termios before = pty.Modes();
  {
    term::TerminalSession session(pty.slave, pty.slave);
    ASSERT_TRUE(session.Active());
    const termios raw = pty.Modes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    // VMIN 1 with VTIME 0: a blocking read waits for one byte, with no timer.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    session.SetRestoreSequence("first");
    session.SetRestoreSequence("\x1b[0m\x1b[11;1H\x1b[?25h");
  }
  const termios after = pty.Modes();
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // Only the last sequence set goes out, once.
  const std::string restored = pty.ReadMaster();
  EXPECT_EQ(restored, "\x1b[0m\x1b[11;1H\x1b[?25h");
}

struct RestorePlaceCase {
  int column;
  int row;
  // The bytes expected for the place, row before column, with ones left out: column 5, row 11
  // gives "[11;5H" after the escape, and column 1, row 7 gives just "[7H".
  std::string move;
};

// The cursor's place is kept as two numbers and formatted only on the way out.
const RestorePlaceCase kRestorePlaces[] = {
    {5, 11, "\x1b[11;5H"},
    {1, 1, "\x1b[H"},
    {1, 7, "\x1b[7H"},
    {80, 24, "\x1b[24;80H"},
    {0, 0, ""},  // no move: the last frame left the cursor where it belongs
};

TEST(TerminalIoTest, TheRestoreGoesOutAsItsPartsAroundTheCursorsLastPlace) {
  for (const RestorePlaceCase& c : kRestorePlaces) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    Pty pty;
    ASSERT_TRUE(pty.ok);
    {
      term::TerminalSession session(pty.slave, pty.slave);
      // An earlier place for the later call to replace; in the 0,0 case it shows that zeros cancel
      // a move already set.
      session.SetRestoreCursor(30, 3);
      session.SetRestoreSequence("\x1b[0m", "\x1b[?25h");
      // A typed key moves the place and leaves the parts as they are.
      session.SetRestoreCursor(c.column, c.row);
    }
    EXPECT_EQ(pty.ReadMaster(), "\x1b[0m" + c.move + "\x1b[?25h");
  }
}

TEST(TerminalIoTest, AnEndingSignalFormatsTheCursorsPlaceItself) {
  for (const RestorePlaceCase& c : kRestorePlaces) {
    SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row));
    Pty pty;
    ASSERT_TRUE(pty.ok);
    // The session lives in the child, so the signal ends that process and not the test run. The
    // parent's own descriptors keep the pair open for reading afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      term::TerminalSession session(pty.slave, pty.slave);
      session.SetRestoreSequence("\x1b[0m\x1b]104\x1b\\", "\x1b[?7h\x1b[?25h");
      session.SetRestoreCursor(c.column, c.row);
      raise(SIGTERM);
      // Were it reached, the status would be a plain exit with 3, and no destructor would run to
      // write the restore in the handler's place.
      _exit(3);  // not reached: the handler ends the process by the signal
    }
    int status = 0;
    // Once the child is reaped, all it wrote is already waiting at the master.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_EQ(pty.ReadMaster(), "\x1b[0m\x1b]104\x1b\\" + c.move + "\x1b[?7h\x1b[?25h");
  }
}

// Looks without waiting and without consuming the byte, so it can be asked repeatedly.
bool Readable(int fd) {
  pollfd readable{fd, POLLIN, 0};
  return poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) != 0;
}

TEST(TerminalIoTest, TheWakePipeIsReadOnlyOnceAHandlerHasWrittenToIt) {
  Pty pty;
  ASSERT_TRUE(pty.ok);
  term::TerminalSession session(pty.slave, pty.slave);
  const int wake = session.WakeDescriptor();
  ASSERT_GE(wake, 0);
  // A second way into the same pipe, to see whether a look at the flags reads it.
  const int into_pipe = open(("/proc/self/fd/" + std::to_string(wake)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(into_pipe, 0);
  ASSERT_EQ(write(into_pipe, "x", 1), 1);
  for (int look = 0; look < 3; ++look) EXPECT_FALSE(session.TakeHungUp());
  EXPECT_TRUE(Readable(wake)) << "the pipe was read though no handler had run";
  // A signal raised in the calling thread is handled before raise returns, so no wait is needed.
  raise(SIGWINCH);
  EXPECT_TRUE(Readable(wake));
  // Asking for one flag empties the pipe for all of them, yet the resize stays noted until it is
  // taken below.
  EXPECT_FALSE(session.TakeHungUp());
  EXPECT_FALSE(Readable(wake)) << "a handler's byte was left to wake every poll";
  EXPECT_TRUE(session.TakeResized());
  raise(SIGHUP);
  EXPECT_TRUE(session.TakeHungUp());
  EXPECT_FALSE(Readable(wake));
  EXPECT_FALSE(session.TakeHungUp());
  close(into_pipe);
}

TEST(TerminalIoTest, ResizeAndContinueAreNotedByFlagsTakenOnce) {
  Pty pty;
  ASSERT_TRUE(pty.ok);
  term::TerminalSession session(pty.slave, pty.slave);
  ASSERT_TRUE(session.Active());
  EXPECT_FALSE(session.TakeResized());
  raise(SIGWINCH);
  EXPECT_TRUE(session.TakeResized());
  EXPECT_FALSE(session.TakeResized());
  EXPECT_FALSE(session.TakeContinued());
  raise(SIGCONT);
  EXPECT_TRUE(session.TakeContinued());
  EXPECT_FALSE(session.TakeContinued());
}

TEST(TerminalIoTest, SessionOnSomethingThatIsNotATerminalTouchesNothing) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  {
    term::TerminalSession session(pipe_ends[0], pipe_ends[1]);
    EXPECT_FALSE(session.Active());
  }
  // With the last writer closed, an empty pipe reads as 0 instead of blocking; a stray byte would
  // read as 1.
  close(pipe_ends[1]);
  char byte = 0;
  EXPECT_EQ(read(pipe_ends[0], &byte, 1), 0) << "nothing may be written";
  close(pipe_ends[0]);
}

}  // namespace
