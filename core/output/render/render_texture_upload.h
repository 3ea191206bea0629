#pragma once
// Render textures made on a render context's device, images copied into them (whole or fitted
// into an aspect ratio), read back into images, wrapped around a caller's memory, and the row
// fill that converts pixels on their way.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/output/render/render_job.h"
#include "core/output/render/render_texture.h"

namespace lw {

class SLWDxRenderContext;

// The texture behind rt for desc at width x height (rounded up to powers of two without
// non-power-of-two support); a matching texture is kept with its sub-rectangles reset. With
// bClear the texture starts zeroed. 1 made or kept, 0 refused, -1 failed.
int CreateRenderTexture(SLWDxRenderContext* context, const SLWTextureDesc* desc, int32_t width,
                        int32_t height, int32_t bClear, SLWRenderTexture* rt);

// Copies the source rows (format srcFormat, srcPitch bytes apart) into rt's content area,
// converting on the way; colorKey: four floats (red, green, blue, alpha) or null. 1, or 0.
int LoadSurfaceFromImage(const float* colorKey, SLWRenderTexture* rt, SLWDxRenderContext* context,
                         const void* src, int32_t srcFormat, int32_t srcPitch);

// The image into rt: desc makes (or keeps) the texture at the image's size, null needs a
// texture of the image's size and format already; bFit letter- or pillar-boxes the image into
// targetAspect with margin. 1, 0 refused, -1 failed, or CreateRenderTexture's failure.
int UploadImageToRenderTexture(SLWRenderTexture* rt, const SLWImageDesc* imageDesc,
                               const void* pixels, SLWDxRenderContext* context,
                               const SLWTextureDesc* desc, float targetAspect, int32_t bClear,
                               const float* colorKey, float margin, int32_t bFit);

// rt's content into image (remade with one plane when its size or format differ). 1, 0 refused,
// -1 failed.
int ReadRenderTexture(SLWImage* image, SLWDxRenderContext* context, const SLWRenderTexture* rt);

// A render texture of job over the caller's memory (a system-memory texture; the memory must
// outlive it); the same memory gives the same render texture. 1 with *out, or 0.
int AddJobTarget(SLWDxRenderContext* context, SLWRenderJob* job, SLWRenderTexture** out,
                 void* memory, int32_t format, int32_t width, int32_t height);

// The colour-key word of a key of four floats: alpha, red, green, blue bytes, each x 255
// truncated; 0 without a key.
uint32_t ColorKeyWord(const float* colorKey);

}  // namespace lw

namespace lw {

// The content texture (slot 0) of a content job (kind 2) with its quad and upload companion by
// the description's creation kind (1 surface, falling back to 3; 3 staging texture; 5 packed
// rows); a matching drawable content job is kept with its sub-rectangles reset. 1, 0 refused,
// -1 failed.
int CreateJobContentTexture(SLWDxRenderContext* context, const SLWTextureDesc* desc, int32_t width,
                            int32_t height, int32_t bClear, SLWRenderJob* job);
// The image into job's content texture by its upload path (UploadImageToRenderJob); desc null
// keeps the texture, which must then match the image. Results as UploadImageToRenderTexture.
int UploadImageToJob(const SLWTextureDesc* desc, SLWDxRenderContext* context, SLWRenderJob* job,
                     const SLWImageDesc* imageDesc, const void* pixels, float targetAspect,
                     int32_t bClear, const float* colorKey, float margin, int32_t bFit);
// The image (its first plane), whole and fitted, or the crop rectangle (left, top, right,
// bottom in pixels, clipped to the image; YUV regions start on even columns and rows) placed by
// its relative position. Formats above 17 and images whose bytes differ from the descriptor are
// refused. 1, 0, -1.
int UploadImageRegionToJob(const SLWImage* image, SLWDxRenderContext* context, SLWRenderJob* job,
                           const SLWImageDesc* imageDesc, const float* crop, float targetAspect,
                           int32_t bClear, const float* colorKey, float margin, int32_t kind);
// The image buffer fitted into rt. 1, 0, -1.
int UploadImageFitted(const SLWImageDesc* imageDesc, SLWRenderTexture* rt,
                      SLWDxRenderContext* context, const void* pixels, uint32_t size,
                      float targetAspect, int32_t bClear, float margin);
// The image into render texture 0 of job by its companion kind (1 through the surface, 3 the
// staging texture, 5 the packed rows and the format converter), falling back to the direct load.
// 0 without a render texture; otherwise the result of the path taken.
int UploadImageToRenderJob(SLWDxRenderContext* context, SLWRenderJob* job, const void* src,
                           int32_t srcFormat, int32_t srcPitch, const float* colorKey);

}  // namespace lw
