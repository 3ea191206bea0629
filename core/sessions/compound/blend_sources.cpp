// The blend and geometry sources of a display's calibration record and the output corrections.
#include "core/sessions/compound/blend_sources.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/core.hpp>

#include "core/agents/agent.h"
#include "core/imaging/analysis/analysis_conventions.h"
#include "core/imaging/geometry/homography.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/map_render_request.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

// The third value of a map pixel says whether the pixel takes part: above 0.5 it does, otherwise
// it is left out of corrections and averages.
constexpr float kValid = 0.5f;
constexpr float kHomographyThreshold = 1e-7f;

// The number of planes is not compared, so a caller that needs a certain plane has to check for it
// separately.
bool SameLayout(const lw::SLWImageDesc& a, const lw::SLWImageDesc& b) {
  return a.Width == b.Width && a.Height == b.Height && a.tImage == b.tImage;
}

// Copies plane `plane` of source into plane 0 of destination (at most the destination's bytes),
// marked filled and stamped. false when either plane is missing.
bool CopyIntoFirstPlane(lw::SLWImage* destination, const lw::SLWImage* source, int32_t plane) {
  const lw::SLWImageBuffer* from = lw::SLWImage::GetPlane(source, plane);
  lw::SLWImageBuffer* to = lw::SLWImage::GetPlane(destination, 0);
  if (from == nullptr || from->data == nullptr || to == nullptr) return false;
  return lw::SLWImageBuffer::Fill(to, from->data, std::min(from->size, to->size), nullptr,
                                  to->userWord) == 1;
}

// A present plane of the image whose layout is the format-6 three-float one.
cv::Mat FloatPlane(const lw::SLWImage* image, int32_t plane) {
  // Any other format gives an empty Mat, which the callers test for before they read rows as
  // cv::Vec3f. Without this check they would step through the pixels with the wrong size.
  if (image == nullptr || image->desc.tImage != lw::LW_PF_FLOAT_RGB) return cv::Mat();
  return lw::PlaneMat(image, plane);
}

constexpr uint32_t kExtCalibFill = 0x100;
constexpr uint32_t kRenderTimeout = 60000;

// A grid record's camera image as a warp grid drawn into plane 0 of destination by the display
// output (second parameter: the geometry's form). 1, 0 not applicable, -1 the request failed.
int RenderGridSource(CLWAgent* display, lw::SLWImage* destination, const lw::SLWCalibData* record,
                     float viewRatio, float second) {
  // The flag 0x100 or a missing display means that this source does not apply, which is 0 and not
  // the -1 of a failed request.
  if ((record->MethDesc.fExtCalib & kExtCalibFill) != 0 || display == nullptr) return 0;
  // The aspect ratio of the projector image, for example 1920 by 1200 gives 1.6. A height below 1
  // gives 1.0 instead of a division by zero.
  const float prjRatio = record->PrjBmp.desc.Height >= 1
                             ? static_cast<float>(record->PrjBmp.desc.Width) /
                                   static_cast<float>(record->PrjBmp.desc.Height)
                             : 1.0f;
  lw::SLWWarpGrid grid;
  // A viewRatio that is not above the threshold, such as 0, means that the caller has none, and
  // the projector's ratio serves for both arguments.
  if (lw::ImageToWarpGrid(&record->CamBmp, &grid,
                          viewRatio > lw::kPositiveThreshold ? viewRatio : prjRatio,
                          prjRatio) != 1) {
    return -1;
  }
  lw::SLWMapRenderRequest request;
  request.kind = lw::kImageJobWarpGridMap;
  request.params[1] = second;
  request.plane = 0;
  // The request carries pointers to the destination and to the local grid, not copies, so both
  // have to stay alive while the display works on it.
  request.image = destination;
  request.object = &grid;
  return CLWAgent::SendRequest(display, lw::kAgentMsgMapRender, &request, kRenderTimeout) == 1 ? 1
                                                                                               : -1;
}

// Both values must match. A record with tCorrColor 3 and another tCorrGeom is no grid record, and
// both fetch functions answer 0 for it.
bool GridRecord(const lw::SLWMethDesc& method) {
  return method.tCorrColor == 3 && method.tCorrGeom == 5;
}

}  // namespace

// Methods 0 and 1 have their blend stored as plane 3 of the camera image, which is copied as it
// is. A grid record has it drawn by the display, and only that way can return -1. Every other
// method gives 0.
int FetchBlendSource(CLWAgent* display, lw::SLWImage* destination, const lw::SLWCalibData* record,
                     float viewRatio) {
  if (lw::SLWImage::IsValid(destination) != 1 || lw::SLWCalibData::IsComplete(record) != 1) {
    return 0;
  }
  const lw::SLWMethDesc& method = record->MethDesc;
  if (method.tCorrColor == 0 || method.tCorrColor == 1) {
    // Plane 3 is the fourth plane, hence the count. The layouts must agree because the bytes are
    // copied without any scaling.
    if (lw::SLWImage::PlaneCount(&record->CamBmp) < 4 ||
        !SameLayout(record->CamBmp.desc, destination->desc)) {
      return 0;
    }
    return CopyIntoFirstPlane(destination, &record->CamBmp, 3) ? 1 : 0;
  }
  return GridRecord(method) ? RenderGridSource(display, destination, record, viewRatio, 0.0f) : 0;
}

// Builds the map as a coarse mapping plus share times the measured displacement. With tCorrGeom 1,
// plane 0 is already the finished map and share is not used. With 2, the coarse mapping comes from
// plane 3 if that is filled, else from the homography in LoD0Plane. Returns 1 when done, 0 when
// the record does not fit and -1 when the homography step fails.
int ComposeProjectorMap(const lw::SLWCalibData* record, lw::SLWImage* destination, float share) {
  if (record == nullptr || destination == nullptr) return 0;
  const lw::SLWMethDesc& method = record->MethDesc;
  if (method.tCorrColor != 0 && method.tCorrColor != 1) return 0;
  const lw::SLWImage& map = record->PrjBmp;
  const lw::SLWImageBuffer* base = lw::SLWImage::GetPlane(&map, 0);
  if (base == nullptr || !SameLayout(map.desc, destination->desc)) return 0;
  if (method.tCorrGeom == 1) return CopyIntoFirstPlane(destination, &map, 0) ? 1 : 0;
  if (method.tCorrGeom != 2) return 0;
  const lw::SLWImageBuffer* extra =
      lw::SLWImage::PlaneCount(&map) >= 4 ? lw::SLWImage::GetPlane(&map, 3) : nullptr;
  // Having a fourth plane is not enough: with a state other than 1 it is treated as absent and the
  // homography is tried.
  if (extra != nullptr && extra->state != 1) extra = nullptr;
  if (extra == nullptr) {
    // With neither a plane 3 nor a homography there is nothing to add a displacement to, so the
    // base plane is handed over unchanged.
    if (record->LoD0Plane.bFilled == 0) return CopyIntoFirstPlane(destination, &map, 0) ? 1 : 0;
    if (lw::TransformMapByHomography(0, 0, &map, &record->LoD0Plane, destination,
                                     kHomographyThreshold, 0.0f, 0.0f) != 1) {
      return -1;
    }
  } else if (!CopyIntoFirstPlane(destination, &map, 3)) {
    return 0;
  }
  // The base plane holds the displacement from the coarse mapping as (direction, length).
  const cv::Mat from = FloatPlane(&map, 0);
  cv::Mat to = FloatPlane(destination, 0);
  if (from.empty() || to.empty()) return 0;
  for (int32_t y = 0; y < to.rows; ++y) {
    const auto* b = from.ptr<cv::Vec3f>(y);
    auto* d = to.ptr<cv::Vec3f>(y);
    for (int32_t x = 0; x < to.cols; ++x) {
      // Written as a negated comparison so that a NaN is skipped as well, since every comparison
      // with NaN is false.
      if (!(d[x][2] > kValid)) continue;
      // For example, a base pixel (0.6, 0.8, 10) with share 0.5 has length 5 and moves the target
      // by 3 and 4. Share 0 leaves the coarse mapping and 1 adds the full displacement. The third
      // value of the target stays as it is.
      const float length = b[x][2] * share;
      d[x][0] += b[x][0] * length;
      d[x][1] += b[x][1] * length;
    }
  }
  return 1;
}

int FetchGeometrySource(CLWAgent* display, lw::SLWImage* destination,
                        const lw::SLWCalibData* record, float viewRatio) {
  if (lw::SLWImage::IsValid(destination) != 1 || lw::SLWCalibData::IsComplete(record) != 1) {
    return 0;
  }
  const lw::SLWMethDesc& method = record->MethDesc;
  // Has to come before the next check, which would turn the grid record's tCorrColor of 3 away.
  if (GridRecord(method)) return RenderGridSource(display, destination, record, viewRatio, 1.0f);
  if (method.tCorrColor != 0 && method.tCorrColor != 1) return 0;
  if (method.tCorrGeom == 1) {
    // The share of 0 has no effect here, because with tCorrGeom 1 the plane is copied before share
    // is looked at.
    ComposeProjectorMap(record, destination, 0.0f);
    return 1;
  }
  if (method.tCorrGeom != 2) return 0;
  // lod says how much of the measured displacement the display shows.
  return ComposeProjectorMap(record, destination, record->colorAdjustment.lod);
}

// Darkens the output where a plane is brighter than a target level. The target lies between the
// mean of all valid pixels and the mean of those above that mean, and factor says how far up.
// Weights of brighter pixels are multiplied by target / brightness, other weights are left alone.
int CompensateOutputHighlights(lw::SLWImage* weights, const lw::SLWImage* geometry,
                               const lw::SLWImage* planes, int32_t plane, float factor) {
  const cv::Mat level = FloatPlane(planes, plane);
  const cv::Mat valid = FloatPlane(geometry, 0);
  cv::Mat weight = FloatPlane(weights, 0);
  // The loops use one row and column index for all three images, so their sizes have to be equal.
  if (level.empty() || valid.empty() || weight.empty() || level.size() != valid.size() ||
      level.size() != weight.size()) {
    return 0;
  }
  // The brightness of a pixel is the mean of its three values.
  cv::Mat brightness(level.size(), CV_32F);
  cv::Mat mask(level.size(), CV_8U);
  for (int32_t y = 0; y < level.rows; ++y) {
    const auto* l = level.ptr<cv::Vec3f>(y);
    const auto* g = valid.ptr<cv::Vec3f>(y);
    auto* b = brightness.ptr<float>(y);
    auto* m = mask.ptr<uint8_t>(y);
    for (int32_t x = 0; x < level.cols; ++x) {
      b[x] = (l[x][0] + l[x][1] + l[x][2]) / 3.0f;
      // 255 sets every bit, the same form that the comparison below produces, so the two masks can
      // be joined with a bitwise and.
      m[x] = g[x][2] > kValid ? 255 : 0;
    }
  }
  if (cv::countNonZero(mask) == 0) return 0;
  const double m1 = cv::mean(brightness, mask)[0];
  const cv::Mat above = mask & (brightness > m1);
  double target = m1;
  // In an even picture no pixel lies above the mean; cv::mean over an empty mask would give 0, so
  // the target stays at m1.
  if (cv::countNonZero(above) > 0) {
    const double m2 = cv::mean(brightness, above)[0];
    // With m1 = 100, m2 = 200 and factor 0.5 the target is 150, and a pixel of brightness 300 then
    // has its weights halved.
    target = factor == 1.0f ? m2 : (m2 - m1) * factor + m1;
  }
  if (!(target > lw::kPositiveThreshold)) return 0;
  for (int32_t y = 0; y < weight.rows; ++y) {
    const auto* b = brightness.ptr<float>(y);
    const auto* m = mask.ptr<uint8_t>(y);
    auto* w = weight.ptr<cv::Vec3f>(y);
    for (int32_t x = 0; x < weight.cols; ++x) {
      // The brightness here is above a positive target, so the division is by a positive number
      // and the multiplier never exceeds 1.
      if (m[x] != 0 && b[x] > target) w[x] *= static_cast<float>(target / b[x]);
    }
  }
  return 1;
}

// Lowers each of the three factors by the average excess of its colour channel and then restores
// their mean, so the tint changes but not the overall level. The factors are written only at the
// end, so a return of 0 leaves them untouched.
int CompensateOutputChroma(int32_t plane, float* factors, const lw::SLWImage* geometry,
                           const lw::SLWImage* planes) {
  const cv::Mat level = FloatPlane(planes, plane);
  const cv::Mat valid = FloatPlane(geometry, 0);
  if (factors == nullptr || level.empty() || valid.empty() || level.size() != valid.size()) {
    return 0;
  }
  double sums[3] = {0, 0, 0};
  int64_t count = 0;
  for (int32_t y = 0; y < level.rows; ++y) {
    const auto* l = level.ptr<cv::Vec3f>(y);
    const auto* g = valid.ptr<cv::Vec3f>(y);
    for (int32_t x = 0; x < level.cols; ++x) {
      if (!(g[x][2] > kValid)) continue;
      // Subtracting the smallest channel removes the grey part of the pixel: (10, 14, 12) adds 0,
      // 4 and 2 to the sums.
      const float m = std::min({l[x][0], l[x][1], l[x][2]});
      for (int c = 0; c < 3; ++c) sums[c] += l[x][c] - m;
      ++count;
    }
  }
  if (count < 2) return 0;
  const double e0 = sums[0] / count, e1 = sums[1] / count, e2 = sums[2] / count;
  // Taking off the smallest average leaves the factor of that channel unchanged in the first step;
  // only the other two are lowered.
  const double emin = std::min({e0, e1, e2});
  const double r = factors[0], g = factors[1], b = factors[2];
  // The plane's channels run the other way round from the factors.
  double shifted[3] = {r - (e2 - emin), g - (e1 - emin), b - (e0 - emin)};
  const double before = (r + g + b) / 3.0;
  const double after = (shifted[0] + shifted[1] + shifted[2]) / 3.0;
  // With factors 1, 1, 1 and averages 0, 0.3, 0.1 the shifted values are 0.9, 0.7 and 1.0. Their
  // mean is about 0.867, so d is about 0.133, and adding it to each brings the mean back to 1.
  const double d = before - after;
  if (d > lw::kPositiveThreshold && std::fabs(after) > lw::kPositiveThreshold) {
    for (double& v : shifted) v += d;
  }
  const double lowest = std::min({shifted[0], shifted[1], shifted[2]});
  // Raising all three by the same amount puts the lowest at 0 and keeps the differences between
  // them; the mean goes up in this case.
  if (lowest < 0) {
    for (double& v : shifted) v -= lowest;
  }
  for (int c = 0; c < 3; ++c) factors[c] = static_cast<float>(shifted[c]);
  return 1;
}

}  // namespace LWRunTimeEnvironement
