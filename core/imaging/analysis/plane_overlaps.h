#pragma once
// The overlap order of the displays of a 3D-model treatment from one multi-plane coverage image
// (one float plane per projector, as the camera sees its light).
#include "core/imaging/images/image.h"
#include "core/imaging/images/overlap_order.h"

namespace lw {

// Fills order from coverage (pixel format 8, one plane per projector; a pixel is covered when
// above threshold): an entry per plane with coverage, the count image, the maximum overlap and
// the relation codes of every pair of planes that share a covered pixel: plane q seen from
// plane p is 1 when their centres are at most one pixel apart, else 2 / 3 (right / left) when
// the column difference dominates, 4 / 5 (below / above) otherwise; the mirrored entry holds the
// opposite code. 1 built; 0 refused or
// failed, the order reset.
int AnalyzePlaneOverlaps(SLWOverlapOrder* order, const SLWImage* coverage, float threshold);

}  // namespace lw
