#pragma once
// Network blend weights: in a calibration across several cores that one camera sees, the share
// of the camera coverage that belongs to the core being processed, for every projector pixel of
// its display, and how many cores overlap there.
#include <cstdint>

#include "core/imaging/analysis/analysis_conventions.h"

namespace lw {

// coverages: entry 0 the core being processed, then the other cores of its group; pixel format 8,
// one size, plane 0 the coverage (covered above 1e-7). pointMap: float, at least 3 channels, the
// core's projector pixels. result (made here, zero-filled, the point map's size, pixel format 6,
// two planes): plane 0 the weight, plane 1 the single-coverage measure, in every channel. fill:
// invalid points may be filled from confident neighbours.
// 1 (error 0); 0 refused (13 unusable point map or entries, 5 empty list or no entry 0 plane);
// -1 an image could not be made (40; the result then cleared).
int ComputeNetBlendWeights(const SLWImageList* coverages, int* error, SLWImage* result,
                           const SLWImage* pointMap, int fill);

// The group blend of one display across cores, as the network calibration asks for it: the
// blend data of the display (entry 0) and of the displays blended with it, sampled through the
// display's point map (target) into result with ComputeNetBlendWeights; fullfilled is the option
// bFullfilledBlending. The same results and errors.
inline int ComputeCrossCoreBlend(const SLWImageList* blendData, const SLWImage* target,
                                 int fullfilled, SLWImage* result, int* error) {
  return ComputeNetBlendWeights(blendData, error, result, target, fullfilled);
}

}  // namespace lw
