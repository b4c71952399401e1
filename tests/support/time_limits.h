// How long a test of the real program may wait for it. Every wall-clock upper
// bound (a deadline, "gone within", "not for long") is written for a plain
// build on an idle machine and goes through Scaled(); a sanitized build runs
// the program several times slower, and a loaded machine may too. Lower bounds
// (an end that came too early, a wait that was cut short) are facts about the
// program's own clock and never scale.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

namespace testing_support {

// The build's factor (PLOVENDARQUISTREL_TEST_TIME_FACTOR, from CMake: raised
// for the sanitizers), unless the environment variable of the same name sets
// another for a slow machine.
inline double TimeFactor() {
  static const double factor = [] {
    double chosen = PLOVENDARQUISTREL_TEST_TIME_FACTOR;
    if (const char* given = std::getenv("PLOVENDARQUISTREL_TEST_TIME_FACTOR")) {
      char* end = nullptr;
      const double value = std::strtod(given, &end);
      if (end != given && *end == '\0' && value >= 1) chosen = value;
    }
    return chosen;
  }();
  return factor;
}

inline std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(limit.count()) * TimeFactor()));
}

inline int ScaledMs(int limit_ms) { return static_cast<int>(Scaled(std::chrono::milliseconds(limit_ms)).count()); }

}  // namespace testing_support
