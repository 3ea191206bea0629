#pragma once
// The statistical regularisation of a value plane (lengths of a measured direction field, or
// any positive measure): values that disagree with their window are marked and replaced by the
// weighted mean of their regular neighbours.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Status values written into plane 4.
inline constexpr float kRegularCell = 1.0f;
inline constexpr float kOutlierCell = 0.0f;
inline constexpr float kOutsideCell = 0.25f;

// Image of pixel format 8, W x H both above 1, planes 1 values, 2 mask (inside above 0.5), 3
// local measure (written), 4 status (written), 5 present. With e and s the mean and standard
// deviation of the inside values, the threshold Y = s x cutFactor + e goes to *outThreshold
// (0 when it is not reached). Each inside pixel's measure is max(p, q) x min(d / Y, 1) / (g - 1)
// over the g inside values of its window of halfWindow pixels each way (p above, q below its own
// by more than 1e-7, d their mean distance); measures above their mean plus cutFactor standard
// deviations mark outliers (status 0, else 1, 0.25 outside), and each outlier takes the mean of
// the regular values of the rectangle up to its nearest regular neighbours, weighted by
// closeness, widened until two contribute. 1 done (also with nothing to do: fewer than two
// inside values, a mean or threshold not above 1e-7); 0 refused or no memory.
int RegulariseLengths(float* outThreshold, SLWImage* image, int32_t halfWindow, float cutFactor);

}  // namespace lw
