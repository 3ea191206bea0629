// Dense maps drawn on llvmpipe from scattered points: the interpolation inside the triangles,
// the edge-length rule, holes filled inside the hull, and the refusals.
#include "core/output/maps/dense_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/render_context_test_support.h"
#include "core/output/render/shader_set.h"
#include "core/output/warp/delaunay_triangulation.h"

namespace lw {
namespace {

constexpr int32_t kSize = 64;

// A float map of kSize x kSize pixels of the format.
struct Map {
  SLWImage image;
  explicit Map(int32_t format = LW_PF_FLOAT_RGB, int32_t w = kSize, int32_t h = kSize) {
    SLWImageDesc desc;
    EXPECT_EQ(SLWImageDesc::Set(&desc, nullptr, w, h, format, 1, 0, 0, 0), 1);
    EXPECT_EQ(SLWImage::Create(&image, &desc, 1), 1);
  }
  SLWImageBuffer* plane() { return SLWImage::GetFirstPlane(&image); }
  const SLWImageDesc* desc() const { return &image.desc; }
  float* At(int32_t x, int32_t y) {
    return reinterpret_cast<float*>(plane()->data + static_cast<size_t>(y) * image.desc.BytPerLn) +
           static_cast<size_t>(x) * image.desc.ChnPerPx;
  }
};

SLWGridEntry Point(float x, float y, float r, float g, float b) {
  SLWGridEntry e;
  InitGridEntry(&e);
  e.Position = {x, y, 0.0f};
  e.Texture = {r, g, b};
  return e;
}

class DenseMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(testing_support::CreateOffscreenContext(&context, 256, 256));
    const float background[4] = {0, 0, 0, 1};
    ASSERT_EQ(set.Build(&context, background), 1);
    points.Init();
  }
  void TearDown() override {
    points.Reserve(0, false);
    SLWShaderSet::ReleaseAll(&set);
    context.Release();
  }
  SLWDxRenderContext context;
  SLWShaderSet set;
  SLWGridEntryArray points;
};

TEST_F(DenseMapTest, ThreePointsFillTheUpperLeftHalf) {
  for (const SLWGridEntry& e : {Point(0, 0, 1, 0, 0), Point(1, 0, 0, 1, 0), Point(0, 1, 0, 0, 1)}) {
    points.PushBack(e);
  }
  Map map;
  ASSERT_EQ(RenderPointsToMap(&points, &context, map.plane(), map.desc(), &set, 0.0f), 3);
  for (int32_t y = 0; y < kSize; y += 3) {
    for (int32_t x = 0; x < kSize; x += 3) {
      // Pixel (x, y) stands at (x / W, y / H), where a kept pixel of a map was placed.
      const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
      const float* px = map.At(x, y);
      if (u + v < 1.0f - 2.0f / kSize) {
        // Barycentric: red at the origin, green along x, blue along y.
        EXPECT_NEAR(px[0], 1.0f - u - v, 1e-3f) << x << "," << y;
        EXPECT_NEAR(px[1], u, 1e-3f);
        EXPECT_NEAR(px[2], v, 1e-3f);
      } else if (u + v > 1.0f + 2.0f / kSize) {
        EXPECT_EQ(px[0] + px[1] + px[2], 0.0f) << x << "," << y;
      }
    }
  }
  // One channel takes the first value only.
  Map grey(LW_PF_FLOAT_GREY);
  ASSERT_EQ(RenderPointsToMap(&points, &context, grey.plane(), grey.desc(), &set, 0.0f), 3);
  EXPECT_NEAR(grey.At(0, 0)[0], 1.0f, 0.05f);
  EXPECT_EQ(grey.At(kSize - 1, kSize - 1)[0], 0.0f);
}

TEST_F(DenseMapTest, TrianglesWithALongEdgeAreDropped) {
  // A small triangle (edges 0.05, 0.05, 0.0707) near the origin and, far away, one whose
  // longest edge is 0.11.
  for (const SLWGridEntry& e :
       {Point(0.1f, 0.1f, 1, 1, 1), Point(0.15f, 0.1f, 1, 1, 1), Point(0.1f, 0.15f, 1, 1, 1),
        Point(0.6f, 0.6f, 1, 1, 1), Point(0.71f, 0.6f, 1, 1, 1), Point(0.6f, 0.66f, 1, 1, 1)}) {
    points.PushBack(e);
  }
  Map map;
  ASSERT_EQ(RenderPointsToMap(&points, &context, map.plane(), map.desc(), &set, 0.1f), 6);
  EXPECT_EQ(map.At(7, 7)[0], 1.0f);    // (0.117, 0.117): inside the small triangle
  EXPECT_EQ(map.At(40, 39)[0], 0.0f);  // inside the dropped one
  // Without the rule every triangle of the hull is drawn.
  ASSERT_EQ(RenderPointsToMap(&points, &context, map.plane(), map.desc(), &set, 0.0f), 6);
  EXPECT_EQ(map.At(40, 39)[0], 1.0f);
  EXPECT_EQ(map.At(25, 25)[0], 1.0f);  // between the two
}

TEST_F(DenseMapTest, HolesInsideTheHullAreFilled) {
  // Valid pixels (value x, y, 1) on a ring around a hole of -1, outside -1 as well.
  Map map;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) {
      const float dx = x - 32.0f, dy = y - 32.0f, r = std::sqrt(dx * dx + dy * dy);
      float* px = map.At(x, y);
      const bool valid = r >= 10.0f && r <= 20.0f;
      px[0] = valid ? x / 64.0f : -1.0f;
      px[1] = valid ? y / 64.0f : -1.0f;
      px[2] = valid ? 1.0f : -1.0f;
    }
  }
  const int kept = FillMapByTriangulation(&context, map.plane(), map.desc(), &set, 0, 0, 0, 0);
  ASSERT_GT(kept, 900);
  EXPECT_NEAR(map.At(32, 32)[0], 0.5f, 0.02f);  // the hole takes the plane the ring spans
  EXPECT_NEAR(map.At(32, 32)[1], 0.5f, 0.02f);
  EXPECT_NEAR(map.At(32, 32)[2], 1.0f, 1e-4f);
  EXPECT_EQ(map.At(2, 2)[2], 0.0f);  // outside the hull: black
  EXPECT_EQ(map.At(60, 32)[2], 0.0f);
  // Mode 1 keeps pixels whose third value is above 0.5, moved by the offsets.
  Map shifted;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) shifted.At(x, y)[2] = x < 32 ? 1.0f : 0.0f;
  }
  ASSERT_EQ(FillMapByTriangulation(&context, shifted.plane(), shifted.desc(), &set, 1, 0.5f, 0, 0),
            32 * 64);
  EXPECT_EQ(shifted.At(10, 30)[2], 0.0f);
  EXPECT_EQ(shifted.At(50, 30)[2], 1.0f);
}

TEST_F(DenseMapTest, EmptyListsAndRefusals) {
  Map map;
  map.At(5, 5)[0] = 7.0f;
  EXPECT_EQ(RenderPointsToMap(&points, &context, map.plane(), map.desc(), &set, 0.0f), 0);
  EXPECT_EQ(map.At(5, 5)[0], 0.0f) << "an empty list clears the map";
  // Points on one line give no triangle: cleared as well.
  for (int i = 0; i < 4; ++i) points.PushBack(Point(0.1f * i, 0.1f * i, 1, 1, 1));
  map.At(5, 5)[0] = 7.0f;
  EXPECT_EQ(RenderPointsToMap(&points, &context, map.plane(), map.desc(), &set, 0.0f), 0);
  EXPECT_EQ(map.At(5, 5)[0], 0.0f);
  // A descriptor that does not describe the buffer, or integer pixels: untouched.
  points.PushBack(Point(0.9f, 0.1f, 1, 1, 1));
  map.At(5, 5)[0] = 7.0f;
  SLWImageDesc wrong = *map.desc();
  wrong.Height += 1;
  EXPECT_EQ(RenderPointsToMap(&points, &context, map.plane(), &wrong, &set, 0.0f), 0);
  // A point that is no number.
  points.PushBack(Point(0.5f, 0.5f, NAN, 0, 0));
  EXPECT_EQ(RenderPointsToMap(&points, &context, map.plane(), map.desc(), &set, 0.0f), 0);
  EXPECT_EQ(map.At(5, 5)[0], 7.0f);
  points.count -= 1;
  Map bytes(LW_PF_BGRA32);
  EXPECT_EQ(RenderPointsToMap(&points, &context, bytes.plane(), bytes.desc(), &set, 0.0f), 0);
  EXPECT_EQ(FillMapByTriangulation(&context, map.plane(), map.desc(), &set, 2, 0, 0, 0), 0);
  EXPECT_EQ(map.At(5, 5)[0], 7.0f);
  // Fewer than three valid pixels.
  Map sparse;
  for (int32_t y = 0; y < kSize; ++y) {
    for (int32_t x = 0; x < kSize; ++x) sparse.At(x, y)[0] = -1.0f;
  }
  sparse.At(1, 1)[0] = sparse.At(1, 1)[1] = sparse.At(1, 1)[2] = 0.5f;
  EXPECT_EQ(FillMapByTriangulation(&context, sparse.plane(), sparse.desc(), &set, 0, 0, 0, 0), 0);
  EXPECT_EQ(sparse.At(1, 1)[0], 0.5f);
}

TEST(TriangulatePoints, CoversTheHullAndMergesRepeatedPoints) {
  double positions[] = {0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.5, 1, 1};  // the last repeats point 2
  SLWTriangulateIO io{};
  io.pointlist = positions;
  io.numberofpoints = 6;
  ASSERT_EQ(TriangulatePoints(&io), 1);
  EXPECT_EQ(io.numberoftriangles, 4);
  EXPECT_EQ(io.numberofcorners, 3);
  for (int32_t i = 0; i < io.numberoftriangles * 3; ++i) {
    EXPECT_GE(io.trianglelist[i], 0);
    EXPECT_LT(io.trianglelist[i], 5);
  }
  io.pointlist = nullptr;  // the caller's
  FreeTriangulateIO(&io);
  double line[] = {0, 0, 1, 1, 2, 2};
  io.pointlist = line;
  io.numberofpoints = 3;
  EXPECT_EQ(TriangulatePoints(&io), 0);
  double bad[] = {0, 0, 1, 0, NAN, 1};
  io.pointlist = bad;
  EXPECT_EQ(TriangulatePoints(&io), 0);
  EXPECT_EQ(io.trianglelist, nullptr);
}

}  // namespace
}  // namespace lw
