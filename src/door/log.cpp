#include "door/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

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
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd_);
    fd_ = -1;
    problem_ = "not a regular file";
  }
}

Log::~Log() {
  if (fd_ >= 0) close(fd_);
}

void Log::Line(std::string_view text) const {
  if (fd_ < 0) return;
  std::array<char, 512> line{};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::size_t size = std::strftime(line.data(), line.size(), "%Y-%m-%d %H:%M:%S", &local);
  const int header = std::snprintf(line.data() + size, line.size() - size, " node %d pid %ld: ", node_,
                                   static_cast<long>(getpid()));
  if (header > 0) size += static_cast<std::size_t>(header);
  for (const char c : text) {
    if (size + 1 >= line.size()) break;
    // One event, one line: a control byte from a drop file must not start another.
    line[size++] = static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  }
  line[size++] = '\n';
  (void)!write(fd_, line.data(), size);
}

namespace {

bool NeedsQuotes(std::string_view value) {
  return value.empty() || value.find_first_of(" \"\\=") != std::string_view::npos;
}

}  // namespace

std::string Log::EventText(std::string_view message, std::initializer_list<Field> fields) {
  std::string text(message);
  for (const Field& field : fields) {
    if (field.key.empty()) continue;
    text += ' ';
    text += field.key;
    text += '=';
    if (!NeedsQuotes(field.value)) {
      text += field.value;
      continue;
    }
    text += '"';
    for (const char c : field.value) {
      if (c == '"' || c == '\\') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

void Log::Event(std::string_view message, std::initializer_list<Field> fields) const {
  if (fd_ < 0) return;
  Line(EventText(message, fields));
}

}  // namespace door
