// Feeds the drop-file reader arbitrary contents under each of its names. The
// first byte picks the name, the rest is the file. Whatever the bytes, the
// reader must either refuse with one non-empty line or give values inside the
// ranges its header promises; the address sanitizer catches any read past them.
//
// By hand, from the top of the tree:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc \
//       src/door/drop_file.cpp fuzz/drop_file_fuzz.cpp -o drop_file_fuzz
//   ./drop_file_fuzz -max_total_time=30 fuzz/corpus/drop_file
// (the corpus folder gains what the fuzzer finds; give it a copy to keep it small).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "door/drop_file.h"

namespace {

constexpr std::string_view kNames[] = {
    "door32.sys", "DOOR.SYS", "dorinfo1.def", "DORINFOA.DEF", "dorinfo0.def", "chain.txt", "pcboard.sys",
};

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "drop_file_fuzz: %s\n", what);
  std::abort();
}

bool Printable(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void CheckRefusal(const door::Refusal& refusal) {
  Require(!refusal.empty(), "empty refusal");
  Require(refusal.size() <= door::kRefusalCapacity, "refusal over capacity");
  Require(refusal.view().find('\n') == std::string_view::npos, "refusal of more than one line");
}

void CheckFile(const door::DropFile& file) {
  Require(file.node >= 0 && file.node <= door::kMaxNode, "node out of range");
  Require(file.seconds_left >= 0 && file.seconds_left <= door::kMaxSecondsLeft, "time left out of range");
  Require(file.comm_handle >= -1, "handle below -1");
  Require(static_cast<int>(file.comm_type) <= 2, "unknown comm type");
  Require(file.alias.size() <= door::kCallerNameCapacity, "alias over capacity");
  Require(file.real_name.size() <= door::kCallerNameCapacity, "real name over capacity");
  Require(Printable(file.alias.view()) && Printable(file.real_name.view()), "control character in a name");
  Require(file.alias.empty() == file.real_name.empty(), "one name filled, the other not");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view name = kNames[data[0] % std::size(kNames)];
  const door::DropFileResult result = door::ParseDropFile(name, std::span(data + 1, size - 1));
  if (result.ok()) {
    CheckFile(result.file);
  } else {
    CheckRefusal(result.refusal);
  }
  return 0;
}
