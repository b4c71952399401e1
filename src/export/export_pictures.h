// plovendarquistrel-pictures DIR: every full screen the program shows, taken from scripted
// requests on a scripted PC, written into DIR as a .BIN with a
// SAUCE record and as a PNG, with the title's fade-in as an animated GIF.
#pragma once

#include <memory>
#include <string_view>

#include "export/sauce.h"
#include "export/screen_taker.h"

namespace pictures {

// Returns the process exit code: 0 when every file was written, else 1 after a
// message on standard error. Dates the records from SOURCE_DATE_EPOCH when set.
int ExportPictures(std::string_view dir);

// --- The pieces, for tests. Also throw std::runtime_error.
// Runs every export script and checks that each screen and the fade were taken.
std::unique_ptr<Captures> CaptureScreens();
void WritePictures(std::string_view dir, const Captures& captures, SauceDate date);

}  // namespace pictures
