/*
 * Exercises how calibrations are added to an SLWManualMPState and how that state is copied and
 * emptied. With bRectMode left at its default, the camera's grid image becomes the content grid;
 * with bRectMode 1 the content grid is built from the part rectangle, and a copy of the
 * calibration grid with a handle set joins it. The tests read the results through the state's
 * lists and arrays, and tell apart 1 for an add, 0 for refused arguments and -1 for unusable data.
 * The last test runs a transfer record through both modes and then through Assign, Reset, Clear
 * and AssignOrClear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_calib_records.h"
#include "core/imaging/records/transfer_records.h"

namespace lw {
namespace {

// Builds an image of w x h grid entries whose positions tell which pixel they came from: entry i
// lies at (i, -i, 0). In a 3 x 2 image the last entry is number 5, so a grid read from it in the
// same order must show X = 5 at point 5. It returns void because the ASSERT_ macros need that.
void MakeGridImage(SLWImage* image, int32_t w, int32_t h, int32_t content) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "grid", w, h, LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
  desc.tContent = content;
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  // The plane's bytes are used directly as an array of grid entries, one for each pixel, which
  // relies on the LW_PF_WARP_GRID format chosen above.
  auto* entries = reinterpret_cast<SLWGridEntry*>(image->planes.data[0]->data);
  for (int32_t i = 0; i < w * h; ++i) {
    // Each entry is initialised before its position is set, so the fields the test does not name
    // hold defined values too.
    InitGridEntry(&entries[i]);
    entries[i].Position = {static_cast<float>(i), -static_cast<float>(i), 0.0f};
  }
}

// Starts from Reset, so a record can be used again for another display without keeping values from
// its earlier use.
void MakeDisplay(SLWDeviceInfo* device, int32_t resID, int32_t w, int32_t h) {
  device->Reset();
  device->resID = resID;
  device->rDimW = w;
  device->rDimH = h;
}

// Compares the points byte by byte, so fields the tests do not name must match as well. The counts
// are compared first, which keeps memcmp from reading past the shorter array. Grid settings
// outside the points, such as ratios or flags, take no part.
bool SamePoints(const SLWWarpGrid& a, const SLWWarpGrid& b) {
  return a.points.count == b.points.count &&
         std::memcmp(a.points.data, b.points.data, sizeof(SLWGridEntry) * a.points.count) == 0;
}

TEST(ManualMPGridsTest, GridImageModeTakesTheCameraGridImage) {
  SLWCalibData calib;
  // The calibration's display and the device passed in share id 3; the add depends on that match,
  // as the refusal of id 5 further down shows.
  MakeDisplay(&calib.PrjInfo, 3, 1920, 1200);
  MakeGridImage(&calib.CamBmp, 3, 2, 17);
  SLWDeviceInfo device;
  MakeDisplay(&device, 3, 1920, 1200);
  SLWManualMPState state;

  ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 1.5f), 1);
  ASSERT_EQ(state.contentGrids.count, 1);
  ASSERT_EQ(state.devices.count, 1);
  EXPECT_EQ(state.devices.data[0].rDimW, 1920);
  // This mode makes no copy of a calibration grid and no handles; only the content grid and the
  // device are added.
  EXPECT_EQ(state.warpGrids.count, 0);
  EXPECT_EQ(state.handleSets.count, 0);
  const SLWWarpGrid& grid = *state.contentGrids.head;
  // The image's height gives the rows and its width the columns: 3 x 2 pixels become 2 rows of 3
  // points.
  EXPECT_EQ(grid.qPtRows, 2u);
  EXPECT_EQ(grid.qPtCols, 3u);
  ASSERT_EQ(grid.points.count, 6);
  EXPECT_EQ(grid.points.data[5].Position.X, 5.0f);
  EXPECT_EQ(grid.tPtTopo, kGridTopoRegular);
  EXPECT_EQ(grid.tPtInterpolate, 2);
  EXPECT_FLOAT_EQ(grid.viewRatio, 1.5f);
  // The projector ratio comes from the display size, 1920 / 1200 = 1.6, while the view ratio is
  // the 1.5 passed in.
  EXPECT_FLOAT_EQ(grid.prjRatio, 1.6f);

  // A display of size 0 x 0 and a view ratio of 0 keep both ratios at 1.0.
  MakeDisplay(&calib.PrjInfo, 4, 0, 0);
  MakeDisplay(&device, 4, 0, 0);
  ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 0.0f), 1);
  // The second add appends behind the first, so its grid is read from the tail.
  EXPECT_EQ(state.contentGrids.tail->prjRatio, 1.0f);
  EXPECT_EQ(state.contentGrids.tail->viewRatio, 1.0f);

  // Another display's device record is refused; an image of another format fails.
  MakeDisplay(&device, 5, 10, 10);
  EXPECT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 1.0f), 0);
  EXPECT_EQ(SLWManualMPState::AddDisplayCalib(nullptr, &state, &device, 1.0f), 0);
  // The id matches again, so the -1 below comes from the grey image and not from the device check
  // that gave 0 above.
  MakeDisplay(&device, 4, 10, 10);
  SLWImage::Reset(&calib.CamBmp);
  SLWImageDesc grey;
  ASSERT_EQ(SLWImageDesc::Set(&grey, "g", 4, 4, LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&calib.CamBmp, &grey, 1), 1);
  EXPECT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 1.0f), -1);
  // Neither the refused calls nor the failed one left anything behind: the two successful adds
  // still account for both counts.
  EXPECT_EQ(state.contentGrids.count, 2);
  EXPECT_EQ(state.devices.count, 2);
}

TEST(ManualMPGridsTest, PartModeBuildsThePartGridWithGridCopyAndHandles) {
  SLWCalibData calib;
  MakeDisplay(&calib.PrjInfo, 1, 1000, 500);
  calib.PartCntInfo.SetDefaults();
  calib.PartCntInfo.bAvailable = 1;
  // A 3 x 3 grid differs from the 2 x 2 adjustment grid, so the test can tell which of the two
  // landed in which list.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&calib.VCDef, 1.0f, kGridTopoRegular, 0, 3, 3), 1);
  // Set only so that the copy can be seen to drop it; SamePoints does not look at this flag.
  calib.VCDef.bAsGUIDefault = 1;
  SLWDeviceInfo device;
  MakeDisplay(&device, 1, 1000, 500);
  SLWManualMPState state;
  state.bRectMode = 1;

  ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 2.0f), 1);
  ASSERT_EQ(state.contentGrids.count, 1);
  ASSERT_EQ(state.warpGrids.count, 1);
  ASSERT_EQ(state.handleSets.count, 1);
  // With the full part rectangle the adjustment grid is InitRegular's 2 x 2 grid.
  SLWWarpGrid regular;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&regular, 2.0f, kGridTopoRegular, 0, 2, 2), 1);
  const SLWWarpGrid& adjust = *state.contentGrids.head;
  EXPECT_TRUE(SamePoints(adjust, regular));
  EXPECT_EQ(adjust.bDummyVC, 0);
  EXPECT_EQ(adjust.qPtRows, 2u);
  // This 2.0 is the display's 1000 / 500; the view ratio passed in happens to have the same value.
  EXPECT_FLOAT_EQ(adjust.prjRatio, 2.0f);
  EXPECT_EQ(adjust.points.data[3].fPos, 24);
  // The copy of the calibration grid is no GUI default; its handles fill a 1000 x 500 view.
  EXPECT_TRUE(SamePoints(*state.warpGrids.head, calib.VCDef));
  EXPECT_EQ(state.warpGrids.head->bAsGUIDefault, 0);
  const SLWHandleSet& handles = *state.handleSets.head;
  // One handle for each of the 3 x 3 points. The last one, index 8, sits at (1000, 500), so handle
  // centres reach the full width and height and do not stop one pixel short.
  ASSERT_EQ(handles.handles.count, 9);
  EXPECT_EQ(handles.viewWidth, 1000);
  EXPECT_EQ(handles.handles.data[8].centerX, 1000);
  EXPECT_EQ(handles.handles.data[8].centerY, 500);
  EXPECT_EQ(CountSelectedHandles(&handles), 0);

  // A part rectangle: left 0.25 top 0.1 right 0.75 bottom 0.6.
  calib.PartCntInfo = SLWPartCntInfo{1, 0.25f, 0.1f, 0.75f, 0.6f};
  ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 1.0f), 1);
  // Point 1 is the rectangle's top right corner. With the origin in the middle and y pointing up,
  // right 0.75 gives 0.75 - 0.5 = 0.25 and top 0.1 gives 0.5 - 0.1 = 0.4. The texture coordinates
  // stay at 1.0: the rectangle moves the point, not the part of the texture it shows.
  const SLWGridEntry& corner = state.contentGrids.tail->points.data[1];
  EXPECT_EQ(corner.fPos, 10);
  EXPECT_FLOAT_EQ(corner.Position.X, 0.25f);
  EXPECT_FLOAT_EQ(corner.Position.Y, 0.4f);
  EXPECT_EQ(corner.Texture.X, 1.0f);
  EXPECT_EQ(corner.Texture.Z, 1.0f);

  // Without a part rectangle the add fails.
  calib.PartCntInfo.bAvailable = 0;
  EXPECT_EQ(SLWManualMPState::AddDisplayCalib(&calib, &state, &device, 1.0f), -1);
  // The failed add must not leave a half-built entry, so the count stays at the two grids added
  // before.
  EXPECT_EQ(state.contentGrids.count, 2);
}

TEST(ManualMPGridsTest, TransferCalibAppendsItsEntryAndCopiesDeeply) {
  // The record carries a grid image as well as a part rectangle and a grid, so the same record
  // serves both passes of the loop below.
  SLWTransferCalib record;
  MakeDisplay(&record.compound.PrjInfo, 2, 800, 600);
  record.compound.PartCntInfo = SLWPartCntInfo{1, 0.0f, 0.0f, 1.0f, 1.0f};
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.grid, 1.0f, kGridTopoRegular, 0, 2, 2), 1);
  MakeGridImage(&record.image1, 2, 2, 0);
  SLWEntityName entry;
  ASSERT_EQ(SLWEntityName::Set("remote-core", &entry, 7), 1);

  for (int32_t mode : {0, 1}) {
    SLWManualMPState state;
    state.bRectMode = mode;
    // A null record is refused before anything is appended; the single name counted after the next
    // add confirms it.
    EXPECT_EQ(SLWManualMPState::AddTransferCalib(&state, nullptr, 1.0f, &entry), 0);
    ASSERT_EQ(SLWManualMPState::AddTransferCalib(&state, &record, 1.0f, &entry), 1);
    ASSERT_EQ(state.names.count, 1);
    EXPECT_STREQ(state.names.data[0].szName, "remote-core");
    EXPECT_EQ(state.contentGrids.count, 1);
    EXPECT_EQ(state.handleSets.count, mode == 0 ? 0 : 1);

    // A copy outlives its freed source; Reset empties without freeing, Clear frees.
    SLWManualMPState scratch;
    ASSERT_EQ(SLWManualMPState::Assign(&scratch, &state), 1);
    SLWManualMPState::Reset(&scratch);
    EXPECT_EQ(scratch.devices.count, 0);
    // The array keeps its memory after Reset although its count is 0, whereas Clear below also
    // gives the memory back and leaves null pointers.
    EXPECT_NE(scratch.devices.data, nullptr);
    EXPECT_EQ(scratch.contentGrids.count, 0);
    EXPECT_EQ(scratch.grid.tPtTopo, kGridTopoEmpty);
    SLWManualMPState::Clear(&scratch);
    EXPECT_EQ(scratch.devices.data, nullptr);
    EXPECT_EQ(scratch.names.data, nullptr);
    auto copy = std::make_unique<SLWManualMPState>();
    ASSERT_EQ(SLWManualMPState::Assign(copy.get(), &state), 1);
    // The source is cleared before the copy is examined, so a copy that shared arrays or list
    // nodes with it could not pass the checks that follow.
    SLWManualMPState::Clear(&state);
    EXPECT_EQ(state.contentGrids.count, 0);
    EXPECT_EQ(state.names.count, 0);
    EXPECT_EQ(copy->bRectMode, mode);
    ASSERT_EQ(copy->contentGrids.count, 1);
    // Four points in either mode: the grid image is 2 x 2, and so is the adjustment grid built for
    // a part rectangle.
    EXPECT_EQ(copy->contentGrids.head->points.count, 4);
    EXPECT_EQ(copy->contentChanged, std::vector<int32_t>{0}) << "an added grid is not changed";
    EXPECT_EQ(copy->handleSets.count, mode == 0 ? 0 : 1);
    EXPECT_STREQ(copy->names.data[0].szName, "remote-core");
    EXPECT_EQ(copy->devices.data[0].resID, 2);
    // A null source counts as success and empties the target.
    ASSERT_EQ(SLWManualMPState::AssignOrClear(copy.get(), nullptr), 1);
    EXPECT_EQ(copy->devices.count, 0);
  }
}

}  // namespace
}  // namespace lw
