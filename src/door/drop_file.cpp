#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "text/base_name.h"
#include "text/ignoring_case.h"

namespace door {
namespace {

// ---------------------------------------------------------------------------
// Names

struct KindName {
  std::string_view pattern;  // lower case; '#' stands for one letter or digit (the node)
  DropFileKind kind;
};

constexpr KindName kKindNames[] = {
    {"door32.sys", DropFileKind::kDoor32Sys},
    {"door.sys", DropFileKind::kDoorSys},
    {"dorinfo#.def", DropFileKind::kDorInfo},
    {"chain.txt", DropFileKind::kChainTxt},
};

using text::BaseName;
using text::EqualIgnoringCase;
using text::LowerAscii;
using text::StartsWithIgnoringCase;

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsLetter(char c) { return LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z'; }

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const bool fits = pattern[i] == '#' ? IsDigit(name[i]) || IsLetter(name[i]) : LowerAscii(name[i]) == pattern[i];
    if (!fits) return false;
  }
  return true;
}

// The node that DORINFO#.DEF's '#' stands for. RBBS numbered nodes 1-9; past
// that OpenDoors reads A-Z as 10-35 (as Synchronet's hex digits also do) and
// ENiGMA½ writes 0 for node 10. ENiGMA½'s a, b... for 11, 12... and the boards
// that always write DORINFO1.DEF cannot be told apart from the name, so this is
// a hint that a command-line node should override.
int DorInfoNode(std::string_view base_name) {
  const char digit = base_name[7];
  if (digit == '0') return 10;
  if (IsDigit(digit)) return digit - '0';
  return LowerAscii(digit) - 'a' + 10;
}

// ---------------------------------------------------------------------------
// Lines and numbers

constexpr std::uint8_t kCtrlZ = 0x1A;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The file's lines, trimmed, up to a Ctrl-Z. CR LF is one line end, and a lone
// CR or LF is one too. Lines past the last one any kind reads are not kept.
class DropLines {
 public:
  explicit DropLines(std::span<const std::uint8_t> bytes) {
    const char* text = reinterpret_cast<const char*>(bytes.data());
    std::size_t end = 0;
    while (end < bytes.size() && bytes[end] != kCtrlZ) ++end;
    std::size_t start = 0;
    for (std::size_t at = 0; at < end && count_ < kMaxLines; ++at) {
      if (text[at] != '\r' && text[at] != '\n') continue;
      Keep({text + start, at - start});
      if (text[at] == '\r' && at + 1 < end && text[at + 1] == '\n') ++at;
      start = at + 1;
    }
    if (start < end && count_ < kMaxLines) Keep({text + start, end - start});
  }

  bool Has(int number) const { return number >= 1 && static_cast<std::size_t>(number) <= count_; }
  // Line `number` (1-based), or empty past the end.
  std::string_view Line(int number) const { return Has(number) ? lines_[static_cast<std::size_t>(number) - 1] : ""; }

 private:
  static constexpr std::size_t kMaxLines = 40;  // DOOR.SYS's alias is line 36
  void Keep(std::string_view line) { lines_[count_++] = Trimmed(line); }

  std::array<std::string_view, kMaxLines> lines_{};
  std::size_t count_ = 0;
};

// Saturating well inside int64, so minutes * 60 cannot overflow either.
constexpr std::int64_t kNumberCeiling = 1'000'000'000'000'000;

// An optional sign and digits; whatever follows the digits (".00" of WWIV's
// seconds, a unit) is ignored. Nothing is a number without a digit up front.
std::optional<std::int64_t> LenientNumber(std::string_view text) {
  std::size_t at = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++at;
  if (at == text.size() || !IsDigit(text[at])) return std::nullopt;
  std::int64_t value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) value = std::min(value * 10 + (text[at] - '0'), kNumberCeiling);
  return negative ? -value : value;
}

int ClampTo(std::int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

int SecondsLeft(std::int64_t seconds) { return ClampTo(seconds, 0, kMaxSecondsLeft); }
int Node(std::int64_t node) { return ClampTo(node, 1, kMaxNode); }

void AssignName(CallerName& name, std::string_view text) {
  name.Assign(text);
  std::array<char, kCallerNameCapacity> printable{};
  const std::string_view kept = name.view();
  std::transform(kept.begin(), kept.end(), printable.begin(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F ? '?' : c;
  });
  name.Assign({printable.data(), kept.size()});
}

void AppendDecimal(Refusal& text, int value) {
  std::array<char, 12> digits{};
  std::size_t at = digits.size();
  do {
    digits[--at] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  text.Append({digits.data() + at, digits.size() - at});
}

// ---------------------------------------------------------------------------
// Fields, and the one refusal a file gets

class Fields {
 public:
  Fields(std::string_view file_name, std::span<const std::uint8_t> bytes, Refusal& refusal)
      : file_name_(file_name), lines_(bytes), refusal_(refusal) {}

  std::string_view Text(int line) const { return lines_.Line(line); }
  std::optional<std::int64_t> Number(int line) const { return LenientNumber(lines_.Line(line)); }

  // A number the file must hold; refuses when it is missing or not a number.
  std::optional<std::int64_t> Required(int line, std::string_view what) {
    const std::optional<std::int64_t> value = Number(line);
    if (!lines_.Has(line)) {
      Refuse(line, what, "is missing");
    } else if (!value) {
      Refuse(line, what, Text(line).empty() ? "is empty" : "is not a number");
    }
    return value;
  }

  // Only the first complaint is kept: it is the one to fix first.
  void Refuse(int line, std::string_view what, std::string_view complaint) {
    if (!refusal_.empty()) return;
    refusal_.Append(file_name_);
    refusal_.Append(": line ");
    AppendDecimal(refusal_, line);
    refusal_.Append(" (");
    refusal_.Append(what);
    refusal_.Append(") ");
    refusal_.Append(complaint);
  }

  bool Has(int line) const { return lines_.Has(line); }
  bool refused() const { return !refusal_.empty(); }
  std::string_view file_name() const { return file_name_; }

 private:
  std::string_view file_name_;
  DropLines lines_;
  Refusal& refusal_;
};

// A graphics or emulation number where 0 is plain text and anything else some
// kind of colour, as OpenDoors reads them; unreadable counts as ANSI.
bool AnsiUnlessZero(std::optional<std::int64_t> value) { return !value || *value != 0; }

// ---------------------------------------------------------------------------
// The four kinds

// WWIV writes seconds where the format has minutes; its board id says WWIV.
bool WritesSecondsForMinutes(std::string_view bbs_id) { return StartsWithIgnoringCase(bbs_id, "wwiv"); }

void ReadDoor32Sys(Fields& fields, DropFile& file) {
  const auto comm_type = fields.Required(1, "comm type");
  if (comm_type && (*comm_type < 0 || *comm_type > 2)) fields.Refuse(1, "comm type", "is not 0, 1 or 2");
  const auto handle = fields.Required(2, "handle");
  const auto time_left = fields.Required(9, "minutes left");
  if (fields.refused()) return;
  file.comm_type = static_cast<CommType>(*comm_type);
  file.comm_handle = ClampTo(*handle, -1, INT_MAX);
  AssignName(file.real_name, fields.Text(6));
  AssignName(file.alias, fields.Text(7));
  file.seconds_left = SecondsLeft(WritesSecondsForMinutes(fields.Text(4)) ? *time_left : *time_left * 60);
  file.ansi = AnsiUnlessZero(fields.Number(10));
  const auto node = fields.Number(11);
  file.node = node ? Node(*node) : 0;
}

// "COM1:", "COM0:" (local), WWIV's "COM1", OpenDoors' "COM0:STDIO".
bool IsComPort(std::string_view text) { return StartsWithIgnoringCase(text, "com") && text.size() > 3 && IsDigit(text[3]); }

// GR is ANSI, NG none, 7E 7-bit text; OpenDoors takes RIP, else anything
// beginning with G as ANSI, and so does this. Unstated counts as ANSI.
bool DoorSysAnsi(std::string_view graphics) {
  return graphics.empty() || StartsWithIgnoringCase(graphics, "rip") || StartsWithIgnoringCase(graphics, "g");
}

void ReadDoorSys(Fields& fields, DropFile& file) {
  if (!IsComPort(fields.Text(1))) fields.Refuse(1, "COM port", "is not COMn: (a DoorWay-style DOOR.SYS is not read)");
  const auto seconds = fields.Number(18);
  const auto minutes = fields.Number(19);
  if (!seconds && !minutes && !fields.Has(18)) fields.Refuse(18, "seconds left", "is missing");
  if (!seconds && !minutes) fields.Refuse(18, "seconds left", "is not a number, nor is line 19 (minutes left)");
  if (fields.refused()) return;
  file.seconds_left = SecondsLeft(seconds ? *seconds : *minutes * 60);
  const auto node = fields.Number(4);
  file.node = node ? Node(*node) : 0;
  AssignName(file.real_name, fields.Text(10));
  AssignName(file.alias, fields.Text(36));
  file.ansi = DoorSysAnsi(fields.Text(20));
}

void ReadDorInfo(Fields& fields, DropFile& file) {
  const auto minutes = fields.Required(12, "minutes left");
  if (fields.refused()) return;
  file.seconds_left = SecondsLeft(*minutes * 60);
  file.node = DorInfoNode(BaseName(fields.file_name()));
  // The caller's name split at the first space; ENiGMA½ repeats the first
  // word as the last name when there is only one.
  const std::string_view first = fields.Text(7);
  const std::string_view last = fields.Text(8);
  CallerName whole;
  whole.Append(first);
  if (!last.empty() && !EqualIgnoringCase(last, first)) {
    whole.Append(" ");
    whole.Append(last);
  }
  AssignName(file.real_name, whole.view());
  file.ansi = AnsiUnlessZero(fields.Number(10));
}

void ReadChainTxt(Fields& fields, DropFile& file) {
  const auto seconds = fields.Required(16, "seconds left");
  if (fields.refused()) return;
  file.seconds_left = SecondsLeft(*seconds);
  AssignName(file.alias, fields.Text(2));
  AssignName(file.real_name, fields.Text(3));
  file.ansi = AnsiUnlessZero(fields.Number(14));
}

using KindReader = void (*)(Fields&, DropFile&);

constexpr KindReader ReaderFor(DropFileKind kind) {
  constexpr KindReader kReaders[] = {ReadDoor32Sys, ReadDoorSys, ReadDorInfo, ReadChainTxt};
  return kReaders[static_cast<std::size_t>(kind)];
}

void FillMissingName(DropFile& file) {
  if (file.alias.empty()) file.alias = file.real_name;
  if (file.real_name.empty()) file.real_name = file.alias;
}

void RefuseWithReason(Refusal& refusal, std::string_view path, std::string_view reason) {
  refusal.Assign(path.substr(0, kRefusalCapacity / 2));
  refusal.Append(": ");
  refusal.Append(reason);
}

}  // namespace

std::optional<DropFileKind> DropFileKindForName(std::string_view path) {
  const std::string_view name = BaseName(path);
  for (const KindName& entry : kKindNames) {
    if (MatchesPattern(name, entry.pattern)) return entry.kind;
  }
  return std::nullopt;
}

DropFileResult ParseDropFile(std::string_view path, std::span<const std::uint8_t> bytes) {
  DropFileResult result;
  const std::optional<DropFileKind> kind = DropFileKindForName(path);
  if (!kind) {
    RefuseWithReason(result.refusal, BaseName(path),
                     "not a drop file name (DOOR32.SYS, DOOR.SYS, DORINFO#.DEF or CHAIN.TXT)");
    return result;
  }
  result.file.kind = *kind;
  Fields fields(BaseName(path), bytes, result.refusal);
  ReaderFor(*kind)(fields, result.file);
  FillMissingName(result.file);
  return result;
}

Refusal ReadDropFileBytes(const char* path, DropFileBuffer& buffer) {
  Refusal refusal;
  buffer.size = 0;
  // Opened without waiting, then looked at: a FIFO with no writer, or a
  // device behind a link, would otherwise hold the door before it has even
  // taken the line, where no hang-up can end it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    RefuseWithReason(refusal, path, std::strerror(errno));
    return refusal;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    RefuseWithReason(refusal, path, "not a regular file");
    return refusal;
  }
  // One byte more than fits, to tell a full buffer from a file too large.
  std::array<std::uint8_t, 1> beyond{};
  for (;;) {
    const bool full = buffer.size == buffer.bytes.size();
    std::uint8_t* into = full ? beyond.data() : buffer.bytes.data() + buffer.size;
    const ssize_t got = ::read(fd, into, full ? beyond.size() : buffer.bytes.size() - buffer.size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) RefuseWithReason(refusal, path, std::strerror(errno));
    static_assert(kMaxDropFileBytes == 8 * 1024, "the refusal below names the limit");
    if (got > 0 && full) RefuseWithReason(refusal, path, "larger than 8 KiB, too large for a drop file");
    if (got <= 0 || full) break;
    buffer.size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (!refusal.empty()) buffer.size = 0;
  return refusal;
}

DropFileResult LoadDropFile(const char* path, DropFileBuffer& buffer) {
  DropFileResult result;
  result.refusal = ReadDropFileBytes(path, buffer);
  if (!result.ok()) return result;
  return ParseDropFile(path, buffer.view());
}

}  // namespace door
