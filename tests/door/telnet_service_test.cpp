// scripts/telnet-service as a group without a board would try it: a listener
// on a loopback port, callers connecting over TCP with a telnet client, one
// program each, and the listener still there for the next caller.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "door/pc_glyphs.h"
#include "door/telnet_client.h"
#include "door/vga_request.h"
#include "term/terminal_vterm.h"

namespace {

namespace fs = std::filesystem;
namespace telnet = telnet_testing;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kPatience{15000};

const char* Binary() {
  static const std::string binary = [] {
    const char* given = std::getenv("PLOVENDARQUISTREL_BINARY");
    return given == nullptr ? std::string() : fs::absolute(given).string();
  }();
  return binary.empty() ? nullptr : binary.c_str();
}

// A port nobody listens on now; the service binds it a moment later.
int FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
  close(probe);
  return ntohs(address.sin_port);
}

// The script running the program on `port`, in a folder of its own, with a
// log there and the spool left to the script.
class Service {
 public:
  explicit Service(int port) : port_(port) {
    char pattern[] = "/tmp/plovendarquistrel-service-XXXXXX";
    folder_ = mkdtemp(pattern);
    const std::string script = std::string(PLOVENDARQUISTREL_SOURCE_DIR) + "/scripts/telnet-service";
    const std::vector<std::string> arguments = {script, std::to_string(port), "--", Binary(),
                                                "--log=" + LogPath().string()};
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string directory = folder_.string();
    const std::string error_path = (folder_ / "service.err").string();
    pid_ = fork();
    if (pid_ == 0) {
      const int errors = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(errors, 2);
      if (chdir(directory.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
  }

  ~Service() {
    if (!status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int Port() const { return port_; }
  fs::path LogPath() const { return folder_ / "door.log"; }
  // Where the script files requests when told only where the log goes.
  fs::path SpoolPath() const { return folder_ / "requests"; }
  std::string Errors() const { return ReadFile(folder_ / "service.err"); }

  bool Running() {
    if (status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = status;
    return false;
  }

  // Ctrl-C, as whoever started it would end it: the wait status, if it ended in time.
  std::optional<int> Stop(milliseconds patience) {
    kill(pid_, SIGINT);
    const auto deadline = Clock::now() + patience;
    while (Running() && Clock::now() < deadline) usleep(10000);
    return status_;
  }

  static std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

 private:
  int port_;
  fs::path folder_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// One caller's telnet client and screen over TCP.
class Caller {
 public:
  explicit Caller(int port) : client_({}), screen_(80, 25) {
    // The listener may still be starting.
    const auto deadline = Clock::now() + milliseconds(5000);
    while (fd_ < 0 && Clock::now() < deadline) {
      fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd_);
        fd_ = -1;
        usleep(50000);
      }
    }
    if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }

  ~Caller() {
    if (fd_ >= 0) close(fd_);
  }

  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool ClosedByServer() const { return closed_; }
  const telnet::TelnetClient& Telnet() const { return client_; }
  terminal_testing::VirtualTerminal& Screen() { return screen_; }

  void Send(std::string_view bytes) {
    if (fd_ >= 0 && !closed_) (void)!send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  bool WaitFor(const std::function<bool()>& done, milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    for (;;) {
      Pump();
      if (done()) return true;
      if (Clock::now() > deadline) return false;
    }
  }
  bool WaitForText(std::string_view text) {
    return WaitFor([&] { return screen_.Shows(text); });
  }

 private:
  void Pump() {
    if (fd_ < 0 || closed_) {
      usleep(20000);
      return;
    }
    pollfd ready{fd_, POLLIN, 0};
    if (poll(&ready, 1, 20) <= 0) return;
    char bytes[65536];
    const ssize_t got = read(fd_, bytes, sizeof bytes);
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      closed_ = true;
      return;
    }
    screen_.Feed(door_testing::AsPcGlyphs(client_.Take({bytes, static_cast<std::size_t>(got)})));
    Send(client_.TakeReplies());
  }

  int fd_ = -1;
  bool closed_ = false;
  telnet::TelnetClient client_;
  terminal_testing::VirtualTerminal screen_;
};

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Two callers one after the other, each negotiated with, each leaving from
// the menu with ESC and let go by the server; then the service is stopped.
TEST(TelnetServiceScriptTest, EachCallerGetsAProgramAndTheListenerStaysForTheNext) {
  ASSERT_NE(Binary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  Service service(FreeLoopbackPort());
  for (int caller_number = 1; caller_number <= 2; ++caller_number) {
    SCOPED_TRACE("caller " + std::to_string(caller_number));
    Caller caller(service.Port());
    ASSERT_TRUE(caller.Connected()) << service.Errors();
    ASSERT_TRUE(caller.WaitForText("Press Spacebar to Continue")) << caller.Screen().Dump() << service.Errors();
    caller.Send(" ");
    ASSERT_TRUE(caller.WaitForText("Select Option")) << caller.Screen().Dump();
    const telnet::TelnetClient& client = caller.Telnet();
    EXPECT_TRUE(client.Offered(telnet::kWill, telnet::kEcho));
    EXPECT_TRUE(client.Offered(telnet::kWill, telnet::kSga));
    EXPECT_TRUE(client.Offered(telnet::kDo, telnet::kNaws));
    EXPECT_TRUE(client.Offered(telnet::kDo, telnet::kTtype));
    EXPECT_EQ(client.TerminalTypeRequests(), 1);

    caller.Send("\x1b");
    EXPECT_TRUE(caller.WaitFor([&] { return caller.ClosedByServer(); }, milliseconds(10000)))
        << "the server keeps the line after the program's end\n"
        << caller.Screen().Dump();
    EXPECT_TRUE(caller.Screen().Shows("This program has been produce by: Vantreel²")) << caller.Screen().Dump();
    EXPECT_EQ(client.BareIacs(), 0);
    EXPECT_TRUE(service.Running()) << service.Errors();
  }
  const std::string log = Service::ReadFile(service.LogPath());
  EXPECT_EQ(Count(log, " telnet=server "), 2u) << "each answered by the program itself\n" << log;
  EXPECT_EQ(Count(log, "end reason=left-menu code=0 filed=no\n"), 2u) << log;

  const std::optional<int> status = service.Stop(milliseconds(3000));
  ASSERT_TRUE(status.has_value()) << "Ctrl-C did not end the service";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << service.Errors();
}

}  // namespace

namespace {

// A service's callers cannot upload a file: the script gives the program a
// spool beside the log, makes it, and the request is filed there.
TEST(TelnetServiceScriptTest, ARequestIsFiledIntoTheSpoolBesideTheLog) {
  ASSERT_NE(Binary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  Service service(FreeLoopbackPort());
  Caller caller(service.Port());
  ASSERT_TRUE(caller.Connected()) << service.Errors();
  EXPECT_TRUE(fs::is_directory(service.SpoolPath())) << service.Errors();
  ASSERT_NO_FATAL_FAILURE(door_testing::OpenTheVgaForm(caller));
  ASSERT_NO_FATAL_FAILURE(door_testing::FillTheForm(caller));
  caller.Send(std::string(door_testing::kDown) + " ");  // RIP
  ASSERT_TRUE(caller.WaitForText("Your request has been filed on this board as: EXAMPLE.REQ"))
      << caller.Screen().Dump() << service.Errors();
  EXPECT_TRUE(caller.WaitFor([&] { return caller.ClosedByServer(); }, milliseconds(10000)));

  std::vector<std::string> filed;
  for (const auto& entry : fs::directory_iterator(service.SpoolPath())) filed.push_back(entry.path().filename());
  ASSERT_EQ(filed.size(), 1u) << "the request and no working folder";
  EXPECT_TRUE(filed[0].ends_with("-n0-EXAMPLE.REQ")) << filed[0];
  EXPECT_NE(service.Errors().find(service.SpoolPath().string()), std::string::npos)
      << "the script says where requests go\n"
      << service.Errors();
}

}  // namespace
