/*
 * Drives CStencilBitmap through the sequence Begin, Move, End without a real window and checks the
 * pixels, the recorded paths and the mode after each step. The window is null, so capturing the
 * mouse has no outside effect, and the Alt key is a plain flag. Further tests cover the frame, the
 * mask files and the bitmap blocks.
 */
#include "desk/shell/stencil_bitmap.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "desk/shell/desk_shell_test_support.h"

namespace lumadesk {
namespace {

using S = CStencilBitmap;

// Gives each test a fresh, black 100 x 50 picture. The drawing area starts at (10, 20), so a
// mix-up of window and picture coordinates shows in the results.
class Stencil : public ::testing::Test {
 protected:
  void SetUp() override {
    // Replaces the keyboard query, so the outcome does not depend on keys held while the tests
    // run.
    stencil.altHeld = [this] { return alt; };
    ASSERT_EQ(stencil.Create(nullptr, QRect(10, 20, 100, 50), nullptr, 0), 1);
  }
  // Takes x before y, while cv::Mat::at expects the row first.
  cv::Vec3b At(int x, int y) const { return stencil.Working().at<cv::Vec3b>(y, x); }
  // A point of the stencil in window coordinates.
  static QPoint W(int x, int y) { return QPoint(x + 10, y + 20); }
  // Press and release at one point always pass the small distance End allows, so this counts as a
  // click and not a drag.
  void Click(int x, int y, int down, int up) {
    stencil.Begin(W(x, y), down);
    stencil.End(W(x, y), up);
  }

  CStencilBitmap stencil;
  bool alt = false;
};

TEST_F(Stencil, AFreehandStrokeDrawsAConnectedLineAndRecordsItsEnds) {
  EXPECT_FALSE(stencil.IsModified()) << "no frame asked for";
  ASSERT_EQ(stencil.Begin(W(5, 5), S::kFreePaint), 1);
  EXPECT_EQ(stencil.Mode(), 1);
  // Move does the painting; End only records the end point, which is why the path holds two
  // points.
  stencil.Move(W(15, 8), S::kMoveFree);
  stencil.End(W(15, 8), S::kMoveFree);
  EXPECT_EQ(stencil.Mode(), 0);
  EXPECT_TRUE(stencil.IsModified());
  ASSERT_EQ(stencil.PaintPath().size(), 2u);
  EXPECT_EQ(stencil.PaintPath().front(), cv::Point(5, 5));
  EXPECT_EQ(stencil.PaintPath().back(), cv::Point(15, 8));
  // 4-connected: every painted pixel but the last has a painted neighbour along an axis.
  int painted = 0;
  for (int y = 0; y < 50; ++y) {
    for (int x = 0; x < 100; ++x) {
      if (At(x, y) != S::kPaint) continue;
      ++painted;
      EXPECT_TRUE((x > 0 && At(x - 1, y) == S::kPaint) || (x < 99 && At(x + 1, y) == S::kPaint) ||
                  (y > 0 && At(x, y - 1) == S::kPaint) || (y < 49 && At(x, y + 1) == S::kPaint));
    }
  }
  // Ten steps across, three down and the starting pixel: a 4-connected line changes one coordinate
  // at a time.
  EXPECT_EQ(painted, 10 + 3 + 1);
  // Outside the drawing area a button down is not the engine's.
  EXPECT_EQ(stencil.Begin(QPoint(0, 0), S::kFreePaint), 0);
}

TEST_F(Stencil, APolylineCommitsOneSegmentPerClickAndTheOtherButtonEndsIt) {
  Click(10, 10, S::kLinePaint, S::kMoveLine);
  ASSERT_TRUE(stencil.IsDrawingPolyline());
  stencil.Move(W(40, 10), S::kMoveLine);
  EXPECT_EQ(At(25, 10), S::kPaint) << "the rubber band";
  // Begin leaves a running polyline alone for the same tool; End commits the segment to (40, 10)
  // and makes it the start of the next one.
  Click(40, 10, S::kLinePaint, S::kMoveLine);
  stencil.Move(W(40, 40), S::kMoveLine);
  EXPECT_EQ(At(40, 25), S::kPaint);
  // The other button removes the rubber band and ends the polyline.
  stencil.Begin(W(40, 40), S::kLineErase);
  EXPECT_EQ(stencil.Mode(), 0);
  EXPECT_EQ(At(25, 10), S::kPaint) << "the committed segment stays";
  EXPECT_EQ(At(40, 25), S::kErase) << "the rubber band is gone";
  // The start was recorded by the first click and the end when the polyline finished. Corners in
  // between would not be recorded.
  EXPECT_EQ(stencil.PaintPath(), (std::vector<cv::Point>{{10, 10}, {40, 10}}));
}

TEST_F(Stencil, AltSnapsTheRubberBandToARecordedPointOfItsColour) {
  Click(10, 10, S::kLinePaint, S::kMoveLine);
  Click(60, 10, S::kLinePaint, S::kMoveLine);
  Click(60, 40, S::kLinePaint, S::kMoveLine);
  alt = true;
  // Only (10, 10) is in the path, so it is the nearest point however far away. The band from (60,
  // 40) then passes its midpoint (35, 25), which a line to the cursor would miss.
  stencil.Move(W(14, 36), S::kMoveLine);
  EXPECT_EQ(stencil.Mode(), 7) << "snapped";
  // The band ends at the first point, not under the cursor.
  EXPECT_EQ(At(35, 25), S::kPaint);
  Click(14, 36, S::kFreePaint, S::kMoveLine);
  EXPECT_EQ(stencil.Mode(), 0);
  EXPECT_EQ(At(35, 25), S::kPaint) << "the closing segment is committed";
}

TEST_F(Stencil, FillFillsOnlyTheEnclosedRegionAndNeverAStencilledPixel) {
  // Draws the outline straight into the engine's picture in the value of kPaint. It covers x 20 to
  // 49 and y 10 to 29.
  cv::Mat& picture = const_cast<cv::Mat&>(stencil.Working());
  cv::rectangle(picture, cv::Rect(20, 10, 30, 20), cv::Scalar(128, 150, 255), 1, cv::LINE_4);
  Click(30, 20, S::kFill, S::kMoveFill);
  EXPECT_EQ(At(30, 20), S::kPaint);
  EXPECT_EQ(At(45, 25), S::kPaint);
  EXPECT_EQ(At(5, 5), S::kErase) << "outside the outline";
  // Filling a stencilled pixel does nothing; defill clears the region.
  Click(5, 5, S::kDefill, S::kMoveFill);
  EXPECT_EQ(At(30, 20), S::kPaint);
  Click(30, 20, S::kDefill, S::kMoveFill);
  EXPECT_EQ(At(30, 20), S::kErase);
  EXPECT_EQ(At(20, 10), S::kErase) << "the outline is one region with the inside";
}

TEST_F(Stencil, TheFrameIsAtMostHalfTheSmallerSide) {
  CStencilBitmap framed;
  // Half of the smaller side is 25, so the requested 40 is cut to rows 0-24 above and 25-49 below.
  ASSERT_EQ(framed.Create(nullptr, QRect(0, 0, 100, 50), nullptr, 40), 1);
  EXPECT_TRUE(framed.IsModified());
  const cv::Mat& p = framed.Working();
  EXPECT_EQ(p.at<cv::Vec3b>(24, 50), S::kFrame);
  EXPECT_EQ(p.at<cv::Vec3b>(25, 50), S::kFrame) << "the lower frame starts at row 25";
  EXPECT_EQ(p.at<cv::Vec3b>(10, 24), S::kFrame);
  EXPECT_EQ(framed.AddFrame(0), 0);
  EXPECT_EQ(CStencilBitmap().AddFrame(3), 0);
}

TEST_F(Stencil, MasksAreInvertedBetweenTheCoreAndTheFile) {
  cv::Mat& picture = const_cast<cv::Mat&>(stencil.Working());
  picture(cv::Rect(0, 0, 50, 50)).setTo(cv::Scalar(128, 150, 255));
  // A row of 50 pixels takes 52 bytes. Filling with 7, a value RenderMask does not write, reveals
  // any byte it leaves untouched, padding included.
  std::vector<uint8_t> mask(52 * 25, 7);
  ASSERT_EQ(stencil.RenderMask(mask.data(), 50, 25, 1), 1);
  EXPECT_EQ(mask[0], 0) << "stencilled";
  EXPECT_EQ(mask[49], 255) << "clear";
  EXPECT_EQ(mask[50], 0) << "row padding";
  EXPECT_EQ(stencil.RenderMask(mask.data(), 50, 25, 2), 0);

  const std::string file = testing_support::NewFolder("masks") + "/mask.png";
  ASSERT_EQ(stencil.SaveMaskFile(file), 1);
  const cv::Mat saved = cv::imread(file, cv::IMREAD_UNCHANGED);
  ASSERT_EQ(saved.type(), CV_8UC1);
  EXPECT_EQ(saved.at<uint8_t>(10, 10), 255);
  EXPECT_EQ(saved.at<uint8_t>(10, 90), 0);

  // A grey file at threshold 128 stencils exactly the pixels brighter than 128.
  cv::Mat grey(50, 100, CV_8UC1, cv::Scalar(128));
  grey(cv::Rect(60, 0, 40, 50)).setTo(129);
  const std::string greyFile = testing_support::NewFolder("masks") + "/grey.png";
  ASSERT_TRUE(cv::imwrite(greyFile, grey));
  ASSERT_EQ(stencil.LoadMaskFile(greyFile, 128), 1);
  EXPECT_EQ(At(59, 10), S::kErase);
  EXPECT_EQ(At(60, 10), S::kPaint);
  // The grey value 200 is above the threshold, so the size alone is the reason for the refusal.
  cv::imwrite(greyFile, cv::Mat(8, 8, CV_8UC1, cv::Scalar(200)));
  EXPECT_EQ(stencil.LoadMaskFile(greyFile, 128), 0) << "smaller than 16 x 16";
  EXPECT_EQ(stencil.LoadMaskFile(greyFile + ".missing", 128), 0);
}

TEST_F(Stencil, APictureSurvivesItsBitmapAndAResize) {
  // The picture is one black region, so this single fill paints all of it.
  Click(0, 0, S::kFill, S::kMoveFill);
  std::vector<uint8_t> dib;
  ASSERT_EQ(stencil.ExportDIB(&dib), 1);
  // 100 pixels of three bytes make 300, already a multiple of four, so the rows have no padding.
  ASSERT_EQ(dib.size(), 40u + 100 * 3 * 50);
  CStencilBitmap copy;
  ASSERT_EQ(copy.Create(nullptr, QRect(0, 0, 100, 50), &dib, 5), 1);
  EXPECT_EQ(copy.Working().at<cv::Vec3b>(25, 50), S::kPaint);
  // A resize keeps the modified picture, stretched.
  ASSERT_EQ(copy.Create(nullptr, QRect(0, 0, 200, 100), nullptr, 5), 1);
  EXPECT_EQ(copy.Working().at<cv::Vec3b>(50, 100), S::kPaint);
  EXPECT_EQ(copy.Create(nullptr, QRect(0, 0, 0, 10), nullptr, 5), 0);
  // A damaged bitmap is refused: the most negative height (no positive counterpart), then a
  // short one.
  std::vector<uint8_t> tall = dib;
  const int32_t lowest = INT32_MIN;
  // Offset 8 holds the height.
  std::memcpy(tall.data() + 8, &lowest, 4);
  EXPECT_EQ(stencil.ImportDIB(tall), 0);
  // 100 bytes hold the whole header but not the rows it announces.
  dib.resize(100);
  EXPECT_EQ(stencil.ImportDIB(dib), 0);
  stencil.Release();
  EXPECT_FALSE(stencil.HasImage());
  EXPECT_EQ(stencil.Move(W(1, 1), S::kMoveFree), 0);
}

}  // namespace
}  // namespace lumadesk
