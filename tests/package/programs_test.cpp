// The programs as a sysop installs them: the door links no picture library,
// the manual pages render without a warning and describe every option, and
// the service unit is hardened and runs the door with options it takes.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "package/command.h"
#include "package/linking.h"
#include "support/files.h"

namespace {

using package_testing::Describe;
using package_testing::ExpectPresence;
using package_testing::RunCommand;
using package_testing::Said;
using package_testing::ScratchFolder;
namespace fs = std::filesystem;

constexpr const char* kDoor = PLOVENDARQUISTREL_DOOR_BINARY;
constexpr const char* kPictures = PLOVENDARQUISTREL_PICTURES_BINARY;  // "" when not built
const fs::path kSource = PLOVENDARQUISTREL_SOURCE_DIR;

// The libraries the dynamic linker loads for `program`, by their names
// without the version: "libgd" for libgd.so.3.
std::set<std::string> LoadedLibraries(const std::string& program) {
  const Said said = RunCommand({"ldd", program});
  EXPECT_EQ(said.exit_code, 0) << Describe({"ldd", program}, said);
  std::set<std::string> names;
  std::istringstream lines(said.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    if (words >> name) names.insert(name.substr(0, name.find(".so")));
  }
  return names;
}

TEST(LinkedLibrariesTest, TheDoorLinksNoPictureLibraryAndThePicturesProgramDoes) {
  ExpectPresence(package_testing::LinkingRows(kDoor, kPictures, false), LoadedLibraries);
}

struct Page {
  const char* name;
  fs::path path;
  bool clean;
};

// Each page through both of the checkers a packager uses. The last row is
// a page with a fault of each kind they look for, so a checker that has gone
// quiet (not installed, other options) shows here as well.
TEST(ManualPageTest, RendersWithoutAWarningInMandocAndInMan) {
  const ScratchFolder scratch("faulty-page");
  const fs::path faulty = scratch.Path() / "faulty.1";
  testing_support::WriteFile(faulty,
                             ".Dd December 25, 2026\n.Dt FAULTY 1\n.Os\n.Sh NAME\n.Nm faulty\n"
                             ".Nd a page with faults\n.Sh DESCRIPTION\n.Bl -tag\n.It x\nan open list\n.Xx no such macro\n");
  std::vector<Page> pages = {{"the door's page", kSource / "man/plovendarquistrel.1", true},
                             {"the pictures program's page", kSource / "man/plovendarquistrel-pictures.1", true},
                             {"a page with faults", faulty, false}};
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    ASSERT_TRUE(fs::exists(page.path)) << page.path;
    const std::vector<std::string> lint = {"mandoc", "-T", "lint", "-W", "warning", page.path.string()};
    const Said mandoc = RunCommand(lint);
    EXPECT_EQ(mandoc.exit_code == 0 && mandoc.out.empty() && mandoc.err.empty(), page.clean) << Describe(lint, mandoc);
    const std::vector<std::string> render = {"man", "--warnings", "-E", "UTF-8", "-l", page.path.string()};
    const Said man = RunCommand(render, {"MANWIDTH=80"});
    EXPECT_EQ(man.exit_code, 0) << Describe(render, man);
    EXPECT_EQ(man.err.empty(), page.clean) << Describe(render, man);
    if (page.clean) {
      EXPECT_NE(man.out.find("NAME"), std::string::npos) << Describe(render, man);
    }
  }
}

// The long options a program's --help lists.
std::set<std::string> OptionsOfHelp(const std::string& program) {
  const Said help = RunCommand({program, "--help"});
  EXPECT_EQ(help.exit_code, 0) << Describe({program, "--help"}, help);
  std::set<std::string> options;
  const std::regex option("--([a-z][a-z0-9-]*)");
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert((*it)[1]);
  }
  return options;
}

// An option added to the program and not to its page shows here.
TEST(ManualPageTest, DescribesEveryOptionTheProgramsHelpLists) {
  std::vector<std::pair<std::string, fs::path>> programs = {{kDoor, kSource / "man/plovendarquistrel.1"}};
  if (*kPictures != '\0') programs.emplace_back(kPictures, kSource / "man/plovendarquistrel-pictures.1");
  for (const auto& [program, page] : programs) {
    SCOPED_TRACE(program);
    const std::set<std::string> options = OptionsOfHelp(program);
    EXPECT_GE(options.size(), 2u) << "--help and --version at least";
    const std::string source = testing_support::ReadFile(page);
    for (const std::string& option : options) {
      // mdoc writes each one as `.It Fl \-name`, the dashes escaped.
      EXPECT_NE(source.find(".It Fl \\-" + option), std::string::npos) << "--" << option << " is not described";
    }
  }
}

// One line of a unit file: the value of `key`, or "" when there is none.
std::string UnitValue(const std::string& unit, const std::string& key) {
  std::istringstream lines(unit);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

const fs::path kUnits = kSource / "packaging/systemd";

// Both units as systemd reads them: no key it does not know, no value it
// cannot parse; and the figure `systemd-analyze security` gives the service,
// for one caller's process, where "OK" ends at 2.5 on its scale of 0 (safe)
// to 10 (exposed).
TEST(ServiceUnitTest, SystemdReadsTheUnitsWithoutComplaintAndRatesTheServiceSafe) {
  const ScratchFolder scratch("units");
  for (const char* unit : {"plovendarquistrel.socket", "plovendarquistrel@.service"}) {
    fs::copy_file(kUnits / unit, scratch.Path() / unit);
  }
  const std::vector<std::string> verify = {"systemd-analyze", "verify", "--man=no",
                                           (scratch.Path() / "plovendarquistrel.socket").string()};
  const Said verified = RunCommand(verify);
  EXPECT_EQ(verified.exit_code, 0) << Describe(verify, verified);
  EXPECT_TRUE(verified.err.empty()) << Describe(verify, verified);

  const std::vector<std::string> analyze = {"systemd-analyze", "security", "--offline=yes", "--no-pager",
                                            (scratch.Path() / "plovendarquistrel@.service").string()};
  const Said said = RunCommand(analyze);
  ASSERT_EQ(said.exit_code, 0) << Describe(analyze, said);
  EXPECT_TRUE(said.err.empty()) << Describe(analyze, said);
  std::smatch figure;
  ASSERT_TRUE(std::regex_search(said.out, figure, std::regex("Overall exposure level for [^:]+: ([0-9.]+)")))
      << Describe(analyze, said);
  EXPECT_LE(std::stod(figure[1]), 2.5) << Describe(analyze, said);
}

// The service's command line is one the door takes (--help after it is
// answered only when every option before it is known and well formed), and
// it writes only into the two folders systemd makes writable for it.
TEST(ServiceUnitTest, TheDoorTakesTheServicesOptionsAndWritesOnlyWhereItMay) {
  const std::string unit = testing_support::ReadFile(kUnits / "plovendarquistrel@.service");
  std::vector<std::string> command = Words(UnitValue(unit, "ExecStart"));
  ASSERT_FALSE(command.empty()) << unit;
  EXPECT_EQ(command[0], "plovendarquistrel");
  std::string spool;
  std::string log;
  for (const std::string& word : command) {
    if (word.starts_with("--spool=")) spool = word.substr(8);
    if (word.starts_with("--log=")) log = word.substr(6);
  }
  EXPECT_EQ(spool, "/var/lib/" + UnitValue(unit, "StateDirectory")) << unit;
  EXPECT_EQ(fs::path(log).parent_path(), "/var/log/" + UnitValue(unit, "LogsDirectory")) << unit;
  EXPECT_EQ(UnitValue(unit, "ProtectSystem"), "strict") << "everything else is read-only";
  EXPECT_EQ(UnitValue(unit, "DynamicUser"), "yes");

  command[0] = kDoor;
  command.push_back("--help");
  const Said said = RunCommand(command);
  EXPECT_EQ(said.exit_code, 0) << Describe(command, said);
  EXPECT_TRUE(said.err.empty()) << Describe(command, said);
}

}  // namespace

namespace {

// The lines of the indented block that follows the paragraph beginning with `heading`.
std::vector<std::string> ShownBlock(const std::string& guide, const std::string& heading) {
  std::istringstream lines(guide);
  std::vector<std::string> block;
  bool after_heading = false;
  for (std::string line; std::getline(lines, line);) {
    if (!after_heading) {
      after_heading = line.starts_with(heading);
    } else if (line.starts_with("    ")) {
      block.push_back(line.substr(4));
    } else if (!block.empty() && !line.empty()) {
      break;
    }
  }
  return block;
}

// docs/telnet-service.md shows the units; every line it shows is a line of
// the files that are installed.
TEST(ServiceUnitTest, TheGuideShowsTheUnitsAsTheyAre) {
  const std::string guide = testing_support::ReadFile(kSource / "docs/telnet-service.md");
  for (const char* unit : {"plovendarquistrel.socket", "plovendarquistrel@.service"}) {
    SCOPED_TRACE(unit);
    const std::string text = testing_support::ReadFile(kUnits / unit);
    std::set<std::string> unit_lines;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) unit_lines.insert(line);
    const std::vector<std::string> shown = ShownBlock(guide, std::string("`") + unit + "`");
    EXPECT_GE(shown.size(), 5u) << "the guide shows the unit";
    for (const std::string& line : shown) {
      if (line == "..." || line.empty()) continue;
      EXPECT_EQ(unit_lines.count(line), 1u) << "shown, not in the unit: " << line;
    }
  }
}

}  // namespace
