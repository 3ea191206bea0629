#pragma once
// An image warped on the output's device through the canvas map that a warp grid's model job
// draws: the image uploaded, the model drawn into a float map of the working size, the canvas
// lookup drawn into a target of the image's size and read back into the image's plane.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

class SLWDxRenderContext;
struct SLWRenderJob;
struct SLWShaderSet;
struct SLWTextureDesc;
struct SLWRenderTexture;

// A render-target texture of width x height in desc (default pool) as job's next texture.
// CreateRenderTexture's result.
int AddRenderTarget(SLWDxRenderContext* context, SLWRenderJob* job, SLWTextureDesc desc,
                    int32_t width, int32_t height);

// The target's content converted into the plane (the image's format and row length); false
// (the plane untouched unless the conversion failed part-way) when it cannot be read or its
// size differs.
bool ReadIntoPlane(SLWDxRenderContext* context, const SLWRenderTexture* rt, const SLWImage* image,
                   SLWImageBuffer* plane);

// The plane (laid out as image's description, a format of at most 17) warped through the canvas
// map model draws at workW x workH, each colour multiplied by adjust (four values); pixels
// outside the canvas 0, 0, 0, 0. 1 written; 0 refused or failed (the plane then untouched unless
// the row conversion failed part-way).
int WarpImageThroughModel(SLWDxRenderContext* context, SLWShaderSet* set, SLWRenderJob* model,
                          int32_t workW, int32_t workH, const SLWImage* image,
                          SLWImageBuffer* plane, const float* adjust);

}  // namespace lw
