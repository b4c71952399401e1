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
#include <set>
#include <source_location>
#include <string>

#include "console/console.h"
#include "pc/memory_machine.h"
#include "pc/posix_file_system.h"
#include "request/request_file.h"
#include "support/fuzz_folders.h"
#include "support/fuzz_request_run.h"
#include "support/fuzz_require.h"

namespace {

using fuzz_support::CreatedName;
using fuzz_support::Entries;
using fuzz_support::LinkTarget;
using fuzz_support::ReadFile;
using fuzz_support::Require;

struct Planted {
  const char* name;
  const char* link_target;  // empty for the hard link and the folder
};

constexpr std::array kPlanted = {
    Planted{"LINK.REQ", "../outside/victim"},
    Planted{"DIR.REQ", "../outside"},
    Planted{"DANGLE.REQ", "../outside/made_through_a_link"},
    Planted{"\u00C9.REQ", "../outside/victim"},  // typed as 90h
    Planted{"HARD.REQ", ""},
    Planted{"SUB.REQ", ""},
};

constexpr const char* kVictimText = "not to be touched\r\n";

std::string root;
std::string work;
std::string outside;

void Plant() {
  char pattern[] = "/tmp/fuzz-file-name-XXXXXX";
  Require(::mkdtemp(pattern) != nullptr);
  root = pattern;
  work = root + "/work";
  outside = root + "/outside";
  Require(::mkdir(work.c_str(), 0755) == 0 && ::mkdir(outside.c_str(), 0755) == 0);
  for (const char* victim : {"/victim", "/hard"}) std::ofstream(outside + victim, std::ios::binary) << kVictimText;
  for (const Planted& planted : kPlanted) {
    if (*planted.link_target) Require(::symlink(planted.link_target, (work + "/" + planted.name).c_str()) == 0);
  }
  Require(::link((outside + "/hard").c_str(), (work + "/HARD.REQ").c_str()) == 0);
  Require(::mkdir((work + "/SUB.REQ").c_str(), 0755) == 0);
  Require(::chdir(work.c_str()) == 0);
}

bool IsPlanted(const std::string& name) {
  for (const Planted& planted : kPlanted) {
    if (name == planted.name) return true;
  }
  return false;
}

void CheckNothingElseChanged() {
  Require(Entries(root) == std::set<std::string>{"outside", "work"});
  Require(Entries(outside) == std::set<std::string>{"hard", "victim"});
  Require(ReadFile(outside + "/victim") == kVictimText && ReadFile(outside + "/hard") == kVictimText);
  for (const Planted& planted : kPlanted) {
    if (*planted.link_target) Require(LinkTarget(work + "/" + planted.name) == planted.link_target);
  }
  struct stat hard {};
  Require(::lstat((work + "/HARD.REQ").c_str(), &hard) == 0 && S_ISREG(hard.st_mode) && hard.st_nlink == 2);
  struct stat sub {};
  Require(::lstat((work + "/SUB.REQ").c_str(), &sub) == 0 && S_ISDIR(sub.st_mode));
  Require(Entries(work + "/SUB.REQ").empty());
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
