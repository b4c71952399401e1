#include "term/view/dialect.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>

#include "text/ignoring_case.h"

namespace term {

namespace {

using text::ContainsIgnoringCase;

// Terminals whose own terminfo entry stands for direct colour, whether or not
// COLORTERM made it through (it is often lost over ssh and sudo).
constexpr std::array<std::string_view, 6> kDirectColourTerms = {
    "xterm-kitty", "alacritty", "foot", "wezterm", "contour", "xterm-ghostty",
};

// The families that take UTF-8 and the xterm control set. Each is a prefix, as
// their terminfo names come with suffixes (xterm-256color, foot-direct).
constexpr std::array<std::string_view, 8> kXtermFamilies = {
    "xterm", "tmux", "screen", "rxvt", "foot", "kitty", "alacritty", "wezterm",
};

// Longer than any terminfo name; a longer one is no name we know.
constexpr std::size_t kLongestName = 64;

}  // namespace

GlyphEncoding GlyphEncodingForLocale(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang) {
  std::string_view locale = lang;
  if (!lc_ctype.empty()) locale = lc_ctype;
  if (!lc_all.empty()) locale = lc_all;
  const bool utf8 = ContainsIgnoringCase(locale, "utf-8") || ContainsIgnoringCase(locale, "utf8");
  return utf8 ? GlyphEncoding::kUtf8 : GlyphEncoding::kRawCp437;
}

ColourMode ColourModeFor(std::string_view term, std::string_view colorterm) {
  if (ContainsIgnoringCase(colorterm, "truecolor") || ContainsIgnoringCase(colorterm, "24bit")) {
    return ColourMode::kTrueColour;
  }
  // The terminfo convention for direct colour: xterm-direct, konsole-direct, ...
  if (term.ends_with("-direct")) return ColourMode::kTrueColour;
  if (std::find(kDirectColourTerms.begin(), kDirectColourTerms.end(), term) != kDirectColourTerms.end()) {
    return ColourMode::kTrueColour;
  }
  if (term.find("256col") != std::string_view::npos) return ColourMode::kXterm256;
  return ColourMode::kAnsi16;
}

ViewRequest ViewRequestFromEnvironment() {
  const auto environment = [](const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view{} : std::string_view{value};
  };
  ViewRequest request;
  request.encoding = GlyphEncodingForLocale(environment("LC_ALL"), environment("LC_CTYPE"), environment("LANG"));
  request.fallback_colours = ColourModeFor(environment("TERM"), environment("COLORTERM"));
  return request;
}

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

void UseXtermDialect(ViewConfig& config) {
  config.dialect = Dialect::kXterm;
  config.erase_in_background = true;
  config.cursor_style = true;
  config.private_modes = true;
  config.erase_characters = true;
  config.column_absolute = true;
  config.bright_as_bold = false;
  config.wraps_at_once = false;
  config.cursor_save_keeps_pen = true;
  config.osc_colours = {.hash = true, .several = true, .bel = true};
  config.repaint_after_palette = true;
}

void UseAnsiBbsDialect(ViewConfig& config) {
  config.dialect = Dialect::kAnsiBbs;
  config.synchronized_output = false;
  config.erase_in_background = true;  // ANSI.SYS erases in the current attribute
  config.cursor_style = false;
  config.private_modes = false;
  config.erase_characters = false;
  config.column_absolute = false;
  config.bright_as_bold = true;
  config.wraps_at_once = true;
  config.cursor_save_keeps_pen = false;
  config.osc_colours = {};
  // Of the BBS terminals only CTerm is given the palette, and it was not seen to need the nudge.
  config.repaint_after_palette = false;
}

void UseCtermDialect(ViewConfig& config, int version) {
  UseAnsiBbsDialect(config);
  config.dialect = Dialect::kCterm;
  config.private_modes = true;
  config.cursor_style = version >= 1326;
}

}  // namespace term
