/*
 * Checks the plane of a float point map, measures the bounds of its valid points, writes identity
 * maps and places a display over such bounds. The functions keep no state and work only on the
 * descriptor, rows or buffer passed in; those that can refuse return null or 0. Rectangles are
 * {left, top, right, bottom} throughout, so the bounds measured here have the form that the
 * placing and the identity fill take.
 */
#include "core/imaging/images/point_maps.h"

#include <cmath>

#include "core/imaging/images/row_rasters.h"

namespace lw {
namespace {

// Integer truncation, with negative values one further down (so exact multiples move outward).
inline float OutwardFloor(float v) {
  // Only negative values take the extra step: 2.0 stays 2, while -2.0 and -2.5 both give -3.
  const float t = std::trunc(v);
  return v < 0.0f ? t - 1.0f : t;
}
inline float OutwardCeil(float v) {
  // Mirror of OutwardFloor: 5.0 and 5.4 both give 6, while -2.0 stays -2.
  const float t = std::trunc(v);
  return v >= 0.0f ? t + 1.0f : t;
}

}  // namespace

SLWImageBuffer* PointMapPlane(SLWImage* image, int minChannels) {
  if (image == nullptr) return nullptr;
  const SLWImageDesc& d = image->desc;
  if (d.Width < 1 || d.Height < 1 || d.tChannel != 3 || d.ChnPerPx < minChannels) return nullptr;
  SLWImageBuffer* plane = SLWImage::GetFirstPlane(image);
  if (!SLWImageBuffer::IsValid(plane) || plane->rowCount < d.Height) return nullptr;
  // Widened to 64 bits before multiplying, so a large width cannot wrap and pass the size check.
  const uint64_t lineBytes = static_cast<uint64_t>(d.Width) * d.ChnPerPx * sizeof(float);
  // The check above leaves rowCount at 1 or more, so it can divide; the quotient is the bytes
  // available per row.
  if (plane->size / static_cast<uint32_t>(plane->rowCount) < lineBytes) return nullptr;
  return plane;
}

int GetMapValidBounds(const SLWImageDesc* desc, uint8_t* const* rows, float* rect, int gridX,
                      int gridY) {
  if (rect == nullptr) return 0;
  // Set before the other checks and not touched again until enough points are counted, so each
  // later refusal leaves the unit square.
  rect[0] = 0.0f;
  rect[1] = 0.0f;
  rect[2] = 1.0f;
  rect[3] = 1.0f;
  if (rows == nullptr || !IsConsistentImageDesc(desc) || desc->tImage != 6) return 0;
  float minX = HUGE_VALF, minY = HUGE_VALF, maxX = -HUGE_VALF, maxY = -HUGE_VALF;
  int count = 0;
  for (int j = 0; j < desc->Height; ++j) {
    const float* p = FloatRow(rows, j);
    for (int i = 0; i < desc->Width; ++i, p += 3) {
      // The negated comparison also skips a NaN validity, which a plain <= test would let through.
      if (!(p[2] > kPointValidAbove)) continue;
      minX = p[0] < minX ? p[0] : minX;
      maxX = p[0] > maxX ? p[0] : maxX;
      minY = p[1] < minY ? p[1] : minY;
      maxY = p[1] > maxY ? p[1] : maxY;
      ++count;
    }
  }
  if (count < 4) return 0;
  if (gridX > 0 && gridY > 0) {
    const float gx = static_cast<float>(gridX), gy = static_cast<float>(gridY);
    rect[0] = OutwardFloor(minX * gx) / gx;
    rect[1] = OutwardFloor(minY * gy) / gy;
    rect[2] = OutwardCeil(maxX * gx) / gx;
    rect[3] = OutwardCeil(maxY * gy) / gy;
  } else {
    rect[0] = minX;
    rect[1] = minY;
    rect[2] = maxX;
    rect[3] = maxY;
  }
  return 1;
}

int FillIdentityMap(uint8_t* dst, const SLWImageDesc* desc, const float* rect, float validity) {
  if (dst == nullptr || !IsConsistentImageDesc(desc)) return 0;
  const int channels = desc->tImage == 6 ? 3 : desc->tImage == 7 ? 4 : 0;
  if (channels == 0) return 0;
  float left = 0.0f, top = 0.0f, w = 1.0f, h = 1.0f;
  if (rect != nullptr) {
    left = rect[0];
    top = rect[1];
    // An extent above 1 is cut to 1 with the origin kept; an empty or reversed one is refused.
    w = std::min(rect[2] - rect[0], 1.0f);
    h = std::min(rect[3] - rect[1], 1.0f);
    if (w <= 1e-7f || h <= 1e-7f) return 0;
  }
  const float width = static_cast<float>(desc->Width), height = static_cast<float>(desc->Height);
  for (int j = 0; j < desc->Height; ++j) {
    // Stepping by BytPerLn leaves any padding after a line's last pixel untouched.
    float* p = reinterpret_cast<float*>(dst + static_cast<size_t>(j) * desc->BytPerLn);
    const float y =
        rect != nullptr ? top + static_cast<float>(j) * h / height : static_cast<float>(j) / height;
    for (int i = 0; i < desc->Width; ++i, p += channels) {
      // Division is by the width, not width - 1, so the last column stops one step before the
      // right edge.
      p[0] = rect != nullptr ? left + static_cast<float>(i) * w / width
                             : static_cast<float>(i) / width;
      p[1] = y;
      p[2] = validity;
      if (channels == 4) p[3] = 0.0f;
    }
  }
  return 1;
}
namespace {

// One axis of PlaceRegionRect: the start of size pixels centred at centre x extent.
int32_t PlaceSpan(float first, float last, int32_t size, int32_t extent) {
  int32_t start = static_cast<int32_t>(std::floor(
      (first + last) / 2.0f * static_cast<float>(extent) - static_cast<float>(size / 2)));
  if (start < 0) start = 0;
  // Comes after the move to 0; the span lies inside the extent as long as size does not exceed it.
  if (start + size > extent) start = extent - size;
  return start;
}

}  // namespace

void PlaceRegionRect(const float* bounds, int32_t width, int32_t height, int32_t contentWidth,
                     int32_t contentHeight, int32_t* rect) {
  rect[0] = PlaceSpan(bounds[0], bounds[2], width, contentWidth);
  rect[1] = PlaceSpan(bounds[1], bounds[3], height, contentHeight);
  rect[2] = rect[0] + width;
  rect[3] = rect[1] + height;
}

}  // namespace lw
