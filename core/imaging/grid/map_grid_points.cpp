/*
 * Both functions turn valid pixels of a float point map into grid points, with the pixel index
 * over the map size as position and the first two channels as texture. SampleMapToVCPoints scans
 * the whole map for the valid region and then picks sample lines and columns in it, while
 * SampleMapPoints walks a fixed stride from the origin. Each empties the array before looking at
 * the map, so no points of an earlier call survive a failure.
 */
#include "core/imaging/grid/map_grid_points.h"

#include <algorithm>

#include "core/imaging/images/point_maps.h"

namespace lw {
namespace {

constexpr float kValidAbove = 0.5f;

inline const float* FloatRow(uint8_t* const* rows, int line) {
  return reinterpret_cast<const float*>(rows[line]);
}

}  // namespace

namespace {

// Up to 50 sample positions along one axis of n pixels whose valid points span first..last.
struct AxisSamples {
  int start = 0;
  int count = 0;
  float step = 1.0f;
  // Truncates, so the last sample of a long span can land one pixel short of its end.
  int At(int k) const { return start + static_cast<int>(static_cast<float>(k) * step); }
};

bool ChooseAxisSamples(int n, int first, int last, int margin, AxisSamples* out) {
  const int f0 = std::max(first, margin);
  const int l0 = std::min(n - margin - 1, last);
  const int span = l0 - f0;
  // For valid pixels 10..109 the span is 99 and the step 99 / 49, about 2.02, which gives 10, 12,
  // 14 and so on.
  if (span > 48) {
    out->start = f0;
    out->count = 50;
    out->step = static_cast<float>(span) / 49.0f;
    return true;
  }
  // A short span gets a window of up to 50 consecutive pixels centred on it.
  const int s = std::max(f0 - ((49 - span) >> 1), 0);
  // Columns 5..24 of 30 have a span of 19, so s = max(5 - 15, 0) = 0 and e = min(29, 49) = 29.
  // Invalid pixels in the window are dropped later by the sampling loop.
  const int e = std::min(n - 1, s + 49);
  if (e - s < 1) return false;
  out->start = s;
  out->count = e - s + 1;
  out->step = 1.0f;
  return true;
}

}  // namespace

int SampleMapToVCPoints(SLWImage* image, SLWGridEntryArray* points, int margin) {
  if (points == nullptr) return 0;
  points->count = 0;
  SLWImageBuffer* plane = PointMapPlane(image, 3);
  if (plane == nullptr) return 0;
  const int W = image->desc.Width, H = image->desc.Height, C = image->desc.ChnPerPx;
  uint8_t* const* rows = plane->rows;
  // The validity is the third value of every point-map pixel (format 7 carries a 0 after it).
  auto valid = [&](int x, int y) { return FloatRow(rows, y)[C * x + 2] > kValidAbove; };

  // These start values let the first valid pixel set every bound.
  int firstLine = -1, lastLine = -1, minCol = W, maxCol = -1, count = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      if (!valid(x, y)) continue;
      if (firstLine < 0) firstLine = y;
      lastLine = y;
      minCol = std::min(minCol, x);
      maxCol = std::max(maxCol, x);
      ++count;
    }
  }
  if (count < 4) return 0;
  margin = std::max(margin, 0);
  AxisSamples lines, cols;
  if (!ChooseAxisSamples(H, firstLine, lastLine, margin, &lines) ||
      !ChooseAxisSamples(W, minCol, maxCol, margin, &cols))
    return 0;
  const uint32_t samples = static_cast<uint32_t>(lines.count * cols.count);
  // Room for every sample, at most 50 x 50 = 2500, is reserved up front because the loop writes
  // through data[count++] without a check of its own.
  if (points->capacity < samples && points->Reserve(samples + 5, false) != 1) return 0;
  for (int k = 0; k < lines.count; ++k) {
    const int y = lines.At(k);
    if (y < 0 || y >= H) continue;
    const float* row = FloatRow(rows, y);
    for (int m = 0; m < cols.count; ++m) {
      const int x = cols.At(m);
      if (x < 0 || x >= W || !valid(x, y)) continue;
      SLWGridEntry entry;
      entry.Position = {static_cast<float>(x) / static_cast<float>(W),
                        static_cast<float>(y) / static_cast<float>(H), 0.0f};
      entry.Texture = {row[C * x], row[C * x + 1], 0.0f};
      points->data[points->count++] = entry;
    }
  }
  // Counted again because the samples can step over valid pixels that the full scan found.
  if (points->count < 4) {
    points->count = 0;
    return 0;
  }
  return 1;
}

int SampleMapPoints(SLWImage* image, SLWGridEntryArray* points, int step) {
  if (points == nullptr) return 0;
  points->count = 0;
  SLWImageBuffer* plane = PointMapPlane(image, 3);
  // A step of 0 would keep the loops below from advancing.
  if (plane == nullptr || step < 1) return 0;
  const int W = image->desc.Width, H = image->desc.Height, C = image->desc.ChnPerPx;
  for (int y = 0; y < H; y += step) {
    const float* row = FloatRow(plane->rows, y);
    for (int x = 0; x < W; x += step) {
      if (!(row[C * x + 2] > kValidAbove)) continue;
      SLWGridEntry entry;
      entry.Position = {static_cast<float>(x) / static_cast<float>(W),
                        static_cast<float>(y) / static_cast<float>(H), 0.0f};
      entry.Texture = {row[C * x], row[C * x + 1], 0.0f};
      // A failed append discards the points gathered so far, so the caller gets no partial list.
      if (points->PushBack(entry) != 1) {
        points->count = 0;
        return 0;
      }
    }
  }
  if (points->count < 4) {
    points->count = 0;
    return 0;
  }
  return 1;
}

}  // namespace lw
