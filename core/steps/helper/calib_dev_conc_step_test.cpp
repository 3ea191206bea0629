// The device concordance step on real threads through its creator, with display data sets and a
// camera that sees a lit rectangle of the displays' level: concordance, the latency told to the
// camera agent, the camera mask of the lit area, and the failure message of a camera that sees
// nothing; the mask and change routines on their own.
#include "core/steps/helper/calib_dev_conc_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/agents/data_sets/content_data_sets.h"
#include "core/api/frontend_messages.h"
#include "core/formats/media_ctrl_blocks.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/measure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kCameraHeight;
using step_testing::kCameraWidth;
using step_testing::kWait;

// The displays light this rectangle of the camera image.
constexpr int32_t kLitLeft = 20, kLitTop = 12, kLitRight = 76, kLitBottom = 52;

bool Lit(int32_t x, int32_t y) {
  return x >= kLitLeft && x < kLitRight && y >= kLitTop && y < kLitBottom;
}

class CalibDevConcTest : public step_testing::MeasureFixture<CLWDS_MultiCalib> {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    display = AddDisplay("DX_Projektor");
    response = [this](const std::vector<float>& levels, int32_t x, int32_t y) {
      return 0.05f + (Lit(x, y) ? gain * levels[0] : 0.0f);
    };
  }
  void SetRecord(const SLWConcordanceRecord& record) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, 90, &record), 1);
  }
  SLWConcordanceRecord Record() {
    SLWConcordanceRecord record;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, 90, &record);
    return record;
  }
  CLWAgent* StartConcordance(int32_t idGui, bool withDisplay = true) {
    CLWPAP_CalibDevConc param;
    param.idCameraSet = cameraSet->entityId;
    param.idSessionSet = sessionSet->entityId;
    param.idGuiSet = idGui;
    if (withDisplay) {
      SLWStepDeviceEntry entry{};
      entry.words[kDisplayEntryId] = 1;
      entry.words[kDisplayEntryDataSet] = display->entityId;
      EXPECT_EQ(param.vExtraDevices.PushBack(entry), 1);
    }
    return StartStepMadeBy([&](CLWAgent** step, int* error) {
      return session->CreateCalibDevConcAgent("PA_DEVCONC_MC", &param, step, error);
    });
  }
  // Runs the step without a dialog on a camera that shows the displays, with the record given,
  // to its end, which must be done; the record the step left.
  SLWConcordanceRecord RunWithoutDialog(const SLWConcordanceRecord& record) {
    SetRecord(record);
    StartCamera();
    CLWAgent* step = StartConcordance(-1);
    EXPECT_NE(step, nullptr);
    if (step != nullptr) {
      EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
    }
    StopCamera();
    return Record();
  }
  // The camera mask the step wrote: its content word and how many pixels differ from the lit
  // rectangle eroded by 10 pixels when more than 2 pixels away from its border.
  struct Mask {
    int32_t content = -1;
    int32_t wrongInside = 0;
    int32_t wrongOutside = 0;
    int32_t set = 0;
  };
  Mask CameraMask() {
    Mask mask;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* plane = nullptr;
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(6, 2), &desc);
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(6, 1), &plane);
    mask.content = desc.tContent;
    if (plane == nullptr || desc.Width != kCameraWidth) return mask;
    for (int32_t y = 0; y < kCameraHeight; ++y) {
      const auto* row = reinterpret_cast<const float*>(plane->data + y * desc.BytPerLn);
      for (int32_t x = 0; x < kCameraWidth; ++x) {
        const int32_t e = 10;
        auto inside = [&](int32_t margin) {
          return x >= kLitLeft + e + margin && x < kLitRight - e - margin &&
                 y >= kLitTop + e + margin && y < kLitBottom - e - margin;
        };
        if (row[x] > 0.5f) ++mask.set;
        if (inside(2) && row[x] < 0.5f) ++mask.wrongInside;
        if (!inside(-2) && row[x] > 0.5f) ++mask.wrongOutside;
      }
    }
    return mask;
  }

  // The front end changes a member while the dialog stays open.
  void ChangeMember(int32_t index, lw::SLWUMA_GUICtrlData* block) {
    CLWDS_GUIData* gui = relay->pGuiData;
    ASSERT_EQ(gui->Lock(true, frontend.get(), kWait), 1);
    SLWGuiMemberAccess access{index, block, kOriginFrontend};
    EXPECT_EQ(gui->WriteChannel(kChannelGuiMember, &access, frontend.get()), 1);
    const int32_t open = LW_NOTIFY_OPEN;
    gui->WriteChannel(kChannelGuiNotify, &open, frontend.get());
    CLWDataSet::UnlockAndNotify(frontend.get(), gui, nullptr, true);
  }

  float gain = 0.8f;
  CLWDS_DxDisplay* display = nullptr;
};

// Frames stamped with their time but no duration: the durations are the times between frames,
// so the measuring window still outlasts the change and the latency is measured.
TEST_F(CalibDevConcTest, FramesWithoutTheirDurationStillHaveTheLatencyMeasured) {
  stampDuration = false;
  SLWConcordanceRecord record;
  record.bMeasureLatency = 1;
  const SLWConcordanceRecord result = RunWithoutDialog(record);
  EXPECT_GT(result.changeFound, 0.2f);
  EXPECT_GT(result.latencyMs, 0) << "the change was seen to end";
  EXPECT_LE(result.latencyMs, 10 * static_cast<int32_t>(step_testing::kFrameInterval));
  EXPECT_EQ(static_cast<int32_t>(camera->waitValue), result.latencyMs);
}

TEST_F(CalibDevConcTest, ACameraThatSeesTheDisplaysIsConcordantAndMasksTheLitArea) {
  SLWConcordanceRecord record;
  record.bMeasureLatency = 1;
  record.bPublishFrame = 1;
  const SLWConcordanceRecord result = RunWithoutDialog(record);
  EXPECT_GT(result.changeFound, 0.2f);
  // The camera's frames show the switch at once: the change is over within a few frames.
  EXPECT_GE(result.latencyMs, 0);
  EXPECT_LE(result.latencyMs, 10 * static_cast<int32_t>(step_testing::kFrameInterval));
  EXPECT_EQ(static_cast<int32_t>(camera->waitValue), result.latencyMs)
      << "the camera agent was told the latency";
  const Mask mask = CameraMask();
  EXPECT_EQ(mask.content, 14);
  EXPECT_GT(mask.set, 0);
  EXPECT_EQ(mask.wrongInside, 0);
  EXPECT_EQ(mask.wrongOutside, 0);
  EXPECT_EQ(Shown().back(), 0.0f) << "the displays end black";
  // The frame at white, published as float colour: lit inside, black outside.
  SLWDataSetHold hold(sessionSet, false, session, kWait);
  lw::SLWImageDesc desc;
  lw::SLWImageBuffer* frame = nullptr;
  sessionSet->ReadLocked(session, ImageSlotChannelNumber(4, 2), &desc);
  sessionSet->ReadLocked(session, ImageSlotChannelNumber(4, 1), &frame);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(desc.tImage, lw::LW_PF_FLOAT_RGB);
  const auto* row = reinterpret_cast<const float*>(frame->data + 30 * desc.BytPerLn);
  EXPECT_NEAR(row[3 * 40], 0.85f, 1.0f / 255.0f);
  EXPECT_NEAR(row[3 * 5], 0.05f, 1.0f / 255.0f);
}

TEST_F(CalibDevConcTest, WithTheCameraSettleCheckItMeasuresOnceTheFramesSettled) {
  lw::SLWMethDesc method;
  method.bAWBCamUsed = 1;
  const lw::SLWBlobDetectParam settle{1.0f / 255.0f, 300, 20000};
  {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &method), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelBlobDetect, &settle), 1);
  }
  SetRecord(SLWConcordanceRecord{});
  StartCamera();
  const uint32_t started = lwos::GetTickCount();
  CLWAgent* step = StartConcordance(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  const uint32_t took = lwos::GetTickCount() - started;
  StopCamera();
  EXPECT_GE(took, 300u) << "the frames had to stay still for the settle time first";
  EXPECT_GT(Record().changeFound, 0.2f);
  const Mask mask = CameraMask();
  EXPECT_EQ(mask.wrongInside, 0);
  EXPECT_EQ(mask.wrongOutside, 0);
}

TEST_F(CalibDevConcTest, TheDialogsCameraCommandReachesTheCameraAndItsMaskBecomesTheUsers) {
  CLWDS_ImgMediaCtrl* ctrl = Register<CLWDS_ImgMediaCtrl>("SA_MULTICALIB_IMGCTRL", session);
  SLWConcordanceRecord record;
  record.bCameraControls = 1;
  SetRecord(record);
  StartCamera();
  CLWPAP_CalibDevConc param;
  param.idCameraSet = cameraSet->entityId;
  param.idSessionSet = sessionSet->entityId;
  param.idGuiSet = GuiId();
  param.idImageCtrlSet = ctrl->entityId;
  SLWStepDeviceEntry entry{};
  entry.words[kDisplayEntryId] = 1;
  entry.words[kDisplayEntryDataSet] = display->entityId;
  ASSERT_EQ(param.vExtraDevices.PushBack(entry), 1);
  CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
    return session->CreateCalibDevConcAgent("PA_DEVCONC_MC", &param, made, error);
  });
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 14));
  // Member 2: a new camera format (command 9) for the camera.
  lw::SLWCameraCtrlParam command{};
  command.code = 9;
  command.targetId = 3;
  command.formatIndex = 1;
  lw::SLWUMA_GUICtrlData commandBlock;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&commandBlock, 12, nullptr, 12), 1);
  ASSERT_EQ(lw::PackCameraCtrlCommand(&commandBlock, &command, nullptr), 1);
  ChangeMember(2, &commandBlock);
  // Member 3: the user's mask, an 8-bit bitmap of the camera's size, lit on its left half.
  lw::BitmapInfoHeader info{};
  info.biSize = 40;
  info.biWidth = kCameraWidth;
  info.biHeight = -kCameraHeight;
  info.biPlanes = 1;
  info.biBitCount = 8;
  std::vector<uint8_t> bitmap(40 + 1024 + kCameraWidth * kCameraHeight, 0);
  std::memcpy(bitmap.data(), &info, sizeof info);
  for (int32_t i = 0; i < 256; ++i) std::fill_n(bitmap.data() + 40 + 4 * i, 3, i);
  for (int32_t y = 0; y < kCameraHeight; ++y)
    std::fill_n(bitmap.data() + 1064 + y * kCameraWidth, kCameraWidth / 2, 255);
  lw::SLWUMA_GUICtrlData maskBlock;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&maskBlock, 5, nullptr, 0), 1);
  ASSERT_EQ(
      lw::CreateGUICtrlWorkBuffer(&maskBlock, static_cast<uint32_t>(bitmap.size()), bitmap.data()),
      1);
  ChangeMember(3, &maskBlock);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  StopCamera();
  commandBlock.Free();
  maskBlock.Free();
  {
    SLWDataSetHold hold(ctrl, false, session, kWait);
    lw::SLWCameraCtrlParam written{};
    ASSERT_EQ(ctrl->ReadLocked(session, kChannelCameraCtrl, &written), 1);
    EXPECT_EQ(written.code, 9);
    EXPECT_EQ(written.targetId, 3);
  }
  EXPECT_EQ(CameraMask().content, 13) << "the user's mask is kept, not the lit area's";
  CLWDataSet* removed = nullptr;
  int error = 0;
  runtime.dataSetRegistry.RemoveById(ctrl->entityId, &removed, kWait, &error);
  delete removed;
}

TEST_F(CalibDevConcTest, ACameraThatSeesNothingShowsTheFailureMessage) {
  gain = 0.0f;
  SetRecord(SLWConcordanceRecord{});
  StartCamera();
  CLWAgent* step = StartConcordance(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 14));
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  EXPECT_EQ(SessionCommand().code, 2);
  EXPECT_EQ(SessionCommand().kind, 1);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  StopCamera();
  EXPECT_LT(Record().changeFound, 0.2f);
}

TEST_F(CalibDevConcTest, WithoutDisplaysAndFrontEndItMeasuresAndWritesNoRecord) {
  SLWConcordanceRecord record;
  record.changeFound = 0.5f;
  SetRecord(record);
  StartCamera();
  CLWAgent* step = StartConcordance(-1, false);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  StopCamera();
  EXPECT_EQ(Record().changeFound, 0.5f) << "channel 90 is not written back";
  EXPECT_EQ(CameraMask().content, 14) << "a mask is built, all 255 without a change";
}

TEST(BuildLitAreaMask, FewLitPixelsGiveAFullMask) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "t", 40, 30, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  lw::SLWImage white, black, mask;
  ASSERT_EQ(lw::SLWImage::Create(&white, &desc, 1), 1);
  ASSERT_EQ(lw::SLWImage::Create(&black, &desc, 1), 1);
  // A 5 x 5 bright spot: 25 pixels, fewer than 100.
  for (int32_t y = 10; y < 15; ++y)
    for (int32_t x = 10; x < 15; ++x) white.planes[0]->data[y * desc.BytPerLn + x] = 255;
  ASSERT_EQ(BuildLitAreaMask(white, black, 0.2f, &mask), 1);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(mask.planes[0]->data[y * desc.BytPerLn + x], 255);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
