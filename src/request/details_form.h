#pragma once

#include <array>

#include "console/fixed_string.h"

namespace request {

// Board or group, info lines from (column, row), handle, real name, phone.
void DetailsForm(int column, int row);
void InfoLinesField(int column, int row);

void ResetDetailsState();

}  // namespace request

// The details form's answers, for a look from outside.
namespace request::state {
const console::FixedString<255>& BoardName();
const std::array<console::FixedString<60>, 7>& InfoLines();  // entry i-1 holds info line i
const console::FixedString<255>& Handle();
const console::FixedString<255>& RealName();
}  // namespace request::state
