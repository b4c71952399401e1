#include <cstdio>
#include <string_view>

#include "app/driver.h"
#include "export/export_pictures.h"
#include "pc/terminal_machine.h"

int main(int argc, char** argv) {
  constexpr std::string_view kExportOption = "--export=";
  if (argc > 1 && std::string_view(argv[1]).starts_with(kExportOption)) {
    return pictures::ExportPictures(std::string_view(argv[1]).substr(kExportOption.size()));
  }
  pc::TerminalMachine machine;
  if (!machine.Ready()) {
    std::fputs("plovendarquistrel: needs a terminal on standard input and output\n", stderr);
    return 1;
  }
  return app::RunSession(machine);
}
