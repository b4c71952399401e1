// A virtual X display of the test's own (Xvfb, numbered by the server itself
// through -displayfd, so that tests running at once never meet), with what the
// tests need of it: the terminal's window, and the pixels on show.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "realterm/child_process.h"
#include "realterm/image.h"

struct _XDisplay;

namespace realterm {

class XDisplay {
 public:
  // Throws when the server does not come up.
  XDisplay(int width, int height, const std::string& scratch_directory);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // The largest window on show, once there is one at least this big.
  std::optional<Rectangle> WaitForWindow(int min_width, int min_height, std::chrono::milliseconds limit);
  // What the screen shows in `area`, as the user would see it.
  Image Grab(Rectangle area);

 private:
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
  _XDisplay* connection_ = nullptr;
};

}  // namespace realterm
