#pragma once
// Frames for the rig's tests: flat colours and checkerboards of a projector's size, and a rig
// made from a model that must be usable.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/rig/virtual_rig.h"

namespace lwos::rig::test {

inline cv::Mat Flat(const ProjectorModel& p, cv::Vec3b bgr) {
  return cv::Mat(p.intrinsics.height, p.intrinsics.width, CV_8UC4,
                 cv::Scalar(bgr[0], bgr[1], bgr[2], 255));
}

// Squares of side pixels inside a white frame one square wide (the corner finder needs it):
// the corners lie at (k * side - 0.5, j * side - 0.5) for k = 2 .. columns - 2 and j likewise.
inline cv::Mat Checkerboard(const ProjectorModel& p, int side) {
  cv::Mat m(p.intrinsics.height, p.intrinsics.width, CV_8UC4);
  const int columns = m.cols / side, rows = m.rows / side;
  for (int y = 0; y < m.rows; ++y) {
    for (int x = 0; x < m.cols; ++x) {
      const int cx = x / side, cy = y / side;
      const bool frame = cx == 0 || cy == 0 || cx >= columns - 1 || cy >= rows - 1;
      const uint8_t v = frame || (cx + cy) % 2 == 0 ? 255 : 0;
      m.at<cv::Vec4b>(y, x) = {v, v, v, 255};
    }
  }
  return m;
}

inline std::shared_ptr<VirtualRig> MakeRig(const RigModel& model) {
  std::string error;
  std::shared_ptr<VirtualRig> rig = VirtualRig::Create(model, &error);
  EXPECT_NE(rig, nullptr) << error;
  return rig;
}

// Every projector shows the frame given for it (black for the others), then the camera takes
// frames until one shows them.
inline cv::Mat Capture(VirtualRig& rig, const std::vector<cv::Mat>& frames) {
  for (size_t p = 0; p < rig.projectorCount(); ++p) {
    rig.Present(p, p < frames.size() && !frames[p].empty()
                       ? frames[p]
                       : Flat(rig.model().projectors[p], {0, 0, 0}));
  }
  cv::Mat out;
  for (uint32_t i = 0; i <= rig.model().camera.latencyFrames; ++i) rig.TakeFrame(&out);
  return out;
}

}  // namespace lwos::rig::test
