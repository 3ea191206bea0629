/*
 * Changes float point maps in place and samples them into warp grids. A map pixel holds two
 * coordinates and a validity value, and counts as valid above 0.5. Smoothing and outlier removal
 * look up the plane tagged as warp and read from a work copy, so a result written for one pixel
 * never feeds its neighbours; projection works on two planes the caller names. These operations
 * return 1, or 0 with a code in the optional error, while the grid builder returns only 1 or 0.
 * The two export wrappers turn a task's parameters into radius and mode, with defaults when there
 * is no task.
 */
#include "core/export/writers/conversion_compute.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "core/imaging/geometry/numerics.h"
#include "core/imaging/geometry/pose_view_matrices.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr int32_t kWarpTag = 1;

int Fail(int32_t* error, int32_t code) {
  if (error != nullptr) *error = code;
  return 0;
}

int Done(int32_t* error) {
  if (error != nullptr) *error = 0;
  return 1;
}

// The index is checked first, so a plane is only fetched when the image has it; it must then be
// filled and have the layout the description states.
bool FilledPlaneMatches(const SLWImage* image, int32_t index) {
  if (index < 0 || index >= SLWImage::PlaneCount(image)) return false;
  const SLWImageBuffer* plane = SLWImage::GetPlane(image, index);
  return SLWImageBuffer::IsFilled(plane) != 0 && PlaneMatchesDesc(image->desc, plane);
}

float* Pixel(SLWImageBuffer* plane, int32_t channels, int32_t x, int32_t y) {
  return reinterpret_cast<float*>(plane->rows[y]) + static_cast<ptrdiff_t>(x) * channels;
}

// The warp plane of a conversion: tagged 1, of pixel format 6 and at least 2 x 2; null when
// there is none.
SLWImageBuffer* WarpPlaneOf(SLWImage* image) {
  if (image == nullptr || image->desc.tImage != LW_PF_FLOAT_RGB || image->desc.Width < 2 ||
      image->desc.Height < 2) {
    return nullptr;
  }
  const int32_t index = SLWImage::FindPlaneByUserWord(image, kWarpTag);
  if (index < 0 || !PlaneMatchesDesc(image->desc, SLWImage::GetPlane(image, index))) {
    return nullptr;
  }
  return SLWImage::GetPlane(image, index);
}

// A work copy of a map plane: three floats a pixel, row after row.
struct WorkMap {
  int32_t width = 0, height = 0;
  std::vector<float> values;
  float* At(int32_t x, int32_t y) { return &values[(static_cast<size_t>(y) * width + x) * 3]; }
};

bool MakeWorkMap(WorkMap* work, int32_t width, int32_t height) {
  try {
    // Zeros mean invalid. The outlier search relies on this, as it copies only the valid points.
    work->values.assign(static_cast<size_t>(width) * height * 3, 0.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  work->width = width;
  work->height = height;
  return true;
}

double KernelWeight(int32_t kernel, int32_t radius, int32_t dx, int32_t dy) {
  // Callers divide by the sum of the weights, so only their ratios matter. The Gaussian has a
  // variance of 1 whatever the radius. The default is a cone that falls to 1 at the window's
  // corner: for radius 2 the centre weighs about 3.83 and the corner (2, 2) weighs 1.
  const double d2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
  switch (kernel) {
    case kSmoothGauss:
      return std::exp(-d2 / 2.0) / (2.0 * M_PI);
    case kSmoothUniform:
      return 1.0;
    default:
      return std::sqrt(2.0 * radius * radius) - std::sqrt(d2) + 1.0;
  }
}

// A quadrant window of the outlier search, clipped to the map.
struct Window {
  int32_t x0, x1, y0, y1;
};

void QuadrantWindows(int32_t x, int32_t y, int32_t r, int32_t width, int32_t height, Window* out) {
  // The four windows include the point's own row and column, so the point lies in each of them. At
  // the map's edge they shrink, down to the point alone in a corner. None holds more than (r + 1)
  // x (r + 1) pixels.
  const int32_t left = std::max(x - r, 0), right = std::min(x + r, width - 1);
  const int32_t top = std::max(y - r, 0), bottom = std::min(y + r, height - 1);
  out[0] = {left, x, top, y};
  out[1] = {x, right, top, y};
  out[2] = {left, x, y, bottom};
  out[3] = {x, right, y, bottom};
}

}  // namespace

int ProjectMapThroughPose(SLWImage* image, int32_t targetPlane, const SLWPoseRecord* pose,
                          int32_t sourcePlane, float sx, float ox, float sy, float oy,
                          int32_t* error) {
  if (image == nullptr || image->desc.tChannel != LW_CH_FLOAT || image->desc.ChnPerPx < 3 ||
      !FilledPlaneMatches(image, targetPlane) || !FilledPlaneMatches(image, sourcePlane)) {
    return Fail(error, kConversionErrorPlanes);
  }
  float m[16];
  if (PoseToViewProjMatrix(m, pose) != 1) return Fail(error, kConversionErrorPlanes);
  // A scale of zero counts as not given and becomes 1.
  const float scaleX = sx != 0.0f ? sx : 1.0f;
  const float scaleY = sy != 0.0f ? sy : 1.0f;
  const int32_t n = image->desc.ChnPerPx;
  SLWImageBuffer* target = SLWImage::GetPlane(image, targetPlane);
  SLWImageBuffer* source = SLWImage::GetPlane(image, sourcePlane);
  for (int32_t y = 0; y < image->desc.Height; ++y) {
    for (int32_t x = 0; x < image->desc.Width; ++x) {
      float* t = Pixel(target, n, x, y);
      // The target's validity decides which pixels are projected; invalid ones keep their content.
      if (!(t[2] > 0.5f)) continue;
      const float* p = Pixel(source, n, x, y);
      // The point is a row vector multiplied from the left, with the translation in m[12] to
      // m[15]. Depth is not needed, so its matrix column is left out.
      const float X = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
      const float Y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
      const float W = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
      // The range -1..1 becomes 0..1 and v is flipped to run downwards: with scale 1 and offset 0,
      // X / W = 0 and Y / W = 0.5 give u = 0.5 and v = 0.25.
      const float u = (X / W + 1.0f) / 2.0f * scaleX + ox;
      const float v = (1.0f - Y / W) / 2.0f * scaleY + oy;
      // Written as a negated inside test so that the NaN or infinity of a division by W = 0 fails
      // too. Clearing the channels also makes the pixel invalid.
      if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) {
        std::fill_n(t, n, 0.0f);
      } else {
        t[0] = u;
        t[1] = v;
      }
    }
  }
  return Done(error);
}

int SmoothPointMap(SLWImage* image, int32_t radius, int32_t kernel, int32_t* error) {
  SLWImageBuffer* plane = WarpPlaneOf(image);
  if (plane == nullptr) return Fail(error, kConversionErrorPlanes);
  radius = std::max(radius, 1);
  const int32_t W = image->desc.Width, H = image->desc.Height;
  WorkMap copy;
  if (!MakeWorkMap(&copy, W, H)) return Fail(error, kConversionErrorImage);
  for (int32_t y = 0; y < H; ++y) {
    std::copy_n(Pixel(plane, 3, 0, y), static_cast<size_t>(W) * 3, copy.At(0, y));
  }
  const int32_t side = 2 * radius + 1;
  std::vector<double> weights(static_cast<size_t>(side) * side);
  for (int32_t dy = -radius; dy <= radius; ++dy) {
    for (int32_t dx = -radius; dx <= radius; ++dx) {
      weights[(dy + radius) * side + dx + radius] = KernelWeight(kernel, radius, dx, dy);
    }
  }
  // Border pixels are left out, as no window of radius 1 fits around them.
  for (int32_t y = 1; y + 1 < H; ++y) {
    for (int32_t x = 1; x + 1 < W; ++x) {
      if (!(copy.At(x, y)[2] > 0.5f)) continue;
      // The window may not leave the map: with radius 4, a point at x = 2 starts with at most 2.
      int32_t rho = std::min({radius, x, y, W - 1 - x, H - 1 - y});
      // The window shrinks until every point in it is valid, which keeps holes and edges from
      // pulling the average to one side. A point with an invalid direct neighbour finds no such
      // window and keeps its value.
      for (; rho > 0; --rho) {
        double sw = 0.0, sx = 0.0, sy = 0.0;
        bool complete = true;
        for (int32_t dy = -rho; dy <= rho && complete; ++dy) {
          for (int32_t dx = -rho; dx <= rho; ++dx) {
            const float* q = copy.At(x + dx, y + dy);
            if (!(q[2] > 0.5f)) {
              complete = false;
              break;
            }
            // The table is laid out for the full radius; a smaller window uses its middle part, so
            // a given offset keeps its weight.
            const double w = weights[(dy + radius) * side + dx + radius];
            sw += w;
            sx += w * q[0];
            sy += w * q[1];
          }
        }
        if (!complete || sw == 0.0) continue;
        float* p = Pixel(plane, 3, x, y);
        p[0] = static_cast<float>(sx / sw);
        p[1] = static_cast<float>(sy / sw);
        p[2] = 1.0f;
        break;
      }
    }
  }
  return Done(error);
}

int SmoothExportMap(SLWImage* image, const SLWExportOpDef* task, int32_t* error) {
  const int32_t radius = task != nullptr ? static_cast<int32_t>(task->vParam1[0]) : 2;
  int32_t kernel = task != nullptr ? static_cast<int32_t>(task->vParam1[1]) : kSmoothCone;
  // A kernel number out of range falls back to the cone. The test relies on the cone and the
  // uniform kernel being the lowest and highest numbers.
  if (kernel < kSmoothCone || kernel > kSmoothUniform) kernel = kSmoothCone;
  return SmoothPointMap(image, std::max(radius, 1), kernel, error);
}

int RemovePointMapOutliers(SLWImage* image, int32_t radius, int32_t mode, int32_t* error) {
  SLWImageBuffer* plane = WarpPlaneOf(image);
  if (plane == nullptr) return Fail(error, kConversionErrorPlanes);
  radius = std::max(radius, 1);
  const bool polar = mode == 1;
  const int32_t W = image->desc.Width, H = image->desc.Height;
  WorkMap copy;
  if (!MakeWorkMap(&copy, W, H)) return Fail(error, kConversionErrorImage);
  std::vector<float> first, second;
  try {
    // This is the largest count one window can hold, 81 for radius 8. The push_back calls below
    // therefore never allocate, and running out of memory can only happen inside this try.
    const size_t room = static_cast<size_t>(radius + 1) * (radius + 1);
    first.reserve(room);
    second.reserve(room);
  } catch (const std::bad_alloc&) {
    return Fail(error, kConversionErrorMemory);
  }
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float* p = Pixel(plane, 3, x, y);
      float* c = copy.At(x, y);
      if (!(p[2] > 0.5f)) continue;
      // In polar mode the search compares angle and distance from the origin instead of the two
      // coordinates.
      c[0] = polar ? std::atan2(p[1], p[0]) : p[0];
      c[1] = polar ? std::hypot(p[0], p[1]) : p[1];
      c[2] = 1.0f;
    }
  }
  Window windows[4];
  // Pass 1: a point outside the range of its windows' clipped means is marked 0.6.
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      float* c = copy.At(x, y);
      if (!(c[2] > 0.5f)) continue;
      QuadrantWindows(x, y, radius, W, H, windows);
      float low[2] = {HUGE_VALF, HUGE_VALF}, high[2] = {-HUGE_VALF, -HUGE_VALF};
      int32_t used = 0;
      for (const Window& w : windows) {
        first.clear();
        second.clear();
        for (int32_t wy = w.y0; wy <= w.y1; ++wy) {
          for (int32_t wx = w.x0; wx <= w.x1; ++wx) {
            const float* q = copy.At(wx, wy);
            if (!(q[2] > 0.5f)) continue;
            first.push_back(q[0]);
            second.push_back(q[1]);
          }
        }
        float m0 = 0.0f, m1 = 0.0f;
        const int32_t count = static_cast<int32_t>(first.size());
        // A window without a fit in both coordinates adds nothing to the range; the others still
        // count.
        if (FitSeries(count, first.data(), &m0, 2.0f) != 1 ||
            FitSeries(count, second.data(), &m1, 2.0f) != 1) {
          continue;
        }
        low[0] = std::min(low[0], m0);
        high[0] = std::max(high[0], m0);
        low[1] = std::min(low[1], m1);
        high[1] = std::max(high[1], m1);
        ++used;
      }
      // A range without width, as when only one window was used, would mark nearly any point, so
      // no judgement is made unless both coordinates have some spread.
      if (used == 0 || !(high[0] - low[0] > 0.0f) || !(high[1] - low[1] > 0.0f)) continue;
      // One coordinate outside is enough: with window means from 0.40 to 0.43, a value of 0.50 is
      // marked and 0.41 is not. The mark 0.6 still passes the 0.5 test, so marked points go on
      // counting in later windows and the scan order does not affect the result.
      if (c[0] < low[0] || c[0] > high[0] || c[1] < low[1] || c[1] > high[1]) c[2] = 0.6f;
    }
  }
  // Pass 2: an outlier takes the average of the means of the other points of its windows.
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      const float* c = copy.At(x, y);
      if (!(c[2] > 0.5f && c[2] < 0.7f)) continue;
      QuadrantWindows(x, y, radius, W, H, windows);
      double sum[2] = {0.0, 0.0};
      bool all = true;
      for (const Window& w : windows) {
        double s0 = 0.0, s1 = 0.0;
        int32_t n = 0;
        for (int32_t wy = w.y0; wy <= w.y1; ++wy) {
          for (int32_t wx = w.x0; wx <= w.x1; ++wx) {
            const float* q = copy.At(wx, wy);
            // Above 0.7 only unmarked points remain, which leaves out the point itself and other
            // outliers.
            if (!(q[2] > 0.7f)) continue;
            s0 += q[0];
            s1 += q[1];
            ++n;
          }
        }
        // Without a good point in each of the four windows the average would lean to one side, so
        // the outlier keeps its value. This is so for one in a corner of the map, where one window
        // holds nothing else.
        if (n == 0) {
          all = false;
          break;
        }
        sum[0] += s0 / n;
        sum[1] += s1 / n;
      }
      if (!all) continue;
      // Each window weighs a quarter, however many points it has.
      const double a = sum[0] / 4.0, b = sum[1] / 4.0;
      float* p = Pixel(plane, 3, x, y);
      // In polar mode a is the angle and b the distance, turned back into coordinates here.
      p[0] = static_cast<float>(polar ? std::cos(a) * b : a);
      p[1] = static_cast<float>(polar ? std::sin(a) * b : b);
    }
  }
  return Done(error);
}

int RemoveExportMapOutliers(SLWImage* image, const SLWExportOpDef* task, int32_t* error) {
  const int32_t radius = task != nullptr ? static_cast<int32_t>(task->vParam1[0]) : 8;
  // Any mode other than 1 means plain coordinates.
  const int32_t mode = task != nullptr && static_cast<int32_t>(task->vParam1[1]) == 1 ? 1 : 0;
  return RemovePointMapOutliers(image, std::max(radius, 1), mode, error);
}

int BuildManualGridFromMap(const SLWImage* map, SLWWarpGrid* grid, float viewWidth,
                           float viewHeight, int32_t rows, int32_t columns) {
  // Two rows and two columns are the least that work, because the steps below divide by rows - 1
  // and columns - 1. Input refused here leaves the grid untouched; a failed resize later leaves it
  // cleared.
  if (map == nullptr || grid == nullptr || rows < 2 || columns < 2 ||
      map->desc.tChannel != LW_CH_FLOAT || map->desc.ChnPerPx < 3 || map->desc.Width < 2 ||
      map->desc.Height < 2 || !(viewWidth > 0.0f) || !(viewHeight > 0.0f) ||
      !PlaneMatchesDesc(map->desc, SLWImage::GetPlane(map, 0))) {
    return 0;
  }
  const int32_t W = map->desc.Width, H = map->desc.Height, n = map->desc.ChnPerPx;
  SLWWarpGrid::Clear(grid);
  if (grid->points.Resize(rows * columns) != 1) return 0;
  grid->tPtTopo = kGridTopoRegular;
  grid->tPtInterpolate = 7;
  grid->viewRatio = viewWidth / viewHeight;
  grid->prjRatio = static_cast<float>(W) / static_cast<float>(H);
  grid->qPtRows = static_cast<uint32_t>(rows);
  grid->qPtCols = static_cast<uint32_t>(columns);
  const SLWImageBuffer* plane = SLWImage::GetPlane(map, 0);
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < columns; ++j) {
      SLWGridEntry* point = InitGridEntry(&grid->points.data[i * columns + j]);
      const float s = static_cast<float>(j) / static_cast<float>(columns - 1);
      const float t = static_cast<float>(i) / static_cast<float>(rows - 1);
      // Takes the pixel at or before the grid position, without interpolation: for 1920 columns
      // and s = 0.25, 479.75 becomes 479. The last grid column reaches pixel 1919 and never goes
      // past it.
      const int32_t column = static_cast<int32_t>(std::floor(s * static_cast<float>(W - 1)));
      const int32_t row = static_cast<int32_t>(std::floor(t * static_cast<float>(H - 1)));
      const float* p =
          reinterpret_cast<const float*>(plane->rows[row]) + static_cast<ptrdiff_t>(column) * n;
      // A point on an invalid pixel keeps its initial entry but still gets its edge flags below,
      // so the grid stays complete.
      if (p[2] > 0.5f) {
        // Map coordinates become positions around the centre with y upwards: (0.75, 0.25) gives
        // (0.25, 0.25) at the first point. The added term grows from 0 at the left or top to half
        // a view pixel at the far side, 1/3840 for a view width of 1920.
        point->Position = {s / (2.0f * viewWidth) + p[0] - 0.5f,
                           0.5f - p[1] - t / (2.0f * viewHeight), 0.0f};
        point->Texture = {s, t, 1.0f};
      }
      // The flags combine at corners: the first point gets 2 and 4, the last one 0x10 and 8.
      if (i == 0) point->fPos |= 2;
      if (i == rows - 1) point->fPos |= 0x10;
      if (j == 0) point->fPos |= 4;
      if (j == columns - 1) point->fPos |= 8;
    }
  }
  return 1;
}

}  // namespace lw
