#pragma once

namespace screens {

// The credits, the request file's name and the member boards, in light grey on
// black from row 1; leaves the cursor at column 1 of row 11.
void ClosingScreen();

}  // namespace screens
