/*
 * Makes device textures, moves pixels into and out of them, and keeps the content size, scale and
 * sub-rectangle that go with each one. An upload checks its arguments and works out the fitted
 * rectangle first, then makes or keeps the texture, then stores the rectangle, and copies the
 * pixels last. Most pixel copies pass through ConvertInto, which writes matching rows directly or
 * converts them in a temporary buffer. The job functions add a quad vertex buffer and, chosen by
 * tConvert, a companion that the pixels cross on their way to slot 0; if that route fails, the
 * direct load is tried. Copies cover contentWidth x contentHeight, which may be smaller than the
 * device texture.
 */
#include "core/output/render/render_texture_upload.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/imaging/images/image_reallocation.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/fill_band.h"

namespace lw {
namespace {

// Doubles from 1 until v is reached: 600 gives 1024, 512 stays 512, and anything below 2 gives 1.
// The bound at 1 << 30 ends the loop before the shift could overflow a signed 32-bit value.
int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

bool HasDevice(const SLWDxRenderContext* context) {
  return context != nullptr && context->pDevice != nullptr;
}

// Rows converted into the destination format (width x rows), by the fill workers when the
// context runs them, then written into texture.
bool ConvertInto(SLWDxRenderContext* context, SLWDeviceTexture* texture, int32_t dstFormat,
                 const void* src, int32_t srcFormat, int32_t srcPitch, int32_t width,
                 int32_t height, const float* key) {
  if (texture == nullptr) return false;
  // Equal formats without a key need no change, so the caller's rows are written directly with
  // their own pitch. A key forces the fill even between equal formats, because the fill is where
  // it is applied.
  if (srcFormat == dstFormat && key == nullptr) {
    return texture->WriteRegion(src, srcPitch, width, height);
  }
  // The temporary rows are tightly packed in the texture's own texel size: 100 texels of 4 bytes
  // give a pitch of 400, whatever the source pitch is.
  const ptrdiff_t pitch = static_cast<ptrdiff_t>(width) * texture->glFormat().bytesPerTexel;
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * static_cast<size_t>(height));
  const auto p = static_cast<int32_t>(pitch);
  // The buffer is local and is read right after this call, so the workers must be done with it
  // when DispatchFillJob returns 1. Any other result leaves the whole height to FillBand on this
  // thread.
  const bool spread = context != nullptr && context->bFillWorkers != 0 &&
                      DispatchFillJob(height, rows.data(), &context->fillPool, dstFormat, p, width,
                                      src, srcFormat, srcPitch, key) == 1;
  if (!spread &&
      FillBand(srcPitch, height, rows.data(), dstFormat, p, src, srcFormat, width, key) != 1) {
    return false;
  }
  return texture->WriteRegion(rows.data(), pitch, width, height);
}

// The sub-rectangle of the image's aspect fitted into targetAspect with margin.
bool FittedRect(const SLWImageDesc* imageDesc, float targetAspect, float margin, float out[4]) {
  // FitSubRect delivers its result in a render texture, so a throwaway one receives it and the
  // caller's stays untouched if the fit is refused. The division below needs a non-zero Height,
  // which callers check beforehand.
  SLWRenderTexture probe;
  if (FitSubRect(&probe,
                 static_cast<float>(imageDesc->Width) / static_cast<float>(imageDesc->Height),
                 targetAspect, margin) != 1) {
    return false;
  }
  std::memcpy(out, probe.subRect, sizeof probe.subRect);
  return true;
}

}  // namespace

uint32_t ColorKeyWord(const float* key) {
  if (key == nullptr) return 0;
  // Truncates and keeps the low eight bits, so 0.5 becomes 127 and values outside 0 to 1 wrap
  // instead of clamping. The key {1, 0.5, 0, 1} gives 0xFFFF7F00.
  const auto byte = [](float v) {
    return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu;
  };
  return byte(key[3]) << 24 | byte(key[0]) << 16 | byte(key[1]) << 8 | byte(key[2]);
}

int CreateRenderTexture(SLWDxRenderContext* context, const SLWTextureDesc* desc, int32_t width,
                        int32_t height, int32_t bClear, SLWRenderTexture* rt) {
  if (!HasDevice(context) || rt == nullptr || desc == nullptr || desc->bValid == 0 || width < 1 ||
      height < 1) {
    return 0;
  }
  // The comparison uses the requested description kept in rt->desc, not the format the device
  // delivered. A kept texture returns before the bClear step, so its pixels stay as they were.
  if (rt->texture != nullptr && rt->contentWidth == static_cast<float>(width) &&
      rt->contentHeight == static_cast<float>(height) && rt->desc.tImage == desc->tImage &&
      rt->desc.pool == desc->pool && rt->desc.usage == desc->usage) {
    rt->ResetTextureTransform();
    return 1;
  }
  // rt is cleared before the format lookup and the creation, so a -1 from here on does not bring
  // the previous texture back.
  rt->Clear();
  const int32_t texW = context->bNonPow2Textures != 0 ? width : NextPowerOfTwo(width);
  const int32_t texH = context->bNonPow2Textures != 0 ? height : NextPowerOfTwo(height);
  int32_t d3d = kD3DFmtUnknown;
  if (ImageFormatToD3D(desc->tImage, &d3d) != 1 || !context->pDevice->MakeCurrent()) return -1;
  SLWDeviceTexture* texture = SLWDeviceTexture::Create(texW, texH, d3d, desc->pool, desc->usage);
  if (texture == nullptr) return -1;
  // The scales and half texels below are computed from texW and texH, so a texture of another size
  // cannot be used. It is released here because rt does not hold it yet.
  if (texture->width() != texW || texture->height() != texH) {
    texture->Release();
    return -1;
  }
  // tImage records the format the texture really has, which may differ from desc->tImage. Uploads
  // convert to tImage, while the reuse test above compares desc.tImage.
  D3DToImageFormat(texture->d3dFormat(), &rt->tImage);
  rt->texture = texture;
  rt->desc = *desc;
  rt->contentWidth = static_cast<float>(width);
  rt->contentHeight = static_cast<float>(height);
  // The scale is the share of the texture that the content covers: 600 texels in a 1024-wide
  // texture give 0.5859375. The half texel is taken from the full texture size, here 1/2048.
  rt->scaleU = texW == width ? 1.0f : static_cast<float>(width) / static_cast<float>(texW);
  rt->scaleV = texH == height ? 1.0f : static_cast<float>(height) / static_cast<float>(texH);
  rt->halfTexelU = 1.0f / (2.0f * static_cast<float>(texW));
  rt->halfTexelV = 1.0f / (2.0f * static_cast<float>(texH));
  // From here on the texture is complete, so trouble with the clearing upload still returns 1.
  if (bClear == 0) return 1;
  // The scratch image belongs to the context and is shared, so its contents last only until the
  // next user. It is sized in rt->tImage and loaded without a key, which makes the load a plain
  // region write.
  SLWImage& scratch = context->scratchImage;
  if (EnsureImageSize(&scratch, rt->tImage, width, height) != 1) return 1;
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&scratch);
  if (plane != nullptr) {
    LoadSurfaceFromImage(nullptr, rt, context, plane->data, rt->tImage, scratch.desc.BytPerLn);
  }
  return 1;
}

int LoadSurfaceFromImage(const float* colorKey, SLWRenderTexture* rt, SLWDxRenderContext* context,
                         const void* src, int32_t srcFormat, int32_t srcPitch) {
  if (rt == nullptr || src == nullptr || rt->texture == nullptr) return 0;
  // Stays in scope until the function returns, so it spans the context switch as well as the
  // conversion and the writes.
  SLWGlDevice::RenderSerial serial;
  const auto w = static_cast<int32_t>(rt->contentWidth);
  const auto h = static_cast<int32_t>(rt->contentHeight);
  if (w <= 0 || h <= 0) return 0;
  // A null context is accepted: the device context already current on the caller's side is then
  // used, and ConvertInto fills on this thread.
  if (context != nullptr && context->pDevice != nullptr) context->pDevice->MakeCurrent();
  // With a surface attached, the pixels go there in the surface's format and this result is final;
  // the converting upload further down serves only the texture.
  if (rt->surface != nullptr) {
    return ConvertInto(context, rt->surface, rt->tImageSurface, src, srcFormat, srcPitch, w, h,
                       colorKey)
               ? 1
               : 0;
  }
  if (ConvertInto(context, rt->texture, rt->tImage, src, srcFormat, srcPitch, w, h, colorKey))
    return 1;
  // The converting upload: the source's own GL format, converted by GL into the texture's.
  int32_t d3d = kD3DFmtUnknown, back = kTexImageNone;
  // The format must survive the round trip to a device format and back. If two image formats share
  // one device format, the one that does not map back is refused rather than read with the other's
  // layout.
  if (ImageFormatToD3D(srcFormat, &d3d) != 1 || D3DToImageFormat(d3d, &back) != 1 ||
      back != srcFormat) {
    return 0;
  }
  const SLWGlFormat* as = FindGlFormat(d3d);
  return as != nullptr && rt->texture->WriteRegion(src, srcPitch, w, h, as) ? 1 : 0;
}

namespace {

// The checks both image uploads start with: a device, an image with pixels, and with bFit the
// sub-rectangle the image takes in the target aspect (else the whole texture) in fitted.
bool UploadArgumentsFit(SLWDxRenderContext* context, const SLWImageDesc* imageDesc,
                        const void* pixels, int32_t bFit, float targetAspect, float margin,
                        float fitted[4]) {
  // Set before any refusal, so fitted holds the whole-texture rectangle even when the function
  // returns false early.
  fitted[0] = fitted[1] = 0.0f;
  fitted[2] = fitted[3] = 1.0f;
  if (!HasDevice(context) || imageDesc == nullptr || pixels == nullptr || imageDesc->Width < 1 ||
      imageDesc->Height < 1) {
    return false;
  }
  // Evaluated after the size checks because FittedRect divides by the image height.
  return bFit == 0 || FittedRect(imageDesc, targetAspect, margin, fitted);
}

// The reset also touches the sub-rectangle, so the copy has to follow it. Without bFit nothing
// changes here, and a texture kept without a description retains its earlier rectangle.
void ApplyFittedRect(SLWRenderTexture* rt, int32_t bFit, const float fitted[4]) {
  if (bFit == 0) return;
  rt->ResetTextureTransform();
  std::memcpy(rt->subRect, fitted, 4 * sizeof(float));
}

}  // namespace

int UploadImageToRenderTexture(SLWRenderTexture* rt, const SLWImageDesc* imageDesc,
                               const void* pixels, SLWDxRenderContext* context,
                               const SLWTextureDesc* desc, float targetAspect, int32_t bClear,
                               const float* colorKey, float margin, int32_t bFit) {
  float fitted[4];
  if (rt == nullptr ||
      !UploadArgumentsFit(context, imageDesc, pixels, bFit, targetAspect, margin, fitted)) {
    return 0;
  }
  // With a description the texture may have another format than the image, since the load
  // converts. Without one, size and requested format must already agree, and nothing is created.
  if (desc != nullptr) {
    const int made =
        CreateRenderTexture(context, desc, imageDesc->Width, imageDesc->Height, bClear, rt);
    if (made != 1) return made;
  } else if (rt->texture == nullptr || rt->contentWidth != static_cast<float>(imageDesc->Width) ||
             rt->contentHeight != static_cast<float>(imageDesc->Height) ||
             rt->desc.tImage != imageDesc->tImage) {
    return 0;
  }
  // Has to come after CreateRenderTexture, which resets the sub-rectangles of a texture it keeps.
  ApplyFittedRect(rt, bFit, fitted);
  // A refused load becomes -1 here: the arguments were accepted and rt may already have been
  // remade, so 0 would wrongly suggest that nothing happened.
  return LoadSurfaceFromImage(colorKey, rt, context, pixels, imageDesc->tImage,
                              imageDesc->BytPerLn) == 1
             ? 1
             : -1;
}

int ReadRenderTexture(SLWImage* image, SLWDxRenderContext* context, const SLWRenderTexture* rt) {
  if (image == nullptr || !HasDevice(context) || rt == nullptr || rt->texture == nullptr) return 0;
  const auto w = static_cast<int32_t>(rt->contentWidth);
  const auto h = static_cast<int32_t>(rt->contentHeight);
  int32_t bpp = 0;
  if (w <= 0 || h <= 0 || GetBytesPerPixel(&bpp, rt->tImage) != 1 || bpp <= 0) return 0;
  context->pDevice->MakeCurrent();
  SLWDeviceTexture* source = rt->texture;
  SLWDeviceTexture* copy = nullptr;
  if (source->pool() != kPoolSystemMemory) {
    // A render target is read through a system-memory texture of its full size.
    copy = SLWDeviceTexture::Create(source->width(), source->height(), source->d3dFormat(),
                                    kPoolSystemMemory, 0);
    // From here until the end copy is owned by this function, and each exit has to release it.
    if (copy == nullptr || !source->ReadRows(copy->bits(), copy->pitch())) {
      if (copy != nullptr) copy->Release();
      return -1;
    }
    source = copy;
  }
  int result = -1;
  // An image that already matches keeps its buffer and is overwritten in place; otherwise it is
  // remade, so plane pointers taken before the call may no longer hold.
  if (image->desc.Width != w || image->desc.Height != h || image->desc.tImage != rt->tImage ||
      SLWImage::GetFirstPlane(image) == nullptr) {
    SLWImageDesc desc;
    if (SLWImageDesc::Set(&desc, nullptr, w, h, rt->tImage, 1, 0, 0, 0) != 1 ||
        SLWImage::Create(image, &desc, 0) != 1) {
      if (copy != nullptr) copy->Release();
      return -1;
    }
  }
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  const auto rowBytes = static_cast<size_t>(w) * static_cast<size_t>(bpp);
  // The comparison is signed, so a negative source pitch fails it too, as does one shorter than a
  // content row. In those cases result stays -1.
  if (plane != nullptr && plane->data != nullptr &&
      source->pitch() >= static_cast<ptrdiff_t>(rowBytes)) {
    // Rows are copied singly because the two pitches can differ. Content 600 wide at 4 bytes per
    // pixel copies 2400 bytes a row, leaving out the padding of a 1024-wide texture.
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(plane->data + static_cast<size_t>(y) * image->desc.BytPerLn,
                  source->bits() + static_cast<size_t>(y) * source->pitch(), rowBytes);
    }
    result = 1;
  }
  if (copy != nullptr) copy->Release();
  return result;
}

int AddJobTarget(SLWDxRenderContext* context, SLWRenderJob* job, SLWRenderTexture** out,
                 void* memory, int32_t format, int32_t width, int32_t height) {
  if (out == nullptr) return 0;
  *out = nullptr;
  int32_t d3d = kD3DFmtUnknown;
  // The job must already hold a render texture, so a wrapped target does not become slot 0, which
  // the upload functions treat as the content texture.
  if (!HasDevice(context) || job == nullptr || job->TextureCount() == 0 || memory == nullptr ||
      width <= 0 || height <= 0 || ImageFormatToD3D(format, &d3d) != 1) {
    return 0;
  }
  for (SLWRenderTexture& rt : job->textures) {
    // The match is by address and pool alone: an earlier wrap is returned with the size and format
    // it was made with, whatever this call passes.
    if (rt.texture != nullptr && rt.wrappedMemory == memory && rt.desc.pool == kPoolSystemMemory) {
      *out = &rt;
      return 1;
    }
  }
  SLWDeviceTexture* texture = SLWDeviceTexture::WrapMemory(memory, width, height, d3d);
  if (texture == nullptr) return 0;
  // Added only once the wrap has succeeded, so a failure leaves no empty slot in the job.
  SLWRenderTexture* rt = job->AddTexture();
  rt->texture = texture;
  rt->wrappedMemory = memory;
  rt->tImage = format;
  rt->desc.Reset();
  rt->desc = SLWTextureDesc{};
  // Formats outside 0 to 17 skip Describe and keep the default description.
  if (format >= 0 && format <= 17) {
    SLWTextureDesc::Describe(0, &rt->desc, format, context->vendorClass, 0, nullptr, format);
  }
  // Written after Describe so that its choices do not win. The search above relies on this pool
  // value to find the texture again.
  rt->desc.pool = kPoolSystemMemory;
  rt->desc.usage = 0;
  rt->bPixelCoords = 0;
  rt->bHalfTexel = 0;
  rt->contentWidth = static_cast<float>(width);
  rt->contentHeight = static_cast<float>(height);
  // The wrapped texture is exactly as large as its content, so no power-of-two padding has to be
  // scaled away.
  rt->scaleU = rt->scaleV = 1.0f;
  *out = rt;
  return 1;
}

}  // namespace lw

namespace lw {
namespace {

// The kind of a job holding an uploaded content texture: drawn as a plain texture.
constexpr int32_t kContentJobKind = 2;

// Callers make sure the job has a texture before front() is used. Since tConvert is compared with
// the requested kind, a job whose companion fell back to another kind no longer matches its own
// description, and a new request rebuilds it.
bool MatchesContent(const SLWRenderJob* job, const SLWTextureDesc* desc, int32_t width,
                    int32_t height) {
  if (job->tKind != kContentJobKind || SLWRenderJob::IsDrawable(job) != 1) return false;
  const SLWRenderTexture& rt = job->textures.front();
  return rt.contentWidth == static_cast<float>(width) &&
         rt.contentHeight == static_cast<float>(height) && rt.desc.tImage == desc->tImage &&
         rt.desc.pool == desc->pool && rt.desc.usage == desc->usage && rt.tConvert == desc->tKind;
}

// The upload companion of slot 0 by tConvert; a kind that cannot be made falls back.
void MakeCompanion(SLWDxRenderContext* context, SLWRenderJob* job, const SLWTextureDesc* desc) {
  SLWRenderTexture* rt = job->Texture(0);
  const auto w = static_cast<int32_t>(rt->contentWidth);
  const auto h = static_cast<int32_t>(rt->contentHeight);
  if (rt->tConvert == 1) {
    int32_t d3d = kD3DFmtUnknown;
    // The result needs no test: CreateRenderTexture has just looked up the same format
    // successfully for slot 0.
    ImageFormatToD3D(desc->tImage, &d3d);
    rt->surface = SLWDeviceTexture::Create(w, h, d3d, kPoolDefault, 0);
    if (rt->surface != nullptr) {
      rt->tImageSurface = desc->tImage;
      return;
    }
    // Without a surface the staging route is tried next, in the block below.
    rt->tConvert = 3;
  }
  SLWTextureDesc second = *desc;
  int32_t secondW = w;
  // The staging copy lives in system memory because the upload reads its bits() directly.
  if (rt->tConvert == 3) {
    second.usage = 0;
    second.pool = kPoolSystemMemory;
  } else if (rt->tConvert == 5) {
    int32_t rows = 0;
    if (RowWordsForFormat(&rows, desc->tImage, w, &secondW, h) != 1 ||
        SLWTextureDesc::Describe(2, &second, 1, desc->vendorClass, 0, nullptr, 1) != 1) {
      // A width of 0 marks the failure and leads into the common rollback below.
      secondW = 0;
    }
  } else {
    return;
  }
  SLWRenderTexture* companion = job->AddTexture();
  // A missing companion is not an error for the job. The slot just added is removed and tConvert
  // becomes 0, so uploads take the direct load.
  if (secondW <= 0 || CreateRenderTexture(context, &second, secondW, h, 0, companion) != 1) {
    job->textures.pop_back();
    // Slot 0 is fetched again, so nothing depends on rt staying valid while the list grows and
    // shrinks.
    job->Texture(0)->tConvert = 0;
  }
}

// A 24-bit image's bytes copied row by row into the packed companion (each row padded to its
// 32-bit words), then unpacked into the content texture by the format converter's pass.
bool ConvertPackedRows(SLWDxRenderContext* context, SLWRenderTexture* rt, SLWRenderTexture* packed,
                       const void* src, int32_t srcFormat, int32_t srcPitch, int32_t w, int32_t h) {
  // Declines before touching anything unless source and destination both have format 0 and a
  // source row holds at least 3 * w bytes; the caller then uses the direct load.
  if (context == nullptr || context->bFormatConverter == 0 || packed == nullptr ||
      packed->texture == nullptr || srcFormat != 0 || rt->tImage != 0 || srcPitch < 3 * w) {
    return false;
  }
  // Rows follow the companion's pitch, which must hold 3 * w bytes. For w = 5 and a pitch of 16,
  // 15 bytes are copied and the last one stays zero from the vector's initialisation.
  const ptrdiff_t pitch = packed->texture->pitch();
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    std::memcpy(rows.data() + static_cast<size_t>(y) * pitch,
                static_cast<const uint8_t*>(src) + static_cast<size_t>(y) * srcPitch,
                static_cast<size_t>(3 * w));
  }
  // The converter reads the companion, so the rows must be written first; a failed write skips the
  // pass.
  return packed->texture->WriteRows(rows.data(), pitch) &&
         SLWFormatConverter::Convert(&context->formatConverter, rt, packed) == 1;
}

// Compares in 64 bits, so the differing integer types of the two sizes cannot distort the result.
// True also guarantees a first plane with data, which UploadImageRegionToJob then dereferences
// without a further test.
bool SameBytes(const SLWImage* image, const SLWImageDesc* desc) {
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  return plane != nullptr && plane->data != nullptr && desc->BytPerBm > 0 &&
         static_cast<int64_t>(plane->size) == static_cast<int64_t>(desc->BytPerBm);
}

}  // namespace

int CreateJobContentTexture(SLWDxRenderContext* context, const SLWTextureDesc* desc, int32_t width,
                            int32_t height, int32_t bClear, SLWRenderJob* job) {
  if (!HasDevice(context) || job == nullptr || desc == nullptr || desc->bValid == 0 || width < 1 ||
      height < 1) {
    return 0;
  }
  if (job->TextureCount() > 0 && MatchesContent(job, desc, width, height)) {
    job->textures.front().ResetTextureTransform();
    return 1;
  }
  // The whole list goes, including targets added by AddJobTarget, so pointers handed out earlier
  // must not be used after a rebuild.
  for (SLWRenderTexture& rt : job->textures) rt.Clear();
  job->textures.clear();
  SLWRenderTexture* rt = job->AddTexture();
  if (CreateRenderTexture(context, desc, width, height, bClear, rt) != 1) {
    job->textures.clear();
    return -1;
  }
  // Both flags are set after the creation, which clears the render texture, and before
  // QuadTexCoordsOf reads it. quadParams[0] carries over from the job's previous quad and must be
  // read before the copy below replaces it.
  rt->bPixelCoords = job->quadParams[0];
  rt->bHalfTexel = ContentQuadHalfTexel(kContentJobKind);  // drawn by the plain textured draw
  const SLWQuadTexCoords block = QuadTexCoordsOf(*rt);
  if (BuildQuadVertexBuffer(&job->vertexBuffer, &job->vbDesc, &block) != 1) {
    job->textures.clear();
    return -1;
  }
  std::memcpy(job->quadParams, &block, sizeof block);
  // The job becomes a content job only once its texture and vertex buffer exist.
  job->tKind = kContentJobKind;
  // MakeCompanion reads tConvert to choose the companion and may lower it, so it is set first.
  rt->tConvert = desc->tKind;
  MakeCompanion(context, job, desc);
  return 1;
}

int UploadImageToRenderJob(SLWDxRenderContext* context, SLWRenderJob* job, const void* src,
                           int32_t srcFormat, int32_t srcPitch, const float* colorKey) {
  if (job == nullptr || job->TextureCount() == 0) return 0;
  SLWRenderTexture* rt = job->Texture(0);
  if (job->tKind == 2 && rt->texture != nullptr) {
    const auto w = static_cast<int32_t>(rt->contentWidth);
    const auto h = static_cast<int32_t>(rt->contentHeight);
    SLWRenderTexture* second = job->Texture(1);
    switch (rt->tConvert) {
      case 1:
        // The surface, then stretched into the texture: one GL upload does both.
        if (rt->surface != nullptr && ConvertInto(context, rt->surface, rt->tImageSurface, src,
                                                  srcFormat, srcPitch, w, h, colorKey)) {
          std::vector<uint8_t> rows(static_cast<size_t>(rt->surface->pitch()) *
                                    rt->surface->height());
          // The key was applied on the way into the surface, so the second conversion passes null.
          // Reading back is needed because ConvertInto takes its source from memory.
          if (rt->surface->ReadRows(rows.data(), rt->surface->pitch()) &&
              ConvertInto(context, rt->texture, rt->tImage, rows.data(), rt->tImageSurface,
                          static_cast<int32_t>(rt->surface->pitch()), w, h, nullptr)) {
            return 1;
          }
        }
        break;
      case 3:
        // Conversion and key happen in the staging texture; its bits are then written to slot 0
        // unconverted, both textures having been made for the same image format.
        if (second != nullptr && second->texture != nullptr &&
            LoadSurfaceFromImage(colorKey, second, context, src, srcFormat, srcPitch) == 1 &&
            rt->texture->WriteRegion(second->texture->bits(), second->texture->pitch(), w, h)) {
          return 1;
        }
        break;
      case 5:
        if (ConvertPackedRows(context, rt, second, src, srcFormat, srcPitch, w, h)) return 1;
        break;
      default:
        break;
    }
  }
  // Reached by jobs of other kinds, by kinds without a companion, and after a companion route that
  // failed part-way.
  return LoadSurfaceFromImage(colorKey, rt, context, src, srcFormat, srcPitch);
}

int UploadImageToJob(const SLWTextureDesc* desc, SLWDxRenderContext* context, SLWRenderJob* job,
                     const SLWImageDesc* imageDesc, const void* pixels, float targetAspect,
                     int32_t bClear, const float* colorKey, float margin, int32_t bFit) {
  float fitted[4];
  if (job == nullptr ||
      !UploadArgumentsFit(context, imageDesc, pixels, bFit, targetAspect, margin, fitted)) {
    return 0;
  }
  if (desc != nullptr) {
    const int made =
        CreateJobContentTexture(context, desc, imageDesc->Width, imageDesc->Height, bClear, job);
    // The count is tested first because front() needs an element. MatchesContent receives the
    // texture's own description here, so its format test cannot fail, and the image's format is
    // compared separately.
    if (made != 1) return made;
  } else if (job->TextureCount() == 0 ||
             !MatchesContent(job, &job->textures.front().desc, imageDesc->Width,
                             imageDesc->Height) ||
             job->textures.front().desc.tImage != imageDesc->tImage) {
    return 0;
  }
  // Fetched only now, since creating the content may have replaced the whole list.
  SLWRenderTexture* rt = job->Texture(0);
  ApplyFittedRect(rt, bFit, fitted);
  return UploadImageToRenderJob(context, job, pixels, imageDesc->tImage, imageDesc->BytPerLn,
                                colorKey) == 1
             ? 1
             : -1;
}

int UploadImageRegionToJob(const SLWImage* image, SLWDxRenderContext* context, SLWRenderJob* job,
                           const SLWImageDesc* imageDesc, const float* crop, float targetAspect,
                           int32_t bClear, const float* colorKey, float margin, int32_t kind) {
  if (image == nullptr || imageDesc == nullptr || imageDesc->Width < 1 || imageDesc->Height < 1 ||
      imageDesc->BytPerLn < 1 || !SameBytes(image, imageDesc) || imageDesc->tImage > 17 ||
      imageDesc->tImage < 0) {
    return 0;
  }
  SLWTextureDesc desc;
  desc.Reset();
  // A null context gets through here with 4 as the vendor class, but the device check in
  // UploadArgumentsFit still refuses it.
  if (SLWTextureDesc::Describe(kind, &desc, imageDesc->tImage,
                               context != nullptr ? context->vendorClass : 4, 0, colorKey,
                               imageDesc->tImage) != 1) {
    return 0;
  }
  const uint8_t* bytes = SLWImage::GetFirstPlane(image)->data;
  if (crop == nullptr) {
    return UploadImageToJob(&desc, context, job, imageDesc, bytes, targetAspect, bClear, colorKey,
                            margin, 1);
  }
  float fitted[4] = {};
  if (!FittedRect(imageDesc, targetAspect, margin, fitted)) return 0;
  const float whole[4] = {0.0f, 0.0f, static_cast<float>(imageDesc->Width),
                          static_cast<float>(imageDesc->Height)};
  float rel[4] = {}, region[4] = {};
  if (ClipRect(whole, crop, rel, region, 0, 0) != 1) return 0;
  // Edges are truncated before subtracting. In a 200 x 100 image, a crop of 50, 20, 250, 80 clips
  // to a right edge of 200 and gives left 50, top 20, width 150, height 60.
  auto left = static_cast<int32_t>(region[0]), top = static_cast<int32_t>(region[1]);
  auto width = static_cast<int32_t>(region[2]) - left,
       height = static_cast<int32_t>(region[3]) - top;
  if (desc.bYUV != 0) {
    // An odd start moves back by one and the size grows to keep the far edge; an odd size then
    // grows if the image has room. Start 5, size 6, limit 100 becomes 4 and 8; with limit 11 the
    // size stays 7.
    const auto even = [](int32_t* start, int32_t* size, int32_t limit) {
      if (*start % 2 != 0) {
        --*start;
        ++*size;
      }
      if (*size % 2 != 0 && *start + *size < limit) ++*size;
    };
    even(&left, &width, imageDesc->Width);
    even(&top, &height, imageDesc->Height);
  }
  // A crop lying within one pixel, such as 10.2 to 10.8, truncates to a width of 0 and is refused
  // here.
  if (width < 1 || height < 1) return 0;
  int32_t bpp = 0;
  if (GetBytesPerPixel(&bpp, imageDesc->tImage) != 1 || bpp <= 0) return 0;
  // Only the size changes. BytPerLn must stay that of the full image, because the rows of the part
  // are still that far apart in memory.
  SLWImageDesc part = *imageDesc;
  part.Width = width;
  part.Height = height;
  // With top 20, left 50, 800 bytes per row and 4 per pixel, the part starts at byte 16000 + 200 =
  // 16200.
  const uint8_t* first = bytes + static_cast<size_t>(top) * imageDesc->BytPerLn +
                         static_cast<size_t>(left) * static_cast<size_t>(bpp);
  // Passes bFit as 0 because the crop is placed by rel afterwards, not fitted by its own aspect.
  const int result = UploadImageToJob(&desc, context, job, &part, first, targetAspect, bClear,
                                      colorKey, margin, 0);
  if (result == 1) {
    // Done after the upload, which can reset the sub-rectangle or rebuild slot 0; on failure no
    // placement is written.
    SLWRenderTexture* rt = job->Texture(0);
    rt->ResetTextureTransform();
    std::memcpy(rt->subRect, rel, sizeof rel);
  }
  return result;
}

int UploadImageFitted(const SLWImageDesc* imageDesc, SLWRenderTexture* rt,
                      SLWDxRenderContext* context, const void* pixels, uint32_t size,
                      float targetAspect, int32_t bClear, float margin) {
  // The buffer size must equal BytPerBm exactly. Values below 1 are refused before the cast, so a
  // negative one cannot pass as a large unsigned number.
  if (imageDesc == nullptr || rt == nullptr || pixels == nullptr || size == 0 ||
      imageDesc->BytPerBm < 1 || static_cast<uint32_t>(imageDesc->BytPerBm) != size) {
    return 0;
  }
  SLWTextureDesc desc;
  desc.Reset();
  if (SLWTextureDesc::Describe(0, &desc, imageDesc->tImage,
                               context != nullptr ? context->vendorClass : 4, 0, nullptr,
                               imageDesc->tImage) != 1) {
    return 0;
  }
  // The description uses the image's own format and no key, so rows are converted only if the
  // device delivered another format.
  return UploadImageToRenderTexture(rt, imageDesc, pixels, context, &desc, targetAspect, bClear,
                                    nullptr, margin, 1);
}

}  // namespace lw
