// The pose record's default pose and its validity test.
#include "core/runtime/pose_record.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(PoseRecordTest, DefaultPoseLooksAtTheOriginAndIsValid) {
  SLWPoseRecord pose;
  // This is the one field set before the call. Finding 3 in it afterwards shows that the size
  // check comes before the record is zeroed.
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
  // The base must itself be valid; otherwise the rows expecting a refusal would pass for the wrong
  // reason.
  ASSERT_EQ(SLWPoseRecord::InitDefault(&base, 640, 480), 1);
  struct Case {
    const char* what;
    void (*change)(SLWPoseRecord&);
    bool valid;
  };
  // Each row spoils or alters a single field, so the outcome can be put down to that field. The
  // last row shows that the magnitude counts and not the sign: -2e-7 is accepted.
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
    // A fresh copy per row keeps one row's change from reaching the next.
    SLWPoseRecord pose = base;
    c.change(pose);
    EXPECT_EQ(SLWPoseRecord::IsValid(&pose) == 1, c.valid) << c.what;
  }
}

}  // namespace
}  // namespace lw
