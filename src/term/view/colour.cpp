#include "term/view/colour.h"

#include <cstdlib>
#include <limits>

namespace term {

namespace {

// xterm's colour cube is not evenly spaced: the first step is 95, the rest 40.
constexpr std::array<std::uint8_t, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};
constexpr int kCubeBase = 16;
// The grey ramp 232..255 runs 8, 18, ..., 238 and leaves out black and white,
// which the cube has.
constexpr int kGreyBase = 232;
constexpr int kGreySteps = 24;
constexpr int GreyLevel(int step) { return 8 + 10 * step; }

int DistanceSquared(Rgb8 a, Rgb8 b) {
  const int red = a.red - b.red;
  const int green = a.green - b.green;
  const int blue = a.blue - b.blue;
  return red * red + green * green + blue * blue;
}

int NearestCubeLevel(std::uint8_t value) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(kCubeLevels.size()); ++i) {
    if (std::abs(value - kCubeLevels[i]) < std::abs(value - kCubeLevels[best])) best = i;
  }
  return best;
}

}  // namespace

std::uint8_t NearestXterm256(Rgb8 colour) {
  // The cube is separable: its nearest entry is the nearest level per channel.
  const int red = NearestCubeLevel(colour.red);
  const int green = NearestCubeLevel(colour.green);
  const int blue = NearestCubeLevel(colour.blue);
  const Rgb8 cube{kCubeLevels[red], kCubeLevels[green], kCubeLevels[blue]};
  int best_index = kCubeBase + 36 * red + 6 * green + blue;
  int best_distance = DistanceSquared(colour, cube);
  for (int step = 0; step < kGreySteps; ++step) {
    const auto level = static_cast<std::uint8_t>(GreyLevel(step));
    const int distance = DistanceSquared(colour, {level, level, level});
    if (distance < best_distance) {
      best_distance = distance;
      best_index = kGreyBase + step;
    }
  }
  return static_cast<std::uint8_t>(best_index);
}

namespace {

std::uint8_t NearestOfFirst(std::size_t count, Rgb8 colour) {
  std::size_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < count; ++i) {
    const int distance = DistanceSquared(colour, kAnsiColours[i]);
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

std::uint8_t NearestAnsi16(Rgb8 colour) { return NearestOfFirst(kAnsiColours.size(), colour); }
std::uint8_t NearestAnsi8(Rgb8 colour) { return NearestOfFirst(8, colour); }

}  // namespace term
