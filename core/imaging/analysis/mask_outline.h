#pragma once
// Clean-up filters of the geometry estimation: the outline of a float mask of the measured
// projector area (spurs removed, notches and short gaps closed) and the raise of measured
// values to the mean of their neighbourhood.
#include "core/imaging/images/image.h"

namespace lw {

// Longest run of unset pixels between two set ones that the gap filling closes, counted as the
// distance of the two set pixels.
inline constexpr int32_t kMaskGapReach = 10;

// Mask of pixel format 8 (set above 0.5; changed pixels become 0 or 1.0), in place: set pixels
// with fewer than two set sides (the border counts as set) are removed until none is left, then
// unset pixels with three or four set sides are set; with fillGaps also the unset runs of a row
// (else of a column) between two set pixels at most kMaskGapReach apart. Every pass decides on
// the mask as it was at its start. 1 done; 0 refused (no plane 0, width or height below 2,
// another format) or no scratch memory.
int SmoothMaskOutline(SLWImage* mask, int fillGaps);

// Every value of a float image of at most four channels (plane 0) rises, channel by channel,
// to the mean of its 3 x 3 neighbourhood clipped to the image when that is larger. 1 done; 0
// refused (no plane 0, width or height below 2, not float, more than four channels) or no
// scratch memory.
int RaiseToNeighbourMean(SLWImage* image);

}  // namespace lw
