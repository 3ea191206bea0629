// The content area over the rig's measured displays and its fallbacks, and the arrangement of
// displays placed without a camera.
#include "core/sessions/compound/content_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/sessions/multi/multi_result_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::RigDisplay;

// The camera pixel of a content grid point.
cv::Point2d CameraPixel(const lw::SLWGridEntry& e, int32_t w, int32_t h) {
  // Inverts the normalisation of ComputeContentGrid: x -0.5 gives pixel 0 and 0.5 gives w - 1,
  // while y 0.5 gives the top row.
  return {(e.Position.X + 0.5) * (w - 1), (0.5 - e.Position.Y) * (h - 1)};
}

// Measures each projector of a small virtual rig once per test; w and h come from the rig's camera
// and must match the size of the coverage maps.
class ContentGridTest : public ::testing::Test {
 protected:
  std::shared_ptr<lwos::rig::VirtualRig> rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
  std::vector<RigDisplay> displays;
  int32_t w = 0, h = 0;

  void SetUp() override {
    ASSERT_NE(rig, nullptr);
    for (size_t p = 0; p < rig->projectorCount(); ++p) {
      displays.push_back(testing::MakeRigDisplay(*rig, p));
    }
    w = rig->model().camera.intrinsics.width;
    h = rig->model().camera.intrinsics.height;
  }
  // Built anew at each call, so a test can edit its copy without changing the displays.
  std::vector<SLWContentSource> Sources() const {
    std::vector<SLWContentSource> s;
    for (const RigDisplay& d : displays) s.push_back(d.Source());
    return s;
  }
  bool Covered(cv::Point2d camera) const {
    for (const RigDisplay& d : displays) {
      const cv::Mat m = lw::PlaneMat(d.cameraMap.get(), 0);
      const cv::Point at(static_cast<int>(std::lround(camera.x)),
                         static_cast<int>(std::lround(camera.y)));
      // The bounds are tested before the pixel is read. The threshold of 0.5 is the one the
      // content grid uses for its mask.
      if (cv::Rect(0, 0, m.cols, m.rows).contains(at) && m.at<cv::Vec3f>(at)[2] >= 0.5f) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(ContentGridTest, LiesInsideWhatTheDisplaysCoverAndKeepsTheContentRatio) {
  // A ratio of 0 goes with bOrthogonalCnt 0, so one pass runs free and the other holds the content
  // at 2:1.
  for (const float ratio : {0.0f, 2.0f}) {
    SCOPED_TRACE(ratio);
    SLWContentGridParams params;
    params.defCntRatio = ratio;
    params.bOrthogonalCnt = ratio > 0 ? 1 : 0;
    lw::SLWWarpGrid grid;
    ASSERT_EQ(ComputeContentGrid(params, Sources(), &grid, w, h), 1);
    ASSERT_EQ(grid.points.count, 4);
    EXPECT_FLOAT_EQ(grid.viewRatio, static_cast<float>(w) / h);
    EXPECT_FLOAT_EQ(grid.prjRatio, 16.0f / 9.0f);
    // Points 0 and 3 are the top left and bottom right corners, enough to measure width and
    // height.
    const cv::Point2d tl = CameraPixel(grid.points[0], w, h),
                      br = CameraPixel(grid.points[3], w, h);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Covered(CameraPixel(grid.points[i], w, h))) << i;
    // Without a ratio the content spans both displays; with one it keeps it.
    if (ratio > 0) {
      EXPECT_NEAR((br.x - tl.x) / (br.y - tl.y), ratio, 0.02);
    } else {
      EXPECT_GT(br.x - tl.x, 0.6 * w);
    }
  }
}

TEST_F(ContentGridTest, TrimsAColumnWithAHoleAndFallsBackWithoutPoints) {
  lw::SLWWarpGrid full, holed;
  ASSERT_EQ(ComputeContentGrid({}, Sources(), &full, w, h), 1);
  const cv::Point2d left = CameraPixel(full.points[0], w, h);
  const cv::Point2d bottom = CameraPixel(full.points[3], w, h);
  // A hole in the first column of the content: that whole column goes.
  const int32_t x = static_cast<int32_t>(std::lround(left.x));
  // Halfway down, the hole lies away from the first and last row, so row trimming stops at once
  // and only the column test meets it.
  const int32_t y = static_cast<int32_t>(std::lround((left.y + bottom.y) / 2));
  // The hole goes into each display's map, because coverage by a single display would close it
  // again. The write reaches the maps that the next Sources call hands out.
  for (RigDisplay& d : displays) lw::PlaneMat(d.cameraMap.get(), 0).at<cv::Vec3f>(y, x)[2] = 0;
  ASSERT_EQ(ComputeContentGrid({}, Sources(), &holed, w, h), 1);
  // Half a pixel of slack absorbs rounding while still proving a move of at least one column.
  EXPECT_GT(CameraPixel(holed.points[0], w, h).x, left.x + 0.5);
  EXPECT_NEAR(CameraPixel(holed.points[0], w, h).y, left.y, 1.0);

  // Two pictures of different sizes: projector ratio 1. No mapping points: the fallback.
  std::vector<SLWContentSource> sources = Sources();
  // One differing width is enough to make the projector ratio 1.
  sources[1].pictureWidth = 100;
  for (const int32_t topology : {lw::kGridTopoRegular, 1}) {
    SCOPED_TRACE(topology);
    // Clearing the flag suffices: points are ignored without it, even if the pointer is still set.
    for (SLWContentSource& s : sources) s.flags &= ~kNodeMappingPoints;
    SLWContentGridParams params;
    params.topology = topology;
    lw::SLWWarpGrid grid;
    EXPECT_EQ(ComputeContentGrid(params, sources, &grid, w, h), 0);
    EXPECT_FLOAT_EQ(grid.prjRatio, 1.0f);
    // The regular fallback has 2 x 2 points; with topology 1 the grid holds five.
    EXPECT_EQ(grid.points.count, topology == lw::kGridTopoRegular ? 4 : 5);
  }
}

// Displays without a camera, each of the given size, at x positions.
struct Canvas {
  std::vector<SLWContentSource> nodes;
  std::vector<lw::SLWDeviceInfo> displays;
  void Add(int32_t x, int32_t y, int32_t width, int32_t height) {
    lw::SLWDeviceInfo d;
    d.Reset();
    // The display's index serves as its number and links the node to its device record, so it is
    // taken before the record is added.
    d.resID = static_cast<int32_t>(displays.size());
    d.rDimX = x;
    d.rDimY = y;
    d.rDimW = width;
    d.rDimH = height;
    displays.push_back(d);
    SLWContentSource n;
    n.displayId = d.resID;
    n.cameraId = kNoCameraId;
    nodes.push_back(n);
  }
};

TEST(ArrangeDisplaysTest, FillsARowWithSharedOverlapsAndKeepsOrderOfEqualPositions) {
  Canvas c;
  // The rightmost display comes first, so the expected order 1, 2, 0 appears only if sorting moves
  // it to the end.
  c.Add(1920, 0, 1920, 1080);
  c.Add(0, 0, 1920, 1080);
  c.Add(0, 0, 1920, 1080);  // the same x as the one before: it stays behind it
  lw::SLWManualMPPreset preset;
  preset.iWords[0] = 1;  // fill
  preset.iWords[2] = 0;  // row
  preset.margins[2] = 192;
  lw::SLWManualMPEntryArray entries;
  ASSERT_EQ(ArrangeDisplays(&entries, &preset, c.nodes, c.displays), 1);
  ASSERT_EQ(entries.count, 3);
  EXPECT_EQ(entries[0].device.resID, 1);
  EXPECT_EQ(entries[1].device.resID, 2);
  EXPECT_EQ(entries[2].device.resID, 0);
  // The overlap is 192 / 5760, about 0.033. The first area is 0.35 wide; the second starts at
  // about 0.317 and is about 0.367 wide, so they share exactly one overlap.
  const float ox = 192.0f / 5760.0f, third = 1.0f / 3.0f;
  EXPECT_FLOAT_EQ(entries[0].area[0], 0);
  EXPECT_FLOAT_EQ(entries[0].area[2], third + ox / 2);
  EXPECT_FLOAT_EQ(entries[1].area[0], third - ox / 2);
  EXPECT_FLOAT_EQ(entries[1].area[2], third + ox);
  EXPECT_NEAR(entries[2].area[0] + entries[2].area[2], 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(preset.contentRatio, 5760.0f / 1080.0f);
  // Fill mode keeps the full 5760 pixels, well above the 3072 limit of the other mode.
  EXPECT_EQ(PresetCanvasWidth(preset), 5760);
}

TEST(ArrangeDisplaysTest, GridKeepsWhatItHoldsAndKeepModeLimitsTheCanvas) {
  Canvas c;
  for (int i = 0; i < 5; ++i) c.Add(i * 1000, 0, 1000, 1000);
  lw::SLWManualMPPreset preset;
  preset.iWords[2] = 2;  // grid, keep mode
  preset.gridColumns = 2;
  preset.gridRows = 2;
  // Two displays of 1000 plus a border of 500 on both sides give the natural 3000 in each
  // direction.
  preset.margins[0] = preset.margins[1] = 500;
  preset.contentRatio = 2.5f;
  // With no camera ratio the content rectangle stays the whole natural block, borders included,
  // hence 3000 / 7500 below.
  preset.cameraRatio = 0;
  lw::SLWManualMPEntryArray entries;
  ASSERT_EQ(ArrangeDisplays(&entries, &preset, c.nodes, c.displays), 1);
  EXPECT_EQ(entries.count, 4);
  // Natural 3000 x 3000, at 2.5 it becomes 7500 x 3000, then 3072 x 1228.8.
  EXPECT_EQ(PresetCanvasWidth(preset), 3072);
  EXPECT_EQ(PresetCanvasHeight(preset), 1229);
  // Centring 3000 in 7500 leaves 2250 on the left, and the border adds 500.
  EXPECT_FLOAT_EQ(entries[0].area[0], (2250.0f + 500.0f) / 7500.0f);
  // The canvas height equals the natural one, so the second row starts after the border of 500 and
  // a first row of 1000.
  EXPECT_FLOAT_EQ(entries[2].area[1], 1500.0f / 3000.0f);
  EXPECT_FLOAT_EQ(preset.entry.area[2], 3000.0f / 7500.0f);

  // Nothing placed without a camera, or a grid without counts: nothing to arrange.
  Canvas none = c;
  for (SLWContentSource& n : none.nodes) n.cameraId = 0;
  EXPECT_EQ(ArrangeDisplays(&entries, &preset, none.nodes, none.displays), 0);
  // With zero entries per row the grid can hold nothing, and the call returns 0 although there are
  // displays to place.
  preset.gridRows = 0;
  EXPECT_EQ(ArrangeDisplays(&entries, &preset, c.nodes, c.displays), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
