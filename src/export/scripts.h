// The requests the export makes, one of each category, with an example filled
// in, and the names and titles of the screens they show.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "export/screen_taker.h"

namespace pictures {

struct ScreenName {
  Screen screen;
  std::string_view file_base;  // the files are file_base + ".bin" / ".png"
  std::string_view title;      // the SAUCE title, at most 35 characters
};

inline constexpr std::array<ScreenName, kScreenCount> kScreenNames = {{
    {Screen::kLoading, "loading", "Plovendarquistrel 1.2: loading"},
    {Screen::kTitle, "title", "Plovendarquistrel 1.2: title"},
    {Screen::kMenu, "menu", "Plovendarquistrel 1.2: menu"},
    {Screen::kAnsiForm, "ansi-form", "Plovendarquistrel 1.2: Ansi form"},
    {Screen::kVgaForm, "vga-form", "Plovendarquistrel 1.2: VGA form"},
    {Screen::kVgaType, "vga-type", "Plovendarquistrel 1.2: VGA type"},
    {Screen::kModForm, "mod-form", "Plovendarquistrel 1.2: Mod form"},
    {Screen::kClosing, "closing", "Plovendarquistrel 1.2: closing"},
}};

inline constexpr std::string_view kTitleFadeFile = "title-fade.gif";

// Each request runs as a session of its own, from a fresh machine.
std::span<const std::span<const Part>> ExportScripts();

}  // namespace pictures
