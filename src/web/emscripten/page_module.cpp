// The program as a WebAssembly module for the page's script (web/): the page
// starts sessions, passes keys and asks for the picture; the module calls back
// for the two waits, the beep and the finished request. Each wait awaits a
// promise of the page's (emscripten's ASYNCIFY unwinds the program's stack
// into memory and winds it back when the promise settles), so the program
// runs unchanged, and pc::ProcessEnd unwinds through a stack that was
// suspended as through any other.
#include <emscripten/em_js.h>
#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/driver.h"
#include "pc/cp437.h"
#include "web/page_file_system.h"
#include "web/page_machine.h"
#include "web/page_screen.h"

namespace {

// The page's side: Module.page, set by web/plovendarquistrel.js before the
// first session.
EM_ASYNC_JS(void, PageSleep, (double ms, unsigned wait_ms), { await Module.page.sleep(ms, wait_ms); });
EM_ASYNC_JS(void, PageAwaitInput, (), { await Module.page.awaitInput(); });
EM_JS(void, PageWaitPassed, (unsigned wait_ms), { Module.page.waitPassed(wait_ms); });
EM_JS(double, PageNow, (), { return performance.now(); });
EM_JS(void, PageBeep, (), { Module.page.beep(); });
EM_JS(void, PageRequestClosed, (const char* name, int name_size, const std::uint8_t* bytes, int size), {
  Module.page.requestClosed(HEAPU8.slice(name, name + name_size), HEAPU8.slice(bytes, bytes + size));
});

class BrowserHost final : public web::PageHost, public web::RequestReceiver {
 public:
  double NowMs() override { return PageNow(); }
  void Sleep(double ms, unsigned wait_ms) override {
    // No suspension for a wait whose time is up: the stack is not unwound.
    if (ms > 0) {
      PageSleep(ms, wait_ms);
    } else {
      PageWaitPassed(wait_ms);
    }
  }
  void AwaitInput() override { PageAwaitInput(); }
  void Beep() override { PageBeep(); }
  void RequestClosed(std::string_view host_name, std::span<const std::uint8_t> bytes) override {
    PageRequestClosed(host_name.data(), static_cast<int>(host_name.size()), bytes.data(), static_cast<int>(bytes.size()));
  }
};

BrowserHost host;
// Each session gets a fresh machine and disk; the last stay after it ends, so
// that its closing screen is still shown.
std::optional<web::PageFileSystem> files;
std::optional<web::PageMachine> machine;
web::PageScreen screen;
std::array<char, 1024> input{};
std::string_view Input(int size) { return {input.data(), std::min(static_cast<std::size_t>(std::max(size, 0)), input.size())}; }

// The screen as text: 25 rows of 80 glyphs of at most 3 bytes, each row ended.
std::array<char, pc::kRows * (pc::kColumns * 3 + 1) + 1> screen_text{};

}  // namespace

extern "C" {

// Runs one whole session to its exit code. `to_host`: the page files each
// finished request itself, and the closing screen says so.
EMSCRIPTEN_KEEPALIVE int web_run(int to_host) {
  machine.reset();
  files.emplace(host);
  machine.emplace(host, *files);
  screen.Invalidate();
  return app::RunSession(*machine, {.filed_on_board = to_host != 0});
}

// Where the page puts a key's name or typed text, in UTF-8, before it calls
// web_key or web_type (a longer paste comes in pieces).
EMSCRIPTEN_KEEPALIVE char* web_input() { return input.data(); }
EMSCRIPTEN_KEEPALIVE int web_input_size() { return static_cast<int>(input.size()); }

// A key event: KeyboardEvent.key and the modifier bits of web/browser_keys.h.
// Returns 1 when it was a PC key.
EMSCRIPTEN_KEEPALIVE int web_key(int size, int held) {
  if (!machine) return 0;
  return machine->PressKey(Input(size), static_cast<std::uint8_t>(held)) ? 1 : 0;
}

// Text without key events: a paste, an on-screen keyboard.
EMSCRIPTEN_KEEPALIVE void web_type(int size) {
  if (machine) machine->TypeText(Input(size));
}

// Where the page writes the font's 4096 bytes; then web_font_loaded.
EMSCRIPTEN_KEEPALIVE std::uint8_t* web_font() { return screen.WritableFont().data(); }
EMSCRIPTEN_KEEPALIVE void web_font_loaded() { screen.Invalidate(); }

// The picture, 640x400 RGBA.
EMSCRIPTEN_KEEPALIVE const web::Pixel* web_picture() { return screen.Picture().data(); }

// Draws what changed; returns the changed rectangle in cells, packed as first
// column | last column << 8 | first row << 16 | last row << 24 (1-based), or 0.
EMSCRIPTEN_KEEPALIVE std::uint32_t web_draw(double now_ms, int blinking) {
  if (!machine) return 0;
  const web::PixelRect rect = screen.Draw(*machine, now_ms, blinking != 0);
  if (rect.width == 0) return 0;
  const auto cell = [](int pixels, int size) { return static_cast<std::uint32_t>(pixels / size + 1); };
  return cell(rect.x, pc::kCellWidth) | cell(rect.x + rect.width - 1, pc::kCellWidth) << 8 |
         cell(rect.y, pc::kCellHeight) << 16 | cell(rect.y + rect.height - 1, pc::kCellHeight) << 24;
}

// The screen's text in UTF-8, a row a line: for the page's readers and tests.
EMSCRIPTEN_KEEPALIVE const char* web_screen_text() {
  std::size_t size = 0;
  for (int row = 1; machine && row <= pc::kRows; ++row) {
    for (int column = 1; column <= pc::kColumns; ++column) {
      for (const char c : pc::kCp437Utf8[machine->Text()[pc::CellOffset(column, row)]].view()) screen_text[size++] = c;
    }
    screen_text[size++] = '\n';
  }
  screen_text[size] = '\0';
  return screen_text.data();
}

// The cursor as the VGA shows it: column | row << 8 | top line << 16 |
// bottom line << 24, or 0 while it is hidden.
EMSCRIPTEN_KEEPALIVE std::uint32_t web_cursor() {
  if (!machine) return 0;
  const std::optional<web::CursorLines> lines = web::CursorLinesOf(machine->CursorShape());
  if (!lines) return 0;
  return static_cast<std::uint32_t>(machine->CursorColumn()) | static_cast<std::uint32_t>(machine->CursorRow()) << 8 |
         std::uint32_t{lines->top} << 16 | std::uint32_t{lines->bottom} << 24;
}

}  // extern "C"
