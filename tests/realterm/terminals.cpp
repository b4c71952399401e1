#include "realterm/browser_terminal.h"
#include "realterm/real_terminal.h"
#include "realterm/x_terminal.h"

namespace realterm {

namespace {
constexpr const char* kBrowserTerminal = "xterm.js";
}  // namespace

std::vector<std::string> KnownTerminals() {
  std::vector<std::string> names = XTerminalNames();
  names.emplace_back(kBrowserTerminal);
  return names;
}

std::optional<std::string> MissingForTerminal(const std::string& name) {
  return name == kBrowserTerminal ? MissingForBrowserTerminal() : MissingForXTerminal(name);
}

std::unique_ptr<RealTerminal> StartTerminal(const std::string& name, const Session& session) {
  return name == kBrowserTerminal ? StartBrowserTerminal(session) : StartXTerminal(name, session);
}

std::string HarnessFile(const std::string& name) { return std::string(PLOVENDARQUISTREL_REALTERM_DIR) + "/" + name; }

}  // namespace realterm
