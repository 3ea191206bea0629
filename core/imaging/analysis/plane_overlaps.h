#pragma once
// The overlap order of the displays of a 3D-model treatment from one multi-plane coverage image
// (one float plane per projector, as the camera sees its light).
#include "core/imaging/analysis/overlap_order.h"
#include "core/imaging/images/image.h"

namespace lw {

// Code of plane q seen from plane p, from their mean columns and rows: undirected when the
// centres are at most one pixel apart in both directions, else right / left when the column
// difference dominates, below / above otherwise.
uint8_t OverlapCodeFromCentres(const SLWOverlapStats& p, const SLWOverlapStats& q);

// Fills order from coverage (pixel format 8, one plane per projector; a pixel is covered when
// above threshold): an entry per plane with coverage, the count image, the maximum overlap and
// the relation codes of every pair of planes that share a covered pixel. 1 built; 0 refused or
// failed, the order reset.
int AnalyzePlaneOverlaps(SLWOverlapOrder* order, const SLWImage* coverage, float threshold);

}  // namespace lw
