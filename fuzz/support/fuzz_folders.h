// What the file-creating targets look at after a run: folders, files and
// links on the real disk, and the name the run says it created.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "pc/file_system.h"
#include "request/request_file.h"

namespace fuzz_support {

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry of the folder but . and .., dot entries included.
inline std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
  }
  return names;
}

inline std::string LinkTarget(const std::string& path) {
  std::array<char, 256> target{};
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  return length < 0 ? std::string() : std::string(target.data(), static_cast<std::size_t>(length));
}

// The host name of the request file the run says it created.
inline std::string CreatedName() {
  const std::string dos_name(request::RequestFileName());
  std::array<char, 3 * 32> host{};
  return {host.data(), pc::HostFileName(dos_name, host)};
}

}  // namespace fuzz_support
