/*
 * Each public writer checks its float image, describes in a MapReading which pixels count and
 * which values to take, and hands both to StretchAndSave. That function walks the plane twice,
 * first to find each channel's lowest and highest value, then to scale the values into a new 8-bit
 * picture that is saved as a bitmap. Both passes apply the same reading, so the range comes from
 * exactly the pixels that are drawn.
 */
#include "core/imaging/images/float_map_pictures.h"

#include <algorithm>
#include <cfloat>

#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// How one writer reads a pixel: whether it counts and its (up to three) used values.
struct MapReading {
  // At most 3, because StretchAndSave holds values and limits in arrays of three.
  int32_t used;                                 // channels written
  bool (*counts)(const float* px);              // null: every pixel
  void (*values)(const float* px, float* out);  // the used values of a counting pixel
};

// Stretches plane `plane` of the float image into an 8-bit picture of outFormat and writes it.
int StretchAndSave(const SLWImage* image, int32_t plane, const char* path, int32_t outFormat,
                   const MapReading& reading) {
  const SLWImageBuffer* source = SLWImage::GetPlane(image, plane);
  const SLWImageDesc& d = image->desc;
  const int32_t stride = d.ChnPerPx;
  // The limits start inverted so that the first counting value replaces both.
  float low[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, high[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
  bool any = false;
  float v[3];
  for (int32_t y = 0; y < d.Height; ++y) {
    const float* row = reinterpret_cast<const float*>(source->rows[y]);
    for (int32_t x = 0; x < d.Width; ++x) {
      const float* px = row + int64_t{x} * stride;
      if (reading.counts != nullptr && !reading.counts(px)) continue;
      reading.values(px, v);
      for (int32_t c = 0; c < reading.used; ++c) {
        low[c] = std::min(low[c], v[c]), high[c] = std::max(high[c], v[c]);
      }
      any = true;
    }
  }
  if (!any) return 0;
  float range[3];
  // The floor avoids a division by zero when a channel is constant; its values then all become 0.
  // A channel that is not used still has inverted limits and gets 0.01 too, but nothing reads it.
  for (int32_t c = 0; c < 3; ++c) range[c] = std::max(high[c] - low[c], 0.01f);
  SLWImage picture;
  SLWImageDesc desc;
  if (SLWImageDesc::Set(&desc, nullptr, d.Width, d.Height, outFormat, 1, 0, 0, 0) != 1 ||
      SLWImage::Create(&picture, &desc, 1) != 1) {
    return 0;
  }
  SLWImageBuffer* out = SLWImage::GetPlane(&picture, 0);
  const int32_t outChannels = picture.desc.ChnPerPx;
  for (int32_t y = 0; y < d.Height; ++y) {
    const float* row = reinterpret_cast<const float*>(source->rows[y]);
    uint8_t* target = out->rows[y];
    for (int32_t x = 0; x < d.Width; ++x) {
      const float* px = row + int64_t{x} * stride;
      // A pixel skipped here keeps the bytes it had after Create, alpha included.
      if (reading.counts != nullptr && !reading.counts(px)) continue;
      reading.values(px, v);
      uint8_t* o = target + int64_t{x} * outChannels;
      for (int32_t c = 0; c < reading.used; ++c) {
        // The highest value gives 255 when the range is above the floor, and fractions are cut
        // off: with limits 0 and 2, a value of 1 gives 127.
        o[c] = static_cast<uint8_t>((v[c] - low[c]) / range[c] * 255.0f);
      }
      if (outChannels == 4) o[3] = 255;
    }
  }
  return SaveImagePlaneBmp(&picture, 0, path, 0) == 1 ? 1 : 0;
}

// The null test must come first and the index test before GetPlane. The line must hold Width x
// ChnPerPx four-byte floats, since both passes read that far: 3 pixels of 3 channels need 36
// bytes.
bool IsFloatPlane(const SLWImage* image, int32_t plane, int32_t minChannels) {
  return image != nullptr && SLWImage::IsValid(image) && image->desc.tChannel == LW_CH_FLOAT &&
         image->desc.ChnPerPx >= minChannels && plane >= 0 && plane < image->planes.count &&
         image->desc.BytPerLn >= image->desc.Width * image->desc.ChnPerPx * 4 &&
         PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, plane));
}

}  // namespace

int SaveFloatMapPicture(const SLWImage* pointMap, const char* path) {
  if (path == nullptr || !IsFloatPlane(pointMap, 0, 3)) return 0;
  // The format is not compared, so a four-channel float image passes too, its fourth value
  // ignored.
  const MapReading reading{2, [](const float* px) { return px[2] > 0.0f; },
                           [](const float* px, float* out) {
                             // The products are stretched, not the stored values: x 0.5 with
                             // weight 2 counts as 1.
                             out[0] = px[0] * px[2];
                             out[1] = px[1] * px[2];
                           }};
  return StretchAndSave(pointMap, 0, path, LW_PF_BGR24, reading);
}

int SaveFloatBgrPlanePicture(const SLWImage* image, const char* path, int32_t plane) {
  if (path == nullptr || !IsFloatPlane(image, plane, 3) || image->desc.tImage != LW_PF_FLOAT_RGB) {
    return 0;
  }
  const MapReading reading{3, nullptr, [](const float* px, float* out) {
                             out[0] = px[0], out[1] = px[1], out[2] = px[2];
                           }};
  return StretchAndSave(image, plane, path, LW_PF_BGRA32, reading);
}

int SaveFloatBgraPicture(const SLWImage* image, const char* path) {
  if (path == nullptr || !IsFloatPlane(image, 0, 4) || image->desc.tImage != LW_PF_FLOAT_RGBA) {
    return 0;
  }
  // The fourth value only selects pixels; it is neither stretched nor copied.
  const MapReading reading{
      3, [](const float* px) { return px[3] > 0.5f; },
      [](const float* px, float* out) { out[0] = px[0], out[1] = px[1], out[2] = px[2]; }};
  return StretchAndSave(image, 0, path, LW_PF_BGRA32, reading);
}

}  // namespace lw
