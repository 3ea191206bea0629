/*
 * Creates render textures, fills them from rows in memory and reads them back into images. An
 * upload first has CreateRenderTexture reuse or rebuild the texture and then LoadSurfaceFromImage
 * copy or convert the rows into it. A texture can be larger than its content, so the content size
 * says which pixels count and the scales say what share of the texture they cover. AddJobTarget
 * takes another way: it wraps the caller's memory as a texture of a render job, with no pixels
 * copied here.
 */
#include "core/output/render_texture_upload.h"

#include <cstring>
#include <vector>

#include "core/imaging/images/image_reallocation.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/dx_render_context.h"
#include "core/output/fill_band.h"

namespace lw {
namespace {

// The smallest power of two not below v: 100 gives 128, 128 stays, and anything below 1 gives 1.
// The bound at 1 << 30 ends the loop before the shift could overflow a signed int.
int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

bool HasDevice(const SLWDxRenderContext* context) {
  return context != nullptr && context->pDevice != nullptr;
}

// Rows converted into the destination format (width x rows), then written into texture.
bool ConvertInto(SLWDeviceTexture* texture, int32_t dstFormat, const void* src, int32_t srcFormat,
                 int32_t srcPitch, int32_t width, int32_t height, const float* key) {
  if (texture == nullptr) return false;
  // Rows in the right format need no buffer in between. A key rules this path out, because
  // WriteRegion is not given it.
  if (srcFormat == dstFormat && key == nullptr) {
    return texture->WriteRegion(src, srcPitch, width, height);
  }
  // The buffer is packed at the texture's own texel size: 9 pixels of 4 bytes and 7 rows make a
  // pitch of 36 and 252 bytes. FillBand writes with this pitch, so a dstFormat pixel must not need
  // more bytes than a texel.
  const ptrdiff_t pitch = static_cast<ptrdiff_t>(width) * texture->glFormat().bytesPerTexel;
  std::vector<uint8_t> rows(static_cast<size_t>(pitch) * static_cast<size_t>(height));
  // A pair of formats FillBand does not convert ends here before the texture is touched, which
  // leaves the caller free to try another way.
  if (FillBand(srcPitch, height, rows.data(), dstFormat, static_cast<int32_t>(pitch), src,
               srcFormat, width, key) != 1) {
    return false;
  }
  return texture->WriteRegion(rows.data(), pitch, width, height);
}

}  // namespace

uint32_t ColorKeyWord(const float* key) {
  if (key == nullptr) return 0;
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
  // A texture that already fits is kept with its pixels, whatever bClear says, and only its
  // texture transform is reset.
  if (rt->texture != nullptr && rt->contentWidth == static_cast<float>(width) &&
      rt->contentHeight == static_cast<float>(height) && rt->desc.tImage == desc->tImage &&
      rt->desc.pool == desc->pool && rt->desc.usage == desc->usage) {
    rt->ResetTextureTransform();
    return 1;
  }
  // From here on a failure returns -1 with the previous texture already given up.
  rt->Clear();
  const int32_t texW = context->bNonPow2Textures != 0 ? width : NextPowerOfTwo(width);
  const int32_t texH = context->bNonPow2Textures != 0 ? height : NextPowerOfTwo(height);
  int32_t d3d = kD3DFmtUnknown;
  if (ImageFormatToD3D(desc->tImage, &d3d) != 1 || !context->pDevice->MakeCurrent()) return -1;
  SLWDeviceTexture* texture = SLWDeviceTexture::Create(texW, texH, d3d, desc->pool, desc->usage);
  if (texture == nullptr) return -1;
  // The scales below are computed from texW and texH, so a texture of any other size would make
  // them wrong.
  if (texture->width() != texW || texture->height() != texH) {
    texture->Release();
    return -1;
  }
  // rt->tImage records the format of the texture as made, rt->desc the one asked for. Uploads
  // convert into the first; the reuse test above compares the second.
  D3DToImageFormat(texture->d3dFormat(), &rt->tImage);
  rt->texture = texture;
  rt->desc = *desc;
  rt->contentWidth = static_cast<float>(width);
  rt->contentHeight = static_cast<float>(height);
  // Content of 100 x 60 in a 128 x 64 texture has the scales 0.78125 and 0.9375, and half texels
  // of 1/256 and 1/128. The half texels follow the texture's size, not the content's.
  rt->scaleU = texW == width ? 1.0f : static_cast<float>(width) / static_cast<float>(texW);
  rt->scaleV = texH == height ? 1.0f : static_cast<float>(height) / static_cast<float>(texH);
  rt->halfTexelU = 1.0f / (2.0f * static_cast<float>(texW));
  rt->halfTexelV = 1.0f / (2.0f * static_cast<float>(texH));
  if (bClear == 0) return 1;
  SLWImage& scratch = context->scratchImage;
  // The texture is complete by now, so the result stays 1 even if this fill from the scratch image
  // does not succeed.
  if (EnsureImageSize(&scratch, rt->tImage, width, height) != 1) return 1;
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&scratch);
  if (plane != nullptr) {
    LoadSurfaceFromImage(nullptr, rt, context, plane->data, rt->tImage, scratch.desc.BytPerLn);
  }
  return 1;
}

// Reads contentHeight rows of contentWidth pixels, srcPitch bytes apart, so src must hold at least
// that much whatever the texture's size.
int LoadSurfaceFromImage(const float* colorKey, SLWRenderTexture* rt, SLWDxRenderContext* context,
                         const void* src, int32_t srcFormat, int32_t srcPitch) {
  if (rt == nullptr || src == nullptr || rt->texture == nullptr) return 0;
  const auto w = static_cast<int32_t>(rt->contentWidth);
  const auto h = static_cast<int32_t>(rt->contentHeight);
  if (w <= 0 || h <= 0) return 0;
  if (context != nullptr && context->pDevice != nullptr) context->pDevice->MakeCurrent();
  // A surface takes precedence over the texture and has a format of its own. If the conversion
  // fails here, the GL upload below is not tried.
  if (rt->surface != nullptr) {
    return ConvertInto(rt->surface, rt->tImageSurface, src, srcFormat, srcPitch, w, h, colorKey)
               ? 1
               : 0;
  }
  if (ConvertInto(rt->texture, rt->tImage, src, srcFormat, srcPitch, w, h, colorKey)) return 1;
  // The converting upload: the source's own GL format, converted by GL into the texture's.
  int32_t d3d = kD3DFmtUnknown, back = kTexImageNone;
  // The source format must come back unchanged from its D3D counterpart. If another one came back,
  // the GL format found for it might not describe the bytes in src.
  if (ImageFormatToD3D(srcFormat, &d3d) != 1 || D3DToImageFormat(d3d, &back) != 1 ||
      back != srcFormat) {
    return 0;
  }
  const SLWGlFormat* as = FindGlFormat(d3d);
  return as != nullptr && rt->texture->WriteRegion(src, srcPitch, w, h, as) ? 1 : 0;
}

// With desc the texture is made or reused to suit the image; without it rt must already hold one
// of the same size and format, or the result is 0. A failed pixel upload returns -1.
int UploadImageToRenderTexture(SLWRenderTexture* rt, const SLWImageDesc* imageDesc,
                               const void* pixels, SLWDxRenderContext* context,
                               const SLWTextureDesc* desc, float targetAspect, int32_t bClear,
                               const float* colorKey, float margin, int32_t bFit) {
  if (!HasDevice(context) || rt == nullptr || imageDesc == nullptr || pixels == nullptr ||
      imageDesc->Width < 1 || imageDesc->Height < 1) {
    return 0;
  }
  float fitted[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  if (bFit != 0) {
    // The fit is computed on a probe, so a refused aspect or margin returns before rt is changed.
    SLWRenderTexture probe;
    if (FitSubRect(&probe,
                   static_cast<float>(imageDesc->Width) / static_cast<float>(imageDesc->Height),
                   targetAspect, margin) != 1) {
      return 0;
    }
    std::memcpy(fitted, probe.subRect, sizeof fitted);
  }
  if (desc != nullptr) {
    const int made =
        CreateRenderTexture(context, desc, imageDesc->Width, imageDesc->Height, bClear, rt);
    if (made != 1) return made;
  } else if (rt->texture == nullptr || rt->contentWidth != static_cast<float>(imageDesc->Width) ||
             rt->contentHeight != static_cast<float>(imageDesc->Height) ||
             rt->desc.tImage != imageDesc->tImage) {
    return 0;
  }
  // The fitted rectangle goes in last, after CreateRenderTexture and the reset, so that neither
  // can overwrite it.
  if (bFit != 0) {
    rt->ResetTextureTransform();
    std::memcpy(rt->subRect, fitted, sizeof fitted);
  }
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
    if (copy == nullptr || !source->ReadRows(copy->bits(), copy->pitch())) {
      if (copy != nullptr) copy->Release();
      return -1;
    }
    // source is now readable in memory on either path, while copy remains the owner, so each exit
    // below has to release it.
    source = copy;
  }
  int result = -1;
  // An image that already matches keeps its buffer and its own row length, which is why the rows
  // below step by BytPerLn and not by rowBytes.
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
  // The pitch is compared as a signed value, so a negative one fails here as well as one too short
  // for the content.
  if (plane != nullptr && plane->data != nullptr &&
      source->pitch() >= static_cast<ptrdiff_t>(rowBytes)) {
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
  if (!HasDevice(context) || job == nullptr || job->TextureCount() == 0 || memory == nullptr ||
      width <= 0 || height <= 0 || ImageFormatToD3D(format, &d3d) != 1) {
    return 0;
  }
  // Memory the job already wraps is found by its address alone. Format and size are not compared,
  // so the same memory must be passed with the same shape.
  for (SLWRenderTexture& rt : job->textures) {
    if (rt.texture != nullptr && rt.wrappedMemory == memory && rt.desc.pool == kPoolSystemMemory) {
      *out = &rt;
      return 1;
    }
  }
  // Wrapping comes before AddTexture, so a failure adds no empty entry to the job.
  SLWDeviceTexture* texture = SLWDeviceTexture::WrapMemory(memory, width, height, d3d);
  if (texture == nullptr) return 0;
  SLWRenderTexture* rt = job->AddTexture();
  rt->texture = texture;
  rt->wrappedMemory = memory;
  rt->tImage = format;
  rt->desc.Reset();
  rt->desc = SLWTextureDesc{};
  if (format >= 0 && format <= 17) {
    SLWTextureDesc::Describe(0, &rt->desc, format, context->vendorClass, 0, nullptr, format);
  }
  // Pool and usage are set after Describe so that its choice cannot stand; the search above needs
  // this pool to find the entry again.
  rt->desc.pool = kPoolSystemMemory;
  rt->desc.usage = 0;
  rt->bPixelCoords = 0;
  rt->bHalfTexel = 0;
  rt->contentWidth = static_cast<float>(width);
  rt->contentHeight = static_cast<float>(height);
  rt->scaleU = rt->scaleV = 1.0f;
  *out = rt;
  return 1;
}

}  // namespace lw
