#pragma once
// Display blend weights in one common image space (the 3D-model computation): one call per
// display paints the region codes of its overlaps, measures the ramp and adds the display's raw
// weight to a running sum; the finish turns the raw weight and the sum into the normalised blend
// weight and an overlap attenuation.
//
// Images (one size; covered means a coverage value above 0.5):
//   coverage  pixel format 8, plane d = display d's coverage;
//   work      pixel format 8: plane 0 raw weight of the display being calibrated (or another
//             weight plane), 1 running sum, 2 count of covering displays, 3 ramp scratch;
//             the caller clears planes 1 and 2 before the first display;
//   code      pixel format 2, plane 0: 128 not covered, 250 covered by this display only, 0
//             covered by another display only, 251..255 the overlap ramp codes.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/images/overlap_order.h"

namespace lw {

// 1 done, 0 input refused (before anything is written), -1 the ramp failed. Without an overlap
// order every overlap is ramped from all sides by distance.
int ComputeDisplayBlendWeight(int32_t weightPlane, const SLWImage* coverage, SLWImage* work,
                              int32_t display, SLWImage* code, int kind,
                              const SLWOverlapOrder* order, float dilation);

// Result (pixel format 6, made unless it already has the work image's size, float, at least 3
// channels and 2 planes): plane 0 the weight w / s (0 for s at or below 1e-7), plane 1 the
// attenuation sqrt((m - c) / m) where the count c is above 0.5 (m the largest count), else 0.
// 1, 0 refused, -1 the result could not be made.
int FinishDisplayBlendWeight(SLWImage* result, const SLWImage* work);

}  // namespace lw
