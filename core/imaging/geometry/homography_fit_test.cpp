/*
 * Checks the homography fits on synthetic pairs: known transforms carry source points to their
 * targets, a fit runs over the pairs, and the result is compared with the truth as matrix entries
 * or as mapped points. Degenerate inputs must be refused without touching the caller's record. The
 * record function, the grid function and the reusable fitter are run on the same pairs so that
 * they cannot drift apart. The fitter tests also follow its workspace through sizing, fitting,
 * re-sizing and release, since its own point array can be the input of a fit that re-sizes it.
 */
#include "core/imaging/geometry/homography_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "core/imaging/geometry/homography.h"
#include "core/imaging/geometry/homography_test_support.h"

namespace lw {
namespace {

using homography_test::Add;
using homography_test::Apply;

TEST(HomographyFit, RecoversAProjectiveTransformFromGridPoints) {
  const double truth[9] = {0.9, 0.1, 0.45, -0.05, -1.1, 0.52, 0.2, -0.15, 1.0};
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, 2, 0, 5, 7), 1);
  for (SLWGridEntry& e : grid.points) {
    double u, v;
    Apply(truth, e.Position.X, e.Position.Y, &u, &v);
    e.Texture.X = static_cast<float>(u);
    e.Texture.Y = static_cast<float>(v);
  }
  cv::Mat m;
  ASSERT_EQ(FindGridHomography(&grid.points, &m), 1);
  ASSERT_EQ(m.type(), CV_32F);
  ASSERT_EQ(m.rows, 3);
  // Entries can be compared directly because the finder scales its matrix to a last entry of 1, as
  // truth has. The tolerance leaves room for targets rounded to single precision.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(m.at<float>(k / 3, k % 3), truth[k], 2e-4) << k;
  EXPECT_EQ(FindGridHomography(&grid.points, nullptr), 0);
}

TEST(HomographyFit, RefusesTooFewAndDegeneratePairs) {
  SLWHomography h{};
  // A marker value: a refused estimate that cleared or rewrote the record would lose the 7.
  h.PrjW = 7;
  SLWGridEntryArray three;
  Add(&three, 0, 0, 0, 0);
  Add(&three, 1, 0, 1, 0);
  Add(&three, 0, 1, 0, 1);
  EXPECT_EQ(EstimateHomography(&three, &h), 0);
  EXPECT_EQ(h.bFilled, 0);
  EXPECT_EQ(h.PrjW, 7) << "untouched";
  EXPECT_EQ(EstimateHomography(nullptr, &h), 0);

  // Sources lie on y = 2x and targets on y = 3x. Rounding to float may leave a tiny second spread,
  // which the relative limit of 1e-7 still counts as zero.
  SLWGridEntryArray collinear;
  for (int k = 0; k < 6; ++k) Add(&collinear, 0.1f * k, 0.2f * k, 0.1f * k, 0.3f * k);
  SLWGridEntryArray same;
  for (int k = 0; k < 4; ++k) Add(&same, 0.25f, 0.25f, 0.5f, 0.5f);
  SLWGridEntryArray notFinite;
  Add(&notFinite, -0.5f, 0.5f, 0, 0);
  Add(&notFinite, 0.5f, 0.5f, 1, 0);
  Add(&notFinite, -0.5f, -0.5f, 0, 1);
  // One bad coordinate is enough: the range check refuses the whole set before the finder sees it.
  Add(&notFinite, NAN, -0.5f, 1, 1);
  SLWGridEntryArray collinearPixels;  // on one line whatever the units
  for (int k = 0; k < 6; ++k) Add(&collinearPixels, 800.0f * k, 600.0f * k, 0.1f * k, 0.2f * k);
  // The sources are a sound 8000 x 6000 rectangle, but every target has u = v, so only the check
  // on the target side can refuse this set.
  SLWGridEntryArray targetsOnALine;
  Add(&targetsOnALine, 0, 0, 0, 0);
  Add(&targetsOnALine, 8000, 0, 0.5f, 0.5f);
  Add(&targetsOnALine, 0, 6000, 0.25f, 0.25f);
  Add(&targetsOnALine, 8000, 6000, 1, 1);
  for (const SLWGridEntryArray* bad :
       {&collinear, &same, &notFinite, &collinearPixels, &targetsOnALine}) {
    EXPECT_EQ(EstimateHomography(bad, &h), 0);
    EXPECT_EQ(h.bFilled, 0);
    cv::Mat m;
    EXPECT_EQ(FindGridHomography(bad, &m), 0);
  }
}

// Pairs from the pixels of a map `size` pixels wide (3/4 as high) to coordinates 0..1 through a
// projective truth: a lattice of 24 x 18 points, their targets moved by Gaussian noise of the
// given deviation (per coordinate, in target units). noise gets the RMS length of the moves.
struct PixelPairs {
  SLWGridEntryArray entries;
  // Targets before noise, at the same index as their entry.
  std::vector<double> trueU, trueV;
  double noise = 0.0;
};

// With x in 0..1 and y in 0..0.75 the denominator 0.15x - 0.1y + 1 stays between 0.925 and 1.15,
// so no lattice point comes near infinity.
const double kPixelTruth[9] = {0.9, 0.08, 0.04, -0.05, 1.1, 0.02, 0.15, -0.1, 1.0};

void MakePixelPairs(double size, double deviation, uint32_t seed, PixelPairs* pairs) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, deviation);
  double moved = 0.0;
  for (int r = 0; r < 18; ++r) {
    for (int c = 0; c < 24; ++c) {
      // Points sit at cell centres, size / 24 apart both ways because 0.75 / 18 = 1 / 24. For size
      // 4000 the first is (83.3, 83.3) and the step 166.7.
      const double px = (c + 0.5) / 24.0 * size;
      const double py = (r + 0.5) / 18.0 * size * 0.75;
      double u, v;
      // Both coordinates are divided by the width, so the same truth serves every size and only
      // the units of the sources change.
      Apply(kPixelTruth, px / size, py / size, &u, &v);
      const double du = deviation > 0.0 ? gauss(random) : 0.0;
      const double dv = deviation > 0.0 ? gauss(random) : 0.0;
      moved += du * du + dv * dv;
      pairs->trueU.push_back(u);
      pairs->trueV.push_back(v);
      Add(&pairs->entries, static_cast<float>(px), static_cast<float>(py),
          static_cast<float>(u + du), static_cast<float>(v + dv));
    }
  }
  pairs->noise = std::sqrt(moved / pairs->entries.count);
}

// RMS distance of the fitted map of each source point from its given target (against) or from
// its true target.
double FitRms(const SLWHomography& h, const PixelPairs& pairs, bool againstGiven,
              int32_t skip = -1) {
  double sum = 0.0;
  int32_t counted = 0;
  for (int32_t k = 0; k < pairs.entries.count; ++k) {
    // The default skip of -1 matches no index, so every pair counts; the mean is taken over
    // counted pairs, not over the array's count.
    if (k == skip) continue;
    const SLWGridEntry& e = pairs.entries.data[k];
    const float in[3] = {e.Position.X, e.Position.Y, 1.0f};
    float out[3];
    EXPECT_EQ(SLWHomography::MapPoint(&h, in, out), 1);
    const double u = againstGiven ? e.Texture.X : pairs.trueU[static_cast<size_t>(k)];
    const double v = againstGiven ? e.Texture.Y : pairs.trueV[static_cast<size_t>(k)];
    sum += (out[0] - u) * (out[0] - u) + (out[1] - v) * (out[1] - v);
    ++counted;
  }
  return std::sqrt(sum / counted);
}

TEST(HomographyFit, FitsPixelToNormalisedMapsOfEverySize) {
  // The noise is a quarter of a pixel of each map.
  for (double size : {500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
    SCOPED_TRACE(size);
    PixelPairs pairs;
    MakePixelPairs(size, 0.25 / size, 7, &pairs);
    SLWHomography h{};
    ASSERT_EQ(EstimateHomography(&pairs.entries, &h), 1);
    EXPECT_EQ(h.bFilled, 1);
    EXPECT_LE(FitRms(h, pairs, true), 2.0 * pairs.noise);
    // 432 pairs give 864 equations for 8 unknowns, so most of the noise averages out and the error
    // against the true targets should be far below it.
    EXPECT_LE(FitRms(h, pairs, false), pairs.noise) << "closer to the truth than the noise";
    cv::Mat m;
    ASSERT_EQ(FindGridHomography(&pairs.entries, &m), 1);
    SLWHomographyFitter fitter;
    // A new fitter has point count 0, so this Fit sizes the workspace for the 432 pairs itself.
    ASSERT_EQ(SLWHomographyFitter::Fit(&fitter, &pairs.entries), 1);
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(m.at<float>(k / 3, k % 3), h.HomoMat3x3[k],
                  1e-6f + 1e-5f * std::fabs(m.at<float>(k / 3, k % 3)));
      // Exact equality holds because both run the same fit on the same single-precision pairs.
      EXPECT_EQ(fitter.homography.at<float>(k / 3, k % 3), m.at<float>(k / 3, k % 3)) << k;
    }
  }
}

TEST(HomographyFit, OneOutlierMovesTheLeastSquaresFitButIsNotRefused) {
  PixelPairs pairs;
  MakePixelPairs(4000.0, 0.0, 1, &pairs);
  // Entries are stored row by row, 24 to a row, so this is row 7, column 11, near the middle of
  // the lattice.
  const int32_t outlier = 7 * 24 + 11;
  pairs.entries.data[outlier].Texture.X += 0.05f;
  pairs.entries.data[outlier].Texture.Y -= 0.05f;
  SLWHomography h{};
  ASSERT_EQ(EstimateHomography(&pairs.entries, &h), 1);
  // Every pair takes part (no outlier rejection): the others move a little, the outlier keeps
  // most of its displacement.
  const double others = FitRms(h, pairs, false, outlier);
  // The other pairs are noise-free, so a fit that dropped the outlier would leave them almost no
  // error; the lower bound shows that it took part.
  EXPECT_GT(others, 1e-5);
  EXPECT_LT(others, 0.005);
  const SLWGridEntry& e = pairs.entries.data[outlier];
  const float in[3] = {e.Position.X, e.Position.Y, 1.0f};
  float out[3];
  ASSERT_EQ(SLWHomography::MapPoint(&h, in, out), 1);
  // The shift is 0.05 in each coordinate, about 0.071 long, and more than 0.05 of it must remain
  // as residual.
  EXPECT_GT(std::hypot(out[0] - e.Texture.X, out[1] - e.Texture.Y), 0.05);
}

TEST(HomographyFitter, FitsOwnPointsAndKeepsThemAcrossAResize) {
  SLWHomographyFitter fitter;
  ASSERT_EQ(SLWHomographyFitter::Init(&fitter, 4), 1);
  // Init adds n points to those already there; the count is 4 only because the array started
  // empty.
  ASSERT_EQ(fitter.points.count, 4);
  const float corners[4][4] = {
      {-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}, {-0.5f, -0.5f, 0, 1}, {0.5f, -0.5f, 1, 1}};
  for (int k = 0; k < 4; ++k) {
    fitter.points[k].Position = {corners[k][0], corners[k][1], 0};
    fitter.points[k].Texture = {corners[k][2], corners[k][3], 1};
  }
  ASSERT_EQ(SLWHomographyFitter::Fit(&fitter, &fitter.points), 1);
  // The corners follow u = x + 0.5, v = 0.5 - y, which gives the 0.5 and the -1 expected here.
  EXPECT_NEAR(fitter.homography.at<float>(0, 2), 0.5f, 1e-5f);
  EXPECT_NEAR(fitter.homography.at<float>(1, 1), -1.0f, 1e-5f);

  // A fifth point (the centre) makes the workspace re-size; the points stay what they were.
  Add(&fitter.points, 0, 0, 0.5f, 0.5f);
  // Five entries against a point count of 4 force a release, which empties the very array being
  // fitted. Fit copies the points aside first and puts them back over the default entries. The
  // centre obeys the same map, so the matrix must not change.
  ASSERT_EQ(SLWHomographyFitter::Fit(&fitter, &fitter.points), 1);
  EXPECT_EQ(fitter.pointCount, 5);
  ASSERT_EQ(fitter.points.count, 5);
  EXPECT_EQ(fitter.points[4].Texture.X, 0.5f);
  EXPECT_NEAR(fitter.homography.at<float>(0, 2), 0.5f, 1e-5f);

  SLWGridEntryArray three;
  Add(&three, 0, 0, 0, 0);
  Add(&three, 1, 0, 1, 0);
  Add(&three, 0, 1, 0, 1);
  EXPECT_EQ(SLWHomographyFitter::Fit(&fitter, &three), 0);
  SLWHomographyFitter::Release(&fitter);
  EXPECT_EQ(fitter.pointCount, 0);
  EXPECT_EQ(fitter.points.count, 0);
  EXPECT_TRUE(fitter.homography.empty());

  // The record helper under its own name does the same.
  ASSERT_EQ(SLWHomographyFitter::Init(&fitter, 4), 1);
  ReleaseHomographyMats(&fitter);
  EXPECT_EQ(fitter.pointCount, 0);
  EXPECT_EQ(fitter.points.count, 0);
  EXPECT_TRUE(fitter.source.empty());
  EXPECT_TRUE(fitter.target.empty());
  EXPECT_TRUE(fitter.homography.empty());
  ReleaseHomographyMats(nullptr);
}

TEST(LocalHomography, FourCornersSolvedExactlyAsTheFitterFits) {
  // A perspective quadrilateral onto the unit square, and a fifth point that keeps the fitter.
  const float corners[4][4] = {{-0.4f, 0.45f, 0, 0},
                               {0.5f, 0.3f, 1, 0},
                               {-0.5f, -0.5f, 0, 1},
                               {0.35f, -0.4f, 1, 1}};
  SLWLocalHomography solver;
  ASSERT_EQ(SLWLocalHomography::Prepare(&solver, 4), 1);
  for (int k = 0; k < 4; ++k) {
    solver.points[k].Position = {corners[k][0], corners[k][1], 0};
    solver.points[k].Texture = {corners[k][2], corners[k][3], 1};
  }
  ASSERT_EQ(SLWLocalHomography::Solve(&solver, &solver.points), 1);
  // Copying a Mat shares its data, so the clone keeps this result apart from later solves in the
  // same workspace.
  const cv::Mat exact = solver.homography.clone();
  SLWHomographyFitter fitter;
  ASSERT_EQ(SLWHomographyFitter::Fit(&fitter, &solver.points), 1);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Solve takes the closed form for exactly four pairs while Fit goes through the finder. Both
      // scale the last entry to 1, so the matrices agree entry by entry.
      EXPECT_NEAR(exact.at<float>(r, c), fitter.homography.at<float>(r, c), 2e-5f) << r << c;
    }
  }
  for (int k = 0; k < 4; ++k) {
    SLWHomography h{};
    h.bFilled = 1;
    std::memcpy(h.HomoMat3x3, exact.ptr<float>(0), sizeof(h.HomoMat3x3));
    const float in[3] = {corners[k][0], corners[k][1], 1.0f};
    float out[3];
    ASSERT_EQ(SLWHomography::MapPoint(&h, in, out), 1);
    EXPECT_NEAR(out[0], corners[k][2], 1e-5f);
    EXPECT_NEAR(out[1], corners[k][3], 1e-5f);
  }
  // Three corners on a line determine no transform.
  solver.points[1].Position = {0.0f, 0.475f, 0};
  // Point 1 becomes the midpoint of corner 0 and (0.5, 0.3), about (0.05, 0.375), and point 3 is
  // moved to that far end, so points 0, 1 and 3 share a line. The halved sums are exact in single
  // precision here, which matters because the collinearity test allows only about 1e-12 of the
  // squared scale.
  solver.points[1].Position.X = (corners[0][0] + 0.5f) / 2.0f;
  solver.points[1].Position.Y = (corners[0][1] + 0.3f) / 2.0f;
  solver.points[3].Position = {0.5f, 0.3f, 0};
  EXPECT_EQ(SLWLocalHomography::Solve(&solver, &solver.points), 0);
  SLWLocalHomography::Destroy(&solver);
  // Destroy frees the point storage as well, whereas Release only sets its count to 0.
  EXPECT_EQ(solver.points.data, nullptr);
  EXPECT_TRUE(solver.homography.empty());
}

}  // namespace
}  // namespace lw
