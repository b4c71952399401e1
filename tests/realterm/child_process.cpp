/*
 * Starts a program as the leader of its own process group and ends that group when the object is
 * destroyed. The constructor forks: the child rewires its descriptors and executes the program,
 * while the parent keeps the pid and returns at once. Wait collects the exit status and stores it,
 * and the destructor sends no signal once it is stored, since the pid may by then belong to
 * another process. A program that cannot be executed shows as exit status 127, not as an
 * exception.
 */
#include "realterm/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace realterm {

namespace {

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const std::string& setting : settings) {
    // The '=' stays part of the name, so TERM=xterm replaces TERM but leaves TERMINFO alone.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(name); });
    environment.push_back(setting);
  }
  return environment;
}

// The pointers borrow the strings' own buffers, so the strings must outlive them unchanged. The
// null at the end is what exec needs to find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const Launch& launch) : error_log_(launch.error_log) {
  std::vector<std::string> arguments = launch.arguments;
  std::vector<std::string> environment = EnvironmentWith(launch.environment);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ > 0) return;
  // Should the test itself die, so does what it started.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Both branches make the child a group leader, which the destructor's kill(-pid_) relies on.
  // setsid must come before TIOCSCTTY, because only a session leader can take a controlling
  // terminal.
  if (launch.controlling_terminal >= 0) {
    setsid();
    ioctl(launch.controlling_terminal, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) dup2(launch.controlling_terminal, fd);
  } else {
    setpgid(0, 0);
  }
  // Done after the terminal is set up, so that descriptors given explicitly win over it.
  if (launch.standard_input >= 0) dup2(launch.standard_input, 0);
  if (launch.standard_output >= 0) dup2(launch.standard_output, 1);
  // What it prints goes to its log, never to the test's output, which CTest
  // reads until every writer has closed it.
  const int log = open(launch.error_log.empty() ? "/dev/null" : launch.error_log.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log >= 0) {
    if (launch.standard_output < 0 && launch.controlling_terminal < 0) dup2(log, 1);
    if (launch.controlling_terminal < 0) dup2(log, 2);
  }
  // Nothing of the test's own reaches the child but what it was given.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != launch.kept_open) close(fd);
  }
  if (!launch.directory.empty() && chdir(launch.directory.c_str()) != 0) _exit(126);
  execvpe(argv[0], argv.data(), envp.data());
  // _exit skips the exit handlers and buffered output copied from the test by fork.
  _exit(127);
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0 || status_) return;
  kill(-pid_, SIGTERM);
  if (!Wait(std::chrono::seconds(1))) {
    kill(-pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!status_) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      // Death by a signal is reported the way a shell does it: SIGKILL, number 9, gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // The deadline is checked after waitpid, so a limit of 0 still polls once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status_;
}

std::string ChildProcess::ErrorLog() const {
  if (error_log_.empty()) return {};
  std::ifstream in(error_log_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path == nullptr ? "" : path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace realterm
