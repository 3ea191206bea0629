#pragma once
// A checkerboard as a display's live content and its inner corners in the frames the rig's
// projector presents: the rig tests that follow content through a stored geometry share them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement::step_testing {

// The content's size and the board's squares (black top left), centred in the content.
constexpr int kContentW = 640, kContentH = 360;
constexpr int kSquare = 40, kSquaresX = 10, kSquaresY = 6;
constexpr int kBoardLeft = (kContentW - kSquare * kSquaresX) / 2;
constexpr int kBoardTop = (kContentH - kSquare * kSquaresY) / 2;

inline cv::Mat Checkerboard() {
  cv::Mat board(kContentH, kContentW, CV_8UC3, cv::Scalar(255, 255, 255));
  for (int j = 0; j < kSquaresY; ++j) {
    for (int i = 0; i < kSquaresX; ++i) {
      if ((i + j) % 2 == 0) {
        board(cv::Rect(kBoardLeft + i * kSquare, kBoardTop + j * kSquare, kSquare, kSquare))
            .setTo(cv::Scalar(0, 0, 0));
      }
    }
  }
  return board;
}

// Lays the 8-bit BGR image (of the content's size) out as the display's live content.
inline void ShowContentImage(CLWDataSet* displaySet, CLWAgent* session, const cv::Mat& image) {
  SLWDataSetHold hold(displaySet, true, session, kWait);
  SLWDisplayContentRecord* content = DisplayContentOf(displaySet, session);
  ASSERT_NE(content, nullptr);
  lw::SLWImageDesc desc;
  ASSERT_EQ(
      lw::SLWImageDesc::Set(&desc, "board", kContentW, kContentH, lw::LW_PF_BGR24, 1, 0, 0, 0), 1);
  ASSERT_TRUE(LayOutDisplayContentImage(content, desc));
  uint8_t* data = content->image.planes[0]->data;
  for (int y = 0; y < kContentH; ++y)
    std::memcpy(data + static_cast<size_t>(y) * desc.BytPerLn, image.ptr(y), kContentW * 3);
  content->image.planes[0]->state = 1;
  MarkDisplayContentShown(content);
  hold.Unlock(true);
}

// The board's inner corners in the first frame the projector presents within limit whose
// corners all show and pass accept; none when no such frame came. frame, when given, receives
// that frame (empty on time-out).
inline std::vector<cv::Point2f> PresentedBoardCorners(
    const lwos::rig::VirtualRig& rig, size_t projector,
    const std::function<bool(const std::vector<cv::Point2f>&)>& accept,
    std::chrono::milliseconds limit, cv::Mat* frame = nullptr) {
  const cv::Size inner(kSquaresX - 1, kSquaresY - 1);
  std::vector<cv::Point2f> found;
  const cv::Mat shown = rig.WaitForPresented(
      projector,
      [&](const cv::Mat& presented) {
        cv::Mat grey;
        cv::cvtColor(presented, grey, cv::COLOR_BGRA2GRAY);
        found.clear();
        return cv::findChessboardCornersSB(grey, inner, found, cv::CALIB_CB_NORMALIZE_IMAGE) &&
               found.size() == static_cast<size_t>(inner.area()) && accept(found);
      },
      limit);
  if (shown.empty()) found.clear();
  if (frame != nullptr) *frame = shown;
  return found;
}

}  // namespace LWRunTimeEnvironement::step_testing
