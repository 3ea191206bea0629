// The dot grid, the four dot patterns, detection through a camera that sees the projector
// through a homography, the border, duplicate and strip-less blobs, and both validations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_dots_test_support.h"

namespace lw {
namespace {

using dots_testing::MakeImage;
using dots_testing::Plane;
using dots_testing::PrepareMeasure;
using dots_testing::TestServices;

// All four sizes differ, so mixing up width and height, or projector and camera, changes the
// results.
constexpr int32_t kPw = 640, kPh = 400, kCw = 560, kCh = 420;

// Projector -> camera: a gentle keystone inside the camera image.
cv::Matx33d CameraHomography() {
  // Corners are paired by index, so both arrays must keep the same order around the rectangle. The
  // camera corners span x 40 to 520 and y 30 to 390, which leaves at least 30 pixels of margin in
  // the 560 x 420 frame, well clear of the 4-pixel border test.
  const cv::Point2f prj[4] = {{0, 0}, {kPw, 0}, {kPw, kPh}, {0, kPh}};
  const cv::Point2f cam[4] = {{40, 30}, {520, 50}, {500, 390}, {60, 370}};
  return cv::Matx33d(cv::getPerspectiveTransform(prj, cam));
}

// Maps a point in homogeneous coordinates. The division by the third component is what makes it a
// perspective mapping, so that component must not be zero.
cv::Point2d Apply(const cv::Matx33d& h, cv::Point2d p) {
  const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
  return {v[0] / v[2], v[1] / v[2]};
}

class DotSceneTest : public ::testing::Test {
 protected:
  // The inverse has to be ready before PrepareMeasure gets the callback that reads it. The
  // callback takes a camera point back to the projector and accepts every point, including those
  // whose projector position lies outside the pattern.
  void SetUp() override {
    h = CameraHomography();
    inverse = h.inv();
    PrepareMeasure(&m, kPw, kPh, kCw, kCh, [this](double x, double y, cv::Point2d* p) {
      *p = Apply(inverse, {x, y});
      return true;
    });
  }
  // The camera: the pattern warped into the camera image (pixel centres at integers).
  cv::Mat Capture(const cv::Mat& pattern) const {
    cv::Mat warped, frame;
    // Takes the forward matrix: without WARP_INVERSE_MAP, warpPerspective inverts it itself.
    // Camera pixels that the pattern does not reach become black.
    cv::warpPerspective(pattern, warped, cv::Mat(h), {kCw, kCh}, cv::INTER_LINEAR);
    // Scales grey 0..255 to float 0..1, so a dot drawn at 200 arrives as about 0.78.
    warped.convertTo(frame, CV_32F, 1.0 / 255.0);
    return frame;
  }
  SLWGeomMeasure m;
  cv::Matx33d h, inverse;
};

TEST_F(DotSceneTest, DotGridPlacesOneNodePerCellAndRefusesEmptyLists) {
  ASSERT_EQ(BuildDotGrid(&m), 1);
  EXPECT_EQ(m.dotGrid.desc.Width, m.stripsX.count);
  EXPECT_EQ(m.dotGrid.desc.Height, m.stripsY.count);
  EXPECT_EQ(m.dotGrid.desc.tImage, LW_PF_WARP_GRID);
  // Strip index and node index agree: X strip 2 gives column 2 and Y strip 3 gives row 3.
  const SLWStripEntry& sx = m.stripsX.data[2];
  const SLWStripEntry& sy = m.stripsY.data[3];
  const SLWGridEntry* node = DotGridNode(&m.dotGrid, 3, 2);
  // The centre is cut to a whole pixel. A strip from 10 to 21 has its middle at 15.5, which
  // becomes 15.
  const float cx = std::trunc(sx.innerStart + (sx.innerEnd - sx.innerStart) * 0.5f);
  EXPECT_EQ(node->Position.X, cx);
  // The radius runs from the truncated centre to the nearer strip edge: for 10 to 21 with centre
  // 15 it is min(6, 5) = 5.
  EXPECT_EQ(node->TangenteX.distance, std::trunc(std::min(sx.innerEnd - cx, cx - sx.innerStart)));
  EXPECT_EQ(node->Position.Y, std::trunc(sy.innerStart + (sy.innerEnd - sy.innerStart) * 0.5f));
  EXPECT_EQ(node->fUse, 0);
  EXPECT_EQ(DotGridNode(&m.dotGrid, 0, 2)->Position.X, 0.0f);  // row 0 stays empty
  // Entry 0 of a list is no strip, so a count of 1 already means an empty list.
  m.stripsY.count = 1;
  EXPECT_EQ(BuildDotGrid(&m), 0);
}

TEST_F(DotSceneTest, FourPatternsShowEveryNodeOnceAndNoTwoNeighbours) {
  ASSERT_EQ(BuildDotGrid(&m), 1);
  // Counts, per node, the patterns that show it; the index is row times grid width plus column.
  std::vector<int> shown(static_cast<size_t>(m.dotGrid.desc.Width * m.dotGrid.desc.Height), 0);
  for (int32_t n = 1; n <= 4; ++n) {
    ASSERT_EQ(DrawDotPattern(&m, n, 200), 1);
    const cv::Mat pattern = Plane(&m.pattern, CV_8UC1);
    std::set<std::pair<int32_t, int32_t>> lit;
    for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
        const SLWGridEntry* node = DotGridNode(&m.dotGrid, i, k);
        if (pattern.at<uint8_t>(static_cast<int>(node->Position.Y),
                                static_cast<int>(node->Position.X)) == 200) {
          ++shown[static_cast<size_t>(i * m.dotGrid.desc.Width + k)];
          lit.insert({i, k});
        }
      }
    }
    // Diagonal neighbours count too: with (1, 1) lit, (1, 2), (2, 1) and (2, 2) must be dark,
    // while (1, 3) may be lit.
    for (const auto& [i, k] : lit) {
      for (int di = -1; di <= 1; ++di) {
        for (int dk = -1; dk <= 1; ++dk) {
          if (di != 0 || dk != 0) {
            EXPECT_EQ(lit.count({i + di, k + dk}), 0u) << n;
          }
        }
      }
    }
  }
  // Exactly 1 rules out both a node that no pattern shows and one that two patterns show.
  for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
      EXPECT_EQ(shown[static_cast<size_t>(i * m.dotGrid.desc.Width + k)], 1) << i << "," << k;
    }
  }
  // A display-area mask with a hole under node (1, 1) keeps that dot dark.
  MakeImage(&m.areaMask, kPw, kPh, LW_PF_GREY8);
  Plane(&m.areaMask, CV_8UC1).setTo(255);
  const SLWGridEntry* node = DotGridNode(&m.dotGrid, 1, 1);
  // The hole lies one row below the centre, so the dot goes dark only if its whole square is
  // checked and not just the centre pixel.
  Plane(&m.areaMask, CV_8UC1)
      .at<uint8_t>(static_cast<int>(node->Position.Y) + 1, static_cast<int>(node->Position.X)) = 0;
  ASSERT_EQ(DrawDotPattern(&m, 1, 200), 1);
  EXPECT_EQ(
      Plane(&m.pattern, CV_8UC1)
          .at<uint8_t>(static_cast<int>(node->Position.Y), static_cast<int>(node->Position.X)),
      0);
  // A dot of the same pattern two columns further on stays lit: the mask drops single dots, not
  // the pattern.
  const SLWGridEntry* other = DotGridNode(&m.dotGrid, 1, 3);
  EXPECT_EQ(
      Plane(&m.pattern, CV_8UC1)
          .at<uint8_t>(static_cast<int>(other->Position.Y), static_cast<int>(other->Position.X)),
      200);
  EXPECT_EQ(DrawDotPattern(&m, 5, 200), 0);
}

TEST_F(DotSceneTest, EveryDotIsFoundAtItsCameraPositionAndValidated) {
  TestServices services(&m, [this](const cv::Mat& p) { return Capture(p); });
  // Makes the phase settle the camera once; the sweep test below leaves this unset and expects no
  // settling.
  m.methDesc.bAWBCamUsed = 1;
  int error = 0;
  ASSERT_EQ(services.RunPhase(&error), 0) << error;
  EXPECT_EQ(services.advanced, 1);
  EXPECT_EQ(services.settles, 1);
  EXPECT_EQ(services.shown, 4);
  EXPECT_EQ(services.captures, 4);
  EXPECT_EQ(services.progressPictures, 1);
  EXPECT_EQ(m.dotPhase, 0);
  double sum = 0, worst = 0;
  int32_t found = 0, total = 0;
  for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
      const SLWGridEntry* node = DotGridNode(&m.dotGrid, i, k);
      ++total;
      if ((node->fUse & kDotFound) == 0) continue;
      ++found;
      // Must run before ValidateDotGrid. Up to there Position is in projector pixels and Texture
      // in camera pixels; the validation normalises both.
      const cv::Point2d truth = Apply(h, {node->Position.X, node->Position.Y});
      const double d = std::hypot(node->Texture.X - truth.x, node->Texture.Y - truth.y);
      sum += d * d;
      worst = std::max(worst, d);
      EXPECT_GT(node->Position.Z, 3.0f);
      // Position.Z and Texture.Z hold the two half axes, and TangenteX.degree their product, which
      // decides between duplicates.
      EXPECT_NEAR(node->TangenteX.degree, node->Position.Z * node->Texture.Z, 1e-3f);
    }
  }
  EXPECT_EQ(found, total);
  // Limits instead of equality: the outline is made of whole pixels, and under perspective the
  // centre of a circle does not map exactly to the centre of its image ellipse.
  EXPECT_LT(std::sqrt(sum / found), 0.3);
  EXPECT_LT(worst, 1.0);
  // The validation keeps them all (default size range), normalises and builds the corners.
  ASSERT_EQ(ValidateDotGrid(&m, &services, &error), 1);
  EXPECT_EQ(services.stops, 1);
  const SLWGridEntry* node = DotGridNode(&m.dotGrid, 1, 1);
  EXPECT_TRUE((node->fUse & kDotFound) != 0);
  EXPECT_LT(node->Position.X, 1.0f);
  EXPECT_LT(node->Texture.X, 1.0f);
  ASSERT_EQ(m.cornerGrid.tPtTopo, kGridTopoFourCorners);
  ASSERT_EQ(m.cornerGrid.points.count, 4);
  EXPECT_EQ(m.cornerGrid.points.data[0].fPos, 6);
  EXPECT_EQ(m.cornerGrid.points.data[3].fPos, 24);
  // The corner grid keeps camera pixels while the node is already normalised, hence the factor
  // kCw.
  EXPECT_NEAR(m.cornerGrid.points.data[0].Position.X, node->Texture.X * kCw, 1e-3);
  EXPECT_LT(m.cornerGrid.points.data[0].Position.X, m.cornerGrid.points.data[1].Position.X);
  EXPECT_LT(m.cornerGrid.points.data[0].Position.Y, m.cornerGrid.points.data[2].Position.Y);
  // The cast keeps the fraction: 560 / 420 is 1.33, but integer division would give 1.
  EXPECT_FLOAT_EQ(m.cornerGrid.viewRatio, static_cast<float>(kCw) / kCh);
}

TEST_F(DotSceneTest, WithSavingPermittedTheDetectionAndTheErasedDotsAreDrawn) {
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char pattern[] = "/tmp/lw_dots_XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  ASSERT_TRUE(SetDefaultSavePath(folder.c_str()));
  GlobalDebugOptions.PermitSaving = 1;
  TestServices services(&m, [this](const cv::Mat& p) { return Capture(p); });
  int error = 0;
  const int phase = services.RunPhase(&error);
  // With a mean half axis of 6, only sizes from 5.94 to 6.06 survive.
  m.geomParam.validBubbleSzFactor = 0.01f;  // erases most dots
  const int validated = ValidateDotGrid(&m, &services, &error);
  // Saving is a process-wide setting, so it is put back before the results are compared.
  GlobalDebugOptions.PermitSaving = 0;
  RestoreBuiltInSavePath();
  EXPECT_EQ(phase, 0);
  EXPECT_EQ(validated, 1);
  int detections = 0, erased = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // rfind with position 0 matches only at the start of the name, which makes it a prefix test.
    if (name.rfind("BubbleStrips_", 0) != 0 || e.path().extension() != ".bmp") continue;
    (name.find("_Erase") != std::string::npos ? erased : detections) += 1;
    // Uncompressed BGR pixels take 560 x 420 x 3 = 705600 bytes, and the BMP header comes on top.
    EXPECT_GT(std::filesystem::file_size(e.path()), static_cast<uintmax_t>(kCw * kCh * 3));
  }
  std::filesystem::remove_all(folder);
  EXPECT_GE(detections, 1);
  EXPECT_EQ(erased, 1);
}

TEST_F(DotSceneTest, WithTheSweepHypothesisThePhaseEndsAfterTheFourthPattern) {
  TestServices services(&m, [this](const cv::Mat& p) { return Capture(p); });
  m.geomParam.bWithLNSHyp = 1;
  int error = 0;
  // Here success is 1, not 0, and the measurement is not advanced.
  EXPECT_EQ(services.RunPhase(&error), 1);
  EXPECT_EQ(services.advanced, 0);
  EXPECT_EQ(services.settles, 0);  // no camera white balance
  // A pattern the display refuses fails the phase with 42.
  TestServices refusing(&m, [this](const cv::Mat& p) { return Capture(p); });
  refusing.failShow = true;
  EXPECT_EQ(RunDotPhase(&m, &refusing, &error), -1);
  EXPECT_EQ(error, 42);
}

// A ring image with one filled disc at (x, y), radius r.
void PlantBlob(SLWGeomMeasure* m, float x, float y, float r, float rx = 0) {
  MakeImage(&m->binarised, kCw, kCh, LW_PF_FLOAT_GREY);
  cv::Mat bin = Plane(&m->binarised, CV_32FC1);
  // RotatedRect wants full widths, so the half axes are doubled. A positive rx replaces only the
  // horizontal one: r = 8 with rx = 10 gives a blob 20 wide and 16 high.
  cv::ellipse(bin, cv::RotatedRect({x, y}, {2 * (rx > 0 ? rx : r), 2 * r}, 0), cv::Scalar(1.0),
              cv::FILLED);
  // A failing ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(BuildRingImage(&m->binarised, &m->ring), 1);
}

TEST_F(DotSceneTest, BorderBlobsStriplessBlobsAndDuplicates) {
  ASSERT_EQ(BuildDotGrid(&m), 1);
  int error = 0;
  // The third case has its centre far enough inside, but its left axis end is at 8 - 9 = -1, so
  // only the axis test can reject it.
  struct Case {
    const char* what;
    float x, y, r;
    int kept;
  } cases[] = {{"inside", 200, 200, 8, 1},
               {"centre 4 px from the left edge", 4.5f, 200, 3.5f, 0},
               {"an axis end outside the image", 8, 200, 9, 0},
               {"smaller than minBubbleDimSz", 200, 200, 2, 0}};
  for (const Case& c : cases) {
    PlantBlob(&m, c.x, c.y, c.r);
    // The return value counts what this call kept, so the node found in the first case does not
    // add to the later ones.
    EXPECT_EQ(DetectDots(&m, nullptr, &error), c.kept) << c.what;
  }
  // The ring is the outline just outside the blob.
  PlantBlob(&m, 200, 200, 8);
  EXPECT_EQ(Plane(&m.ring, CV_8UC1).at<uint8_t>(200, 200), 0);
  // The last lit column is 208; 209 is the first dark pixel with a lit neighbour.
  EXPECT_EQ(Plane(&m.ring, CV_8UC1).at<uint8_t>(200, 209), 255);
  // Strip numbers 0 under the blob and all around: dropped.
  const size_t centre = static_cast<size_t>(300) * kCw + 300;
  // The 25 x 25 patch is far larger than the 3 x 3 neighbourhood FindDotNode falls back on.
  // Clearing the X strips is enough, since a node needs both.
  for (int dy = -12; dy <= 12; ++dy) {
    for (int dx = -12; dx <= 12; ++dx) m.stripIndexX[centre + dy * kCw + dx].strip = 0;
  }
  PlantBlob(&m, 300, 300, 8);
  EXPECT_EQ(DetectDots(&m, nullptr, &error), 0);
  // Two blobs on one node: the larger a x b stays, whatever comes first.
  ASSERT_EQ(BuildDotGrid(&m), 1);
  PlantBlob(&m, 200, 200, 8, 10);
  ASSERT_EQ(DetectDots(&m, nullptr, &error), 1);
  // The product is about 6 x 6 = 36 against 10 x 8 = 80, so the later blob is not kept and the
  // node stays as it was.
  PlantBlob(&m, 201, 200, 6);
  ASSERT_EQ(DetectDots(&m, nullptr, &error), 0);
  int32_t row = 0, column = 0;
  ASSERT_TRUE(FindDotNode(m, 200, 200, &row, &column));
  const SLWGridEntry* node = DotGridNode(&m.dotGrid, row, column);
  // The tolerance of 0.5 tells the first blob at 200 from the second at 201.
  EXPECT_NEAR(node->Texture.X, 200, 0.5);
  EXPECT_GT(node->TangenteX.degree, 70.0f);
  // A second reference plane that does not cover the dot rejects a new node.
  ASSERT_EQ(BuildDotGrid(&m), 1);
  m.bSecondReference = 1;
  MakeImage(&m.reference, kCw, kCh, LW_PF_FLOAT_GREY, 2);
  PlantBlob(&m, 200, 200, 8);
  EXPECT_EQ(DetectDots(&m, nullptr, &error), 0);
  // Plane 1 is the second reference plane. Once it covers the dot, the same blob is accepted.
  Plane(&m.reference, CV_32FC1, 1).setTo(1.0f);
  EXPECT_EQ(DetectDots(&m, nullptr, &error), 1);
}

// A normalised grid of found dots of half axes a = b = 5, for the validations.
void PlantFoundGrid(SLWGeomMeasure* m) {
  ASSERT_EQ(BuildDotGrid(m), 1);
  for (int32_t i = 1; i < m->dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m->dotGrid.desc.Width; ++k) {
      SLWGridEntry* n = DotGridNode(&m->dotGrid, i, k);
      n->fUse = kDotFound;
      // Positions stay between 0.1 and 0.9, as after normalisation; the third value is one half
      // axis.
      n->Texture = {0.1f + 0.8f * k / m->dotGrid.desc.Width,
                    0.1f + 0.8f * i / m->dotGrid.desc.Height, 5.0f};
      n->Position.Z = 5.0f;
    }
  }
}

TEST_F(DotSceneTest, SizeRangeValidationErasesDotsOutsideTheFactor) {
  PlantFoundGrid(&m);
  // The mean stays close to 5, so factor 0.5 allows about 2.5 to 7.5. One half axis out of range
  // is enough to erase a dot.
  DotGridNode(&m.dotGrid, 2, 2)->Position.Z = 9.0f;  // > 1.5 x the mean
  DotGridNode(&m.dotGrid, 3, 3)->Texture.Z = 2.0f;   // < 0.5 x the mean
  DotGridNode(&m.dotGrid, 4, 4)->Position.Z = 6.5f;  // inside
  EXPECT_EQ(ValidateDotSizes(&m, 0.5f, nullptr), 2);
  EXPECT_EQ(DotGridNode(&m.dotGrid, 2, 2)->fUse & kDotFound, 0);
  EXPECT_EQ(DotGridNode(&m.dotGrid, 3, 3)->fUse & kDotFound, 0);
  EXPECT_NE(DotGridNode(&m.dotGrid, 4, 4)->fUse & kDotFound, 0);
}

TEST_F(DotSceneTest, NeighbourValidationFollowsTheInwardTrend) {
  PlantFoundGrid(&m);
  // An edge dot much larger than the row below it, one slightly off, and an isolated edge dot.
  DotGridNode(&m.dotGrid, 1, 5)->Position.Z = 8.0f;
  DotGridNode(&m.dotGrid, 1, 7)->Position.Z = 5.8f;
  const int32_t last = m.dotGrid.desc.Height - 1;
  // Empties the last nine rows except for one dot, whose nearest found row is then nine rows up.
  for (int32_t i = last - 8; i <= last; ++i) {
    for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
      if (!(i == last && k == 3)) DotGridNode(&m.dotGrid, i, k)->fUse = 0;
    }
  }
  m.bFixedSmallFilter = 1;
  TestServices services(&m, nullptr);
  int error = 0;
  m.geomParam.bWithLNSHyp = 1;  // keeps the camera
  ASSERT_EQ(ValidateDotGrid(&m, &services, &error), 1);
  EXPECT_EQ(services.stops, 0);
  EXPECT_EQ(DotGridNode(&m.dotGrid, 1, 5)->fUse & kDotFound, 0);
  EXPECT_NE(DotGridNode(&m.dotGrid, 1, 7)->fUse & kDotFound, 0);
  // The normal dot next to the outlier survives, so an erased dot does not take its neighbours
  // with it.
  EXPECT_NE(DotGridNode(&m.dotGrid, 2, 5)->fUse & kDotFound, 0);
  EXPECT_EQ(DotGridNode(&m.dotGrid, 1, 7)->fPos, 0);  // the edge flags are cleared
  // The walk inward passes the gap and finds the rows above the isolated dot; the mean around
  // it (without the one-sided test) has no edge-free dot within 6 rows and columns.
  EXPECT_NE(DotGridNode(&m.dotGrid, last, 3)->fUse & kDotFound, 0);
  m.geomParam.bValidateBubbleOneSide = 0;
  // The count of 1 covers the isolated dot alone; dots erased earlier are not counted again.
  EXPECT_EQ(ValidateDotNeighbours(&m, nullptr), 1);
  EXPECT_EQ(DotGridNode(&m.dotGrid, last, 3)->fUse & kDotFound, 0);
}

TEST_F(DotSceneTest, NoDotFailsTheValidationAndOneDotGivesCoincidentCorners) {
  ASSERT_EQ(BuildDotGrid(&m), 1);
  TestServices services(&m, nullptr);
  int error = 0;
  EXPECT_EQ(ValidateDotGrid(&m, &services, &error), -1);
  SLWGridEntry* node = DotGridNode(&m.dotGrid, 2, 2);
  node->fUse = kDotFound;
  // Camera pixels, not yet normalised; the corners below are expected in the same unit.
  node->Texture = {100, 80, 5};
  node->Position.Z = 5;
  ASSERT_EQ(ValidateDotGrid(&m, &services, &error), 1);
  // The only found node is the nearest one to each camera corner, so all four points coincide.
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(m.cornerGrid.points.data[c].Position.X, 100.0f);
    EXPECT_EQ(m.cornerGrid.points.data[c].Position.Y, 80.0f);
  }
}

// The banded contour search gives what one search of the whole image gives: blobs on rows of
// their own (the bands cut between them, also right above and below a blob), blobs whose rows
// touch, an image without a blank row (one band), blobs on the image's edges.
TEST(FindOuterContours, GivesTheContoursOfOneSearchOfTheWholeImage) {
  // Sorts the contours, because bands may deliver them in another order. The points within a
  // contour keep their order, so start point and direction must agree as well. Pairs are used
  // because cv::Point has no ordering.
  const auto sorted = [](std::vector<std::vector<cv::Point>> c) {
    std::vector<std::vector<std::pair<int, int>>> out;
    for (const auto& contour : c) {
      std::vector<std::pair<int, int>> points;
      for (const cv::Point& p : contour) points.emplace_back(p.x, p.y);
      out.push_back(points);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // Radius 8 covers 17 of every 23 rows, which leaves six blank rows between circles for a cut.
  cv::Mat spaced(1080, 600, CV_8UC1, cv::Scalar(0));
  for (int y = 0; y < 1080; y += 23)
    for (int x = 0; x < 600; x += 31) cv::circle(spaced, {x, y}, 8, cv::Scalar(255), 1);
  cv::Mat touching(1080, 600, CV_8UC1, cv::Scalar(0));
  for (int y = 6; y < 1080; y += 12)
    for (int x = 6; x < 600; x += 17)
      cv::ellipse(touching, {{float(x), float(y)}, {9, 12}, 20}, 255);
  // The clone is needed: a plain Mat copy shares its pixels, and the line would end up in spaced
  // too.
  cv::Mat unbroken = spaced.clone();
  cv::line(unbroken, {300, 0}, {300, 1079}, cv::Scalar(255));
  // The frame's sides set a pixel in every row, so no cut is possible. The circle lies inside the
  // frame and is no outer contour.
  cv::Mat edges(700, 300, CV_8UC1, cv::Scalar(0));
  cv::rectangle(edges, {0, 0}, {299, 699}, cv::Scalar(255));
  cv::circle(edges, {150, 350}, 20, cv::Scalar(255), 1);
  for (const cv::Mat& image : {spaced, touching, unbroken, edges}) {
    std::vector<std::vector<cv::Point>> whole, banded;
    cv::findContours(image, whole, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    FindOuterContours(image, &banded);
    // Without this, two empty results would pass as equal.
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(sorted(banded), sorted(whole));
  }
}

}  // namespace
}  // namespace lw
