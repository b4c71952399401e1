// Which program links which library, once for both of the checks that read
// it: the libraries the dynamic linker loads (ldd) and the packages the
// Debian packages depend on.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "package/command.h"

namespace package_testing {

struct Linking {
  const char* library;         // as ldd names it, without ".so" and the version
  const char* debian_package;  // the package that has it
  bool by_door;
  std::optional<bool> by_pictures;  // none: either way (the linker may keep it or drop it)
};

// A board starts the door for every caller: it must not drag in libgd, and
// with it X11 and a dozen image codecs. The pictures program's rows show
// that a check sees those libraries where they are linked.
inline constexpr std::array<Linking, 5> kLinking = {{
    {"libc", "libc6", true, true},
    {"libstdc++", "libstdc++6", true, true},
    {"libgd", "libgd3", false, true},
    {"libansilove", "libansilove1", false, true},
    {"libtelnet", "libtelnet2", PLOVENDARQUISTREL_HAVE_TELNET != 0, std::nullopt},
}};

// The table as presence rows for the door's and the pictures program's
// places (programs or packages; "" when the pictures are not built).
inline std::vector<Presence> LinkingRows(const std::string& door, const std::string& pictures, bool by_package) {
  std::vector<Presence> rows;
  for (const Linking& linking : kLinking) {
    const std::string item = by_package ? linking.debian_package : linking.library;
    rows.push_back({door, item, linking.by_door});
    if (!pictures.empty() && linking.by_pictures) rows.push_back({pictures, item, *linking.by_pictures});
  }
  return rows;
}

}  // namespace package_testing
