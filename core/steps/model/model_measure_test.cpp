// The marker layout and the marker pose of the 3D-model measurement: the grid's rows and columns
// for the number of markers, the markers a gap in the ids leaves out, and the pose from the
// handles' pixels with its report, refused for too few or collinear points.
#include "core/steps/model/model_measure.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/imaging/images/pixel_formats.h"

namespace LWRunTimeEnvironement {
namespace {

// Each position follows from the id, so a test can predict it: id 5 gives (500, 100, 10). The
// remainders by 3 and by 2 keep a run of ids from lying on one line.
void FillMarkers(const std::vector<int32_t>& ids, lw::SLW3DMarkerArray* markers) {
  for (const int32_t id : ids) {
    lw::SLW3DMarker m;
    m.id = id;
    m.x = 100.0f * static_cast<float>(id);
    m.y = 50.0f * static_cast<float>(id % 3);
    m.z = 10.0f * static_cast<float>(id % 2);
    EXPECT_EQ(markers->PushBack(m), 1);
  }
}

TEST(MarkerLayout, RowsAndColumnsForTheMarkers) {
  struct Case {
    int32_t markers;
    uint32_t columns, rows;
  } cases[] = {{4, 2, 2}, {5, 3, 2}, {7, 3, 3}, {9, 3, 3}, {10, 4, 3}};
  // The expected columns are the square root of the count rounded up, and the rows are what that
  // many columns need: 10 markers give 4 columns, and 10 over 4 rounds up to 3 rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markers);
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= c.markers; ++i) ids.push_back(i);
    lw::SLW3DMarkerArray markers;
    FillMarkers(ids, &markers);
    lw::SLWWarpGrid grid;
    int error = 0;
    ASSERT_EQ(LayOutMarkerGrid(markers, 1, c.markers, 16.0 / 9.0, 1.5, &grid, &error), 1);
    EXPECT_EQ(grid.tPtTopo, kGridTopoMarkers);
    EXPECT_EQ(grid.qPtCols, c.columns);
    EXPECT_EQ(grid.qPtRows, c.rows);
    // The grid holds one point per marker, not one per cell: 5 markers in 3 columns and 2 rows
    // leave the sixth cell without a point.
    ASSERT_EQ(grid.points.count, c.markers);
    const lw::SLWGridEntry& first = grid.points.data[0];
    EXPECT_FLOAT_EQ(first.Position.X, -0.4f);
    EXPECT_FLOAT_EQ(first.Position.Y, 0.4f);
    EXPECT_EQ(first.fPos, 1);
    const lw::SLWGridEntry& last = grid.points.data[c.markers - 1];
    EXPECT_FLOAT_EQ(last.Position.Y, -0.4f) << "the last row at the bottom";
    // Position is the handle's place in the view, while Texture carries the marker's own 3D
    // coordinates.
    EXPECT_FLOAT_EQ(last.Texture.X, markers.data[c.markers - 1].x);
    // Seven markers fill rows of 3, 3 and 1, so the last one starts the third row and sits at the
    // left edge.
    if (c.markers == 7) {
      EXPECT_FLOAT_EQ(last.Position.X, -0.4f);
    }
  }
}

TEST(MarkerLayout, TooFewMarkersOrNoAspectFail) {
  struct Case {
    const char* what;
    std::vector<int32_t> ids;
    int32_t first, count;
    double aspect;
  } cases[] = {
      {"a gap after 3", {1, 2, 3, 5, 6, 7}, 1, 6, 1.5},
      {"the first id missing", {2, 3, 4, 5, 6}, 1, 5, 1.5},
      {"a count of 3", {1, 2, 3, 4}, 1, 3, 1.5},
      {"no aspect", {1, 2, 3, 4}, 1, 4, 0.0},
  };
  // At least four markers with consecutive ids from the first one are needed. In the first case
  // five of the ids 1 to 6 exist, but the run ends at 3 and the layout is refused; in the second,
  // ids 2 to 5 do not make up for the missing 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lw::SLW3DMarkerArray markers;
    FillMarkers(c.ids, &markers);
    lw::SLWWarpGrid grid;
    int error = 0;
    EXPECT_EQ(LayOutMarkerGrid(markers, c.first, c.count, c.aspect, 1.0, &grid, &error), -1);
    EXPECT_EQ(error, kErrMeasureMarkers);
  }
}

// A marker grid whose handles sit where a camera (eye at (300, 200, 2500) looking at the origin,
// 1280 x 720, focal length 1000) sees the points.
void SeeGrid(const std::vector<cv::Vec3d>& points, lw::SLWWarpGrid* out) {
  lw::SLWWarpGrid& grid = *out;
  EXPECT_EQ(grid.points.Resize(static_cast<int32_t>(points.size())), 1);
  const cv::Vec3d eye(300, 200, 2500);
  const cv::Vec3d forward = cv::normalize(-eye);
  // The view direction is not at right angles to the y axis, so this product needs normalizing.
  // The next one is taken of two perpendicular unit vectors and has length 1 already.
  const cv::Vec3d right = cv::normalize(forward.cross(cv::Vec3d(0, 1, 0)));
  const cv::Vec3d down = forward.cross(right);
  for (size_t i = 0; i < points.size(); ++i) {
    const cv::Vec3d d = points[i] - eye;
    // Pinhole projection: the offset along an image axis is divided by the depth along the view
    // direction. The origin, which the camera looks at, lands on the principal point (639.5,
    // 359.5).
    const double u = 639.5 + 1000.0 * d.dot(right) / d.dot(forward);
    const double v = 359.5 + 1000.0 * d.dot(down) / d.dot(forward);
    lw::SLWGridEntry& e = grid.points.data[i];
    lw::InitGridEntry(&e);
    e.fPos = static_cast<int32_t>(i + 1);
    // Positions run from -0.5 to 0.5 over the image with y upward, hence the swapped sign for v:
    // the top row, v = 0, gives 0.5.
    e.Position = {static_cast<float>(u / 1280.0 - 0.5), static_cast<float>(0.5 - v / 720.0), 0};
    e.Texture = {static_cast<float>(points[i][0]), static_cast<float>(points[i][1]),
                 static_cast<float>(points[i][2])};
  }
  grid.tPtTopo = kGridTopoMarkers;
}

TEST(MarkerPose, FromTheHandlesWithItsReport) {
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / "model_measure_test_PoseMatch.txt";
  std::filesystem::remove(report);
  lw::SLWWarpGrid grid;
  // Five points lie in the plane z = 0 and one stands 400 above it, so the set is not flat.
  SeeGrid(
      {{-500, -300, 0}, {500, -300, 0}, {500, 300, 0}, {-500, 300, 0}, {0, 0, 400}, {200, -100, 0}},
      &grid);
  // The lens must repeat the focal length and principal point SeeGrid projects with, or the
  // recovered eye would move away from (300, 200, 2500).
  lw::SLWIntrinsicParameter lens{};
  lens.width = 1280;
  lens.height = 720;
  lens.vFocalLength[0] = lens.vFocalLength[1] = 1000.0f;
  lens.vPrincipalPoint[0] = 639.5f;
  lens.vPrincipalPoint[1] = 359.5f;
  lw::SLWPoseRecord pose{};
  int error = 0;
  ASSERT_EQ(ComputeMarkerPose(grid, 1280, 720, &lens, report.c_str(), &pose, &error), 1) << error;
  EXPECT_TRUE(IsStorablePose(pose));
  EXPECT_NEAR(pose.vEyePoint[0], 300, 1);
  EXPECT_NEAR(pose.vEyePoint[1], 200, 1);
  EXPECT_NEAR(pose.vEyePoint[2], 2500, 1);
  std::ifstream in(report);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(text.empty());
  // A zero byte would mean that the text's terminator or unused buffer space had been written to
  // the file.
  EXPECT_EQ(text.find('\0'), std::string::npos);
  std::filesystem::remove(report);
}

TEST(MarkerPose, TooFewOrCollinearPointsAreRefused) {
  const std::filesystem::path report =
      std::filesystem::temp_directory_path() / "model_measure_test_Refused.txt";
  // A file left by an earlier run would make the check for no report fail.
  std::filesystem::remove(report);
  struct Case {
    const char* what;
    std::vector<cv::Vec3d> points;
    int32_t width;
    int error;
  } cases[] = {
      {"three markers", {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, 1280, kErrMeasurePoints},
      {"no image size", {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {100, 100, 0}}, 0, kErrMeasurePoints},
      {"collinear", {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}, {400, 0, 0}}, 1280, -1},
  };
  // Three points are one too few, and four points with a width of 0 fail with the same code. The
  // five collinear points pass the count and are refused for their shape; the -1 in their row
  // means that any nonzero error will do.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lw::SLWPoseRecord pose{};
    int error = 0;
    lw::SLWWarpGrid grid;
    SeeGrid(c.points, &grid);
    EXPECT_EQ(ComputeMarkerPose(grid, c.width, 720, nullptr, report.c_str(), &pose, &error), -1);
    if (c.error > 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_NE(error, 0);
    EXPECT_FALSE(std::filesystem::exists(report)) << "no report";
  }
}

// The snapshot of a grey 400 x 300 frame with one marker in the middle and one at the right
// edge: red arms with black outlines one pixel to each side, the edge marker's label moved to
// its left so that it stays in the picture, and the frame's grey elsewhere.
TEST(MarkerSnapshot, CrossesWithOutlinesAndLabelsKeptInThePicture) {
  constexpr int32_t w = 400, h = 300;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "frame", w, h, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  std::vector<uint8_t> grey(static_cast<size_t>(desc.BytPerBm), 128);
  // The frame only points at the pixels in grey, which therefore has to outlive every use of it.
  lw::SLWImageBuffer frame{};
  frame.data = grey.data();
  frame.size = static_cast<uint32_t>(grey.size());
  lw::SLWWarpGrid grid;
  lw::SLWGridEntry centre, edge;
  centre.fPos = 3;
  centre.Texture = {1.0f, 2.0f, 3.0f};
  edge.fPos = 4;
  // The view's 0.49 falls at about column (0.49 + 0.5) * 400 = 396, so the right arm is cut off by
  // the picture's edge and a label on that side would not fit.
  edge.Position = {0.49f, 0.0f, 0.0f};
  ASSERT_EQ(grid.points.PushBack(centre), 1);
  ASSERT_EQ(grid.points.PushBack(edge), 1);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("model_measure_snapshot_test_" + std::to_string(getpid()) + ".bmp");
  ASSERT_EQ(SaveMarkerSnapshot(desc, frame, grid, path.string().c_str()), 1);
  const cv::Mat picture = cv::imread(path.string());
  std::filesystem::remove(path);
  ASSERT_EQ(picture.cols, w);
  ASSERT_EQ(picture.rows, h);
  // OpenCV loads the picture with blue first, so red is the last component.
  const cv::Vec3b red(0, 0, 255), black(0, 0, 0), frameGrey(128, 128, 128);
  // Font height 10 (at least 10), arms of 16.
  for (int d = -15; d <= 16; ++d) {
    EXPECT_EQ(picture.at<cv::Vec3b>(150 + d, 200), red) << d;
    EXPECT_EQ(picture.at<cv::Vec3b>(150, 200 + d), red) << d;
    // Next to the crossing the outline of one arm meets the other arm: pixel (149, 200) belongs to
    // the vertical arm and is red, not black.
    if (d != 0 && std::abs(d) != 1) {
      EXPECT_EQ(picture.at<cv::Vec3b>(149, 200 + d), black) << d;
      EXPECT_EQ(picture.at<cv::Vec3b>(150 + d, 201), black) << d;
    }
  }
  // The right arm ends at column 216, so column 220 is already past it.
  EXPECT_EQ(picture.at<cv::Vec3b>(150, 220), frameGrey);
  // The edge marker's label lies left of it, none of it beyond the picture's right.
  int labelLeft = 0, labelRight = 0;
  // The edge marker's own arm adds about 13 red pixels here, row 150 from column 381 to 393. The
  // bound of 20 is above that, so only label text can reach it.
  for (int y = 150; y < 170; ++y) {
    for (int x = 330; x < 394; ++x) labelLeft += picture.at<cv::Vec3b>(y, x)[2] > 200;
  }
  // These rows and columns start beyond the cross and its outline, so a pixel that is not grey
  // could only come from the label.
  for (int y = 153; y < 170; ++y) {
    for (int x = 398; x < w; ++x) labelRight += picture.at<cv::Vec3b>(y, x) != frameGrey;
  }
  EXPECT_GT(labelLeft, 20);
  EXPECT_EQ(labelRight, 0);
  // Nothing is written for a frame without pixels.
  lw::SLWImageBuffer empty{};
  // The earlier picture was removed after loading, so a file at this path now would come from this
  // call. An empty frame gives 0.
  EXPECT_EQ(SaveMarkerSnapshot(desc, empty, grid, path.string().c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MarkerSnapshot, TheNameCarriesTheEntryAndTheLocalTime) {
  std::tm t{};
  // Years count from 1900 and months from 0, so 126 and 11 appear in the name as 26 and 12; hour,
  // minute and second are padded to two digits.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 30;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(SnapshotFileName("/data/", "Cam 1", t), "/data/View_[Cam 1]_261230_090507.bmp");
}

TEST(StillImagePose, ADefaultPoseForTheImageSize) {
  lw::SLWPoseRecord pose{};
  // Set beforehand to a value the default pose would hardly produce, so that an overwrite of the
  // whole record shows.
  pose.vCenter[0] = 0.25;
  SetStillImagePose(&pose, 640, 480);
  EXPECT_TRUE(IsStorablePose(pose));
  EXPECT_EQ(pose.width, 640);
  // The eye stands 100 in front of the plane z = 0 and looks along positive z towards it.
  EXPECT_EQ(pose.vEyePoint[2], -100);
  EXPECT_EQ(pose.vViewDir[2], 1);
  EXPECT_EQ(pose.vDevX[1], 1);
  EXPECT_EQ(pose.vDevY[1], 1);
  EXPECT_EQ(pose.vCenter[0], 0.25) << "the other fields keep their values";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
