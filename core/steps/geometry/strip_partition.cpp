#include "core/steps/geometry/strip_partition.h"

#include <algorithm>
#include <cmath>

namespace LWRunTimeEnvironement {
namespace {

constexpr double kTolerance = 1e-7;

// The integer part, one more when the fraction lies within the tolerance of 1.
int32_t FloorTolerant(double v) {
  const double whole = std::floor(v);
  return static_cast<int32_t>(v - whole > 1.0 - kTolerance ? whole + 1.0 : whole);
}

// Widths from s down until the remainder no longer exceeds the strip count.
SLWStripPartition Balanced(int32_t g, int32_t s) {
  SLWStripPartition p;
  p.width = s;
  p.count = g / s;
  p.remainder = g - p.count * s;
  while (p.remainder > p.count) {
    ++p.count;
    p.width = FloorTolerant(static_cast<double>(g) / p.count);
    p.remainder = g - p.count * p.width;
  }
  return p;
}

}  // namespace

SLWStripPartition ComputeStripPartition(double length, float factor) {
  if (!(length >= kTolerance)) return {};
  const auto g = static_cast<int32_t>(std::floor(length));
  if (g < 1) return {};
  const int32_t start = FloorTolerant(std::sqrt(static_cast<double>(g)) * factor);
  if (start < 10) return Balanced(g, std::max(1, FloorTolerant(std::sqrt(static_cast<double>(g)))));
  for (int32_t s = start; s >= 10; --s) {
    if (g % s == 0) return {s, g / s, 0};
  }
  return Balanced(g, start);
}

}  // namespace LWRunTimeEnvironement
