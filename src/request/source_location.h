// Where a statement of the program stands, as the runtime error report names it.
// std::source_location where the standard library has it; elsewhere (the libc++
// that emscripten 3.1.6 ships has none) the same two facts from the compiler's
// builtins, which in a default argument are taken at the caller's line, as
// std::source_location::current() is.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace request {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    SourceLocation location;
    location.file_ = file;
    location.line_ = line;
    return location;
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  const char* file_ = "";
  unsigned line_ = 0;
};
#endif

}  // namespace request
