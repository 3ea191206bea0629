#pragma once
// Flat white through a display compound as the outputs draw it, followed through the virtual
// rig's light onto the screen: per display its weight map through the compound's blend curve
// times its colour factor, and the light across the compound's content area.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <opencv2/core.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/calib_records.h"
#include "core/output/maps/correction_cpu_maps.h"
#include "platform/rig/rig_truth.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement {

inline std::vector<const lw::SLWCalibDisplayNode*> Nodes(const lw::SLWCalibData& compound) {
  std::vector<const lw::SLWCalibDisplayNode*> nodes;
  for (const auto* n = compound.ScatterCalib.head; n != nullptr; n = n->next) nodes.push_back(n);
  return nodes;
}

// The pixel values the output draws for flat white through a node: its weight map through the
// blend curve of the compound's edge blend, times its colour factor (8-bit BGRA); empty when
// the node has no weight map.
inline cv::Mat WhiteFrame(const lw::SLWCalibDisplayNode& node, const lw::SLWEdgeBlendParam& blend) {
  const lw::SLWImage& weights = node.calibBMP;
  lw::SLWImage curved;
  lw::SLWImage::Create(&curved, &weights.desc, 1);
  const float curve[4] = {static_cast<float>(blend.bAvailable), blend.plateau, blend.gradient,
                          blend.gamma};
  if (lw::SLWImage::GetPlane(&weights, 0) == nullptr ||
      lw::ApplyBlendCurve(&curved.desc, lw::SLWImage::GetPlane(&curved, 0)->data, &weights.desc,
                          lw::SLWImage::GetPlane(&weights, 0)->data, curve) != 1) {
    return cv::Mat();
  }
  const cv::Mat w = lw::PlaneMat(&curved, 0);
  cv::Mat frame(w.rows, w.cols, CV_8UC4);
  for (int32_t y = 0; y < w.rows; ++y) {
    for (int32_t x = 0; x < w.cols; ++x) {
      const cv::Vec3f v = w.at<cv::Vec3f>(y, x);
      cv::Vec4b& out = frame.at<cv::Vec4b>(y, x);
      for (int c = 0; c < 3; ++c) {
        out[2 - c] = cv::saturate_cast<uint8_t>(255.0 * v[c] * node.primColor[c]);
      }
      out[3] = 255;
    }
  }
  return frame;
}

// The content pixels across the content area.
inline constexpr double kWhiteContentPixels = 1920;

struct WhiteFigures {
  double mean = 0, minMaxRatio = 0, worstStep = 0;
  cv::Point2d worstAt;  // content pixel
  size_t samples = 0;
};

// Flat white over the content area (every eighth content row, every content pixel along it):
// the rig's light at the surface point the camera sees where the content grid puts each content
// pixel; inset content pixels along the area's edge left out. toRigCamera, when given, takes a
// pixel of the calibration's camera space to where the rig's camera sees it (an undistorted
// camera's pixels back through its lens).
inline WhiteFigures MeasureWhite(const lwos::rig::VirtualRig& rig,
                                 const std::vector<cv::Mat>& frames, const lw::SLWWarpGrid& content,
                                 double inset = 0,
                                 const std::function<cv::Point2d(cv::Point2d)>& toRigCamera = {}) {
  WhiteFigures f;
  const auto& ci = rig.model().camera.intrinsics;
  const auto corner = [&](int i) {
    const auto& p = content.points[i].Position;
    return cv::Point2d((p.X + 0.5) * (ci.width - 1), (0.5 - p.Y) * (ci.height - 1));
  };
  const cv::Point2d tl = corner(0), tr = corner(1), bl = corner(2), br = corner(3);
  const double heightPixels = kWhiteContentPixels * cv::norm(bl - tl) / cv::norm(tr - tl);
  double low = 1e300, high = 0, sum = 0;
  for (double row = 0.5 + inset; row < heightPixels - inset; row += 8) {
    double previous = -1;
    for (double column = 0.5 + inset; column < kWhiteContentPixels - inset; column += 1) {
      const double u = column / kWhiteContentPixels, v = row / heightPixels;
      const cv::Point2d at = (tl * (1 - u) + tr * u) * (1 - v) + (bl * (1 - u) + br * u) * v;
      cv::Vec3d surface;
      if (!rig.geometry().CameraPixelToSurface(toRigCamera ? toRigCamera(at) : at, &surface)) {
        continue;
      }
      const double light = lwos::rig::ScreenLight(rig, frames, surface);
      if (previous > 0 && std::fabs(light - previous) / previous > f.worstStep) {
        f.worstStep = std::fabs(light - previous) / previous;
        f.worstAt = cv::Point2d(column, row);
      }
      previous = light;
      low = std::min(low, light);
      high = std::max(high, light);
      sum += light;
      ++f.samples;
    }
  }
  if (f.samples > 0) {
    f.mean = sum / f.samples;
    f.minMaxRatio = low / high;
  }
  return f;
}

}  // namespace LWRunTimeEnvironement
