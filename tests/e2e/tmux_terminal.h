// Drives the real program inside a real terminal emulator: a detached tmux
// session of exactly 80x25 on its own server socket. Keys go in with send-keys;
// the screen comes back with capture-pane, colours included.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
  int red = -1, green = -1, blue = -1;  // -1: the terminal's default colour
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Cell {
  std::string glyph;  // UTF-8
  Rgb foreground;
  Rgb background;
};

// One capture of the pane: 25 rows of 80 cells.
class Screen {
 public:
  static Screen Parse(const std::string& captured_with_escapes);
  std::string Row(int row) const;  // 1-based, glyphs joined
  std::string Text(int column, int row, int cells) const;
  const Cell& At(int column, int row) const;
  bool Contains(const std::string& text) const;
  std::string Dump() const;

 private:
  std::vector<std::vector<Cell>> rows_;
};

class TmuxTerminal {
 public:
  // Starts a shell in `directory` with the given environment assignments.
  TmuxTerminal(const std::string& directory, const std::vector<std::string>& environment);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // Types a shell command line and Enter.
  void Run(const std::string& command_line);
  void SendKeys(const std::vector<std::string>& tmux_key_names);
  void SendText(const std::string& literal);
  Screen Capture();
  // Waits until the screen shows the text; the last capture on time-out.
  std::optional<Screen> WaitFor(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(15));
  struct Cursor {
    int column, row;
    bool visible;
  };
  Cursor CursorState();

  static bool Available();

 private:
  std::string Tmux(const std::string& arguments);
  std::string socket_;
};

}  // namespace e2e
