#pragma once

#include <string_view>

namespace screens {

// What the closing screen tells of this run's request.
struct ClosingNotice {
  // The request file as it was created (NAME.REQ); empty when none was, as
  // after ESC in the menu.
  std::string_view request_file;
  // The file goes into the board's spool once closed, so the caller has nothing
  // to upload.
  bool filed_on_board = false;
};

// The credits, the request file's name and the member boards, in light grey on
// black from row 1; leaves the cursor at column 1 of row 11.
void ClosingScreen(const ClosingNotice& notice);

}  // namespace screens
