// The terminals that run on an X display: each on a virtual display of its
// own, keys pressed with xdotool, screenshots taken from the display.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "realterm/real_terminal.h"

namespace realterm {

std::vector<std::string> XTerminalNames();
std::optional<std::string> MissingForXTerminal(const std::string& name);
std::unique_ptr<RealTerminal> StartXTerminal(const std::string& name, const Session& session);

}  // namespace realterm
