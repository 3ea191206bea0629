// The bubble inspection on real threads through its creator: the camera sees the bubbles the
// display shows (each camera pixel the mean of the display pixels it covers), the step paints
// what it found into its result image, red for small and green for large bubbles; a size change
// from the dialog measures again. The grid layout, the quarters, the colour rule and the bubble
// tests on their own.
#include "core/steps/geometry/bubble_inspect_step.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <set>
#include <utility>
#include <vector>

#include "core/api/frontend_messages.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/display_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/measure_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kCameraHeight;
using step_testing::kCameraWidth;
using step_testing::kWait;

// Failures are recorded with EXPECT, so the function still returns an image; the caller frees it
// with SLWImage::Reset.
lw::SLWImage MakeImage(int32_t width, int32_t height, int32_t format) {
  lw::SLWImage image;
  lw::SLWImageDesc desc;
  EXPECT_EQ(lw::SLWImageDesc::Set(&desc, "t", width, height, format, 1, 0, 0, 0), 1);
  EXPECT_EQ(lw::SLWImage::Create(&image, &desc, 1), 1);
  return image;
}

// A view on plane 0, not a copy: drawing into the Mat changes the image, and the view must not
// outlive it. The type has to match the image's pixel format, since the stride is taken over
// unchecked.
cv::Mat Mat(const lw::SLWImage& image, int type) {
  return cv::Mat(image.desc.Height, image.desc.Width, type, image.planes[0]->data,
                 image.desc.BytPerLn);
}

TEST(BubbleGrid, CellsFitTheirStripsAndATooNarrowStripIsRefused) {
  std::vector<SLWBubbleCell> cells;
  ASSERT_TRUE(LayOutBubbleCells(384, 1.0f, 0, &cells));
  ASSERT_GE(cells.size(), 10u);
  // Starts below zero so that a first centre at 0 would still count as ascending.
  float last = -1.0f;
  for (const SLWBubbleCell& c : cells) {
    EXPECT_GT(c.centre, last);
    EXPECT_GE(c.radius, 1.0f);
    EXPECT_GE(c.centre - c.radius, 0.0f);
    // Centre plus radius may reach 383, the last pixel of an axis of 384.
    EXPECT_LE(c.centre + c.radius, 383.0f);
    last = c.centre;
  }
  // A dot of 40 pixels and its margins do not fit a strip of about 20.
  EXPECT_FALSE(LayOutBubbleCells(384, 1.0f, 40, &cells));
  // The vector still held the cells of the accepted layout, so this shows that a refused one
  // clears it.
  EXPECT_TRUE(cells.empty());
}

TEST(BubbleGrid, TheFourQuartersDrawEveryCellOnceAndNarrowBordersAreIgnored) {
  std::vector<SLWBubbleCell> columns, rows;
  ASSERT_TRUE(LayOutBubbleCells(400, 1.0f, 0, &columns));
  ASSERT_TRUE(LayOutBubbleCells(300, 1.0f, 0, &rows));
  lw::SLWImage image = MakeImage(400, 300, lw::LW_PF_GREY8);
  // Probes one pixel per cell, at the truncated centre, and returns the {row, column} indices that
  // are lit. It captures the image by reference, so each call sees what was drawn last.
  const auto centres = [&] {
    std::set<std::pair<size_t, size_t>> lit;
    const cv::Mat m = Mat(image, CV_8UC1);
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < columns.size(); ++c)
        if (m.at<uint8_t>(static_cast<int>(rows[r].centre), static_cast<int>(columns[c].centre)))
          lit.insert({r, c});
    return lit;
  };
  const int32_t none[4] = {0, 0, 0, 0};
  // The set and the running total are both needed: a total alone would also come out right if one
  // cell were drawn twice and another left out. This also relies on each draw clearing the quarter
  // before it.
  std::set<std::pair<size_t, size_t>> all;
  size_t drawn = 0;
  for (int32_t q = 1; q <= 4; ++q) {
    ASSERT_TRUE(DrawBubbleGrid(&image, columns, rows, none, 200, q, nullptr));
    const auto lit = centres();
    drawn += lit.size();
    all.insert(lit.begin(), lit.end());
  }
  EXPECT_EQ(drawn, rows.size() * columns.size());
  EXPECT_EQ(all.size(), rows.size() * columns.size());
  // Borders: one cell off every side; then borders that would leave one column are ignored.
  const int32_t one[4] = {1, 1, 1, 1};
  ASSERT_TRUE(DrawBubbleGrid(&image, columns, rows, one, 200, 0, nullptr));
  // One cell off each side takes two columns and two rows.
  EXPECT_EQ(centres().size(), (rows.size() - 2) * (columns.size() - 2));
  // Leaves a single column, below the minimum of two, so the full grid is expected again.
  const int32_t wide[4] = {static_cast<int32_t>(columns.size()) - 1, 0, 0, 0};
  ASSERT_TRUE(DrawBubbleGrid(&image, columns, rows, wide, 200, 0, nullptr));
  EXPECT_EQ(centres().size(), rows.size() * columns.size());
  // A display mask that cuts the left half keeps the bubbles there from being drawn.
  lw::SLWImage mask = MakeImage(400, 300, lw::LW_PF_GREY8);
  Mat(mask, CV_8UC1).setTo(255);
  // Zeroes the columns 0 to 199. A circle is dropped as soon as its square touches one of them, so
  // the centres left must lie beyond 200.
  Mat(mask, CV_8UC1)(cv::Rect(0, 0, 200, 300)).setTo(0);
  ASSERT_TRUE(DrawBubbleGrid(&image, columns, rows, none, 200, 0, &mask));
  for (const auto& [r, c] : centres()) EXPECT_GT(columns[c].centre, 200.0f);
  lw::SLWImage::Reset(&image);
  lw::SLWImage::Reset(&mask);
}

TEST(BubbleColour, RedUpToThreePixelsGreenFromTen) {
  const struct {
    // 6.5 is halfway between 3 and 10, (6.5 - 3) / 7 = 0.5, so both colours get half of 200. The
    // rows for 3 and 10 pin the two ends of the blend.
    double axis;
    uint8_t red, green;
  } cases[] = {{1.0, 200, 0}, {3.0, 200, 0}, {6.5, 100, 100}, {10.0, 0, 200}, {25.0, 0, 200}};
  for (const auto& c : cases) {
    uint8_t rgb[3];
    BubbleColour(c.axis, rgb);
    EXPECT_EQ(rgb[0], c.red) << c.axis;
    EXPECT_EQ(rgb[1], c.green) << c.axis;
    EXPECT_EQ(rgb[2], 0) << c.axis;
  }
}

TEST(PaintBubbles, OnlyWholeBubblesInsideTheImageAndTheMaskArePainted) {
  lw::SLWImage ring = MakeImage(200, 100, lw::LW_PF_GREY8);
  lw::SLWImage result = MakeImage(200, 100, lw::LW_PF_BGR24);
  cv::Mat r = Mat(ring, CV_8UC1);
  // A half axis of 4 is already slightly blended: (4 - 3) / 7 of 200 is about 29 green and 171
  // red. The checks on this bubble are therefore bounds, while the one of radius 15 is compared
  // exactly.
  cv::circle(r, {30, 50}, 4, 255, 1);    // small: red
  cv::circle(r, {80, 50}, 15, 255, 1);   // large: green
  // In an image 200 wide, a centre at 196 is 4 pixels from the edge.
  cv::circle(r, {196, 50}, 8, 255, 1);   // centre within 5 pixels of the edge
  cv::circle(r, {150, 50}, 12, 255, 1);  // in the masked-out part
  lw::SLWImage mask = MakeImage(200, 100, lw::LW_PF_FLOAT_GREY);
  Mat(mask, CV_32FC1).setTo(1.0f);
  // The zero strip covers columns 145 to 154, only the middle of the circle's box from 138 to 162;
  // a partly masked box is enough to drop the bubble.
  Mat(mask, CV_32FC1)(cv::Rect(145, 0, 10, 100)).setTo(0.0f);
  EXPECT_EQ(PaintBubbles(ring, &mask, &result), 2);
  const cv::Mat out = Mat(result, CV_8UC3);
  // The pixels are stored blue, green, red, so index 2 is red and index 1 is green.
  EXPECT_GT(out.at<cv::Vec3b>(50, 30)[2], 150);
  EXPECT_LT(out.at<cv::Vec3b>(50, 30)[1], 50);
  EXPECT_EQ(out.at<cv::Vec3b>(50, 80), cv::Vec3b(0, 200, 0));
  EXPECT_EQ(out.at<cv::Vec3b>(50, 196), cv::Vec3b(0, 0, 0));
  EXPECT_EQ(out.at<cv::Vec3b>(50, 150), cv::Vec3b(0, 0, 0));
  // Without the mask the bubble there counts.
  EXPECT_EQ(PaintBubbles(ring, nullptr, &result), 3);
  for (lw::SLWImage* image : {&ring, &result, &mask}) lw::SLWImage::Reset(image);
}

// Runs the step against a simulated camera whose picture is computed from what the display shows.
// The camera's callback and the waiting test share the watch lists, the flag and the frame
// counters, all guarded by gridMutex.
class BubbleInspectTest : public step_testing::MeasureFixture<CLWDS_MultiCalib> {
 protected:
  void SetUp() override {
    displayWidth = 384;
    displayHeight = 256;
    MeasureFixture::SetUp();
    display = AddDisplay("DX_Projektor");
    // Gives the brightness of one camera pixel: 0.02 where the display is dark and 0.92 for a
    // covered value of 1, on either side of the 0.3 threshold from Param. Pixel (0, 0) doubles as
    // the once-per-frame hook for NoteFullGrid.
    pictureResponse = [this](const lw::SLWImage* shown, int32_t x, int32_t y) {
      if (x == 0 && y == 0) NoteFullGrid(shown);
      return 0.02f + 0.9f * Covered(shown, x, y);
    };
  }
  void TearDown() override {
    MeasureFixture::TearDown();
    UnregisterAgentClass("CLWPA_BubbleInspect");
  }
  // The camera saw the display show every bubble of the grid of that size factor (the step shows
  // the whole grid once it published its result), and two frames more: the step took the frame
  // of the whole grid, which ends its measurement, before the camera could take the next.
  bool WaitFullGrid(float sizeFactor) {
    // The lock covers the reset and both layouts, so the camera callback cannot compare a frame
    // with half-replaced lists; wait_for releases it while waiting. The layouts use dot size 0, so
    // this suits only parameters without padding.
    std::unique_lock<std::mutex> lock(gridMutex);
    watchColumns.clear();
    watchRows.clear();
    fullSeen = false;
    if (!LayOutBubbleCells(displayWidth, sizeFactor, 0, &watchColumns) ||
        !LayOutBubbleCells(displayHeight, sizeFactor, 0, &watchRows)) {
      return false;
    }
    // If the full grid was first seen at frame 40, the wait ends once frame 42 has been counted.
    return gridSeen.wait_for(lock, std::chrono::milliseconds(kWait),
                             [&] { return fullSeen && frameCount >= seenAt + 2; });
  }
  void NoteFullGrid(const lw::SLWImage* shown) {
    std::lock_guard<std::mutex> lock(gridMutex);
    // Counted before the early return below, because the wait needs the count to go on after the
    // grid has been seen. The waiter woken here tests its condition only after this function has
    // released the lock.
    ++frameCount;
    gridSeen.notify_all();
    // Empty lists mean that no test is waiting yet. Once the grid has been seen, seenAt must keep
    // the number of that first frame.
    if (fullSeen || shown == nullptr || shown->planes.count == 0 || watchRows.empty()) return;
    const uint8_t* data = shown->planes[0]->data;
    for (const SLWBubbleCell& r : watchRows) {
      for (const SLWBubbleCell& c : watchColumns) {
        const auto at =
            static_cast<size_t>(r.centre) * shown->desc.BytPerLn + static_cast<size_t>(c.centre);
        // One dark centre is enough to tell a quarter, or a grid of another size, from the full
        // grid.
        if (data[at] == 0) return;
      }
    }
    fullSeen = true;
    seenAt = frameCount;
  }
  void WriteParam(const SLWBubbleInspectParam& p) {
    lw::SLWPatternAreaRecord record;
    // A bytewise copy works because the header asserts that both structures have the same size and
    // the same offset of the area.
    std::memcpy(static_cast<void*>(&record), &p, sizeof p);
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    // ASSERT leaves only this helper; the test calling it runs on with the failure recorded.
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelPatternArea, &record), 1);
  }
  SLWBubbleInspectParam SessionParam() {
    lw::SLWPatternAreaRecord record;
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    sessionSet->ReadLocked(session, kChannelPatternArea, &record);
    SLWBubbleInspectParam p;
    std::memcpy(static_cast<void*>(&p), &record, sizeof p);
    return p;
  }
  static SLWBubbleInspectParam Param(float sizeFactor, int32_t showDialog) {
    SLWBubbleInspectParam p;
    p.bShowDialog = showDialog;
    p.fGreyLevel = 0.9f;
    p.fThreshold = 0.3f;
    // All three groups of fields may be edited: bit 0x1 is the size factor, 0x6 the borders and
    // the dot size.
    p.area.permittedMask = 0x7;
    p.area.fGeomCorrAreaSz = sizeFactor;
    return p;
  }
  // gui is the id of the front end's data set, or -1 for a run without one. The cast relies on the
  // creator called below making this agent class.
  CLWPA_BubbleInspect* Start(int32_t gui) {
    return static_cast<CLWPA_BubbleInspect*>(StartStepMadeBy([&](CLWAgent** made, int* error) {
      CLWPAP_BubbleInspect param;
      param.idCameraSet = cameraSet->entityId;
      param.idDisplaySet = display->entityId;
      param.idGuiSet = gui;
      param.idSessionSet = sessionSet->entityId;
      return session->CreateBubbleInspectAgent(&param, made, error);
    }));
  }
  // The painted pixels of the step's result image: {reddish, greenish}.
  std::pair<int, int> PaintedColours(CLWPA_BubbleInspect* step) {
    // Held until the return, since the loop reads the pixels through the plane pointer and not
    // from a copy.
    SLWDataSetHold hold(step->pOwnSet, false, session, kWait);
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* plane = nullptr;
    EXPECT_EQ(step->pOwnSet->ReadLocked(session, 44, &desc), 1);
    EXPECT_EQ(step->pOwnSet->ReadLocked(session, 42, &plane), 1);
    if (plane == nullptr) return {0, 0};
    int red = 0, green = 0;
    for (int32_t y = 0; y < desc.Height; ++y) {
      for (int32_t x = 0; x < desc.Width; ++x) {
        const uint8_t* px = plane->data + y * desc.BytPerLn + x * 3;
        // Compares the two channels instead of testing exact colours, so blended bubbles count for
        // the stronger side and black background for neither.
        if (px[2] > px[1]) ++red;
        if (px[1] > px[2]) ++green;
      }
    }
    return {red, green};
  }

  CLWDS_DxDisplay* display = nullptr;
  std::mutex gridMutex;
  std::condition_variable gridSeen;
  std::vector<SLWBubbleCell> watchColumns, watchRows;
  bool fullSeen = false;
  int64_t frameCount = 0, seenAt = 0;
};

TEST_F(BubbleInspectTest, WithoutADialogTheWholeGridIsMeasuredAndShownAndTheParametersGoBack) {
  WriteParam(Param(4.0f, 0));
  StartCamera();
  CLWPA_BubbleInspect* step = Start(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  EXPECT_EQ(SessionParam().area.fGeomCorrAreaSz, 4.0f);
  // The display was left showing the whole grid: every cell's centre lit.
  std::vector<SLWBubbleCell> columns, rows;
  ASSERT_TRUE(LayOutBubbleCells(displayWidth, 4.0f, 0, &columns));
  ASSERT_TRUE(LayOutBubbleCells(displayHeight, 4.0f, 0, &rows));
  SLWDxContent* record = nullptr;
  display->ReadChannel(kChannelCalibStateAAddress, &record, displays[0].get());
  ASSERT_NE(record, nullptr);
  const cv::Mat shown = Mat(record->image, CV_8UC1);
  // Compares with the byte for the level 0.9, so a grid of the right shape but the wrong
  // brightness fails too.
  for (const SLWBubbleCell& r : rows)
    for (const SLWBubbleCell& c : columns)
      EXPECT_EQ(shown.at<uint8_t>(static_cast<int>(r.centre), static_cast<int>(c.centre)),
                GreyByteOfLevel(0.9f));
}

TEST_F(BubbleInspectTest, ADotTooLargeForItsStripsStopsTheStep) {
  SLWBubbleInspectParam p = Param(1.0f, 0);
  // A dot of 60 needs 60 + 2 * (60 / 2 + 2) = 124 pixels, far more than the strips of about 20 at
  // size factor 1.
  p.area.patternPadding = 60;
  WriteParam(p);
  StartCamera();
  CLWPA_BubbleInspect* step = Start(-1);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  // The refused layout is reported under this code.
  EXPECT_EQ(step->exitCode, kErrStepNoMemory);
}

TEST_F(BubbleInspectTest, TheDialogShowsLargeBubblesGreenASmallerSizeMeasuresAgainInRed) {
  WriteParam(Param(5.0f, 1));
  StartCamera();
  CLWPA_BubbleInspect* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  constexpr int64_t kInspect = CLWPA_BubbleInspect::kInteractionInspect;
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInspect));
  ASSERT_TRUE(WaitFullGrid(5.0f)) << "no result with the dialog open";
  const auto [red, green] = PaintedColours(step);
  // Asks for a clear majority, not for the absence of red, as some painted bubbles may be blended.
  EXPECT_GT(green, 4 * red) << "large bubbles are green";
  EXPECT_GT(green, 100);

  // The front end asks for smaller strips: a new layout and a new result.
  lw::SLWPatternAreaParam area = Param(2.0f, 1).area;
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 61, nullptr, 0), 1);
  ASSERT_EQ(lw::PatternAreaToCtrlData(&block, &area), 1);
  // The block holds raw bytes, so the structure is copied out, changed and copied back.
  lw::SLWUMA_PatternAreaInit61 init;
  std::memcpy(&init, block.initBuffer, sizeof init);
  // Marks the size factor as the one field the front end wants changed.
  init.requestedMask = 0x1;
  // The front end sends the size factor as a position between 0.5 and 10: (2.0 - 0.5) / 9.5 is
  // about 0.158.
  init.fraction = (2.0f - 0.5f) / 9.5f;
  std::memcpy(block.initBuffer, &init, sizeof init);
  ChangeMember(0, &block);
  block.Free();
  ASSERT_TRUE(WaitFullGrid(2.0f)) << "no new measurement";
  const auto [red2, green2] = PaintedColours(step);
  EXPECT_GT(red2, green2) << "small bubbles are red";
  EXPECT_GT(red2, 100);

  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  // Not compared exactly, because the value went through the fraction and back in floating point.
  EXPECT_NEAR(SessionParam().area.fGeomCorrAreaSz, 2.0f, 1e-5f);
}

TEST_F(BubbleInspectTest, FieldsTheRecordDoesNotLetTheFrontEndChangeAreNotTaken) {
  SLWBubbleInspectParam p = Param(4.0f, 1);
  p.area.permittedMask = 0x1;  // the size factor alone
  WriteParam(p);
  StartCamera();
  CLWPA_BubbleInspect* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1,
                                  CLWPA_BubbleInspect::kInteractionInspect));
  // Lets the first measurement finish, so that the edit reaches a step waiting for the user.
  ASSERT_TRUE(WaitFullGrid(4.0f));
  lw::SLWPatternAreaParam asked = p.area;
  // The request itself claims that everything may be edited; the step has to go by the mask in its
  // own record, which allows the size factor alone.
  asked.permittedMask = 0x7;
  asked.patternPadding = 6;
  asked.vPatternCropL = 1;
  lw::SLWUMA_GUICtrlData block;
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 61, nullptr, 0), 1);
  ASSERT_EQ(lw::PatternAreaToCtrlData(&block, &asked), 1);
  lw::SLWUMA_PatternAreaInit61 init;
  std::memcpy(&init, block.initBuffer, sizeof init);
  init.requestedMask = 0x6;  // borders and dot size
  std::memcpy(block.initBuffer, &init, sizeof init);
  ChangeMember(0, &block);
  block.Free();
  FrontendWrites(LW_NOTIFY_NEXT);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_DONE) << step->exitCode;
  StopCamera();
  const SLWBubbleInspectParam result = SessionParam();
  // Both refused fields keep their 0, and the unrequested size factor keeps its 4.
  EXPECT_EQ(result.area.patternPadding, 0);
  EXPECT_EQ(result.area.vPatternCropL, 0);
  EXPECT_EQ(result.area.fGeomCorrAreaSz, 4.0f);
}

TEST_F(BubbleInspectTest, BackFromTheFirstMessageEndsTheStepWith86) {
  SLWBubbleInspectParam p = Param(4.0f, 1);
  p.bMessageFirst = 1;
  WriteParam(p);
  StartCamera();
  CLWPA_BubbleInspect* step = Start(GuiId());
  ASSERT_NE(step, nullptr);
  // Interaction 9 is the message ahead of the inspection, not the inspection's own 19, so the step
  // is left before its dialog opens.
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, 9));
  EXPECT_EQ(SessionCommand().code, 5);
  FrontendWrites(LW_NOTIFY_BACK);
  EXPECT_EQ(WaitForEnd(step), AM_CHILD_FAILED);
  EXPECT_EQ(step->exitCode, kErrStepBack);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
