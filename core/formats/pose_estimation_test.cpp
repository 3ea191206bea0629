/*
 * Checks pose estimation against scenes with a known answer: points are projected through a chosen
 * true pose, the pairs go to EstimatePose, and the result must match that pose. The displacement
 * tests simulate a camera that sees where a lens-distorted projector throws each pixel, and
 * compare the map with displacements worked out from the lens formula. Refused arguments and
 * samples without enough valid points are covered as well.
 */
#include "core/formats/pose_estimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/formats/temp_folder_test_support.h"
#include "core/imaging/images/row_rasters.h"
#include "core/runtime/records/option_records.h"

namespace lw {
namespace {

// A direction-form pose from eye towards the point looked at, with the given view size.
SLWPoseRecord PoseLookingAt(int w, int h, const double* eye, const double* at, double sx,
                            double sy) {
  // The order counts: the defaults come first and are then overwritten, and vViewDir holds the
  // point looked at until ResolveLookAt turns the record into direction form.
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, w, h);
  std::memcpy(pose.vEyePoint, eye, 3 * sizeof(double));
  std::memcpy(pose.vViewDir, at, 3 * sizeof(double));
  EXPECT_EQ(SLWPoseRecord::ResolveLookAt(&pose), 1);
  pose.vViewSize[0] = sx;
  pose.vViewSize[1] = sy;
  return pose;
}

// Flat arrays as EstimatePose takes them, three doubles per world point and two per image point.
// n() counts the image points, so both must be filled together.
struct Pairs {
  std::vector<double> world, image;
  int32_t n() const { return static_cast<int32_t>(image.size() / 2); }
};

// Ground points on a grid and their exact pixels through the pose.
Pairs ProjectGrid(const SLWPoseRecord& pose, int count, double spacing) {
  Pairs pairs;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < count; ++j) {
      // A count of 5 with spacing 40 runs from -80 to 80, an even count of 6 with spacing 30 from
      // -90 to 60. z cycles through 0, 1 and 2, so the points do not share one plane.
      const double x = (i - count / 2) * spacing, y = (j - count / 2) * spacing, z = (i + j) % 3;
      double pixel[2];
      EXPECT_EQ(SLWPoseRecord::ProjectToPixel(&pose, pixel, x, y, z), 1);
      pairs.world.insert(pairs.world.end(), {x, y, z});
      pairs.image.insert(pairs.image.end(), {pixel[0], pixel[1]});
    }
  }
  return pairs;
}

void ExpectNear3(const double* a, const double* b, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

// Without intrinsics the estimation assumes a focal length of 1920 and a central principal point.
// The true view size of 1.0 by 0.5625 is that same model, so the pose comes back almost exactly.
TEST(EstimatePose, ExactCoplanarCorrespondencesWithoutIntrinsics) {
  const double eye[3] = {50.0, -80.0, 600.0}, at[3] = {10.0, 5.0, 0.0};
  const SLWPoseRecord truth = PoseLookingAt(1920, 1080, eye, at, 1.0, 0.5625);
  // Four coplanar points.
  std::vector<double> world = {-100, -100, 0, 100, -100, 0, 100, 120, 0, -90, 110, 0};
  std::vector<double> image;
  for (int i = 0; i < 4; ++i) {
    double pixel[2];
    ASSERT_EQ(SLWPoseRecord::ProjectToPixel(&truth, pixel, world[3 * i], world[3 * i + 1], 0), 1);
    image.insert(image.end(), {pixel[0], pixel[1]});
  }
  SLWPoseRecord pose;
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t error = -1;
  XmlTextBuffer report;
  ASSERT_EQ(EstimatePose(&report, &error, &pose, world.data(), image.data(), 4, nullptr, nullptr,
                         1920, 1080),
            1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(pose.bValid, 1);
  EXPECT_EQ(pose.bFixLookAt, 0);
  EXPECT_EQ(pose.bCalcParam, 1);
  EXPECT_EQ(pose.bRotMatrix, 1);
  // 1080 / 1920 is 9 / 16, which a double holds exactly, so no tolerance is needed.
  EXPECT_EQ(pose.vViewSize[0], 1.0);
  EXPECT_EQ(pose.vViewSize[1], 0.5625);
  EXPECT_LT(pose.errorMax, 1e-6);
  EXPECT_LT(pose.errorAvg, 1e-6);
  ExpectNear3(pose.vEyePoint, truth.vEyePoint, 1e-4);
  ExpectNear3(pose.vViewDir, truth.vViewDir, 1e-7);
  ExpectNear3(pose.vDevX, truth.vDevX, 1e-7);
  ExpectNear3(pose.vDevY, truth.vDevY, 1e-7);
  const std::string text(report.data, report.count);
  EXPECT_EQ(
      text.rfind("Resolution width=\"  1920.00000\" height=\"  1080.00000\"\n\nEyePoint X=", 0),
      0u);
  // Points are numbered from 0, so the fourth and last is 3, padded to six columns.
  EXPECT_NE(text.find("\n     3: ( "), std::string::npos);
  EXPECT_NE(text.find("=> (    -90.00000 ,    110.00000 ,      0.00000 )\n"), std::string::npos);
}

TEST(EstimatePose, ErrorFiguresAreTheRootOfTheSumOverN) {
  // The distances are 3, 4, 0 and 0: the largest is 4, the squares add up to 25, and sqrt(25) / 4
  // = 1.25. A root mean square would be 2.5.
  const double measured[8] = {0, 0, 10, 10, 20, 20, 30, 30};
  const double projected[8] = {3, 0, 10, 14, 20, 20, 30, 30};
  double avg = 0, max = 0;
  PoseReprojectionErrors(projected, measured, 4, &avg, &max);
  EXPECT_DOUBLE_EQ(max, 4.0);
  EXPECT_DOUBLE_EQ(avg, 1.25);
}

TEST(EstimatePose, IntrinsicsOfTheImageSizeAndImageCentreOption) {
  const double eye[3] = {-30.0, 40.0, 500.0}, at[3] = {0.0, 0.0, 0.0};
  // The truth is built to agree with the intrinsics below: view size is image size over focal
  // length, and the centre is the principal point over the image size.
  SLWPoseRecord truth = PoseLookingAt(800, 600, eye, at, 800.0 / 900.0, 600.0 / 880.0);
  truth.vCenter[0] = 410.0 / 800.0;
  truth.vCenter[1] = 290.0 / 600.0;
  const Pairs pairs = ProjectGrid(truth, 5, 40.0);
  SLWIntrinsicParameter in{};
  in.width = 800;
  in.height = 600;
  in.vFocalLength[0] = 900.0f;
  in.vFocalLength[1] = 880.0f;
  in.vPrincipalPoint[0] = 410.0f;
  in.vPrincipalPoint[1] = 290.0f;
  SLWPoseRecord pose;
  ASSERT_EQ(EstimatePose(nullptr, nullptr, &pose, pairs.world.data(), pairs.image.data(), pairs.n(),
                         nullptr, &in, 800, 600),
            1);
  EXPECT_LT(pose.errorMax, 1e-6);
  ExpectNear3(pose.vEyePoint, truth.vEyePoint, 1e-4);
  // Centre and view size follow directly from the intrinsics and are not solved for, hence the
  // much tighter tolerance.
  EXPECT_NEAR(pose.vCenter[0], truth.vCenter[0], 1e-12);
  EXPECT_NEAR(pose.vViewSize[1], truth.vViewSize[1], 1e-12);
  // Intrinsics of another size are not used: the centre comes from the options.
  SLWExtendedParameter options{};
  options.fParam = kExtendedImageCenter;
  options.vImageCenter[0] = 0.25;
  options.vImageCenter[1] = 0.75;
  // One differing side is enough for the intrinsics to be ignored. The centre from the options
  // does not fit pairs made with a centre near the middle, so the solve succeeds but leaves errors
  // above one pixel.
  in.width = 640;
  ASSERT_EQ(EstimatePose(nullptr, nullptr, &pose, pairs.world.data(), pairs.image.data(), pairs.n(),
                         &options, &in, 800, 600),
            1);
  EXPECT_EQ(pose.vCenter[0], 0.25);
  EXPECT_EQ(pose.vCenter[1], 0.75);
  EXPECT_EQ(pose.vViewSize[0], 1.0);
  EXPECT_GT(pose.errorMax, 1.0);
}

TEST(EstimatePose, EyeSlidesToTheDeviceHeightKeepingTheGroundRectangle) {
  // Straight down: the ground rectangle seen keeps its pixels exactly.
  const double eye[3] = {20.0, 30.0, 400.0}, at[3] = {20.0, 30.0, 0.0};
  const SLWPoseRecord truth = PoseLookingAt(1000, 800, eye, at, 1.0, 0.8);
  const Pairs pairs = ProjectGrid(truth, 6, 30.0);
  // Both estimates use the same pairs, so any difference between them comes from the slide alone.
  SLWPoseRecord plain, moved;
  ASSERT_EQ(EstimatePose(nullptr, nullptr, &plain, pairs.world.data(), pairs.image.data(),
                         pairs.n(), nullptr, nullptr, 1000, 800),
            1);
  SLWExtendedParameter options{};
  options.fParam = kExtendedDevicePos;
  options.vDevicePos[2] = 250.0;
  ASSERT_EQ(EstimatePose(nullptr, nullptr, &moved, pairs.world.data(), pairs.image.data(),
                         pairs.n(), &options, nullptr, 1000, 800),
            1);
  EXPECT_EQ(moved.vEyePoint[2], 250.0);
  // The eye moved along the viewing direction.
  const double l = (250.0 - plain.vEyePoint[2]) / plain.vViewDir[2];
  EXPECT_NEAR(moved.vEyePoint[0], plain.vEyePoint[0] + l * plain.vViewDir[0], 1e-9);
  EXPECT_NEAR(moved.vEyePoint[1], plain.vEyePoint[1] + l * plain.vViewDir[1], 1e-9);
  // The top left and bottom right corners are the two that the slide fits the new view size to.
  const double corners[2][2] = {{0.0, 0.0}, {1000.0, 800.0}};
  for (const auto& corner : corners) {
    double before[3], after[3];
    ASSERT_EQ(SLWPoseRecord::PixelToGround(&plain, before, corner[0], corner[1]), 1);
    ASSERT_EQ(SLWPoseRecord::PixelToGround(&moved, after, corner[0], corner[1]), 1);
    ExpectNear3(after, before, 1e-6);
  }
}

TEST(EstimatePose, RefusalsAndPointsTheEstimationCannotUse) {
  const double world[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  const double image[6] = {10, 10, 20, 10, 10, 20};
  SLWPoseRecord pose;
  int32_t error = 0;
  // The cases fail in turn on a null array, on n of 0, on a width below 1 and on too few points
  // for the solver.
  struct Case {
    const double* world;
    int32_t n;
    double width;
  };
  for (const Case& c : {Case{nullptr, 3, 100.0}, Case{world, 0, 100.0}, Case{world, 3, 0.5},
                        Case{world, 3, 100.0}}) {  // the last: fewer than 4 points
    // The junk value shows that a refused call still zeroes the record, and the reset error that
    // the 5 comes from this call.
    pose.bValid = 7;
    error = 0;
    EXPECT_EQ(
        EstimatePose(nullptr, &error, &pose, c.world, image, c.n, nullptr, nullptr, c.width, 100.0),
        0);
    EXPECT_EQ(error, 5);
    EXPECT_EQ(pose.bValid, 0);
  }
  // All points in one spot.
  const double same[12] = {5, 5, 0, 5, 5, 0, 5, 5, 0, 5, 5, 0};
  const double pixels[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  error = 0;
  // OpenCV may refuse such points or return some pose, so either outcome is accepted and the error
  // number is checked only on refusal.
  const int result =
      EstimatePose(nullptr, &error, &pose, same, pixels, 4, nullptr, nullptr, 100.0, 100.0);
  if (result == 0) {
    EXPECT_TRUE(error == 5 || error == 107) << error;
  }
}

// The scene of the displacement tests: a camera looking straight down at the ground, and a
// projector with radial distortion whose point map the camera measured.
class DisplacementMapTest : public TempFolderTest {
 protected:
  // The projector's view size is 200 / 200 = 1.0 by 150 / 200 = 0.75, and its principal point is
  // the exact image centre.
  static constexpr int kW = 200, kH = 150;
  static constexpr double kK1 = 0.05, kF = 200.0, kCx = 100.0, kCy = 75.0;

  void SetUp() override {
    TempFolderTest::SetUp();
    const double cameraEye[3] = {0.0, 0.0, 1000.0}, below[3] = {0.0, 0.0, 0.0};
    // From height 1000 a view size of 2.0 by 1.6 covers 2000 by 1600 ground units, which holds the
    // projector's picture, roughly 800 wide.
    camera_ = PoseLookingAt(1000, 800, cameraEye, below, 2.0, 1.6);
    const double eye[3] = {100.0, -50.0, 800.0}, at[3] = {20.0, 10.0, 0.0};
    truth_ = PoseLookingAt(kW, kH, eye, at, kW / kF, kH / kF);
    intrinsics_.width = kW;
    intrinsics_.height = kH;
    intrinsics_.vFocalLength[0] = intrinsics_.vFocalLength[1] = static_cast<float>(kF);
    intrinsics_.vPrincipalPoint[0] = static_cast<float>(kCx);
    intrinsics_.vPrincipalPoint[1] = static_cast<float>(kCy);
    // The other coefficients stay zero; Undistort models this one alone.
    intrinsics_.vRadialDistorsion[0] = static_cast<float>(kK1);
  }

  // The ideal pixel whose distorted image is pixel (k, j).
  static void Undistort(double k, double j, double* u, double* v) {
    // The lens maps x to xd = x * (1 + k1 * r2). This is solved for x by repetition: start at xd
    // and divide by the factor of the last guess. At an image corner r2 is about 0.39 and the
    // factor about 1.02, so the guesses settle quickly.
    const double xd = (k - kCx) / kF, yd = (j - kCy) / kF;
    double x = xd, y = yd;
    for (int i = 0; i < 50; ++i) {
      const double r2 = x * x + y * y;
      x = xd / (1.0 + kK1 * r2);
      y = yd / (1.0 + kK1 * r2);
    }
    *u = x * kF + kCx;
    *v = y * kF + kCy;
  }

  static void MakeFloatImage(SLWImage* image, int w, int h) {
    SLWImageDesc desc;
    // A failing ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(SLWImageDesc::Set(&desc, "", w, h, 6, 1, 0, 0, 0), 1);
    ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  }

  // The point map; pixels outside rows [firstRow, lastRow] stay invalid.
  void MakePointMap(SLWImage* map, int w = kW, int h = kH, int firstRow = 0, int lastRow = kH) {
    MakeFloatImage(map, w, h);
    SLWImageBuffer* plane = SLWImage::GetPlane(map, 0);
    // lastRow defaults to kH, one past the last row of the default image; the j < h test keeps the
    // loop inside.
    for (int j = firstRow; j < h && j <= lastRow; ++j) {
      float* row = FloatRow(plane->rows, j);
      for (int k = 0; k < w; ++k) {
        // Follows pixel (k, j) outwards: undo the lens, carry the ideal pixel to the ground
        // through the true pose, then find where the camera sees that point. It is stored as a
        // fraction of the camera image, with a validity of 1 that passes the 0.5 limit.
        double u, v, ground[3], seen[2];
        Undistort(k, j, &u, &v);
        ASSERT_EQ(SLWPoseRecord::PixelToGround(&truth_, ground, u, v), 1);
        ASSERT_EQ(SLWPoseRecord::ProjectToPixel(&camera_, seen, ground[0], ground[1], 0.0), 1);
        row[3 * k] = static_cast<float>(seen[0] / camera_.width);
        row[3 * k + 1] = static_cast<float>(seen[1] / camera_.height);
        row[3 * k + 2] = 1.0f;
      }
    }
  }

  SLWPoseRecord camera_, truth_;
  SLWIntrinsicParameter intrinsics_{};
};

TEST_F(DisplacementMapTest, PoseAndDisplacementsOfADistortedProjector) {
  SLWImage points, map;
  MakePointMap(&points);
  MakeFloatImage(&map, kW + 1, kH + 1);
  SLWPoseRecord pose;
  const std::string report = PathOf("report.txt");
  ASSERT_EQ(ComputeDisplacementMap(nullptr, &intrinsics_, &pose, &map, &camera_, &points, 0,
                                   report.c_str()),
            1);
  // The eye may be off by a thousandth of its distance from the origin, here about 0.8 units. The
  // point map stores floats, so the pose is less exact than with the double pairs above.
  const double distance = std::sqrt(truth_.vEyePoint[0] * truth_.vEyePoint[0] +
                                    truth_.vEyePoint[1] * truth_.vEyePoint[1] +
                                    truth_.vEyePoint[2] * truth_.vEyePoint[2]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(pose.vEyePoint[i], truth_.vEyePoint[i], 1e-3 * distance) << i;
    EXPECT_NEAR(pose.vViewDir[i], truth_.vViewDir[i], 1e-3) << i;
  }
  const SLWImageBuffer* plane = SLWImage::GetPlane(&map, 0);
  EXPECT_EQ(plane->state, 1);
  double worst = 0.0;
  for (int j = 0; j < kH; ++j) {
    const float* row = FloatRow(plane->rows, j);
    for (int k = 0; k < kW; ++k) {
      double u, v;
      Undistort(k, j, &u, &v);
      ASSERT_EQ(row[3 * k + 2], 2.0f);
      // Expected values are the ideal pixel minus the actual one, the same difference that
      // StoreDisplacements writes.
      worst =
          std::max({worst, std::fabs(row[3 * k] - (u - k)), std::fabs(row[3 * k + 1] - (v - j))});
    }
  }
  EXPECT_LT(worst, 0.05);
  // The filled border (the map's extra row and column) carries the fill mark.
  EXPECT_EQ(FloatRow(plane->rows, kH)[3 * kW + 2], 2.0f);
  const std::string text = Read(report);
  EXPECT_EQ(text.rfind("Resolution width=\"   200.00000\"", 0), 0u);
  // With a positive k1 the ideal pixel lies nearer the centre than the actual one, so the right
  // half has negative x displacements and the minimum starts with a minus sign.
  EXPECT_NE(text.find("\n\nDisplacement min/max differences (in pixel): X=( -"), std::string::npos);
}

TEST_F(DisplacementMapTest, SampleRowsFollowTheValidRange) {
  // Valid rows 20..120 of 160: the tenth sample row truncates 99.999996 to 99.
  SLWImage points, map;
  MakePointMap(&points, kW, 160, 20, 120);
  MakeFloatImage(&map, kW + 1, 161);
  SLWPoseRecord pose;
  const std::string report = PathOf("rows.txt");
  // Filling is switched off so that rows without valid points stay at 0 for the last check. The
  // option is global, so it is set back to 1 for other tests.
  GlobalModel3DOptions.bFillAbsentDisplValues = 0;
  ASSERT_EQ(ComputeDisplacementMap(nullptr, &intrinsics_, &pose, &map, &camera_, &points, 0,
                                   report.c_str()),
            1);
  GlobalModel3DOptions.bFillAbsentDisplValues = 1;
  std::istringstream lines(Read(report));
  std::set<int> rows;
  std::string line;
  while (std::getline(lines, line)) {
    double x, y;
    // Only the point lines match this pattern. %*d skips the point number without counting it, so
    // a match gives 2, and y is the sampled row.
    if (std::sscanf(line.c_str(), "%*d: ( %lf , %lf )", &x, &y) == 2)
      rows.insert(static_cast<int>(y));
  }
  EXPECT_EQ(rows, (std::set<int>{20, 31, 42, 53, 64, 75, 86, 97, 108, 119}));
  EXPECT_EQ(FloatRow(SLWImage::GetPlane(&map, 0)->rows, 10)[2], 0.0f);  // no fill
}

TEST_F(DisplacementMapTest, Refusals) {
  SLWImage points, map;
  SLWPoseRecord pose;
  // Valid rows 5..10 only: the sampled rows 11..20 hold no valid point.
  MakePointMap(&points, kW, 40, 5, 10);
  MakeFloatImage(&map, kW + 1, 41);
  EXPECT_EQ(ComputeDisplacementMap(nullptr, nullptr, &pose, &map, &camera_, &points, 0, nullptr),
            0);
  // Wrong output size, a plane that does not exist, a look-at reference.
  SLWImage wrong;
  // The height is right but the width lacks the extra column.
  MakeFloatImage(&wrong, kW, 41);
  EXPECT_EQ(ComputeDisplacementMap(nullptr, nullptr, &pose, &wrong, &camera_, &points, 0, nullptr),
            0);
  EXPECT_EQ(ComputeDisplacementMap(nullptr, nullptr, &pose, &map, &camera_, &points, 1, nullptr),
            0);
  SLWPoseRecord lookAt = camera_;
  ASSERT_EQ(SLWPoseRecord::ToLookAt(&lookAt, 0), 1);
  EXPECT_EQ(ComputeDisplacementMap(nullptr, nullptr, &pose, &map, &lookAt, &points, 0, nullptr), 0);
  // The test never sets pose itself, so this 0 comes from the clearing at the start of the calls.
  EXPECT_EQ(pose.bValid, 0);
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// The display's pose recomputed for its intrinsics: the pose of the point map's projector, the
// displacement ranges told in the line; a map that is not one larger than the image, or a second
// pose that is not valid, is refused with the pose cleared.
TEST_F(DisplacementMapTest, TheDisplayPoseIsRecomputedForNewIntrinsics) {
  SLWImage points, map;
  MakePointMap(&points);
  MakeFloatImage(&map, kW + 1, kH + 1);
  SLWPoseRecord pose;
  std::string line;
  ASSERT_EQ(RecomputeDisplayPose(nullptr, &intrinsics_, &pose, &map, &camera_, &points, 0, &line),
            1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(pose.vViewDir[i], truth_.vViewDir[i], 1e-3) << i;
  // The line begins with the word itself, without the two line feeds that precede it in a report.
  EXPECT_EQ(line.rfind("Displacement min/max differences (in pixel): X=( -", 0), 0u) << line;

  SLWImage same;
  MakeFloatImage(&same, kW, kH);
  EXPECT_EQ(RecomputeDisplayPose(nullptr, &intrinsics_, &pose, &same, &camera_, &points, 0,
                                 nullptr),
            0);
  // pose held a valid result from the first call, so this shows that the refusal wiped it.
  EXPECT_EQ(pose.bValid, 0);
  // The same camera pose with nothing but the flag changed, so the flag alone causes the refusal.
  SLWPoseRecord invalid = camera_;
  invalid.bValid = 0;
  EXPECT_EQ(RecomputeDisplayPose(nullptr, &intrinsics_, &pose, &map, &invalid, &points, 0,
                                 nullptr),
            0);
}

}  // namespace
}  // namespace lw
