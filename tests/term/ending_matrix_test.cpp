// Every way a run of the real program can end, tried for real: in a
// pseudo-terminal that answers the start-up questions as a palette-capable
// terminal does, and as a door on a TCP socket. Each row says how the run is
// set up, how far it gets, what ends it, and what must be true afterwards: the
// exit code or signal, the bytes on disk and in the spool, the terminal's
// modes, palette and cursor, and how soon the process was gone.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/program_run.h"
#include "support/terminal_answers.h"
#include "support/time_limits.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using testing_support::Clock;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr std::size_t kBlockBytes = 128;  // the request file goes to the disk in blocks of this size
const std::string kRequestName = "NAME.REQ";

// --- The request every row types, and the file it makes.

std::string InfoLine(int line) { return "Info line " + std::to_string(line) + " " + std::string(48, 'x'); }

// The name, the board and three info lines: more than one block's worth.
std::string PartOfTheRequest() {
  std::string keys = "NAME\rBoard of the paste\r";
  for (int line = 1; line <= 3; ++line) keys += InfoLine(line) + "\r";
  return keys;
}

std::string WholeRequest() {
  std::string keys = "NAME\rBoard of the paste\r";
  for (int line = 1; line <= 7; ++line) keys += InfoLine(line) + "\r";
  return keys + "Handle\rReal Name\r5550100199\r";
}

std::string WholeRequestFile() {
  std::string file = "Request\r\nBoard or Group Name : Board of the paste\r\n";
  for (int line = 1; line <= 7; ++line) file += std::to_string(line) + ": " + InfoLine(line) + "\r\n";
  return file + "Requested by: Handle\r\nReal Name: Real Name\r\nVoice: 5550100199\r\n";
}

// --- What the harness's terminal answers for its 16 colours.

struct Rgb {
  int red, green, blue;
  bool operator==(const Rgb&) const = default;
};

Rgb AnsweredColour(int index) { return {0x10 + index, 0x40 + index, 0x80 + index}; }

std::string Hex2(int value) {
  constexpr std::string_view kHex = "0123456789abcdef";
  return {kHex[static_cast<std::size_t>(value >> 4)], kHex[static_cast<std::size_t>(value & 15)]};
}

std::string ColourSpec(Rgb rgb) { return "rgb:" + Hex2(rgb.red) + "/" + Hex2(rgb.green) + "/" + Hex2(rgb.blue); }

// The colours, then the device attributes that end the wait.
testing_support::Answer TerminalAnswers() {
  testing_support::Palette16 colours;
  for (int index = 0; index < 16; ++index) {
    const Rgb rgb = AnsweredColour(index);
    colours[static_cast<std::size_t>(index)] = {static_cast<std::uint8_t>(rgb.red),
                                                static_cast<std::uint8_t>(rgb.green),
                                                static_cast<std::uint8_t>(rgb.blue)};
  }
  return testing_support::XtermWithColours(colours, 2, false);
}

// The terminal's 16 colours after all of the output, as OSC 4 and OSC 104
// left them (several pairs to one OSC, "rgb:rr/gg/bb" or "#rrggbb"); nullopt
// for a colour reset to the terminal's default.
std::array<std::optional<Rgb>, 16> PaletteAfter(const std::string& output) {
  std::array<std::optional<Rgb>, 16> palette;
  for (int index = 0; index < 16; ++index) palette[static_cast<std::size_t>(index)] = AnsweredColour(index);
  static const std::regex kPair("^([0-9]+);(?:rgb:([0-9a-f]{2})/([0-9a-f]{2})/([0-9a-f]{2})|#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2}))(;|$)");
  static const std::regex kEither("\x1b\\](4|104)(;[^\x1b\a]*)?");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), kEither); it != std::sregex_iterator(); ++it) {
    const std::string command = (*it)[1];
    std::string rest = (*it)[2].matched ? it->str(2).substr(1) : "";
    if (command == "104") {
      if (rest.empty()) palette.fill(std::nullopt);
      for (std::size_t at = 0; at < rest.size();) {
        const std::size_t end = std::min(rest.find(';', at), rest.size());
        if (const auto index = std::stoul(rest.substr(at, end - at)); index < 16) palette[index] = std::nullopt;
        at = end + 1;
      }
      continue;
    }
    std::smatch parts;
    while (std::regex_search(rest, parts, kPair)) {
      const auto index = std::stoul(parts[1]);
      const int first = parts[2].matched ? 2 : 5;
      if (index < 16) {
        palette[index] = Rgb{std::stoi(parts[first], nullptr, 16), std::stoi(parts[first + 1], nullptr, 16),
                             std::stoi(parts[first + 2], nullptr, 16)};
      }
      rest = parts.suffix();
    }
  }
  return palette;
}

// The last of several sequences to appear in the output, or "" for none.
std::string LastOf(const std::string& output, const std::vector<std::string>& candidates) {
  std::string last;
  std::size_t last_at = 0;
  for (const std::string& candidate : candidates) {
    const std::size_t at = output.rfind(candidate);
    if (at != std::string::npos && (last.empty() || at > last_at)) {
      last = candidate;
      last_at = at;
    }
  }
  return last;
}

// A GAP-style DOOR.SYS; line 18 is the caller's seconds left.
std::string DoorSys(int seconds_left) {
  const std::vector<std::string> lines = {
      "COM0:", "38400", "8", "1", "38400", "Y", "N", "Y", "Y", "Joe Caller", "Springfield, IL", "555-1234",
      "555-1234", "SECRET", "50", "12", "01/15/24", std::to_string(seconds_left), "1", "GR", "25", "N", "1,2,3",
      "1", "12/31/99", "1", "Y", "0", "0", "0", "999999"};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// --- One run of the program, in a pseudo-terminal or on a socket.

// A TCP socket can be reset by the caller; on a Unix one a full buffer blocks
// a plain write of even one byte, which makes a caller who stops reading
// show every write that is not bounded.
enum class LinkKind { kPty, kSocket, kUnixSocket };

// A palette-capable terminal on a pty; a board's caller, whose terminal is
// not asked for its colours, on a socket.
testing_support::RunSetup MatrixSetup(LinkKind link) {
  constexpr testing_support::Line kLines[] = {testing_support::Line::kPty, testing_support::Line::kTcpSocket,
                                              testing_support::Line::kUnixSocket};
  const bool pty = link == LinkKind::kPty;
  return {.line = kLines[static_cast<int>(link)],
          .caller = {.glyphs = pty ? testing_support::Glyphs::kUtf8 : testing_support::Glyphs::kCodePage437,
                     .answers = pty ? testing_support::Answers{TerminalAnswers()} : testing_support::Answers{},
                     .reports_position = pty},
          .environment = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/bin:/bin"},
          .working_folder = "work"};
}

class ProgramRun : public testing_support::ProgramRun {
 public:
  explicit ProgramRun(LinkKind link) : testing_support::ProgramRun(MatrixSetup(link)), link_(link) {
    fs::create_directory(Work());
  }
  ~ProgramRun() {
    if (mounted_) umount2(Work().c_str(), MNT_DETACH);
  }

  // The program's working folder; the spool and a file outside it sit beside.
  fs::path Work() const { return WorkingFolder(); }
  fs::path Spool() const { return Folder() / "spool"; }
  fs::path Outside() const { return Folder() / "outside.txt"; }
  fs::path RequestPath() const { return Work() / kRequestName; }
  fs::path LogPath() const { return Folder() / "door.log"; }

  // Set up by the row; the disk check compares against it.
  std::string outside_content;
  std::string mount_refusal;

  bool MountWork(const std::string& options) {
    if (mount("plovendarquistrel-matrix", Work().c_str(), "tmpfs", 0, options.c_str()) != 0) {
      mount_refusal = std::string("mount -t tmpfs -o ") + options + ": " + std::strerror(errno);
      return false;
    }
    mounted_ = true;
    return true;
  }

  LinkKind Link() const { return link_; }
  Clock::time_point KeyWaitAt() const { return key_wait_at_; }
  void MarkKeyWait() { key_wait_at_ = Clock::now(); }

  // Reads until the program has sent nothing for quiet_ms, every byte counted.
  void PumpUntilQuiet(int quiet_ms) {
    for (std::size_t before = RawWire().size();; before = RawWire().size()) {
      Pump(quiet_ms);
      if (RawWire().size() == before) return;
    }
  }

 private:
  LinkKind link_;
  bool mounted_ = false;
  Clock::time_point key_wait_at_{};
};

// --- How far a row's run gets before the event.

enum class Stage {
  kStarted,     // nothing waited for
  kLoading,     // the loading message, fading out: no key is read
  kMenu,        // the category menu
  kNamePrompt,  // the Ansi form, asking for the file name
  kFormPart,    // the file made and its first block on the disk
  // As kFormPart, but the caller stops reading as the menu's choice is made:
  // the form's fade, in 24-bit colour, fills every buffer on the way.
  kFormPartUnread,
};

// The request file being written, wherever the run makes it.
std::optional<fs::path> FileBeingWritten(const ProgramRun& run) {
  if (fs::exists(run.RequestPath())) return run.RequestPath();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(run.Spool(), error)) {
    if (entry.path().filename().string().starts_with(".work-") && fs::exists(entry.path() / kRequestName)) {
      return entry.path() / kRequestName;
    }
  }
  return std::nullopt;
}

std::string Reach(ProgramRun& run, Stage stage) {
  if (stage == Stage::kStarted) return "";
  if (!run.WaitForText("is loading")) return "the loading message never showed";
  if (stage == Stage::kLoading) return "";
  if (!run.WaitForText("Press Spacebar to Continue")) return "the intro's prompt never showed";
  run.Type(" ");
  if (!run.WaitForText("Select Option")) return "the menu never showed";
  if (stage == Stage::kMenu) return "";
  if (stage == Stage::kFormPartUnread) {
    run.Caller().SetReading(false);
    run.Type(" " + PartOfTheRequest());
  } else {
    run.Type(" ");
    if (!run.WaitForText("8 Character Acronym")) return "the Ansi form never showed";
    if (stage == Stage::kNamePrompt) return "";
    run.Type(PartOfTheRequest());
  }
  const bool block_written = run.WaitFor([&] {
    const auto file = FileBeingWritten(run);
    std::error_code error;
    return file && fs::file_size(*file, error) >= kBlockBytes;
  });
  // The program has taken every key typed and waits for the next: idle from here.
  run.MarkKeyWait();
  return block_written ? "" : "the request's first block never reached the disk";
}

// --- Set-ups: what is put in place before the program starts. Each returns
// a reason to skip the row, or "".

using SetUp = std::string (*)(ProgramRun&);

std::string Plain(ProgramRun&) { return ""; }

std::string WithSpool(ProgramRun& run) {
  fs::create_directory(run.Spool());
  run.Setup().arguments.push_back("--spool=" + run.Spool().string());
  return "";
}

std::string DirectoryInPlace(ProgramRun& run) {
  fs::create_directory(run.RequestPath());
  return "";
}

std::string OutsideFile(ProgramRun& run) {
  run.outside_content = "another file's content\n";
  WriteFile(run.Outside(), run.outside_content);
  return "";
}

std::string SymlinkInPlace(ProgramRun& run) {
  OutsideFile(run);
  fs::create_symlink(run.Outside(), run.RequestPath());
  return "";
}

std::string HardLinkInPlace(ProgramRun& run) {
  OutsideFile(run);
  fs::create_hard_link(run.Outside(), run.RequestPath());
  return "";
}

std::string FileSizeLimit(ProgramRun& run) {
  run.Setup().file_size_limit = kBlockBytes;
  return "";
}

// A private mount table, so that what a row mounts goes with the test's process.
std::string PrivateMounts() {
  if (unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of our own: ") + std::strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  return "";
}

std::string ReadOnlyFileSystem(ProgramRun& run) {
  if (std::string refusal = PrivateMounts(); !refusal.empty()) return refusal;
  return run.MountWork("ro,size=64k") ? "" : run.mount_refusal;
}

// One page of room, all of it taken by a file already there.
std::string FullFileSystem(ProgramRun& run) {
  if (std::string refusal = PrivateMounts(); !refusal.empty()) return refusal;
  if (!run.MountWork("size=4k")) return run.mount_refusal;
  WriteFile(run.Work() / "FILLER", std::string(4096, 'f'));
  return fs::file_size(run.Work() / "FILLER") == 4096 ? "" : "the filler did not fit";
}

std::string DoorSysWithTwoSecondsLeft(ProgramRun& run) {
  WriteFile(run.Outside().parent_path() / "DOOR.SYS", DoorSys(2));
  run.Setup().arguments.push_back("--dropfile=" + (run.Outside().parent_path() / "DOOR.SYS").string());
  return "";
}

// Long enough for the intro, which reads no key for its first 2.3 s.
constexpr int kIdleSeconds = 4;

std::string IdleWithSpool(ProgramRun& run) {
  run.Setup().arguments.push_back("--idle=" + std::to_string(kIdleSeconds));
  return WithSpool(run);
}

// A caller who stops reading: 4 KiB of socket buffer, full soon.
std::string StalledCallerWithSpool(ProgramRun& run) {
  run.Setup().socket_buffer_bytes = 4096;
  run.Setup().arguments.push_back("--colours=24bit");
  return IdleWithSpool(run);
}

// --- Events: what ends the run. Each returns the moment the end was caused.

using Event = Clock::time_point (*)(ProgramRun&);

Clock::time_point TypeAndMark(ProgramRun& run, std::string_view keys) {
  const auto now = Clock::now();
  run.Type(keys);
  return now;
}

Clock::time_point TypeTheWholeRequest(ProgramRun& run) { return TypeAndMark(run, WholeRequest()); }
Clock::time_point TypeTheName(ProgramRun& run) { return TypeAndMark(run, "NAME\r"); }
Clock::time_point Escape(ProgramRun& run) { return TypeAndMark(run, "\x1b"); }
Clock::time_point CtrlC(ProgramRun& run) { return TypeAndMark(run, "\x03"); }

Clock::time_point ChooseDemoAndPressAKey(ProgramRun& run) {
  run.Type("\x1b[B\x1b[B\x1b[B ");
  if (!run.WaitForText("Press A Key")) return Clock::now();
  return TypeAndMark(run, "x");
}

Clock::time_point Signal(ProgramRun& run, int signal_number) {
  const auto now = Clock::now();
  kill(run.Pid(), signal_number);
  return now;
}
Clock::time_point SigTerm(ProgramRun& run) { return Signal(run, SIGTERM); }
Clock::time_point SigHup(ProgramRun& run) { return Signal(run, SIGHUP); }
Clock::time_point SigKill(ProgramRun& run) { return Signal(run, SIGKILL); }

Clock::time_point HangUp(ProgramRun& run) {
  const auto now = Clock::now();
  run.HangUp(false);
  return now;
}
Clock::time_point Reset(ProgramRun& run) {
  const auto now = Clock::now();
  run.HangUp(true);
  return now;
}

// The running program may open no more files than it has open now. Set on the
// live process, so that whatever the sanitizer runtime keeps open is counted.
Clock::time_point NoMoreDescriptorsThenTypeTheName(ProgramRun& run) {
  const fs::path descriptors = "/proc/" + std::to_string(run.Pid()) + "/fd";
  rlim_t lowest_free = 0;
  while (fs::exists(descriptors / std::to_string(lowest_free))) ++lowest_free;
  const rlimit limit{lowest_free, lowest_free};
  prlimit(run.Pid(), RLIMIT_NOFILE, &limit, nullptr);
  return TypeTheName(run);
}

// The working folder goes while the program is in it: a create in it cannot
// find its path.
Clock::time_point RemoveTheFolderThenTypeTheName(ProgramRun& run) {
  fs::remove(run.Work());
  return TypeTheName(run);
}

// Idle time runs only while a key is asked for: the Ansi form's fade-in after
// the last key (63 passes of 30 ms) does not count.
Clock::time_point IdleRunsOut(ProgramRun& run) {
  return run.Caller().LastTypedAt() + std::chrono::milliseconds(63 * 30) + std::chrono::seconds(kIdleSeconds);
}
Clock::time_point IdleRunsOutFromTheKeyWait(ProgramRun& run) {
  return run.KeyWaitAt() + std::chrono::seconds(kIdleSeconds);
}
Clock::time_point HalfClose(ProgramRun& run) {
  const auto now = Clock::now();
  run.HalfClose();
  return now;
}
Clock::time_point TimeRunsOut(ProgramRun& run) { return run.StartedAt() + std::chrono::seconds(2); }

// --- What must be on the disk afterwards.

enum class Disk {
  kNothing,         // no request file anywhere
  kWholeFile,       // the whole request in the working folder
  kWholeBlocks,     // a leading part of the request, whole blocks only
  kPlaceUntouched,  // what stood in the file's place is as it was
  kFiled,           // the whole request filed in the spool, no working folder left
  kSpoolEmpty,      // nothing filed, nothing half-made left in the spool
  kWorkFolderLeft,  // a process killed outright leaves its working folder: whole blocks, nothing filed
};

std::vector<fs::path> SpoolEntries(const ProgramRun& run) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(run.Spool(), error)) entries.push_back(entry.path());
  return entries;
}

std::string CheckWholeBlocks(const fs::path& file) {
  const std::string content = ReadFile(file);
  if (content.size() % kBlockBytes != 0) return file.string() + " holds " + std::to_string(content.size()) + " bytes";
  if (WholeRequestFile().compare(0, content.size(), content) != 0) {
    return file.string() + " is not the request's start: " + content;
  }
  return "";
}

std::string CheckDisk(const ProgramRun& run, Disk disk) {
  struct stat info {};
  const bool request_there = lstat(run.RequestPath().c_str(), &info) == 0;
  switch (disk) {
    case Disk::kNothing:
      return request_there ? "a request file was left: " + ReadFile(run.RequestPath()) : "";
    case Disk::kWholeFile:
      return ReadFile(run.RequestPath()) == WholeRequestFile() ? "" : "not the whole request: " + ReadFile(run.RequestPath());
    case Disk::kWholeBlocks:
      return request_there ? CheckWholeBlocks(run.RequestPath()) : "no request file at all";
    case Disk::kPlaceUntouched: {
      if (!request_there) return "what stood in the file's place is gone";
      if (S_ISDIR(info.st_mode)) return fs::is_empty(run.RequestPath()) ? "" : "something was made in the folder";
      if (ReadFile(run.Outside()) != run.outside_content) return "written through: " + ReadFile(run.Outside());
      return "";
    }
    case Disk::kFiled: {
      static const std::regex kFiledName("[0-9]{8}-[0-9]{6}-n[0-9]+-NAME\\.REQ");
      const auto entries = SpoolEntries(run);
      if (entries.size() != 1) return std::to_string(entries.size()) + " entries in the spool";
      if (!std::regex_match(entries[0].filename().string(), kFiledName)) return "filed as " + entries[0].string();
      if (ReadFile(entries[0]) != WholeRequestFile()) return "filed, but not the whole request";
      return request_there ? "a request file in the working folder too" : "";
    }
    case Disk::kSpoolEmpty: {
      const auto entries = SpoolEntries(run);
      if (!entries.empty()) return "left in the spool: " + entries[0].filename().string();
      return request_there ? "a request file in the working folder" : "";
    }
    case Disk::kWorkFolderLeft: {
      const auto entries = SpoolEntries(run);
      if (entries.size() != 1 || !entries[0].filename().string().starts_with(".work-")) {
        return "the spool does not hold just a working folder";
      }
      return CheckWholeBlocks(entries[0] / kRequestName);
    }
  }
  return "";
}

// --- The matrix.

struct Ending {
  int exit_code = 0;    // when it ends by exit
  int signal = 0;       // when it ends by this signal instead
  bool runtime_error = false;  // "Runtime error NNN at XXXX:XXXX." on standard output
};

// What the caller's side gets once the event has happened.
enum class Afterwards {
  kGivenBack,    // a terminal's modes, colours and cursor as they were
  kNothingMore,  // the caller is gone: not a byte more, though a terminal's modes are put back
  kLeftRaw,      // a process killed outright cannot give the terminal back
};

struct EndingCase {
  const char* name;
  LinkKind link;
  SetUp set_up;
  Stage stage;
  Event event;
  Ending ending;
  Disk disk;
  // The log's end line after its header, as a pattern; empty: none.
  std::string log_end;
  int gone_within_ms;       // from the event to the process's end
  const char* shown = "";   // a line the screen shows at the end
  Afterwards afterwards = Afterwards::kGivenBack;
};

// An orderly end shows the closing screen (two fades) before it ends.
constexpr int kClosingScreenMs = 3000;
constexpr int kPromptMs = 1000;
// Ctrl-C, like the PC's Ctrl-Break, acts at the next key read or console
// write: the loading message's fade-out (1.9 s) runs to its end first.
constexpr int kRestOfTheFadeMs = 2500;

// The name the request is made under, filed or left, as patterns.
const std::string kNamePattern = "NAME\\.REQ";
const std::string kFiledNamePattern = "[0-9]{8}-[0-9]{6}-n[0-9]+-" + kNamePattern;

const EndingCase kEndingCases[] = {
    {"RequestFinished", LinkKind::kPty, Plain, Stage::kNamePrompt, TypeTheWholeRequest, {0}, Disk::kWholeFile,
     "end reason=completed code=0 written=" + kNamePattern, kClosingScreenMs, "NAME.REQ"},
    {"DemoThenAKey", LinkKind::kPty, Plain, Stage::kMenu, ChooseDemoAndPressAKey, {0}, Disk::kNothing,
     "end reason=demo-end code=0 filed=no", kPromptMs},
    {"EscapeInTheMenu", LinkKind::kPty, Plain, Stage::kMenu, Escape, {0}, Disk::kNothing,
     "end reason=left-menu code=0 filed=no", kClosingScreenMs},
    {"CtrlCInTheForm", LinkKind::kPty, Plain, Stage::kFormPart, CtrlC, {255}, Disk::kWholeBlocks,
     "end reason=ctrl-c code=255 filed=no unfinished=" + kNamePattern, kPromptMs, "^C"},
    {"CtrlCInAFade", LinkKind::kPty, Plain, Stage::kLoading, CtrlC, {255}, Disk::kNothing,
     "end reason=ctrl-c code=255 filed=no", kRestOfTheFadeMs, "^C"},
    {"TooManyOpenFiles", LinkKind::kPty, Plain, Stage::kNamePrompt, NoMoreDescriptorsThenTypeTheName,
     {4, 0, true}, Disk::kNothing, "end reason=runtime-error code=4 meaning=\"too many open files\" filed=no",
     kPromptMs},
    {"FileSizeLimit", LinkKind::kPty, FileSizeLimit, Stage::kNamePrompt, TypeTheWholeRequest, {101, 0, true},
     Disk::kWholeBlocks, "end reason=runtime-error code=101 meaning=\"disk full\" filed=no unfinished=" + kNamePattern,
     kPromptMs},
    {"FullFileSystem", LinkKind::kPty, FullFileSystem, Stage::kNamePrompt, TypeTheWholeRequest, {101, 0, true},
     Disk::kWholeBlocks, "end reason=runtime-error code=101 meaning=\"disk full\" filed=no unfinished=" + kNamePattern,
     kPromptMs},
    {"DirectoryInTheFilesPlace", LinkKind::kPty, DirectoryInPlace, Stage::kNamePrompt, TypeTheName, {5, 0, true},
     Disk::kPlaceUntouched, "end reason=runtime-error code=5 meaning=\"access denied\" filed=no", kPromptMs},
    {"SymlinkInTheFilesPlace", LinkKind::kPty, SymlinkInPlace, Stage::kNamePrompt, TypeTheName, {5, 0, true},
     Disk::kPlaceUntouched, "end reason=runtime-error code=5 meaning=\"access denied\" filed=no", kPromptMs},
    {"HardLinkInTheFilesPlace", LinkKind::kPty, HardLinkInPlace, Stage::kNamePrompt, TypeTheName, {5, 0, true},
     Disk::kPlaceUntouched, "end reason=runtime-error code=5 meaning=\"access denied\" filed=no", kPromptMs},
    {"WorkingFolderRemoved", LinkKind::kPty, Plain, Stage::kNamePrompt, RemoveTheFolderThenTypeTheName,
     {3, 0, true}, Disk::kNothing, "end reason=runtime-error code=3 meaning=\"path not found\" filed=no", kPromptMs},
    {"ReadOnlyFileSystem", LinkKind::kPty, ReadOnlyFileSystem, Stage::kNamePrompt, TypeTheName, {150, 0, true},
     Disk::kNothing, "end reason=runtime-error code=150 meaning=\"disk write-protected\" filed=no", kPromptMs},
    {"SigTermInTheForm", LinkKind::kPty, Plain, Stage::kFormPart, SigTerm, {0, SIGTERM}, Disk::kWholeBlocks,
     "end reason=signal signal=SIGTERM filed=no unfinished=" + kNamePattern, kPromptMs},
    {"SigTermInTheFormWithSpool", LinkKind::kPty, WithSpool, Stage::kFormPart, SigTerm, {0, SIGTERM},
     Disk::kSpoolEmpty, "end reason=signal signal=SIGTERM filed=no", kPromptMs},
    {"SigHupInTheForm", LinkKind::kPty, Plain, Stage::kFormPart, SigHup, {129}, Disk::kWholeBlocks,
     "end reason=hung-up code=129 filed=no unfinished=" + kNamePattern, kPromptMs, "", Afterwards::kNothingMore},
    {"SigHupInTheFormWithSpool", LinkKind::kPty, WithSpool, Stage::kFormPart, SigHup, {129}, Disk::kSpoolEmpty,
     "end reason=hung-up code=129 filed=no", kPromptMs, "", Afterwards::kNothingMore},
    {"SigKillInTheFormWithSpool", LinkKind::kPty, WithSpool, Stage::kFormPart, SigKill, {0, SIGKILL},
     Disk::kWorkFolderLeft, "", kPromptMs, "", Afterwards::kLeftRaw},
    {"TerminalClosedInTheForm", LinkKind::kPty, Plain, Stage::kFormPart, HangUp, {129}, Disk::kWholeBlocks,
     "end reason=hung-up code=129 filed=no unfinished=" + kNamePattern, kPromptMs, "", Afterwards::kNothingMore},
    {"DoorRequestFinishedWithSpool", LinkKind::kSocket, WithSpool, Stage::kNamePrompt, TypeTheWholeRequest, {0},
     Disk::kFiled, "end reason=completed code=0 filed=" + kFiledNamePattern, kClosingScreenMs, "NAME.REQ"},
    {"DoorSocketClosedInTheForm", LinkKind::kSocket, WithSpool, Stage::kFormPart, HangUp, {129},
     Disk::kSpoolEmpty, "end reason=hung-up code=129 filed=no", kPromptMs, "", Afterwards::kNothingMore},
    {"DoorSocketResetInTheForm", LinkKind::kSocket, WithSpool, Stage::kFormPart, Reset, {129}, Disk::kSpoolEmpty,
     "end reason=hung-up code=129 filed=no", kPromptMs, "", Afterwards::kNothingMore},
    // The board sends SIGHUP while the caller's socket still reads.
    {"DoorSigHupInTheForm", LinkKind::kSocket, WithSpool, Stage::kFormPart, SigHup, {129}, Disk::kSpoolEmpty,
     "end reason=hung-up code=129 filed=no", kPromptMs, "", Afterwards::kNothingMore},
    {"DoorIdle", LinkKind::kSocket, IdleWithSpool, Stage::kNamePrompt, IdleRunsOut, {129},
     Disk::kSpoolEmpty, "end reason=idle code=129 filed=no", kPromptMs, "No key for too long"},
    {"DoorOutOfTime", LinkKind::kSocket, DoorSysWithTwoSecondsLeft, Stage::kStarted, TimeRunsOut, {129},
     Disk::kNothing, "end reason=time-up code=129 filed=no", kPromptMs, "Your time on the board is up"},
    // A caller who stops reading holds no end up: every write is bounded.
    {"StalledDoorSigTerm", LinkKind::kUnixSocket, StalledCallerWithSpool, Stage::kFormPartUnread, SigTerm,
     {0, SIGTERM}, Disk::kSpoolEmpty, "end reason=signal signal=SIGTERM filed=no", kPromptMs},
    {"StalledDoorSigHup", LinkKind::kUnixSocket, StalledCallerWithSpool, Stage::kFormPartUnread, SigHup, {129},
     Disk::kSpoolEmpty, "end reason=hung-up code=129 filed=no", kPromptMs},
    {"StalledDoorIdle", LinkKind::kUnixSocket, StalledCallerWithSpool, Stage::kFormPartUnread, IdleRunsOutFromTheKeyWait,
     {129}, Disk::kSpoolEmpty, "end reason=idle code=129 filed=no", kPromptMs},
    {"StalledDoorHalfClosed", LinkKind::kUnixSocket, StalledCallerWithSpool, Stage::kFormPartUnread, HalfClose, {129},
     Disk::kSpoolEmpty, "end reason=hung-up code=129 filed=no", kPromptMs},
};

// Test names carry the row's name; so do gtest's messages about a row.
void PrintTo(const EndingCase& row, std::ostream* out) { *out << row.name; }

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  return "status " + std::to_string(status);
}

// A palette-capable terminal is given back its colours, its own cursor shape
// and a visible cursor, and its modes as they were.
void ExpectTerminalGivenBack(ProgramRun& run, std::size_t end_from) {
  const std::string& output = run.Wire();
  const std::string after_end = output.substr(end_from);
  EXPECT_NE(output.find("\x1b[3 q"), std::string::npos) << "the underline cursor was never asked for";
  const auto palette = PaletteAfter(output);
  const auto before_end = PaletteAfter(output.substr(0, end_from));
  EXPECT_NE(before_end, PaletteAfter("")) << "palette mode was not used";
  for (int index = 0; index < 16; ++index) {
    EXPECT_EQ(palette[static_cast<std::size_t>(index)], AnsweredColour(index)) << "colour " << index;
    if (before_end[static_cast<std::size_t>(index)] == AnsweredColour(index)) continue;  // never set: nothing to put back
    const std::string put_back = ";" + std::to_string(index) + ";" + ColourSpec(AnsweredColour(index));
    EXPECT_NE(after_end.find(put_back), std::string::npos) << "colour " << index << " not put back at the end";
  }
  EXPECT_EQ(LastOf(output, {"\x1b[0 q", "\x1b[3 q", "\x1b[1 q", "\x1b[2 q", "\x1b[4 q"}), "\x1b[0 q");
  EXPECT_EQ(LastOf(output, {"\x1b[?25h", "\x1b[?25l"}), "\x1b[?25h");
  EXPECT_TRUE(run.Screen().CursorVisible());
  EXPECT_TRUE(run.ModesGivenBack()) << "terminal modes differ";
}

// The log holds the run's start and, unless nothing could write it, its end:
// each one line, with the time, the node and the process.
void ExpectTheLogsLines(ProgramRun& run, const std::string& end) {
  const std::string log = ReadFile(run.LogPath());
  const std::string stamp =
      "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} node [0-9]+ pid " + std::to_string(run.Pid()) + ": ";
  const std::string link = run.Link() == LinkKind::kPty ? "terminal" : "socket";
  const std::string start = stamp + "start link=" + link + " [^\n]*\n";
  // The log is a file like the request, under the same file-size limit: it
  // holds what fitted of the start line, and the end line could not go.
  if (const std::optional<rlim_t> limit = run.Setup().file_size_limit) {
    EXPECT_EQ(log.size(), *limit) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("^" + stamp + "start link=" + link + " "))) << log;
    return;
  }
  EXPECT_TRUE(std::regex_match(log, std::regex(end.empty() ? start : start + stamp + end + "\n"))) << log;
}

class EndingMatrixTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingMatrixTest, EndsAsTheRowSays) {
  const EndingCase& row = GetParam();
  const char* binary = testing_support::ProgramBinary();
  ASSERT_NE(binary, nullptr) << "PLOVENDARQUISTREL_BINARY is not set: run through ctest";
  ASSERT_TRUE(fs::exists(binary)) << binary;
  ProgramRun run(row.link);
  if (const std::string refusal = row.set_up(run); !refusal.empty()) GTEST_SKIP() << row.name << ": " << refusal;
  run.Setup().arguments.push_back("--log=" + run.LogPath().string());
  ASSERT_TRUE(run.Start(binary));
  const std::string stuck = Reach(run, row.stage);
  ASSERT_EQ(stuck, "") << run.Screen().Dump();
  run.Pump(20);
  // Where nothing may follow the event, everything before it is read first.
  if (row.afterwards == Afterwards::kNothingMore) run.PumpUntilQuiet(300);
  const std::size_t end_from = run.Wire().size();
  const std::size_t raw_end_from = run.RawWire().size();
  const Clock::time_point event_at = row.event(run);
  // An event that lies ahead (a limit running out) is waited for as well.
  const auto ahead_ms = std::max<long long>(
      0, std::chrono::duration_cast<std::chrono::milliseconds>(event_at - Clock::now()).count());
  const std::optional<int> status = run.WaitForExit(milliseconds(ahead_ms + row.gone_within_ms + 2000));
  ASSERT_TRUE(status.has_value()) << "still running\n" << run.Screen().Dump();

  const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(run.EndedAt() - event_at).count();
  RecordProperty("gone_after_ms", static_cast<int>(took_ms));
  std::printf("[ row %s ] %s, gone %lld ms after the event\n", row.name, Describe(*status).c_str(),
              static_cast<long long>(took_ms));
  EXPECT_LE(took_ms, testing_support::ScaledMs(row.gone_within_ms));
  EXPECT_GE(took_ms, -50) << "ended before the event";

  if (row.ending.signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.ending.signal) << Describe(*status);
  } else {
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == row.ending.exit_code) << Describe(*status);
  }
  const std::string& output = run.Wire();
  if (row.ending.runtime_error) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at ", row.ending.exit_code);
    const std::regex report(std::string(expected) + "[0-9A-F]{4}:[0-9A-F]{4}\\.");
    EXPECT_TRUE(std::regex_search(run.Screen().Dump(), report)) << run.Screen().Dump();
  } else {
    EXPECT_FALSE(run.Screen().Shows("Runtime error")) << run.Screen().Dump();
  }
  if (*row.shown != '\0') {
    EXPECT_TRUE(run.Screen().Shows(row.shown)) << run.Screen().Dump();
  }
  EXPECT_EQ(CheckDisk(run, row.disk), "");

  ExpectTheLogsLines(run, row.log_end);

  if (row.afterwards == Afterwards::kNothingMore && !run.HungUp() && run.Caller().Reading()) {
    EXPECT_EQ(run.RawWire().substr(raw_end_from), "") << "written to a caller who is gone";
  }
  if (row.link != LinkKind::kPty) {
    EXPECT_EQ(output.find("\x1b]"), std::string::npos) << "an OSC on a board's link";
    EXPECT_EQ(output.find("\x1b[?"), std::string::npos) << "a private mode on a board's link";
  } else if (run.HungUp()) {
    // Nobody is left to give a terminal back to, nor to read what it is sent.
  } else if (row.afterwards == Afterwards::kGivenBack) {
    ExpectTerminalGivenBack(run, end_from);
  } else if (row.afterwards == Afterwards::kNothingMore) {
    EXPECT_TRUE(run.ModesGivenBack()) << "terminal modes differ";
  } else {
    EXPECT_TRUE(run.ModesRaw()) << "a process killed outright cannot give the terminal back";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, EndingMatrixTest, ::testing::ValuesIn(kEndingCases),
                         [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// --- A line event while the program waits for the terminal's answers at
// start, before anything is drawn: a telnet client's window size that comes
// late, a resize or a continue on a terminal that answers nothing. The run
// must go on and draw as if the event had come after the first frame.

struct StartUpEvent {
  const char* name;
  LinkKind link;
  std::vector<std::string> arguments;
  int after_ms;  // from the start
  void (*event)(ProgramRun&);
};

void PrintTo(const StartUpEvent& row, std::ostream* out) { *out << row.name; }

void SendWindowSize(ProgramRun& run) {
  // IAC WILL NAWS, IAC SB NAWS 0 80 0 25 IAC SE
  constexpr char kWindowSize[] = "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0";
  run.Type(std::string_view(kWindowSize, sizeof kWindowSize - 1));
}
void ResizeTheTerminal(ProgramRun& run) { run.Resize(100, 30); }
void SendSigWinch(ProgramRun& run) { kill(run.Pid(), SIGWINCH); }
void SendSigCont(ProgramRun& run) { kill(run.Pid(), SIGCONT); }

// The telnet negotiation at connect waits 300 ms for the client; the wait
// for the terminal's answers comes after it.
const StartUpEvent kStartUpEvents[] = {
    {"WindowSizeOverTelnet", LinkKind::kSocket, {"--telnet"}, 400, SendWindowSize},
    {"PtyResized", LinkKind::kPty, {}, 100, ResizeTheTerminal},
    {"SigWinchOnAPty", LinkKind::kPty, {}, 100, SendSigWinch},
    {"SigContOnAPty", LinkKind::kPty, {}, 100, SendSigCont},
};

class StartUpEventTest : public ::testing::TestWithParam<StartUpEvent> {};

TEST_P(StartUpEventTest, IsKeptForTheFirstFrameAndTheRunGoesOn) {
  const StartUpEvent& row = GetParam();
  const char* binary = testing_support::ProgramBinary();
  ASSERT_NE(binary, nullptr) << "PLOVENDARQUISTREL_BINARY is not set: run through ctest";
  ProgramRun run(row.link);
  run.Setup().caller.answers.clear();
  run.Setup().caller.reports_position = false;
  run.Setup().arguments = row.arguments;
  ASSERT_TRUE(run.Start(binary));
  run.Watch(milliseconds(row.after_ms));
  row.event(run);
  run.Watch(milliseconds(1000));
  ASSERT_FALSE(run.Ended()) << "ended within a second of the event\n" << run.Screen().Dump();
  EXPECT_TRUE(run.WaitForText("is loading") || run.Screen().Shows("Press Spacebar")) << run.Screen().Dump();
  ASSERT_TRUE(run.WaitForText("Press Spacebar to Continue")) << run.Screen().Dump();
  run.Type(" ");
  ASSERT_TRUE(run.WaitForText("Select Option")) << run.Screen().Dump();
  run.Type("\x1b");
  const std::optional<int> status = run.WaitForExit(milliseconds(kClosingScreenMs + 2000));
  ASSERT_TRUE(status.has_value()) << "still running\n" << run.Screen().Dump();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(*status);
}

INSTANTIATE_TEST_SUITE_P(EachEvent, StartUpEventTest, ::testing::ValuesIn(kStartUpEvents),
                         [](const ::testing::TestParamInfo<StartUpEvent>& info) { return std::string(info.param.name); });

}  // namespace
