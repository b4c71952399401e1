/*
 * Starts a private Xvfb server, connects to it and reads windows and pixels back through Xlib. The
 * constructor passes the server a pipe, waits for the display number on it and only then opens the
 * connection that the other methods share. WaitForWindow polls for a window and returns its place
 * on the screen, which is the form of rectangle that Grab takes.
 */
#include "realterm/x_display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace realterm {

namespace {

// The number Xvfb writes on -displayfd once it listens, ended by a new line.
std::string ReadDisplayNumber(int fd, std::chrono::milliseconds limit) {
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Reads a byte at a time up to the new line, since the number may arrive in pieces: "9", "9",
  // "\n" gives "99". A timeout, an error or a closed pipe gives an empty string.
  while (number.empty() || number.back() != '\n') {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char byte = 0;
    if (read(fd, &byte, 1) != 1) return {};
    number.push_back(byte);
  }
  number.pop_back();
  return number;
}

// A window may go between listing it and asking after it (kitty opens one for
// a moment at start): Xlib's own handler would end the test for that.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XDisplay::XDisplay(int width, int height, const std::string& scratch_directory) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe for -displayfd");
  Launch launch;
  launch.arguments = {"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"};
  launch.kept_open = pipe_fds[1];
  launch.error_log = scratch_directory + "/xvfb.log";
  server_ = std::make_unique<ChildProcess>(launch);
  // With the parent's write end closed, a server that dies at start ends the pipe, and the read
  // returns at once instead of waiting out the 20 seconds.
  close(pipe_fds[1]);
  const std::string number = ReadDisplayNumber(pipe_fds[0], std::chrono::seconds(20));
  close(pipe_fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start: " + server_->ErrorLog());
  name_ = ":" + number;
  // Xlib keeps one error handler for the whole process, so this holds for every connection in it.
  XSetErrorHandler(IgnoreXError);
  connection_ = XOpenDisplay(name_.c_str());
  if (connection_ == nullptr) throw std::runtime_error("cannot open X display " + name_);
}

XDisplay::~XDisplay() {
  // This runs before the members are destroyed, so the connection is closed before server_ goes.
  if (connection_ != nullptr) XCloseDisplay(connection_);
}

// Looks at least once, even with a limit of zero, and returns nothing if no window fits by the
// deadline. Only direct children of the root are listed, so their positions are screen positions.
std::optional<Rectangle> XDisplay::WaitForWindow(int min_width, int min_height, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const Window root = DefaultRootWindow(connection_);
  for (;;) {
    Window root_back = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::optional<Rectangle> largest;
    if (XQueryTree(connection_, root, &root_back, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(connection_, children[i], &attributes) == 0) continue;
        if (attributes.map_state != IsViewable || attributes.width < min_width || attributes.height < min_height) {
          continue;
        }
        // Compares areas: 800x500 (400000) replaces 300x200 (60000). Of two equal windows the
        // first listed stays.
        if (!largest || attributes.width * attributes.height > largest->width * largest->height) {
          largest = Rectangle{attributes.x, attributes.y, attributes.width, attributes.height};
        }
      }
      if (children != nullptr) XFree(children);
    }
    if (largest || std::chrono::steady_clock::now() >= deadline) return largest;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

Image XDisplay::Grab(Rectangle area) {
  XImage* shot = XGetImage(connection_, DefaultRootWindow(connection_), area.x, area.y,
                           static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  // An area reaching outside the screen is an X error, which the handler ignores; the null image
  // is what reports it here.
  if (shot == nullptr) throw std::runtime_error("XGetImage failed on " + name_);
  Image image(area.width, area.height);
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      const unsigned long pixel = XGetPixel(shot, x, y);
      // Takes the pixel as 0xRRGGBB, in keeping with the 24-bit screen asked for above: 0xFF8000
      // becomes 255, 128, 0.
      image.Set(x, y, {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                       static_cast<int>(pixel & 0xFF)});
    }
  }
  XDestroyImage(shot);
  return image;
}

}  // namespace realterm
