#pragma once
// Dense float maps from scattered points: the points' positions (in the unit square, (0, 0) the
// map's top-left corner) are triangulated, triangles with over-long edges dropped, and the rest
// drawn on the output's device with the points' three values interpolated across them; pixels
// no triangle covers come out as 0. The GPU image jobs of kinds 1 to 3.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"

namespace lw {

class SLWDxRenderContext;
struct SLWRenderTexture;
struct SLWShaderSet;
struct SLWTextureDesc;

// The most points a map is filled from.
inline constexpr int32_t kDenseMapMaxPoints = 1000000;

// The points (position x, y; value: texture x, y, z) drawn into out, a buffer of float elements
// laid out as desc (1 to 4 channels). Triangles with an edge longer than maxEdge are dropped when
// maxEdge is above 1e-7. The number of points; 0 on failure (out cleared when the list is empty
// or the points give no triangle to draw; untouched when the context, set, buffer or descriptor
// is refused or a point's position or value is not finite).
int RenderPointsToMap(const SLWGridEntryArray* points, SLWDxRenderContext* context,
                      SLWImageBuffer* out, const SLWImageDesc* desc, SLWShaderSet* set,
                      float maxEdge);

// The valid pixels of the map in buffer (float elements laid out as desc) as points, the map
// redrawn from them. Mode 0: a pixel is kept when its first value (three or more channels: none
// of its first three) is not negative, at (column / W, row / H); mode 1: when its first value
// (three or more channels: its third) is above 0.5, at (column / W + a, row / H + b). Kept
// pixels carry their first three values, or (1, 1, 1) for one or two channels. The number of
// points used; 0 on failure (another mode, fewer than 3 points, no triangle: buffer untouched).
int FillMapByTriangulation(SLWDxRenderContext* context, SLWImageBuffer* buffer,
                           const SLWImageDesc* desc, SLWShaderSet* set, int32_t mode, float a,
                           float b, float maxEdge);

// The words of one ramp-parameter entry.
inline constexpr int32_t kRampParamWords = 14;

// A ramp drawn into the float image in buffer (laid out as desc) by the ramp pass (kind 18) with
// the two values a and b, the word and the first of entryCount entries of kRampParamWords words
// each (at least two entries). 1 drawn; 0 refused, or when the pass is not drawn (the dispatcher
// draws no kind 18 in this system): the buffer is then untouched.
int RenderRampToImage(SLWDxRenderContext* context, SLWImageBuffer* buffer, const SLWImageDesc* desc,
                      SLWShaderSet* set, const int32_t* entries, int32_t entryCount, float a,
                      float b, int32_t word);

// The float texture description maps are drawn in: the context's 32-bit float one, else its
// 16-bit one; null when it accepts neither.
const SLWTextureDesc* FloatMapTextureDesc(const SLWDxRenderContext* context);

// A float target's texels (four floats or four halves) into out, a buffer of float elements laid
// out as desc (1 to 4 channels): the first channels, or with bMask 1.0 where a texel's third
// value is above 0.5 and 0.0 elsewhere. False (out untouched) for another texel format, a
// target smaller than the map, a buffer that disagrees with desc or a failed read.
bool ReadFloatTarget(const SLWRenderTexture* rt, SLWImageBuffer* out, const SLWImageDesc* desc,
                     bool bMask);

}  // namespace lw
