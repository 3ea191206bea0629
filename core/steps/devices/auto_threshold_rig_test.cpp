// The threshold step on the virtual rig through the real display output (its rectangle asked
// with message 27 in a request block, its line pattern presented into the rig) and the real
// camera agent: the threshold against the lines' signal above the dark reference (the brightest
// line pixels of the rig's noise-free capture of the pattern). Through the real relay: the
// display's picture while the intro message is open, and the measurement, the masked preview
// and a new line width while the adjust dialog is open; and an output that presents late.
#include "core/steps/devices/auto_threshold_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/base/request_block.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "core/steps/frame/session_slots.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class AutoThresholdRigTest : public step_testing::RigStepFixture<CLWDS_SingleCalib> {
 protected:
  // The brightness step's results (the level and the rig's black as the camera map's dark
  // reference) and the threshold record, with the adjust and intro flags given.
  void WriteSession(int32_t adjust, int32_t intro) {
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = kLevel;
    lw::SLWThresholdCtrl ctrl;
    ctrl.settings[0] = adjust;
    ctrl.settings[1] = intro;
    ctrl.settings[3] = kLineWidth;
    ctrl.settings[4] = kLineWidthScale;
    ThresholdWords::SetFloat(&ctrl, ThresholdWords::kMinimum, kMinimum);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelThresholdCtrl, &ctrl), 1);
    WriteBlackCameraMap();
  }
  // The user's camera mask (content 13): inside left of column edge, outside from there on.
  void WriteCameraMask(int32_t edge) {
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "mask", cam.width, cam.height, lw::LW_PF_FLOAT_GREY, 1,
                                    0, 0, 0),
              1);
    desc.tContent = 13;
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(kSlotCameraMask, 2), &desc),
              1);
    lw::SLWImageBuffer* plane = nullptr;
    ASSERT_EQ(sessionSet->ReadLocked(session, ImageSlotChannelNumber(kSlotCameraMask, 1), &plane),
              1);
    auto* values = reinterpret_cast<float*>(plane->data);
    for (int y = 0; y < cam.height; ++y)
      for (int x = 0; x < cam.width; ++x) values[y * cam.width + x] = x < edge ? 1.0f : 0.0f;
    plane->state = 1;
  }
  CLWAgent* StartThreshold(int32_t idGui) {
    return StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateAutoThresholdAgent("PA_THRESHOLD_SC", cameraSet->entityId,
                                               displaySet->entityId, sessionSet->entityId, idGui,
                                               made, error);
    });
  }
  lw::SLWThresholdCtrl Result() {
    lw::SLWThresholdCtrl result;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelThresholdCtrl, &result);
    return result;
  }
  // The longest run of lit pixels down the presented frame's middle column.
  static int LongestLitRun(const cv::Mat& frame) {
    int longest = 0, run = 0;
    for (int y = 0; y < frame.rows; ++y) {
      run = frame.at<cv::Vec4b>(y, frame.cols / 2)[1] > 64 ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    return longest;
  }
  // Waits until the output has shown what the display's data set told it so far: its hold of
  // the notified data set is given back, and a request queued behind that notification has
  // been answered.
  void WaitForOutput() {
    { SLWDataSetHold hold(displaySet, true, session, kWait); }
    lw::SLWAgentRequest block;
    lw::InitRequestBlock(&block);
    ASSERT_EQ(CLWAgent::SendRequest(output, kGetOutputRect, &block, kWait), 1);
  }

  void MeasureAgainstTheLinesSignal(const char* what);

  static constexpr float kLevel = 0.8f;
  static constexpr float kMinimum = 0.05f;  // the threshold when the frames show no lines
  static constexpr int32_t kLineWidth = 5;
  static constexpr int32_t kLineWidthScale = 21;
  static constexpr int32_t kGetOutputRect = 27;
};

// Runs the step without its dialogs and checks its threshold against the lines' signal above
// the dark reference (the brightest line pixels of the rig's noise-free capture of the pattern).
void AutoThresholdRigTest::MeasureAgainstTheLinesSignal(const char* what) {
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  WriteSession(0, 0);
  if (HasFatalFailure()) return;
  CLWAgent* step = StartThreshold(-1);
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  const lw::SLWThresholdCtrl result = Result();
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
  std::printf("threshold on the rig%s: %.4f, %.2f of the lines' signal %.4f\n", what, measured,
              measured / peak, peak);
  // On the stand-in camera the contrast rule gives a third of the signal; on the rig it gives
  // less than the quarter the calibration wants (0.18 of the lines' peaks on the default rig),
  // which is left to the threshold step's rule.
  EXPECT_GT(measured, kMinimum) << "the frames measured showed no lines";
  EXPECT_GE(measured, 0.1 * peak);
  EXPECT_LE(measured, 0.75 * peak);
}

TEST_F(AutoThresholdRigTest, TheThresholdLiesWithinTheLinesSignalAboveTheDarkReference) {
  MeasureAgainstTheLinesSignal("");
}

// An output that presents late, as one on a busy machine does: after each present its thread is
// held for three of the camera's pacing intervals (the test's hook runs on the output's thread),
// so that the lines go out only then, while the camera goes on taking frames of the picture
// before. The threshold still comes from frames of the lines.
class AutoThresholdLateOutputRigTest : public AutoThresholdRigTest {
 protected:
  static constexpr uint32_t kLateMs = 1500;
  void TearDown() override {
    if (output != nullptr) output->presentHook = nullptr;
    AutoThresholdRigTest::TearDown();
  }
};

TEST_F(AutoThresholdLateOutputRigTest, TheThresholdComesFromFramesOfTheLines) {
  output->presentHook = [](CLWIA_DxDisplay*) { lwos::Sleep(kLateMs); };
  ASSERT_EQ(PrepareDisplayOutput(displaySet, session, kWait), 1);
  MeasureAgainstTheLinesSignal(" (the output presenting late)");
}

// Preparing the display for the step's patterns leaves its picture on it: with the intro message
// open (the display prepared) the rig's projector still shows the grey it showed before the
// step; abort on the intro fails the step with 84.
TEST_F(AutoThresholdRigTest, TheDisplayKeepsItsPictureUntilTheFirstPattern) {
  WriteSession(0, 1);
  if (HasFatalFailure()) return;
  constexpr float kBefore = 0.6f;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "grey", 64, 64, lw::LW_PF_BGR24, 1, 0, 0, 0), 1);
  ASSERT_EQ(ShowDisplayLevel(displaySet, session, desc, kBefore, nullptr, kWait), 1);
  const int grey = GreyByteOfLevel(kBefore);
  const auto showsGrey = [grey](const cv::Mat& frame) {
    if (frame.empty()) return false;
    const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
    return std::abs(centre[1] - grey) <= 2;
  };
  ASSERT_FALSE(rig->WaitForPresented(kProjector, showsGrey, std::chrono::milliseconds(kRigStepWait))
                   .empty());
  CLWAgent* step = StartThreshold(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9, kRigStepWait));
  WaitForOutput();
  const cv::Mat shown = rig->LastPresented(kProjector);
  EXPECT_TRUE(showsGrey(shown)) << "the prepared display shows "
                                << (shown.empty()
                                        ? -1
                                        : shown.at<cv::Vec4b>(shown.rows / 2, shown.cols / 2)[1]);
  FrontendWrites(LW_NOTIFY_ABORT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepAborted);
}

// With the adjust dialog open the step measures, and previews the camera's frames through the
// threshold, cleared outside the camera mask (the rig's camera gives colour frames); a new line
// width from the dialog gives a new pattern and a new measurement, which next ends the step
// with.
TEST_F(AutoThresholdRigTest, TheAdjustDialogMeasuresPreviewsWithinTheMaskAndTakesALineWidth) {
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  const int32_t edge = cam.width * 3 / 4;
  WriteSession(1, 0);
  WriteCameraMask(edge);
  if (HasFatalFailure()) return;
  auto* step = static_cast<CLWPA_AutoThreshold*>(StartThreshold(GuiId()));
  ASSERT_NE(step, nullptr);
  constexpr int64_t kAdjust = CLWPA_AutoThreshold::kInteractionAdjust;
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kAdjust, kRigStepWait));
  // The relay sends the dialog the members whose sources changed: 0 the preview, 1 the
  // threshold.
  const int64_t previewMember = kAdjust << 16, thresholdMember = (kAdjust << 16) | 1;
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, 1, thresholdMember, kRigStepWait))
      << "no measurement with the dialog open";
  const float first = ThresholdWords::Float(Result(), ThresholdWords::kMeasured);
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 1.0f);
  const size_t previews = frontendLog.Count(lw::WM_LW_INTERACTION_DATA, previewMember);
  ASSERT_TRUE(
      frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, previews + 2, previewMember, kRigStepWait));
  {
    SLWDataSetHold hold(step->pOwnSet, false, session, kWait);
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* preview = nullptr;
    ASSERT_EQ(step->pOwnSet->ReadLocked(session, 44, &desc), 1);
    ASSERT_EQ(step->pOwnSet->ReadLocked(session, 42, &preview), 1);
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(desc.Width, cam.width);
    EXPECT_EQ(desc.ChnPerPx, 3) << "the rig's camera gives colour frames";
    int litInside = 0, litOutside = 0;
    const int pixelBytes = desc.BitPerPx / 8;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const uint8_t* p = preview->data + y * desc.BytPerLn + x * pixelBytes;
        if (std::any_of(p, p + pixelBytes, [](uint8_t b) { return b != 0; }))
          ++(x < edge ? litInside : litOutside);
      }
    }
    std::printf("threshold preview: %d pixels lit inside the camera mask, %d outside\n", litInside,
                litOutside);
    EXPECT_GT(litInside, 100);
    EXPECT_EQ(litOutside, 0);
  }
  constexpr int32_t kNewWidth = 9;
  ChangeFloat(2, static_cast<float>(kNewWidth) / kLineWidthScale);
  const auto newPattern = [](const cv::Mat& frame) {
    return !frame.empty() && LongestLitRun(frame) >= kNewWidth - 1;
  };
  ASSERT_FALSE(
      rig->WaitForPresented(kProjector, newPattern, std::chrono::milliseconds(kRigStepWait))
          .empty())
      << "the new line width gives a new pattern";
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  const lw::SLWThresholdCtrl result = Result();
  EXPECT_EQ(ThresholdWords::LineWidth(result), kNewWidth);
  const float second = ThresholdWords::Float(result, ThresholdWords::kMeasured);
  std::printf("threshold with the dialog open: %.4f at line width %d, %.4f at %d\n", first,
              kLineWidth, second, kNewWidth);
  EXPECT_GT(second, 0.0f);
  EXPECT_LT(second, 1.0f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
