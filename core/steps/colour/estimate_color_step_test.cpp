// The colour step on real threads through its creator: the camera sees the grey the display
// shows (black level plus a gain times the level), the session holds the geometry step's maps
// (display pixel (x, y) seen at camera position (0.1 + 0.8 x / W, 0.1 + 0.8 y / H)), and the
// step's maps are checked against what the camera saw, for each method.
#include "core/steps/colour/estimate_color_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/measure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kCameraHeight;
using step_testing::kCameraWidth;
using step_testing::kWait;

constexpr float kBlack = 0.05f;
constexpr float kGain = 0.8f;
constexpr int32_t kMapW = 48;
constexpr int32_t kMapH = 32;

// The camera's code value (0..1) of a level shown.
float Seen(float level) {
  return std::round((kBlack + kGain * static_cast<float>(GreyByteOfLevel(level)) / 255.0f) *
                    255.0f) /
         255.0f;
}

template <typename SessionSet>
class EstimateColorFixture : public step_testing::MeasureFixture<SessionSet> {
 protected:
  using Base = step_testing::MeasureFixture<SessionSet>;
  using Base::AddDisplay;
  using Base::cameraSet;
  using Base::LayFloatSlotPlane;
  using Base::ReadSlotFloats;
  using Base::response;
  using Base::session;
  using Base::sessionSet;
  using Base::Shown;

  void SetUp() override {
    Base::SetUp();
    display = AddDisplay("DX_Projektor");
    response = [](const std::vector<float>& levels, int32_t, int32_t) {
      return kBlack + kGain * (levels.empty() ? 0.0f : levels[0]);
    };
    SetSession(0.6f, [](lw::SLWMethDesc*) {});
  }
  // The brightness step's level, the method and the geometry step's maps.
  template <typename Method>
  void SetSession(float level, Method method) {
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = level;
    lw::SLWMethDesc desc;
    desc.SetDefaults();
    method(&desc);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &desc), 1);
    WriteMap(2, kCameraWidth, kCameraHeight, 4, 3, [](float u, float v, float* p) {
      const bool seen = u >= 0.1f && u < 0.9f && v >= 0.1f && v < 0.9f;
      p[0] = seen ? (u - 0.1f) / 0.8f : 0.0f;
      p[1] = seen ? (v - 0.1f) / 0.8f : 0.0f;
      p[2] = seen ? 1.0f : 0.0f;
    });
    // The external method's camera-to-display map is plane 1.
    WriteMap(2, kCameraWidth, kCameraHeight, 4, 1, [](float u, float v, float* p) {
      const bool seen = u >= 0.1f && u < 0.9f && v >= 0.1f && v < 0.9f;
      p[0] = seen ? (u - 0.1f) / 0.8f : 0.0f;
      p[1] = seen ? (v - 0.1f) / 0.8f : 0.0f;
      p[2] = seen ? 1.0f : 0.0f;
    });
    WriteMap(3, kMapW, kMapH, 3, 0, [](float u, float v, float* p) {
      p[0] = 0.1f + 0.8f * u;
      p[1] = 0.1f + 0.8f * v;
      p[2] = 1.0f;
    });
  }
  // The external method, with the black the brightness step recorded (camera-map plane 0).
  void SetExternal() {
    SetSession(0.6f, [](lw::SLWMethDesc* m) {
      m->tCorrColor = 2;
      m->fExtCorrColor = 1;
    });
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    WriteMap(2, kCameraWidth, kCameraHeight, 4, 0,
             [](float, float, float* p) { p[0] = p[1] = p[2] = Seen(0.0f); });
  }
  // Plane `plane` of slot laid out as width x height with `planes` planes, each pixel by f of
  // its position (x / width, y / height). The caller holds the session data set.
  template <typename F>
  void WriteMap(int32_t slot, int32_t width, int32_t height, int32_t planes, int32_t plane, F f) {
    float* p = LayFloatSlotPlane(slot, width, height, planes, plane);
    ASSERT_NE(p, nullptr);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x, p += 3) {
        f(static_cast<float>(x) / static_cast<float>(width),
          static_cast<float>(y) / static_cast<float>(height), p);
      }
    }
  }
  std::vector<float> ReadPlane(int32_t slot, int32_t plane) { return ReadSlotFloats(slot, plane); }
  CLWAgent* Start(int32_t guiId = -1) {
    return this->StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateEstimateColorAgent("PA_COLOR_SC", cameraSet->entityId,
                                               display->entityId, sessionSet->entityId, guiId, made,
                                               error);
    });
  }
  static void ExpectAll(const std::vector<float>& values, float want, float tolerance) {
    ASSERT_FALSE(values.empty());
    float worst = 0.0f;
    for (float v : values) worst = std::max(worst, std::fabs(v - want));
    EXPECT_LE(worst, tolerance) << "want " << want;
  }
  // The grey bytes the display showed, from the first the step showed (the display is black
  // before).
  std::vector<float> ShownBytes() {
    std::vector<float> bytes;
    for (float level : Shown()) {
      if (bytes.empty() && level == 0.0f) continue;
      bytes.push_back(std::round(level * 255.0f));
    }
    return bytes;
  }

  CLWDS_DxDisplay* display = nullptr;
};
using EstimateColorTest = EstimateColorFixture<CLWDS_SingleCalib>;
// The multi-projector calibration's data set, which holds the display-area mask.
using EstimateColorMultiTest = EstimateColorFixture<CLWDS_MultiCalib>;

TEST_F(EstimateColorTest, TwoLevelMapsHoldBlackAndTheLevelAboveBlack) {
  StartCamera();
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  EXPECT_EQ(ShownBytes(), (std::vector<float>{255, 153, 0})) << "white, the level, black";
  ExpectAll(ReadPlane(3, 1), Seen(0.0f), 1e-5f);
  ExpectAll(ReadPlane(3, 2), Seen(0.6f) - Seen(0.0f), 1e-5f);
  ExpectAll(ReadPlane(2, 1), Seen(0.6f), 1e-6f);
  ExpectAll(ReadPlane(2, 0), Seen(0.0f), 1e-6f);
}

TEST_F(EstimateColorTest, ALevelWithinOneGreyOfWhiteIsNotCaptured) {
  SetSession(0.999f, [](lw::SLWMethDesc*) {});
  StartCamera();
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  EXPECT_EQ(ShownBytes(), (std::vector<float>{255, 0}));
  ExpectAll(ReadPlane(2, 1), Seen(1.0f), 1e-6f);  // the white capture
  ExpectAll(ReadPlane(3, 2), Seen(1.0f) - Seen(0.0f), 1e-5f);
}

TEST_F(EstimateColorTest, TheExternalMapHoldsWhiteLessBlack) {
  SetExternal();
  StartCamera();
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  EXPECT_EQ(ShownBytes(), (std::vector<float>{255}));
  // The camera reaches every display pixel (96 x 64 camera pixels over 48 x 32 display pixels);
  // without an output agent to complete the plane nothing else changes.
  ExpectAll(ReadPlane(3, 0), Seen(1.0f) - Seen(0.0f), 1e-5f);
}

TEST_F(EstimateColorMultiTest, TheDisplayAreaMaskScalesTheShownLevelAtTheProjectorMapsSize) {
  SetExternal();
  {
    // Full on the left half of the display, half on the right.
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "area", kMapW, kMapH, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0),
              1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(8, 2), &desc), 1);
    const int32_t first = 0;
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(8, 3), &first), 1);
    lw::SLWImageBuffer* plane = nullptr;
    ASSERT_EQ(sessionSet->ReadLocked(session, ImageSlotChannelNumber(8, 1), &plane), 1);
    ASSERT_NE(plane, nullptr);
    for (int32_t y = 0; y < kMapH; ++y) {
      auto* row = reinterpret_cast<float*>(plane->data + static_cast<size_t>(y) * desc.BytPerLn);
      for (int32_t x = 0; x < kMapW; ++x) row[x] = x < kMapW / 2 ? 1.0f : 0.5f;
    }
    plane->state = 1;
  }
  StartCamera();
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  // The external method ends on its white: the display shows it through the mask.
  SLWDataSetHold hold(display, false, session, kWait);
  SLWDxContent* record = nullptr;
  ASSERT_EQ(display->ReadLocked(session, kChannelCalibStateAAddress, &record), 1);
  ASSERT_NE(record, nullptr);
  const lw::SLWImageDesc& shown = record->image.desc;
  EXPECT_EQ(shown.Width, kMapW);
  EXPECT_EQ(shown.Height, kMapH);
  const uint8_t* row = record->image.planes[0]->data + 5 * shown.BytPerLn;
  EXPECT_EQ(row[0], 255);
  EXPECT_EQ(row[3 * (kMapW - 1)], 127);
}

TEST_F(EstimateColorTest, TheMultiLevelModelShowsItsLevelsAndFillsTheProjectorMap) {
  SetSession(0.6f, [](lw::SLWMethDesc* m) {
    m->tCorrColor = 1;
    m->brightDlt = 0.1f;
    m->qImgToB = 10;
    m->tCorrAmb = 4;
    m->minCamCtrlDiff = 10;
    m->fCamColorCut = 2.0f;
    m->fCamKell = 1.0f;
    m->fPrjKell = 1.0f;
  });
  StartCamera();
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  lw::SLWArray<float> levels;
  int32_t bIndex = -1;
  ASSERT_EQ(lw::BuildColorLevels(0.6f, 0.1f, 10, &levels, &bIndex), 1);
  std::vector<float> bytes;
  for (int32_t i = 0; i < levels.count; ++i) bytes.push_back(GreyByteOfLevel(levels[i]));
  EXPECT_EQ(ShownBytes(), bytes);
  // A uniform linear camera: one level and one ambient factor everywhere.
  const std::vector<float> level = ReadPlane(3, 1);
  ASSERT_FALSE(level.empty());
  ExpectAll(level, level[0], 1e-5f);
  EXPECT_GT(level[0], 0.5f);
  EXPECT_LE(level[0], 1.0f);
  const std::vector<float> ambient = ReadPlane(3, 2);
  ExpectAll(ambient, ambient[0], 1e-5f);
  EXPECT_GT(ambient[0], 0.0f);
  EXPECT_LE(ambient[0], 1.0f);
  ExpectAll(ReadPlane(2, 1), Seen(0.6f), 1e-5f);  // the level's mean
}

TEST_F(EstimateColorTest, NoLevelStepEndsTheMultiLevelMethodAtTheStart) {
  SetSession(0.6f, [](lw::SLWMethDesc* m) {
    m->tCorrColor = 1;
    m->brightDlt = 0.0f;
  });
  StartCamera();  // the first cycle waits for a frame
  CLWAgent* step = Start();
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepNoMemory);
}

TEST_F(EstimateColorTest, NextInTheDialogEndsTheStepWithTheMapsUntouched) {
  // The camera settle check keeps the step measuring: the frames never change and settle only
  // after a minute.
  SetSession(0.6f, [](lw::SLWMethDesc* m) { m->bAWBCamUsed = 1; });
  {
    const lw::SLWBlobDetectParam settle{1.0f / 255.0f, 60000, 60000};
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelBlobDetect, &settle), 1);
  }
  StartCamera();
  CLWAgent* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 10));
  EXPECT_EQ(SessionCommand().code, 5);
  EXPECT_EQ(SessionCommand().kind, 3);
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  ExpectAll(ReadPlane(3, 1), 0.0f, 0.0f);
  ExpectAll(ReadPlane(3, 2), 0.0f, 0.0f);
  ExpectAll(ReadPlane(2, 0), 0.0f, 0.0f);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
