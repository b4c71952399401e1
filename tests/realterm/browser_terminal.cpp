/*
 * Runs a session's program on a pseudo-terminal and shows it in an xterm.js page, which a node
 * process hosts. The two processes are joined by a bridge thread: program output goes to the host
 * as text lines, and what the page types comes back to the pseudo-terminal. Callers send numbered
 * requests down the same pipe and sleep until the bridge files the answer with that number.
 * Payloads that may hold spaces, line ends or raw bytes travel as base64, since a line is one
 * message. The host must report ready before the terminal can be used, and shutdown joins the
 * bridge before closing the descriptors it reads.
 */
#include "realterm/browser_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "realterm/child_process.h"

namespace realterm {

namespace {

constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four digits; missing bytes count as zero. With
// count input bytes the first count + 1 digits carry data and the rest are padding: the single
// byte 0x41 gives the digits 16 and 16, so QQ==.
std::string Base64(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    unsigned group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      text.push_back(i <= count ? kBase64Digits[(group >> (18 - 6 * i)) & 0x3F] : '=');
    }
  }
  return text;
}

// Collects six bits a digit and emits a byte once eight are there. For QQ== that is 12 bits: 0x41
// comes out and the four left over are dropped. Old bits stay in group above the ones in use and
// the mask removes them.
std::string FromBase64(std::string_view text) {
  std::string bytes;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    const std::size_t value = kBase64Digits.find(c);
    if (value == std::string_view::npos) continue;  // '=' and line ends
    group = (group << 6) | static_cast<unsigned>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<char>((group >> bits) & 0xFF));
    }
  }
  return bytes;
}

// puppeteer's names for the keys.
std::string_view KeyName(Key key) {
  // Indexed by the enum's value, so the order must follow that of Key.
  constexpr std::array<std::string_view, 4> kNames = {"Space", "ArrowDown", "Enter", "Escape"};
  return kNames[static_cast<std::size_t>(key)];
}

// "r1234,p4 d,d ...": each cell's foreground and background.
void ReadColour(std::string_view field, char& kind, unsigned& value) {
  // An empty field counts as the default colour, whose value is 0. Otherwise digits must follow
  // the letter, as in p4, or stoul throws.
  kind = field.empty() ? 'd' : field.front();
  value = kind == 'd' ? 0u : static_cast<unsigned>(std::stoul(std::string(field.substr(1))));
}

// Each line is a row's text, a tab, then one colour pair for each cell. The pairs set how many
// cells the row has; text beyond them is dropped, and cells beyond the text keep their initial
// text. Lines without a tab are skipped.
std::vector<BufferRow> ParseRows(const std::string& text) {
  std::vector<BufferRow> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::istringstream colours(line.substr(tab + 1));
    BufferRow row;
    for (std::string cell; colours >> cell;) {
      const std::size_t comma = cell.find(',');
      BufferCell parsed;
      ReadColour(std::string_view(cell).substr(0, comma), parsed.foreground_kind, parsed.foreground);
      ReadColour(std::string_view(cell).substr(comma + 1), parsed.background_kind, parsed.background);
      row.push_back(parsed);
    }
    // The text, one cell a code point (the program shows no wide characters).
    const std::string_view row_text = std::string_view(line).substr(0, tab);
    std::size_t cell = 0;
    for (std::size_t at = 0; at < row_text.size() && cell < row.size(); ++cell) {
      std::size_t length = 1;
      // Bytes of the form 10xxxxxx continue a UTF-8 character, so the two bytes C3 A9 go into one
      // cell.
      while (at + length < row_text.size() && (static_cast<unsigned char>(row_text[at + length]) & 0xC0) == 0x80) {
        ++length;
      }
      row[cell].text = std::string(row_text.substr(at, length));
      at += length;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

class BrowserTerminal final : public RealTerminal {
 public:
  explicit BrowserTerminal(const Session& session) : directory_(session.directory) {
    StartHost(session);
    StartProgram(session);
    // Started last, because the thread reads the host's pipe, the pseudo-terminal and the wake
    // pipe, which the two calls above open.
    bridge_ = std::thread([this] { Bridge(); });
    std::unique_lock lock(mutex_);
    if (!answered_.wait_for(lock, std::chrono::seconds(60), [this] { return ready_ || ended_; }) || !ready_) {
      // Stop joins the bridge, and the bridge takes this mutex on its way out, so holding it here
      // would deadlock. Stop is called by hand because a constructor that throws gets no
      // destructor run.
      lock.unlock();
      Stop();
      throw std::runtime_error("the xterm.js page did not open: " + host_->ErrorLog());
    }
  }
  ~BrowserTerminal() override { Stop(); }

  Image Screenshot() override {
    const std::string path = directory_ + "/xtermjs-shot.png";
    // Returns only when the host has answered, so the file is not read before that.
    Request("shot", path);
    std::optional<Image> image = LoadPng(path);
    if (!image) throw std::runtime_error("the browser's screenshot cannot be read");
    return *image;
  }
  // Keys and typed text are sent without a number and not waited for; a caller sees their effect
  // by looking at the screen.
  void Press(Key key) override { SendToHost("key " + std::string(KeyName(key))); }
  void Type(const std::string& text) override { SendToHost("type " + Base64(text)); }
  std::vector<BufferRow> Buffer() override { return ParseRows(FromBase64(Request("cells", ""))); }
  // Every frame the page paints, from the browser's screencast: a page busy
  // with a fade paints more often than screenshots can be taken.
  void Watch(const std::function<bool(const Image&)>& done, std::chrono::milliseconds limit) override {
    const std::filesystem::path folder = directory_ + "/frames-" + std::to_string(++watches_);
    std::filesystem::create_directory(folder);
    // The answer is four numbers, the rectangle to which each screencast frame is cropped before
    // done sees it.
    std::istringstream place(Request("watch", folder.string()));
    Rectangle area;
    place >> area.x >> area.y >> area.width >> area.height;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto last_seen = std::chrono::steady_clock::now();
    // The number advances only after a frame has loaded, so one that is not there yet is tried
    // again under the same name. Frames are thus seen in order with none skipped.
    for (int frame = 0; std::chrono::steady_clock::now() < deadline;) {
      char name[16];
      std::snprintf(name, sizeof name, "%06d.png", frame);
      if (const std::optional<Image> image = LoadPng((folder / name).string())) {
        ++frame;
        last_seen = std::chrono::steady_clock::now();
        if (done(image->Crop(area))) break;
        continue;
      }
      // A page at rest may send no frame for a while: then what it shows now.
      if (std::chrono::steady_clock::now() - last_seen > std::chrono::milliseconds(250)) {
        // Restarting the quiet period keeps a page at rest to one screenshot each 250 ms.
        last_seen = std::chrono::steady_clock::now();
        if (done(Screenshot())) break;
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Waits for the host's answer before the folder it was given for frames is removed.
    Request("unwatch", "");
    std::filesystem::remove_all(folder);
  }
  std::string Log() const override { return host_->ErrorLog(); }

 private:
  void StartHost(const Session& session) {
    int to_host[2], from_host[2];
    // Close-on-exec keeps this process's pipe ends out of the children; a stray copy of a write
    // end would hide the end of the stream from its reader.
    if (pipe2(to_host, O_CLOEXEC) != 0 || pipe2(from_host, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    Launch launch;
    launch.arguments = {"node", HarnessFile("xtermjs-host.mjs")};
    launch.environment = session.environment;
    launch.standard_input = to_host[0];
    launch.standard_output = from_host[1];
    launch.error_log = session.directory + "/xtermjs-host.log";
    host_ = std::make_unique<ChildProcess>(launch);
    // These ends now belong to the host. While a copy of its output end stayed open here, the
    // bridge would never see the end of file when the host exits.
    close(to_host[0]);
    close(from_host[1]);
    host_input_ = to_host[1];
    host_output_ = from_host[0];
  }
  void StartProgram(const Session& session) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
    // openpty takes no close-on-exec flag, so the master gets it afterwards, before the program is
    // launched.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    Launch launch;
    launch.arguments = {"sh", HarnessFile("run-in-terminal.sh"), session.directory};
    launch.arguments.insert(launch.arguments.end(), session.program.begin(), session.program.end());
    launch.environment = session.environment;
    launch.controlling_terminal = slave;
    launch.directory = session.directory;
    program_ = std::make_unique<ChildProcess>(launch);
    // With no slave end left here, reading the master fails once the program's side has closed,
    // and the bridge takes that for the program's end.
    close(slave);
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  }

  // Carries the program's output to the page and the page's bytes back, and
  // hands the host's answers to whoever waits for them.
  void Bridge() {
    std::string from_host;
    std::array<char, 4096> buffer{};
    bool program_open = true;
    for (;;) {
      // poll ignores a negative descriptor. Without the -1 a hung-up master would be reported on
      // each pass and the loop would spin.
      std::array<pollfd, 3> ready = {{{host_output_, POLLIN, 0}, {program_open ? master_ : -1, POLLIN, 0},
                                      {wake_[0], POLLIN, 0}}};
      if (poll(ready.data(), ready.size(), -1) < 0) continue;
      // Looked at before the others, so a stop does not wait for output still pending.
      if (ready[2].revents != 0) break;
      if (ready[1].revents != 0) {
        const ssize_t got = read(master_, buffer.data(), buffer.size());
        if (got > 0) {
          SendToHost("out " + Base64({buffer.data(), static_cast<std::size_t>(got)}));
        } else {
          program_open = false;  // the script has ended; the page keeps what it shows
        }
      }
      if (ready[0].revents != 0) {
        const ssize_t got = read(host_output_, buffer.data(), buffer.size());
        if (got <= 0) break;
        from_host.append(buffer.data(), static_cast<std::size_t>(got));
        // One read may bring several lines or part of one; an unfinished line stays in from_host
        // for the next read.
        for (std::size_t end; (end = from_host.find('\n')) != std::string::npos;) {
          TakeHostLine(from_host.substr(0, end));
          from_host.erase(0, end + 1);
        }
      }
    }
    // Set under the mutex so that a waiter cannot check ended_, find it false and then miss the
    // wake-up.
    std::lock_guard lock(mutex_);
    ended_ = true;
    answered_.notify_all();
  }
  void TakeHostLine(const std::string& line) {
    if (line.starts_with("in ")) {
      const std::string bytes = FromBase64(std::string_view(line).substr(3));
      for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t put = write(master_, bytes.data() + written, bytes.size() - written);
        if (put <= 0) break;
        written += static_cast<std::size_t>(put);
      }
      return;
    }
    std::lock_guard lock(mutex_);
    if (line == "ready") {
      ready_ = true;
    } else if (line.starts_with("done ") || line.starts_with("fail ")) {
      // Both prefixes are five characters long. A line "done 7 1 2" files "1 2" under id 7; a fail
      // line files an empty optional, so a failure differs from no answer yet.
      const std::string body = line.substr(5);
      const std::size_t space = body.find(' ');
      const std::string id = body.substr(0, space);
      const std::string rest = space == std::string::npos ? std::string() : body.substr(space + 1);
      replies_[id] = line.starts_with("done ") ? std::optional<std::string>(rest) : std::nullopt;
    }
    answered_.notify_all();
  }
  // Sends "COMMAND ID ARGUMENT" and waits for its answer's text.
  std::string Request(const std::string& command, const std::string& argument) {
    // The counter is not guarded by a mutex, so requests must come from one thread at a time.
    const std::string id = std::to_string(++last_request_);
    SendToHost(command + " " + id + (argument.empty() ? "" : " " + argument));
    std::unique_lock lock(mutex_);
    // Also wakes when the bridge has ended, instead of sitting out the 30 seconds. An answer that
    // arrived before the end still counts.
    if (!answered_.wait_for(lock, std::chrono::seconds(30), [&] { return replies_.contains(id) || ended_; }) ||
        !replies_.contains(id)) {
      throw std::runtime_error("the xterm.js page did not answer " + command + ": " + host_->ErrorLog());
    }
    const std::optional<std::string> reply = replies_[id];
    replies_.erase(id);
    if (!reply) throw std::runtime_error("the xterm.js page failed " + command + ": " + host_->ErrorLog());
    return *reply;
  }
  void SendToHost(const std::string& line) {
    // The bridge and the callers both write here, and a line may take several writes; the lock
    // keeps two lines from mixing.
    std::lock_guard lock(host_write_mutex_);
    const std::string text = line + "\n";
    for (std::size_t written = 0; written < text.size();) {
      const ssize_t put = write(host_input_, text.data() + written, text.size() - written);
      if (put <= 0) return;
      written += static_cast<std::size_t>(put);
    }
  }
  // A second call does nothing. The order matters: the bridge is woken and joined while its
  // descriptors are still open, and the host gets up to five seconds to act on quit before its
  // process object goes.
  void Stop() {
    if (stopped_) return;
    stopped_ = true;
    SendToHost("quit");
    if (bridge_.joinable()) {
      const char byte = 0;
      (void)!write(wake_[1], &byte, 1);
      bridge_.join();
    }
    program_.reset();
    host_->Wait(std::chrono::seconds(5));
    host_.reset();
    for (const int fd : {host_input_, host_output_, master_, wake_[0], wake_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  std::string directory_;
  std::unique_ptr<ChildProcess> host_;
  std::unique_ptr<ChildProcess> program_;
  // A descriptor of -1 was never opened, and Stop leaves it alone, so it can clean up after a
  // start that got only part of the way.
  int host_input_ = -1, host_output_ = -1, master_ = -1;
  int wake_[2] = {-1, -1};
  std::thread bridge_;
  std::mutex host_write_mutex_;
  // Guards ready_, ended_ and replies_, which the bridge writes and callers wait on through
  // answered_.
  std::mutex mutex_;
  std::condition_variable answered_;
  bool ready_ = false, ended_ = false, stopped_ = false;
  std::map<std::string, std::optional<std::string>> replies_;
  unsigned last_request_ = 0;
  unsigned watches_ = 0;
};

}  // namespace

// Names the first thing missing, or nothing if the test can run. Setting the environment variable
// is enough to skip the search for chromium; its value is not checked here.
std::optional<std::string> MissingForBrowserTerminal() {
  if (!OnPath("node")) return std::string("node is not installed (apt-get install nodejs)");
  if (std::getenv("PLOVENDARQUISTREL_CHROMIUM") == nullptr && !OnPath("chromium")) {
    return std::string("chromium is not installed (apt-get install chromium)");
  }
  const std::filesystem::path modules = std::filesystem::path(HarnessFile("node_modules"));
  if (!std::filesystem::exists(modules / "@xterm" / "xterm") || !std::filesystem::exists(modules / "puppeteer-core")) {
    return "the browser test's npm packages are not installed (npm ci in " + modules.parent_path().string() + ")";
  }
  return std::nullopt;
}

// Blocks until the page is ready, up to 60 seconds.
std::unique_ptr<RealTerminal> StartBrowserTerminal(const Session& session) {
  return std::make_unique<BrowserTerminal>(session);
}

}  // namespace realterm
