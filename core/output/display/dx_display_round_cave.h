#pragma once
// A round-cave compound on its display: one projector on a cylindrical screen, calibrated from
// the geometry the user entered instead of from camera measurements. The compound carries its
// round-cave record (29 words) in a 10 x 1 float image; the output computes from it, for every
// one of its pixels, the content position the curved screen shows there (the curved-screen map
// of image job 10), and draws the content through that map with the canvas-warp program, the
// record's edge zones as a soft edge.
#include <cstdint>
#include <vector>

#include "core/imaging/records/calib_records.h"
#include "core/output/render/render_texture.h"
#include "core/output/warp/curved_screen_map.h"

namespace lw {

class SLWDxRenderContext;

// The geometry kind of a round-cave compound.
inline constexpr int32_t kCorrGeomRoundCave = 4;

// The 29 words of the round-cave record that record carries (geometry kind 4, a float image of
// at least 29 values in its camera image). False when it carries none.
bool RoundCaveParamsOf(const SLWCalibData& record, float (&params)[kCurvedScreenParamWords]);

// The canvas-warp program's map of the curved screen, w x h texels of four floats: (x, y, 1, 0)
// for an output pixel that shows content position (x, y), (0, 0, 0, 0) for one that shows none.
// False (map untouched) where FillCurvedScreenMap refuses.
bool CurvedScreenWarpMap(const float* params, int32_t w, int32_t h, std::vector<float>* map);

// The soft edge of the curved screen: white, or with ramp a rise along the rows (orientation word
// p6 set) or the columns from p27 / 2 of the side and a fall from 1 - p28 / 2 of it. The results
// of the generated textures' fills.
int FillCurvedScreenBlend(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t w, int32_t h, bool ramp,
                          const float* params);

// The record has edge zones (p27 or p28 above 0).
bool CurvedScreenHasSoftEdge(const float* params);

// The soft edge that FillCurvedScreenBlend draws for the record's edge zones (white without
// them), one value per pixel of w x h, row by row. False for an empty size or no memory.
bool CurvedScreenBlendValues(const float* params, int32_t w, int32_t h, std::vector<float>* values);

}  // namespace lw
