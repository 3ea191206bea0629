#pragma once
// The regular warp grid of a dot grid: one node per dot-grid node plus an outer ring, the found
// dots at their centred camera positions (x - 0.5, 0.5 - y) with their projector positions as
// texture, the missing nodes and the ring filled by the variant the step's options choose:
//   0  gap filling, one-sided estimates by the spline end rule
//   1  absent dots extrapolated first, then as 2
//   2  gap filling, one-sided estimates by least-squares polynomials (the default; above 5 too)
//   3  a homography of all found nodes corrected by row and column polynomials of the residuals
//   4  neighbour chains of turn angles and lengths, with an angle limit
//   5  neighbour curves along the rows and columns
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"

namespace lw {

// The value at 0 of the least-squares polynomial of the order through (xs, ys). false when the
// system cannot be solved or there are fewer points than coefficients.
bool PolynomialAtZero(const double* xs, const double* ys, int n, int order, double* value);

// Builds target from the normalised dot grid (pixel format 34, validated) by the variant chosen
// by param.tExtLoD0Extrapolation. 1; 0 when the variant fails (target emptied).
int BuildExtrapolatedWarpGrid(SLWWarpGrid* target, const SLWImage* dotGrid,
                              const SLWGeometricCorrectionParam& param, float viewRatio,
                              float prjRatio);

// The variants one by one (the same contract).
int ExtrapolateGridByGapFilling(SLWWarpGrid* target, const SLWImage* dotGrid, int polynomial,
                                int oneByOne);
int ExtrapolateGridByHomography(SLWWarpGrid* target, const SLWImage* dotGrid,
                                const SLWGeometricCorrectionParam& param);
int ExtrapolateGridByChains(SLWWarpGrid* target, const SLWImage* dotGrid, int32_t distance,
                            double angleLimitDegrees);
int ExtrapolateGridByCurves(SLWWarpGrid* target, const SLWImage* dotGrid, int32_t distance);

}  // namespace lw
