// A program the real-terminal tests start and own: an X server, a terminal, a
// browser host. It runs in a process group of its own, so that ending it ends
// whatever it started in that group, and nothing of anyone else's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace realterm {

struct Launch {
  std::vector<std::string> arguments;  // the program first, found on PATH
  // NAME=VALUE settings added to (or replacing in) the test's own environment.
  std::vector<std::string> environment;
  // Descriptors the child gets as its standard input and output (-1: the
  // test's own), and one more it keeps open under the same number.
  int standard_input = -1;
  int standard_output = -1;
  int kept_open = -1;
  // A pseudo-terminal's far side: the child starts a session with it as its
  // controlling terminal and its standard input, output and error.
  int controlling_terminal = -1;
  // Where it starts; empty for the test's own folder.
  std::string directory;
  // Its standard error (and output, unless given) go here, so that a failing
  // start can be shown; empty: nowhere.
  std::string error_log;
};

class ChildProcess {
 public:
  explicit ChildProcess(const Launch& launch);
  // Ends the process group: SIGTERM, then SIGKILL if it has not gone within a second.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // Its exit status once it has ended, waiting up to `limit`.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // What it wrote on standard error, for a failure's message.
  std::string ErrorLog() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string error_log_;
};

// True when `program` is an executable on PATH.
bool OnPath(const std::string& program);

}  // namespace realterm
