/*
 * Samples a rendering of the model into a display's own pixels and turns float images into
 * texture-coordinate maps, next to three small calculations for margins, mesh bands and progress.
 * A display's image first goes through ResampleThroughDisplacement, and the result can then be the
 * S of BuildTextureCoordinateMap; BuildInteractiveTextureMap reads a plane of the rendering
 * directly. In all three a validity value travels with the pixel, and a pixel that fails it comes
 * out as zeros. Inputs are checked before any pixel is written, and the functions keep nothing
 * between calls.
 */
#include "core/steps/model/model_compute_maps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/imaging/analysis/point_map_filters.h"
#include "core/imaging/geometry/pose_view_matrices.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// Validity must be strictly greater, so exactly 0.5 is invalid. The tests are written as !(v >
// limit), which also turns away NaN.
constexpr float kValidAbove = 0.5f;
constexpr uint8_t kMaskInsideAbove = 128;

const uint8_t* PlaneData(const lw::SLWImage& image, int32_t index) {
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, index);
  return plane != nullptr ? plane->data : nullptr;
}

// Positive sizes matter as much as the float type: they keep the last column and row index at 0 or
// more, which the clamps in the resampling need.
bool IsFloat(const lw::SLWImageDesc& d) {
  return d.tChannel == lw::LW_CH_FLOAT && d.ChnPerPx > 0 && d.Width > 0 && d.Height > 0;
}

// Rows are stepped by BytPerLn, since a line may be longer than its pixels. The pointers borrow
// the image's memory and are valid only while that plane exists.
std::vector<const uint8_t*> Rows(const uint8_t* data, const lw::SLWImageDesc& d) {
  std::vector<const uint8_t*> rows(static_cast<size_t>(d.Height));
  for (int32_t y = 0; y < d.Height; ++y) rows[y] = data + static_cast<size_t>(y) * d.BytPerLn;
  return rows;
}

// Shortens the step from base so that base + step lies within [0, limit] along one axis; the
// other axis keeps the ratio.
void ClipAlong(float base, float limit, float* step, float* other) {
  // With base 7, limit 9 and step 8 the end would be 15, so t = (9 - 7) / 8 = 0.25: the step
  // becomes 2 and another axis step of 4 becomes 1. A zero step returns early, as it would be the
  // divisor.
  const float end = base + *step;
  if ((end >= 0.0f && end <= limit) || *step == 0.0f) return;
  const float t = ((end < 0.0f ? 0.0f : limit) - base) / *step;
  *step *= t;
  *other *= t;
}

}  // namespace

// The cap comes last, so it bounds the whole margin and not just the expansion: 3.2 with 1 and 8
// gives 4 + 1 = 5.
float ModelViewMargin(float stored, float minExpand, float maxExpand) {
  return std::min(std::ceil(stored) + minExpand, maxExpand);
}

int32_t SubMeshBandRows(int32_t width, int32_t maxVertices) {
  // At least one column remains for a width of 0 or less, so the division is defined. Width 1920
  // with 200000 vertices gives 200000 / 1921 = 104 rows; the 2 * columns floor guarantees two
  // rows, the least that encloses a strip of cells.
  const int32_t columns = std::max(width, 0) + 1;
  return std::max(2 * columns, maxVertices) / columns;
}

int32_t ModelProgressIncrement(int32_t maximum, int32_t displays) {
  if (maximum <= 0) return 0;
  // 64 bits keep n * (n + 2) from overflowing. For a maximum of 100 and 2 displays the step is 100
  // / 9 = 11.
  const int64_t n = std::max(displays, 0);
  return static_cast<int32_t>(maximum / (n * (n + 2) + 1));
}

int ResampleThroughDisplacement(lw::SLWImage* D, int32_t a, const lw::SLWImage& K, int32_t b,
                                const lw::SLWImage& M, const lw::SLWImage* L, float e0, float e1,
                                int* error) {
  lw::SLWImageBuffer* plane = D != nullptr ? lw::SLWImage::GetPlane(D, a) : nullptr;
  uint8_t* destination = plane != nullptr ? plane->data : nullptr;
  const uint8_t* source = PlaneData(K, b);
  const uint8_t* map = PlaneData(M, 0);
  // The negated comparisons refuse a NaN margin as well as a negative one.
  if (destination == nullptr || source == nullptr || map == nullptr || !(e0 >= 0.0f) ||
      !(e1 >= 0.0f) || !IsFloat(D->desc) || !IsFloat(K.desc)) {
    return StepFailure(error, kErrResampleInputs);
  }
  const lw::SLWImageDesc& dd = D->desc;
  const lw::SLWImageDesc& kd = K.desc;
  const lw::SLWImageDesc& md = M.desc;
  // A map larger than D is accepted; its surplus columns and rows are not read.
  if (md.Width < dd.Width || md.Height < dd.Height || md.tChannel != lw::LW_CH_FLOAT ||
      md.ChnPerPx < 3) {
    return StepFailure(error, kErrResampleMap);
  }
  // A mask of another format or size is no error: the pointer stays null and sampling runs
  // unmasked.
  const uint8_t* mask = nullptr;
  if (L != nullptr && L->desc.tImage == lw::LW_PF_GREY8 && L->desc.Width == kd.Width &&
      L->desc.Height == kd.Height) {
    mask = PlaneData(*L, 0);
  }
  const std::vector<const uint8_t*> sourceRows = Rows(source, kd);
  std::vector<const uint8_t*> maskRows;
  if (mask != nullptr) maskRows = Rows(mask, L->desc);
  const int32_t n = kd.ChnPerPx;
  // When K has fewer channels than D, the remaining channels of D keep the zero written at the
  // start of each pixel.
  const int32_t copied = std::min(dd.ChnPerPx, n);
  std::vector<float> sample(static_cast<size_t>(n));
  const auto right = static_cast<float>(kd.Width - 1);
  const auto bottom = static_cast<float>(kd.Height - 1);
  for (int32_t y = 0; y < dd.Height; ++y) {
    auto* out = reinterpret_cast<float*>(destination + static_cast<size_t>(y) * dd.BytPerLn);
    const auto* entry = reinterpret_cast<const float*>(map + static_cast<size_t>(y) * md.BytPerLn);
    for (int32_t x = 0; x < dd.Width; ++x, out += dd.ChnPerPx, entry += md.ChnPerPx) {
      // Zeroing first lets every later exit, an invalid displacement or a refused sample, leave a
      // finished pixel.
      std::fill(out, out + dd.ChnPerPx, 0.0f);
      if (!(entry[2] > kValidAbove)) continue;
      const float bx = static_cast<float>(x) + e0;
      const float by = static_cast<float>(y) + e1;
      float dx = entry[0];
      float dy = entry[1];
      // The second call works on the dy already shortened by the first, and shortens dx again in
      // turn, so the point stays on the displacement's line.
      ClipAlong(bx, right, &dx, &dy);
      ClipAlong(by, bottom, &dy, &dx);
      // Catches rounding just past the edge, and a start point outside K whose step on that axis
      // is zero, which ClipAlong leaves alone.
      const float sx = std::clamp(bx + dx, 0.0f, right);
      const float sy = std::clamp(by + dy, 0.0f, bottom);
      const int sampled =
          mask != nullptr
              ? lw::SampleMapBilinearMasked(sourceRows.data(), maskRows.data(), kd.Width, kd.Height,
                                            n, sx, sy, sample.data())
              : lw::SampleMapBilinear(sourceRows.data(), kd.Width, kd.Height, n, sx, sy,
                                      sample.data());
      if (sampled == 1) std::copy(sample.begin(), sample.begin() + copied, out);
    }
  }
  return 1;
}

int BuildTextureCoordinateMap(const lw::SLWImage& S, const lw::SLWPoseRecord* observer,
                              lw::SLWImage* T, int* error) {
  const uint8_t* source = PlaneData(S, 0);
  const lw::SLWImageDesc& sd = S.desc;
  // Validity is the last needed value: index 2 after (u, v), index 3 after (X, Y, Z).
  const int32_t needed = observer != nullptr ? 4 : 3;
  float matrix[16];
  // The matrix is filled only with an observer, and is read only in that case below.
  if (T == nullptr || source == nullptr || !IsFloat(sd) || sd.ChnPerPx < needed ||
      (observer != nullptr && lw::PoseToViewProjMatrix(matrix, observer) != 1)) {
    return StepFailure(error, kErrResampleInputs);
  }
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "texture coordinates", sd.Width, sd.Height, lw::LW_PF_FLOAT_RGB,
                            1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(T, &desc, 1) != 1 || PlaneData(*T, 0) == nullptr) {
    return StepFailure(error, kErrResampleInputs);
  }
  uint8_t* target = lw::SLWImage::GetPlane(T, 0)->data;
  for (int32_t y = 0; y < sd.Height; ++y) {
    const auto* in = reinterpret_cast<const float*>(source + static_cast<size_t>(y) * sd.BytPerLn);
    auto* out = reinterpret_cast<float*>(target + static_cast<size_t>(y) * desc.BytPerLn);
    for (int32_t x = 0; x < sd.Width; ++x, in += sd.ChnPerPx, out += 3) {
      out[0] = out[1] = out[2] = 0.0f;
      if (!(in[needed - 1] > kValidAbove)) continue;
      if (observer == nullptr) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = 1.0f;
        continue;
      }
      // Row vector (X, Y, Z, 1) times the matrix.
      float clip[4];
      for (int c = 0; c < 4; ++c) {
        clip[c] =
            in[0] * matrix[c] + in[1] * matrix[4 + c] + in[2] * matrix[8 + c] + matrix[12 + c];
      }
      // A point with w near 0 has no usable projection; the pixel keeps its zeros and so counts as
      // invalid.
      if (std::fabs(clip[3]) <= 1e-7f) continue;
      // Maps -1..1 to 0..1, with y reversed because image rows run downwards: projected (0.5, 0.5)
      // becomes (0.75, 0.25).
      out[0] = (clip[0] / clip[3] + 1.0f) / 2.0f;
      out[1] = (1.0f - clip[1] / clip[3]) / 2.0f;
      out[2] = 1.0f;
    }
  }
  return 1;
}

bool BuildInteractiveTextureMap(const lw::SLWImage& K, int32_t plane, lw::SLWImage* T) {
  const lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(&K, plane);
  // The exact four-float format is required because both rows below advance by four floats a
  // pixel.
  if (T == nullptr || source == nullptr || source->data == nullptr ||
      K.desc.tImage != lw::LW_PF_FLOAT_RGBA) {
    return false;
  }
  const int32_t w = K.desc.Width, h = K.desc.Height;
  if (!MakeStepImage(T, "texture coordinates", w, h, lw::LW_PF_FLOAT_RGBA, 1)) return false;
  lw::SLWImageBuffer* target = lw::SLWImage::GetPlane(T, 0);
  for (int32_t y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const float*>(source->data +
                                                    static_cast<size_t>(y) * K.desc.BytPerLn);
    auto* out = reinterpret_cast<float*>(target->data + static_cast<size_t>(y) * T->desc.BytPerLn);
    for (int32_t x = 0; x < w; ++x, in += 4, out += 4) {
      const bool valid = in[2] > 0.5f;
      out[0] = valid ? in[0] : 0.0f;
      out[1] = valid ? in[1] : 0.0f;
      out[2] = valid ? 1.0f : 0.0f;
      out[3] = 0.0f;
    }
  }
  target->state = 1;
  return true;
}

}  // namespace LWRunTimeEnvironement
