/*
 * Plays the scripted sessions, gathers their screens and the title's fade in one shared store,
 * then writes them out as .BIN, PNG and GIF files. ExportPictures runs the halves in order:
 * CaptureScreens must finish and pass its completeness check before WritePictures touches the
 * folder, so an incomplete capture writes nothing. Failures travel as exceptions and become exit
 * code 1 at the top.
 */
#include "export/export_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/driver.h"
#include "export/render.h"
#include "export/scripts.h"

namespace pictures {

namespace {

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the stream is tested only afterwards: a disk that fills up on
  // the last bytes is caught too.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void CheckComplete(const Captures& captures) {
  for (const ScreenName& name : kScreenNames) {
    if (!captures.shots[static_cast<std::size_t>(name.screen)].taken) {
      throw std::runtime_error("the scripted requests never reached the " + std::string(name.file_base) + " screen");
    }
  }
  if (captures.fade_frames == 0) throw std::runtime_error("the scripted requests never faded the title in");
  if (captures.fade_overflowed) throw std::runtime_error("the title's fade-in took more passes than a fade can");
}

}  // namespace

std::unique_ptr<Captures> CaptureScreens() {
  auto captures = std::make_unique<Captures>();
  // Each script gets a fresh taker and file system but adds to the same captures, so completeness
  // can be judged only after the last one.
  for (const std::span<const Part> script : ExportScripts()) {
    ScreenTaker taker(script, *captures);
    DiscardingFileSystem files;
    const int exit_code = app::PlayScriptedSession(taker, files);
    if (exit_code != 0) {
      throw std::runtime_error("a scripted request ended with exit code " + std::to_string(exit_code));
    }
  }
  CheckComplete(*captures);
  return captures;
}

void WritePictures(std::string_view dir, const Captures& captures, SauceDate date) {
  const std::filesystem::path folder(dir);
  std::filesystem::create_directories(folder);
  for (const ScreenName& name : kScreenNames) {
    const Shot& shot = captures.shots[static_cast<std::size_t>(name.screen)];
    const std::string base(name.file_base);
    WriteFile(folder / (base + ".bin"), MakeBinFile(shot.text, name.title, date));
    WriteFile(folder / (base + ".png"), EncodePng(DrawScreen(shot.text), shot.dac));
  }
  // The fade array has a fixed size; only its first fade_frames entries were recorded.
  WriteFile(folder / kTitleFadeFile, EncodeFadeGif({captures.fade.data(), captures.fade_frames}));
}

int ExportPictures(std::string_view dir) {
  try {
    const std::unique_ptr<Captures> captures = CaptureScreens();
    WritePictures(dir, *captures, DateFromEpoch(std::getenv("SOURCE_DATE_EPOCH")));
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "plovendarquistrel-pictures: export failed: %s\n", failure.what());
    return 1;
  }
}

}  // namespace pictures
