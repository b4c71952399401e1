// Whole runs of the program on the in-memory PC, played from a stream of
// keystrokes, with file faults injected now and then.
//
// Checked after every run: the exit code is one the program may end with (0,
// 255 for Ctrl-Break, the DOS error of an injected fault, or the memory
// machine's out-of-keys code); standard output holds the runtime-error report
// exactly when a DOS error ended the run; no file exists unless the run created
// its request file, and that file is exactly what the request file's format
// allows for the chosen category (whole once closed, a leading part of one in
// whole 128-byte blocks while open); the cursor is on the 80x25 screen at every
// wait and at the end. Writes off the screen's text memory trap in the bounds
// checks of the fuzz build.
//
// Input: byte 0 picks the category (bits 0-1), whether the stream itself goes
// through the intro and the menu (bit 2), and a fault (bits 3-5) with byte 1 as
// its parameter; the other bytes are keys (see KeyFromByte).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <optional>
#include <string>

#include "app/driver.h"
#include "app/menu.h"
#include "pc/file_system.h"
#include "pc/keys.h"
#include "pc/memory_machine.h"
#include "request/request_file.h"
#include "support/fuzz_require.h"
#include "support/request_file_format.h"

namespace {

using fuzz_support::Require;

// A failed check names itself before the fuzzer records the input.

// Keys as the keyboard BIOS delivers them: what the forms
// and the menu act on, and some they ignore. Enter comes often, so that runs get
// through the forms.
constexpr std::array<pc::Key, 48> kKeys = [] {
  using namespace pc::keys;
  const pc::Key enter = kEnter.plain.key;
  const pc::Key space = kSpace.plain.key;
  const pc::Key down = kDown.plain.key;
  return std::array<pc::Key, 48>{{
    enter, enter, enter, enter, enter, enter,
    space, space, space,
    down, down, down, kUp.plain.key,
    kBackspace.plain.key, kBackspace.plain.key, kEsc.plain.key, kTab.plain.key,
    CtrlWith('A').key, CtrlWith('D').key, CtrlWith('F').key, CtrlWith('S').key,  // line editing
    Typed('A'), Typed('b'), Typed('z'), Typed('Q'), Typed('H'), Typed('P'), Typed('h'), Typed('p'),
    Typed('0'), Typed('5'), Typed('9'), Typed('/'), Typed('.'), Typed('-'),
    kLeft.plain.key, kRight.plain.key, kHome.plain.key, kEnd.plain.key, kF1.plain.key, AltWith('d').key,
    {0x82, 0}, {0xE1, 0}, {0xFA, 0},  // code page 437 typed on the numeric pad
    kBackspace.ctrl.key, CtrlWith('C').key, CtrlWith('2').key, Typed('9'),  // Ctrl-C as a key
  }};
}();

constexpr std::uint8_t kBreakByte = 0xFF;
constexpr std::uint8_t kFirstRepeatByte = 0xF0;  // repeats the last key 9 to 135 times
constexpr std::uint8_t kFirstTimedByte = 0xE0;   // the next key arrives at a time, during whatever runs

constexpr std::array<pc::DosError, 4> kCreateErrors = {pc::kDosPathNotFound, pc::kDosTooManyOpenFiles,
                                                       pc::kDosAccessDenied, pc::kDosWriteProtected};
constexpr std::array<pc::DosError, 4> kWriteErrors = {pc::kDosDiskFull, pc::kDosWriteFault,
                                                      pc::kDosGeneralFailure, pc::kDosDiskFull};

struct Fault {
  enum class Kind { kNone, kCreate, kWrite, kClose } kind = Kind::kNone;
  pc::DosError error = pc::kDosOk;
  std::size_t stored_limit = 0;  // for a write fault
};

Fault InjectFault(std::uint8_t setup, std::uint8_t parameter, pc::MemoryFileSystem& files) {
  Fault fault;
  switch ((setup >> 3) & 7) {
    case 4:
      fault = {Fault::Kind::kCreate, kCreateErrors[parameter % kCreateErrors.size()]};
      files.FailCreate(fault.error);
      break;
    case 5:
    case 6:
      fault = {Fault::Kind::kWrite, kWriteErrors[parameter % kWriteErrors.size()], parameter * 3u};
      files.FailWritesBeyond(fault.stored_limit, fault.error);
      break;
    case 7:
      fault = {Fault::Kind::kClose, kWriteErrors[parameter % kWriteErrors.size()]};
      files.FailClose(fault.error);
      break;
    default:
      break;
  }
  return fault;
}

void Script(pc::MemoryMachine& machine, const std::uint8_t* data, std::size_t size) {
  pc::Key last = kKeys[0];
  std::optional<std::uint64_t> timed;
  std::uint64_t clock_ms = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (byte == kBreakByte) {
      machine.PressBreak();
    } else if (byte >= kFirstRepeatByte) {
      for (int n = 0; n < (byte - kFirstRepeatByte + 1) * 9; ++n) machine.Press(last);
    } else if (byte >= kFirstTimedByte) {
      clock_ms += (byte - kFirstTimedByte + 1) * 25u;
      timed = clock_ms;
    } else {
      last = kKeys[byte % kKeys.size()];
      if (timed) {
        machine.PressAt(*timed, last);
        timed.reset();
      } else {
        machine.Press(last);
      }
    }
  }
}

void ChooseCategory(pc::MemoryMachine& machine, int downs) {
  machine.Press(pc::keys::kSpace.plain.key);  // past the intro
  for (int i = 0; i < downs; ++i) machine.Press(pc::keys::kDown.plain.key);
  machine.Press(pc::keys::kSpace.plain.key);
}

bool CursorOnScreen(const pc::Machine& machine) {
  return machine.CursorColumn() >= 1 && machine.CursorColumn() <= pc::kColumns && machine.CursorRow() >= 1 &&
         machine.CursorRow() <= pc::kRows;
}

bool ExitCodeAllowed(int code, const Fault& fault) {
  if (code == 0 || code == 255 || code == pc::MemoryMachine::kOutOfKeys) return true;
  return fault.kind != Fault::Kind::kNone && code == fault.error;
}

// "Runtime error NNN at XXXX:XXXX." and CR LF, with the run's exit code.
bool IsReportOf(const std::string& out, int code) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  if (out.size() != 33 || out.compare(0, 14, "Runtime error ") != 0) return false;
  if (std::atoi(out.substr(14, 3).c_str()) != code || out.compare(17, 4, " at ") != 0) return false;
  for (const std::size_t at : {21, 22, 23, 24, 26, 27, 28, 29}) {
    if (kHex.find(out[at]) == std::string_view::npos) return false;
  }
  return out[25] == ':' && out.compare(30, 3, ".\r\n") == 0;
}

void CheckRequestFile(pc::MemoryMachine& machine, int code, const Fault& fault) {
  pc::MemoryFileSystem& files = machine.MemoryFiles();
  if (!request::RequestFileCreated()) {
    Require(files.FileCount() == 0);
    return;
  }
  using testing_support::RequestKind;
  Require(app::state::SelectedCategory() >= app::kAnsi && app::state::SelectedCategory() <= app::kMod);
  constexpr RequestKind kKinds[] = {RequestKind::kAnsi, RequestKind::kVga, RequestKind::kMod};
  const RequestKind kind = kKinds[app::state::SelectedCategory() - app::kAnsi];

  const std::string dos_name(request::RequestFileName());
  std::array<char, 3 * 32> host_name{};
  const std::size_t length = pc::HostFileName(dos_name, host_name);
  const std::string_view name(host_name.data(), length);
  Require(files.FileCount() == 1);
  const std::optional<std::string> contents = files.Contents(name);
  Require(contents.has_value());
  const bool closed = !files.IsOpen(name);
  if (code == 0) Require(closed);
  // A failed close comes after the rest was handed over: the file is whole.
  const bool whole = closed || (fault.kind == Fault::Kind::kClose && code == fault.error);
  Require(testing_support::RequestFileProblem(*contents, kind, whole).empty());
  if (whole) return;
  // Open: only whole blocks reached the system, or what a failing write stored.
  if (fault.kind == Fault::Kind::kWrite) {
    Require(contents->size() <= fault.stored_limit);
    if (fault.error != pc::kDosDiskFull) Require(contents->size() % 128 == 0);
  } else {
    Require(contents->size() % 128 == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  pc::MemoryMachine machine;
  const Fault fault = InjectFault(data[0], data[1], machine.MemoryFiles());
  if ((data[0] & 4) == 0) ChooseCategory(machine, data[0] & 3);
  Script(machine, data + 2, size - 2);
  bool cursor_stayed = true;
  machine.OnWait([&](const pc::MemoryMachine& m) { cursor_stayed = cursor_stayed && CursorOnScreen(m); });

  const int code = app::RunSession(machine);

  Require(ExitCodeAllowed(code, fault));
  Require(cursor_stayed && CursorOnScreen(machine));
  const bool dos_error = code != 0 && code != 255 && code != pc::MemoryMachine::kOutOfKeys;
  Require(dos_error ? IsReportOf(machine.StandardOutput(), code) : machine.StandardOutput().empty());
  CheckRequestFile(machine, code, fault);
  // For looking at what an input does: KEY_STREAM_SHOW=1 fuzz_key_stream FILE
  static const bool show = std::getenv("KEY_STREAM_SHOW") != nullptr;
  if (show) {
    std::fprintf(stderr, "exit code %d, category %u, %d file(s), log:\n%s\n", code,
                 static_cast<unsigned>(app::state::SelectedCategory()), machine.MemoryFiles().FileCount(),
                 machine.MemoryFiles().Log().c_str());
  }
  return 0;
}
