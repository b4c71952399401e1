// The optional parts are asked for, not found by chance: a configure with
// the parts' libraries out of sight (pkg-config switched off) stops when a
// part is ON, names what is missing, and goes on without it when AUTO.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "package/command.h"

namespace {

using package_testing::Describe;
using package_testing::RunCommand;
using package_testing::Said;
using package_testing::ScratchFolder;

TEST(FeatureOptionTest, OnWithoutTheLibraryStopsTheConfigureAndAutoGoesOnWithout) {
  struct Case {
    std::vector<std::string> options;
    int exit_code;  // 0: configured
    const char* said;
  };
  const std::vector<Case> cases = {
      {{"-DPLOVENDARQUISTREL_TELNET=ON"}, 1, "PLOVENDARQUISTREL_TELNET=ON, but libtelnet (Debian: libtelnet-dev) not found"},
      {{"-DPLOVENDARQUISTREL_TELNET=OFF", "-DPLOVENDARQUISTREL_PICTURES=ON"},
       1,
       "PLOVENDARQUISTREL_PICTURES=ON, but libansilove and libgd (Debian: libansilove-dev, libgd-dev) not found"},
      {{"-DPLOVENDARQUISTREL_TELNET=sometimes"}, 1, "PLOVENDARQUISTREL_TELNET=sometimes: say AUTO, ON or OFF"},
      {{}, 0, "TELNET: off, libtelnet (Debian: libtelnet-dev) not found (PLOVENDARQUISTREL_TELNET=AUTO)"},
      {{"-DPLOVENDARQUISTREL_PICTURES=OFF"}, 0, "PICTURES: off (PLOVENDARQUISTREL_PICTURES=OFF)"},
  };
  for (const Case& c : cases) {
    const ScratchFolder build("configure");
    std::vector<std::string> configure = {PLOVENDARQUISTREL_CMAKE, "-S", PLOVENDARQUISTREL_SOURCE_DIR,
                                          "-B", build.Path().string(), "-DPLOVENDARQUISTREL_TESTS=OFF",
                                          "-DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"};
    configure.insert(configure.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.said);
    const Said said = RunCommand(configure);
    EXPECT_EQ(said.exit_code, c.exit_code) << Describe(configure, said);
    // CMake folds a long message over lines; the words are what matter.
    const std::string words = std::regex_replace(said.out + said.err, std::regex("\\s+"), " ");
    EXPECT_NE(words.find(c.said), std::string::npos) << Describe(configure, said);
  }
}

}  // namespace
