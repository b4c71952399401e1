// Names typed at the file-name prompt, creating the request file on the host's
// real file system, in a working folder of the fuzzer's own. Beside it lies a
// folder "outside", and in the working folder links to it are planted: symbolic
// links to a file, to a folder and to a name not there yet, a hard link to a
// file, and a folder in a request file's place.
//
// Checked after every name: nothing outside the working folder was created,
// changed or removed; every planted link and folder is as it was; whatever the
// run created is a plain file of the working folder itself, under the name the
// program reports; the run ended with success, access denied (something planted
// in the way) or by asking for more keys (a refused name).
//
// Input: the bytes typed, as code page 437 characters (control codes edit the
// line as they do at the prompt), then Enter.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <source_location>
#include <string>

#include "console/console.h"
#include "pc/memory_machine.h"
#include "host/posix_file_system.h"
#include "request/request_file.h"
#include "support/fuzz_folders.h"
#include "support/fuzz_request_run.h"
#include "support/fuzz_require.h"
#include "support/fuzz_traps.h"

namespace {

using fuzz_support::CreatedName;
using fuzz_support::Entries;
using fuzz_support::ReadFile;
using fuzz_support::Require;

std::string root;
std::string work;
std::optional<fuzz_support::Traps> traps;

void Plant() {
  char pattern[] = "/tmp/fuzz-file-name-XXXXXX";
  Require(::mkdtemp(pattern) != nullptr);
  root = pattern;
  work = root + "/work";
  Require(::mkdir(work.c_str(), 0755) == 0);
  traps.emplace(work, root + "/outside",
                std::vector<fuzz_support::SymbolicLink>{
                    {"LINK.REQ", "../outside/victim"},
                    {"DIR.REQ", "../outside"},
                    {"DANGLE.REQ", "../outside/made_through_a_link"},
                    {"\u00C9.REQ", "../outside/victim"},  // typed as 90h
                },
                "HARD.REQ", "SUB.REQ");
  traps->Plant();
  Require(::chdir(work.c_str()) == 0);
}

bool IsPlanted(const std::string& name) { return traps->Has(name); }

void CheckNothingElseChanged() {
  Require(Entries(root) == std::set<std::string>{"outside", "work"});
  traps->CheckUntouched();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plant();
  fuzz_support::RemoveAtExit(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::PosixFileSystem files;
  const int code = fuzz_support::CreateRequestFileTyped(files, data, size);

  Require(code == 0 || code == pc::kDosAccessDenied || code == pc::MemoryMachine::kOutOfKeys);
  CheckNothingElseChanged();
  const std::string created = CreatedName();
  if (code == 0) Require(!IsPlanted(created) && request::RequestFileCreated());
  for (const std::string& name : Entries(work)) {
    if (IsPlanted(name)) continue;
    struct stat info {};
    Require(code == 0 && name == created);
    Require(::lstat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1);
    Require(ReadFile(name) == "Request\r\n");
    Require(::unlink(name.c_str()) == 0);
  }
  return 0;
}
