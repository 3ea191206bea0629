#pragma once
// Small holes of 3D point maps (pixels that hit nothing, and spikes that jump off the surface)
// and of plain masks: found through the outlines of their masks, kept when the outline is short,
// and filled.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/runtime/records/option_records.h"

namespace lw {

// Error numbers of FillSmallPointMapHoles besides 0 (filled).
inline constexpr int kHoleErrorNothingSmall = 1;
inline constexpr int kHoleErrorBadMap = 13;
inline constexpr int kHoleErrorNoContours = 37;
inline constexpr int kHoleErrorNoMask = 40;

// Parameters of the hole search, from the Model3D options or their defaults without them.
struct SLWHoleSearch {
  int32_t maxContourPoints;  // largest outline filled
  int32_t searchRadius;      // pixels to each side of the spike test
  float spikeCosine;         // cosine of the spike angle
};
SLWHoleSearch HoleSearchFromOptions(const SLWModel3DOptions* options);

// Fills the small holes of a 3D point map (float, at least 4 channels x, y, z, validity; a
// point is valid when its validity is above threshold and its coordinates are numbers): every
// invalid point and every spike (a point whose farthest-in-z neighbours on both sides of a row,
// else of a column, lie in nearly the same direction) is a hole; holes whose outline has at most
// the options' number of points become the mean of their horizontal and vertical linear
// interpolations between the nearest non-hole pixels, with validity 1. Holes whose row or
// column runs into the border stay. With a base name "<base>.HolesMsk.bmp" (every hole) and
// "<base>.Holes.bmp" (the filled ones) are written for inspection.
// 1 with *error 0 (filled) or 1 (no small hole, map unchanged); 0 with *error 13 (unusable
// map), 37 (no contour storage) or 40 (no hole mask). error may be null.
int FillSmallPointMapHoles(const char* baseName, const SLWModel3DOptions* options,
                           SLWImage* pointMap, float threshold, int* error);

// Sets the first channel of every pixel of plane index that lies in a small gap of the mask:
// a region at or below threshold (8-bit planes: threshold x 255) whose outline has at most
// maxContourPoints points becomes 255 (8-bit) or 1.0 (float). 1 done, also when nothing was
// small; 0 refused (no such plane, empty image, a channel type other than 8-bit or float,
// maxContourPoints 0) or no scratch memory.
int FillSmallMaskHoles(SLWImage* image, int32_t plane, uint32_t maxContourPoints, float threshold);

}  // namespace lw
