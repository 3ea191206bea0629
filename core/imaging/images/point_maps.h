#pragma once
// Point maps: float images whose pixels hold a coordinate pair in 0..1 of a target space and a
// validity value (format 6: x, y, validity; format 7: x, y, validity, 0). A point is valid when
// its validity is above 0.5 unless an operation takes its own threshold. This file holds the
// map's plane, the bounds of its valid points and identity maps; resampling and hole filling sit
// in point_map_sampling.h.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Validity above which a point counts as valid where no threshold is given.
inline constexpr float kPointValidAbove = 0.5f;

// Plane 0 of a float point map with at least minChannels channels, when its rows cover the
// descriptor's lines and pixels; else null.
SLWImageBuffer* PointMapPlane(SLWImage* image, int minChannels);

// Bounds {left, top, right, bottom} of the valid points of a format-6 map. With gridX and gridY
// both positive each edge moves outward to the grid (an exact multiple still moves one step).
// 0 and {0, 0, 1, 1} when refused or fewer than 4 points are valid.
int GetMapValidBounds(const SLWImageDesc* desc, uint8_t* const* rows, float* rect, int gridX,
                      int gridY);

// Writes an identity map (column / width, line / height, or mapped into rect {left, top, right,
// bottom}) of format 6 or 7 into dst laid out as desc says.
int FillIdentityMap(uint8_t* dst, const SLWImageDesc* desc, const float* rect, float validity);

// The rectangle {left, top, right, bottom} of a display of width x height pixels placed in a
// content of contentWidth x contentHeight pixels at the centre of its valid bounds {left, top,
// right, bottom} (0..1): left = floor((left + right) / 2 x contentWidth - floor(width / 2)), moved
// to 0 when negative and back to end at the content's edge when it would end beyond it; the
// same for top with the heights.
void PlaceRegionRect(const float* bounds, int32_t width, int32_t height, int32_t contentWidth,
                     int32_t contentHeight, int32_t* rect);

}  // namespace lw
