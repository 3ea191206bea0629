#pragma once
// Textures computed rather than loaded: soft-edge ramps along the rows or the columns, a solid
// colour and each texel's own position. Each writes level 0 of a render texture, making the
// texture first when the record has none, in the texture's own format: float and half float
// (one or four channels), 8-bit (grey, RGB, ARGB) and 16-bit RGB, 8-bit and 16-bit values
// truncated from 0..1; channels the format lacks are dropped. 1; 0 refused, also for a format
// without colour texels (packed YUV, depth), which is left as it is; -1 creation or write
// failure.
#include <cstdint>

#include "core/output/render/render_texture.h"

namespace lw {

class SLWDxRenderContext;

// Row i gets the ramp value of i over contentHeight (n rows rising, falling after row d), in
// every texel of the row.
int FillRowRampTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                       const SLWTextureDesc* desc, int32_t width, int32_t height, int32_t n,
                       int32_t d);
// Column j gets the ramp value of j over contentWidth; row 0 is copied into every further row.
int FillColumnRampTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t width, int32_t height, int32_t n,
                          int32_t d);
int FillSolidTexture(SLWDxRenderContext* context, SLWRenderTexture* rt, const SLWTextureDesc* desc,
                     int32_t width, int32_t height, float red, float green, float blue,
                     float alpha);
// Texel (j, i) of the content area gets (j / W, i / H, 1[, 0]).
int FillCoordinateTexture(SLWDxRenderContext* context, SLWRenderTexture* rt,
                          const SLWTextureDesc* desc, int32_t width, int32_t height);

// The ramp value at position i over extent e with n rising positions and the fall from d
// (d below 0 or not below size becomes size - 1; n below 0 becomes 0).
float RampValue(int32_t i, int32_t e, int32_t n, int32_t d, int32_t size);

}  // namespace lw
