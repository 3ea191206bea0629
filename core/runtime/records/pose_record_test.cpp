// The pose record's default pose and its validity test.
#include "core/runtime/records/pose_record.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(PoseRecordTest, DefaultPoseLooksAtTheOriginAndIsValid) {
  SLWPoseRecord pose;
  pose.width = 3;
  EXPECT_EQ(SLWPoseRecord::InitDefault(&pose, 0, 480), 0);
  EXPECT_EQ(pose.width, 3) << "untouched";
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 640, 480), 1);
  EXPECT_EQ(pose.bValid, 1);
  EXPECT_EQ(pose.bFixLookAt, 1);
  EXPECT_EQ(pose.vEyePoint[2], 500.0);
  EXPECT_EQ(pose.vEyePoint[3], 1.0);
  EXPECT_EQ(pose.vViewDir[2], 0.0);
  EXPECT_EQ(pose.vDevX[0], 1.0);
  EXPECT_EQ(pose.vDevY[1], 1.0);
  EXPECT_EQ(pose.vViewSize[1], 0.75);
  EXPECT_EQ(pose.vCenter[0], 0.5);
  EXPECT_EQ(pose.bCalcParam, 0);
  EXPECT_EQ(SLWPoseRecord::IsValid(&pose), 1);
}

TEST(PoseRecordTest, IsValidNeedsTheFlagSizesAndAViewSizeAboveTheSinglePrecisionLimit) {
  SLWPoseRecord base;
  ASSERT_EQ(SLWPoseRecord::InitDefault(&base, 640, 480), 1);
  struct Case {
    const char* what;
    void (*change)(SLWPoseRecord&);
    bool valid;
  };
  const Case cases[] = {
      {"flag clear", [](SLWPoseRecord& p) { p.bValid = 0; }, false},
      {"width 0", [](SLWPoseRecord& p) { p.width = 0; }, false},
      {"height negative", [](SLWPoseRecord& p) { p.height = -1; }, false},
      {"view size x 0", [](SLWPoseRecord& p) { p.vViewSize[0] = 0; }, false},
      // 1e-7 as a double lies below the single-precision 1e-7, so it is still too small.
      {"view size y 1e-7", [](SLWPoseRecord& p) { p.vViewSize[1] = 1e-7; }, false},
      {"view size y -2e-7", [](SLWPoseRecord& p) { p.vViewSize[1] = -2e-7; }, true},
  };
  for (const Case& c : cases) {
    SLWPoseRecord pose = base;
    c.change(pose);
    EXPECT_EQ(SLWPoseRecord::IsValid(&pose) == 1, c.valid) << c.what;
  }
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// A direction-form pose 500 above (10, 20) looking straight down, image x along world x.
SLWPoseRecord DownwardPose() {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 640, 480);
  pose.bFixLookAt = 0;
  pose.vEyePoint[0] = 10.0;
  pose.vEyePoint[1] = 20.0;
  pose.vViewDir[0] = 0.0;
  pose.vViewDir[1] = 0.0;
  pose.vViewDir[2] = -1.0;
  return pose;
}

TEST(PoseRecordTest, PixelToGroundIntersectsTheViewingRayWithTheGroundPlane) {
  SLWPoseRecord pose = DownwardPose();
  double out[3] = {1.0, 1.0, 1.0};
  ASSERT_EQ(SLWPoseRecord::PixelToGround(&pose, out, 320.0, 240.0), 1);
  EXPECT_DOUBLE_EQ(out[0], 10.0);
  EXPECT_DOUBLE_EQ(out[1], 20.0);
  EXPECT_EQ(out[2], 0.0);
  ASSERT_EQ(SLWPoseRecord::PixelToGround(&pose, out, 640.0, 0.0), 1);
  EXPECT_DOUBLE_EQ(out[0], 10.0 + 0.5 * 500.0);
  EXPECT_DOUBLE_EQ(out[1], 20.0 + 0.375 * 500.0);

  // Look-at form, an unusable pose and a ray parallel to the plane are refused.
  SLWPoseRecord lookAt = pose;
  lookAt.bFixLookAt = 1;
  EXPECT_EQ(SLWPoseRecord::PixelToGround(&lookAt, out, 320.0, 240.0), 0);
  SLWPoseRecord invalid = pose;
  invalid.vViewSize[0] = 0.0;
  EXPECT_EQ(SLWPoseRecord::PixelToGround(&invalid, out, 320.0, 240.0), 0);
  SLWPoseRecord level = pose;
  level.vViewDir[1] = 1.0;
  level.vViewDir[2] = 0.0;
  EXPECT_EQ(SLWPoseRecord::PixelToGround(&level, out, 320.0, 240.0), 0);
  EXPECT_EQ(SLWPoseRecord::PixelToGround(nullptr, out, 0.0, 0.0), 0);
}

}  // namespace
}  // namespace lw
