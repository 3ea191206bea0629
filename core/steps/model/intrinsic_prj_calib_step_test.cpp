// The board finder of the projector intrinsic calibration on the boards the record draws: every
// inner corner found where it was drawn, in the expected corners' order, also for the board
// turned half round (which looks the same), and nothing for a board of other counts.
#include "core/steps/model/intrinsic_prj_calib_step.h"

#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/intrinsic_chessboard.h"

namespace LWRunTimeEnvironement {
namespace {

class BoardCornersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lw::SLWPoseRecord pose{};
    ASSERT_EQ(lw::SLWPoseRecord::InitDefault(&pose, 640, 360), 1);
    pose.bCalcParam = 1;
    ASSERT_EQ(lw::SetupIntrinsicCalib(&record, &pose, 640, 360, 230), 1);
    ASSERT_EQ(lw::DrawIntrinsicChessboard(&record), 1);
  }
  lw::SLWIntrinsicCalibRecord record;
};

TEST_F(BoardCornersTest, CornersLieWhereTheyWereDrawn) {
  const lw::SLWWarpGrid& expected = record.expectedCorners;
  const auto cols = static_cast<int32_t>(expected.qPtCols);
  const auto rows = static_cast<int32_t>(expected.qPtRows);
  for (const bool upsideDown : {false, true}) {
    SCOPED_TRACE(upsideDown ? "upside down" : "upright");
    lw::SLWImage image;
    ASSERT_EQ(lw::SLWImage::Create(&image, &record.patternImage.desc, 0), 1);
    cv::Mat to = lw::PlaneMat(&image, 0);
    const cv::Mat from = lw::PlaneMat(&record.patternImage, 0);
    if (upsideDown) {
      cv::flip(from, to, -1);
    } else {
      from.copyTo(to);
    }
    lw::SLWArray<float> corners;
    ASSERT_EQ(FindBoardCorners(image, cols, rows, &corners), 1);
    ASSERT_GE(corners.count, 4 * expected.points.count);
    for (int32_t i = 0; i < expected.points.count; ++i) {
      const lw::SLWGridEntry& e = expected.points.data[i];
      // The finder counts pixels by their centres, as the expected corners do.
      float x = e.Texture.X;
      float y = e.Texture.Y;
      if (upsideDown) {
        // The flipped board's corner i is the one opposite the drawn corner.
        const lw::SLWGridEntry& o = expected.points.data[expected.points.count - 1 - i];
        x = static_cast<float>(to.cols - 1) - o.Texture.X;
        y = static_cast<float>(to.rows - 1) - o.Texture.Y;
      }
      EXPECT_NEAR(corners.data[2 * i], x, 0.1f) << i;
      EXPECT_NEAR(corners.data[2 * i + 1], y, 0.1f) << i;
    }
    EXPECT_EQ(FindBoardCorners(image, cols + 1, rows, &corners), 0);
    lw::SLWImage::Reset(&image);
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
