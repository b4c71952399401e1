// A fuzz target's check: a failed one ends the run, so libFuzzer keeps the
// input that made it and says where.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <source_location>

namespace fuzz_support {

inline void Require(bool condition, std::source_location place = std::source_location::current()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %u of %s\n", static_cast<unsigned>(place.line()), place.file_name());
  std::abort();
}

}  // namespace fuzz_support
