#pragma once
// How the geometry step's coarse sweeps cut a projector axis into strips: strips of one width,
// the first few one pixel wider, covering the axis's whole pixels exactly.
#include <cstdint>

namespace LWRunTimeEnvironement {

struct SLWStripPartition {
  int32_t width = 0;      // pixels of a strip
  int32_t count = 0;      // strips
  int32_t remainder = 0;  // the first strips one pixel wider
};

// The partition of length projector pixels, the strip width near sqrt(length) x factor: an
// exact divisor of at least 10 when there is one, else a width whose remainder does not exceed
// the strip count. All zero for a length below 1e-7.
SLWStripPartition ComputeStripPartition(double length, float factor);

}  // namespace LWRunTimeEnvironement
