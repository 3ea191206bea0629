#pragma once
// Regularisation of a measured field of 2D vectors (direction and length per grid cell, as the
// one-PC multi-projector calibration measures it per projector): cells whose angle disagrees
// with their neighbourhood take a weighted circular mean of the regular ones, lengths and
// angles are smoothed over a window. Directions are averaged modulo quarter turns, so that a
// grid direction and its perpendicular are never mixed.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"

namespace lw {

// Float image (at least 3 channels, W and H above 1) changed in place: plane 0 the field (x, y
// direction, channel 2 the length), plane 1 a point map whose third channel above 0.5 marks the
// cells that take part. window is the session's window size a: the angle measure and the length
// regularisation look P = a / 2 + 1 cells each way (2 for a <= 1), the smoothing a x fAngleSmooth
// and a x fLengthSmooth. The valid cells are written back as (cos, sin, length). 1 done, also
// without change for at most one valid cell; 0 refused (a plane missing, W or H at most 1, not
// float, fewer than 3 channels, a negative smoothing option), no memory, or the length
// regularisation refused.
int RegulariseDirectionField(SLWImage* image, int32_t window,
                             const SLWGeometricCorrectionOptions& options);
// The same with the options of the options file (GlobalGeometricCorrectionOptions).
int RegulariseDirectionField(SLWImage* image, int32_t window);

}  // namespace lw
