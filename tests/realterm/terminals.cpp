#include "realterm/browser_terminal.h"
#include "realterm/real_terminal.h"
#include "realterm/x_terminal.h"

#include <thread>

namespace realterm {

namespace {
constexpr const char* kBrowserTerminal = "xterm.js";
}  // namespace

void RealTerminal::Watch(const std::function<bool(const Image&)>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done(Screenshot())) return;
    // A fade pass is 20 ms: a screenshot every 10 ms or so sees each of them,
    // and leaves the terminal the processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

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
