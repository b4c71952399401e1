#pragma once

#include <string_view>

namespace request {

// Up to ten digits shown as (###)###-#### from (column, row); Enter writes the
// label and the digits as one line of the request file.
void PhoneField(std::string_view label, int column, int row);

}  // namespace request
