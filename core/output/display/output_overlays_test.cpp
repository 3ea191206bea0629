// The overlay layouts without a device: screen placement, grid lines and quad outlines, the
// caption's box and text, the statistics text and the marker pictures.
#include "core/output/display/output_overlays.h"

#include <gtest/gtest.h>

#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// The output's projection: x and y of -0.5..0.5 to -1..1.
constexpr float kOrtho[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Spreads the points evenly from -0.4 to 0.4, the first row at the top. Needs at least two rows
// and two columns, as it divides by one less than each. A failed ASSERT leaves only this helper,
// not the test that called it.
void RegularGrid(SLWWarpGrid* grid, uint32_t rows, uint32_t cols) {
  grid->tPtTopo = kGridTopoRegular;
  grid->qPtRows = rows;
  grid->qPtCols = cols;
  ASSERT_EQ(grid->points.Resize(static_cast<int32_t>(rows * cols)), 1);
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < cols; ++c) {
      SLWGridEntry& e = grid->points.data[r * cols + c];
      InitGridEntry(&e);
      e.Position = {-0.4f + 0.8f * static_cast<float>(c) / static_cast<float>(cols - 1),
                    0.4f - 0.8f * static_cast<float>(r) / static_cast<float>(rows - 1), 0.0f};
    }
  }
}

TEST(OutputOverlays, PointsLandOnTheScreenThroughTheViewProjection) {
  float x = 0, y = 0;
  // The matrix doubles both coordinates: (-0.5, 0.5) becomes (-1, 1), the top left corner of the
  // screen.
  PlaceOnScreen(kOrtho, 100.0f, 50.0f, -0.5f, 0.5f, 0.0f, &x, &y);
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  // 0.25 becomes 0.5, so x = 50% of 100 + 100 = 150; -0.25 becomes -0.5, so y = 50 + 25 = 75.
  PlaceOnScreen(kOrtho, 100.0f, 50.0f, 0.25f, -0.25f, 0.0f, &x, &y);
  EXPECT_FLOAT_EQ(x, 150.0f);
  EXPECT_FLOAT_EQ(y, 75.0f);
}

TEST(OutputOverlays, StraightLinesOfATwoByThreeGridAreFiveStrips) {
  SLWWarpGrid grid;
  RegularGrid(&grid, 2, 3);
  SLWRenderJob job;
  ASSERT_EQ(BuildStraightGridLines(&job, grid, kOrtho, 100.0f, 100.0f), 1);
  ASSERT_EQ(job.lineStrips.count, 5);
  // Each of the 6 points is stored twice, once in its row and once in its column.
  EXPECT_EQ(job.linePoints.count, 12);
  for (int32_t s = 0; s < 5; ++s) {
    // Strips 0 and 1 are the rows with 3 points, strips 2 to 4 the columns with 2.
    EXPECT_EQ(job.lineStrips.data[s].pointCount, s < 2 ? 3 : 2) << s;
    EXPECT_EQ(job.lineStrips.data[s].colorSelector, 0);
  }
  // The first row left to right, then the first column top to bottom.
  EXPECT_FLOAT_EQ(job.linePoints.data[0].x, 20.0f);
  // Point 2 ends the first row: 0.4 doubles to 0.8, and 0.8 x 100 + 100 = 180.
  EXPECT_FLOAT_EQ(job.linePoints.data[2].x, 180.0f);
  // The rows take points 0 to 5, so the first column begins at point 6 with the same grid point as
  // point 0.
  EXPECT_FLOAT_EQ(job.linePoints.data[6].x, 20.0f);
  EXPECT_FLOAT_EQ(job.linePoints.data[6].y, 20.0f);
  EXPECT_FLOAT_EQ(job.linePoints.data[7].y, 180.0f);
}

TEST(OutputOverlays, AQuadOutlineClosesOnItsFirstPoint) {
  SLWWarpGrid grid;
  grid.tPtTopo = kGridTopoPointList;
  ASSERT_EQ(grid.points.Resize(4), 1);
  const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}};
  for (int i = 0; i < 4; ++i) {
    InitGridEntry(&grid.points.data[i]);
    grid.points.data[i].Position = {corners[i][0], corners[i][1], 0.7f};
  }
  SLWRenderJob job;
  ASSERT_EQ(BuildQuadOutline(&job, grid, kOrtho, 10.0f, 10.0f), 1);
  ASSERT_EQ(job.lineStrips.count, 1);
  EXPECT_EQ(job.lineStrips.data[0].pointCount, 5);
  ASSERT_EQ(job.linePoints.count, 5);
  EXPECT_FLOAT_EQ(job.linePoints.data[4].x, job.linePoints.data[0].x);
  EXPECT_FLOAT_EQ(job.linePoints.data[4].y, job.linePoints.data[0].y);
  // Point 2 is the corner (0.5, -0.5): x = 1 x 10 + 10 = 20.
  EXPECT_FLOAT_EQ(job.linePoints.data[2].x, 20.0f);
}

TEST(OutputOverlays, EveryBuildSetsTheLineParameters) {
  SLWRenderJob job;
  // One size inside the range and one beyond each end of it. The first element names std::pair
  // because the list's type is deduced from it.
  for (const auto& [size, width] : {std::pair{3.0f, 3.0f}, {0.0f, 0.1f}, {500.0f, 101.0f}}) {
    SetOverlayLineParams(&job, size);
    EXPECT_FLOAT_EQ(job.lineWidth, width);
    EXPECT_EQ(job.lineColor, 0xFFE5333Fu);
    EXPECT_EQ(job.lineAntialias, 1);
    EXPECT_EQ(job.param2Rest[0], -1);
  }
}

TEST(OutputOverlays, TheCaptionIsCentredAndAWideOneStartsAtTheLeftOnTwoLines) {
  // left = (640 - 100) / 2 = 270 and top = (480 - 30) / 2 = 225.
  lwos::RECT r = CaptionRect(320, 200, 100, 30);  // the box is at least 640 x 480
  EXPECT_EQ(r.left, 270);
  EXPECT_EQ(r.right, 370);
  EXPECT_EQ(r.top, 225);
  EXPECT_EQ(r.bottom, 255);
  r = CaptionRect(1920, 1080, 100, 30);
  EXPECT_EQ(r.left, 910);
  EXPECT_EQ(r.top, 525);
  // The 600 x 400 buffer is widened to 640 x 480, and the text of 700 is still wider, so it takes
  // the box's full width and twice its height.
  r = CaptionRect(600, 400, 700, 30);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom - r.top, 60);
  EXPECT_EQ(r.top, 210);
}

TEST(OutputOverlays, CaptionTexts) {
  EXPECT_EQ(CaptionText(nullptr, nullptr, 3), "Display 3");
  EXPECT_EQ(CaptionText("", u"", 3), "Display 3");
  EXPECT_EQ(CaptionText("Left", nullptr, 2), "Left\nDisplay 2");
  // A caption takes the place of the display number, which then appears nowhere.
  EXPECT_EQ(CaptionText("Left", u"Wall", 2), "Left\nWall");
  // One UTF-16 unit, U+00E9, becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(CaptionText(nullptr, u"Wall \u00e9", 2), "Wall \xc3\xa9");
}

TEST(OutputOverlays, TheStatisticsText) {
  SLWStatisticsFigures f;
  f.secondsPerFrame = 0.02;
  f.contentWidth = 640;
  f.contentHeight = 480;
  f.fill[0] = 2000.0;
  f.fill[1] = -5.0;
  f.fill[2] = 4000.0;
  f.counterFrequency = 1e6;
  f.formatName = "BGRA32";
  // 1 / 0.02 = 50 frames per second; 2000 and 4000 counts at 1e6 per second are 2 and 4 ms, and
  // the negative figure is raised to 0. The extra blanks come from the minimum field width of 5.
  EXPECT_EQ(StatisticsText(f), " 50.00 <> 640x480\r\n 2.00 (  0.00,  4.00 ) ms fill time  BGRA32");
  f.bInputBuffer = 1;
  f.bTimeSync = 1;
  f.bAntiAlias = 1;
  f.aaFactor = 2;
  f.bAaHalf = 1;
  f.counterFrequency = 0;  // the figures are then milliseconds x 1000 ... divided by 1000
  f.fill[0] = 3.0;
  f.secondsPerFrame = 0;
  const std::string text = StatisticsText(f);
  // Only the first line is compared. A frame time of 0 shows as 0.00 rather than dividing by zero.
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "  0.00 <> 640x480 <> IB 1.0% <> CC <> AA 2x2 Half");
  EXPECT_NE(text.find(" 3.00 ("), std::string::npos);
  // Starts from the defaults again, so that the flags set above add nothing to the text.
  f = SLWStatisticsFigures{};
  f.contentWidth = 100;
  f.contentHeight = 50;
  f.bMapping = 1;
  f.usedRect[2] = 99.0f;
  f.usedRect[3] = 49.0f;
  f.spanX = 2;
  f.spanY = 1;
  f.usedPixels = 5000;
  f.contentRect[2] = 0.5f;
  f.outputWidth = 100;
  f.outputHeight = 100;
  // Across, 2 x 100 / 0.5 = 400; down, 1 x 50 / 1 = 50. The used rectangle is 99 + 1 by 49 + 1
  // pixels, and 5000 of 100 x 100 pixels are 50 %.
  EXPECT_NE(StatisticsText(f).find("\r\n ~ 400.000 x 50.000 content px per display px\r\n 100 x 50 "
                                   "px <> 5000 px real used (50.000 %)"),
            std::string::npos);
}

TEST(OutputOverlays, MarkerPicturesAreKeyedOutWhereBlack) {
  for (const bool regular : {true, false}) {
    for (int32_t used : {0, 1}) {
      const SLWImage& picture = GridMarkerPicture(regular, used);
      ASSERT_EQ(picture.desc.Width, 64);
      ASSERT_EQ(picture.desc.tImage, LW_PF_BGR24);
      SLWImage keyed;
      ASSERT_EQ(KeyOutBlack(picture.desc, SLWImage::GetFirstPlane(&picture)->data, &keyed), 1);
      const uint8_t* px = SLWImage::GetFirstPlane(&keyed)->data;
      int opaque = 0;
      for (int32_t i = 0; i < 64 * 64; ++i) opaque += px[i * 4 + 3] == 255 ? 1 : 0;
      // The bounds are loose: the sparsest picture, the cross, has 60 white pixels, and the
      // fullest, the filled square, has 400.
      EXPECT_GT(opaque, 20) << regular << used;
      EXPECT_LT(opaque, 64 * 64 / 2) << regular << used;
      // Byte 3 is the alpha of the first pixel, which lies outside each of the shapes.
      EXPECT_EQ(px[3], 0) << "the corner is transparent";
    }
  }
  SLWImageDesc grey{};
  ASSERT_EQ(SLWImageDesc::Set(&grey, nullptr, 2, 1, LW_PF_BGR24, 1, 0, 0, 0), 1);
  // Two pixels of three bytes, (1, 1, 1) and (2, 0, 0), one on each side of the tolerance; the
  // last two bytes are not read.
  const uint8_t pixels[8] = {1, 1, 1, 2, 0, 0, 0, 0};
  SLWImage keyed;
  ASSERT_EQ(KeyOutBlack(grey, pixels, &keyed), 1);
  EXPECT_EQ(SLWImage::GetFirstPlane(&keyed)->data[3], 0) << "within 1/170 of black";
  // Byte 7 is the second pixel's alpha: a single channel of 2 is enough to keep it opaque.
  EXPECT_EQ(SLWImage::GetFirstPlane(&keyed)->data[7], 255);
}

}  // namespace
}  // namespace lw
