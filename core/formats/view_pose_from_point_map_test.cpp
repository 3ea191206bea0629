#include "core/formats/view_pose_from_point_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A point map of w x h pixels in one plane: position and validity per pixel (the validity in the
// third float of plane 1, which copies the positions otherwise).
struct Map {
  SLWImage image;
  Map(int32_t w, int32_t h, const std::function<void(int32_t, int32_t, float*)>& at) {
    SLWImageDesc desc;
    SLWImageDesc::Set(&desc, nullptr, w, h, LW_PF_FLOAT_RGB, 2, 0, 0, -1);
    SLWImage::Create(&image, &desc, 1);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        float* p = Pixel(0, x, y);
        at(x, y, p);
        float* v = Pixel(1, x, y);
        v[0] = v[1] = 0.0f;
        v[2] = 1.0f;
      }
    }
  }
  float* Pixel(int plane, int32_t x, int32_t y) {
    uint8_t* row = SLWImage::GetPlane(&image, plane)->data + size_t(y) * image.desc.BytPerLn;
    return reinterpret_cast<float*>(row) + 3 * x;
  }
  void Invalidate(int32_t x, int32_t y) { Pixel(1, x, y)[2] = 0.0f; }
};

TEST(ViewPoseFromPointMap, AFlatGridSeenFromAboveGivesTheNarrowestEnclosingView) {
  Map map(3, 3, [](int32_t x, int32_t y, float* p) {
    p[0] = float(x - 1);
    p[1] = float(y - 1);
    p[2] = 0.0f;
  });
  const float eye[] = {0, 0, 2};
  SLWPoseRecord pose;
  float lo[3], hi[3];
  ASSERT_EQ(EstimateViewPoseFromPointMap(1, &map.image, &pose, 0, eye, lo, hi), 1);
  EXPECT_EQ(lo[0], -1.0f);
  EXPECT_EQ(lo[1], -1.0f);
  EXPECT_EQ(hi[0], 1.0f);
  EXPECT_EQ(hi[2], 0.0f);
  EXPECT_NEAR(pose.vViewDir[2], -1.0, 1e-12);  // straight down
  EXPECT_NEAR(pose.vViewSize[0], 1.01, 1e-9);
  EXPECT_NEAR(pose.vViewSize[1], 1.01, 1e-9);
  EXPECT_DOUBLE_EQ(pose.width, 3.0);
  EXPECT_DOUBLE_EQ(pose.height, 3.0);
  EXPECT_EQ(pose.bValid, 1);
  EXPECT_EQ(pose.bReadable, 1);
  EXPECT_EQ(pose.bFixLookAt, 0);
  // The first row runs left to right along +x: the view's x axis is the world's.
  EXPECT_NEAR(pose.vDevX[0], 1.0, 1e-9);
  EXPECT_NEAR(pose.vDevY[1], -1.0, 1e-9);
}

// Every valid point lies inside the pose's view.
void ExpectSeesAll(const SLWPoseRecord& pose, Map& map, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float* p = map.Pixel(0, x, y);
      double q[3], dx = 0, dy = 0, dz = 0;
      for (int i = 0; i < 3; ++i) q[i] = p[i] - pose.vEyePoint[i];
      for (int i = 0; i < 3; ++i) {
        dx += q[i] * pose.vDevX[i];
        dy += q[i] * pose.vDevY[i];
        dz += q[i] * pose.vViewDir[i];
      }
      ASSERT_GT(dz, 0.0);
      EXPECT_LE(std::abs(dx / dz), pose.vViewSize[0] / 2) << x << "," << y;
      EXPECT_LE(std::abs(dy / dz), pose.vViewSize[1] / 2) << x << "," << y;
    }
  }
}

TEST(ViewPoseFromPointMap, AWallSeenObliquelyIsSeenWhole) {
  // A 4 m x 2 m wall in the plane x = 3, seen from off its centre.
  Map map(9, 5, [](int32_t x, int32_t y, float* p) {
    p[0] = 3.0f;
    p[1] = 0.5f * float(y);
    p[2] = -2.0f + 0.5f * float(x);
  });
  const float eye[] = {-1.0f, 0.3f, 1.5f};
  SLWPoseRecord pose;
  float lo[3], hi[3];
  ASSERT_EQ(EstimateViewPoseFromPointMap(1, &map.image, &pose, 0, eye, lo, hi), 1);
  EXPECT_EQ(lo[2], -2.0f);
  EXPECT_EQ(hi[2], 2.0f);
  EXPECT_EQ(hi[1], 2.0f);
  ExpectSeesAll(pose, map, 9, 5);
  // The rows run along the view's x axis.
  const double along = pose.vDevX[2];
  EXPECT_GT(along, 0.9);
}

TEST(ViewPoseFromPointMap, ATieBetweenBestRowAndColumnFollowsTheRow) {
  Map map(2, 2, [](int32_t x, int32_t y, float* p) {
    p[0] = float(x);
    p[1] = float(y);
    p[2] = 0.0f;
  });
  map.Invalidate(1, 1);  // row 0 and column 0 both hold two points
  const float eye[] = {0.3f, 0.4f, 3.0f};
  SLWPoseRecord pose;
  ASSERT_EQ(EstimateViewPoseFromPointMap(1, &map.image, &pose, 0, eye, nullptr, nullptr), 1);
  EXPECT_GT(pose.vDevX[0], 0.99);  // row 0 runs along +x
}

TEST(ViewPoseFromPointMap, WideOffAxisMapsAreClampedAndDegenerateOnesRefused) {
  Map wide(3, 1, [](int32_t x, int32_t, float* p) {
    p[0] = x == 1 ? 0.0f : (x == 0 ? -1000.0f : 1000.0f);
    p[1] = x == 1 ? 0.5f : 0.0f;
    p[2] = x == 1 ? -1.0f : -0.001f;
  });
  const float eye[] = {0, 0, 0};
  SLWPoseRecord pose;
  ASSERT_EQ(EstimateViewPoseFromPointMap(1, &wide.image, &pose, 0, eye, nullptr, nullptr), 1);
  EXPECT_EQ(pose.vViewSize[0], 230.0);
  EXPECT_NEAR(pose.vViewSize[1], 2.02 * 0.5, 1e-2);

  Map atEye(2, 2, [](int32_t, int32_t, float* p) { p[0] = p[1] = p[2] = 1.0f; });
  const float there[] = {1, 1, 1};
  float lo[3] = {5, 5, 5};
  EXPECT_EQ(EstimateViewPoseFromPointMap(1, &atEye.image, &pose, 0, there, lo, nullptr), 0);
  EXPECT_EQ(pose.bValid, 0);
  EXPECT_EQ(lo[0], 0.0f);

  Map nan(3, 1, [](int32_t x, int32_t, float* p) {
    p[0] = x == 0 ? std::numeric_limits<float>::quiet_NaN() : float(x);
    p[1] = 0.5f * float(x);
    p[2] = -1.0f;
  });
  ASSERT_EQ(EstimateViewPoseFromPointMap(1, &nan.image, &pose, 0, eye, lo, nullptr), 1);
  EXPECT_EQ(lo[0], 1.0f);  // the NaN point took no part

  EXPECT_EQ(EstimateViewPoseFromPointMap(5, &nan.image, &pose, 0, eye, nullptr, nullptr), 0);
  EXPECT_EQ(EstimateViewPoseFromPointMap(1, &nan.image, &pose, 0, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace lw
