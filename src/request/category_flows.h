#pragma once

#include "console/fixed_string.h"

namespace request {

// The VGA type selector's entries.
inline constexpr int kTypeGif = 5;
inline constexpr int kTypeRip = 7;
inline constexpr int kTypeOther = 9;

void AnsiFlow();
void VgaFlow();
void ModFlow();
void DemoPlaceholder();

// GIF, RIP or Other with the arrow keys, confirmed by the space bar; appends the
// "Type of VGA:" line.
void VgaTypeSelector();
// The marker of the selection and blanks in the other two boxes.
void DrawTypeMarkers(int selection);

// Whether a finished request is filed on the board, for the closing screen.
void SetFiledOnBoard(bool filed_on_board);

void ResetFlowState();

}  // namespace request

// The flows' state, for a look from outside.
namespace request::state {
// The text typed for Other on the VGA form.
const console::FixedString<255>& VgaOtherType();
// The type the selector stands on: kTypeGif, kTypeRip or kTypeOther; 0 before it runs.
int TypeSelection();
}  // namespace request::state
