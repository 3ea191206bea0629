// Continuing from a stored compound: method classes, which compound is chosen (by displays, by
// time, never an unusable one), what the adoption takes over, and the displays' earlier maps
// found for a changed camera.
#include "core/sessions/multi/continue_calibration.h"

#include <gtest/gtest.h>

#include "core/sessions/multi/multi_result_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::SetText;

TEST(CalibMethodClassTest, FollowsGeometryKindAndItsFlags) {
  struct Case {
    uint32_t flags;
    int32_t geometry;
    int expected;
  } cases[] = {{0, 0, 0},      {0, 1, 1}, {0, 2, 2}, {0x4, 2, 3}, {0x8000, 2, 4},
               {0x8004, 2, 3}, {0, 3, 5}, {0, 7, 9}, {0, 8, 10},  {0, -1, 10}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetCalibMethodClass(c.flags, c.geometry), c.expected) << c.flags << " " << c.geometry;
  }
}

class ContinueTest : public ::testing::Test {
 protected:
  lw::SLWCalibDataList chain;

  lw::SLWCalibData* Add() {
    auto* r = new lw::SLWCalibData;
    chain.PushBack(r);
    return r;
  }
  lw::SLWCalibData* Compound(int32_t number, std::vector<int32_t> displays, uint16_t minute,
                             int32_t geometry = 2) {
    lw::SLWCalibData* r = Add();
    r->MethDesc.fExtCalib = lw::kExtCalibDisplayCompound;
    r->MethDesc.tCorrGeom = geometry;
    r->compoundID = number;
    r->CamInfo.resID = 0;
    r->tmCreated = {2026, 12, 2, 29, 10, minute, 0, 0};
    lw::SLWMask::Init(&r->PrjMask, 64, 32, 1, 1);
    testing::SetFloatImage(&r->CamBmp, 16, 8, 1);
    for (int32_t id : displays) {
      auto* n = new lw::SLWCalibDisplayNode;
      n->srcPrjInfo.resID = id;
      n->primColor[0] = 0.5f;
      r->ScatterCalib.PushBack(n);
    }
    return r;
  }
  lw::SLWCalibData* Single(int32_t display, const std::string& camera, int32_t w, int32_t h) {
    lw::SLWCalibData* r = Add();
    r->PrjInfo.resID = display;
    SetText(r->CamInfo.descStr, 128, camera);
    testing::SetFloatImage(&r->CamBmp, w, h, 1);
    testing::SetFloatImage(&r->PrjBmp, 8, 4, 4);
    lw::PlaneMat(&r->PrjBmp, 0).setTo(cv::Scalar(0.25, 0.75, 1.0));
    return r;
  }
};

TEST_F(ContinueTest, TakesTheCompoundOfTheWantedDisplaysOrTheNewest) {
  Compound(-1, {0, 1}, 50);  // withdrawn: never taken
  Compound(3, {0, 1}, 10);   // the wanted displays
  Compound(4, {2, 3}, 30);   // the newest
  Compound(5, {4}, 30);      // as new: the earlier one stays
  struct Case {
    std::vector<int32_t> preselected;
    int expected, error;
    int32_t position, compound;
  } cases[] = {{{1, -1, 0}, 1, 0, 1, 3}, {{}, 1, 0, 2, 4}, {{5, 6}, 0, 7, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    SLWContinueRequest request;
    request.preselected = c.preselected;
    uint32_t mode = 0;
    SLWContinuation continuation;
    int error = -1;
    EXPECT_EQ(SelectStoredCompound(&chain, request, &mode, &continuation, &error), c.expected);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(continuation.position, c.position);
    if (c.expected != 1) {
      // Nothing adopted: the front end follows and asks.
      EXPECT_EQ(mode, kModeFrontEndFollows | kModeInteractive);
      continue;
    }
    EXPECT_EQ(mode, 0u);  // a camera calibration keeps the mode
    const lw::SLWCalibData& own = continuation.compound;
    EXPECT_EQ(own.compoundID, c.compound);
    EXPECT_NE(own.MethDesc.fExtCalib & lw::kExtCalibCompoundMember, 0u);
    EXPECT_EQ(own.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound, 0u);
    EXPECT_EQ(own.MethDesc.iReserved1, 1);
    EXPECT_EQ(lw::SLWMask::HasBitmap(&own.PrjMask), 1);
    EXPECT_EQ(own.CamBmp.desc.Width, 16);
    EXPECT_EQ(continuation.displays.count, 2);
    EXPECT_FLOAT_EQ(continuation.displays.head->primColor[0], 0.5f);
  }
}

TEST_F(ContinueTest, ProcessTaskNeedsItsBlockAndModesFollowTheAdoptedMethod) {
  Compound(3, {0, 1}, 10, 5);
  SLWContinueRequest task;
  task.origin = 3;
  uint32_t mode = 0;
  SLWContinuation continuation;
  int error = -1;
  EXPECT_EQ(SelectStoredCompound(&chain, task, &mode, &continuation, &error), 0);
  EXPECT_EQ(error, 13);
  task.taskUsable = true;
  task.taskDisplays = {1, 0};
  mode = 0;
  EXPECT_EQ(SelectStoredCompound(&chain, task, &mode, &continuation, &error), 1);
  EXPECT_EQ(mode, kModeFrontEndFollows);
  // An interactive session keeps its bits.
  mode = kModeInteractiveFull;
  task.taskDisplays = {7};
  EXPECT_EQ(SelectStoredCompound(&chain, task, &mode, &continuation, &error), 0);
  EXPECT_EQ(error, 7);
  EXPECT_EQ(mode, kModeInteractiveFull);
}

TEST_F(ContinueTest, MatchesEarlierMapsOfTheStoredCameraAtItsSize) {
  Single(0, "Old camera", 64, 48);
  Single(1, "Old camera", 64, 48);
  const std::u16string current = u"New camera", stored = u"Old camera";
  std::vector<SLWReferenceTarget> targets(2);
  for (int32_t i = 0; i < 2; ++i) {
    targets[i].displayId = i;
    targets[i].cameraName = current.c_str();
  }
  EXPECT_EQ(MatchStoredDisplays(&chain, current.c_str(), stored.c_str(), 64, 48, &targets), 1);
  for (const SLWReferenceTarget& t : targets) {
    ASSERT_TRUE(t.hasReference);
    EXPECT_EQ(lw::SLWImage::PlaneCount(&t.referenceMap), 1);
    EXPECT_FLOAT_EQ(lw::PlaneMat(&t.referenceMap, 0).at<cv::Vec3f>(2, 3)[1], 0.75f);
  }
  // Another resolution, the same camera, or no sizes.
  EXPECT_EQ(MatchStoredDisplays(&chain, current.c_str(), stored.c_str(), 32, 24, &targets), 0);
  EXPECT_EQ(MatchStoredDisplays(&chain, stored.c_str(), stored.c_str(), 64, 48, &targets), 0);
  EXPECT_EQ(MatchStoredDisplays(&chain, current.c_str(), stored.c_str(), 0, 48, &targets), -1);
}

// A camera measurement stores its map as a displacement field (direction, length) over a
// coarse mapping: its homography, or its second mapping in plane 3. The earlier map is the
// positions the earlier camera saw, the coarse mapping with the whole displacement added; a
// pixel the field does not reach has none over the homography and the second mapping's own
// position over that mapping (as the display draws it).
TEST_F(ContinueTest, AnEarlierMapStoredAsADisplacementFieldGivesTheMeasuredPositions) {
  constexpr int32_t kW = 8, kH = 4;
  // Displacement 0.05 along (0.6, 0.8).
  constexpr float kDx = 0.03f, kDy = 0.04f;
  const auto coarse = [](int32_t x, int32_t y) {
    return cv::Vec2f(0.1f + 0.5f * x / kW, 0.2f + 0.25f * y / kH);
  };
  struct Row {
    const char* what;
    int32_t geometry;
    bool homography;
    bool secondMapping;
  };
  const Row kRows[] = {
      {"over the homography", 2, true, false},
      {"over the second mapping", 2, false, true},
      {"a plain map", 1, false, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    chain.Clear();
    lw::SLWCalibData* r = Single(0, "Old camera", 64, 48);
    r->MethDesc.tCorrGeom = row.geometry;
    cv::Mat field = lw::PlaneMat(&r->PrjBmp, 0);
    field.setTo(cv::Scalar(0.6, 0.8, 0.05));
    field.at<cv::Vec3f>(1, 2) = cv::Vec3f(0, 0, 0);
    lw::SLWImage::GetPlane(&r->PrjBmp, 3)->state = row.secondMapping ? 1 : 0;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const cv::Vec2f c = coarse(x, y);
        lw::PlaneMat(&r->PrjBmp, 3).at<cv::Vec3f>(y, x) = cv::Vec3f(c[0], c[1], 1.0f);
      }
    }
    if (row.homography) {
      r->LoD0Plane = lw::SLWHomography{1, kW, kH, 64, 48, {0.5f, 0, 0.1f, 0, 0.25f, 0.2f, 0, 0, 1}};
    }
    const std::u16string current = u"New camera", stored = u"Old camera";
    std::vector<SLWReferenceTarget> targets(1);
    targets[0].displayId = 0;
    targets[0].cameraName = current.c_str();
    ASSERT_EQ(MatchStoredDisplays(&chain, current.c_str(), stored.c_str(), 64, 48, &targets), 1);
    ASSERT_TRUE(targets[0].hasReference);
    const cv::Mat earlier = lw::PlaneMat(&targets[0].referenceMap, 0);
    ASSERT_EQ(earlier.rows, kH);
    ASSERT_EQ(earlier.cols, kW);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const cv::Vec3f p = earlier.at<cv::Vec3f>(y, x);
        if (row.geometry == 1) {
          EXPECT_EQ(p, field.at<cv::Vec3f>(y, x)) << x << "," << y << ": as it stands";
        } else if (x == 2 && y == 1 && row.homography) {
          EXPECT_FALSE(p[2] > 0.5f) << "no displacement there";
        } else {
          // The second mapping stands where the field has no displacement, as it is drawn.
          const bool moved = x != 2 || y != 1;
          const cv::Vec2f c = coarse(x, y);
          EXPECT_NEAR(p[0], c[0] + (moved ? kDx : 0.0f), 1e-5f) << x << "," << y;
          EXPECT_NEAR(p[1], c[1] + (moved ? kDy : 0.0f), 1e-5f) << x << "," << y;
          EXPECT_GT(p[2], 0.5f) << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
