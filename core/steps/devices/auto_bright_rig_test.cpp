// The brightness step on the virtual rig through the real display output and camera agent,
// with an exposure at which white clips: the level it finds against the level at which the
// display's brightest camera pixel reaches the wanted maximum (noise-free, smoothed as the step
// smooths), and its dark reference against the rig's black. Its hand dialog through the real
// relay: the user's level on the rig's projector, and what each answer makes of it.
#include "core/steps/devices/auto_bright_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class AutoBrightRigTest : public step_testing::RigStepFixture<CLWDS_SingleCalib> {
 protected:
  void SetUp() override {
    RigStepFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // White clips at twice the exposure.
    rig->SetSettings({20.0, 1.0});
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    lw::SLWImageDesc map;
    ASSERT_EQ(
        lw::SLWImageDesc::Set(&map, "map", cam.width, cam.height, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0),
        1);
    lw::SLWAutoBrightParam p;
    p.maxCamBright = kMaxCamBright;
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(1, 2), &map), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(2, 2), &map), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &p), 1);
  }
  // The rig's noise-free grey code (0..255) at a camera pixel with the projector at grey g.
  double Code(int x, int y, int g) const {
    const std::vector<cv::Vec3b> shown = {
        {0, 0, 0}, {static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g)}};
    const cv::Vec3d c = rig->renderer().PredictCode(shown, rig->Settings(), {x, y});
    return (c[0] + c[1] + c[2]) / 3.0;
  }
  // The 3 x 3 Gaussian of the codes around (x, y).
  double Smoothed(int x, int y, int g) const {
    static constexpr double kWeights[3] = {0.25, 0.5, 0.25};
    double sum = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        sum += kWeights[i + 1] * kWeights[j + 1] * Code(x + i, y + j, g);
    return sum;
  }
  // The level (0..1) at which the brightest smoothed camera pixel reaches the maximum: the
  // brightest pixel is found at mid grey (the light factor does not depend on the level), then
  // the grey at which it crosses the maximum is interpolated.
  double TrueLevel() const {
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    int bx = 0, by = 0;
    double best = -1;
    for (int y = 1; y + 1 < cam.height; ++y) {
      for (int x = 1; x + 1 < cam.width; ++x) {
        const double v = Code(x, y, 128);
        if (v > best) {
          best = v;
          bx = x;
          by = y;
        }
      }
    }
    const double target = kMaxCamBright * 255.0;
    double previous = Smoothed(bx, by, 0);
    for (int g = 1; g <= 255; ++g) {
      const double v = Smoothed(bx, by, g);
      if (v >= target) return (g - 1 + (target - previous) / (v - previous)) / 255.0;
      previous = v;
    }
    return 1.0;
  }
  // Mean absolute difference, in code values, of a slot's plane 0 from the rig's black.
  double DarkDeviation(int32_t slot) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    const int32_t first = 0;
    sessionSet->WriteLocked(session, ImageSlotChannelNumber(slot, 3), &first);
    lw::SLWImageBuffer* plane = nullptr;
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 1), &plane);
    if (plane == nullptr || plane->data == nullptr) return 1e9;
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    const auto* values = reinterpret_cast<const float*>(plane->data);
    double sum = 0;
    for (int y = 0; y < cam.height; ++y)
      for (int x = 0; x < cam.width; ++x)
        sum += std::fabs(values[y * cam.width + x] * 255.0 - Code(x, y, 0));
    return sum / (static_cast<double>(cam.width) * cam.height);
  }

  // Runs the step to its end; the brightness record it left.
  void Run(lw::SLWAutoBrightParam* p);

  static constexpr float kMaxCamBright = 0.9f;
};

void AutoBrightRigTest::Run(lw::SLWAutoBrightParam* p) {
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    return session->CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", cameraSet->entityId,
                                          displaySet->entityId, sessionSet->entityId, -1, made,
                                          error);
  });
  ASSERT_NE(step, nullptr);
  ASSERT_EQ(WaitForRigStepEnd(step), AM_CHILD_DONE) << step->exitCode;
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  sessionSet->ReadLocked(session, kChannelAutoBrightParam, p);
}

TEST_F(AutoBrightRigTest, TheLevelAndTheDarkReferenceMatchTheRig) {
  lw::SLWAutoBrightParam p;
  Run(&p);
  if (HasFatalFailure()) return;
  const double truth = TrueLevel();
  const double dark = DarkDeviation(1), mapDark = DarkDeviation(2);
  std::printf(
      "brightness on the rig: level %.4f, the rig's %.4f (%.2f grey levels off); dark "
      "reference %.2f, camera map %.2f code values off\n",
      p.fFullPrjBrightness, truth, (p.fFullPrjBrightness - truth) * 255.0, dark, mapDark);
  EXPECT_NEAR(p.fFullPrjBrightness, truth, 2.0 / 255.0);
  EXPECT_LT(truth, 0.95) << "white clips at this exposure";
  EXPECT_LT(dark, 1.5);
  EXPECT_LT(mapDark, 1.5);
}

// An output that presents late, as one on a busy machine does: after each present its thread is
// held for three of the camera's pacing intervals (the test's hook runs on the output's thread),
// so that a level shown meanwhile goes out only then, while the camera goes on taking frames of
// the level before. The output is busy so when the step shows its first level (it presents its
// record's new parameters: no picture of the record yet). The search still measures each level
// it shows, and the dark reference is a frame of black.
class AutoBrightLateOutputRigTest : public AutoBrightRigTest {
 protected:
  static constexpr uint32_t kLateMs = 1500;
  void TearDown() override {
    if (output != nullptr) output->presentHook = nullptr;
    AutoBrightRigTest::TearDown();
  }
};

TEST_F(AutoBrightLateOutputRigTest, TheLevelFoundIsTheRigsAndTheDarkReferenceItsBlack) {
  output->presentHook = [](CLWIA_DxDisplay*) { lwos::Sleep(kLateMs); };
  ASSERT_EQ(PrepareDisplayOutput(displaySet, session, kWait), 1);
  lw::SLWAutoBrightParam p;
  Run(&p);
  if (HasFatalFailure()) return;
  const double truth = TrueLevel();
  const double dark = DarkDeviation(1);
  std::printf(
      "brightness on the rig, the output presenting late: level %.4f, the rig's %.4f; dark "
      "reference %.2f code values off\n",
      p.fFullPrjBrightness, truth, dark);
  EXPECT_NEAR(p.fFullPrjBrightness, truth, 2.0 / 255.0);
  EXPECT_LT(dark, 1.5);
}

// The harder rig's dim projector (40% of its peak) never brings a camera pixel to the maximum:
// the search ends at full level; the dark reference is the noisy camera's black.
class AutoBrightHarderRigTest : public AutoBrightRigTest {
 protected:
  void SetUp() override {
    harder = true;
    AutoBrightRigTest::SetUp();
  }
};

TEST_F(AutoBrightHarderRigTest, TheDimProjectorEndsAtFullLevel) {
  lw::SLWAutoBrightParam p;
  Run(&p);
  if (HasFatalFailure()) return;
  const double dark = DarkDeviation(1);
  std::printf(
      "brightness on the harder rig: level %.4f, the rig's %.4f; dark reference %.2f code "
      "values off\n",
      p.fFullPrjBrightness, TrueLevel(), dark);
  EXPECT_EQ(p.fFullPrjBrightness, 1.0f);
  EXPECT_EQ(TrueLevel(), 1.0);
  EXPECT_LT(dark, 1.5);
}

// The hand dialog on the rig, answered through the real relay: the level the user set is shown
// at once; back fails the step with 86 and the answer 5 with 85, every other answer accepts the
// level the user set.
struct HandAnswer {
  const char* name;
  int32_t notify;
  int32_t end;
  int exitCode;
};

class AutoBrightHandRigTest : public AutoBrightRigTest,
                              public ::testing::WithParamInterface<HandAnswer> {};

TEST_P(AutoBrightHandRigTest, TheAnswerEndsTheDialog) {
  const HandAnswer answer = GetParam();
  {
    lw::SLWAutoBrightParam p;
    p.maxCamBright = kMaxCamBright;
    p.iReserved[kBrightHandFlag] = 1;
    p.fFullPrjBrightness = 0.6f;
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &p), 1);
  }
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    return session->CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", cameraSet->entityId,
                                          displaySet->entityId, sessionSet->entityId, GuiId(), made,
                                          error);
  });
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_AutoBright::kInteractionHand, kRigStepWait));
  constexpr float kUserLevel = 0.3f;
  ChangeFloat(0, kUserLevel);
  const int grey = GreyByteOfLevel(kUserLevel);
  const cv::Mat shown = rig->WaitForPresented(
      kProjector,
      [grey](const cv::Mat& frame) {
        const cv::Vec4b centre = frame.at<cv::Vec4b>(frame.rows / 2, frame.cols / 2);
        return std::abs(centre[1] - grey) <= 1;
      },
      std::chrono::milliseconds(kRigStepWait));
  EXPECT_FALSE(shown.empty()) << "the user's level is shown at once";
  FrontendWrites(answer.notify);
  ASSERT_EQ(WaitForRigStepEnd(step), answer.end);
  EXPECT_EQ(step->exitCode, answer.exitCode);
  if (answer.end != AM_CHILD_DONE) return;
  lw::SLWAutoBrightParam result;
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  sessionSet->ReadLocked(session, kChannelAutoBrightParam, &result);
  EXPECT_FLOAT_EQ(result.fFullPrjBrightness, kUserLevel);
}

INSTANTIATE_TEST_SUITE_P(Answers, AutoBrightHandRigTest,
                         ::testing::Values(HandAnswer{"Next", LW_NOTIFY_NEXT, AM_CHILD_DONE, 0},
                                           HandAnswer{"Back", LW_NOTIFY_BACK, AM_CHILD_FAILED, 86},
                                           HandAnswer{"Five", 5, AM_CHILD_FAILED, 85},
                                           HandAnswer{"Abort", LW_NOTIFY_ABORT, AM_CHILD_DONE, 0},
                                           HandAnswer{"Seven", 7, AM_CHILD_DONE, 0}),
                         [](const ::testing::TestParamInfo<HandAnswer>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace LWRunTimeEnvironement
