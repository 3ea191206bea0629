// The device concordance step on the virtual rig through the real display output and camera
// agent: concordant, the camera's latency measured and told to the camera agent, and the camera
// mask against the rig's lit area (white less black above 51, eroded by 10 pixels).
#include "core/steps/helper/calib_dev_conc_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/api/frontend_messages.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class CalibDevConcRigTest : public step_testing::RigStepFixture<CLWDS_MultiCalib> {
 protected:
  void SetUp() override {
    tellLatency = false;  // the step measures it
    RigStepFixture::SetUp();
  }
  // The rig's lit area of the output's projector, eroded as the step erodes (CV_8U, 255 lit).
  cv::Mat TrueMask() const {
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    cv::Mat lit(cam.height, cam.width, CV_8U, cv::Scalar(0));
    const std::vector<cv::Vec3b> black = {{0, 0, 0}, {0, 0, 0}};
    const std::vector<cv::Vec3b> white = {{0, 0, 0}, {255, 255, 255}};
    for (int y = 1; y + 1 < cam.height; ++y) {
      for (int x = 1; x + 1 < cam.width; ++x) {
        const cv::Vec3d w = rig->renderer().PredictCode(white, rig->Settings(), {x, y});
        const cv::Vec3d b = rig->renderer().PredictCode(black, rig->Settings(), {x, y});
        if ((w[0] + w[1] + w[2] - b[0] - b[1] - b[2]) / 3.0 > 51.0) lit.at<uint8_t>(y, x) = 255;
      }
    }
    cv::erode(lit, lit, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(21, 21)));
    return lit;
  }

  // Runs the step with the output's display listed, its dialog on the relay when idGui is
  // given; its end.
  int32_t RunStep(int32_t idGui = -1, bool measureLatency = false) {
    SLWConcordanceRecord record;
    record.bMeasureLatency = measureLatency ? 1 : 0;
    {
      SLWDataSetHold hold(sessionSet, true, session, kWait);
      EXPECT_EQ(sessionSet->WriteLocked(session, 90, &record), 1);
    }
    CLWPAP_CalibDevConc param;
    param.idCameraSet = cameraSet->entityId;
    param.idSessionSet = sessionSet->entityId;
    param.idGuiSet = idGui;
    SLWStepDeviceEntry entry{};
    entry.words[kDisplayEntryId] = displayId;
    entry.words[kDisplayEntryDataSet] = displaySet->entityId;
    EXPECT_EQ(param.vExtraDevices.PushBack(entry), 1);
    step = StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateCalibDevConcAgent("PA_DEVCONC_MC", &param, made, error);
    });
    return step != nullptr ? WaitForRigStepEnd(step) : -1;
  }
  SLWConcordanceRecord Record() {
    SLWConcordanceRecord record;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, 90, &record);
    return record;
  }
  // The step concordant, and its camera mask against the rig's: no pixel wrong more than 2
  // pixels from the true mask's border.
  void CheckConcordantWithTheLitArea(const char* rigName);

  CLWAgent* step = nullptr;
};

void CalibDevConcRigTest::CheckConcordantWithTheLitArea(const char* rigName) {
  // The camera agent takes one frame per idle interval (its frame time), which stays at the
  // device's largest frame interval until it is told a latency.
  const int32_t frameTime = camera->GetIdleInterval();
  ASSERT_GT(frameTime, 0);
  ASSERT_EQ(RunStep(-1, true), AM_CHILD_DONE) << (step != nullptr ? step->exitCode : -1);
  const SLWConcordanceRecord record = Record();
  EXPECT_GT(record.changeFound, 0.2f) << "concordant";
  // The latency: from the frame at white until the change is over, so at least the rig's
  // latency, and within four of the camera agent's frames after it.
  const lwos::rig::CameraModel& c = rig->model().camera;
  const int32_t rigLatency = static_cast<int32_t>(c.latencyFrames * 1000 / c.fps);
  std::printf(
      "latency on the %s rig: %d ms (the rig's %d ms, the camera agent's frame time %d ms)\n",
      rigName, record.latencyMs, rigLatency, frameTime);
  EXPECT_GE(record.latencyMs, rigLatency);
  EXPECT_LE(record.latencyMs, rigLatency + 4 * frameTime);
  // Sent with AM_SET_TIMEOUT: the camera agent's wait value, which now bounds its idle interval.
  EXPECT_EQ(static_cast<int32_t>(camera->waitValue), record.latencyMs);
  EXPECT_EQ(camera->GetIdleInterval(), std::min(record.latencyMs, frameTime));
  const cv::Mat truth = TrueMask();
  cv::Mat inner, outer;
  cv::erode(truth, inner, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  cv::dilate(truth, outer, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)));
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* plane = nullptr;
  sessionSet->ReadLocked(session, ImageSlotChannelNumber(6, 2), &desc);
  sessionSet->ReadLocked(session, ImageSlotChannelNumber(6, 1), &plane);
  ASSERT_NE(plane, nullptr);
  ASSERT_EQ(desc.Width, truth.cols);
  ASSERT_EQ(desc.Height, truth.rows);
  EXPECT_EQ(desc.tContent, 14);
  int wrong = 0, set = 0, lit = cv::countNonZero(truth);
  for (int y = 0; y < desc.Height; ++y) {
    const auto* row = reinterpret_cast<const float*>(plane->data + y * desc.BytPerLn);
    for (int x = 0; x < desc.Width; ++x) {
      const bool on = row[x] > 0.5f;
      set += on ? 1 : 0;
      if ((on && outer.at<uint8_t>(y, x) == 0) || (!on && inner.at<uint8_t>(y, x) != 0)) ++wrong;
    }
  }
  std::printf(
      "concordance on the %s rig: change %.3f; camera mask %d pixels against the rig's %d, "
      "%d wrong beyond 2 pixels of its border\n",
      rigName, record.changeFound, set, lit, wrong);
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(CalibDevConcRigTest, ConcordantWithTheCameraMaskOfTheLitArea) {
  CheckConcordantWithTheLitArea("default");
}

// The harder rig: the output's dim projector (40% of its peak) on a cylinder, the camera with
// barrel distortion and noise.
class CalibDevConcHarderRigTest : public CalibDevConcRigTest {
 protected:
  void SetUp() override {
    harder = true;
    CalibDevConcRigTest::SetUp();
  }
};

TEST_F(CalibDevConcHarderRigTest, ConcordantWithTheCameraMaskOfTheLitArea) {
  CheckConcordantWithTheLitArea("harder");
}

// The output's projector moved right, out of the camera's view as far as the rig allows (it
// refuses a projector that lights nothing the camera sees: a sliver narrower than a camera pixel
// stays in view): the camera sees no change worth the name, and the step shows its failure
// message {2, 1} before it ends.
class CalibDevConcOutOfViewRigTest : public CalibDevConcRigTest {
 protected:
  void SetUp() override {
    tellLatency = false;
    lwos::rig::RigModel model = step_testing::SmallNoiseFreeRig();
    lwos::rig::ProjectorModel& p = model.projectors[kProjector];
    // Bisected between the rig's place (accepted) and 6 m to the right (refused).
    double accepted = p.pose.position[0], refused = 6000;
    const auto place = [&](double x) {
      p.pose.position[0] = p.pose.target[0] = x;
      std::string why;
      return lwos::rig::VirtualRig::Create(model, &why) != nullptr;
    };
    while (refused - accepted > 0.5) {
      const double x = (accepted + refused) / 2;
      (place(x) ? accepted : refused) = x;
    }
    place(accepted);
    SetUpRig(model);
  }
  SLWCommandPair failure;
};

TEST_F(CalibDevConcOutOfViewRigTest, ADisplayOutOfViewShowsTheFailureMessage) {
  std::thread answer([this] {
    // The dialog, then the failure message, each answered with next.
    if (!frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 14)) return;
    FrontendWrites(LW_NOTIFY_NEXT);
    if (!frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9)) return;
    failure = SessionCommand();
    FrontendWrites(LW_NOTIFY_NEXT);
  });
  const int32_t end = RunStep(GuiId());
  answer.join();
  EXPECT_EQ(end, AM_CHILD_DONE);
  EXPECT_EQ(failure.code, 2);
  EXPECT_EQ(failure.kind, 1);
  std::printf("concordance with the display out of view: change %.3f\n", Record().changeFound);
  EXPECT_LT(Record().changeFound, 0.2f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
