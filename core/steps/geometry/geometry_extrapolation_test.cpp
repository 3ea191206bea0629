// The grid extrapolation variants on planted dot grids: every variant fills holes where the
// camera homography puts them, the bridge of the gap filling, the failures that empty the grid,
// and the neighbour variants' unreachable nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/process/library_startup.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_dots_test_support.h"
#include "core/steps/geometry/geometry_extrapolation.h"

namespace lw {
namespace {

// A validated dot grid of rows x cols nodes (plus row and column 0): projector positions evenly
// spaced in 0..1, camera positions by a keystone homography (normalised).
class PlantedGrid {
 public:
  PlantedGrid(int32_t rows, int32_t cols) : rows_(rows), cols_(cols) {
    const cv::Point2f prj[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const cv::Point2f cam[4] = {{0.1f, 0.08f}, {0.9f, 0.12f}, {0.86f, 0.9f}, {0.12f, 0.85f}};
    h_ = cv::Matx33d(cv::getPerspectiveTransform(prj, cam));
    dots_testing::MakeImage(&image, cols + 1, rows + 1, LW_PF_WARP_GRID);
    for (int32_t i = 1; i <= rows; ++i) {
      for (int32_t k = 1; k <= cols; ++k) {
        SLWGridEntry* n = DotGridNode(&image, i, k);
        InitGridEntry(n);
        n->fUse = kDotFound;
        n->Position = {Prj(k, cols), Prj(i, rows), 5.0f};
        const cv::Point2d c = Camera(n->Position.X, n->Position.Y);
        n->Texture = {static_cast<float>(c.x), static_cast<float>(c.y), 5.0f};
      }
    }
  }
  static float Prj(int32_t k, int32_t n) { return (k - 0.5f) / n; }
  cv::Point2d Camera(double u, double v) const {
    const cv::Vec3d p = h_ * cv::Vec3d(u, v, 1);
    return {p[0] / p[2], p[1] / p[2]};
  }
  void Remove(int32_t i, int32_t k) { DotGridNode(&image, i, k)->fUse = 0; }
  // The centred camera position the grid point (r, c) should have (ring included).
  cv::Point2d Expected(int32_t r, int32_t c) const {
    const cv::Point2d p = Camera(Prj(c, cols_), Prj(r, rows_));
    return {p.x - 0.5, 0.5 - p.y};
  }
  SLWImage image;

 private:
  int32_t rows_, cols_;
  cv::Matx33d h_;
};

// The default save path in a fresh folder for the test (the neighbour variants dump there).
class SavePathScope {
 public:
  SavePathScope() {
    char pattern[] = "/tmp/lw_extrapolation_XXXXXX";
    folder_ = mkdtemp(pattern);
    SetDefaultSavePath(folder_.c_str());
  }
  ~SavePathScope() {
    RestoreBuiltInSavePath();
    std::filesystem::remove_all(folder_);
  }
  int Files(const char* prefix) const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder_)) {
      n += e.path().filename().string().rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
  }

 private:
  std::string folder_;
};

const SLWGridEntry& Point(const SLWWarpGrid& g, int32_t r, int32_t c) {
  return g.points.data[static_cast<size_t>(r) * g.qPtCols + c];
}

struct Variant {
  int32_t kind;
  double inner, ring;  // tolerances (normalised camera units)
};

class ExtrapolationVariantTest : public ::testing::TestWithParam<Variant> {};

TEST_P(ExtrapolationVariantTest, HolesAndRingFollowTheCameraHomography) {
  const Variant v = GetParam();
  SavePathScope folder;
  PlantedGrid planted(9, 12);
  for (auto [i, k] : {std::pair{3, 4}, {3, 5}, {6, 9}, {1, 2}, {9, 11}, {5, 1}})
    planted.Remove(i, k);
  SLWGeometricCorrectionParam param;
  param.tExtLoD0Extrapolation = v.kind;
  SLWWarpGrid grid;
  ASSERT_EQ(BuildExtrapolatedWarpGrid(&grid, &planted.image, param, 1.5f, 1.6f), 1);
  ASSERT_EQ(grid.tPtTopo, kGridTopoRegular);
  ASSERT_EQ(grid.qPtRows, 11u);
  ASSERT_EQ(grid.qPtCols, 14u);
  EXPECT_EQ(grid.viewRatio, 1.5f);
  for (int32_t r = 0; r <= 10; ++r) {
    for (int32_t c = 0; c <= 13; ++c) {
      const SLWGridEntry& p = Point(grid, r, c);
      const bool ring = r == 0 || c == 0 || r == 10 || c == 13;
      const cv::Point2d e = planted.Expected(r, c);
      const double d = std::hypot(p.Position.X - e.x, p.Position.Y - e.y);
      EXPECT_LT(d, ring ? v.ring : v.inner) << v.kind << " at " << r << "," << c;
      EXPECT_NEAR(p.Texture.X, PlantedGrid::Prj(c, 12), 1e-4) << r << "," << c;
      EXPECT_EQ(p.Texture.Z, 1.0f);
      EXPECT_EQ(p.TangenteX.distance, 1.0f);
    }
  }
  const SLWGridEntry& corner = Point(grid, 0, 0);
  const int32_t use = v.kind <= 2 || v.kind > 5 ? 1 : 0;
  EXPECT_EQ(corner.fUse, use);
  EXPECT_EQ(corner.fPos, kGridEdgeTop | kGridEdgeLeft);
  EXPECT_EQ(Point(grid, 5, 6).fPos, 0);
  EXPECT_EQ(Point(grid, 10, 13).fPos, kGridEdgeBottom | kGridEdgeRight);
}

INSTANTIATE_TEST_SUITE_P(Variants, ExtrapolationVariantTest,
                         ::testing::Values(Variant{0, 2e-3, 6e-3}, Variant{1, 2e-3, 6e-3},
                                           Variant{2, 2e-3, 6e-3}, Variant{3, 2e-3, 6e-3},
                                           Variant{4, 4e-3, 1e-2}, Variant{5, 4e-3, 1e-2},
                                           Variant{9, 2e-3, 6e-3}));

TEST(GapFillingTest, ASingleHoleBetweenRunsOfThreeIsBridgedAtTheMiddle) {
  PlantedGrid planted(7, 7);
  // A straight, evenly spaced row: the Catmull-Rom segment through -3, -1, +1, +3 at t = 0.5 is
  // the midpoint.
  for (int32_t i = 1; i <= 7; ++i) {
    for (int32_t k = 1; k <= 7; ++k) {
      SLWGridEntry* n = DotGridNode(&planted.image, i, k);
      n->Texture = {0.1f * k, 0.1f * i, 5.0f};
    }
  }
  planted.Remove(4, 4);
  SLWWarpGrid grid;
  ASSERT_EQ(ExtrapolateGridByGapFilling(&grid, &planted.image, 0, 0), 1);
  EXPECT_NEAR(Point(grid, 4, 4).Position.X, 0.4 - 0.5, 1e-6);
  EXPECT_NEAR(Point(grid, 4, 4).Position.Y, 0.5 - 0.4, 1e-6);
  // The ring by the two-point... three-point end rule on a straight row: one step further out.
  EXPECT_NEAR(Point(grid, 4, 0).Position.X, 0.0 - 0.5, 1e-5);
  EXPECT_NEAR(Point(grid, 0, 4).Position.Y, 0.5 - 0.0, 1e-5);
}

TEST(GapFillingTest, NodesNoScanCanReachFailAndEmptyTheGrid) {
  PlantedGrid planted(6, 6);
  for (int32_t i = 1; i <= 6; ++i) {
    for (int32_t k = 1; k <= 6; ++k) {
      if (!(i == 1 && k <= 2)) planted.Remove(i, k);
    }
  }
  SLWWarpGrid grid;
  SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, 3, 3);
  EXPECT_EQ(ExtrapolateGridByGapFilling(&grid, &planted.image, 1, 0), 0);
  EXPECT_EQ(grid.points.count, 0);
  EXPECT_EQ(grid.tPtTopo, kGridTopoEmpty);
  // One by one the same grid fails the same way; a full grid needs no pass.
  EXPECT_EQ(ExtrapolateGridByGapFilling(&grid, &planted.image, 1, 1), 0);
  PlantedGrid full(4, 4);
  EXPECT_EQ(ExtrapolateGridByGapFilling(&grid, &full.image, 1, 1), 1);
  EXPECT_EQ(grid.points.count, 36);
}

TEST(GapFillingTest, OneByOneFillsTheSameHoles) {
  PlantedGrid planted(8, 8);
  for (auto [i, k] : {std::pair{2, 2}, {2, 3}, {3, 2}, {5, 5}}) planted.Remove(i, k);
  SLWWarpGrid together, single;
  ASSERT_EQ(ExtrapolateGridByGapFilling(&together, &planted.image, 1, 0), 1);
  ASSERT_EQ(ExtrapolateGridByGapFilling(&single, &planted.image, 1, 1), 1);
  for (auto [r, c] : {std::pair{2, 2}, {2, 3}, {3, 2}, {5, 5}}) {
    const cv::Point2d e = planted.Expected(r, c);
    EXPECT_NEAR(Point(single, r, c).Position.X, e.x, 2e-3);
    EXPECT_NEAR(Point(together, r, c).Position.Y, e.y, 2e-3);
  }
}

TEST(NeighbourVariantsTest, NodesFarFromEveryDetectedDotStayMissing) {
  PlantedGrid planted(10, 10);
  for (int32_t i = 1; i <= 10; ++i) {
    for (int32_t k = 6; k <= 10; ++k) planted.Remove(i, k);
  }
  for (int32_t kind : {4, 5}) {
    SavePathScope folder;
    SLWGeometricCorrectionParam param;
    param.tExtLoD0Extrapolation = kind;
    SLWWarpGrid grid;
    ASSERT_EQ(BuildExtrapolatedWarpGrid(&grid, &planted.image, param, 1.0f, 1.0f), 1) << kind;
    // Column 6 lies next to detected dots and is filled; column 9 is three columns from any.
    const SLWGridEntry& near = Point(grid, 5, 6);
    EXPECT_EQ(near.fPos & 128, 0) << kind;
    const cv::Point2d e = planted.Expected(5, 6);
    EXPECT_NEAR(near.Position.X, e.x, 1e-2) << kind;
    const SLWGridEntry& far = Point(grid, 5, 9);
    EXPECT_EQ(far.fUse, 0) << kind;
    EXPECT_EQ(far.fPos, 128) << kind;
    EXPECT_EQ(far.Position.X, 0.0f);
    EXPECT_EQ(Point(grid, 5, 5).fPos, 0) << kind;  // a detected node with four present neighbours
    EXPECT_EQ(Point(grid, 5, 6).fPos & kGridEdgeRight, kGridEdgeRight) << kind;
    EXPECT_EQ(folder.Files("c2pVC_Before_"), 1);
    EXPECT_EQ(folder.Files("c2pVC_After_"), 1);
  }
}

}  // namespace
}  // namespace lw
