#pragma once
// Holes of a measured grid image (entries whose use bit is clear) filled from the outside in:
// each hole next to a valid entry gets the texture coordinate that a homography fitted to the
// valid entries around it gives for its position.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// The grid image (format 34, plane 0 of 52-byte entries; row 0 and column 0 take no part) is
// changed in place: at most maxPass + 1 passes, each filling the holes that touch an entry valid
// before the pass, with a homography from at least four entries (up to perQuarter collected in
// each of the four quarters around the hole). Nothing happens for an image that is not valid,
// maxPass below 1, no hole or fewer than 4 valid entries.
void FillGridImageHoles(SLWImage* gridImage, uint32_t perQuarter, int32_t maxPass);

// The dot method's name for it: absent dots of a dot grid added from the homographies of up to
// perQuarter found dots in each quarter around them, at most maxDistance rings out.
inline void ExtrapolateAbsentDots(SLWImage* dotGrid, int32_t perQuarter, int32_t maxDistance) {
  FillGridImageHoles(dotGrid, perQuarter > 0 ? static_cast<uint32_t>(perQuarter) : 0u, maxDistance);
}

}  // namespace lw
