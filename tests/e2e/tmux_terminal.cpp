/*
 * Runs a shell inside a detached tmux server, feeds it keystrokes and turns captures of its pane
 * into coloured cells that tests can query. Each operation on a terminal becomes one tmux command
 * line run through popen and addressed to that object's own socket. Input calls do not wait for
 * the program to react, so a test has to poll with WaitFor before it relies on the screen. A
 * capture passes through Parse, which carries the colour state along and fills up a fixed grid;
 * lookups then count columns and rows from 1.
 */
#include "e2e/tmux_terminal.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/time_limits.h"

namespace e2e {

namespace {

// Inside single quotes the shell expands nothing. An embedded quote closes the string, adds an
// escaped quote and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Reads to end of file before pclose waits for the child. The exit status is not looked at, so
// callers learn of a failing command only from its output.
std::string Execute(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::array<char, 4096> buffer{};
  std::size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  ::pclose(pipe);
  return output;
}

// xterm's 256 colours as RGB, for captures that report an indexed colour.
Rgb Xterm256(int index) {
  static constexpr std::array<int, 6> kCube = {0, 95, 135, 175, 215, 255};
  static constexpr std::array<Rgb, 16> kBasic = {{{0, 0, 0}, {205, 0, 0}, {0, 205, 0}, {205, 205, 0},
                                                   {0, 0, 238}, {205, 0, 205}, {0, 205, 205}, {229, 229, 229},
                                                   {127, 127, 127}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
                                                   {92, 92, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}}};
  if (index < 16) return kBasic[static_cast<std::size_t>(index)];
  if (index < 232) {
    // Blue varies fastest, then green, then red: index 208 gives i = 192, levels 5, 2 and 0, and
    // so the colour 255, 135, 0.
    const int i = index - 16;
    return {kCube[static_cast<std::size_t>(i / 36)], kCube[static_cast<std::size_t>(i / 6 % 6)],
            kCube[static_cast<std::size_t>(i % 6)]};
  }
  // The 24 greys rise in steps of ten, from 8 at index 232 to 238 at index 255.
  const int grey = 8 + 10 * (index - 232);
  return {grey, grey, grey};
}

struct SgrState {
  Rgb foreground, background;
};

// Works from left to right on top of the current state, so 0;31 resets and then sets red. Codes
// without a branch, such as bold, change nothing.
void ApplySgr(const std::vector<int>& params, SgrState& state) {
  if (params.empty()) {
    state = {};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      state = {};
    } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      Rgb colour;
      // 38;2;r;g;b takes four further parameters and 38;5;n two. Skipping them keeps a component
      // such as 31 from being read as a colour code.
      if (params[i + 1] == 2 && i + 4 < params.size()) {
        colour = {params[i + 2], params[i + 3], params[i + 4]};
        i += 4;
      } else if (params[i + 1] == 5 && i + 2 < params.size()) {
        colour = Xterm256(params[i + 2]);
        i += 2;
      }
      (p == 38 ? state.foreground : state.background) = colour;
    } else if (p >= 30 && p <= 37) {
      state.foreground = Xterm256(p - 30);
    } else if (p >= 90 && p <= 97) {
      state.foreground = Xterm256(p - 90 + 8);
    } else if (p >= 40 && p <= 47) {
      state.background = Xterm256(p - 40);
    } else if (p >= 100 && p <= 107) {
      state.background = Xterm256(p - 100 + 8);
    } else if (p == 39) {
      state.foreground = {};
    } else if (p == 49) {
      state.background = {};
    }
  }
}

// Keeps socket names apart when one process opens several terminals; the process id does so
// between processes.
std::atomic<int> session_counter{0};

}  // namespace

Screen Screen::Parse(const std::string& captured) {
  Screen screen;
  std::istringstream lines(captured);
  std::string line;
  // Declared outside the loop because a colour stays in force across line ends until another
  // escape changes it.
  SgrState state;
  while (std::getline(lines, line) && screen.rows_.size() < 25) {
    std::vector<Cell> row;
    for (std::size_t i = 0; i < line.size();) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (byte == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
        std::size_t j = i + 2;
        std::vector<int> params;
        // -1 means no digit yet, so an empty parameter counts as 0: ";31" gives {0, 31}, while a
        // bare ESC[m leaves the list empty.
        int value = -1;
        while (j < line.size() && (std::isdigit(static_cast<unsigned char>(line[j])) || line[j] == ';')) {
          if (line[j] == ';') {
            params.push_back(value < 0 ? 0 : value);
            value = -1;
          } else {
            value = (value < 0 ? 0 : value * 10) + (line[j] - '0');
          }
          ++j;
        }
        if (value >= 0 || !params.empty()) params.push_back(value < 0 ? 0 : value);
        if (j < line.size() && line[j] == 'm') ApplySgr(params, state);
        i = j + 1;
        continue;
      }
      // The lead byte tells how long the UTF-8 character is: 0xE2, which starts the box-drawing
      // characters, means three bytes. Each character fills one cell.
      const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      row.push_back(Cell{line.substr(i, length), state.foreground, state.background});
      i += length;
    }
    while (row.size() < 80) row.push_back(Cell{" ", state.foreground, state.background});
    screen.rows_.push_back(std::move(row));
  }
  while (screen.rows_.size() < 25) screen.rows_.emplace_back(80, Cell{" ", {}, {}});
  return screen;
}

std::string Screen::Row(int row) const {
  std::string text;
  for (const Cell& cell : rows_.at(static_cast<std::size_t>(row - 1))) text += cell.glyph;
  return text;
}

// Counts cells, not bytes, and stops at the right edge: 10 cells from column 75 give six glyphs.
std::string Screen::Text(int column, int row, int cells) const {
  std::string text;
  for (int i = 0; i < cells && column + i <= 80; ++i) text += At(column + i, row).glyph;
  return text;
}

const Cell& Screen::At(int column, int row) const {
  return rows_.at(static_cast<std::size_t>(row - 1)).at(static_cast<std::size_t>(column - 1));
}

// Searches each row by itself, so text that wraps onto the next row is not found.
bool Screen::Contains(const std::string& text) const {
  for (int row = 1; row <= 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string Screen::Dump() const {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += Row(row) + "\n";
  return text;
}

bool TmuxTerminal::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// The directory is quoted twice, for the shell in the pane and for the one popen starts.
TmuxTerminal::TmuxTerminal(const std::string& directory, const std::vector<std::string>& environment)
    : socket_("plv-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(session_counter++)) {
  std::string env;
  for (const std::string& assignment : environment) env += " -e " + Quote(assignment);
  // A plain shell with a fixed prompt, so what the program leaves behind is easy to read.
  Tmux("new-session -d -x 80 -y 25 -s main" + env + " " + Quote("cd " + Quote(directory) + " && PS1='$ ' exec sh"));
  // A status line would take one of the 25 rows from the pane.
  Tmux("set-option -g status off");
}

TmuxTerminal::~TmuxTerminal() { Tmux("kill-server"); }

// The private socket and the empty configuration keep the user's own tmux out of it. Quoting the
// arguments is up to the caller.
std::string TmuxTerminal::Tmux(const std::string& arguments) {
  // tmux prints the pane's characters as UTF-8 only to a client in a UTF-8 locale.
  return Execute("LC_ALL=C.UTF-8 tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>&1");
}

void TmuxTerminal::Run(const std::string& command_line) {
  SendText(command_line);
  SendKeys({"Enter"});
}

void TmuxTerminal::SendKeys(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    Tmux("send-keys -t main " + name);
    // Separate keystrokes as a typist would: a lone Escape must not run into the next key.
    std::this_thread::sleep_for(std::chrono::milliseconds(name == "Escape" ? 150 : 20));
  }
}

// With -l tmux types the letters of a word like Enter instead of pressing that key.
void TmuxTerminal::SendText(const std::string& literal) { Tmux("send-keys -t main -l " + Quote(literal)); }

Screen TmuxTerminal::Capture() { return Screen::Parse(Tmux("capture-pane -p -e -N -t main")); }

// Captures before it looks at the clock, so even a zero limit gets one look at the screen. Returns
// nullopt once the scaled limit has passed.
std::optional<Screen> TmuxTerminal::WaitFor(const std::string& text, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + testing_support::Scaled(limit);
  for (;;) {
    Screen screen = Capture();
    if (screen.Contains(text)) return screen;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// tmux counts from 0, so "0 0 1" becomes column 1, row 1, visible.
TmuxTerminal::Cursor TmuxTerminal::CursorState() {
  std::istringstream values(Tmux("display-message -p -t main '#{cursor_x} #{cursor_y} #{cursor_flag}'"));
  int x = 0, y = 0, flag = 0;
  values >> x >> y >> flag;
  return {x + 1, y + 1, flag == 1};
}

}  // namespace e2e
