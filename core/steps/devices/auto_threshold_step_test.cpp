// The threshold step on real threads through its creator: the camera sees the line pattern the
// display shows (each camera pixel the mean of the display pixels it covers) over a black level,
// so the threshold it derives is checked against the lines' signal; the contrast rule and the
// line patterns on their own.
#include "core/steps/devices/auto_threshold_step.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/measure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kCameraHeight;
using step_testing::kCameraWidth;
using step_testing::kWait;

// The same black level goes into the camera's response and into the dark reference, so the
// subtraction removes it and only the gain times the covered pattern is left as signal.
constexpr float kBlack = 0.05f;
constexpr float kGain = 0.8f;

// Each test gets a camera, one display and a session that already holds the results the step
// reads, so the step can run without the steps before it.
class AutoThresholdTest : public step_testing::MeasureFixture<CLWDS_SingleCalib> {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    display = AddDisplay("DX_Projektor");
    // The response is computed from whatever the display shows at that moment, so a pattern that
    // is never shown would leave only the black level and no contrast.
    pictureResponse = [this](const lw::SLWImage* shown, int32_t x, int32_t y) {
      return kBlack + kGain * Covered(shown, x, y);
    };
    // The brightness step's results: the level and the dark reference in the camera map.
    lw::SLWAutoBrightParam bright;
    // The tests compute the expected signal from this same 0.8, so the two values must change
    // together.
    bright.fFullPrjBrightness = 0.8f;
    lw::SLWThresholdCtrl ctrl;
    ctrl.settings[3] = 5;
    ctrl.settings[4] = 21;
    ThresholdWords::SetFloat(&ctrl, ThresholdWords::kMinimum, 0.05f);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelThresholdCtrl, &ctrl), 1);
    float* dark = LayFloatGreySlot(kSlotCameraMap, kCameraWidth, kCameraHeight);
    ASSERT_NE(dark, nullptr);
    // The dark reference is filled while the write hold is still in place, because the slot
    // belongs to the shared session set.
    std::fill_n(dark, kCameraWidth * kCameraHeight, kBlack);
  }
  lw::SLWThresholdCtrl Result() {
    lw::SLWThresholdCtrl ctrl;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelThresholdCtrl, &ctrl);
    return ctrl;
  }

  CLWDS_DxDisplay* display = nullptr;
};

TEST_F(AutoThresholdTest, TheThresholdLiesWithinTheLinesSignalAboveTheDarkReference) {
  StartCamera();
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    // The -1 stands where the dialog test passes GuiId(), so this run has no front end and must
    // end by itself.
    return session->CreateAutoThresholdAgent("PA_THRESHOLD_SC", cameraSet->entityId,
                                             display->entityId, sessionSet->entityId, -1, made,
                                             error);
  });
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  StopCamera();
  const lw::SLWThresholdCtrl result = Result();
  // The lines' signal over the dark reference: gain x the projected level.
  const float signal = kGain * GreyByteOfLevel(0.8f) / 255.0f;
  const float measured = ThresholdWords::Float(result, ThresholdWords::kMeasured);
  // The result is a contrast-weighted mean of grey values between dark and lit, so it is checked
  // against a band around half the signal and not against one exact number.
  EXPECT_GE(measured, 0.25f * signal);
  EXPECT_LE(measured, 0.75f * signal);
  // With nobody adjusting, the threshold word must be the measured word bit for bit, hence the
  // exact comparison.
  EXPECT_EQ(ThresholdWords::Float(result, ThresholdWords::kThreshold), measured);
}

TEST_F(AutoThresholdTest, TheAdjustDialogOpensAndNextEndsTheStep) {
  {
    // The record is read, changed in one word and written back under one exclusive hold, which
    // keeps the line widths and minimum from SetUp. The inner block releases the hold before the
    // step starts and needs the set itself.
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLWThresholdCtrl ctrl;
    sessionSet->ReadLocked(session, kChannelThresholdCtrl, &ctrl);
    ctrl.settings[0] = 1;  // adjust
    sessionSet->WriteLocked(session, kChannelThresholdCtrl, &ctrl);
  }
  StartCamera();
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    return session->CreateAutoThresholdAgent("PA_THRESHOLD_SC", cameraSet->entityId,
                                             display->entityId, sessionSet->entityId, GuiId(), made,
                                             error);
  });
  ASSERT_NE(step, nullptr);
  // The answer may be written only once interaction 18, the adjust dialog, has been announced.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 18));
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  StopCamera();
  const float signal = kGain * GreyByteOfLevel(0.8f) / 255.0f;
  const float measured = ThresholdWords::Float(Result(), ThresholdWords::kMeasured);
  EXPECT_GE(measured, 0.25f * signal);
  EXPECT_LE(measured, 0.75f * signal);
}

// Values come row by row without gaps, while the image is addressed through BytPerLn, since its
// rows may be longer than width times four bytes.
lw::SLWImage FloatImage(int32_t width, int32_t height, const std::vector<float>& values) {
  lw::SLWImage image;
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "t", width, height, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0), 1);
  EXPECT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      reinterpret_cast<float*>(image.planes[0]->data + y * desc.BytPerLn)[x] =
          values[static_cast<size_t>(y * width + x)];
  return image;
}

TEST(ContrastThreshold, FlatImagesGiveOneHalfAndTheMinimumRaisesTheResult) {
  // In a flat image hi - lo is 0 everywhere, so no pixel counts and the fallback of 0.5 is
  // returned.
  EXPECT_EQ(ContrastThreshold(FloatImage(4, 3, std::vector<float>(12, 0.3f)), 1, 1.0f, 0.0f), 0.5f);
  // A ramp: every inner pixel has a contrast; the result is a weighted mean of the values.
  std::vector<float> ramp;
  for (int32_t i = 0; i < 5 * 5; ++i) ramp.push_back(0.1f * static_cast<float>(i % 5));
  // With radius 1, columns 1, 2 and 3 have contrasts 0.2, 0.18 and 0.16, and the outer columns
  // have 0 because their value equals lo or hi. The weighted mean is 0.104 / 0.54, about 0.19, so
  // a minimum of 0.35 must replace it.
  const lw::SLWImage image = FloatImage(5, 5, ramp);
  const float found = ContrastThreshold(image, 1, 10.0f, 0.0f);
  EXPECT_GT(found, 0.0f);
  EXPECT_LT(found, 0.4f);
  EXPECT_EQ(ContrastThreshold(image, 1, 10.0f, 0.35f), 0.35f);
}

TEST(LinePatterns, PeriodsAndPhases) {
  const std::vector<uint8_t> rows = HorizontalLines(1080, 5, 200);
  // Period max(25, 32) = 32 starting at (32 - 5) / 2 = 13.
  EXPECT_EQ(rows[12], 0);
  for (int32_t r = 13; r < 18; ++r) EXPECT_EQ(rows[static_cast<size_t>(r)], 200);
  EXPECT_EQ(rows[18], 0);
  // One period after the first line's start: 13 + 32 = 45.
  EXPECT_EQ(rows[45], 200);
  const std::vector<uint8_t> wide = VerticalLines(1920, 5, 200);
  // Columns 5 and 6 pin the falling edge of one line, columns 39 and 40 the rising edge of a later
  // one.
  EXPECT_EQ(wide[5], 200);
  EXPECT_EQ(wide[6], 0);
  EXPECT_EQ(wide[40], 200);
  EXPECT_EQ(wide[39], 0);
  const std::vector<uint8_t> square = VerticalLines(1024, 5, 200);
  EXPECT_EQ(square[32], 200);
  EXPECT_EQ(square[31], 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
