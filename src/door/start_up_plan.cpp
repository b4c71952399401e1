/*
 * Decides, before the terminal is asked, which descriptors carry the caller, whether a board is
 * behind the run and how to draw at first. PlanDoor merges the drop file with the command line,
 * checks sockets through Descriptors and returns either a full plan or one with refusal set.
 * ViewRequestFor layers the sources of the view's settings, later ones replacing earlier ones.
 * Descriptors is passed in, so the planning can run on made-up descriptors; SystemDescriptors is
 * the one that asks the system.
 */
#include "door/start_up_plan.h"

#include <fcntl.h>
#include <unistd.h>

#include "term/link/descriptor_link.h"
#include "term/view/dialect.h"

namespace door {

namespace {

// Why a descriptor cannot be the caller's socket; empty when it can.
std::string_view NotASocket(DescriptorKind kind) {
  switch (kind) {
    case DescriptorKind::kClosed:
      return "is not open";
    case DescriptorKind::kSocket:
      return {};
    case DescriptorKind::kTerminal:
    case DescriptorKind::kOther:
      break;
  }
  return "is not a socket";
}

// A fresh plan, so nothing settled before the refusal is handed on.
DoorPlan Refused(std::string text) {
  DoorPlan plan;
  plan.refusal = std::move(text);
  return plan;
}

RunLimits LimitsFor(const cli::CommandLine& line, const DoorPlan& plan) {
  RunLimits limits;
  if (plan.drop_file) limits.seconds_left = static_cast<unsigned>(plan.drop_file->seconds_left);
  // A given idle limit wins over the board's default, even a 0.
  if (line.idle_seconds) {
    limits.idle_seconds = *line.idle_seconds;
  } else if (plan.on_board) {
    limits.idle_seconds = kDoorIdleSeconds;
  }
  return limits;
}

}  // namespace

const Descriptors& SystemDescriptors() {
  class System final : public Descriptors {
   public:
    DescriptorKind KindOf(int fd) const override {
      // Asked first: a closed descriptor would fail the later tests too and pass for kOther.
      if (fcntl(fd, F_GETFD) < 0) return DescriptorKind::kClosed;
      if (term::IsSocket(fd)) return DescriptorKind::kSocket;
      return isatty(fd) != 0 ? DescriptorKind::kTerminal : DescriptorKind::kOther;
    }
  };
  static const System system;
  return system;
}

DoorPlan PlanDoor(const cli::CommandLine& line, const std::optional<DropFileResult>& drop_file,
                  const Descriptors& descriptors) {
  DoorPlan plan;
  if (drop_file) {
    if (!drop_file->ok()) return Refused(std::string(drop_file->refusal.view()));
    plan.drop_file = drop_file->file;
    plan.node = drop_file->file.node;
    // DOOR32.SYS may hand over the caller's socket by its descriptor; 0 is
    // what boards write that mean standard input and output. A --socket
    // given beside it is the one taken.
    if (drop_file->file.comm_type == CommType::kTelnet && drop_file->file.comm_handle > 0) {
      const int handle = drop_file->file.comm_handle;
      // A bad handle is let through when --socket is given, because the block below replaces both
      // descriptors and the source.
      if (const std::string_view problem = NotASocket(descriptors.KindOf(handle)); !problem.empty() && !line.socket_fd) {
        return Refused(std::string(line.drop_file) + ": the caller's socket, descriptor " + std::to_string(handle) +
                       ", " + std::string(problem));
      }
      plan.input_fd = plan.output_fd = handle;
      plan.link_source = LinkSource::kDoor32Handle;
    }
  }
  // After the drop file, so that --node overrules its node.
  if (line.node) plan.node = *line.node;
  if (line.socket_fd) {
    if (const std::string_view problem = NotASocket(descriptors.KindOf(*line.socket_fd)); !problem.empty()) {
      return Refused("--socket=" + std::to_string(*line.socket_fd) + ": descriptor " + std::string(problem));
    }
    plan.input_fd = plan.output_fd = *line.socket_fd;
    plan.link_source = LinkSource::kSocketOption;
  }
  // Has to wait until the descriptor is final.
  const DescriptorKind input = descriptors.KindOf(plan.input_fd);
  plan.link_kind = input;
  // One sign is enough: a plain terminal on descriptor 0 is local, while the same run with a pipe
  // as input counts as on a board.
  plan.on_board = plan.drop_file.has_value() || line.socket_fd.has_value() || line.telnet ||
                  input != DescriptorKind::kTerminal || plan.input_fd != 0;
  plan.answers_call = line.telnet && !plan.drop_file && input == DescriptorKind::kSocket;
  // Last, since LimitsFor reads drop_file and on_board.
  plan.limits = LimitsFor(line, plan);
  return plan;
}

term::ViewRequest ViewRequestFor(const cli::CommandLine& line, bool on_board, std::string_view terminal_type,
                                 const term::ViewRequest& from_environment) {
  // For the character set the order is environment, board, terminal type, --charset, the last that
  // applies winning.
  term::ViewRequest request = from_environment;
  // A board's caller whose terminal does not answer the probe gets code page
  // 437: a board that knows its caller wants UTF-8 translates for it.
  if (on_board) {
    request.encoding = term::GlyphEncoding::kRawCp437;
    request.charset_source = term::CharsetSource::kBoard;
  }
  request.bbs = on_board;
  if (!terminal_type.empty()) {
    // An xterm-class client is drawn for as a local terminal would be.
    const term::TerminalTypeView view = term::ViewForTerminalType(terminal_type);
    request.encoding = view.encoding;
    request.charset_source = term::CharsetSource::kTerminalType;
    request.bbs = view.bbs_dialect;
    request.dialect_source = term::DialectSource::kTerminalType;
    if (view.colours) {
      request.fallback_colours = *view.colours;
      request.colour_source = term::ColourSource::kTerminalType;
    }
  }
  if (line.charset) {
    request.encoding = *line.charset;
    request.charset_source = term::CharsetSource::kOption;
  }
  // Taken over even when empty, so colours set in from_environment do not survive.
  request.colours = line.colours;
  return request;
}

}  // namespace door
