/*
 * Cuts and weighs the planes of an export image pixel by pixel, and finds the stored record of a
 * compound. The map functions check mask and image before they write, scale a position into the
 * mask and let SampleMask read up to four floats there. MaskWarpMap clears warp pixels, while the
 * two blend functions multiply through Weigh or clear on a plane obtained from PreparedBlendPlane.
 * MultiplyBlendByContent reads the warp plane as it stands, so points that MaskWarpMap has cleared
 * before also lose their blend values.
 */
#include "core/export/writers/export_display_maps.h"

#include <algorithm>

#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_set_lookups.h"

namespace lw {
namespace {

// Sizes the sample arrays on the stack; IsMask refuses masks with more channels, so a sample fits
// its array.
constexpr int kMaxChannels = 4;

// A float map of at least three channels whose first plane holds its lines.
bool IsFloatMap(const SLWImage* image) {
  return image != nullptr && image->desc.tChannel == LW_CH_FLOAT && image->desc.ChnPerPx >= 3 &&
         image->desc.ChnPerPx <= kMaxChannels &&
         PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, 0));
}

// A mask of 8-bit or float values, one to four channels, whose first plane holds its lines.
bool IsMask(const SLWImage* mask, bool byteOnly) {
  if (mask == nullptr || mask->desc.ChnPerPx < 1 || mask->desc.ChnPerPx > kMaxChannels ||
      !PlaneMatchesDesc(mask->desc, SLWImage::GetPlane(mask, 0))) {
    return false;
  }
  if (byteOnly) return mask->desc.tChannel == LW_CH_BYTE && mask->desc.ChnPerPx == 1;
  return mask->desc.tChannel == LW_CH_BYTE || mask->desc.tChannel == LW_CH_FLOAT;
}

// The mask's value at (x, y) in its own pixels, 8-bit values as value / 255.
bool SampleMask(const SLWImage* mask, float x, float y, float* out) {
  const SLWImageDesc& d = mask->desc;
  const uint8_t* const* rows = SLWImage::GetPlane(mask, 0)->rows;
  if (d.tChannel == LW_CH_BYTE) {
    return SampleMapBilinearU8(rows, d.Width, d.Height, d.ChnPerPx, x, y, out) == 1;
  }
  return SampleMapBilinear(rows, d.Width, d.Height, d.ChnPerPx, x, y, out) == 1;
}

float* PixelOf(SLWImageBuffer* plane, const SLWImageDesc& desc, int32_t column, int32_t row) {
  // Rows are byte pointers, so the cast comes before the step of ChnPerPx floats per column:
  // column 3 of a four-channel map starts at float 12.
  return reinterpret_cast<float*>(plane->rows[row]) + static_cast<size_t>(column) * desc.ChnPerPx;
}

// The blend plane of a map, set to 1.0 and marked filled when nobody filled it; null when the
// image has no such plane.
SLWImageBuffer* PreparedBlendPlane(SLWImage* image) {
  if (!IsFloatMap(image) || SLWImage::PlaneCount(image) < 2) return nullptr;
  SLWImageBuffer* blend = SLWImage::GetPlane(image, 1);
  if (!PlaneMatchesDesc(image->desc, blend)) return nullptr;
  // The plane is about to be multiplied, so values nobody filled must first become the neutral
  // 1.0. Setting state afterwards lets a second mask multiply the first one's result instead of
  // starting from 1.0 again.
  if (SLWImageBuffer::IsFilled(blend) == 0) {
    std::fill_n(reinterpret_cast<float*>(blend->data), blend->size / sizeof(float), 1.0f);
    SLWImageBuffer::Stamp(blend, 0);
    blend->state = 1;
  }
  return blend;
}

// Multiplies a blend pixel by a mask sample of maskChannels values (one: the first three).
void Weigh(float* pixel, int32_t channels, const float* sample, int32_t maskChannels) {
  // A fourth channel keeps its value here. Writing three values is within the pixel because
  // IsFloatMap demands at least three channels.
  if (maskChannels == 1) {
    for (int k = 0; k < 3; ++k) pixel[k] *= sample[0];
    return;
  }
  // The smaller count keeps both arrays in range: a three-channel mask leaves the fourth value of
  // a four-channel map alone, and a two-channel mask weighs two values.
  for (int k = 0; k < std::min(channels, maskChannels); ++k) pixel[k] *= sample[k];
}

void Clear(float* pixel, int32_t channels) {
  std::fill_n(pixel, channels, 0.0f);
}

bool IsCompoundRecord(const SLWCalibDataHeader& record, uint32_t flag) {
  return (record.MethDesc.fExtCalib & flag) != 0;
}

}  // namespace

int MaskWarpMap(const SLWImage* mask, SLWImage* image) {
  if (!IsMask(mask, true) || !IsFloatMap(image)) return 0;
  const SLWImageDesc& d = image->desc;
  SLWImageBuffer* warp = SLWImage::GetPlane(image, 0);
  // Mask pixels per image pixel: a mask 2 wide on a map 4 wide gives 0.5, so column 1 samples the
  // mask at x 0.5.
  const float sx = static_cast<float>(mask->desc.Width) / d.Width;
  const float sy = static_cast<float>(mask->desc.Height) / d.Height;
  for (int32_t r = 0; r < d.Height; ++r) {
    for (int32_t c = 0; c < d.Width; ++c) {
      float sample[kMaxChannels];
      // The sample is read only after sampling succeeded, as the array is not initialised. A value
      // of exactly 0.5 keeps the point.
      if (!SampleMask(mask, c * sx, r * sy, sample) || sample[0] < 0.5f) {
        Clear(PixelOf(warp, d, c, r), d.ChnPerPx);
      }
    }
  }
  return 1;
}

int MultiplyBlendByMask(const SLWImage* mask, SLWImage* image) {
  // The mask is checked before the blend plane is prepared, because preparing may already write
  // 1.0 into it and a refusal must leave the image unchanged.
  if (!IsMask(mask, false)) return 0;
  SLWImageBuffer* blend = PreparedBlendPlane(image);
  if (blend == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  const float sx = static_cast<float>(mask->desc.Width) / d.Width;
  const float sy = static_cast<float>(mask->desc.Height) / d.Height;
  for (int32_t r = 0; r < d.Height; ++r) {
    for (int32_t c = 0; c < d.Width; ++c) {
      float* pixel = PixelOf(blend, d, c, r);
      float sample[kMaxChannels];
      if (SampleMask(mask, c * sx, r * sy, sample)) {
        Weigh(pixel, d.ChnPerPx, sample, mask->desc.ChnPerPx);
      } else {
        Clear(pixel, d.ChnPerPx);
      }
    }
  }
  return 1;
}

int MultiplyBlendByContent(SLWImage* image, const SLWImage* contentMask) {
  if (!IsMask(contentMask, false)) return 0;
  SLWImageBuffer* blend = PreparedBlendPlane(image);
  if (blend == nullptr) return 0;
  const SLWImageDesc& d = image->desc;
  SLWImageBuffer* warp = SLWImage::GetPlane(image, 0);
  const float width = static_cast<float>(contentMask->desc.Width);
  const float height = static_cast<float>(contentMask->desc.Height);
  for (int32_t r = 0; r < d.Height; ++r) {
    for (int32_t c = 0; c < d.Width; ++c) {
      const float* point = PixelOf(warp, d, c, r);
      float* pixel = PixelOf(blend, d, c, r);
      float sample[kMaxChannels];
      // Validity is tested first, so an invalid point's position is never sampled. Positions are
      // fractions of the content: x 0.5 on a mask 4 wide samples at 2.0.
      if (point[2] > 0.5f && SampleMask(contentMask, point[0] * width, point[1] * height, sample)) {
        Weigh(pixel, d.ChnPerPx, sample, contentMask->desc.ChnPerPx);
      } else {
        Clear(pixel, d.ChnPerPx);
      }
    }
  }
  return 1;
}

int FindCalibDataOfCompound(const SLWCalibCompound* compound, SLWCalibData* record,
                            SLWCalibData** found) {
  // The result is cleared before the other checks, so a caller who passes found never keeps an old
  // pointer after a 0.
  if (found != nullptr) *found = nullptr;
  if (compound == nullptr || found == nullptr) return 0;
  int32_t kind = 0;
  int32_t number = -1;
  CompoundKindAndNumber(compound, &kind, &number);
  if (number < 0) return 0;
  // The walk begins at the given record, so passing the next pointer of a hit continues the search
  // behind it.
  for (SLWCalibData* r = record; r != nullptr; r = r->next) {
    const bool super = IsCompoundRecord(*r, kExtCalibSuperCompound);
    const bool display = IsCompoundRecord(*r, kExtCalibDisplayCompound);
    // A record may carry both compound flags and then counts as a super compound; hence the
    // display case excludes super, and the single case excludes both.
    const bool matches = kind == kCalibKindSuperCompound ? super && r->superCompoundID == number
                         : kind == kCalibKindDisplayCompound
                             ? display && !super && r->compoundID == number
                             : !super && !display && r->PrjInfo.resID == number;
    if (matches) {
      *found = r;
      return 1;
    }
  }
  return 0;
}

}  // namespace lw
