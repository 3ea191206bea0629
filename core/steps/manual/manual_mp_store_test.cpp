/*
 * Checks the store functions on small grids and images whose results can be worked out by hand.
 * The grid tests go full circle: a record is read into a SLWManualMPState, a point is moved,
 * StoreAdjustedDisplay writes it back, and the record is examined or read again. Other tests feed
 * refused input and check that the stamp, image or preview from before is still there. The helpers
 * MakeDisplay, MakeRecord and MakeCoverage build the inputs.
 */
#include "core/steps/manual/manual_mp_store.h"

#include <gtest/gtest.h>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/session_calib_records.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::SLWCalibData;
using lw::SLWManualMPState;
using lw::SLWWarpGrid;

void MakeDisplay(lw::SLWDeviceInfo* device, int32_t id, int32_t w, int32_t h) {
  // Reset comes first, as it would wipe the fields set below.
  device->Reset();
  device->resID = id;
  device->rDimW = w;
  device->rDimH = h;
}

// A record whose grid image holds a rows x columns grid, as the calibration stores it.
void MakeRecord(SLWCalibData* record, int32_t id, uint32_t rows, uint32_t columns,
                uint32_t interpolate) {
  MakeDisplay(&record->PrjInfo, id, 1280, 800);
  SLWWarpGrid grid;
  // A failing ASSERT leaves only this helper, and the calling test goes on with a half-made
  // record.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.6f, lw::kGridTopoRegular, interpolate, rows,
                                     columns),
            1);
  ASSERT_EQ(WarpGridToGridImage(grid, 5, &record->CamBmp), 1);
}

TEST(ManualMPStore, AMovedPointComesBackWhenTheRecordIsReadAgain) {
  // The three values reach all three branches of GridImageContent.
  for (const uint32_t interpolate : {0u, 1u, 2u}) {
    SCOPED_TRACE(interpolate);
    SLWCalibData record;
    MakeRecord(&record, 3, 4, 5, interpolate);
    lw::SLWDeviceInfo device;
    MakeDisplay(&device, 3, 1280, 800);
    SLWManualMPState state;
    ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&record, &state, &device, 1.6f), 1);
    SLWWarpGrid& adjusted = *state.contentGrids.head;
    ASSERT_EQ(adjusted.tPtInterpolate, static_cast<int32_t>(interpolate));
    // Point 7 of a grid with 5 columns is row 1, column 2, an inner point, so a mix-up of rows and
    // columns would put it elsewhere.
    adjusted.points.data[7].Position.X += 0.03125f;
    adjusted.points.data[7].Position.Y -= 0.0625f;

    // Passing no warp grid is allowed here because the grid image path does not use it.
    ASSERT_EQ(StoreAdjustedDisplay(&record, adjusted, nullptr, false, 0x1234567890ull), 1);
    EXPECT_EQ(record.timeStamp, 0x1234567890ull);
    EXPECT_EQ(record.CamBmp.desc.tImage, lw::LW_PF_WARP_GRID);
    // Expects 16 for interpolation 1, 17 for 2 and 18 for 0.
    EXPECT_EQ(record.CamBmp.desc.tContent, interpolate == 0 ? 18 : 15 + interpolate);
    EXPECT_EQ(record.VCDef.qPtRows, 4u);
    EXPECT_EQ(record.VCDef.qPtCols, 5u);
    EXPECT_EQ(record.VCDef.tPtInterpolate, static_cast<int32_t>(interpolate));

    SLWManualMPState again;
    // A fresh state is filled from the record alone, so the moved point can only come from what
    // was stored.
    ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&record, &again, &device, 1.6f), 1);
    const SLWWarpGrid& read = *again.contentGrids.head;
    ASSERT_EQ(read.points.count, adjusted.points.count);
    EXPECT_EQ(read.tPtInterpolate, static_cast<int32_t>(interpolate));
    for (int32_t i = 0; i < read.points.count; ++i) {
      // Exact equality is right here: the points are copied byte for byte and no arithmetic is
      // done on them.
      EXPECT_EQ(read.points.data[i].Position.X, adjusted.points.data[i].Position.X) << i;
      EXPECT_EQ(read.points.data[i].Position.Y, adjusted.points.data[i].Position.Y) << i;
      EXPECT_EQ(read.points.data[i].Texture.X, adjusted.points.data[i].Texture.X) << i;
    }
  }
}

TEST(ManualMPStore, RectangleModeStoresThePartRectangleAndTheDisplaysGrid) {
  SLWCalibData record;
  MakeDisplay(&record.PrjInfo, 1, 1000, 500);
  // This rectangle puts the top-left point at x = 0.1 - 0.5 = -0.4 and y = 0.5 - 0.2 = 0.3.
  record.PartCntInfo = lw::SLWPartCntInfo{1, 0.1f, 0.2f, 0.7f, 0.9f};
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.VCDef, 2.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  lw::SLWDeviceInfo device;
  MakeDisplay(&device, 1, 1000, 500);
  SLWManualMPState state;
  state.bRectMode = 1;
  ASSERT_EQ(SLWManualMPState::AddDisplayCalib(&record, &state, &device, 2.0f), 1);
  // The user pulls the part's top-left corner further in.
  SLWWarpGrid& part = *state.contentGrids.head;
  for (int32_t i = 0; i < part.points.count; ++i) {
    // Finds the corner by its flags, as ContentRectangleFromGrid does, so the test does not depend
    // on the order of the points.
    if (part.points.data[i].fPos == (lw::kGridEdgeTop | lw::kGridEdgeLeft)) {
      // The corner goes from (-0.4, 0.3) to (-0.35, 0.2), which gives left 0.15 and top 0.3 when
      // stored. Y falls because it points up in the grid.
      part.points.data[i].Position.X += 0.05f;
      part.points.data[i].Position.Y -= 0.1f;
    }
  }
  SLWWarpGrid& warp = *state.warpGrids.head;
  // Marks the centre point of the 3 x 3 warp grid, so the check on VCDef can tell the new copy
  // from the grid the record had before.
  warp.points.data[4].Position.X = 0.125f;

  ASSERT_EQ(StoreAdjustedDisplay(&record, part, &warp, true, 77), 1);
  EXPECT_EQ(record.PartCntInfo.bAvailable, 1);
  // The values went through float additions and subtractions, hence the tolerance; the warp point
  // further down is a plain copy and is compared exactly.
  EXPECT_NEAR(record.PartCntInfo.vRelPartCntPos0, 0.15f, 1e-6);
  EXPECT_NEAR(record.PartCntInfo.vRelPartCntPos1, 0.3f, 1e-6);
  EXPECT_NEAR(record.PartCntInfo.vRelPartCntPos2, 0.7f, 1e-6);
  EXPECT_NEAR(record.PartCntInfo.vRelPartCntPos3, 0.9f, 1e-6);
  EXPECT_EQ(record.VCDef.points.data[4].Position.X, 0.125f);
  EXPECT_EQ(record.timeStamp, 77u);
  // A rectangle-mode store needs the display's own grid.
  EXPECT_EQ(StoreAdjustedDisplay(&record, part, nullptr, true, 78), 0);
  // Still 77 and not 78: the refused call returned before the stamp was set.
  EXPECT_EQ(record.timeStamp, 77u);
}

TEST(ManualMPStore, AGridWithoutItsCornersGivesTheWholeContentUnflagged) {
  struct Case {
    const char* name;
    int32_t points;
    // The flag word to clear from the grid. With 0 the loop below changes nothing, so the first
    // case rests on the point count alone.
    int32_t droppedEdges;
  };
  const Case cases[] = {{"three points", 3, 0},
                        {"no top-left", 4, lw::kGridEdgeTop | lw::kGridEdgeLeft},
                        {"no bottom-right", 4, lw::kGridEdgeBottom | lw::kGridEdgeRight}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SLWWarpGrid grid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, lw::kGridTopoRegular, 0, 2, 2), 1);
    grid.points.data[0].Position.X = -0.25f;
    for (int32_t i = 0; i < grid.points.count; ++i) {
      if (grid.points.data[i].fPos == c.droppedEdges) grid.points.data[i].fPos = 0;
    }
    // Only the count shrinks, which takes the first case below the minimum of 4 while its corner
    // flags stay in place.
    grid.points.count = c.points;
    // Filled with values unlike the defaults, so the test notices if the early return left them
    // standing.
    lw::SLWPartCntInfo part{1, 0.3f, 0.3f, 0.4f, 0.4f};
    ContentRectangleFromGrid(grid, &part);
    EXPECT_EQ(part.bAvailable, 0);
    EXPECT_EQ(part.vRelPartCntPos0, 0.0f);
    EXPECT_EQ(part.vRelPartCntPos1, 0.0f);
    EXPECT_EQ(part.vRelPartCntPos2, 1.0f);
    EXPECT_EQ(part.vRelPartCntPos3, 1.0f);
  }
}

TEST(ManualMPStore, AGridThatIsNoImageLeavesTheRecordAlone) {
  SLWCalibData record;
  MakeRecord(&record, 2, 3, 3, 0);
  // Differs from the stamp 10 passed below, so a refused call that stamped the record would show.
  record.timeStamp = 9;
  SLWWarpGrid list;
  // Refused for its topology, whatever its number of points.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&list, 1.0f, 1, 0, 2, 2), 1);  // the five-point list
  EXPECT_EQ(StoreAdjustedDisplay(&record, list, nullptr, false, 10), 0);
  SLWWarpGrid shortGrid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&shortGrid, 1.0f, lw::kGridTopoRegular, 0, 3, 3), 1);
  // Leaves 8 points where 3 x 3 asks for 9, so only the count check can refuse this grid.
  shortGrid.points.count = 8;
  EXPECT_EQ(StoreAdjustedDisplay(&record, shortGrid, nullptr, false, 10), 0);
  EXPECT_EQ(record.timeStamp, 9u);
  // The image made by MakeRecord is still in place with its 3 columns.
  EXPECT_EQ(record.CamBmp.desc.Width, 3);
  EXPECT_EQ(StoreAdjustedDisplay(nullptr, shortGrid, nullptr, false, 10), 0);
}

TEST(ManualMPStore, TheCompoundMustStillCarryTheStepsStamp) {
  lw::SLWCalibCompoundArray compounds;
  const auto add = [&](int32_t id, uint32_t flags, uint64_t stamp) {
    lw::SLWCalibCompound compound;
    compound.compoundID = id;
    compound.MethDesc.fExtCalib = flags;
    compound.timeStamp = stamp;
    ASSERT_EQ(compounds.PushBack(compound), 1);
  };
  // Number 4 is used twice with different flags, so the lookup has to tell the two sets apart by
  // kind.
  add(4, 0, 500);  // a single display's set with the same number
  add(4, lw::kExtCalibDisplayCompound, 700);
  add(5, lw::kExtCalibDisplayCompound, 900);
  struct Case {
    int32_t id;
    uint64_t stamp;
    int expected;
  };
  // The pair 4 and 500 is the telling one: 500 belongs to the single display's set, so a lookup by
  // number alone would return 0 instead of 8. Number 6 does not exist and gives 7, although stamp
  // 700 does.
  const Case cases[] = {{4, 700, 0}, {4, 500, 8}, {5, 900, 0}, {5, 901, 8}, {6, 700, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.stamp);
    EXPECT_EQ(CheckAdjustedCompoundStamp(compounds, c.id, c.stamp), c.expected);
  }
  lw::SLWCalibCompoundArray none;
  EXPECT_EQ(CheckAdjustedCompoundStamp(none, 4, 700), 7);
}

// A float RGB coverage render covering the columns [from, to) of every line.
void MakeCoverage(lw::SLWImage* image, int32_t w, int32_t h, int32_t from, int32_t to) {
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "coverage", w, h, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(image, &desc, 1), 1);
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(image, 0);
  for (int32_t y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<float*>(plane->rows[y]);
    for (int32_t x = 0; x < w; ++x) {
      line[3 * x] = 0.7f;  // only the third value tells coverage
      line[3 * x + 1] = 0.7f;
      // The two values lie on either side of the 0.5 limit. The other channels hold 0.7, so a test
      // of the wrong channel would paint every pixel.
      line[3 * x + 2] = x >= from && x < to ? 0.75f : 0.25f;
    }
  }
  plane->state = 1;
}

TEST(ManualMPStore, ThePreviewPaintsWhatTheDisplaysCoverOnTheBackground) {
  lw::SLWImage left, right, small;
  // The renders cover columns 0 to 4 and 4 to 8. They overlap in column 4, and columns 9 to 11
  // stay background.
  MakeCoverage(&left, 12, 4, 0, 5);
  MakeCoverage(&right, 12, 4, 4, 9);
  MakeCoverage(&small, 6, 4, 0, 6);  // another size: skipped
  lw::SLWImage preview;
  // The leading null shows that the size comes from the first usable render and not from the first
  // entry.
  ASSERT_EQ(PaintCoveragePreview(&preview, {nullptr, &left, &small, &right}), 1);
  ASSERT_EQ(preview.desc.Width, 12);
  ASSERT_EQ(preview.desc.tImage, lw::LW_PF_FLOAT_RGB);
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&preview, 0);
  for (int32_t y = 0; y < 4; ++y) {
    const auto* line = reinterpret_cast<const float*>(plane->rows[y]);
    for (int32_t x = 0; x < 12; ++x) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (x < 9) {
        EXPECT_EQ(line[3 * x], 0.9f);
        EXPECT_EQ(line[3 * x + 2], 0.9f);
      } else {
        EXPECT_FLOAT_EQ(line[3 * x], 32.0f / 255.0f);
        EXPECT_FLOAT_EQ(line[3 * x + 1], 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(line[3 * x + 2], 164.0f / 255.0f);
      }
    }
  }
  // Without a usable render the preview stays as it was.
  lw::SLWImage grey;
  lw::SLWImageDesc desc;
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "g", 12, 4, lw::LW_PF_GREY8, 1, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&grey, &desc, 1), 1);
  // A valid image in the wrong format is no more usable than a null one.
  EXPECT_EQ(PaintCoveragePreview(&preview, {&grey, nullptr}), 0);
  EXPECT_EQ(PaintCoveragePreview(&preview, {}), 0);
  EXPECT_EQ(preview.desc.Width, 12);
}

TEST(ManualMPStore, ResettingTheBlendLetsEveryDisplayShowItsWholeContent) {
  SLWCalibData compound;
  auto* blended = new lw::SLWCalibDisplayNode;
  auto* bare = new lw::SLWCalibDisplayNode;
  ASSERT_TRUE(compound.ScatterCalib.PushBack(blended));
  ASSERT_TRUE(compound.ScatterCalib.PushBack(bare));
  lw::SLWImageDesc desc;
  // Two planes, since ResetBlendMaps passes over maps with fewer.
  ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "blend", 5, 3, lw::LW_PF_FLOAT_RGB, 2, 0, 0, 0), 1);
  ASSERT_EQ(lw::SLWImage::Create(&blended->calibBMP, &desc, 1), 1);
  for (int32_t p = 0; p < 2; ++p) {
    lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&blended->calibBMP, p);
    for (int32_t y = 0; y < 3; ++y) {
      auto* line = reinterpret_cast<float*>(plane->rows[y]);
      // 15 floats are 5 pixels of 3 channels. The value 0.25 is neither 1 nor 0, so both planes
      // must really be written to pass.
      std::fill(line, line + 15, 0.25f);
    }
  }
  // Only the node with a map counts; the bare one is skipped.
  EXPECT_EQ(ResetBlendMaps(&compound), 1);
  for (int32_t p = 0; p < 2; ++p) {
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&blended->calibBMP, p);
    for (int32_t y = 0; y < 3; ++y) {
      const auto* line = reinterpret_cast<const float*>(plane->rows[y]);
      for (int32_t i = 0; i < 15; ++i) EXPECT_EQ(line[i], p == 0 ? 1.0f : 0.0f) << p << y << i;
    }
  }
  // The skipped node has not been given an image either.
  EXPECT_EQ(lw::SLWImage::IsValid(&bare->calibBMP), 0);
  EXPECT_EQ(ResetBlendMaps(nullptr), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
