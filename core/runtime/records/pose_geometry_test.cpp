#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/runtime/base/d3d_matrix.h"
#include "core/runtime/records/pose_record.h"

namespace lw {
namespace {

// An eye at height 500 looking straight down, image x along +x, image up along +y.
SLWPoseRecord DownwardPose() {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1920, 1080);
  pose.bFixLookAt = 0;
  const double dir[4] = {0, 0, -1, 1};
  std::memcpy(pose.vViewDir, dir, sizeof(dir));
  return pose;
}

TEST(PoseGeometry, DefaultPoseAndLayout) {
  SLWPoseRecord pose;
  std::memset(&pose, 0x5a, sizeof(pose));
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 1920, 1080), 1);
  EXPECT_EQ(pose.vViewSize[1], 0.5625);
  EXPECT_EQ(pose.vEyePoint[2], 500.0);
  EXPECT_EQ(pose.bFixLookAt, 1);
  EXPECT_EQ(pose.bReadable, 0);
  EXPECT_EQ(sizeof(SLWUMA_PerspViewProjectPoseParam), 260u);
  SLWPoseRecord untouched = pose;
  EXPECT_EQ(SLWPoseRecord::InitDefault(&pose, 0, 1080), 0);
  EXPECT_EQ(std::memcmp(&pose, &untouched, sizeof(pose)), 0);
}

TEST(PoseGeometry, ValidityUsesSinglePrecisionThreshold) {
  SLWPoseRecord pose = DownwardPose();
  pose.vViewSize[0] = 1.0000000116860974e-7;  // the float 1e-7: not above it
  EXPECT_EQ(SLWPoseRecord::IsValid(&pose), 0);
  pose.vViewSize[0] = 1.00000002e-7;  // above the float 1e-7, still above the double 1e-7
  EXPECT_EQ(SLWPoseRecord::IsValid(&pose), 1);
}

TEST(PoseGeometry, ToLookAtScalesByEyeDistance) {
  struct Case {
    double eyeZ;
    double expectedZ;
  };
  for (const Case& c : {Case{0.0, 1000.0}, Case{0.5, 1.5}, Case{10.0, 20.0}}) {
    SLWPoseRecord pose = DownwardPose();
    pose.vEyePoint[2] = c.eyeZ;
    pose.vViewDir[2] = 1.0;
    ASSERT_EQ(SLWPoseRecord::ToLookAt(&pose, 1), 1);
    EXPECT_EQ(pose.bFixLookAt, 1);
    EXPECT_DOUBLE_EQ(pose.vViewDir[2], c.expectedZ) << "eye z " << c.eyeZ;
    EXPECT_EQ(pose.vViewDir[3], 1.0);
  }
  SLWPoseRecord pose = DownwardPose();
  ASSERT_EQ(SLWPoseRecord::ToLookAt(&pose, 0), 1);
  EXPECT_EQ(pose.vViewDir[2], 499.0);
}

TEST(PoseGeometry, FixUpVectorFallbackAndQuarterTurn) {
  SLWPoseRecord pose = DownwardPose();
  pose.vDevY[0] = 0, pose.vDevY[1] = 0, pose.vDevY[2] = 1;
  ASSERT_EQ(SLWPoseRecord::FixUpVector(&pose, 1), 1);
  EXPECT_DOUBLE_EQ(pose.vDevY[0], 1.0);
  EXPECT_DOUBLE_EQ(pose.vDevY[1], 0.0);
  EXPECT_DOUBLE_EQ(pose.vDevY[2], 0.0);
  EXPECT_NEAR(pose.vDevX[0], 0.0, 1e-15);
  EXPECT_NEAR(pose.vDevX[1], -1.0, 1e-15);
  EXPECT_NEAR(pose.vDevX[2], 0.0, 1e-15);

  // The other fallbacks, chosen by the largest components of the direction.
  struct Case {
    double d[3];
    double y[3];
  };
  const double r = 1 / std::sqrt(2.0);
  const double t = 1 / std::sqrt(10.0);
  for (const Case& c : {Case{{1, 2, 3}, {3 * t, 0, -t}}, Case{{1, 3, 2}, {3 * t, -t, 0}},
                        Case{{3, 0, 1}, {0, 1, 0}}, Case{{1, 1, 0}, {-r, r, 0}}}) {
    SLWPoseRecord p = DownwardPose();
    std::memcpy(p.vViewDir, c.d, sizeof(c.d));
    std::memcpy(p.vDevY, c.d, sizeof(c.d));
    ASSERT_EQ(SLWPoseRecord::FixUpVector(&p, 0), 1);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p.vDevY[i], c.y[i], 1e-12) << c.d[0] << c.d[1] << c.d[2];
  }
  SLWPoseRecord degenerate = DownwardPose();
  degenerate.vViewDir[2] = 0;
  EXPECT_EQ(SLWPoseRecord::FixUpVector(&degenerate, 1), 0);
}

TEST(PoseGeometry, ResolveLookAtRestoresOnFailure) {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 640, 480);
  const double eye[4] = {1, 2, 3, 1};
  std::memcpy(pose.vEyePoint, eye, sizeof(eye));
  std::memcpy(pose.vViewDir, eye, sizeof(eye));
  pose.vViewDir[3] = 7.0;
  SLWPoseRecord before = pose;
  EXPECT_EQ(SLWPoseRecord::ResolveLookAt(&pose), 0);
  EXPECT_EQ(std::memcmp(&pose, &before, sizeof(pose)), 0);

  SLWPoseRecord::InitDefault(&pose, 640, 480);
  ASSERT_EQ(SLWPoseRecord::ResolveLookAt(&pose), 1);
  EXPECT_EQ(pose.bFixLookAt, 0);
  EXPECT_DOUBLE_EQ(pose.vViewDir[2], -1.0);
  EXPECT_DOUBLE_EQ(pose.vDevY[1], 1.0);
  // x = y turned about the direction (0, 0, -1): (1, 0, 0).
  EXPECT_NEAR(pose.vDevX[0], 1.0, 1e-15);
  EXPECT_EQ(SLWPoseRecord::ResolveLookAt(&pose), 1);  // already direction form
}

TEST(PoseGeometry, ProjectionAndBackProjectionAreInverse) {
  SLWPoseRecord pose = DownwardPose();
  double pixel[2];
  ASSERT_EQ(SLWPoseRecord::ProjectToPixel(&pose, pixel, 0, 0, 499), 1);
  EXPECT_DOUBLE_EQ(pixel[0], 960.0);
  EXPECT_DOUBLE_EQ(pixel[1], 540.0);
  double ground[3];
  ASSERT_EQ(SLWPoseRecord::PixelToGround(&pose, ground, 960, 540), 1);
  EXPECT_DOUBLE_EQ(ground[0], 0.0);
  EXPECT_DOUBLE_EQ(ground[1], 0.0);
  const double points[2][2] = {{120.5, -33.0}, {-200.0, 80.0}};
  for (const auto& point : points) {
    ASSERT_EQ(SLWPoseRecord::ProjectToPixel(&pose, pixel, point[0], point[1], 0), 1);
    ASSERT_EQ(SLWPoseRecord::PixelToGround(&pose, ground, pixel[0], pixel[1]), 1);
    EXPECT_NEAR(ground[0], point[0], 1e-9);
    EXPECT_NEAR(ground[1], point[1], 1e-9);
    EXPECT_EQ(ground[2], 0.0);
  }
  // Up in the image is +y in space: a point at +y projects above the centre.
  ASSERT_EQ(SLWPoseRecord::ProjectToPixel(&pose, pixel, 0, 100, 0), 1);
  EXPECT_LT(pixel[1], 540.0);
  EXPECT_EQ(SLWPoseRecord::ProjectToPixel(&pose, pixel, 5, 5, 500), 0);  // in the eye's plane
  SLWPoseRecord lookAt;
  SLWPoseRecord::InitDefault(&lookAt, 1920, 1080);
  EXPECT_EQ(SLWPoseRecord::ProjectToPixel(&lookAt, pixel, 0, 0, 0), 0);
  EXPECT_EQ(SLWPoseRecord::PixelToGround(&lookAt, ground, 0, 0), 0);
  double plane[2];
  ASSERT_EQ(SLWPoseRecord::ProjectToViewPlane(&pose, plane, 0.5, 0, 499), 1);
  EXPECT_DOUBLE_EQ(plane[0], 0.5);
}

TEST(PoseGeometry, OpenAnglesAndSwap) {
  SLWPoseRecord pose = DownwardPose();
  pose.vViewSize[0] = 2.0;
  double angle = 0, ratio = 0;
  ASSERT_EQ(SLWPoseRecord::OpenAngleX(&pose, &ratio, &angle), 1);
  EXPECT_NEAR(angle, 90.0, 1e-12);
  EXPECT_DOUBLE_EQ(ratio, 2.0 / 0.5625);
  SLWPoseRecord original = pose;
  pose.vCenter[0] = 0.25;
  original.vCenter[0] = 0.25;
  ASSERT_EQ(SLWPoseRecord::SwapAxes(&pose), 1);
  EXPECT_EQ(pose.width, 1080.0);
  EXPECT_EQ(pose.vCenter[1], 0.25);
  ASSERT_EQ(SLWPoseRecord::SwapAxes(&pose), 1);
  EXPECT_EQ(std::memcmp(&pose, &original, sizeof(pose)), 0);
  pose.bValid = 0;
  EXPECT_EQ(SLWPoseRecord::OpenAngleX(&pose, &ratio, &angle), 0);
  EXPECT_EQ(angle, 0.0);
  EXPECT_EQ(ratio, 1.0);
  EXPECT_EQ(SLWPoseRecord::OpenAngleY(&pose, &angle), 0);
}

TEST(PoseGeometry, AnglesFollowLeftHandedRowVectorRotation) {
  SLWPoseRecord pose;
  std::memset(&pose, 0, sizeof(pose));
  pose.width = 1920, pose.height = 1080, pose.typ = 1, pose.bCalcParam = 1;
  pose.fovX = M_PI / 2, pose.fovRatio = 1.0;
  pose.vTranslation[0] = 4;
  pose.vRotation[1] = M_PI / 2;  // yaw
  ASSERT_EQ(DerivePoseFromAngles(&pose), 1);
  EXPECT_NEAR(pose.vViewDir[0], 1.0, 1e-7);
  EXPECT_NEAR(pose.vViewDir[2], 0.0, 1e-7);
  EXPECT_NEAR(pose.vDevX[2], -1.0, 1e-7);
  EXPECT_NEAR(pose.vDevY[1], -1.0, 1e-7);
  EXPECT_EQ(pose.vEyePoint[0], 4.0);
  EXPECT_NEAR(pose.vViewSize[0], 2.0, 1e-15);
  EXPECT_NEAR(pose.vViewSize[1], 1.125, 1e-15);
  EXPECT_EQ(pose.bValid, 1);
  EXPECT_EQ(pose.bFixLookAt, 0);
  SLWPoseRecord vector = pose;
  vector.typ = 0;
  const SLWPoseRecord before = vector;
  EXPECT_EQ(DerivePoseFromAngles(&vector), 0);
  EXPECT_EQ(std::memcmp(&vector, &before, sizeof(vector)), 0);

  // Pitch turns +z towards -y (row vectors: (0, 0, 1) * Rx = (0, -sin, cos)).
  const glm::dvec3 v =
      d3d::Vec3TransformCoord({0, 0, 1}, d3d::RotationYawPitchRoll(0, M_PI / 2, 0));
  EXPECT_NEAR(v.y, -1.0, 1e-15);
}

TEST(PoseGeometry, RotateAboutAxisQuarterTurn) {
  const double axis[3] = {0, 0, 2};  // not unit: k x p + (k . p) k
  const double point[4] = {1, 0, 1, 1};
  const double centre[3] = {0, 0, 0};
  double out[4];
  ASSERT_EQ(RotateAboutAxis(axis, out, point, centre, 1, 0), 1);
  EXPECT_NEAR(out[0], 0.0, 1e-12);
  EXPECT_NEAR(out[1], 2.0, 1e-12);
  EXPECT_NEAR(out[2], 4.0, 1e-12);
  EXPECT_EQ(out[3], 1.0);
  const double yAxis[3] = {0, 1, 0};  // d = 0: the turn about y is skipped
  ASSERT_EQ(RotateAboutAxis(yAxis, out, point, centre, 1, 0), 1);
  EXPECT_NEAR(out[0], 1.0, 1e-12);
  EXPECT_NEAR(out[2], -1.0, 1e-12);
  EXPECT_EQ(RotateAboutAxis(nullptr, out, point, centre, 1, 0), 0);
}

TEST(PoseGeometry, ExportedPoseAndRotationMatrices) {
  SLWPoseRecord pose = DownwardPose();
  pose.vTranslation[0] = 7;
  pose.vRotation[2] = M_PI / 2;
  pose.bRotMatrix = 1;
  pose.fovX = 3;
  SLWUMA_PerspViewProjectPoseParam exported;
  ASSERT_EQ(ExportPerspViewPose(&exported, &pose), 1);
  EXPECT_EQ(exported.vTranslation[0], 0.0);  // bCalcParam 0
  EXPECT_EQ(exported.bRotMatrix, 1);
  EXPECT_EQ(std::memcmp(&exported, &pose, 208), 0);
  SLWPoseRecord back;
  ASSERT_EQ(ImportPerspViewPose(&back, &exported), 1);
  EXPECT_EQ(back.fovX, 0.0);
  EXPECT_EQ(back.bRotMatrix, 0);
  EXPECT_EQ(std::memcmp(&back, &pose, 208), 0);
  pose.bCalcParam = 1;
  ASSERT_EQ(ExportPerspViewPose(&exported, &pose), 1);
  EXPECT_EQ(exported.vTranslation[0], 7.0);
  ASSERT_EQ(ImportPerspViewPose(&back, &exported), 1);
  EXPECT_EQ(back.vRotation[2], M_PI / 2);
  pose.vViewSize[0] = 0;
  ASSERT_EQ(ExportPerspViewPose(&exported, &pose), 1);
  EXPECT_EQ(exported.bValid, 0);
  EXPECT_EQ(exported.vEyePoint[2], 0.0);
  EXPECT_EQ(ExportPerspViewPose(nullptr, &pose), 0);
  ASSERT_EQ(ImportPerspViewPose(&back, nullptr), 1);
  EXPECT_EQ(back.bValid, 0);

  double m[9], inv[9];
  ASSERT_EQ(SLWPoseRecord::RotationMatrices(&pose, m, inv), 1);
  EXPECT_NEAR(m[1], -1.0, 1e-15);  // a quarter turn about z: rows (0, -1, 0), (1, 0, 0)
  EXPECT_NEAR(m[3], 1.0, 1e-15);
  EXPECT_NEAR(inv[1], 1.0, 1e-15);
  pose.bCalcParam = 0;
  EXPECT_EQ(SLWPoseRecord::RotationMatrices(&pose, m, inv), 0);
}

}  // namespace
}  // namespace lw
