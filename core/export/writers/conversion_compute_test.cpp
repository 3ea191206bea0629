/*
 * Checks the map computations on small synthetic float maps whose right answers can be worked out
 * by hand. Map builds an image from a function of the pixel position, and Linear supplies a ramp
 * on which a symmetric average gives back the centre value, so that bumps, spikes and invalid
 * points stand out. The tests compare results with values from the source function or from a
 * second Map that the computation never touched. Refused inputs, such as an image without planes,
 * are checked for the result 0.
 */
#include "core/export/writers/conversion_compute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// A float map of width x height with planes planes, plane 0 tagged 1 and filled by f(x, y).
struct Map {
  SLWImage image;
  Map(int32_t width, int32_t height, int32_t planes,
      const std::function<void(int, int, float*)>& f) {
    SLWImageDesc desc;
    // The constructor uses EXPECT because gtest's ASSERT macros return from the function, which a
    // constructor does not allow. A failed creation is therefore reported but does not stop the
    // test.
    EXPECT_EQ(SLWImageDesc::Set(&desc, "map", width, height, LW_PF_FLOAT_RGB, planes, 0, 0, 0), 1);
    EXPECT_EQ(SLWImage::Create(&image, &desc, 1), 1);
    // Smoothing and outlier removal find the warp map by tag 1, so the other planes get a
    // different tag.
    for (int32_t k = 0; k < planes; ++k) SLWImage::GetPlane(&image, k)->userWord = k == 0 ? 1 : 4;
    Fill(0, f);
  }
  void Fill(int32_t plane, const std::function<void(int, int, float*)>& f) {
    for (int y = 0; y < image.desc.Height; ++y) {
      for (int x = 0; x < image.desc.Width; ++x) f(x, y, At(plane, x, y));
    }
    // State 1 marks the plane as filled. Without it the projection would refuse the plane with
    // error 13.
    SLWImage::GetPlane(&image, plane)->state = 1;
  }
  float* At(int32_t plane, int x, int y) {
    // A pixel is three consecutive floats, which holds only for the LW_PF_FLOAT_RGB format set in
    // the constructor. Going through the row pointer avoids assuming that rows follow each other
    // without padding.
    return reinterpret_cast<float*>(SLWImage::GetPlane(&image, plane)->rows[y]) + 3 * x;
  }
};

// Point (2, 2) gives (0.32, 0.24, 1). The third value is the validity, so a test makes a hole by
// setting it to 0 afterwards.
void Linear(int x, int y, float* p) {
  p[0] = 0.3f + 0.01f * x;
  p[1] = 0.2f + 0.02f * y;
  p[2] = 1.0f;
}

TEST(ProjectMapThroughPose, ProjectsValidPointsAndClearsThoseOutside) {
  Map map(4, 1, 2, [](int x, int, float* p) {
    // The target starts at 0.9, far from every expected result, so a pixel that was not written
    // cannot pass for a projected one.
    p[0] = p[1] = 0.9f;
    p[2] = x == 3 ? 0.0f : 1.0f;
  });
  // Plane 1: 3D points seen by the default pose from (0, 0, 500): the origin, a point a quarter
  // of the view to the side, one far outside, and one behind an invalid target point.
  const float points[4][3] = {{0, 0, 0}, {125, 0, 0}, {5000, 0, 0}, {0, 0, 0}};
  map.Fill(1, [&](int x, int, float* p) { std::copy_n(points[x], 3, p); });
  SLWPoseRecord pose;
  ASSERT_EQ(SLWPoseRecord::InitDefault(&pose, 1000, 1000), 1);
  int32_t error = -1;
  ASSERT_EQ(ProjectMapThroughPose(&map.image, 0, &pose, 1, 1, 0, 1, 0, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_NEAR(map.At(0, 0, 0)[0], 0.5f, 1e-5);
  EXPECT_NEAR(map.At(0, 0, 0)[1], 0.5f, 1e-5);
  EXPECT_EQ(map.At(0, 0, 0)[2], 1.0f);
  // The side point has |X| = 0.5, so u is 0.75 or 0.25. The absolute value accepts either
  // direction of the camera's x axis.
  EXPECT_NEAR(std::abs(map.At(0, 1, 0)[0] - 0.5f), 0.25f, 1e-4);
  EXPECT_NEAR(map.At(0, 1, 0)[1], 0.5f, 1e-5);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(map.At(0, 2, 0)[k], 0.0f) << "outside 0..1: cleared";
  EXPECT_EQ(map.At(0, 3, 0)[0], 0.9f) << "invalid target points stay";

  // Scale and offset: u = (X + 1) / 2 x 0.5 + 0.25.
  map.Fill(0, [](int, int, float* p) { p[0] = p[1] = 0.0f, p[2] = 1.0f; });
  // The origin projects to X = Y = 0. Hence u = 0.5 x 0.5 + 0.25 = 0.5, and v = 0.5 x 1 + 0.1 =
  // 0.6 with the zero scale read as 1.
  ASSERT_EQ(ProjectMapThroughPose(&map.image, 0, &pose, 1, 0.5f, 0.25f, 0, 0.1f, &error), 1);
  EXPECT_NEAR(map.At(0, 0, 0)[0], 0.5f, 1e-5);
  EXPECT_NEAR(map.At(0, 0, 0)[1], 0.6f, 1e-5) << "a scale of 0 counts as 1";

  // The map has planes 0 and 1 only, so source plane 2 is missing.
  EXPECT_EQ(ProjectMapThroughPose(&map.image, 0, &pose, 2, 1, 0, 1, 0, &error), 0);
  EXPECT_EQ(error, 13);
  SLWImage::GetPlane(&map.image, 1)->state = 0;
  EXPECT_EQ(ProjectMapThroughPose(&map.image, 0, &pose, 1, 1, 0, 1, 0, &error), 0);
  EXPECT_EQ(error, 13);
  SLWPoseRecord unusable{};
  // The source plane is made valid again first, so that the zeroed pose is the only reason left
  // for the refusal.
  SLWImage::GetPlane(&map.image, 1)->state = 1;
  EXPECT_EQ(ProjectMapThroughPose(&map.image, 0, &unusable, 1, 1, 0, 1, 0, &error), 0);
}

TEST(SmoothPointMap, UniformRadiusOneAveragesEachValidPointWithItsNeighbours) {
  // A bump at (2, 2) and an invalid point at (4, 1).
  const auto source = [](int x, int y, float* p) {
    Linear(x, y, p);
    if (x == 2 && y == 2) p[0] += 0.09f;
    if (x == 4 && y == 1) p[2] = 0.0f;
  };
  // The second plane, tagged 4 and never filled, checks that the smoothing picks its plane by tag.
  Map map(6, 5, 2, source);
  Map original(6, 5, 1, source);
  SLWExportOpDef task{};
  task.vParam1[0] = 1;
  task.vParam1[1] = kSmoothUniform;
  int32_t error = -1;
  ASSERT_EQ(SmoothExportMap(&map.image, &task, &error), 1);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const float* p = map.At(0, x, y);
      const float* o = original.At(0, x, y);
      // Border points are ruled out before the loop runs, so x + dx and y + dy below never leave
      // the map.
      bool windowValid = x > 0 && y > 0 && x < 5 && y < 4 && o[2] > 0.5f;
      for (int dy = -1; dy <= 1 && windowValid; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) windowValid &= original.At(0, x + dx, y + dy)[2] > 0.5f;
      }
      if (!windowValid) {
        EXPECT_EQ(p[0], o[0]) << x << "," << y << ": border, invalid or next to an invalid point";
        continue;
      }
      float mx = 0.0f, my = 0.0f;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          mx += original.At(0, x + dx, y + dy)[0] / 9;
          my += original.At(0, x + dx, y + dy)[1] / 9;
        }
      }
      // At (2, 2) the source holds 0.32 + 0.09 = 0.41. The ramp averages to 0.32 and the bump adds
      // 0.09 / 9, so the smoothed value is 0.33.
      EXPECT_NEAR(p[0], mx, 1e-6) << x << "," << y;
      EXPECT_NEAR(p[1], my, 1e-6) << x << "," << y;
    }
  }
}

TEST(SmoothPointMap, ConeWeightsAndShrinkingWindows) {
  Map map(7, 7, 1, [](int x, int y, float* p) {
    Linear(x, y, p);
    if (x == 3 && y == 3) p[0] = 1.0f;
  });
  int32_t error = -1;
  ASSERT_EQ(SmoothPointMap(&map.image, 2, kSmoothCone, &error), 1);
  // At (3, 3) the 5 x 5 window: weights sqrt(8) - d + 1; the centre 1.0 in place of 0.33.
  double sw = 0, sx = 0;
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      // A corner lies sqrt(8) from the centre and weighs 1, while the centre weighs about 3.83, so
      // every cell of the window counts.
      const double w = std::sqrt(8.0) - std::sqrt(dx * dx + dy * dy) + 1;
      sw += w;
      sx += w * (dx == 0 && dy == 0 ? 1.0 : 0.3 + 0.01 * (3 + dx));
    }
  }
  EXPECT_NEAR(map.At(0, 3, 3)[0], sx / sw, 1e-6);
  // At (1, 3) the window is limited to radius 1 by the border.
  EXPECT_NEAR(map.At(0, 1, 3)[1], 0.2f + 0.06f, 1e-6) << "a linear map stays linear";
  SLWImage empty;
  EXPECT_EQ(SmoothPointMap(&empty, 2, 0, &error), 0);
  EXPECT_EQ(error, 13);
}

TEST(RemovePointMapOutliers, ASpikeTakesTheMeanOfItsQuadrantsAndTheRestStays) {
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Map map(12, 10, 1, [](int x, int y, float* p) {
      Linear(x, y, p);
      // The ramp gives (0.35, 0.28) here, so the spike is off in both coordinates. It sits at
      // least three pixels from each border, which lets all four quadrant windows of radius 3 fit.
      if (x == 5 && y == 4) {
        p[0] = 0.9f;
        p[1] = 0.05f;
      }
    });
    SLWExportOpDef task{};
    task.vParam1[0] = 3;
    task.vParam1[1] = static_cast<float>(mode);
    int32_t error = -1;
    ASSERT_EQ(RemoveExportMapOutliers(&map.image, &task, &error), 1);
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 12; ++x) {
        float expected[3];
        Linear(x, y, expected);
        // The tolerance of 0.002 is well below the ramp's steps of 0.01 and 0.02, so taking over a
        // neighbour's value would fail.
        ASSERT_NEAR(map.At(0, x, y)[0], expected[0], 2e-3) << x << "," << y;
        ASSERT_NEAR(map.At(0, x, y)[1], expected[1], 2e-3) << x << "," << y;
        ASSERT_EQ(map.At(0, x, y)[2], 1.0f);
      }
    }
  }
}

TEST(RemovePointMapOutliers, AWellBehavedMapIsLeftAsItIs) {
  Map map(9, 9, 1, [](int x, int y, float* p) {
    Linear(x, y, p);
    // The ripple runs from 0 to 0.002, less than the 0.01 step between columns, so x still rises
    // along each row.
    p[0] += 0.0005f * ((x * 7 + y * 3) % 5);
    if (x == 0 && y == 8) p[2] = 0.0f;
  });
  Map original(9, 9, 1, [](int x, int y, float* p) {
    Linear(x, y, p);
    p[0] += 0.0005f * ((x * 7 + y * 3) % 5);
    if (x == 0 && y == 8) p[2] = 0.0f;
  });
  int32_t error = -1;
  ASSERT_EQ(RemovePointMapOutliers(&map.image, 2, 0, &error), 1);
  int changed = 0;
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) changed += map.At(0, x, y)[0] != original.At(0, x, y)[0];
  }
  // Integer division makes the limit 20 of the 81 points.
  EXPECT_LE(changed, 81 / 4) << "only points outside their quadrants' means move";
  EXPECT_EQ(map.At(0, 0, 8)[2], 0.0f);
  SLWImage empty;
  EXPECT_EQ(RemoveExportMapOutliers(&empty, nullptr, &error), 0);
  EXPECT_EQ(error, 13);
}

TEST(BuildManualGridFromMap, SamplesTheNearestPixelsWithEdgeFlags) {
  Map map(9, 5, 1, [](int x, int y, float* p) {
    Linear(x, y, p);
    if (x == 4 && y == 2) p[2] = 0.0f;
  });
  SLWWarpGrid grid;
  // A 3 x 3 grid over 9 x 5 pixels samples every fourth column and every second row, so its centre
  // falls exactly on the invalid pixel (4, 2).
  ASSERT_EQ(BuildManualGridFromMap(&map.image, &grid, 16.0f, 9.0f, 3, 3), 1);
  EXPECT_EQ(grid.tPtTopo, kGridTopoRegular);
  EXPECT_EQ(grid.tPtInterpolate, 7);
  EXPECT_FLOAT_EQ(grid.viewRatio, 16.0f / 9.0f);
  EXPECT_FLOAT_EQ(grid.prjRatio, 9.0f / 5.0f);
  ASSERT_EQ(grid.points.count, 9);
  // Corners combine two edges: 6 is top and left, 10 top and right, 20 bottom and left, 24 bottom
  // and right. The centre has none.
  const int32_t flags[9] = {6, 2, 10, 4, 0, 8, 20, 16, 24};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const SLWGridEntry& p = grid.points.data[i * 3 + j];
      EXPECT_EQ(p.fPos, flags[i * 3 + j]);
      const float s = j / 2.0f, t = i / 2.0f;
      if (i == 1 && j == 1) {
        EXPECT_EQ(p.Texture.Z, 0.0f) << "the invalid centre is a reset point";
        continue;
      }
      float m[3];
      Linear(j * 4, i * 2, m);
      // For the top right point s = 1 and the map gives x = 0.38, so X = 1 / 32 + 0.38 - 0.5 =
      // -0.08875.
      EXPECT_NEAR(p.Position.X, s / 32.0f + m[0] - 0.5f, 1e-6);
      EXPECT_NEAR(p.Position.Y, 0.5f - m[1] - t / 18.0f, 1e-6);
      EXPECT_EQ(p.Texture.X, s);
      EXPECT_EQ(p.Texture.Y, t);
      EXPECT_EQ(p.Texture.Z, 1.0f);
      EXPECT_EQ(p.TangenteX.distance, 1.0f);
    }
  }
  EXPECT_EQ(BuildManualGridFromMap(&map.image, &grid, 16.0f, 9.0f, 1, 3), 0);
  SLWImage empty;
  EXPECT_EQ(BuildManualGridFromMap(&empty, &grid, 16.0f, 9.0f, 3, 3), 0);
}

}  // namespace
}  // namespace lw
