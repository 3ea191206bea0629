// GPU image jobs sent to a display output on the test's X server as message 32 from the test's
// thread: dense maps from points, the homography's coordinate map, a warp grid's map and mask,
// an image warped through a grid against cv::remap, and the refusals that leave the plane as it
// was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/imaging/geometry/homography.h"
#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/render/dx_render_context.h"
#include "core/output/render/image_job_test_support.h"
#include "core/output/render/image_jobs.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/output/warp/curved_screen_map.h"

namespace LWRunTimeEnvironement {
namespace {

using Image = output_testing::TestImage;

lw::SLWMapRenderRequest Job(int32_t kind, Image* image, const void* object) {
  lw::SLWMapRenderRequest job;
  job.kind = kind;
  job.image = &image->image;
  job.object = object;
  return job;
}

// A BGRA picture: blue along x, green along y, red a sine of x with the given period.
cv::Mat Gradient(int32_t w, int32_t h, double period) {
  cv::Mat source(h, w, CV_8UC4);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      source.at<cv::Vec4b>(y, x) = {static_cast<uint8_t>(x * 255 / w),
                                    static_cast<uint8_t>(y * 255 / h),
                                    static_cast<uint8_t>(128 + 100 * std::sin(x / period)), 255};
    }
  }
  return source;
}

class DxDisplayImageJobsTest : public output_testing::ImageJobOutputTest {
 protected:
  int32_t Run(lw::SLWMapRenderRequest* job) { return Send(output, kAgentMsgImageJob, job); }
};

TEST_F(DxDisplayImageJobsTest, PointsAndHolesBecomeDenseMaps) {
  lw::SLWGridEntryArray points;
  points.Init();
  for (const auto& p : {std::array<float, 5>{0, 0, 1, 0, 0}, std::array<float, 5>{1, 0, 0, 1, 0},
                        std::array<float, 5>{0, 1, 0, 0, 1}}) {
    lw::SLWGridEntry e;
    lw::InitGridEntry(&e);
    e.Position = {p[0], p[1], 0.0f};
    e.Texture = {p[2], p[3], p[4]};
    points.PushBack(e);
  }
  Image map(32, 32, lw::LW_PF_FLOAT_RGB);
  lw::SLWMapRenderRequest job = Job(lw::kImageJobRenderPoints, &map, &points);
  ASSERT_EQ(Run(&job), 1);
  EXPECT_EQ(map.plane()->state, 1);
  EXPECT_NEAR(map.At<float>(8, 4)[1], 8.0f / 32, 1e-3f);  // green grows along x
  EXPECT_NEAR(map.At<float>(8, 4)[2], 4.0f / 32, 1e-3f);
  EXPECT_EQ(map.At<float>(30, 30)[0], 0.0f);  // the lower-right half stays black
  // Kind 3 fills the holes of the map it was given (here: everything but the drawn triangle's
  // valid pixels is -1) inside their hull.
  for (int32_t y = 0; y < 32; ++y) {
    for (int32_t x = 0; x < 32; ++x) {
      if (x + y >= 31 || (x % 4 != 0 && y % 4 != 0)) std::fill_n(map.At<float>(x, y), 3, -1.0f);
    }
  }
  map.plane()->state = 0;
  job.kind = lw::kImageJobCompleteMap;
  ASSERT_EQ(Run(&job), 1);
  EXPECT_EQ(map.plane()->state, 1);
  EXPECT_NEAR(map.At<float>(9, 5)[1], 9.0f / 32, 2e-3f);  // a filled hole
  EXPECT_EQ(map.At<float>(30, 30)[0], 0.0f);
  points.Reserve(0, false);
}

TEST_F(DxDisplayImageJobsTest, TheHomographyMapFollowsMapPoint) {
  lw::SLWHomography h{};
  h.bFilled = 1;
  const float m[9] = {0.9f, 0.05f, 0.02f, -0.03f, 1.1f, 0.01f, 0.05f, -0.02f, 1.0f};
  std::memcpy(h.HomoMat3x3, m, sizeof m);
  Image map(64, 48, lw::LW_PF_FLOAT_RGB);
  lw::SLWMapRenderRequest job = Job(lw::kImageJobHomographyMap, &map, &h);
  ASSERT_EQ(Run(&job), 1);
  // At the mesh's vertices (one cell per 32 pixels) the map is the homography's within 1e-4;
  // inside the cells it is interpolated linearly.
  double atVertices = 0, inside = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      // Pixel (x, y) is sampled at the unit-square point (x / W, y / H).
      const float in[3] = {x / 64.0f, y / 48.0f, 1.0f};
      float out[3];
      ASSERT_EQ(lw::SLWHomography::MapPoint(&h, in, out), 1);
      const double e = std::max(std::fabs(double{map.At<float>(x, y)[0]} - out[0]),
                                std::fabs(double{map.At<float>(x, y)[1]} - out[1]));
      (x % 32 == 0 && y % 48 == 0 ? atVertices : inside) =
          std::max(x % 32 == 0 && y % 48 == 0 ? atVertices : inside, e);
    }
  }
  EXPECT_LT(atVertices, 1e-4);
  EXPECT_LT(inside, 1e-2);
  // Another channel count is refused, the plane left as it was.
  Image grey(64, 48, lw::LW_PF_FLOAT_GREY);
  lw::SLWMapRenderRequest refused = Job(lw::kImageJobHomographyMap, &grey, &h);
  EXPECT_EQ(Run(&refused), 0);
  EXPECT_EQ(grey.plane()->state, 0);
}

// Triangles (three corners each: x, y, z, u, v, w) as one indexed part of a mesh.
void AddPart(lw::SLWModelMesh* mesh, std::initializer_list<std::array<float, 6>> corners,
             const float* matrix = nullptr) {
  lw::SLWModelMeshPart part;
  part.firstVertex = mesh->vertices.count;
  part.vertexCount = static_cast<int32_t>(corners.size());
  part.firstIndex = mesh->indices.count;
  part.indexCount = part.vertexCount;
  if (matrix != nullptr) std::copy(matrix, matrix + 16, part.matrix);
  for (const auto& c : corners) {
    ASSERT_EQ(mesh->vertices.PushBack({c[0], c[1], c[2], c[3], c[4], c[5]}), 1);
    ASSERT_EQ(mesh->indices.PushBack(mesh->vertices.count - 1), 1);
  }
  ASSERT_EQ(mesh->parts.PushBack(part), 1);
}

// A square of half-side half at depth z as two triangles, textured 0..1 (v down with vDown) and
// texture w.
void AddSquare(lw::SLWModelMesh* mesh, float half, float z, float w, bool vDown) {
  const float v0 = vDown ? 1.0f : 0.0f, v1 = 1.0f - v0;
  const std::array<float, 6> a{-half, -half, z, 0, v0, w}, b{half, -half, z, 1, v0, w},
      c{half, half, z, 1, v1, w}, d{-half, half, z, 0, v1, w};
  AddPart(mesh, {a, b, c, a, c, d});
}

// Model positions seen through a pose: 500 units in front of the origin, 500 across at that
// distance, so that pixel (x, y) of a 64 x 48 map looks at (x / 64 - 0.5, 0.5 - y / 48 * 0.75)
// times 500.
struct ModelView {
  lw::SLWPoseRecord pose{};
  ModelView() { EXPECT_EQ(lw::SLWPoseRecord::InitDefault(&pose, 64, 48), 1); }
  static float X(int32_t x) { return (x / 64.0f - 0.5f) * 500.0f; }
  static float Y(int32_t y) { return (0.5f - y / 48.0f) * 375.0f; }
};

TEST_F(DxDisplayImageJobsTest, AModelsPositionsAndTextureCoordinatesThroughItsPose) {
  // A square of 200 units at z = 0 textured 0..1, and in front of it (drawn first) a smaller
  // one at z = 100 whose texture w is 2.
  lw::SLWModelMesh mesh;
  AddSquare(&mesh, 30, 100, 2, false);
  AddSquare(&mesh, 100, 0, 1, true);
  ModelView view;
  lw::SLWImage image;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, nullptr, 64, 48, lw::LW_PF_FLOAT_RGBA, 2, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  lw::SLWMapRenderRequest job;
  job.kind = lw::kImageJobModelMaps;
  job.params[0] = 1.0f;  // no culling
  job.params[1] = 1.0f;
  job.image = &image;
  job.plane = 0;
  job.secondPlane = 1;
  job.object = &mesh;
  job.extra = &view.pose;
  ASSERT_EQ(Run(&job), 1);
  lw::SLWImageBuffer* positions = lw::SLWImage::GetPlane(&image, 0);
  lw::SLWImageBuffer* coordinates = lw::SLWImage::GetPlane(&image, 1);
  EXPECT_EQ(positions->state, 1);
  EXPECT_EQ(coordinates->state, 1);
  const auto at = [&](lw::SLWImageBuffer* plane, int32_t x, int32_t y) {
    return reinterpret_cast<const float*>(plane->data + static_cast<size_t>(y) * desc.BytPerLn) +
           4 * x;
  };
  double worstPosition = 0, worstTexture = 0;
  int32_t covered = 0, near = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const float* p = at(positions, x, y);
      const float* t = at(coordinates, x, y);
      const float wx = ModelView::X(x), wy = ModelView::Y(y);
      const float edge = std::max(std::fabs(wx), std::fabs(wy));
      if (edge > 104.0f) {  // off the model: 0 in every channel
        ASSERT_EQ(p[3] + t[3] + t[2], 0.0f) << x << "," << y;
        continue;
      }
      if (edge < 96.0f) {
        ASSERT_EQ(p[3], 1.0f) << x << "," << y;
        ++covered;
      }
      const float innerEdge = std::max(std::fabs(wx), std::fabs(wy)) * 0.8f;  // at z = 100
      if (innerEdge < 26.0f) {
        ++near;  // the front square hides the back one, though it was drawn first
        EXPECT_NEAR(p[2], 100.0f, 1e-3f);
        EXPECT_EQ(t[2], 2.0f);
        worstPosition = std::max(worstPosition, std::fabs(p[0] - wx * 0.8));
      } else if (innerEdge > 34.0f && edge < 96.0f) {
        worstPosition = std::max({worstPosition, std::fabs(double{p[0]} - wx),
                                  std::fabs(double{p[1]} - wy), std::fabs(double{p[2]})});
        worstTexture = std::max({worstTexture, std::fabs(t[0] - (wx + 100) / 200.0),
                                 std::fabs(t[1] - (100 - wy) / 200.0)});
        EXPECT_EQ(t[2], 1.0f);
        EXPECT_EQ(t[3], 1.0f);
      }
    }
  }
  EXPECT_GT(covered, 500);
  EXPECT_GT(near, 40);
  EXPECT_LT(worstPosition, 0.05);
  EXPECT_LT(worstTexture, 1e-3);
  // Without a pose the unit square around the origin fills the map (y up).
  lw::SLWModelMesh square;
  AddSquare(&square, 0.5f, 0, 1, false);
  job.object = &square;
  job.extra = nullptr;
  ASSERT_EQ(Run(&job), 1);
  EXPECT_EQ(at(coordinates, 0, 0)[2], 1.0f);
  EXPECT_EQ(at(coordinates, 63, 47)[2], 1.0f);
  EXPECT_NEAR(at(positions, 0, 0)[1], 0.5f, 1e-3f) << "row 0 is the top";
  EXPECT_NEAR(at(positions, 32, 24)[0], 0.0f, 1e-3f);
  EXPECT_NEAR(at(coordinates, 16, 12)[0], 0.25f, 1e-3f);
}

TEST_F(DxDisplayImageJobsTest, TheModelJobsMarginsWidenTheViewAroundThePose) {
  // The pose's 64 x 48 view drawn into a target with 3 columns on the left, 2 rows on top, 5
  // columns on the right and 4 rows below: the pose's pixel (x, y) is the target's (x + 3,
  // y + 2), and the margins show the model beyond the view's edges.
  lw::SLWModelMesh mesh;
  AddSquare(&mesh, 400, 0, 1, true);
  ModelView view;
  Image plain(64, 48, lw::LW_PF_FLOAT_RGBA);
  Image wide(64 + 3 + 5, 48 + 2 + 4, lw::LW_PF_FLOAT_RGBA);
  lw::SLWMapRenderRequest job = Job(lw::kImageJobModelMaps, &plain, &mesh);
  job.params[0] = 1.0f;
  job.params[1] = 1.0f;
  job.extra = &view.pose;
  ASSERT_EQ(Run(&job), 1);
  const float margins[4] = {3, 2, 5, 4};
  job.image = &wide.image;
  job.paramBlock = margins;
  job.paramCount = 4;
  ASSERT_EQ(Run(&job), 1);
  double worst = 0;
  for (int32_t y = 0; y < 48; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      const float* a = plain.At<float>(x, y);
      const float* b = wide.At<float>(x + 3, y + 2);
      ASSERT_EQ(b[3], 1.0f) << x << "," << y;
      worst = std::max({worst, std::fabs(double{a[0]} - b[0]), std::fabs(double{a[1]} - b[1])});
    }
  }
  EXPECT_LT(worst, 0.05);
  // Beyond the view's corners: one pixel step of the pose further out.
  const double step = 500.0 / 64;
  EXPECT_NEAR(wide.At<float>(0, 0)[0], ModelView::X(0) - 3 * step, 0.05);
  EXPECT_NEAR(wide.At<float>(0, 0)[1], ModelView::Y(0) + 2 * step, 0.05);
  EXPECT_NEAR(wide.At<float>(71, 53)[0], ModelView::X(68), 0.05);
  EXPECT_NEAR(wide.At<float>(71, 53)[1], ModelView::Y(51), 0.05);
  // Refused, the plane left as it was: too few margin words, a negative or a non-finite margin.
  wide.plane()->state = 0;
  job.paramCount = 3;
  EXPECT_EQ(Run(&job), 0);
  for (const float bad : {-1.0f, std::nanf("")}) {
    const float refused[4] = {3, bad, 5, 4};
    job.paramBlock = refused;
    job.paramCount = 4;
    EXPECT_EQ(Run(&job), 0);
  }
  EXPECT_EQ(wide.plane()->state, 0);
}

TEST_F(DxDisplayImageJobsTest, TheModelJobCullsTheFacesItIsAskedToAndRefusesBadInput) {
  // Left a face clockwise as the map shows it, right a counter-clockwise one; the right one is
  // moved into place by its part's matrix.
  lw::SLWModelMesh mesh;
  AddPart(&mesh, {{-200, 150, 0, 0, 0, 1}, {-20, 150, 0, 0, 0, 1}, {-200, -150, 0, 0, 0, 1}});
  const float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 400, 0, 0, 1};
  AddPart(&mesh, {{-380, 150, 0, 0, 0, 1}, {-200, -150, 0, 0, 0, 1}, {-200, 150, 0, 0, 0, 1}},
          shift);
  ModelView view;
  Image map(64, 48, lw::LW_PF_FLOAT_RGB);
  lw::SLWMapRenderRequest job = Job(lw::kImageJobModelMaps, &map, &mesh);
  job.extra = &view.pose;
  job.params[1] = 1.0f;
  const auto drawn = [&](float cull) {
    std::fill_n(map.At<float>(0, 0), 64 * 48 * 3, 0.0f);
    job.params[0] = cull;
    EXPECT_EQ(Run(&job), 1) << cull;
    return std::array<bool, 2>{map.At<float>(8, 12)[2] == 0.0f && map.At<float>(8, 12)[0] != 0.0f,
                               map.At<float>(56, 12)[0] != 0.0f};
  };
  EXPECT_EQ(drawn(1.0f), (std::array<bool, 2>{true, true}));
  EXPECT_EQ(drawn(2.0f), (std::array<bool, 2>{false, true})) << "clockwise culled";
  EXPECT_EQ(drawn(3.0f), (std::array<bool, 2>{true, false})) << "counter-clockwise culled";
  // Pre-transformed (b 0): the matrix is not applied, the right face lands on the left one.
  job.params[0] = 1.0f;
  job.params[1] = 0.0f;
  std::fill_n(map.At<float>(0, 0), 64 * 48 * 3, 0.0f);
  ASSERT_EQ(Run(&job), 1);
  EXPECT_EQ(map.At<float>(56, 12)[0], 0.0f);
  // Refused, the plane untouched: a cull word past 3, a mesh index past its vertices, a second
  // plane the image lacks, a one-channel map.
  map.plane()->state = 0;
  std::fill_n(map.At<float>(0, 0), 64 * 48 * 3, 7.0f);
  job.params[0] = 4.0f;
  EXPECT_EQ(Run(&job), 0);
  job.params[0] = 1.0f;
  job.secondPlane = 1;
  EXPECT_EQ(Run(&job), 0);
  job.secondPlane = -1;
  mesh.indices.data[4] = 1;  // the second part's index into the first part's vertices
  EXPECT_EQ(Run(&job), 0);
  EXPECT_EQ(map.plane()->state, 0);
  EXPECT_EQ(*map.At<float>(10, 10), 7.0f);
  mesh.indices.data[4] = 4;
  Image grey(64, 48, lw::LW_PF_FLOAT_GREY);
  lw::SLWMapRenderRequest one = Job(lw::kImageJobModelMaps, &grey, &mesh);
  one.params[0] = 1.0f;
  EXPECT_EQ(Run(&one), 0);
}

// A regular grid whose positions shrink the content by 0.8 towards the centre.
void ShrunkGrid(lw::SLWWarpGrid* grid, int32_t points) {
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(grid, 1.0f, lw::kGridTopoRegular, 0, points, points), 1);
  for (lw::SLWGridEntry& e : std::span(grid->points.data, grid->points.count)) {
    e.Position.X *= 0.8f;
    e.Position.Y *= 0.8f;
  }
}

TEST_F(DxDisplayImageJobsTest, AWarpGridMapAndItsMask) {
  lw::SLWWarpGrid grid;
  ShrunkGrid(&grid, 5);
  Image mask(40, 40, lw::LW_PF_FLOAT_GREY);
  lw::SLWMapRenderRequest job = Job(lw::kImageJobWarpGridMap, &mask, &grid);
  ASSERT_EQ(Run(&job), 1);
  int ones = 0;
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const float v = *mask.At<float>(x, y);
      ASSERT_TRUE(v == 0.0f || v == 1.0f) << v;
      ones += v == 1.0f ? 1 : 0;
    }
  }
  EXPECT_NEAR(ones, 32 * 32, 80);  // the grid covers 0.8 x 0.8 of the map
  EXPECT_EQ(*mask.At<float>(20, 20), 1.0f);
  EXPECT_EQ(*mask.At<float>(1, 1), 0.0f);
  // A byte image is no map.
  Image bytes(40, 40, lw::LW_PF_BGR24);
  lw::SLWMapRenderRequest refused = Job(lw::kImageJobWarpGridMap, &bytes, &grid);
  EXPECT_EQ(Run(&refused), 0);
}

TEST_F(DxDisplayImageJobsTest, ACanvasMapComposedFromTheProjectorMapAndTheGrid) {
  // The projector sees the camera image one to one; the grid covers the middle 0.8 of it.
  lw::SLWWarpGrid grid;
  ShrunkGrid(&grid, 5);
  constexpr int32_t kSide = 40;
  Image map(kSide, kSide, lw::LW_PF_FLOAT_RGB);
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      float* px = map.At<float>(x, y);
      px[0] = (x + 0.5f) / kSide, px[1] = (y + 0.5f) / kSide, px[2] = 1.0f;
    }
  }
  Image unchanged(kSide, kSide, lw::LW_PF_FLOAT_RGB);
  std::memcpy(unchanged.plane()->data, map.plane()->data, map.plane()->size);
  // A rectangle of zero width: the whole content through the output's own projection.
  const float block[5] = {0.3f, 0, 0.3f, 1, 0};
  lw::SLWMapRenderRequest job = Job(lw::kImageJobCanvasMap, &map, &grid);
  job.paramBlock = block;
  job.paramCount = 5;
  ASSERT_EQ(Run(&job), 1);
  EXPECT_EQ(map.plane()->state, 1);
  // Inside the grid each projector pixel reaches the content position the grid shows there.
  double worst = 0;
  for (int32_t y = 8; y < 32; ++y) {
    for (int32_t x = 8; x < 32; ++x) {
      const float* px = map.At<float>(x, y);
      ASSERT_EQ(px[2], 1.0f) << x << "," << y;
      const float cu = (x + 0.5f) / kSide, cv = (y + 0.5f) / kSide;
      worst = std::max({worst, std::fabs(px[0] - ((cu - 0.5) / 0.8 + 0.5)),
                        std::fabs(px[1] - ((cv - 0.5) / 0.8 + 0.5))});
    }
  }
  EXPECT_LT(worst, 1.0 / kSide);
  EXPECT_EQ(map.At<float>(1, 1)[2], 0.0f) << "outside the grid: invalid";
  EXPECT_EQ(map.At<float>(38, 20)[0], 0.0f);

  // The camera's middle half as the rectangle, in an output without view words: the grid's
  // centred positions land where the output's own projection puts them, so the same content
  // positions inside the rectangle, invalid outside it.
  const float middle[5] = {0.25f, 0.25f, 0.75f, 0.75f, 0};
  Image inMiddle(kSide, kSide, lw::LW_PF_FLOAT_RGB);
  std::memcpy(inMiddle.plane()->data, unchanged.plane()->data, unchanged.plane()->size);
  lw::SLWMapRenderRequest middleJob = Job(lw::kImageJobCanvasMap, &inMiddle, &grid);
  middleJob.paramBlock = middle;
  middleJob.paramCount = 5;
  ASSERT_EQ(Run(&middleJob), 1);
  worst = 0;
  for (int32_t y = 12; y < 28; ++y) {
    for (int32_t x = 12; x < 28; ++x) {
      const float* px = inMiddle.At<float>(x, y);
      ASSERT_EQ(px[2], 1.0f) << x << "," << y;
      const float cu = (x + 0.5f) / kSide, cv = (y + 0.5f) / kSide;
      worst = std::max({worst, std::fabs(px[0] - ((cu - 0.5) / 0.8 + 0.5)),
                        std::fabs(px[1] - ((cv - 0.5) / 0.8 + 0.5))});
    }
  }
  EXPECT_LT(worst, 1.0 / kSide);
  EXPECT_EQ(inMiddle.At<float>(6, 20)[2], 0.0f) << "outside the rectangle: invalid";
  EXPECT_EQ(inMiddle.At<float>(20, 33)[2], 0.0f);
  // Without its fifth word, or on a byte image, the job is refused.
  job.paramCount = 4;
  EXPECT_EQ(Run(&job), 0);
  Image bytes(kSide, kSide, lw::LW_PF_BGR24);
  lw::SLWMapRenderRequest refused = Job(lw::kImageJobCanvasMap, &bytes, &grid);
  refused.paramBlock = block;
  refused.paramCount = 5;
  EXPECT_EQ(Run(&refused), 0);
}

// The canvas the grid is drawn on may be given (the content size of a compound): the
// composition then gives the same content positions as on a canvas of the map's size, whatever
// the canvas's aspect; a size that is not a whole positive number is refused.
TEST_F(DxDisplayImageJobsTest, ACanvasMapComposedOnAGivenCanvasSizeGivesTheSamePositions) {
  constexpr int32_t kSide = 40;
  lw::SLWWarpGrid grid;
  ShrunkGrid(&grid, 5);
  const auto identity = [](Image* map) {
    for (int32_t y = 0; y < kSide; ++y) {
      for (int32_t x = 0; x < kSide; ++x) {
        float* px = map->At<float>(x, y);
        px[0] = (x + 0.5f) / kSide, px[1] = (y + 0.5f) / kSide, px[2] = 1.0f;
      }
    }
  };
  const struct { float w, h; } canvases[] = {{160, 90}, {40, 40}, {64, 200}};
  for (const auto& canvas : canvases) {
    SCOPED_TRACE(std::to_string(canvas.w) + " x " + std::to_string(canvas.h));
    Image map(kSide, kSide, lw::LW_PF_FLOAT_RGB);
    identity(&map);
    const float block[7] = {0, 0, 0, 0, 0, canvas.w, canvas.h};
    lw::SLWMapRenderRequest job = Job(lw::kImageJobCanvasMap, &map, &grid);
    job.paramBlock = block;
    job.paramCount = lw::kCanvasMapSizedWords;
    ASSERT_EQ(Run(&job), 1);
    double worst = 0;
    for (int32_t y = 8; y < 32; ++y) {
      for (int32_t x = 8; x < 32; ++x) {
        const float* px = map.At<float>(x, y);
        ASSERT_EQ(px[2], 1.0f) << x << "," << y;
        const float cu = (x + 0.5f) / kSide, cv = (y + 0.5f) / kSide;
        worst = std::max({worst, std::fabs(px[0] - ((cu - 0.5) / 0.8 + 0.5)),
                          std::fabs(px[1] - ((cv - 0.5) / 0.8 + 0.5))});
      }
    }
    EXPECT_LT(worst, 1.0 / kSide);
    EXPECT_EQ(map.At<float>(1, 1)[2], 0.0f) << "outside the grid: invalid";
  }
  for (const float bad : {0.0f, -3.0f, 1.5f, std::nanf(""), 1e9f}) {
    Image map(kSide, kSide, lw::LW_PF_FLOAT_RGB);
    identity(&map);
    const float block[7] = {0, 0, 0, 0, 0, 64, bad};
    lw::SLWMapRenderRequest job = Job(lw::kImageJobCanvasMap, &map, &grid);
    job.paramBlock = block;
    job.paramCount = lw::kCanvasMapSizedWords;
    EXPECT_EQ(Run(&job), 0) << bad;
  }
}

TEST_F(DxDisplayImageJobsTest, AnImageWarpedThroughAGridMatchesRemap) {
  lw::SLWWarpGrid grid;
  ShrunkGrid(&grid, 17);
  // At the image's size the mesh is read in one pass (by its own program when the colours stay
  // as they are); a working size of twice the image's goes through the canvas map. The output
  // keeps its input and target textures from one job to the next: a job of another size after
  // them must not see them.
  const struct {
    int32_t w, h;
    float scale, green;  // working size over image size; the green adjustment
  } cases[] = {{160, 120, 1.0f, 1.0f}, {160, 120, 2.0f, 1.0f}, {160, 120, 1.0f, 1.0f},
               {96, 72, 1.0f, 1.0f},   {96, 72, 2.0f, 1.0f},   {160, 120, 1.0f, 0.5f},
               {96, 72, 2.0f, 0.5f}};
  for (const auto& k : cases) {
    const int32_t kW = k.w, kH = k.h;
    Image image(kW, kH, lw::LW_PF_BGRA32);
    cv::Mat source = Gradient(kW, kH, 9.0);
    // The content's own alpha does not reach the result, which is opaque inside the grid.
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) source.at<cv::Vec4b>(y, x)[3] = (x * 7 + y * 3) & 0x7F;
    }
    // The same warp by cv::remap: output pixel (x, y) shows the content at the grid's inverse.
    cv::Mat mapX(kH, kW, CV_32F), mapY(kH, kW, CV_32F);
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        mapX.at<float>(y, x) = ((x + 0.5f) / kW - 0.5f) / 0.8f * kW + kW / 2.0f - 0.5f;
        mapY.at<float>(y, x) = ((y + 0.5f) / kH - 0.5f) / 0.8f * kH + kH / 2.0f - 0.5f;
      }
    }
    for (int32_t y = 0; y < kH; ++y) std::memcpy(image.At<uint8_t>(0, y), source.ptr(y), kW * 4);
    const float block[7] = {1, k.green, 1, 1, kW * k.scale, kH * k.scale, 0};
    lw::SLWMapRenderRequest job = Job(lw::kImageJobWarpedImage, &image, &grid);
    job.paramBlock = block;
    job.paramCount = 7;
    ASSERT_EQ(Run(&job), 1);
    cv::Mat expected;
    cv::remap(source, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar());
    int worst = 0, outsideLit = 0, translucent = 0;
    for (int32_t y = 0; y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) {
        const uint8_t* got = image.At<uint8_t>(x, y);
        const float u = (x + 0.5f) / kW - 0.5f, v = (y + 0.5f) / kH - 0.5f;
        const float edge = std::max(std::fabs(u), std::fabs(v));
        if (edge > 0.4f + 1.5f / kH) {
          outsideLit += got[0] + got[1] + got[2] + got[3] != 0 ? 1 : 0;
        } else if (edge < 0.4f - 1.5f / kH) {
          const cv::Vec4b& want = expected.at<cv::Vec4b>(y, x);
          for (int c = 0; c < 3; ++c) {
            const double scaled = c == 1 ? want[c] * k.green : want[c];
            worst = std::max(worst, static_cast<int>(std::lround(std::fabs(got[c] - scaled))));
          }
          translucent += got[3] != 255 ? 1 : 0;
        }
      }
    }
    EXPECT_LE(worst, 2) << "within 2 code values of cv::remap, " << kW << " x " << kH
                        << ", working size x" << k.scale << ", green x" << k.green;
    EXPECT_EQ(translucent, 0) << kW << " x " << kH << ", working size x" << k.scale;
    EXPECT_EQ(outsideLit, 0) << "outside the grid every pixel is 0, " << kW << " x " << kH;
  }
}

TEST_F(DxDisplayImageJobsTest, ACurvedScreenWarpsThePlaneThroughItsMap) {
  constexpr int32_t kW = 64, kH = 48;
  lw::SLWWarpGrid grid;  // the content as it is
  ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 5, 5), 1);
  Image image(kW, kH, lw::LW_PF_BGRA32);
  const cv::Mat source = Gradient(kW, kH, 5.0);
  for (int32_t y = 0; y < kH; ++y) std::memcpy(image.At<uint8_t>(0, y), source.ptr(y), kW * 4);
  // A screen of radius 1000 whose chord of 800 is seen 400 wide and 300 high.
  float screen[lw::kCurvedScreenParamWords] = {1000, 400, 300, 800};
  lw::SLWMapRenderRequest job = Job(lw::kImageJobCurvedScreenMap, &image, &grid);
  job.paramBlock = screen;
  job.paramCount = lw::kCurvedScreenParamWords;
  ASSERT_EQ(Run(&job), 1);
  EXPECT_EQ(image.plane()->state, 1);
  // Each pixel shows the content (filtered linearly) where the map points, black where it
  // points off the content; pixels read the map at their top-left corner, as the program does.
  std::vector<float> map(static_cast<size_t>(kW) * kH * 4);
  ASSERT_TRUE(lw::FillCurvedScreenMap(screen, lw::kCurvedScreenParamWords, kW, kH, map.data()));
  cv::Mat mapX(kH, kW, CV_32F), mapY(kH, kW, CV_32F);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      // Pixel (x, y) reads the map at its top-left corner, between four texels.
      float u = 0, v = 0;
      for (int32_t k = 0; k < 4; ++k) {
        const int32_t cx = std::max(x - (k & 1), 0), cy = std::max(y - (k >> 1), 0);
        const float* t = &map[(static_cast<size_t>(cy) * kW + cx) * 4];
        u += t[0] / 4, v += t[1] / 4;
      }
      mapX.at<float>(y, x) = u * kW - 0.5f;
      mapY.at<float>(y, x) = v * kH - 0.5f;
    }
  }
  cv::Mat expected;
  cv::remap(source, expected, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  int worst = 0, dark = 0;
  for (int32_t y = 2; y < kH - 2; ++y) {
    for (int32_t x = 2; x < kW - 2; ++x) {
      const float* t = &map[(static_cast<size_t>(y) * kW + x) * 4];
      const uint8_t* got = image.At<uint8_t>(x, y);
      if (t[3] == 0.0f) {
        dark += got[0] + got[1] + got[2] == 0 ? 1 : 0;
        continue;
      }
      for (int c = 0; c < 3; ++c) {
        worst = std::max(worst, std::abs(got[c] - expected.at<cv::Vec4b>(y, x)[c]));
      }
    }
  }
  EXPECT_LE(worst, 6);
  EXPECT_GT(dark, 0) << "the map leaves the content above the chord's middle";
  // With switch c the soft edge along the columns (rising over the first half of the working
  // width, falling over the second) dims the sides and keeps the middle.
  const cv::Mat plain = cv::Mat(kH, kW, CV_8UC4, image.At<uint8_t>(0, 0)).clone();
  for (int32_t y = 0; y < kH; ++y) std::memcpy(image.At<uint8_t>(0, y), source.ptr(y), kW * 4);
  screen[27] = screen[28] = 1.0f;
  job.params[2] = 1.0f;
  ASSERT_EQ(Run(&job), 1);
  const auto green = [&](const cv::Mat& m, int32_t x) { return m.at<cv::Vec4b>(kH / 2, x)[1]; };
  const cv::Mat soft(kH, kW, CV_8UC4, image.At<uint8_t>(0, 0));
  EXPECT_LT(green(soft, 6), green(plain, 6) * 0.5) << "the left side dimmed";
  EXPECT_LT(green(soft, kW - 7), green(plain, kW - 7) * 0.5) << "the right side dimmed";
  EXPECT_GT(green(soft, kW / 2), green(plain, kW / 2) * 0.8) << "the middle kept";
  // A set shorter than the screen's words is refused.
  job.paramCount = lw::kCurvedScreenParamWords - 1;
  image.plane()->state = 0;
  EXPECT_EQ(Run(&job), 0);
  EXPECT_EQ(image.plane()->state, 0);
}

TEST_F(DxDisplayImageJobsTest, RefusalsAndAPendingRecoveryLeaveThePlaneUnmarked) {
  lw::SLWWarpGrid grid;
  ShrunkGrid(&grid, 3);
  Image map(16, 16, lw::LW_PF_FLOAT_RGB);
  const std::vector<uint8_t> before(map.plane()->data, map.plane()->data + map.plane()->size);
  const auto untouched = [&] {
    return std::equal(before.begin(), before.end(), map.plane()->data) && map.plane()->state == 0;
  };
  // Kinds outside 1..10; the model job without a model, the curved screen without its set.
  for (int32_t kind : {0, 11, -1, lw::kImageJobModelMaps, lw::kImageJobCurvedScreenMap}) {
    lw::SLWMapRenderRequest job =
        Job(kind, &map, kind == lw::kImageJobModelMaps ? nullptr : static_cast<void*>(&grid));
    EXPECT_EQ(Run(&job), 0) << kind;
  }
  // The ramp's pass (kind 18) is not drawn in this system: 0.
  const float entries[2 * 14] = {};
  lw::SLWMapRenderRequest ramp = Job(lw::kImageJobRamp, &map, nullptr);
  ramp.paramBlock = entries;
  ramp.paramCount = 2 * 14;
  EXPECT_EQ(Run(&ramp), 0);
  lw::SLWMapRenderRequest noImage = Job(lw::kImageJobWarpGridMap, &map, &grid);
  noImage.image = nullptr;
  EXPECT_EQ(Run(&noImage), 0);
  lw::SLWMapRenderRequest missingPlane = Job(lw::kImageJobWarpGridMap, &map, &grid);
  missingPlane.plane = 3;
  EXPECT_EQ(Run(&missingPlane), 0);
  lw::SLWMapRenderRequest notFinite = Job(lw::kImageJobWarpGridMap, &map, &grid);
  notFinite.params[1] = NAN;
  EXPECT_EQ(Run(&notFinite), 0);
  lw::SLWMapRenderRequest noBlock = Job(lw::kImageJobWarpedImage, &map, &grid);
  EXPECT_EQ(Run(&noBlock), 0);
  lw::SLWMapRenderRequest shortRecord = Job(lw::kImageJobWarpGridMap, &map, &grid);
  shortRecord.size = 8;
  EXPECT_EQ(Run(&shortRecord), 0);
  map.image.desc.Height = 15;  // the description no longer matches the plane
  lw::SLWMapRenderRequest mismatch = Job(lw::kImageJobWarpGridMap, &map, &grid);
  EXPECT_EQ(Run(&mismatch), 0);
  map.image.desc.Height = 16;
  EXPECT_TRUE(untouched());
}

// The stand-in device with a render context that is never created (enough for a job to pass the
// context check), lost at its first check after gLoseNext is set and back at every later one.
std::atomic<bool> gLoseNext{false};
class StandInWithContext : public output_testing::StandInDevice {
 public:
  lw::SLWDxRenderContext* RenderContext() override { return &context_; }
  int32_t CooperativeLevel() override {
    return gLoseNext.exchange(false) ? lw::kDeviceLostCode : StandInDevice::CooperativeLevel();
  }

 private:
  lw::SLWDxRenderContext context_;
};

using DxDisplayImageJobsRecoveryTest = output_testing::DxDisplayAgentTest;

TEST_F(DxDisplayImageJobsRecoveryTest, AJobDuringAPendingRecoveryGivesOneAndMarksNothing) {
  lw::SetDxOutputDeviceMaker([]() -> std::unique_ptr<lw::IDxOutputDevice> {
    return std::make_unique<StandInWithContext>();
  });
  CLWIA_DxDisplay* output = MakeOutput(false);
  ASSERT_NE(output, nullptr);
  lw::SLWWarpGrid grid;
  ShrunkGrid(&grid, 3);
  Image map(16, 16, lw::LW_PF_FLOAT_RGB);
  lw::SLWMapRenderRequest job = Job(lw::kImageJobWarpGridMap, &map, &grid);
  gLoseNext = true;  // recovery pending: message 87 posted, the job not done
  EXPECT_EQ(Send(output, kAgentMsgImageJob, &job), 1);
  EXPECT_FALSE(gLoseNext) << "the job met the lost device";
  EXPECT_EQ(map.plane()->state, 0);
  EXPECT_TRUE(std::all_of(map.plane()->data, map.plane()->data + map.plane()->size,
                          [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace LWRunTimeEnvironement
