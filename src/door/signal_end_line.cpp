/*
 * Writes the end line from inside a signal handler, using state made ready beforehand. Prepare has
 * to run first, and again if the log or its node changes, because it copies them; SetRequestFields
 * then replaces the request's part as the request moves on. When the signal comes, Write takes the
 * clock, LineInto joins header, reason, signal name and request fields in a stack buffer, and one
 * write sends it.
 */
#include "door/signal_end_line.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <ctime>

#include "door/run_end.h"
#include "pc/decimal_digits.h"
#include "text/named.h"

namespace door::signal_end {

namespace {

// Every signal whose default action ends a process, and those it may be
// caught for; the real-time ones are numbered from SIGRTMIN at run time.
constexpr std::array<text::Named<int>, 23> kSignalNames = {{
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},   {SIGQUIT, "SIGQUIT"},     {SIGILL, "SIGILL"},
    {SIGTRAP, "SIGTRAP"}, {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"},       {SIGFPE, "SIGFPE"},
    {SIGKILL, "SIGKILL"}, {SIGUSR1, "SIGUSR1"}, {SIGSEGV, "SIGSEGV"},     {SIGUSR2, "SIGUSR2"},
    {SIGPIPE, "SIGPIPE"}, {SIGALRM, "SIGALRM"}, {SIGTERM, "SIGTERM"},     {SIGSTKFLT, "SIGSTKFLT"},
    {SIGXCPU, "SIGXCPU"}, {SIGXFSZ, "SIGXFSZ"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"},
    {SIGIO, "SIGIO"},     {SIGPWR, "SIGPWR"},   {SIGSYS, "SIGSYS"},
}};

constexpr std::size_t kRequestBytes = 1024;

struct LineState {
  int fd = -1;
  int node = 0;
  long pid = 0;
  std::int64_t utc_offset_seconds = 0;
  int first_realtime = 34;
  // Two copies of the request's fields: the one not in use is filled, then
  // made current, so that a handler never reads one half written.
  std::array<std::array<char, kRequestBytes>, 2> request{};
  std::array<std::size_t, 2> request_size{};
  volatile std::sig_atomic_t current = 0;
};

// File-wide, since a plain handler is handed little more than the signal number; until Prepare
// runs, fd is -1 and Write does nothing.
LineState state;

// Copies what fits and moves size on by that much; the rest of the text is dropped.
void Put(std::span<char> out, std::size_t& size, std::string_view text) {
  const std::size_t room = out.size() - std::min(size, out.size());
  const std::size_t taken = std::min(room, text.size());
  std::copy_n(text.data(), taken, out.data() + size);
  size += taken;
}

}  // namespace

// Table first, then the real-time range, then the bare number: with first_realtime at 34, 36 gives
// SIGRTMIN+2 and 32 gives signal 32.
SignalName::SignalName(int signal_number) noexcept {
  std::span<char> out(text_);
  if (const std::string_view known = text::NameIn(kSignalNames, signal_number); !known.empty()) {
    Put(out, size_, known);
    return;
  }
  if (signal_number >= state.first_realtime) {
    Put(out, size_, "SIGRTMIN+");
    Put(out, size_, pc::DecimalDigits(static_cast<unsigned>(signal_number - state.first_realtime)).view());
    return;
  }
  Put(out, size_, "signal ");
  Put(out, size_, pc::DecimalDigits(static_cast<unsigned>(std::max(signal_number, 0))).view());
}

void Prepare(const Log& log) {
  state.fd = log.Descriptor();
  state.node = log.Node();
  state.pid = static_cast<long>(getpid());
  // Read ahead, as SIGRTMIN may be a call into the C library rather than a constant.
  state.first_realtime = SIGRTMIN;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The handler cannot call localtime_r, so it adds this offset, which stays as it is now until
  // the next Prepare.
  if (localtime_r(&now, &local) != nullptr) state.utc_offset_seconds = local.tm_gmtoff;
  const std::array<Log::Field, 1> nothing_yet = {{{"filed", "no"}}};
  SetRequestFields(nothing_yet);
}

void SetRequestFields(std::span<const Log::Field> fields) {
  const std::size_t next = state.current == 0 ? 1 : 0;
  const std::size_t size = Log::FieldsInto(state.request[next], fields);
  // One event, one line, as Log::Line keeps it.
  for (char& c : std::span(state.request[next]).first(size)) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  state.request_size[next] = size;
  // Switched last: up to here a handler still reads the old copy with its own size.
  state.current = static_cast<std::sig_atomic_t>(next);
}

std::size_t LineInto(std::span<char> out, std::int64_t utc_seconds, int signal_number) noexcept {
  std::size_t size = Log::HeaderInto(out, Log::StampOf(utc_seconds + state.utc_offset_seconds), state.node, state.pid);
  const SignalName name(signal_number);
  const std::array<Log::Field, 2> fields = {{{"reason", ReasonWord(EndReason::kSignal)}, {"signal", name.view()}}};
  Put(out, size, kEndMessage);
  // FieldsInto reports the stored length, so size cannot pass the end of out.
  size += Log::FieldsInto(out.subspan(std::min(size, out.size())), fields);
  const auto index = static_cast<std::size_t>(state.current);
  Put(out, size, {state.request[index].data(), state.request_size[index]});
  Put(out, size, "\n");
  return std::min(size, out.size());
}

void Write(int signal_number) noexcept {
  if (state.fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Ample for a whole line: the request takes at most 1024 bytes and the rest about 100, so the LF
  // fits.
  std::array<char, 2048> line{};
  const std::size_t size = LineInto(line, now.tv_sec, signal_number);
  (void)!write(state.fd, line.data(), size);
}

}  // namespace door::signal_end
