#include "core/runtime/pose_view_matrices.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(PoseViewMatrices, LookAtAndOffCentreProjection) {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1000, 500);  // from (0, 0, 500) onto the origin
  pose.vCenter[0] = 0.25;
  float view[16], projection[16];
  ASSERT_EQ(PoseViewMatrices(&pose, view, projection, 0.0), 1);
  // Row vectors: the eye (0, 0, 500, 1) maps to the view-space origin, z axis towards the eye.
  EXPECT_FLOAT_EQ(view[0], 1.0f);
  EXPECT_FLOAT_EQ(view[10], 1.0f);
  EXPECT_FLOAT_EQ(view[14], -500.0f);
  // left -0.25, right 0.75, bottom -0.25, top 0.25, near 1, far 1e6.
  EXPECT_FLOAT_EQ(projection[0], 2.0f);
  EXPECT_FLOAT_EQ(projection[5], 4.0f);
  EXPECT_FLOAT_EQ(projection[8], 0.5f);
  EXPECT_FLOAT_EQ(projection[9], 0.0f);
  EXPECT_FLOAT_EQ(projection[10], static_cast<float>(1e6 / (1 - 1e6)));
  EXPECT_FLOAT_EQ(projection[11], -1.0f);
  ASSERT_EQ(PoseViewMatrices(&pose, view, projection, 100.0), 1);
  EXPECT_FLOAT_EQ(projection[14], static_cast<float>(100.0 / (1 - 100.0)));

  pose.bValid = 0;
  EXPECT_EQ(PoseViewMatrices(&pose, view, projection), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view[i], 0.0f) << i;
  EXPECT_EQ(projection[0], 0.0f);
}

}  // namespace
}  // namespace lw
