#pragma once

#include <array>

#include "console/fixed_string.h"

namespace request {

extern console::FixedString<255> BoardName;
extern std::array<console::FixedString<60>, 7> InfoLines;  // entry i-1 holds info line i
extern console::FixedString<255> Handle;
extern console::FixedString<255> RealName;

// Board or group, info lines from (column, row), handle, real name, phone.
void DetailsForm(int column, int row);
void InfoLinesField(int column, int row);

void ResetDetailsState();

}  // namespace request
