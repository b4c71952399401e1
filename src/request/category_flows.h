#pragma once

#include "console/fixed_string.h"

namespace request {

// The selector's entries, by the screen row of their box.
inline constexpr int kTypeGif = 5;
inline constexpr int kTypeRip = 7;
inline constexpr int kTypeOther = 9;

extern console::FixedString<255> VgaOtherType;
extern int TypeSelection;

void AnsiFlow();
void VgaFlow();
void ModFlow();
void DemoPlaceholder();

void VgaTypeSelector();
void DrawTypeMarkers(int selection);

void ResetFlowState();

}  // namespace request
