// A content space's maps rendered through a real display output on the test's X server: the
// model's render map, a display's point map turned into model positions and texture
// coordinates, and the content space's inverse map.
#include "core/imaging/analysis/content_space_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/generated_meshes.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/image_job_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

// A 40 x 30 content space textured over a flat square of 200 units at z = 0, seen through the
// default pose of a 64 x 48 image (500 units across at the square): render-map pixel (x, y)
// looks at ((x / 64 - 0.5) 500, (0.5 - y / 48) 375).
struct Space {
  lw::SLWContentSpace space;
  Space() {
    lw::SLWContentSpaceHeader& h = space.header;
    h.width = 40;
    h.height = 30;
    h.kind = lw::kContentSpaceTexture;
    std::strcpy(h.name, "dome");
    EXPECT_EQ(lw::SLWPoseRecord::InitDefault(&h.modelPose, 64, 48), 1);
    const float rect[4] = {-100, 100, 100, -100};
    int err = -1;
    EXPECT_EQ(lw::BuildFlatGridMesh(&space.mesh, rect, 20, 20, &err), 1) << err;
    space.model.tForceCullMode = 1;
  }
};

// The world point a content-space position of the render map looks at.
float WorldX(float x) {
  return (x - 0.5f) * 500.0f;
}
float WorldY(float y) {
  return (0.5f - y) * 375.0f;
}

// Pixels of float maps by plane.
struct Map : output_testing::TestImage {
  using TestImage::TestImage;
  float* At(int32_t plane, int32_t x, int32_t y) { return TestImage::At<float>(x, y, plane); }
};

// A point map's positions: an even grid over first .. first + span, across and down alike.
struct GridPositions {
  int32_t w, h;
  float first, span;
  std::array<float, 2> operator()(int32_t x, int32_t y) const {
    return {first + span * x / (w - 1), first + span * y / (h - 1)};
  }
  // Planes 0 and 2 of map hold the positions, each valid (third value 1).
  void Fill(Map* map) const {
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        for (int32_t plane : {0, 2}) {
          float* p = map->At(plane, x, y);
          p[0] = (*this)(x, y)[0], p[1] = (*this)(x, y)[1], p[2] = 1.0f;
        }
      }
    }
  }
};

using ContentSpaceMapsTest = output_testing::ImageJobOutputTest;

TEST_F(ContentSpaceMapsTest, TheRenderMapHoldsTheModelsPositionsCoverageAndTextureCoordinates) {
  Space s;
  ASSERT_EQ(lw::RenderContentSpaceMap(output, &s.space), 1);
  lw::SLWImage& map = s.space.renderMap;
  ASSERT_EQ(map.desc.Width, 64);
  ASSERT_EQ(map.desc.Height, 48);
  ASSERT_EQ(map.desc.tImage, lw::LW_PF_FLOAT_RGBA);
  const auto at = [&](int32_t plane, int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&map, plane)->data +
                                          static_cast<size_t>(y) * map.desc.BytPerLn) +
           4 * x;
  };
  const float* centre = at(0, 32, 24);
  EXPECT_NEAR(centre[0], 0.0f, 0.05f);
  EXPECT_EQ(centre[3], 1.0f) << "covered";
  EXPECT_NEAR(at(1, 40, 12)[0], (WorldX(40 / 64.0f) + 100) / 200, 1e-3f);
  EXPECT_NEAR(at(1, 40, 12)[1], (100 - WorldY(12 / 48.0f)) / 200, 1e-3f);
  EXPECT_EQ(at(0, 2, 2)[3], 0.0f) << "off the model";
  EXPECT_EQ(at(1, 2, 2)[2], 0.0f);
  // Not a usable 3D content space: nothing sent.
  s.space.header.kind = lw::kContentSpacePose;
  EXPECT_EQ(lw::RenderContentSpaceMap(output, &s.space), 0);
  s.space.header.kind = lw::kContentSpaceTexture;
  EXPECT_EQ(lw::RenderContentSpaceMap(nullptr, &s.space), 0);
}

TEST_F(ContentSpaceMapsTest, APointMapBecomesModelPositionsTextureCoordinatesAndTheInverseMap) {
  Space s;
  // Plane 0: content-space positions over the middle of the view; plane 1 receives the model
  // positions, plane 2 is a second map of the same positions.
  constexpr int32_t kW = 20, kH = 10;
  Map points(kW, kH, lw::LW_PF_FLOAT_RGB, 3);
  const GridPositions position{kW, kH, 0.35f, 0.3f};
  position.Fill(&points);
  points.At(0, 3, 3)[2] = 0.5f;                           // exactly 0.5: not valid
  points.At(0, 4, 4)[0] = points.At(0, 4, 4)[1] = 0.02f;  // outside the model's coverage
  // Without a target only the model is rendered: the inverse map is not made.
  Map copy(kW, kH, lw::LW_PF_FLOAT_RGB, 3);
  ASSERT_TRUE(copy.image.CopyFrom(points.image));
  ASSERT_EQ(lw::ContentSpaceMapsFromPointMap(&copy.image, &s.space, 1, -1, nullptr, 0, output), 1);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&s.space.inverseMap), 0);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&s.space.renderMap), 2);
  Map inverse(40, 30, lw::LW_PF_FLOAT_RGB, 1);
  ASSERT_EQ(
      lw::ContentSpaceMapsFromPointMap(&points.image, &s.space, 1, 2, &inverse.image, 0, output),
      1);
  EXPECT_EQ(lw::SLWImage::PlaneCount(&s.space.inverseMap), 2) << "the second request drew it";
  double worstPosition = 0, worstTexture = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      if ((x == 3 && y == 3) || (x == 4 && y == 4)) continue;
      const float wx = WorldX(position(x, y)[0]), wy = WorldY(position(x, y)[1]);
      const float* model = points.At(1, x, y);
      const float* texture = points.At(0, x, y);
      worstPosition = std::max({worstPosition, std::fabs(double{model[0]} - wx),
                                std::fabs(double{model[1]} - wy), std::fabs(double{model[2]})});
      worstTexture = std::max({worstTexture, std::fabs(texture[0] - (wx + 100) / 200.0),
                               std::fabs(texture[1] - (100 - wy) / 200.0)});
      EXPECT_EQ(texture[0], points.At(2, x, y)[0]) << "the second map the same";
    }
  }
  EXPECT_LT(worstPosition, 0.1);
  EXPECT_LT(worstTexture, 1e-3);
  EXPECT_EQ(points.At(0, 3, 3)[0], position(3, 3)[0]) << "an invalid pixel is kept";
  EXPECT_EQ(points.At(1, 3, 3)[0], 0.0f);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(points.At(0, 4, 4)[c], 0.0f) << "not covered";
  EXPECT_EQ(lw::SLWImage::GetPlane(&points.image, 1)->state, 1);
  // The inverse map: each content-space pixel the display covers holds the display position.
  // Content pixel (20, 15) is texture (0.5, 0.5), the model's centre, seen at point-map
  // position x = 9.5 / 20 of the display's columns and y = 4.5 / 10 of its rows.
  const float* middle = inverse.At(0, 20, 15);
  EXPECT_EQ(middle[2], 1.0f);
  EXPECT_NEAR(middle[0], 9.5f / kW, 2e-3f);
  EXPECT_NEAR(middle[1], 4.5f / kH, 2e-3f);
  EXPECT_EQ(inverse.At(0, 1, 1)[2], 0.0f) << "outside what the display shows";
  EXPECT_EQ(lw::SLWImage::GetPlane(&inverse.image, 0)->state, 1);
  // Refused: a target not of the content space's size, a point map of two channels, position
  // plane 0 (it would overwrite the positions it is read at).
  Map small(20, 30, lw::LW_PF_FLOAT_RGB, 1);
  EXPECT_EQ(
      lw::ContentSpaceMapsFromPointMap(&points.image, &s.space, 1, -1, &small.image, 0, output), 0);
  Map two(kW, kH, lw::LW_PF_FLOAT_RGB, 1);
  two.image.desc.ChnPerPx = 2;
  EXPECT_EQ(lw::ContentSpaceMapsFromPointMap(&two.image, &s.space, -1, -1, nullptr, 0, output), 0);
  EXPECT_EQ(lw::ContentSpaceMapsFromPointMap(&points.image, &s.space, 0, -1, nullptr, 0, output),
            0);
}

TEST_F(ContentSpaceMapsTest, TheCameraTranslationGivesEachCameraPixelItsModelPointAndCoverage) {
  Space s;
  ASSERT_EQ(lw::ApplyCameraContentSpace(output, &s.space), 1);
  const lw::SLWImage& map = s.space.renderMap;
  const lw::SLWImage& mask = s.space.coverageMask;
  ASSERT_EQ(mask.desc.Width, 64);
  ASSERT_EQ(mask.desc.Height, 48);
  const auto texture = [&](int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&map, 1)->data +
                                          static_cast<size_t>(y) * map.desc.BytPerLn) +
           4 * x;
  };
  const auto covered = [&](int32_t x, int32_t y) {
    return lw::SLWImage::GetPlane(&mask, 0)->data[static_cast<size_t>(y) * mask.desc.BytPerLn + x];
  };
  // Every camera pixel well inside the square sees the texture coordinate of its world point.
  double worst = 0;
  int32_t compared = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const float wx = WorldX(x / 64.0f), wy = WorldY(y / 48.0f);
      if (std::fabs(wx) > 95 || std::fabs(wy) > 95) continue;
      EXPECT_EQ(covered(x, y), 255) << x << " " << y;
      worst = std::max({worst, std::fabs(texture(x, y)[0] - (wx + 100) / 200.0),
                        std::fabs(texture(x, y)[1] - (100 - wy) / 200.0)});
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
  EXPECT_LT(worst, 1e-3);
  EXPECT_EQ(covered(2, 2), 0) << "off the model";
  EXPECT_EQ(lw::ApplyCameraContentSpace(nullptr, &s.space), 0);
  s.space.header.kind = lw::kContentSpacePose;
  EXPECT_EQ(lw::ApplyCameraContentSpace(output, &s.space), 0);
}

TEST_F(ContentSpaceMapsTest, ADisplaysMapIsConvertedThroughItsContentRectangle) {
  Space s;
  // Plane 0: camera positions of the content rectangle's own 0..1; plane 2 the same (the
  // prediction of a second mapping); plane 3 receives the model positions.
  constexpr int32_t kW = 8, kH = 6;
  Map points(kW, kH, lw::LW_PF_FLOAT_RGB, 4);
  const GridPositions position{kW, kH, 0.1f, 0.8f};
  position.Fill(&points);
  const float rect[4] = {0.3f, 0.35f, 0.7f, 0.65f};  // left, top, right, bottom of the camera
  Map inverse(40, 30, lw::LW_PF_FLOAT_RGB, 1);
  ASSERT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, 2, 3, rect, output, &inverse.image),
            1);
  double worstTexture = 0, worstPosition = 0;
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const float cx = rect[0] + position(x, y)[0] * (rect[2] - rect[0]);
      const float cy = rect[1] + position(x, y)[1] * (rect[3] - rect[1]);
      const float wx = WorldX(cx), wy = WorldY(cy);
      for (int32_t plane : {0, 2}) {
        const float* t = points.At(plane, x, y);
        worstTexture = std::max({worstTexture, std::fabs(t[0] - (wx + 100) / 200.0),
                                 std::fabs(t[1] - (100 - wy) / 200.0)});
      }
      const float* model = points.At(3, x, y);
      worstPosition = std::max(
          {worstPosition, std::fabs(double{model[0]} - wx), std::fabs(double{model[1]} - wy)});
    }
  }
  EXPECT_LT(worstTexture, 1e-3);
  EXPECT_LT(worstPosition, 0.1);
  EXPECT_EQ(lw::SLWImage::GetPlane(&inverse.image, 0)->state, 1) << "the inverse map drawn";
  // Without a content rectangle the positions are the camera's own: (0.1, 0.1) lies off the
  // square and is cleared.
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      float* p = points.At(0, x, y);
      p[0] = position(x, y)[0], p[1] = position(x, y)[1], p[2] = 1.0f;
    }
  }
  ASSERT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, lw::kContentSpaceNoSecondPlane, -1,
                                      nullptr, output),
            1);
  for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(points.At(0, 0, 0)[c], 0.0f);
  EXPECT_NEAR(points.At(0, 4, 3)[0], (WorldX(position(4, 3)[0]) + 100) / 200, 1e-3);
  // Refused before anything changes: a mode naming plane 0, a plane the map lacks, no agent.
  const float before = points.At(0, 4, 3)[0];
  EXPECT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, 0, -1, rect, output), 0);
  EXPECT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, 7, -1, rect, output), 0);
  EXPECT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, 2, 9, rect, output), 0);
  EXPECT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, 2, 3, rect, nullptr), 0);
  Map small(20, 30, lw::LW_PF_FLOAT_RGB, 1);
  EXPECT_EQ(lw::ConvertToContentSpace(&points.image, &s.space, 2, 3, rect, output, &small.image),
            0);
  EXPECT_EQ(points.At(0, 4, 3)[0], before);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
