// The run both file-creating targets make of an input: the bytes typed at the
// file-name prompt, then Enter, on the given file system; and the folder tree
// the target planted, taken away when the fuzzer ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "console/console.h"
#include "pc/keys.h"
#include "pc/memory_machine.h"
#include "request/request_file.h"

namespace fuzz_support {

// The run's exit code: 0 when the file was created and closed.
inline int CreateRequestFileTyped(pc::FileSystem& files, const std::uint8_t* data, std::size_t size) {
  pc::MemoryMachine machine(files);
  for (std::size_t i = 0; i < size; ++i) machine.Press(data[i], 0);
  machine.Press(pc::keys::kEnter.plain.key);
  console::ResetState();
  request::ResetState();
  try {
    console::Start(machine);
    request::CreateRequestFile();
    request::CloseRequestFile();
  } catch (const pc::ProcessEnd& end) {
    return end.exit_code;
  }
  return 0;
}

// The tree below `root` goes when the process exits.
inline void RemoveAtExit(const std::string& root) {
  static std::string planted;
  planted = root;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(planted, ignored);
  });
}

}  // namespace fuzz_support
