#include "term/terminal_type.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "text/ignoring_case.h"

namespace term {

namespace {

// The families that take UTF-8 and the xterm control set. Each is a prefix, as
// their terminfo names come with suffixes (xterm-256color, foot-direct).
constexpr std::array<std::string_view, 8> kXtermFamilies = {
    "xterm", "tmux", "screen", "rxvt", "foot", "kitty", "alacritty", "wezterm",
};

// Longer than any terminfo name; a longer one is no name we know.
constexpr std::size_t kLongestName = 64;

}  // namespace

TerminalTypeView ViewForTerminalType(std::string_view name) {
  if (name.size() > kLongestName) return {};
  std::array<char, kLongestName> lowered{};
  std::transform(name.begin(), name.end(), lowered.begin(), text::LowerAscii);
  const std::string_view lower(lowered.data(), name.size());
  const bool xterm_class = std::any_of(kXtermFamilies.begin(), kXtermFamilies.end(),
                                       [lower](std::string_view family) { return lower.starts_with(family); });
  if (!xterm_class) return {};
  return {GlyphEncoding::kUtf8, ColourModeFor(lower, ""), false};
}

}  // namespace term
