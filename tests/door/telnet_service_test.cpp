// scripts/telnet-service as a group without a board would try it: a listener
// on a loopback port, callers connecting over TCP with a telnet client, one
// program each, and the listener still there for the next caller.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "door/vga_request.h"
#include "support/files.h"
#include "support/program_run.h"
#include "support/telnet_client.h"

namespace {

namespace fs = std::filesystem;
namespace telnet = telnet_testing;
using std::chrono::milliseconds;
using testing_support::ProgramBinary;

// The script running the program on a loopback port of the system's choosing,
// in a folder of its own, with a log there and the spool left to the script.
class Service : public testing_support::ProgramRun {
 public:
  Service() : ProgramRun({.line = testing_support::Line::kNone}) {
    Setup().arguments = {"0", "--", ProgramBinary(), "--log=" + LogPath().string()};
    Start((std::string(PLOVENDARQUISTREL_SOURCE_DIR) + "/scripts/telnet-service").c_str());
    const std::regex listening("telnet 127\\.0\\.0\\.1 ([0-9]+) ");
    WaitFor([&] {
      std::smatch said;
      if (std::regex_search(StandardError(), said, listening)) port_ = std::stoi(said[1]);
      return port_ != 0;
    }, milliseconds(5000));
  }

  // 0 when the script never said which port it listens on.
  int Port() const { return port_; }
  fs::path LogPath() const { return Folder() / "door.log"; }
  // Where the script files requests when told only where the log goes.
  fs::path SpoolPath() const { return Folder() / "requests"; }
  const std::string& Errors() {
    Pump(0);
    return StandardError();
  }
  bool Running() {
    Pump(0);
    return !Ended();
  }

  // Ctrl-C, as whoever started it would end it: the wait status, if it ended in time.
  std::optional<int> Stop(milliseconds patience) {
    Signal(SIGINT);
    return WaitForExit(patience);
  }

 private:
  int port_ = 0;
};

// One caller's telnet client and screen over TCP.
class Caller : public testing_support::CallerLine {
 public:
  explicit Caller(int port)
      : CallerLine({.glyphs = testing_support::Glyphs::kCodePage437, .telnet = telnet::ClientSetup{}}) {
    const int line = port == 0 ? -1 : testing_support::ConnectToLoopback(port);
    if (line >= 0) Attach(line, line);
  }
};

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Two callers one after the other, each negotiated with, each leaving from
// the menu with ESC and let go by the server; then the service is stopped.
TEST(TelnetServiceScriptTest, EachCallerGetsAProgramAndTheListenerStaysForTheNext) {
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  Service service;
  for (int caller_number = 1; caller_number <= 2; ++caller_number) {
    SCOPED_TRACE("caller " + std::to_string(caller_number));
    Caller caller(service.Port());
    ASSERT_TRUE(caller.Attached()) << service.Errors();
    ASSERT_TRUE(caller.WaitForText("Press Spacebar to Continue")) << caller.Screen().Dump() << service.Errors();
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitForText("Select Option")) << caller.Screen().Dump();
    const telnet::TelnetClient& client = caller.Telnet();
    EXPECT_TRUE(client.Offered(telnet::kWill, telnet::kEcho));
    EXPECT_TRUE(client.Offered(telnet::kWill, telnet::kSga));
    EXPECT_TRUE(client.Offered(telnet::kDo, telnet::kNaws));
    EXPECT_TRUE(client.Offered(telnet::kDo, telnet::kTtype));
    EXPECT_EQ(client.TerminalTypeRequests(), 1);

    caller.Type("\x1b");
    EXPECT_TRUE(caller.WaitFor([&] { return caller.ScreenEnded(); }, milliseconds(10000)))
        << "the server keeps the line after the program's end\n"
        << caller.Screen().Dump();
    EXPECT_TRUE(caller.Screen().Shows("This program has been produce by: Vantreel²")) << caller.Screen().Dump();
    EXPECT_EQ(client.BareIacs(), 0);
    EXPECT_TRUE(service.Running()) << service.Errors();
  }
  const std::string log = testing_support::ReadFile(service.LogPath());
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
  ASSERT_NE(ProgramBinary(), nullptr) << "PLOVENDARQUISTREL_BINARY is not set";
  Service service;
  Caller caller(service.Port());
  ASSERT_TRUE(caller.Attached()) << service.Errors();
  EXPECT_TRUE(fs::is_directory(service.SpoolPath())) << service.Errors();
  ASSERT_NO_FATAL_FAILURE(door_testing::OpenTheVgaForm(caller));
  ASSERT_NO_FATAL_FAILURE(door_testing::FillTheForm(caller));
  caller.Type(std::string(door_testing::kDown) + " ");  // RIP
  ASSERT_TRUE(caller.WaitForText("Your request has been filed on this board as: EXAMPLE.REQ"))
      << caller.Screen().Dump() << service.Errors();
  EXPECT_TRUE(caller.WaitFor([&] { return caller.ScreenEnded(); }, milliseconds(10000)));

  std::vector<std::string> filed;
  for (const auto& entry : fs::directory_iterator(service.SpoolPath())) filed.push_back(entry.path().filename());
  ASSERT_EQ(filed.size(), 1u) << "the request and no working folder";
  EXPECT_TRUE(filed[0].ends_with("-n0-EXAMPLE.REQ")) << filed[0];
  EXPECT_NE(service.Errors().find(service.SpoolPath().string()), std::string::npos)
      << "the script says where requests go\n"
      << service.Errors();
}

}  // namespace
