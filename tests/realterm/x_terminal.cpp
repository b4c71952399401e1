/*
 * Runs one of several X terminals on a display of its own and lets a test look at it and send it
 * keys. A table of recipes gives the command for each terminal; the test's script and program are
 * added to it, and the result is started with DISPLAY set to the new server. Screenshots come from
 * the display, while keys go through a separate xdotool process for each call. MissingForXTerminal
 * tells beforehand whether the tools are there, as StartXTerminal checks only the name.
 */
#include "realterm/x_terminal.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "realterm/child_process.h"
#include "realterm/x_display.h"

namespace realterm {

namespace {

// How each terminal is started at 80x25 at the display's top left, with a
// steady cursor, no scroll bar and no configuration of the user's; the
// script and the program follow its last word.
struct XTerminalRecipe {
  std::string_view name;
  std::string_view package;  // the Debian package it comes in
  // The first word is also the program looked up on the PATH to tell whether the terminal is
  // installed.
  std::vector<std::string> command;
};

// Built once and kept until the program ends, so the pointers Find returns stay valid.
const std::vector<XTerminalRecipe>& Recipes() {
  static const std::vector<XTerminalRecipe> recipes = {
      // A bitmap font of 10x20 pixels with the block elements and shades.
      {"xterm", "xterm",
       {"xterm", "-geometry", "80x25+0+0", "-fn", "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1",
        "-b", "0", "-bw", "0", "+sb", "-xrm", "XTerm*cursorBlink: false", "-e"}},
      {"mlterm", "mlterm", {"mlterm", "-g", "80x25+0+0", "--sb=false", "-w", "16", "--blink=false", "-e"}},
      {"kitty", "kitty",
       {"kitty", "--config=NONE", "-o", "initial_window_width=80c", "-o", "initial_window_height=25c", "-o",
        "remember_window_size=no", "-o", "window_padding_width=0", "-o", "cursor_blink_interval=0", "-o",
        "font_family=DejaVu Sans Mono", "-o", "font_size=12", "-o", "linux_display_server=x11"}},
      {"alacritty", "alacritty",
       {"alacritty", "--config-file", "/dev/null", "-o", "window.dimensions.columns=80", "-o",
        "window.dimensions.lines=25", "-o", "font.normal.family=DejaVu Sans Mono", "-o", "font.size=12", "-e"}},
  };
  return recipes;
}

// Null for a name that is not in the table; both callers check for it.
const XTerminalRecipe* Find(const std::string& name) {
  const auto& recipes = Recipes();
  const auto found = std::find_if(recipes.begin(), recipes.end(), [&](const auto& r) { return r.name == name; });
  return found == recipes.end() ? nullptr : &*found;
}

// xdotool's names for the keys.
std::string_view KeyName(Key key) {
  // Indexed by the numeric value of the Key, so the names have to stand in the order of its
  // enumerators, and a new key needs a name here.
  constexpr std::array<std::string_view, 4> kNames = {"space", "Down", "Return", "Escape"};
  return kNames[static_cast<std::size_t>(key)];
}

class XTerminal final : public RealTerminal {
 public:
  // The display is up before the body runs, because the terminal's environment needs its name. The
  // screen has room for the whole window: 80x25 cells of 10x20 pixels take 800x500 of its
  // 1024x768.
  XTerminal(const XTerminalRecipe& recipe, const Session& session)
      : directory_(session.directory), display_(1024, 768, session.directory) {
    Launch launch;
    // The full command reads, for example, xterm ... -e sh run-in-terminal.sh FOLDER PROGRAM
    // ARGUMENTS. The kitty recipe has no -e, as kitty takes the command straight after its
    // options.
    launch.arguments = recipe.command;
    launch.arguments.push_back("sh");
    launch.arguments.push_back(HarnessFile("run-in-terminal.sh"));
    launch.arguments.push_back(session.directory);
    launch.arguments.insert(launch.arguments.end(), session.program.begin(), session.program.end());
    launch.environment = Environment(session);
    launch.directory = session.directory;
    launch.error_log = session.directory + "/" + std::string(recipe.name) + ".log";
    terminal_ = std::make_unique<ChildProcess>(launch);
    // The minimum size passes over small windows that a terminal may open while starting. Waiting
    // here also means that no key is sent before there is a window to receive it.
    if (!display_.WaitForWindow(300, 200, std::chrono::seconds(30))) {
      throw std::runtime_error(std::string(recipe.name) + " showed no window: " + terminal_->ErrorLog());
    }
    // With no window manager the keyboard follows the pointer.
    Xdotool({"mousemove", "20", "20"});
  }

  Image Screenshot() override {
    // The window is looked up again for each screenshot, so one that has moved or changed size is
    // still grabbed whole.
    const std::optional<Rectangle> window = display_.WaitForWindow(300, 200, std::chrono::seconds(5));
    if (!window) throw std::runtime_error("the terminal's window is gone: " + terminal_->ErrorLog());
    return display_.Grab(*window);
  }
  void Press(Key key) override { Xdotool({"key", std::string(KeyName(key))}); }
  // The "--" ends xdotool's options, so a text such as "-x" is typed and not read as one. The
  // delay is 30 ms between keystrokes.
  void Type(const std::string& text) override { Xdotool({"type", "--delay", "30", "--", text}); }
  std::string Log() const override { return terminal_->ErrorLog(); }

 private:
  std::vector<std::string> Environment(const Session& session) const {
    std::vector<std::string> environment = session.environment;
    environment.push_back("DISPLAY=" + display_.Name());
    // None of the user's settings: each terminal starts from its defaults.
    environment.push_back("HOME=" + directory_);
    environment.push_back("XDG_CONFIG_HOME=" + directory_ + "/config");
    return environment;
  }
  // Waits for xdotool to finish, so keys from successive calls are sent in the order of the calls.
  // Any exit status but zero throws.
  void Xdotool(std::vector<std::string> arguments) {
    Launch launch;
    launch.arguments = {"xdotool"};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment = {"DISPLAY=" + display_.Name()};
    ChildProcess xdotool(launch);
    if (xdotool.Wait(std::chrono::seconds(20)) != 0) throw std::runtime_error("xdotool " + arguments.front() + " failed");
  }

  std::string directory_;
  // Declared before terminal_, and so destroyed after it: the display outlasts the terminal that
  // draws on it.
  XDisplay display_;
  std::unique_ptr<ChildProcess> terminal_;
};

}  // namespace

std::vector<std::string> XTerminalNames() {
  std::vector<std::string> names;
  for (const auto& recipe : Recipes()) names.emplace_back(recipe.name);
  return names;
}

// Names the first thing found missing, or returns nothing when the terminal can be started.
std::optional<std::string> MissingForXTerminal(const std::string& name) {
  const XTerminalRecipe* recipe = Find(name);
  if (recipe == nullptr) return "no terminal is called " + name;
  if (!OnPath("Xvfb")) return std::string("Xvfb is not installed (apt-get install xvfb)");
  if (!OnPath("xdotool")) return std::string("xdotool is not installed (apt-get install xdotool)");
  if (!OnPath(recipe->command.front())) {
    return name + " is not installed (apt-get install " + std::string(recipe->package) + ")";
  }
  return std::nullopt;
}

std::unique_ptr<RealTerminal> StartXTerminal(const std::string& name, const Session& session) {
  const XTerminalRecipe* recipe = Find(name);
  if (recipe == nullptr) throw std::invalid_argument("no terminal is called " + name);
  return std::make_unique<XTerminal>(*recipe, session);
}

}  // namespace realterm
