// xterm.js, the terminal inside the web terminals that boards offer their
// callers, in headless Chromium: the program runs in a pseudo-terminal of the
// test's, and a bridge carries its output to the page and the page's answers
// and keys back.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "realterm/real_terminal.h"

namespace realterm {

std::optional<std::string> MissingForBrowserTerminal();
std::unique_ptr<RealTerminal> StartBrowserTerminal(const Session& session);

}  // namespace realterm
