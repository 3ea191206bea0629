#pragma once
// The ground truth a calibration is measured against. The content space is the screen's
// content rectangle (u, v in 0..1; contentWidth x contentHeight content pixels). The rig gives
// for every projector the ideal warp (content coordinate -> projector pixel) and the ideal
// blend, and measures a calibration: where content points land on the screen through the given
// warps, how far two projectors' landings of one point lie apart, and how uniform flat white is
// with the given blend maps.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/rig/virtual_rig.h"

namespace lwos::rig {

// Content -> projector pixel on a regular grid of nodes over the content space (node (i, j) at
// u = i / (columns - 1), v = j / (rows - 1)), interpolated bilinearly between them. A node the
// projector does not show is NaN.
struct ContentWarp {
  int32_t columns = 0;
  int32_t rows = 0;
  std::vector<cv::Point2d> pixels;  // row by row, the top row first

  // The projector pixel of (u, v); false outside the grid or next to a node it does not show.
  bool Sample(double u, double v, cv::Point2d* pixel) const;
};

// Blend maps multiply a projector's pixel values: weights 0..1 of the projector's size (CV_32F).
using BlendMap = cv::Mat;

ContentWarp IdealWarp(const VirtualRig& rig, size_t projector, int32_t columns, int32_t rows);
// The blend that makes flat white uniform over the content space: in every point the
// projectors share the light by their distance to their image edge, scaled to the brightest
// level every point of the content space reaches; weights are pixel values (the projector's
// gamma undone), 0 where the projector lights no screen.
std::vector<BlendMap> IdealBlend(const VirtualRig& rig);

struct LandingError {
  double rmsPixels = 0;  // content pixels
  double maxPixels = 0;
  double rmsMm = 0;  // on the screen
  double maxMm = 0;
  size_t samples = 0;
};

struct CalibrationMeasures {
  LandingError geometric;        // landing against the content space
  LandingError misregistration;  // two projectors' landings of one content point
  double uniformityPercent = 0;  // largest deviation of flat white from its mean
};

// Landings of a grid of samples x samples / aspect content points through the warps (one per
// projector).
CalibrationMeasures MeasureGeometry(const VirtualRig& rig, const std::vector<ContentWarp>& warps,
                                    int32_t samples = 97);
// The luminance of flat white at a content point through the blend maps (the projectors' light
// factor, response and mixing, their black level included); 0 where no projector reaches.
double WhiteLuminance(const VirtualRig& rig, const std::vector<BlendMap>& blends, double u,
                      double v);
// Largest deviation of WhiteLuminance from its mean over a grid of content points, in percent.
double MeasureUniformity(const VirtualRig& rig, const std::vector<BlendMap>& blends,
                         int32_t samples = 97);

// The light on a surface point, without camera or noise, from the frames the projectors show
// (per projector 8-bit BGRA of its size, each sampled bilinearly where it lights the point; an
// empty frame shows black): each projector's response, mixing and light factor, their black
// level and the ambient light included, as WhiteLuminance counts it.
double ScreenLight(const VirtualRig& rig, const std::vector<cv::Mat>& frames,
                   const cv::Vec3d& point);

// A bright spot on a dark frame (8-bit, one channel or BGR(A), of which green counts): the
// value-weighted centre of the pixels inside window (clipped to the frame) and their summed
// value. False when the window holds no light.
bool LocateSpot(const cv::Mat& frame, const cv::Rect& window, cv::Point2d* centre, double* mass);

}  // namespace lwos::rig
