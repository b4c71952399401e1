// The Debian packages `make deb` makes, as a sysop gets them: lintian's
// verdict, what is in them and where, what they depend on, and the programs
// run from a scratch root they were unpacked into.
#include <gtest/gtest.h>

#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "package/command.h"
#include "package/linking.h"

namespace {

using package_testing::Describe;
using package_testing::ExpectPresence;
using package_testing::Presence;
using package_testing::RunCommand;
using package_testing::Said;
using package_testing::ScratchFolder;
namespace fs = std::filesystem;

constexpr const char* kVersion = PLOVENDARQUISTREL_VERSION;
const std::string kDoorDeb = PLOVENDARQUISTREL_DOOR_DEB;
const std::string kPicturesDeb = PLOVENDARQUISTREL_PICTURES_DEB;  // "" when the pictures are not built

std::vector<std::string> Debs() {
  std::vector<std::string> debs = {kDoorDeb};
  if (!kPicturesDeb.empty()) debs.push_back(kPicturesDeb);
  return debs;
}

// Lintian's errors are what stops a package at Debian's door; its warnings
// are printed for whoever reads the log.
TEST(DebianPackageTest, LintianFindsNoError) {
  std::vector<std::string> lintian = {"lintian", "--fail-on", "error", "--tag-display-limit", "0"};
  for (const std::string& deb : Debs()) lintian.push_back(deb);
  const Said said = RunCommand(lintian);
  EXPECT_EQ(said.exit_code, 0) << Describe(lintian, said);
  EXPECT_EQ(said.out.find("E: "), std::string::npos) << Describe(lintian, said);
  std::cout << said.out;
}

// The paths in a package, without dpkg-deb's leading "./".
std::set<std::string> Contents(const std::string& deb) {
  const Said said = RunCommand({"dpkg-deb", "--fsys-tarfile", deb});
  EXPECT_EQ(said.exit_code, 0) << deb;
  const ScratchFolder scratch("listing");
  const fs::path tar = scratch.Path() / "data.tar";
  testing_support::WriteFile(tar, said.out);
  const Said listing = RunCommand({"tar", "-tf", tar.string()});
  std::set<std::string> paths;
  std::istringstream lines(listing.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("./")) line.erase(0, 1);
    if (line.size() > 1 && line.ends_with("/")) line.pop_back();
    paths.insert(line);
  }
  return paths;
}

TEST(DebianPackageTest, EachFileIsWhereASysopAndSystemdLookForIt) {
  std::vector<Presence> rows = {
      {kDoorDeb, "/usr/bin/plovendarquistrel", true},
      {kDoorDeb, "/usr/share/man/man1/plovendarquistrel.1.gz", true},
      {kDoorDeb, "/usr/share/doc/plovendarquistrel/README.md", true},
      {kDoorDeb, "/usr/share/doc/plovendarquistrel/copyright", true},
      {kDoorDeb, "/usr/share/doc/plovendarquistrel/changelog.gz", true},
      {kDoorDeb, "/usr/share/doc/plovendarquistrel/docs/telnet-service.md", true},
      {kDoorDeb, "/usr/share/doc/plovendarquistrel/docs/screens/title.png", true},
      {kDoorDeb, "/usr/lib/systemd/system/plovendarquistrel.socket", true},
      {kDoorDeb, "/usr/lib/systemd/system/plovendarquistrel@.service", true},
      // Installed, not enabled: no link in a .wants folder.
      {kDoorDeb, "/etc/systemd/system/sockets.target.wants/plovendarquistrel.socket", false},
      {kDoorDeb, "/usr/bin/plovendarquistrel-pictures", false},
  };
  if (!kPicturesDeb.empty()) {
    rows.push_back({kPicturesDeb, "/usr/bin/plovendarquistrel-pictures", true});
    rows.push_back({kPicturesDeb, "/usr/share/man/man1/plovendarquistrel-pictures.1.gz", true});
    rows.push_back({kPicturesDeb, "/usr/share/doc/plovendarquistrel-pictures/copyright", true});
    rows.push_back({kPicturesDeb, "/usr/bin/plovendarquistrel", false});
  }
  ExpectPresence(rows, Contents);
}

std::string Field(const std::string& deb, const char* field) {
  const Said said = RunCommand({"dpkg-deb", "--field", deb, field});
  EXPECT_EQ(said.exit_code, 0) << deb;
  return said.out;
}

// The packages a Depends field names, without versions or alternatives' bars.
std::set<std::string> PackagesNamed(const std::string& depends) {
  std::set<std::string> names;
  std::string spaced = depends;
  for (char& c : spaced) {
    if (c == ',' || c == '|') c = ' ';
  }
  std::istringstream words(spaced);
  for (std::string word; words >> word;) {
    if (word.front() != '(' && word.back() != ')') names.insert(word);
  }
  return names;
}

// Depends comes from what each program links, so the door's package pulls
// in no picture library.
TEST(DebianPackageTest, EachPackageDependsOnTheLibrariesItsProgramLinks) {
  ExpectPresence(package_testing::LinkingRows(kDoorDeb, kPicturesDeb, true),
                 [](const std::string& deb) { return PackagesNamed(Field(deb, "Depends")); });
  EXPECT_EQ(Field(kDoorDeb, "Version"), std::string(kVersion) + "\n");
}

// Unpacked into a scratch root as dpkg would install it, each program runs
// from there. A row is a command line and what it must say.
TEST(InstalledPackageTest, TheUnpackedProgramsRunFromTheirRoot) {
  const ScratchFolder root("root");
  for (const std::string& deb : Debs()) {
    const std::vector<std::string> unpack = {"dpkg", "-x", deb, root.Path().string()};
    const Said said = RunCommand(unpack);
    ASSERT_EQ(said.exit_code, 0) << Describe(unpack, said);
  }
  const std::string bin = (root.Path() / "usr/bin").string() + "/";
  const ScratchFolder spool("check-spool");
  const std::string missing = (spool.Path() / "missing").string();
  struct Case {
    std::vector<std::string> command;
    int exit_code;
    std::string out;
    std::string err = {};
  };
  std::vector<Case> cases = {
      {{bin + "plovendarquistrel", "--version"}, 0, std::string("plovendarquistrel ") + kVersion + "\n"},
      // A sysop's try of a board's command line: standard input is no
      // terminal, so it is a board's caller on pipes.
      {{bin + "plovendarquistrel", "--check", "--spool=" + spool.Path().string(), "--idle=120"},
       0,
       "plovendarquistrel: the set-up is sound; a run would use:\n"
       "  link             pipes\n"
       "  telnet           no\n"
       "  node             0\n"
       "  time left (s)    none\n"
       "  idle limit (s)   120\n"
       "  terminal type    vt100\n"
       "  size             asked of the terminal at start\n"
       "  character set    measured, else cp437 (asked of the terminal at start)\n"
       "  dialect          ansi-bbs, or cterm for a CTerm (asked of the terminal at start)\n"
       "  colours          16, or palette for a CTerm from 1.167 (asked of the terminal at start)\n"
       "  spool            " + spool.Path().string() + "\n"
       "  log              none\n"},
      {{bin + "plovendarquistrel", "--check", "--spool=" + missing}, 2, "",
       "plovendarquistrel: --spool=" + missing + ": does not exist\n"},
  };
  if (!kPicturesDeb.empty()) {
    cases.push_back({{bin + "plovendarquistrel-pictures", "--version"}, 0,
                     std::string("plovendarquistrel-pictures ") + kVersion + "\n"});
  }
  for (const Case& c : cases) {
    const Said said = RunCommand(c.command, {"TERM=vt100"});
    EXPECT_EQ(said.exit_code, c.exit_code) << Describe(c.command, said);
    EXPECT_EQ(said.out, c.out) << Describe(c.command, said);
    EXPECT_EQ(said.err, c.err) << Describe(c.command, said);
  }
  // The installed page is the one `man plovendarquistrel` shows.
  const std::vector<std::string> man = {"man", "--warnings", "-l",
                                        (root.Path() / "usr/share/man/man1/plovendarquistrel.1.gz").string()};
  const Said page = RunCommand(man, {"MANWIDTH=80"});
  EXPECT_NE(page.out.find("plovendarquistrel"), std::string::npos) << Describe(man, page);
  EXPECT_TRUE(page.err.empty()) << Describe(man, page);
}

}  // namespace
