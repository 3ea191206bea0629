#pragma once
// The camera of the geometry step's tests: each camera pixel sees one point of the projector
// image (an affine view with a little shear that also looks past all four projector edges), its
// value the black level plus a gain times the shown picture sampled bilinearly there (projector
// pixel centres at whole coordinates, nothing outside the projector). Besides, the truth of a
// virtual rig's camera, the score of a camera-to-projector map against a truth, and the
// threshold record the geometry step reads.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "platform/rig/rig_geometry.h"

namespace LWRunTimeEnvironement::geometry_testing {

inline constexpr float kBlack = 0.05f;

// The threshold record as the threshold step leaves it for the geometry step: the camera
// settle count 5, the threshold measured and taken.
inline lw::SLWThresholdCtrl MeasuredThreshold(float threshold) {
  lw::SLWThresholdCtrl ctrl;
  ctrl.settings[3] = 5;
  ThresholdWords::SetFloat(&ctrl, ThresholdWords::kThreshold, threshold);
  ThresholdWords::SetFloat(&ctrl, ThresholdWords::kMeasured, threshold);
  return ctrl;
}
inline constexpr float kGain = 0.8f;

struct ProjectorPoint {
  double x;
  double y;
};

// Where camera pixel (x, y) looks in a projector of 256 x 128 pixels.
inline ProjectorPoint SeenAt(int32_t x, int32_t y) {
  return {-15.0 + 2.9 * x + 0.1 * y, -8.0 + 2.2 * y + 0.05 * x};
}

// The shown 8-bit grey (or BGR) picture at a projector point, 0..1.
inline float Sample(const lw::SLWImage* shown, ProjectorPoint p) {
  if (shown == nullptr || shown->planes.count == 0 || shown->planes[0] == nullptr ||
      shown->planes[0]->data == nullptr) {
    return 0.0f;
  }
  const lw::SLWImageDesc& d = shown->desc;
  const int32_t step = d.tImage == lw::LW_PF_GREY8 ? 1 : d.ChnPerPx;
  const auto at = [&](int64_t c, int64_t r) -> float {
    if (c < 0 || r < 0 || c >= d.Width || r >= d.Height) return 0.0f;
    return shown->planes[0]->data[r * d.BytPerLn + c * step] / 255.0f;
  };
  const double fx = std::floor(p.x), fy = std::floor(p.y);
  const auto c = static_cast<int64_t>(fx), r = static_cast<int64_t>(fy);
  const auto u = static_cast<float>(p.x - fx), v = static_cast<float>(p.y - fy);
  return (1 - v) * ((1 - u) * at(c, r) + u * at(c + 1, r)) +
         v * ((1 - u) * at(c, r + 1) + u * at(c + 1, r + 1));
}

// Where camera pixel (x, y) of a rig looks in the image of projector 0: the pixel's ray onto the
// screen, and the projector pixel that lights that point; false where it sees no screen or the
// projector does not reach.
inline bool RigSeenAt(const lwos::rig::RigGeometry& g, int32_t x, int32_t y, ProjectorPoint* seen) {
  const cv::Vec3d direction = g.camera().Ray(cv::Point2d(x, y));
  double t = 0.0;
  cv::Vec3d normal;
  cv::Point2d pixel;
  if (!g.screen().Intersect(g.camera().position(), direction, 0.0, &t, &normal) ||
      !g.SurfaceToProjector(0, g.camera().position() + t * direction, &pixel)) {
    return false;
  }
  *seen = {pixel.x, pixel.y};
  return true;
}

inline float CameraValue(const lw::SLWImage* shown, int32_t x, int32_t y) {
  return kBlack + kGain * Sample(shown, SeenAt(x, y));
}

// A camera-to-projector map against the truth, over the camera pixels that see the projector at
// least 3 px inside its edges: RMS and largest distance in projector pixels, the pixels counted
// and those of them without a coordinate.
struct MapScore {
  double rms = 0.0;
  double worst = 0.0;
  int counted = 0;
  int missing = 0;
};

// map: camera width x height pixels of three floats (projector x, y, validity), in projector
// pixels or, normalised, in 0..1 of the projector's size; truth(j, i, &point) gives the
// projector point camera pixel (j, i) sees, false when it sees none.
template <typename Truth>
MapScore ScoreCameraMap(const float* map, int32_t cameraWidth, int32_t cameraHeight,
                        int32_t projectorWidth, int32_t projectorHeight, bool normalised,
                        Truth truth) {
  MapScore s;
  double sum = 0.0;
  const double sx = normalised ? projectorWidth : 1.0, sy = normalised ? projectorHeight : 1.0;
  for (int32_t i = 0; i < cameraHeight; ++i) {
    for (int32_t j = 0; j < cameraWidth; ++j) {
      ProjectorPoint t{};
      if (!truth(j, i, &t) || t.x < 3 || t.y < 3 || t.x > projectorWidth - 4 ||
          t.y > projectorHeight - 4) {
        continue;
      }
      ++s.counted;
      const float* p = map + 3 * (static_cast<size_t>(i) * cameraWidth + j);
      if (p[2] < 0.5f) {
        ++s.missing;
        continue;
      }
      const double dx = p[0] * sx - t.x, dy = p[1] * sy - t.y;
      sum += dx * dx + dy * dy;
      s.worst = std::max(s.worst, std::hypot(dx, dy));
    }
  }
  s.rms = std::sqrt(sum / std::max(1, s.counted - s.missing));
  return s;
}

}  // namespace LWRunTimeEnvironement::geometry_testing
