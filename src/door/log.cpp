/*
 * Appends timestamped lines to a log file that stays open for the object's life, and lends its
 * formatting to code that may not allocate. The constructor leaves fd_ at -1 when no regular file
 * could be had, and Line and Event then return without writing. Event joins message and fields
 * through EventText and hands the text to Line, which puts HeaderInto's header in front and
 * writes. AppendFields holds the one set of quoting rules, filling either a growing string or a
 * fixed span.
 */
#include "door/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "pc/decimal_digits.h"

namespace door {

Log::Log(std::string_view path, int node) : node_(node) {
  if (path.empty()) return;
  const std::string name(path);
  // Opened without waiting, then looked at: a FIFO or a device would hold
  // every line (and the start of the run) for as long as nobody reads it.
  // A FIFO nobody reads fails that open with ENXIO; the look before it
  // names the mistake instead.
  struct stat info {};
  if (stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    problem_ = "not a regular file";
    return;
  }
  fd_ = open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0640);
  if (fd_ < 0) {
    problem_ = std::strerror(errno);
    return;
  }
  // Asked again of the descriptor, since the path may have come to name something else between
  // stat and open.
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd_);
    fd_ = -1;
    problem_ = "not a regular file";
  }
}

Log::~Log() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// Text appended to a fixed span, cut where it ends; nothing here allocates
// or calls out.
class SpanText {
 public:
  explicit SpanText(std::span<char> out) : out_(out) {}
  void Append(char c) {
    if (size_ < out_.size()) {
      out_[size_++] = c;
    } else {
      fits_ = false;
    }
  }
  void Append(std::string_view text) {
    for (const char c : text) Append(c);
  }
  // Zeros go in front until width is reached: 7 at width 2 gives 07. A longer number is kept
  // whole, and width 0 pads nothing.
  void Number(unsigned value, std::size_t width = 0) {
    const pc::DecimalDigits digits(value);
    for (std::size_t i = digits.view().size(); i < width; ++i) Append('0');
    Append(digits.view());
  }
  std::size_t size() const { return size_; }
  bool fits() const { return fits_; }

 private:
  std::span<char> out_;
  std::size_t size_ = 0;
  bool fits_ = true;
};

struct StringText {
  std::string text;
  void Append(char c) { text += c; }
  void Append(std::string_view part) { text += part; }
};

bool NeedsQuotes(std::string_view value) {
  return value.empty() || value.find_first_of(" \"\\=") != std::string_view::npos;
}

// A field starts with its own space, so the result can directly follow a message or another run of
// fields. Text needs the two Append calls that SpanText and StringText share.
template <typename Text>
void AppendFields(Text& out, std::span<const Log::Field> fields) {
  for (const Log::Field& field : fields) {
    if (field.key.empty()) continue;
    out.Append(' ');
    out.Append(field.key);
    out.Append('=');
    if (!NeedsQuotes(field.value)) {
      out.Append(field.value);
      continue;
    }
    out.Append('"');
    for (const char c : field.value) {
      if (c == '"' || c == '\\') out.Append('\\');
      out.Append(c);
    }
    out.Append('"');
  }
}

// The span points at the list's own array, which lasts until the caller's full expression ends;
// use it within the call and do not keep it.
std::span<const Log::Field> SpanOf(std::initializer_list<Log::Field> fields) { return {fields.begin(), fields.size()}; }

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace

Log::Stamp Log::StampOf(std::int64_t seconds) {
  // Days since 1970-01-01 to a proleptic Gregorian date, counted in eras of
  // 400 years from 0000-03-01 (the algorithm of H. Hinnant's date library).
  std::int64_t days = seconds / kSecondsPerDay;
  std::int64_t rest = seconds % kSecondsPerDay;
  // Division truncates toward zero, so a moment before 1970 leaves a negative rest: -1 gives day 0
  // and rest -1, turned here into day -1 and 86399, which is 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // Leap days are taken out before dividing by 365. Day 1460, the 29 February that ends the era's
  // fourth year, gives 1459 / 365 = 3; uncorrected it would give 4 and fall into the next year.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Five months from March hold 153 days, hence the fractions. For 1970-01-01 day_of_year is 306,
  // so month_from_march is 1532 / 153 = 10 and the day is 306 - 306 + 1 = 1.
  const std::int64_t month_from_march = (5 * day_of_year + 2) / 153;
  Stamp when;
  when.day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  when.month = static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  // January and February close a year counted from March, so they belong to the next calendar
  // year: 369 + 4 * 400 + 1 = 1970.
  when.year = static_cast<int>(year_of_era + era * 400 + (when.month <= 2 ? 1 : 0));
  when.hour = static_cast<int>(rest / 3600);
  when.minute = static_cast<int>(rest / 60 % 60);
  when.second = static_cast<int>(rest % 60);
  return when;
}

std::size_t Log::HeaderInto(std::span<char> out, const Stamp& when, int node, long pid) {
  struct Part {
    std::string_view before;
    long value;
    std::size_t width;  // with leading zeros; 0: as wide as it is
  };
  const std::array<Part, 8> parts = {{{"", when.year, 4},
                                      {"-", when.month, 2},
                                      {"-", when.day, 2},
                                      {" ", when.hour, 2},
                                      {":", when.minute, 2},
                                      {":", when.second, 2},
                                      {" node ", node, 0},
                                      {" pid ", pid, 0}}};
  SpanText text(out);
  for (const Part& part : parts) {
    text.Append(part.before);
    // A negative number would turn huge as unsigned, so it prints as 0.
    text.Number(static_cast<unsigned>(part.value < 0 ? 0 : part.value), part.width);
  }
  text.Append(": ");
  return text.fits() ? text.size() : 0;
}

void Log::Line(std::string_view text) const {
  if (fd_ < 0) return;
  std::array<char, 1024> line{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const Stamp when{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  std::size_t size = HeaderInto(line, when, node_, static_cast<long>(getpid()));
  for (const char c : text) {
    // One byte stays free for the LF: header and text stop at 1023 bytes, and longer text is cut.
    if (size + 1 >= line.size()) break;
    // One event, one line: a control byte from a drop file must not start another.
    line[size++] = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  }
  line[size++] = '\n';
  (void)!write(fd_, line.data(), size);
}

std::string Log::EventText(std::string_view message, std::span<const Field> fields) {
  StringText text{std::string(message)};
  AppendFields(text, fields);
  return text.text;
}

std::string Log::EventText(std::string_view message, std::initializer_list<Field> fields) {
  return EventText(message, SpanOf(fields));
}

std::size_t Log::FieldsInto(std::span<char> out, std::span<const Field> fields) {
  SpanText text(out);
  AppendFields(text, fields);
  return text.size();
}

void Log::Event(std::string_view message, std::span<const Field> fields) const {
  if (fd_ < 0) return;
  Line(EventText(message, fields));
}

void Log::Event(std::string_view message, std::initializer_list<Field> fields) const { Event(message, SpanOf(fields)); }

}  // namespace door
