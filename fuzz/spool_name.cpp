// Names typed at the file-name prompt, with the request file filed into a
// board's spool folder on the host's real file system. The clock stands still,
// so the filed name each typed name would get is known, and in the spool lie
// things planted under such names: symbolic links to a file outside and to a
// name not there yet, a hard link to a file outside, a folder, and a link that
// looks like a working folder. The run's current folder is one of ours too.
//
// Checked after every name: nothing outside the spool folder was created,
// changed or removed (the current folder stays empty); every planted thing is
// as it was; no working folder is left behind; whatever the run filed is one
// plain file of the spool itself, named YYYYMMDD-HHMMSS-nN-NAME (or -nN.K- when
// that name is taken) for the name the run reports, holding the request; the
// run ended with success or by asking for more keys (a refused name).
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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <source_location>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/memory_machine.h"
#include "host/spool_file_system.h"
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

constexpr unsigned kNode = 7;
constexpr std::time_t kNow = 1700000000;
std::time_t StandingClock() { return kNow; }

// The date and time the filed names start with, as the board reads them: local time.
std::string Stamp() {
  std::tm when{};
  Require(::localtime_r(&kNow, &when) != nullptr);
  std::array<char, 32> text{};
  return {text.data(), std::strftime(text.data(), text.size(), "%Y%m%d-%H%M%S", &when)};
}

std::string FiledName(const std::string& host_name) {
  return Stamp() + "-n" + std::to_string(kNode) + "-" + host_name;
}

std::string root;
std::string spool;
std::string current;
std::optional<fuzz_support::Traps> traps;

void Plant() {
  char pattern[] = "/tmp/fuzz-spool-name-XXXXXX";
  Require(::mkdtemp(pattern) != nullptr);
  root = pattern;
  spool = root + "/spool";
  current = root + "/current";
  for (const std::string& folder : {spool, current}) Require(::mkdir(folder.c_str(), 0755) == 0);
  traps.emplace(spool, root + "/outside",
                std::vector<fuzz_support::SymbolicLink>{
                    {FiledName("LINK.REQ"), "../outside/victim"},
                    {FiledName("DANGLE.REQ"), "../outside/made_through_a_link"},
                    {FiledName("\u00C9.REQ"), "../outside/victim"},  // typed as 90h
                    {"LINK.REQ", "../outside/victim"},
                    {".work-planted", "../outside"},
                },
                FiledName("HARD.REQ"), FiledName("SUB.REQ"));
  traps->Plant();
  Require(::chdir(current.c_str()) == 0);
}

bool IsPlanted(const std::string& name) { return traps->Has(name); }

void CheckNothingElseChanged() {
  Require(Entries(root) == std::set<std::string>{"current", "outside", "spool"});
  Require(Entries(current).empty());
  traps->CheckUntouched();
}

// Whether `filed` is the name a file created as `created` may be filed under:
// the plain one unless something is planted there, else a numbered one.
bool FiledAs(const std::string& filed, const std::string& created) {
  if (filed == FiledName(created)) return !IsPlanted(filed);
  static const std::regex kNumbered("[0-9]{8}-[0-9]{6}-n([0-9]+)\\.([0-9]+)-(.*)");
  std::smatch parts;
  if (!std::regex_match(filed, parts, kNumbered)) return false;
  return filed.compare(0, 15, Stamp()) == 0 && parts[1] == std::to_string(kNode) && parts[3] == created &&
         std::stoul(parts[2]) >= 2 && IsPlanted(FiledName(created));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Plant();
  fuzz_support::RemoveAtExit(root);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int code = 0;
  {
    // Its work folder goes with it, before the spool is looked at.
    pc::SpoolFileSystem files(spool, kNode, StandingClock);
    code = fuzz_support::CreateRequestFileTyped(files, data, size);
  }

  Require(code == 0 || code == pc::MemoryMachine::kOutOfKeys);
  CheckNothingElseChanged();
  const std::string created = CreatedName();
  std::size_t filed = 0;
  for (const std::string& name : Entries(spool)) {
    if (IsPlanted(name)) continue;
    struct stat info {};
    Require(code == 0 && FiledAs(name, created));
    Require(::lstat((spool + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1);
    Require(ReadFile(spool + "/" + name) == "Request\r\n");
    Require(::unlink((spool + "/" + name).c_str()) == 0);
    ++filed;
  }
  Require(filed == (code == 0 ? 1u : 0u));
  return 0;
}
