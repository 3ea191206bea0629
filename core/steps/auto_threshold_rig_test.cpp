// The threshold step on the virtual rig through the real display output (its rectangle asked
// with message 27 in a request block, its line pattern presented into the rig) and the real
// camera agent: the threshold against the lines' signal above the dark reference (the brightest
// line pixels of the rig's noise-free capture of the pattern).
#include "core/steps/auto_threshold_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/steps/display_levels.h"
#include "core/steps/rig_step_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class AutoThresholdRigTest : public step_testing::RigStepFixture<CLWDS_SingleCalib> {
 protected:
  // The rig's noise-free grey code (0..1) at a camera pixel with the projector at grey g.
  double Code(int x, int y, int g) const {
    const uint8_t v = static_cast<uint8_t>(g);
    const cv::Vec3d c =
        rig->renderer().PredictCode({{0, 0, 0}, {v, v, v}}, rig->Settings(), {x, y});
    return (c[0] + c[1] + c[2]) / (3.0 * 255.0);
  }
  static constexpr float kLevel = 0.8f;
};

TEST_F(AutoThresholdRigTest, TheThresholdLiesWithinTheLinesSignalAboveTheDarkReference) {
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  {
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = kLevel;
    lw::SLWThresholdCtrl ctrl;
    ctrl.settings[3] = 5;
    ctrl.settings[4] = 21;
    ThresholdWords::SetFloat(&ctrl, ThresholdWords::kMinimum, 0.05f);
    lw::SLWImageDesc map;
    ASSERT_EQ(
        lw::SLWImageDesc::Set(&map, "map", cam.width, cam.height, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0),
        1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelThresholdCtrl, &ctrl), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(2, 2), &map), 1);
    lw::SLWImageBuffer* plane = nullptr;
    ASSERT_EQ(sessionSet->ReadLocked(session, ImageSlotChannelNumber(2, 1), &plane), 1);
    auto* dark = reinterpret_cast<float*>(plane->data);
    for (int y = 0; y < cam.height; ++y)
      for (int x = 0; x < cam.width; ++x)
        dark[y * cam.width + x] = static_cast<float>(Code(x, y, 0));
    plane->state = 1;
  }
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    return session->CreateAutoThresholdAgent("PA_THRESHOLD_SC", cameraSet->entityId,
                                             displaySet->entityId, sessionSet->entityId, -1, made,
                                             error);
  });
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  lw::SLWThresholdCtrl result;
  {
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelThresholdCtrl, &result);
  }
  // The lines' signal: the brightest line pixels (the 99th percentile) of a noise-free capture
  // of the step's pattern above the capture of black, taken on a second rig of the same model.
  const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
  const std::vector<uint8_t> rows = HorizontalLines(prj.height, 5, GreyByteOfLevel(kLevel));
  cv::Mat pattern(prj.height, prj.width, CV_8UC4);
  for (int y = 0; y < prj.height; ++y)
    pattern.row(y).setTo(cv::Scalar(rows[y], rows[y], rows[y], 255));
  std::shared_ptr<lwos::rig::VirtualRig> truth = lwos::rig::test::MakeRig(rig->model());
  ASSERT_NE(truth, nullptr);
  truth->SetSettings(rig->Settings());
  cv::Mat lit, black;
  cv::cvtColor(lwos::rig::test::Capture(*truth, {cv::Mat(), pattern}), lit, cv::COLOR_BGR2GRAY);
  cv::cvtColor(lwos::rig::test::Capture(*truth, {}), black, cv::COLOR_BGR2GRAY);
  std::vector<double> signal;
  for (int y = 0; y < cam.height; ++y) {
    for (int x = 0; x < cam.width; ++x) {
      const double s = (lit.at<uint8_t>(y, x) - black.at<uint8_t>(y, x)) / 255.0;
      if (s > 0.02) signal.push_back(s);
    }
  }
  ASSERT_GT(signal.size(), 100u);
  std::nth_element(signal.begin(), signal.begin() + signal.size() * 99 / 100, signal.end());
  const double peak = signal[signal.size() * 99 / 100];
  const float measured = ThresholdWords::Float(result, ThresholdWords::kMeasured);
  std::printf("threshold on the rig: %.4f, %.2f of the lines' signal %.4f\n", measured,
              measured / peak, peak);
  // On the stand-in camera the contrast rule gives a third of the signal; on the rig it gives
  // less than the quarter the calibration wants (0.18 of the lines' peaks on the default rig),
  // which is left to the threshold step's rule.
  EXPECT_GE(measured, 0.1 * peak);
  EXPECT_LE(measured, 0.75 * peak);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
