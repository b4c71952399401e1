// plovendarquistrel-pictures DIR: every screen the program shows, written into
// DIR by the export. A program of its own, so that the door links none of the
// picture libraries.
#include <unistd.h>

#include <string_view>

#include "export/export_pictures.h"
#include "version.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: plovendarquistrel-pictures DIR\n"
    "Write every screen of Plovendarquistrel into DIR: each as .bin (text memory\n"
    "and a SAUCE record) and .png, and the title's fade-in as title-fade.gif.\n"
    "SOURCE_DATE_EPOCH, when set, dates the SAUCE records.\n"
    "\n"
    "  --help           show this help and end\n"
    "  --version        show the name and version and end\n";

// Unbuffered; the negation counts as a use of write's result, which GCC does not accept from a
// bare cast to void.
void Say(int fd, std::string_view text) { (void)!write(fd, text.data(), text.size()); }

// Returns 2 so that main can pass it straight on as the exit status; an empty word drops the
// quoted part.
int Refuse(std::string_view why, std::string_view word) {
  Say(2, "plovendarquistrel-pictures: ");
  Say(2, why);
  if (!word.empty()) {
    Say(2, ": '");
    Say(2, word);
    Say(2, "'");
  }
  Say(2, " (try --help)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view dir;
  // Words are acted on in order: --help after a folder still shows the help, but after an unknown
  // option it is not reached.
  for (int at = 1; at < argc; ++at) {
    const std::string_view word = argv[at];
    if (word == "--help") {
      Say(1, kUsage);
      return 0;
    }
    if (word == "--version") {
      Say(1, "plovendarquistrel-pictures ");
      Say(1, kProgramVersion);
      Say(1, "\n");
      return 0;
    }
    // A lone "-" is refused here too; a folder named with a leading dash can be given as ./-name.
    if (word.starts_with("-")) return Refuse("unknown option", word);
    if (!dir.empty()) return Refuse("one folder only", word);
    dir = word;
  }
  if (dir.empty()) return Refuse("a folder to write into is needed", {});
  return pictures::ExportPictures(dir);
}
