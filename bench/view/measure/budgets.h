// The operations of the view's table (the whole run, a fade pass, a key, ...)
// as groups of recorded frames, and the byte budgets each must keep: one
// source for the benchmark, which prints every verdict, and for the test that
// fails when one is broken.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "floor.h"
#include "frame_recording.h"
#include "view_modes.h"

namespace view_bench {

// An operation: the frames it is made of, in groups (a pass, a key) whose
// mean is reported; the whole run also carries the questions and the restore.
struct Operation {
  const char* name;
  bool whole_run;
  std::vector<std::vector<std::size_t>> groups;
};
std::vector<Operation> Operations(const std::vector<Frame>& frames, const std::vector<pc::Key>& script);

// Means over an operation's groups.
double MeanBytes(const Operation& operation, const RunBytes& bytes);
double MeanWrites(const Operation& operation, const RunBytes& bytes);
double MeanFloor(const Operation& operation, const RunFloor& floor);

struct Verdict {
  std::string budget;  // "≤ 1.15× floor (16,940)"
  bool ok;
  bool guarded;  // held by the byte-budget test; else a target not yet met
};
// Every byte budget of this operation in this mode, judged on the figures measured.
std::vector<Verdict> ByteVerdicts(const Operation& operation, const ViewMode& mode, double bytes, double writes,
                                  double floor);

// Thousands apart, one decimal below 100 where there is one.
std::string Figure(double value);

}  // namespace view_bench
