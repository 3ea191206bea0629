/*
 * Runs the chessboard calibration of a camera's intrinsics from set-up to the exchange with the
 * front end. One SLWIntrinsicCalibRecord carries the state between the steps, so their order
 * counts: a board is drawn after the set-up, and a calibration needs the views that detection has
 * put into the record. The photographs are rendered through a camera with known values, which the
 * calibrated result has to meet within tolerances. The last test works in both directions on one
 * control block: it is filled from a calibration set, edited as the front end would, and merged
 * into a list of entries.
 */
#include "core/imaging/records/intrinsic_chessboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/calib_set_content.h"
#include "core/imaging/records/chessboard_photos_test_support.h"
#include "core/runtime/base/gui_ctrl_data.h"

namespace lw {
namespace {

SLWPoseRecord UsablePose() {
  SLWPoseRecord pose;
  SLWPoseRecord::InitDefault(&pose, 1920, 1080);
  // The set-up refuses a pose whose bCalcParam is 0, as the first test checks, so a usable pose
  // needs this on top of the defaults.
  pose.bCalcParam = 1;
  return pose;
}

TEST(IntrinsicChessboard, SetUpGivesTheMarginAndTheBoardSizes) {
  SLWIntrinsicCalibRecord record;
  const SLWPoseRecord pose = UsablePose();
  ASSERT_EQ(SetupIntrinsicCalib(&record, &pose, 1920, 1080, 200), 1);
  // 108 is a tenth of the height 1080. For 160 x 120 a tenth would be 12, but 20 is expected
  // below, so a small picture gets a wider margin than its share.
  EXPECT_EQ(record.margin, 108);
  EXPECT_EQ(record.patternSizes.count, 3);
  EXPECT_EQ(record.patternSizes.data[2], 9);
  ASSERT_EQ(SetupIntrinsicCalib(&record, &pose, 160, 120, 200), 1);
  EXPECT_EQ(record.margin, 20);

  SLWPoseRecord noCalc = pose;
  noCalc.bCalcParam = 0;
  EXPECT_EQ(SetupIntrinsicCalib(&record, &noCalc, 160, 120, 200), 0);
  // A refused set-up also has to switch off the record that the calls before had made active.
  EXPECT_EQ(record.bActive, 0);
  EXPECT_EQ(SetupIntrinsicCalib(&record, &pose, 160, 120, 0), 0);
}

TEST(IntrinsicChessboard, TheDrawnBoardAndItsExpectedCorners) {
  SLWIntrinsicCalibRecord record;
  const SLWPoseRecord pose = UsablePose();
  ASSERT_EQ(SetupIntrinsicCalib(&record, &pose, 1920, 1080, 200), 1);
  ASSERT_EQ(DrawIntrinsicChessboard(&record), 1);
  const SLWWarpGrid& corners = record.expectedCorners;
  // The margin leaves 1080 - 2 x 108 = 864 lines for 5 rows, hence squares of 172. The board is
  // then 1548 x 860 and, centred, starts at (186, 110). Its first inner corner lies one square
  // further, at 358 and 282, less half a pixel.
  EXPECT_EQ(corners.qPtCols, 8u);  // 9 x 5 squares of 172 pixels
  EXPECT_EQ(corners.qPtRows, 4u);
  // Between the pixels 357 and 358, 281 and 282 (pixel centres counted as whole numbers).
  EXPECT_EQ(corners.points.data[0].Texture.X, 357.5f);
  EXPECT_EQ(corners.points.data[0].Texture.Y, 281.5f);
  const cv::Mat image = PlaneMat(&record.patternImage, 0);
  EXPECT_EQ(image.at<uint8_t>(110, 186), 0);  // the top-left square is black
  EXPECT_EQ(image.at<uint8_t>(110, 186 + 172), 200);
  EXPECT_EQ(image.at<uint8_t>(109, 186), 200);  // above the board

  ASSERT_EQ(SetupIntrinsicCalib(&record, &pose, 1000, 1000, 255), 1);
  // The margin may be changed between set-up and drawing. Here 1000 - 2 x 100 leaves 800 pixels
  // each way, and the inner corners are one fewer than the squares in both directions.
  record.margin = 100;
  ASSERT_EQ(DrawIntrinsicChessboard(&record), 1);
  EXPECT_EQ(record.expectedCorners.qPtCols, 4u);  // 5 columns x 4 rows
  EXPECT_EQ(record.expectedCorners.qPtRows, 3u);
  // One past the last of the three board sizes, whose indices run from 0 to 2.
  record.patternIndex = 3;
  EXPECT_EQ(DrawIntrinsicChessboard(&record), 0);
}

// The photographs of this test: boards of 7 x 9 squares in a folder "7x9_30".
struct Photographs : ChessboardPhotographs {
  Photographs() : ChessboardPhotographs(7, 9) {
    root = testing::TempDir() + "lw_chessboards_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and the folder path can be built only afterwards. EXPECT is used because the ASSERT macros
    // return from the function, which a constructor does not allow.
    EXPECT_NE(mkdtemp(root.data()), nullptr);
    folder = root + "/7x9_30";
    std::filesystem::create_directories(folder);
  }
  ~Photographs() { std::filesystem::remove_all(root); }
  std::string root;
};

TEST(IntrinsicChessboard, PhotographsThroughAKnownCameraGiveItBack) {
  Photographs photos;
  const double views[][5] = {{0.0, 0.0, 0, 0, 600},      {0.35, 0.0, 20, 0, 620},
                             {-0.35, 0.1, -10, 10, 600}, {0.0, 0.4, 0, -15, 640},
                             {0.1, -0.4, 15, 10, 610},   {0.3, 0.3, -20, 0, 650},
                             {-0.3, -0.3, 10, -10, 630}, {0.2, -0.25, 0, 20, 590}};
  SLWIntrinsicCalibRecord record;
  int found = 0;
  for (int i = 0; i < 8; ++i) {
    const auto& v = views[i];
    const std::string path = photos.Render(i, v[0], v[1], v[2], v[3], v[4]);
    const int result = DetectChessboardInFile(nullptr, 30.0f, &record, path.c_str(), 7, 9);
    // A 0 means that no board was taken from the photograph and is tolerated; only a negative
    // result, such as for a file that cannot be read, ends the test. Up to two of the eight views
    // may be missed.
    ASSERT_GE(result, 0) << path;
    found += result;
  }
  ASSERT_GE(found, 6);
  EXPECT_EQ(record.views.count, found);
  EXPECT_EQ(record.views.head->qPtCols, 8u);
  // The board's X runs against the order of the points: the first of the 8 inner corners is at 8 x
  // 30 = 240.
  EXPECT_EQ(record.views.head->points.data[0].Position.X, 240.0f);  // (9 - 1 - 0) x 30
  EXPECT_EQ(record.views.head->points.data[0].Position.Y, 30.0f);

  ASSERT_EQ(CalibrateIntrinsics(&record), 1);
  const SLWIntrinsicParameter& r = record.result;
  EXPECT_EQ(r.width, 640);
  // Half a percent of 620 allows a deviation of 3.1 pixels.
  EXPECT_NEAR(r.vFocalLength[0], 620.0, 620.0 * 0.005);
  EXPECT_NEAR(r.vFocalLength[1], 615.0, 615.0 * 0.005);
  EXPECT_NEAR(r.vPrincipalPoint[0], 328.0, 2.0);
  EXPECT_NEAR(r.vPrincipalPoint[1], 236.0, 2.0);
  EXPECT_NEAR(r.vRadialDistorsion[0], -0.12, 0.03);
  EXPECT_LT(record.calibError, 0.5);

  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kIntrinsicResultCtrlType, nullptr, 0), 1);
  ASSERT_EQ(IntrinsicResultToCtrlData(&block, &record, 5), 1);
  int32_t words[2];
  std::memcpy(words, block.initBuffer, 8);
  EXPECT_EQ(words[0], 5);
  EXPECT_EQ(words[1], found);
  float fx = 0;
  std::memcpy(&fx, block.initBuffer + 72 + 8, 4);
  // The result starts at byte 72 of the buffer, and its width and height take the 8 bytes before
  // the focal lengths.
  EXPECT_EQ(fx, r.vFocalLength[0]);
  block.Free();

  // A photograph of another size is passed over.
  cv::imwrite(photos.folder + "/small.png", cv::Mat(100, 100, CV_8UC1, cv::Scalar(128)));
  EXPECT_EQ(
      DetectChessboardInFile(nullptr, 30.0f, &record, (photos.folder + "/small.png").c_str(), 7, 9),
      0);
  EXPECT_EQ(DetectChessboardInFile(nullptr, 30.0f, &record, "/nonexistent.png", 7, 9), -1);
  // This path is not expected to be reported as unreadable (-1): a board of one square in a
  // direction has no inner corners and is turned down with 0.
  EXPECT_EQ(DetectChessboardInFile(nullptr, 30.0f, &record, "/x.png", 1, 9), 0);
}

TEST(IntrinsicChessboard, RecordsWithoutPointsHaveNothingToCalibrate) {
  SLWIntrinsicCalibRecord record;
  EXPECT_EQ(CalibrateIntrinsics(&record), 0);
  // Made active by hand, so that the 0 below comes from the view without points and not from an
  // inactive record.
  record.bActive = 1;
  record.views.PushBack(new SLWWarpGrid());
  EXPECT_EQ(CalibrateIntrinsics(&record), 0);
  EXPECT_EQ(record.bResult, 0);
}

TEST(IntrinsicChessboard, TheSetsDisplaysReachTheFrontEndAndComeBackChanged) {
  SLWCalibSetContent content;
  auto* display = new SLWCalibSetDisplay();
  display->displayId = 7;
  std::strcpy(display->name, "core-a");
  const char16_t wall[] = u"Wall";
  std::copy(std::begin(wall), std::end(wall), display->compound.PrjInfo.descStr);
  SLWIntrinsicParameter stored{1920, 1080, {1500, 1500}, {960, 540}, {0.1f, 0, 0}, {0, 0}};
  // The intrinsics and the pose lie in the display as raw bytes, so they are copied in with memcpy
  // as whole structures.
  std::memcpy(display->block44, &stored, sizeof stored);
  SLWPoseRecord pose = UsablePose();
  std::memcpy(display->pose, &pose, sizeof pose);
  auto* compound = new SLWCalibSetCompound();  // owns the display; the set indexes it
  compound->displays.PushBack(display);
  content.compounds.PushBack(compound);
  ASSERT_EQ(content.displays.PushBack(display), 1);

  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kIntrinsicSetupsCtrlType, nullptr, 0), 1);
  ASSERT_EQ(IntrinsicSetupsToCtrlData(&block, &content), 1);
  int32_t count = 0;
  std::memcpy(&count, block.initBuffer, 4);
  ASSERT_EQ(count, 1);
  SLWIntrinsicDisplayEntry entry;
  std::memcpy(&entry, block.workBuffer, sizeof entry);
  EXPECT_EQ(entry.displayId, 7);
  EXPECT_STREQ(entry.coreName, "core-a");
  EXPECT_EQ(entry.displayName[0], u'W');
  EXPECT_EQ(entry.setup.intrinsics.vFocalLength[0], 1500.0f);
  EXPECT_EQ(entry.setup.ranges[0].maximum, 300);
  EXPECT_EQ(entry.pose.bValid, 1);

  // The front end changes the set-up of this display; the list holds another one already.
  entry.fFlags = 0x1;
  entry.setup.intrinsics.vFocalLength[0] = 1600.0f;
  std::memcpy(block.workBuffer, &entry, sizeof entry);
  SLWArray<SLWIntrinsicDisplayEntry> list;
  list.Init();
  SLWIntrinsicDisplayEntry other{};
  other.displayId = 7;
  std::strcpy(other.coreName, "core-b");
  list.PushBack(other);
  // Starts at a value that the call must overwrite, so that an untouched output would be noticed.
  int32_t changed = -1;
  ASSERT_EQ(CtrlDataToIntrinsicSetups(&block, &changed, &list), 1);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(list.count, 2);  // another core's display of the same id is another entry
  EXPECT_EQ(list.data[1].setup.intrinsics.vFocalLength[0], 1600.0f);
  // Flag 0x1 announces a changed set-up. With 0x2 alone the entry is found again by id and core
  // name, its flags are joined (0x1 | 0x2 = 0x3), and the focal length 1.0 must be ignored.
  entry.fFlags = 0x2;
  entry.setup.intrinsics.vFocalLength[0] = 1.0f;
  std::memcpy(block.workBuffer, &entry, sizeof entry);
  ASSERT_EQ(CtrlDataToIntrinsicSetups(&block, &changed, &list), 1);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.data[1].fFlags, 0x3);
  EXPECT_EQ(list.data[1].setup.intrinsics.vFocalLength[0], 1600.0f);  // no set-up change

  // Little-endian, these bytes are the count 65535. The call still answers 1, so such a count is
  // not treated as an error.
  std::memcpy(block.initBuffer, "\xFF\xFF\x00\x00", 4);  // a count beyond the work buffer
  EXPECT_EQ(CtrlDataToIntrinsicSetups(&block, &changed, &list), 1);
  block.type = 48;
  // For a block of another type the two directions answer differently: -1 when writing, 0 when
  // reading.
  EXPECT_EQ(IntrinsicSetupsToCtrlData(&block, &content), -1);
  EXPECT_EQ(CtrlDataToIntrinsicSetups(&block, &changed, &list), 0);
  block.Free();
}

}  // namespace
}  // namespace lw
