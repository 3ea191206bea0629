// The bubble inspection on the virtual rig through the real display output (the quarters of the
// grid presented into the rig) and the real camera agent: the bubbles the step paints are the
// grid's cells the rig's camera sees, each found once in its quarter, large ones green.
#include "core/steps/geometry/bubble_inspect_step.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class BubbleInspectRigTest : public step_testing::RigStepFixture<CLWDS_MultiCalib> {
 protected:
  void TearDown() override {
    RigStepFixture::TearDown();
    UnregisterAgentClass("CLWPA_BubbleInspect");
  }
  // The parameters, and the rig's black as the camera view; the threshold half the signal of
  // the bubbles' grey at the camera's centre.
  void WriteSession(float sizeFactor) {
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    SLWBubbleInspectParam p;
    p.fGreyLevel = kLevel;
    p.area.permittedMask = 0x7;
    p.area.fGeomCorrAreaSz = sizeFactor;
    const int grey = GreyByteOfLevel(kLevel);
    double signal = 0.0;
    for (int x = cam.width / 2; x < cam.width; ++x) {
      signal = std::max(signal, Code(x, cam.height / 2, grey) - Code(x, cam.height / 2, 0));
    }
    p.fThreshold = static_cast<float>(signal / 2);
    lw::SLWPatternAreaRecord record;
    std::memcpy(static_cast<void*>(&record), &p, sizeof p);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelPatternArea, &record), 1);
    WriteBlackCameraMap();
  }
  // Runs the step without a dialog: the bubbles it painted over the four quarters, and the
  // share of green among the painted pixels of its result.
  std::pair<int, double> Inspect(float sizeFactor) {
    WriteSession(sizeFactor);
    auto* step = static_cast<CLWPA_BubbleInspect*>(StartStepMadeBy([&](CLWAgent** made, int* e) {
      CLWPAP_BubbleInspect param;
      param.idCameraSet = cameraSet->entityId;
      param.idDisplaySet = displaySet->entityId;
      param.idSessionSet = sessionSet->entityId;
      return session->CreateBubbleInspectAgent(&param, made, e);
    }));
    EXPECT_NE(step, nullptr);
    if (step == nullptr) return {0, 0.0};
    EXPECT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
    SLWDataSetHold hold(step->pOwnSet, false, session, kWait);
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* plane = nullptr;
    EXPECT_EQ(step->pOwnSet->ReadLocked(session, 44, &desc), 1);
    EXPECT_EQ(step->pOwnSet->ReadLocked(session, 42, &plane), 1);
    if (plane == nullptr) return {0, 0.0};
    const cv::Mat result(desc.Height, desc.Width, CV_8UC3, plane->data, desc.BytPerLn);
    int painted = 0, green = 0;
    for (int y = 0; y < result.rows; ++y) {
      for (int x = 0; x < result.cols; ++x) {
        const cv::Vec3b px = result.at<cv::Vec3b>(y, x);
        painted += px[0] == 0 && px[1] + px[2] >= 190;
        green += px[0] == 0 && px[1] > 150;
      }
    }
    return {step->qBubbles, painted > 0 ? static_cast<double>(green) / painted : 0.0};
  }
  // The cells of the grid at that size factor on the output's projector.
  int Cells(float sizeFactor) const {
    const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
    std::vector<SLWBubbleCell> columns, rows;
    EXPECT_TRUE(LayOutBubbleCells(prj.width, sizeFactor, 0, &columns));
    EXPECT_TRUE(LayOutBubbleCells(prj.height, sizeFactor, 0, &rows));
    return static_cast<int>(columns.size() * rows.size());
  }

  static constexpr float kLevel = 0.8f;
};

TEST_F(BubbleInspectRigTest, EveryCellTheCameraSeesIsPaintedOnceLargeOnesGreen) {
  if (rig == nullptr) return;
  const int cells = Cells(3.0f);
  const auto [bubbles, green] = Inspect(3.0f);
  std::printf("bubble inspection on the rig: %d of %d cells painted, %.2f of it green\n", bubbles,
              cells, green);
  // The camera sees the whole projector; a bubble at its very edge may be cut by the border
  // rule.
  EXPECT_GE(bubbles, cells * 8 / 10);
  EXPECT_LE(bubbles, cells);
  EXPECT_GE(green, 0.8);
}

TEST_F(BubbleInspectRigTest, SmallBubblesArePaintedRed) {
  if (rig == nullptr) return;
  const int cells = Cells(1.0f);
  const auto [bubbles, green] = Inspect(1.0f);
  std::printf("small bubbles on the rig: %d of %d cells painted, %.2f of it green\n", bubbles,
              cells, green);
  // Bubbles of a few camera pixels give outlines of fewer than seven points, which are not
  // painted: only part of them count.
  EXPECT_GE(bubbles, cells / 5);
  EXPECT_LE(green, 0.2);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
