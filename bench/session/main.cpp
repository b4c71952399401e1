// The real program's CPU over a whole scripted session, against an earlier
// build of it, in the same run: the VGA request the view's benchmark
// records, typed one key at a time whenever the program waits for one, on a
// pseudo-terminal that answers as xterm does (palette mode) and on a board's
// link (a socket: code page 437, ANSI-BBS). The two builds take turns, and
// each figure is the median of the runs' user+sys time (wait4's rusage).
// With strace on PATH one more run of each build counts its read() calls
// that found nothing (EAGAIN) against the frames it wrote.
//
//   session_bench PROGRAM [BASELINE] [RUNS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/terminal_answers.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The VGA request of bench/view/measure/frame_recording.cpp, as a terminal types it.
std::vector<std::string> VgaRequestKeys() {
  const std::string down = "\x1b[B";
  std::vector<std::string> keys{" ", down, " "};
  for (const char* field : {"EXAMPLE\r", "Example Board\r", "Node 1 and Node 2, open all night\r",
                            "Member of the Example group\r", "\r", "Sample\r", "Pat Example\r", "5550100199\r"}) {
    for (const char* c = field; *c != '\0'; ++c) keys.emplace_back(1, *c);
  }
  keys.push_back(down);
  keys.emplace_back(" ");
  return keys;
}

// xterm's own 16 colours, as it answers OSC 4.
constexpr testing_support::Palette16 kXtermColours{{{0, 0, 0},       {205, 0, 0},     {0, 205, 0},
                                                    {205, 205, 0},   {0, 0, 238},     {205, 0, 205},
                                                    {0, 205, 205},   {229, 229, 229}, {127, 127, 127},
                                                    {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                                    {92, 92, 255},   {255, 0, 255},   {0, 255, 255},
                                                    {255, 255, 255}}};

struct Mode {
  const char* name;
  bool pty;
  testing_support::Answers answers;
};

std::vector<Mode> AllModes() {
  return {
      {"xterm, palette", true,
       {testing_support::XtermWithColours(kXtermColours, 4, true), testing_support::CursorPosition(25, 80)}},
      // A board's caller whose terminal reports only where the cursor is.
      {"board link, ANSI-BBS", false, {testing_support::CursorPosition(25, 80)}},
  };
}

// SESSION_BENCH_ONLY picks the links whose names hold it.
std::vector<Mode> Modes() {
  std::vector<Mode> modes = AllModes();
  if (const char* only = std::getenv("SESSION_BENCH_ONLY"); only != nullptr) {
    std::erase_if(modes, [&](const Mode& mode) { return std::strstr(mode.name, only) == nullptr; });
  }
  return modes;
}

struct Outcome {
  bool finished = false;  // every key typed, the request filed, exit code 0
  double cpu_ms = 0;
  long wall_ms = 0;
  std::string trace;  // strace's output file, when traced
};

// The program waits for a key: it sleeps in poll(2) without a timeout, or
// (on a board, where the idle limit is watched) for a second or more; its
// timed waits are a few milliseconds, its wait for the terminal's answers 300.
bool WaitsForKey(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fds, count, timeout;
  if (!(file >> number >> fds >> count >> timeout)) return false;
  const auto value = static_cast<std::int32_t>(std::strtoul(timeout.c_str(), nullptr, 16) & 0xFFFFFFFFul);
  return number == 7 && (value < 0 || value >= 1000);
}

// The process that is the program: strace's one child when traced.
pid_t ProgramProcess(pid_t started, bool traced) {
  if (!traced) return started;
  std::ifstream children("/proc/" + std::to_string(started) + "/task/" + std::to_string(started) + "/children");
  pid_t child = -1;
  return children >> child ? child : -1;
}

class Session {
 public:
  Session(const char* program, const Mode& mode, bool traced) : mode_(mode), traced_(traced) {
    char folder_template[] = "/tmp/session-bench-XXXXXX";
    folder_ = mkdtemp(folder_template);
    trace_ = (folder_ / "trace").string();
    Start(program);
  }
  ~Session() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (line_ >= 0) close(line_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  Outcome Run() {
    Outcome outcome;
    const std::vector<std::string> keys = VgaRequestKeys();
    std::size_t next_key = 0;
    const Clock::time_point started = Clock::now();
    Clock::time_point last_output = started;
    int status = 0;
    rusage usage{};
    for (;;) {
      pollfd line{line_, POLLIN, 0};
      if (poll(&line, 1, 5) > 0) {
        char bytes[65536];
        const ssize_t got = read(line_, bytes, sizeof bytes);
        if (got > 0) {
          output_.append(bytes, static_cast<std::size_t>(got));
          last_output = Clock::now();
          Answer();
        }
      }
      if (wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        pid_ = -1;
        break;
      }
      const auto now = Clock::now();
      if (now - started > std::chrono::seconds(120)) return outcome;
      // Quiet for a moment and asleep without a timeout: the program waits for a key.
      const pid_t program = ProgramProcess(pid_, traced_);
      if (next_key < keys.size() && now - last_output > std::chrono::milliseconds(20) && program > 0 &&
          WaitsForKey(program)) {
        if (write(line_, keys[next_key].data(), keys[next_key].size()) != static_cast<ssize_t>(keys[next_key].size())) {
          return outcome;
        }
        ++next_key;
        if (std::getenv("SESSION_BENCH_SHOW") != nullptr) std::fprintf(stderr, "key %zu\n", next_key);
      }
    }
    if (std::getenv("SESSION_BENCH_SHOW") != nullptr) {
      std::fprintf(stderr, "ended: status %d after %zu keys, output %zu bytes\n", status, next_key, output_.size());
    }
    outcome.wall_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    outcome.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    if (std::getenv("SESSION_BENCH_SHOW") != nullptr) {
      std::fprintf(stderr, "user %.1f ms, sys %.1f ms, %ld context switches\n", ms(usage.ru_utime), ms(usage.ru_stime),
                   usage.ru_nvcsw + usage.ru_nivcsw);
    }
    outcome.finished = next_key == keys.size() && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                       fs::exists(folder_ / "EXAMPLE.REQ");
    outcome.trace = trace_;
    return outcome;
  }

  const fs::path& Folder() const { return folder_; }

 private:
  void Start(const char* program) {
    std::vector<std::string> arguments;
    if (traced_) arguments = {"strace", "-f", "-qq", "-e", "trace=read,write,sendto", "-o", trace_};
    // A profiler to run the program under instead (its words split at
    // spaces), for finding where the time goes.
    if (const char* wrapper = std::getenv("SESSION_BENCH_WRAPPER"); traced_ && wrapper != nullptr) {
      arguments.clear();
      std::stringstream words(wrapper);
      for (std::string word; words >> word;) arguments.push_back(word);
    }
    arguments.emplace_back(program);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::string term = "TERM=xterm-256color";
    std::string path = "PATH=/usr/bin:/bin";
    char* environment[] = {term.data(), path.data(), nullptr};
    if (mode_.pty) {
      winsize size{25, 80, 0, 0};
      pid_ = forkpty(&line_, nullptr, nullptr, &size);
      if (pid_ == 0) {
        if (chdir(folder_.c_str()) != 0) _exit(126);
        execvpe(argv[0], argv.data(), environment);
        _exit(127);
      }
      return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(ends[1], 0);
      dup2(ends[1], 1);
      dup2(null, 2);
      close(ends[0]);
      close(ends[1]);
      if (chdir(folder_.c_str()) != 0) _exit(126);
      execvpe(argv[0], argv.data(), environment);
      _exit(127);
    }
    close(ends[1]);
    line_ = ends[0];
  }

  // Each answer once, as soon as its question has come.
  void Answer() {
    answered_.resize(mode_.answers.size());
    for (std::size_t i = 0; i < mode_.answers.size(); ++i) {
      if (answered_[i] || output_.find(mode_.answers[i].question) == std::string::npos) continue;
      const std::string& reply = mode_.answers[i].reply;
      if (write(line_, reply.data(), reply.size()) == static_cast<ssize_t>(reply.size())) answered_[i] = true;
    }
  }

  const Mode& mode_;
  bool traced_;
  fs::path folder_;
  std::string trace_;
  pid_t pid_ = -1;
  int line_ = -1;
  std::string output_;
  std::vector<bool> answered_;
};

struct TraceCounts {
  long reads = 0;
  long empty_reads = 0;  // EAGAIN
  long writes = 0;       // on the line: frames, questions, bells and the restore
};

TraceCounts CountTrace(const std::string& path) {
  TraceCounts counts;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.find(" read(") != std::string::npos) {
      ++counts.reads;
      if (line.find("EAGAIN") != std::string::npos) ++counts.empty_reads;
    } else if ((line.find(" write(") != std::string::npos || line.find(" sendto(") != std::string::npos) &&
               line.find("(2,") == std::string::npos) {
      ++counts.writes;
    }
  }
  return counts;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool OnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (access((fs::path(folder) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

constexpr double kCpuBudget = 0.7;

// A session that did not run through says so, and fails the benchmark.
const Outcome& Finished(const Outcome& outcome, const char* build, const Mode& mode, bool& all_finished) {
  if (!outcome.finished) {
    std::fprintf(stderr, "%s: the session with %s did not run through\n", mode.name, build);
    all_finished = false;
  }
  return outcome;
}

Outcome RunSession(const char* build, const Mode& mode, bool traced, bool& all_finished) {
  Session session(build, mode, traced);
  return Finished(session.Run(), build, mode, all_finished);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [BASELINE] [RUNS]\n", argv[0]);
    return 2;
  }
  // Absolute, as every run starts in a folder of its own.
  const std::string program_path = fs::absolute(argv[1]).string();
  const std::string baseline_path = argc > 2 && std::strlen(argv[2]) > 0 ? fs::absolute(argv[2]).string() : "";
  const char* program = program_path.c_str();
  const char* baseline = baseline_path.empty() ? nullptr : baseline_path.c_str();
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  bool all_finished = true;
  std::printf("The real program over the scripted VGA request, one key at a time when it waits for one;\n");
  std::printf("CPU is user+sys of the process (wait4), the median of %d runs, the builds taking turns.\n\n", runs);
  std::printf("| link | build | CPU ms (median) | CPU ms (each run) | ÷ baseline | budget |\n|---|---|---:|---|---:|---|\n");
  for (const Mode& mode : Modes()) {
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int run = 0; run < runs; ++run) {
      for (const char* build : {program, baseline}) {
        if (build == nullptr) continue;
        const Outcome outcome = RunSession(build, mode, false, all_finished);
        (build == program ? ours : theirs).push_back(outcome.cpu_ms);
      }
    }
    const auto each = [](const std::vector<double>& values) {
      std::string text;
      for (const double value : values) {
        char figure[32];
        std::snprintf(figure, sizeof figure, "%s%.1f", text.empty() ? "" : ", ", value);
        text += figure;
      }
      return text;
    };
    const double our_median = Median(ours);
    if (baseline != nullptr) {
      const double their_median = Median(theirs);
      const double ratio = our_median / their_median;
      std::printf("| %s | this one | %.1f | %s | %.2f× | ≤ %.2f× baseline %s |\n", mode.name, our_median,
                  each(ours).c_str(), ratio, kCpuBudget, ratio <= kCpuBudget ? "ok" : "OVER");
      std::printf("| %s | baseline | %.1f | %s |  |  |\n", mode.name, their_median, each(theirs).c_str());
    } else {
      std::printf("| %s | this one | %.1f | %s |  |  |\n", mode.name, our_median, each(ours).c_str());
    }
  }
  if (!OnPath("strace")) {
    std::printf("\nstrace is not on PATH: the reads that found nothing are not counted.\n");
    return all_finished ? 0 : 1;
  }
  std::printf("\nread() calls under strace -f, one run each: those that found nothing (EAGAIN) against the writes to the line.\n\n");
  std::printf("| link | build | reads | EAGAIN | writes | EAGAIN ÷ writes | budget |\n|---|---|---:|---:|---:|---:|---|\n");
  for (const Mode& mode : Modes()) {
    for (const char* build : {program, baseline}) {
      if (build == nullptr) continue;
      Session session(build, mode, true);
      const Outcome outcome = Finished(session.Run(), build, mode, all_finished);
      const TraceCounts counts = CountTrace(outcome.trace);
      const double ratio = counts.writes > 0 ? static_cast<double>(counts.empty_reads) / counts.writes : 0;
      std::printf("| %s | %s | %ld | %ld | %ld | %.2f | ≤ 1 a frame %s |\n", mode.name,
                  build == program ? "this one" : "baseline", counts.reads, counts.empty_reads, counts.writes, ratio,
                  counts.empty_reads <= counts.writes ? "ok" : "OVER");
    }
  }
  return all_finished ? 0 : 1;
}
