// Traps planted in the folder a run writes its request file in: symbolic links
// out of it, a hard link to a file outside, and a folder in a file's place;
// and the check, after every run, that they and the files outside are as they
// were.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/fuzz_folders.h"
#include "support/fuzz_require.h"

namespace fuzz_support {

struct SymbolicLink {
  std::string name;
  std::string target;
};

class Traps {
 public:
  // `outside` is made here, with the two files the links lead to.
  Traps(std::string folder, std::string outside, std::vector<SymbolicLink> links, std::string hard_link,
        std::string folder_in_the_way)
      : folder_(std::move(folder)),
        outside_(std::move(outside)),
        links_(std::move(links)),
        hard_link_(std::move(hard_link)),
        folder_in_the_way_(std::move(folder_in_the_way)) {}

  void Plant() const {
    Require(::mkdir(outside_.c_str(), 0755) == 0);
    for (const char* victim : {"/victim", "/hard"}) std::ofstream(outside_ + victim, std::ios::binary) << kVictimText;
    for (const SymbolicLink& link : links_) Require(::symlink(link.target.c_str(), In(link.name).c_str()) == 0);
    Require(::link((outside_ + "/hard").c_str(), In(hard_link_).c_str()) == 0);
    Require(::mkdir(In(folder_in_the_way_).c_str(), 0755) == 0);
  }

  bool Has(const std::string& name) const {
    for (const SymbolicLink& link : links_) {
      if (name == link.name) return true;
    }
    return name == hard_link_ || name == folder_in_the_way_;
  }

  void CheckUntouched() const {
    Require(Entries(outside_) == std::set<std::string>{"hard", "victim"});
    Require(ReadFile(outside_ + "/victim") == kVictimText && ReadFile(outside_ + "/hard") == kVictimText);
    for (const SymbolicLink& link : links_) Require(LinkTarget(In(link.name)) == link.target);
    struct stat hard {};
    Require(::lstat(In(hard_link_).c_str(), &hard) == 0 && S_ISREG(hard.st_mode) && hard.st_nlink == 2);
    struct stat in_the_way {};
    const std::string path = In(folder_in_the_way_);
    Require(::lstat(path.c_str(), &in_the_way) == 0 && S_ISDIR(in_the_way.st_mode) && Entries(path).empty());
  }

 private:
  static constexpr const char* kVictimText = "not to be touched\r\n";
  std::string In(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_;
  std::string outside_;
  std::vector<SymbolicLink> links_;
  std::string hard_link_;
  std::string folder_in_the_way_;
};

}  // namespace fuzz_support
