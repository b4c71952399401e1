// A test fixture for a run of a program in a real terminal: a fresh folder,
// the terminal started on run-in-terminal.sh, the stages of the script
// awaited and answered, the cells found from the script's markers, and on a
// failure the screenshots and logs kept for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "realterm/cell_grid.h"
#include "realterm/real_terminal.h"

namespace realterm {

class TerminalRun : public ::testing::Test {
 protected:
  // Starts `terminal` on the script with `program`; skips the test when the
  // terminal or what it needs is not installed.
  void Start(const std::string& terminal, std::vector<std::string> program,
             std::vector<std::string> environment = {});
  void TearDown() override;

  // Tells the script to go on past a stage: "go", "again", "end".
  void Signal(const std::string& name);
  // Once the script has reached `stage` ("before", "ended", "after"), the
  // screen as it settles; at "before", also where the cells are and the
  // terminal's own colours.
  Image AwaitStage(const std::string& stage);
  // Saved beside the run's logs as NAME.png.
  void Keep(const Image& shot, const std::string& name);

  bool HasGrid() const { return grid_.has_value(); }
  const CellGrid& Grid() const { return *grid_; }
  const std::array<Rgb, 16>& OwnColours() const { return own_colours_; }
  RealTerminal& Terminal() { return *terminal_; }
  const std::filesystem::path& Directory() const { return directory_; }

  // The program under test, as CTest names it, or beside the build tree.
  static std::string ProgramPath();

 private:
  std::filesystem::path directory_;
  std::unique_ptr<RealTerminal> terminal_;
  std::optional<CellGrid> grid_;
  std::array<Rgb, 16> own_colours_{};
};

}  // namespace realterm
