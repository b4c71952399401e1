#include "budgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace view_bench {

namespace {

bool PureFadePass(const Frame& frame) {
  if (frame.kind != pc::FrameCause::kTimed || frame.dac_changed == 0) return false;
  for (const pc::RowChange& row : frame.changed) {
    if (row.first != 0) return false;
  }
  return true;
}

// The frames from key `key` (0-based in the script) given up to the next key wait.
std::vector<std::size_t> AfterKey(const std::vector<Frame>& frames, int key) {
  std::vector<std::size_t> group;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].keys_given == key + 1) group.push_back(i);
  }
  return group;
}

std::vector<std::vector<std::size_t>> FadePasses(const std::vector<Frame>& frames, int keys_given) {
  std::vector<std::vector<std::size_t>> passes;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].keys_given == keys_given && PureFadePass(frames[i])) passes.push_back({i});
  }
  return passes;
}

// What a budget limits: a ratio of the floor measured in the same run, or a
// number of bytes; `mode` nullptr for every mode, or one mode's name. A budget
// not yet met is still judged and printed, but the test does not hold it.
struct ByteBudget {
  const char* operation;
  const char* mode;
  double floor_ratio;
  double bytes;
  bool guarded;
};

constexpr ByteBudget kByteBudgets[] = {
    {"whole run", "palette", 1.15, 0, true},
    {"whole run", "256", 1.2, 0, true},
    {"whole run", "16", 1.2, 0, true},
    {"whole run", "24-bit", 1.2, 0, true},
    {"whole run", "ANSI-BBS", 1.2, 0, true},
    {"title fade, per pass", "palette", 0, 112, true},
    {"form fade, per pass", "palette", 0, 112, true},
    {"first frame", nullptr, 0, 400, true},
    {"menu, first draw", nullptr, 0, 500, true},
    {"one Down key", nullptr, 0, 95, true},
    {"typed character", nullptr, 0, 2, true},
};

// The table's rows before the floor was measured (the whole run with the
// 162 B of questions and 354 B of restore in palette mode then sent; means
// rounded up), which no row may now exceed: palette, 24-bit, 256, 16, ANSI-BBS.
struct Before {
  const char* operation;
  double bytes[5];
};
constexpr Before kBefore[] = {
    {"whole run", {24394, 588603, 135101, 21305, 13574}},
    {"title fade, per pass", {44.0646, 723.1856, 194.7582, 28.9840, 15.7098}},
    {"form fade, per pass", {47.9517, 1870.3146, 397.7340, 44.5727, 27.8146}},
    {"first frame", {47, 35, 32, 27, 19}},
    {"menu, first draw", {348, 420, 385, 348, 365}},
    {"one Down key", {74, 92, 84, 74, 63}},
    {"typed character", {1.0655, 1.1777, 1.1122, 1.0655, 1.5328}},
};

bool Named(const char* name, std::string_view wanted) { return name != nullptr && wanted == name; }

std::size_t ModeIndex(const ViewMode& mode) {
  const std::vector<ViewMode>& modes = ViewModes();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (std::strcmp(modes[i].name, mode.name) == 0) return i;
  }
  return modes.size();
}

}  // namespace

// Keys of the script: 0 leaves the intro, 1 is Down in the menu, 2 chooses
// VGA and starts the form's fade; printable keys from 3 on are typed into the
// form, up to the last two (Down and the space bar at the type selector).
std::vector<Operation> Operations(const std::vector<Frame>& frames, const std::vector<pc::Key>& script) {
  std::vector<std::size_t> all(frames.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  std::vector<std::vector<std::size_t>> typed;
  for (std::size_t key = 3; key + 2 < script.size(); ++key) {
    const std::uint8_t c = script[key].character;
    if (c >= 0x20 && c < 0x7F) typed.push_back(AfterKey(frames, static_cast<int>(key)));
  }
  return {
      {"whole run", true, {all}},
      {"title fade, per pass", false, FadePasses(frames, 0)},
      {"form fade, per pass", false, FadePasses(frames, 3)},
      {"first frame", false, {{0}}},
      {"menu, first draw", false, {AfterKey(frames, 0)}},
      {"one Down key", false, {AfterKey(frames, 1)}},
      {"typed character", false, typed},
  };
}

namespace {

template <typename PerFrame>
double Mean(const Operation& operation, PerFrame per_frame) {
  double sum = 0;
  for (const auto& group : operation.groups) {
    for (const std::size_t frame : group) sum += per_frame(frame);
  }
  return sum / static_cast<double>(operation.groups.size());
}

}  // namespace

double MeanBytes(const Operation& operation, const RunBytes& bytes) {
  if (operation.whole_run) return static_cast<double>(bytes.Whole());
  return Mean(operation, [&](std::size_t frame) { return static_cast<double>(bytes.frames[frame]); });
}

double MeanWrites(const Operation& operation, const RunBytes& bytes) {
  return Mean(operation, [&](std::size_t frame) { return bytes.frames[frame] > 0 ? 1.0 : 0.0; });
}

double MeanFloor(const Operation& operation, const RunFloor& floor) {
  if (operation.whole_run) return static_cast<double>(floor.Whole());
  return Mean(operation, [&](std::size_t frame) { return static_cast<double>(floor.frames[frame].Total()); });
}

std::vector<Verdict> ByteVerdicts(const Operation& operation, const ViewMode& mode, double bytes, double writes,
                                  double floor) {
  std::vector<Verdict> verdicts;
  for (const ByteBudget& budget : kByteBudgets) {
    if (!Named(budget.operation, operation.name)) continue;
    if (budget.mode != nullptr && !Named(budget.mode, mode.name)) continue;
    if (budget.floor_ratio > 0) {
      char ratio[16];
      std::snprintf(ratio, sizeof ratio, "%.2f", budget.floor_ratio);
      const double limit = budget.floor_ratio * floor;
      verdicts.push_back({"≤ " + std::string(ratio) + "× floor (" + Figure(limit) + ")", bytes <= limit, budget.guarded});
    } else {
      // A key's frame is one write, or the caller sees it arrive in pieces.
      const bool one_write = budget.bytes > 2 || writes <= 1;
      verdicts.push_back({"≤ " + Figure(budget.bytes) + (budget.bytes <= 2 ? " in one write" : ""),
                          bytes <= budget.bytes && one_write, budget.guarded});
    }
  }
  const std::size_t index = ModeIndex(mode);
  for (const Before& before : kBefore) {
    if (!Named(before.operation, operation.name) || index >= std::size(before.bytes)) continue;
    verdicts.push_back({"≤ " + Figure(before.bytes[index]) + " before", bytes <= before.bytes[index], true});
  }
  return verdicts;
}

std::string Figure(double value) {
  char text[32];
  const bool whole = value >= 100 || value == static_cast<double>(static_cast<long>(value));
  std::snprintf(text, sizeof text, whole ? "%.0f" : "%.1f", value);
  const std::string_view digits(text);
  const std::size_t integer_digits = std::min(digits.find('.'), digits.size());
  std::string figure;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i < integer_digits && (integer_digits - i) % 3 == 0) figure += ',';
    figure += digits[i];
  }
  return figure;
}

}  // namespace view_bench
