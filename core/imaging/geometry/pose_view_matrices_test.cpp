/*
 * Compares matrices built from poses and model placements with numbers worked out by hand. The
 * projector tests start from one shared default pose and vary the centre, scene box, margins or
 * frustum size, so an expected element can be traced back to the frustum edges. The
 * view-projection product is judged by where it sends scene points instead of by its elements. The
 * placement tests go from Euler angles to a stored matrix and then to its transposed form.
 */
#include "core/imaging/geometry/pose_view_matrices.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lw {
namespace {

constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void ExpectMatrix(const float* m, const float* expected, float tolerance = 1e-6f) {
  // A tolerance of 0 demands equal values; the tests use it for identities, plain translations and
  // copied matrices, where no rounding is expected.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], tolerance) << "element " << i;
}

// (x, y, z, 1) * m, row vector from the left.
void Transform(const float* m, const float* p, float* out) {
  for (int c = 0; c < 4; ++c) {
    // The point's fourth component is 1, so the fourth row is added whole. The result is
    // homogeneous: x and y must be divided by out[3] to give a position.
    out[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
  }
}

SLWPoseRecord DefaultPose() {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1000, 500);  // from (0, 0, 500) onto the origin, view 1 x 0.5
  return pose;
}

TEST(PoseToViewAndProjection, LookAtAndOffCentreProjection) {
  SLWPoseRecord pose = DefaultPose();
  // Moving the principal point shifts both side edges of the 1-wide frustum: -0.5 + 0.25 and 0.5 +
  // 0.25.
  pose.vCenter[0] = 0.25;
  float view[16], projection[16];
  ASSERT_EQ(PoseToViewAndProjection(nullptr, &pose, projection, view, nullptr), 1);
  // The eye maps to the view-space origin, the view axis is -z.
  const float expectedView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -500, 1};
  ExpectMatrix(view, expectedView);
  // left -0.25, right 0.75, bottom -0.25, top 0.25, near 1, far 1e6.
  const float far = 1e6f, q = far / (1.0f - far);
  // Width 1 gives 2 / 1, height 0.5 gives 2 / 0.5 = 4, and the shift gives (0.75 - 0.25) / 1 = 0.5
  // in the third row. With near 1, near x q is q itself, so the same number stands in elements 10
  // and 14.
  const float expectedProjection[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0.5f, 0, q, -1, 0, 0, q, 0};
  ExpectMatrix(projection, expectedProjection);
}

TEST(PoseToViewAndProjection, FarPlaneFromSceneBox) {
  SLWPoseRecord pose = DefaultPose();
  float projection[16];
  struct Case {
    SLWBounds3D box;
    float far;
  };
  // A box reads valid flag, then minimum and maximum of x, y and z. Distances count from the eye
  // at (0, 0, 500).
  const Case cases[] = {
      {{0, -1, 1, -1, 1, -1, 1}, 1e6f},            // box not valid
      {{1, 0, 0, 0, 0, 499.5f, 499.5f}, 1e6f},     // farthest corner 0.5 away: 0.505 is not > 1
      {{1, -3, 3, 0, 4, 500, 500}, 5.0f * 1.01f},  // farthest corner (+-3, 4, 500): 5 away
      {{1, 0, 0, 0, 0, -100, 0}, 600.0f * 1.01f},  // behind the target
  };
  for (const Case& c : cases) {
    ASSERT_EQ(PoseToViewAndProjection(&c.box, &pose, projection, nullptr, nullptr), 1);
    // Far 5.05 gives 5.05 / -4.05 = -1.247, far 606 gives -1.00165 and far 1,000,000 gives
    // -1.000001, so the tolerances still tell the cases apart.
    EXPECT_NEAR(projection[10], c.far / (1.0f - c.far), 1e-5f) << c.far;
    EXPECT_NEAR(projection[14], c.far / (1.0f - c.far), 1e-3f) << c.far;
  }
}

TEST(PoseToViewAndProjection, MarginsWidenTheirSides) {
  SLWPoseRecord pose = DefaultPose();            // w 1, h 0.5 over 1000 x 500 pixels: 0.001 a pixel
  const float margins[4] = {100, 1e-8f, 0, 50};  // left 0.1, top unchanged, bottom 0.05
  float projection[16];
  ASSERT_EQ(PoseToViewAndProjection(nullptr, &pose, projection, nullptr, margins), 1);
  // l = -0.6, r = 0.5, b = -0.3, t = 0.25.
  EXPECT_NEAR(projection[0], 2.0f / 1.1f, 1e-6f);
  // (l + r) / (r - l): widening the left side alone moves the frustum's middle off the axis.
  EXPECT_NEAR(projection[8], -0.1f / 1.1f, 1e-6f);
  EXPECT_NEAR(projection[5], 2.0f / 0.55f, 1e-5f);
  EXPECT_NEAR(projection[9], -0.05f / 0.55f, 1e-6f);
}

TEST(PoseToViewAndProjection, UnusablePosesGiveIdentities) {
  SLWPoseRecord pose = DefaultPose();
  pose.vViewSize[0] = 1e-8;
  // Zeroed first, so an identity found afterwards must have been written by the failing call.
  float view[16] = {}, projection[16] = {}, product[16] = {};
  EXPECT_EQ(PoseToViewAndProjection(nullptr, &pose, projection, view, nullptr), 0);
  ExpectMatrix(view, kIdentity, 0.0f);
  ExpectMatrix(projection, kIdentity, 0.0f);
  EXPECT_EQ(PoseToViewProjMatrix(product, &pose), 0);
  ExpectMatrix(product, kIdentity, 0.0f);
  EXPECT_EQ(PoseToViewProjMatrix(product, nullptr), 0);
}

TEST(PoseToViewProjMatrix, MapsScenePointsToClipSpace) {
  SLWPoseRecord pose = DefaultPose();  // centred frustum 1 x 0.5 at distance 1
  float m[16];
  ASSERT_EQ(PoseToViewProjMatrix(m, &pose), 1);
  const float points[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, -50, 0}};
  const float expected[3][2] = {{0, 0}, {0.4f, 0}, {0, -0.4f}};  // 2 x 100 / 500, 4 x -50 / 500
  for (int i = 0; i < 3; ++i) {
    float clip[4];
    Transform(m, points[i], clip);
    // The projection's -1 turns the view-space depth of -500 into a positive w, the distance along
    // the view axis.
    EXPECT_NEAR(clip[3], 500.0f, 1e-3f);
    EXPECT_NEAR(clip[0] / clip[3], expected[i][0], 1e-6f) << i;
    EXPECT_NEAR(clip[1] / clip[3], expected[i][1], 1e-6f) << i;
  }
}

TEST(EulerPoseToMatrix, YawAboutYAndTranslationRow) {
  float m[16];
  const float yaw[3] = {0, 90, 0};
  ASSERT_EQ(EulerPoseToMatrix(yaw, m, nullptr), 1);
  // Left-handed yaw by 90 degrees: x goes to -z, z to x.
  const float expectedYaw[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
  // Row i holds the image of axis i, because row vectors are multiplied from the left.
  ExpectMatrix(m, expectedYaw);

  // The yaw of 1e-8 counts as no rotation, so the upper rows must be the exact identity.
  const float zero[3] = {0, 1e-8f, 0}, translation[3] = {1, 2, 3};
  ASSERT_EQ(EulerPoseToMatrix(zero, m, translation), 1);
  const float expectedMove[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  ExpectMatrix(m, expectedMove, 0.0f);

  const float tiny[3] = {1e-8f, 0, 0};
  ASSERT_EQ(EulerPoseToMatrix(zero, m, tiny), 1);
  ExpectMatrix(m, kIdentity, 0.0f);

  // Pitch 90 about x: y goes to z.
  const float pitch[3] = {90, 0, 0};
  ASSERT_EQ(EulerPoseToMatrix(pitch, m, nullptr), 1);
  const float expectedPitch[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
  ExpectMatrix(m, expectedPitch);
}

TEST(PoseToMatrix, EulerMatrixAndTransposedForms) {
  float m[16];
  ASSERT_EQ(PoseToMatrix(m, nullptr), 1);
  ExpectMatrix(m, kIdentity, 0.0f);

  // Zero-initialised, so bUseMatrix is 0 and the Euler path is taken first.
  SLWModelPlacement pose{};
  pose.basePoint[0] = 4;
  pose.rotation[2] = 90;  // roll: x goes to y
  ASSERT_EQ(PoseToMatrix(m, &pose), 1);
  const float expectedRoll[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 4, 0, 0, 1};
  ExpectMatrix(m, expectedRoll);

  pose.bUseMatrix = 1;
  // Element i holds i, so a value in the result names the place it came from. The base point and
  // roll set above are still present and must not show.
  for (int i = 0; i < 16; ++i) pose.matrix[i] = static_cast<float>(i);
  ASSERT_EQ(PoseToMatrix(m, &pose), 1);
  ExpectMatrix(m, pose.matrix, 0.0f);
  pose.fCreateMesh = 0x80;
  ASSERT_EQ(PoseToMatrix(m, &pose), 1);
  // Row 0, column 1 now takes row 1, column 0 of the stored matrix, which is element 4.
  EXPECT_EQ(m[1], 4.0f);
  EXPECT_EQ(m[4], 1.0f);
  EXPECT_EQ(m[12], 3.0f);
}

}  // namespace
}  // namespace lw
