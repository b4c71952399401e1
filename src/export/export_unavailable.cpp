// Built in place of the export when libansilove or libgd was not found.
#include <cstdio>

#include "export/export_pictures.h"

namespace pictures {

int ExportPictures(std::string_view) {
  std::fputs(
      "plovendarquistrel: export is not available in this build (it needs libansilove and libgd: "
      "run ./scripts/install-deps and build again)\n",
      stderr);
  return 2;
}

}  // namespace pictures
