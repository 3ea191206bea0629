// The brightness step on real threads through its creator: a display data set and a camera data
// set stand in for the output and the camera agent. The test's camera sees the level the
// display shows through a known response (a black level plus a gain, brightest at the centre),
// so that the level the search finds, its dark reference and its edge cases are checked against
// that truth. The image routines of the step on their own.
#include "core/steps/devices/auto_bright_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/measure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

constexpr int32_t kWidth = step_testing::kCameraWidth;
constexpr int32_t kHeight = step_testing::kCameraHeight;

// What the camera sees: black + gain x level x shape, shape 1 at the centre, 0.6 at the corners.
struct CameraResponse {
  float black = 10.0f / 255.0f;
  float gain = 1.4f;
  float Value(float level, int32_t x, int32_t y) const {
    const float dx = (x - kWidth / 2.0f) / kWidth;
    const float dy = (y - kHeight / 2.0f) / kHeight;
    return black + gain * level * (1.0f - 0.8f * (dx * dx + dy * dy));
  }
  // The level at which the brightest pixel reaches target.
  float LevelFor(float target) const { return (target - black) / gain; }
};

class AutoBrightTest : public step_testing::MeasureFixture<CLWDS_SingleCalib> {
 protected:
  void SetUp() override {
    MeasureFixture::SetUp();
    display = AddDisplay("DX_Projektor");
    response = [this](const std::vector<float>& levels, int32_t x, int32_t y) {
      return truth.Value(levels[0], x, y);
    };
    // The session lays out the dark reference and the camera map at the camera's size.
    lw::SLWImageDesc map;
    ASSERT_EQ(lw::SLWImageDesc::Set(&map, "map", kWidth, kHeight, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0),
              1);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(1, 2), &map), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, ImageSlotChannelNumber(2, 2), &map), 1);
  }

  void SetBrightParam(const lw::SLWAutoBrightParam& p) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &p), 1);
  }
  lw::SLWAutoBrightParam Result() {
    lw::SLWAutoBrightParam p;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelAutoBrightParam, &p);
    return p;
  }
  // Mean absolute difference, in code values, of an image slot's plane 0 from a grey value.
  float SlotDeviation(int32_t slot, float expected) {
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    lw::SLWImageBuffer* plane = nullptr;
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(slot, 1), &plane);
    if (plane == nullptr || plane->data == nullptr) return 1e9f;
    const auto* values = reinterpret_cast<const float*>(plane->data);
    double sum = 0.0;
    const size_t count = plane->size / sizeof(float);
    for (size_t i = 0; i < count; ++i) sum += std::fabs(values[i] * 255.0f - expected);
    return static_cast<float>(sum / static_cast<double>(count));
  }
  // The grey bytes the display showed, in order.
  std::vector<int> ShownBytes() {
    std::vector<int> bytes;
    for (float level : Shown()) bytes.push_back(static_cast<int>(std::lround(level * 255.0f)));
    return bytes;
  }
  int32_t Progress() {
    lw::SLWSessionProgress progress;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelProgress, &progress);
    return progress.position;
  }
  CLWAgent* StartBrightness(int32_t idGui) {
    return StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateAutoBrightAgent("PA_AUTOBRIGHT_SC", cameraSet->entityId,
                                            display->entityId, sessionSet->entityId, idGui, made,
                                            error);
    });
  }
  // Runs the step with the camera to its end; its end report.
  int32_t Run(const lw::SLWAutoBrightParam& p) {
    SetBrightParam(p);
    StartCamera();
    CLWAgent* step = StartBrightness(-1);
    if (step == nullptr) return -1;
    const int32_t end = WaitForEnd(step);
    StopCamera();
    return end;
  }

  CameraResponse truth;
  CLWDS_DxDisplay* display = nullptr;
};

lw::SLWAutoBrightParam Search(float maxCamBright, float minLevel = 0.0f) {
  lw::SLWAutoBrightParam p;
  p.maxCamBright = maxCamBright;
  p.minPrjBrightness = minLevel;
  return p;
}

TEST_F(AutoBrightTest, TheLevelBringsTheBrightestPixelToTheTargetOverTheDarkReference) {
  const int32_t before = Progress();
  ASSERT_EQ(Run(Search(0.9f)), AM_CHILD_DONE);
  const lw::SLWAutoBrightParam result = Result();
  EXPECT_NEAR(result.fFullPrjBrightness, truth.LevelFor(0.9f), 2.0f / 255.0f);
  EXPECT_NEAR(result.fStartBrightness, truth.black, 1.0f / 255.0f) << "the dark peak";
  // No pixel clips at the level found.
  EXPECT_LT(truth.Value(result.fFullPrjBrightness, kWidth / 2, kHeight / 2), 0.9f + 1.5f / 255);
  EXPECT_LT(SlotDeviation(1, truth.black * 255.0f), 1.5f) << "the dark reference";
  EXPECT_LT(SlotDeviation(2, truth.black * 255.0f), 1.5f) << "camera-map plane 0";
  EXPECT_EQ(Progress(), before + 5) << "after the fourth capture only";
  EXPECT_EQ(ShownBytes().front(), 0) << "the first capture is at black";
}

lw::SLWAutoBrightParam ByHand(bool intro) {
  lw::SLWAutoBrightParam p = Search(0.9f);
  p.iReserved[kBrightHandFlag] = 1;
  p.iReserved[kBrightIntroFlag] = intro ? 1 : 0;
  p.fFullPrjBrightness = 0.6f;
  return p;
}

TEST_F(AutoBrightTest, ByHandTheLevelFollowsTheUserAfterTheIntro) {
  SetBrightParam(ByHand(true));
  StartCamera();
  CLWAgent* step = StartBrightness(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  EXPECT_EQ(SessionCommand().code, 4);
  FrontendWrites(LW_NOTIFY_NEXT);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 17));
  ASSERT_TRUE(WaitShown(GreyByteOfLevel(0.6f))) << "the dialog opens on the session's level";
  lw::SLWUMA_GUICtrlData member;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&member, 4, nullptr, 0), 1);
  const float level = 0.4f;
  ASSERT_EQ(lw::CreateGUICtrlWorkBuffer(&member, sizeof level, &level), 1);
  FrontendWrites(LW_NOTIFY_OPEN, &member);
  member.Free();
  ASSERT_TRUE(WaitShown(GreyByteOfLevel(0.4f))) << "shown at once";
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE);
  StopCamera();
  EXPECT_FLOAT_EQ(Result().fFullPrjBrightness, 0.4f);
}

TEST_F(AutoBrightTest, BackOnTheIntroFailsTheStepWith86) {
  SetBrightParam(ByHand(true));
  CLWAgent* step = StartBrightness(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepBack);
}

TEST_F(AutoBrightTest, AnOutputAgentThatEndsFailsTheStepWith78) {
  SetBrightParam(Search(0.9f));
  CLWAgent* step = StartBrightness(-1);
  ASSERT_NE(step, nullptr);
  // No frame ever arrives: the step waits, until its display agent ends.
  int error = 0;
  ASSERT_EQ(CLWAgent::PostMessage(step, AM_OWNER_ENDING, displays[0]->entityId, &error, kWait), 1);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepLinkedAgentEnded);
}

struct SearchCase {
  const char* what;
  float black;
  float gain;
  lw::SLWAutoBrightParam param;
  float level;     // the result, -1 not checked
  int firstLevel;  // the first grey shown after black, -1 not checked
};

class AutoBrightSearchTest : public AutoBrightTest,
                             public ::testing::WithParamInterface<SearchCase> {};

TEST_P(AutoBrightSearchTest, EdgeCasesOfTheSearch) {
  const SearchCase& c = GetParam();
  SCOPED_TRACE(c.what);
  truth.black = c.black;
  truth.gain = c.gain;
  ASSERT_EQ(Run(c.param), AM_CHILD_DONE);
  if (c.level >= 0.0f) {
    EXPECT_NEAR(Result().fFullPrjBrightness, c.level, 1e-6f);
  }
  const std::vector<int> levels = ShownBytes();
  if (c.firstLevel >= 0) {
    ASSERT_GE(levels.size(), 2u);
    EXPECT_EQ(levels[1], c.firstLevel);
  }
  if (c.param.minPrjBrightness == 1.0f) {
    EXPECT_EQ(levels, std::vector<int>{0}) << "nothing but black is shown";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoBrightSearchTest,
    ::testing::Values(SearchCase{"a camera never too bright ends at 1.0", 0.04f, 0.5f, Search(0.9f),
                                 1.0f, -1},
                      SearchCase{"a dark peak of 0.1 starts at 0.75 x 0.01 + 0.25", 0.1f, 1.4f,
                                 Search(0.9f), -1.0f, 65},
                      SearchCase{"the minimum projector level raises the result", 0.04f,
                                 0.86f / 0.3f, Search(0.9f, 0.4f), 0.4f, -1},
                      SearchCase{"a minimum level of 1 only measures the dark", 0.04f, 1.4f,
                                 Search(0.9f, 1.0f), 1.0f, -1},
                      SearchCase{"a dark image at the target starts at 1.0", 0.9f, 0.05f,
                                 Search(0.9f), 1.0f, 255}));

// --- the image routines --------------------------------------------------------------------------

lw::SLWImage Grey(int32_t width, int32_t height, const std::vector<uint8_t>& bytes,
                  int32_t format = lw::LW_PF_GREY8) {
  lw::SLWImage image;
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "t", width, height, format, 1, 0, 0, 0), 1);
  EXPECT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t v = bytes[static_cast<size_t>(y * width + x)];
      if (format == lw::LW_PF_GREY8) {
        image.planes[0]->data[y * desc.BytPerLn + x] = v;
      } else {
        reinterpret_cast<float*>(image.planes[0]->data + y * desc.BytPerLn)[x] = v / 255.0f;
      }
    }
  }
  return image;
}

TEST(CompensateHighlights, TheDarkReferenceFollowsTheHighlightsAboveTheLevel) {
  // Excesses 0, 10, 20 and 90 over a dark of 5: e1 over those above 8 is 40, e2 over those
  // above 40 is 90; factor 0.5 gives the level 65: only the 90 is lifted, to 95 - 65 = 30.
  const lw::SLWImage bright = Grey(4, 1, {5, 15, 25, 95});
  lw::SLWImage dark = Grey(4, 1, {5, 5, 5, 5});
  EXPECT_EQ(CompensateHighlights(bright, &dark, 8, 0.5f), 1);
  const uint8_t* q = dark.planes[0]->data;
  EXPECT_EQ((std::vector<uint8_t>{q[0], q[1], q[2], q[3]}), (std::vector<uint8_t>{5, 5, 5, 30}));
  // Nothing above the activation: nothing changes.
  lw::SLWImage flat = Grey(4, 1, {5, 5, 5, 5});
  EXPECT_EQ(CompensateHighlights(Grey(4, 1, {6, 6, 6, 6}), &flat, 8, 1.0f), 0);
  lw::SLWImage other = Grey(3, 1, {0, 0, 0});
  EXPECT_EQ(CompensateHighlights(bright, &other, 8, 1.0f), -1);
}

TEST(ComputeVignetteFactors, FactorsStayWithinOneAndFiveInsideTheMask) {
  // Values 200, 100, 20 and 150 over a dark of 0 with a maximum of 200/255; the last pixel lies
  // outside the mask.
  const lw::SLWImage smoothed = Grey(4, 1, {200, 100, 20, 150});
  const lw::SLWImage dark = Grey(4, 1, {0, 0, 0, 0});
  lw::SLWImage mask = Grey(4, 1, {255, 255, 255, 128}, lw::LW_PF_FLOAT_GREY);
  ASSERT_EQ(ComputeVignetteFactors(smoothed, dark, 200.0f / 255.0f, &mask), 1);
  const auto* m = reinterpret_cast<const float*>(mask.planes[0]->data);
  EXPECT_FLOAT_EQ(m[0], 1.0f);
  EXPECT_FLOAT_EQ(m[1], 2.0f);
  // h = 20 / 40 = 0.5: (200 / 20) x 0.25 = 2.5.
  EXPECT_FLOAT_EQ(m[2], 2.5f);
  EXPECT_FLOAT_EQ(m[3], 128.0f / 255.0f) << "outside the mask the value stays";
  lw::SLWImage byteMask = Grey(4, 1, {255, 255, 255, 255});
  EXPECT_EQ(ComputeVignetteFactors(smoothed, dark, 0.8f, &byteMask), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
