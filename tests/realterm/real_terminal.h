// A real terminal running the program, seen and typed at from outside as a
// person would: screenshots of what it shows, keys pressed on it. Each kind
// of terminal (X terminals on a virtual display, xterm.js in a browser) starts
// the same script inside itself (run-in-terminal.sh), which shows the
// terminal's own colours before and after the program.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "realterm/image.h"

namespace realterm {

enum class Key { kSpace, kDown, kEnter, kEscape };

// A cell as a terminal's own buffer holds it, where the terminal lets that be read.
struct BufferCell {
  std::string text;  // UTF-8
  // 'r' a 24-bit colour (value 0xRRGGBB), 'p' a palette index, 'd' the default.
  char foreground_kind = 'd', background_kind = 'd';
  unsigned foreground = 0, background = 0;
};
using BufferRow = std::vector<BufferCell>;

// What to run, and where: the program with its options, in `directory`
// (which also holds the files through which the script and the test talk).
struct Session {
  std::string directory;
  std::vector<std::string> program;
  std::vector<std::string> environment;  // NAME=VALUE, for the terminal and the program
};

class RealTerminal {
 public:
  virtual ~RealTerminal() = default;
  // The terminal's text area as it is on show now.
  virtual Image Screenshot() = 0;
  virtual void Press(Key key) = 0;
  virtual void Type(const std::string& text) = 0;
  // Each picture the terminal shows from now on, in order, handed to `done`
  // until it says so or `limit` has passed: as fast as screenshots come, or,
  // where the terminal can tell, every frame it paints. For watching a fade.
  virtual void Watch(const std::function<bool(const Image&)>& done, std::chrono::milliseconds limit);
  // The terminal's own record of its cells, where it can be read; else empty.
  virtual std::vector<BufferRow> Buffer() { return {}; }
  // Something to show when a check fails: the terminal's own messages.
  virtual std::string Log() const { return {}; }
};

// The terminals the tests know, by name: xterm, mlterm, kitty, alacritty, xterm.js.
std::vector<std::string> KnownTerminals();
// Why `name` cannot run here (a missing program or package), or nothing.
std::optional<std::string> MissingForTerminal(const std::string& name);
// Starts `name` on the session; throws when it does not come up.
std::unique_ptr<RealTerminal> StartTerminal(const std::string& name, const Session& session);

// The script a terminal runs, and the browser host, in the source tree.
std::string HarnessFile(const std::string& name);

}  // namespace realterm
