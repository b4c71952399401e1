// What a run is to be, decided before it takes over the caller's line: which
// descriptors are the link, whether a board handed the caller over, the node,
// the board's limits and how the view is to be set up; or why the run cannot
// start. Decided from the command line, what the drop file held and what the
// descriptors are, all handed in, so that every case is tested without a
// board, a file or a socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "door/board_limits.h"
#include "door/drop_file.h"
#include "term/view/view_config.h"

namespace door {

enum class DescriptorKind : std::uint8_t { kClosed, kSocket, kTerminal, kOther };

// What a descriptor is: the system's answer, or a test's.
class Descriptors {
 public:
  virtual DescriptorKind KindOf(int fd) const = 0;

 protected:
  ~Descriptors() = default;
};

// fcntl, fstat and isatty.
const Descriptors& SystemDescriptors();

// A board's caller gets this long without a key unless the sysop says otherwise.
inline constexpr unsigned kDoorIdleSeconds = 300;

// Where the caller's link came from: standard input and output, or a
// descriptor a board named.
enum class LinkSource : std::uint8_t { kStandard, kDoor32Handle, kSocketOption };

struct DoorPlan {
  // Why the run cannot start: one line for standard error and the log, told
  // before anything reaches the caller's line. Empty when it can start.
  std::string refusal;
  // A BBS handed us the caller: a drop file, a socket, telnet, or a line that
  // is not a local terminal.
  bool on_board = false;
  std::optional<DropFile> drop_file;
  int node = 0;
  int input_fd = 0;
  int output_fd = 1;
  // What the link's input is, and who named it: for the log and --check.
  DescriptorKind link_kind = DescriptorKind::kTerminal;
  LinkSource link_source = LinkSource::kStandard;
  // Telnet with no board in between: the program answers the call itself.
  bool answers_call = false;
  RunLimits limits;
};

// `drop_file`: what the drop file the command line names held, read already;
// none when it names none. Nothing is written to any descriptor: a regular
// file or the log where a board named the caller's socket would take the
// start-up questions into itself.
DoorPlan PlanDoor(const cli::CommandLine& line, const std::optional<DropFileResult>& drop_file,
                  const Descriptors& descriptors);

// How the view is to be set up: the environment's request (the locale, TERM,
// COLORTERM), then what the board and a telnet client's terminal type (empty:
// none given) say, then the options, which win over all of it. The character
// set so chosen is what a terminal that does not answer the probe gets.
term::ViewRequest ViewRequestFor(const cli::CommandLine& line, bool on_board, std::string_view terminal_type,
                                 const term::ViewRequest& from_environment);

}  // namespace door
