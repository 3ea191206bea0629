/*
 * Feeds small calibration lists built in memory to PrepareExportDisplays and compares the
 * resulting map planes, colour factors and error numbers with values worked out by hand. Each test
 * first fills the fixture's list, then copies the exported record into calib.compound with
 * MakeCalibCompound, and then calls Prepare, which may be repeated because each run clears the
 * displays of the one before. Changes made to a display record in the list after the copy still
 * reach the next Prepare. The last test sends the prepared displays through the warp-blend writer
 * and reads the file back.
 */
#include "core/export/task/export_calib_prepare.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/export/writers/warp_blend_file.h"
#include "core/export/writers/warp_blend_reader_test_support.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/output/display/dx_display_round_cave.h"
#include "core/runtime/records/round_cave_record.h"
#include "core/runtime/records/runtime_option_values.h"

namespace lw {
namespace {

// Width and height differ so that swapped axes show up: a map has 4 columns, 3 rows and 12 points.
constexpr int kW = 4;
constexpr int kH = 3;
constexpr int32_t kCompound = 7;

// Steps through the row pointer and then by three floats per pixel, so it fits float RGB planes
// and needs no knowledge of the distance between rows.
float* Pixel(SLWImageBuffer* plane, int c, int r) {
  return reinterpret_cast<float*>(plane->rows[r]) + c * 3;
}

// A float map of kW x kH with planes filled as asked and values from value(plane, c, r, k).
template <typename Value>
void MakeMap(SLWImage* image, int planes, std::initializer_list<int> filled, Value value) {
  // A failed ASSERT here leaves MakeMap alone; the calling test goes on with whatever the image
  // then holds.
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "t", kW, kH, LW_PF_FLOAT_RGB, planes, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  for (int p = 0; p < planes; ++p) {
    SLWImageBuffer* plane = SLWImage::GetPlane(image, p);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        for (int k = 0; k < 3; ++k) Pixel(plane, c, r)[k] = value(p, c, r, k);
      }
    }
  }
  // The unlisted planes hold values too, but without state 1, so a test can tell whether a plane
  // is used by its state or merely because it exists.
  for (int p : filled) SLWImage::GetPlane(image, p)->state = 1;
}

// The third value marks valid points, and the last column is invalid. P2C(1, 2, 1) is 0.1 + 0.02 +
// 0.3 = 0.42, so column, row and channel can each be told from the value.
float P2C(int c, int r, int k) {
  return k == 2 ? (c == 3 ? 0.0f : 1.0f) : 0.1f * c + 0.01f * r + 0.3f * k;
}

// A display compound of two displays (ids 0 and 1) with their blend entries, or one single
// display, and the export of that compound.
struct PrepareFixture : ::testing::Test {
  SLWCalibDataList list;
  // Points to a record that is also in list. AddEntry needs it set, while the tests of a single
  // display leave it null.
  SLWCalibData* compoundRecord = nullptr;
  SLWExportCalib calib;
  SLWExportOpDef task{};
  // Starts at a number that is no expected result, so a later 0 shows that the preparation wrote
  // it.
  int32_t error = -1;

  void SetUp() override {
    InitExportOpDef(&task);
    task.tFormat = 2;
    // The option is global to the process, so it is set before each test; with it on, the measured
    // primaries of the blend entries enter the colour factors.
    GlobalRuntimeOptions.bUseMeasuredBright = 1;
  }

  // Appends the record, so list.tail is the display added last, which several tests rely on. Every
  // display gets compound number 7 and a four-plane map of which plane 0 alone is marked filled.
  SLWCalibData* AddDisplay(int32_t id, int32_t geometry = 1, int32_t colour = 0) {
    auto* r = new SLWCalibData;
    r->MethDesc.fExtCalib = kExtCalibCompoundMember;
    r->MethDesc.tCorrGeom = geometry;
    r->MethDesc.tCorrColor = colour;
    r->compoundID = kCompound;
    r->PrjInfo.resID = id;
    r->PrjInfo.rDimW = kW;
    r->PrjInfo.rDimH = kH;
    MakeMap(&r->PrjBmp, 4, {0}, [](int, int c, int rr, int k) { return P2C(c, rr, k); });
    list.PushBack(r);
    return r;
  }

  // The entry belongs to the display with the same resID. Its three primaries differ from each
  // other, so a wrong channel order in the colour factors cannot go unnoticed.
  SLWCalibDisplayNode* AddEntry(int32_t id, int planes, float blendValue) {
    auto* n = new SLWCalibDisplayNode;
    n->srcPrjInfo.resID = id;
    n->measuredPrimColor[0] = 0.8f;
    n->measuredPrimColor[1] = 0.6f;
    n->measuredPrimColor[2] = 0.4f;
    MakeMap(&n->calibBMP, planes, {0}, [blendValue](int, int, int, int) { return blendValue; });
    compoundRecord->ScatterCalib.PushBack(n);
    return n;
  }

  // The compound record goes in first, which leaves display 1 at the tail. The copy into
  // calib.compound comes last, when the record already has its entries; entryPlanes below 2 makes
  // entries the preparation refuses.
  void MakeCompound(int entryPlanes = 2) {
    compoundRecord = new SLWCalibData;
    compoundRecord->MethDesc.fExtCalib = kExtCalibDisplayCompound;
    compoundRecord->compoundID = kCompound;
    list.PushBack(compoundRecord);
    AddDisplay(0);
    AddDisplay(1);
    AddEntry(0, entryPlanes, 0.5f);
    AddEntry(1, entryPlanes, 0.5f);
    MakeCalibCompound(compoundRecord, &calib.compound);
  }

  int Prepare() { return PrepareExportDisplays(&error, &task, &calib, &list); }

  static SLWImage& Map(SLWExportDisplay* d) { return d->images[1]; }
};

TEST_F(PrepareFixture, CompoundDisplaysCarryTheirCameraMapAndTheCurvedColouredBlend) {
  MakeCompound();
  calib.colorFactors.primBlue = 0.5f;  // weighs the first blend channel
  ASSERT_EQ(Prepare(), 1);
  EXPECT_EQ(error, 0);
  ASSERT_EQ(calib.displays.count, 2);
  // Counts along with the displays, so the loop also checks that they come in the order of the
  // list, ids 0 and 1.
  int id = 0;
  for (SLWExportDisplay* d = calib.displays.head; d != nullptr; d = d->next, ++id) {
    EXPECT_EQ(d->compound.PrjInfo.resID, id);
    EXPECT_EQ(d->owner, &calib);
    SLWImageBuffer* warp = SLWImage::GetPlane(&Map(d), 0);
    SLWImageBuffer* blend = SLWImage::GetPlane(&Map(d), 1);
    EXPECT_EQ(SLWImage::PlaneCount(&Map(d)), 2);
    EXPECT_EQ(warp->state, 1);
    EXPECT_EQ(warp->userWord, 1);
    EXPECT_EQ(blend->state, 1);
    EXPECT_EQ(blend->userWord, 3);
    // The channels run opposite to the measured primaries: channel 0 takes primary 2 and the blue
    // weight, 0.5 * 0.4 = 0.2, and channel 2 takes primary 0, 0.8. The blend there is then about
    // 0.707 * 0.2 = 0.141.
    EXPECT_FLOAT_EQ(d->colorFactors[0], 0.5f * 0.4f);
    EXPECT_FLOAT_EQ(d->colorFactors[1], 0.6f);
    EXPECT_FLOAT_EQ(d->colorFactors[2], 0.8f);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        for (int k = 0; k < 3; ++k) {
          // The warp values are compared exactly because they are carried over without arithmetic;
          // the blend passes through a curve and a product and needs a tolerance.
          EXPECT_EQ(Pixel(warp, c, r)[k], P2C(c, r, k));
          // The default curve maps 0.5 to 0.5, raised to 0.5.
          EXPECT_NEAR(Pixel(blend, c, r)[k], std::sqrt(0.5f) * d->colorFactors[k], 1e-6);
        }
      }
    }
  }

  // Without the measured primaries just the export's own factors remain: 0.5 for the weighted
  // channel and 1.0 for the last.
  GlobalRuntimeOptions.bUseMeasuredBright = 0;
  ASSERT_EQ(Prepare(), 1);
  EXPECT_FLOAT_EQ(calib.displays.head->colorFactors[0], 0.5f);
  EXPECT_FLOAT_EQ(calib.displays.head->colorFactors[2], 1.0f);
  GlobalRuntimeOptions.bUseMeasuredBright = 1;
}

TEST_F(PrepareFixture, WithoutGeometryOnlyTheFormatsThatAlwaysApplyItKeepTheCalibration) {
  MakeCompound();
  task.fCommonParam = kExportNoGeomCorr;
  struct Case {
    int32_t format;
    bool fromCalibration;
    int planes;
    bool blend;
  };
  // Of these formats just 2 keeps the calibrated warp map despite the flag. The table also fixes
  // the plane count and whether a blend is built, which here differ by format for the same
  // compound.
  for (const Case& t : {Case{2, true, 2, true}, Case{5, false, 2, true}, Case{12, false, 4, false},
                        Case{14, false, 2, false}}) {
    task.tFormat = t.format;
    ASSERT_EQ(Prepare(), 1) << t.format;
    SLWImage& map = Map(calib.displays.head);
    EXPECT_EQ(SLWImage::PlaneCount(&map), t.planes) << t.format;
    EXPECT_EQ(SLWImage::GetPlane(&map, 1)->state, t.blend ? 1 : 0) << t.format;
    // Column 3 is invalid in the calibrated map, so the third value alone separates the cases: 0
    // from the calibration, 1 from the identity, whose point (3, 2) is 3 / 4 = 0.75 and 2 / 3.
    const float* p = Pixel(SLWImage::GetPlane(&map, 0), 3, 2);
    if (t.fromCalibration) {
      EXPECT_EQ(p[0], P2C(3, 2, 0)) << t.format;
      EXPECT_EQ(p[2], 0.0f) << t.format;
    } else {
      EXPECT_FLOAT_EQ(p[0], 3.0f / kW) << t.format;
      EXPECT_FLOAT_EQ(p[1], 2.0f / kH) << t.format;
      EXPECT_EQ(p[2], 1.0f) << t.format;
    }
  }
  // The displays left by the round before must be gone, although this format builds none and still
  // succeeds.
  task.tFormat = kExportFormatNoDisplays;
  EXPECT_EQ(Prepare(), 1);
  EXPECT_EQ(calib.displays.count, 0);
}

TEST_F(PrepareFixture, ASingleDisplayHasOneDisplayAndNoBlendMap) {
  AddDisplay(4);
  AddDisplay(5);
  // The record is a member and not a compound, so display 5 is exported alone even though display
  // 4 carries the same compound number.
  MakeCalibCompound(list.tail, &calib.compound);
  ASSERT_EQ(Prepare(), 1);
  ASSERT_EQ(calib.displays.count, 1);
  EXPECT_EQ(calib.displays.head->compound.PrjInfo.resID, 5);
  EXPECT_EQ(SLWImage::GetPlane(&Map(calib.displays.head), 1)->state, 0);
  EXPECT_EQ(SLWImage::GetPlane(&Map(calib.displays.head), 0)->state, 1);

  // With 3D positions the display's position plane becomes the fourth plane.
  task.fCommonParam = kExportUse3D;
  ASSERT_EQ(Prepare(), 1);
  // The fourth plane is made as soon as 3D is asked for, but its state stays 0 because the
  // display's map has planes 0 to 3 and no position plane at index 4.
  EXPECT_EQ(SLWImage::PlaneCount(&Map(calib.displays.head)), 4);
  EXPECT_EQ(SLWImage::GetPlane(&Map(calib.displays.head), 3)->state, 0) << "no positions";
  SLWImage* own = &list.tail->PrjBmp;
  // The plane must exist and have its bytes before a value can be written, and it counts as filled
  // once its state is 1. Source plane 4 then arrives as export plane 3.
  ASSERT_EQ(SLWImage::SetPlaneCount(own, 5), 1);
  ASSERT_EQ(SLWImage::SetPlaneBytes(own, 4, nullptr), 1);
  Pixel(SLWImage::GetPlane(own, 4), 1, 2)[1] = 7.0f;
  SLWImage::GetPlane(own, 4)->state = 1;
  ASSERT_EQ(Prepare(), 1);
  SLWImageBuffer* positions = SLWImage::GetPlane(&Map(calib.displays.head), 3);
  EXPECT_EQ(positions->state, 1);
  EXPECT_EQ(positions->userWord, 4);
  EXPECT_EQ(Pixel(positions, 1, 2)[1], 7.0f);
}

TEST_F(PrepareFixture, TheDisplacementFormatAddsTheFieldToTheBasePositions) {
  compoundRecord = nullptr;
  SLWCalibData* own = AddDisplay(2, 2, 0);
  // Plane 0 a displacement field: unit direction (0.6, 0.8), length 0.1; plane 3 the base.
  MakeMap(&own->PrjBmp, 4, {0, 3}, [](int p, int c, int, int k) {
    // A field point is a direction and a length, so the shift is 0.6 * 0.1 = 0.06 across and 0.8 *
    // 0.1 = 0.08 down. Added to the base of 0.5 this gives 0.56 and 0.58; column 0 has an invalid
    // base and is not moved.
    if (p == 0) return k == 0 ? 0.6f : k == 1 ? 0.8f : 0.1f;
    return k == 2 ? (c == 0 ? 0.0f : 1.0f) : 0.5f;
  });
  MakeCalibCompound(own, &calib.compound);
  task.tFormat = 9;
  ASSERT_EQ(Prepare(), 1);
  SLWImage& map = Map(calib.displays.head);
  EXPECT_NEAR(Pixel(SLWImage::GetPlane(&map, 0), 1, 1)[0], 0.56f, 1e-6);
  EXPECT_NEAR(Pixel(SLWImage::GetPlane(&map, 0), 1, 1)[1], 0.58f, 1e-6);
  EXPECT_EQ(Pixel(SLWImage::GetPlane(&map, 0), 0, 1)[0], 0.5f) << "invalid points stay";
  EXPECT_EQ(Pixel(SLWImage::GetPlane(&map, 2), 1, 1)[0], 0.5f) << "the base kept";
  EXPECT_EQ(SLWImage::GetPlane(&map, 2)->state, 1);

  // Any other format adds the whole field too, as the display output composes the record (a
  // single calibration's record is such a one): only the base is not kept.
  task.tFormat = 2;
  ASSERT_EQ(Prepare(), 1);
  SLWImage& warp = Map(calib.displays.head);
  EXPECT_NEAR(Pixel(SLWImage::GetPlane(&warp, 0), 1, 1)[0], 0.56f, 1e-6);
  EXPECT_NEAR(Pixel(SLWImage::GetPlane(&warp, 0), 1, 1)[1], 0.58f, 1e-6);
  EXPECT_EQ(Pixel(SLWImage::GetPlane(&warp, 0), 0, 1)[0], 0.5f) << "invalid points stay";
}

TEST_F(PrepareFixture, RefusalsClearTheDisplaysAndNameTheirCause) {
  // Lambdas without captures convert to the plain function pointer, which is why each change gets
  // the fixture as its argument.
  struct Case {
    const char* what;
    void (*change)(PrepareFixture*);
    int32_t error;
  };
  const Case cases[] = {
      {"entries with one blend plane", [](PrepareFixture* f) { f->MakeCompound(1); },
       kPrepareErrorMissing},
      {"negative compound number",
       [](PrepareFixture* f) {
         // Altered after the copy was made, so the list stays valid and the export's own number is
         // the sole cause of the refusal.
         f->MakeCompound();
         f->calib.compound.compoundID = -1;
       },
       kPrepareErrorNumbers},
      {"no display of the compound",
       [](PrepareFixture* f) {
         // The records carry number 7, so nothing matches 8; the resulting error 21 is not among
         // the preparation's own constants.
         f->MakeCompound();
         f->calib.compound.compoundID = 8;
       },
       21},
      {"colour kind 2",
       [](PrepareFixture* f) {
         f->MakeCompound();
         // The tail is display 1. Display 0 remains exportable, so this also shows that one bad
         // display refuses the whole compound and leaves no partial result.
         f->list.tail->MethDesc.tCorrColor = 2;
       },
       kPrepareErrorNumbers},
      {"a display map of no size",
       [](PrepareFixture* f) {
         f->MakeCompound();
         // The map image itself stays 4 x 3; the width stated in the record is what makes the
         // display unusable.
         f->list.tail->MethDesc.tCorrGeom = 0;
         f->list.tail->PrjInfo.rDimW = 0;
       },
       kPrepareErrorNumbers},
      {"blend entry of another size",
       [](PrepareFixture* f) {
         f->MakeCompound();
         // The blend of display 1 becomes 2 x 2 while its warp map is 4 x 3, and the preparation
         // refuses the pair instead of scaling.
         SLWImageDesc desc;
         SLWImageDesc::Set(&desc, "t", 2, 2, LW_PF_FLOAT_RGB, 2, 0, 0, 0);
         SLWImage::Create(&f->compoundRecord->ScatterCalib.tail->calibBMP, &desc, 1);
       },
       kPrepareErrorNumbers},
  };
  for (const Case& t : cases) {
    // MakeCompound appends, so without clearing the list a case would still find the records of
    // the case before it.
    list.Clear();
    calib.displays.Clear();
    t.change(this);
    EXPECT_EQ(Prepare(), 0) << t.what;
    EXPECT_EQ(error, t.error) << t.what;
    EXPECT_EQ(calib.displays.count, 0) << t.what;
  }
  // The list still holds records here and the task is valid, so each of the two calls fails for
  // its one null argument.
  EXPECT_EQ(PrepareExportDisplays(&error, &task, &calib, nullptr), 0);
  EXPECT_EQ(error, kPrepareErrorMissing);
  EXPECT_EQ(PrepareExportDisplays(&error, nullptr, &calib, &list), 0);
  EXPECT_EQ(error, kPrepareErrorMissing);
}

TEST_F(PrepareFixture, GridOnlyDisplaysGetIdentityMapsSqueezedIntoTheirPart) {
  SLWCalibData* own = AddDisplay(3, 5, 3);
  own->MethDesc.fExtCalib |= kExtCalibCompleteCompound;
  // The part begins at 0.5 across and 0 down, so the identity's first point (0, 0) must land on
  // (0.5, 0).
  own->PartCntInfo = {1, 0.5f, 0.0f, 1.0f, 0.5f};
  MakeCalibCompound(own, &calib.compound);
  ASSERT_EQ(Prepare(), 1);
  const float* p = Pixel(SLWImage::GetPlane(&Map(calib.displays.head), 0), 0, 0);
  EXPECT_FLOAT_EQ(p[0], 0.5f);
  EXPECT_FLOAT_EQ(p[1], 0.0f);
  own->MethDesc.tCorrGeom = 1;
  MakeCalibCompound(own, &calib.compound);
  ASSERT_EQ(Prepare(), 1);
  p = Pixel(SLWImage::GetPlane(&Map(calib.displays.head), 0), 2, 0);
  // The plain identity gives 2 / 4 = 0.5, whereas the record's own map holds 0.2 at this point.
  EXPECT_FLOAT_EQ(p[0], 2.0f / kW);
}

// A display of a compound adjusted by hand keeps its grid, from which the display output draws
// its map when the task finishes the display's maps.
TEST_F(PrepareFixture, ADisplayAdjustedByHandKeepsItsGridForTheOutputToDraw) {
  MakeCompound();
  SLWCalibData* own = list.tail;
  own->MethDesc.tCorrGeom = 5;
  own->MethDesc.tCorrColor = 3;
  // A grid of 4 by 3 makes the 12 points expected in the export display below.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&own->VCDef, 1.5f, kGridTopoRegular, 0, 4, 3), 1);
  ASSERT_EQ(Prepare(), 1) << error;
  ASSERT_EQ(calib.displays.count, 2);
  const SLWExportDisplay* manual = calib.displays.tail;
  EXPECT_EQ(manual->grids[0].points.count, 12) << "its own grid";
  EXPECT_EQ(calib.displays.head->grids[0].points.count, 0) << "a measured display keeps none";
  SLWImageBuffer* warp = SLWImage::GetPlane(&Map(calib.displays.tail), 0);
  EXPECT_EQ(warp->state, 1);
  // The record's own map would give 0.2 here, so 0.5 proves that the measured map is not used for
  // a display with a grid.
  EXPECT_FLOAT_EQ(Pixel(warp, 2, 0)[0], 2.0f / kW) << "the identity until it is drawn";
}

// A round cave's warp map is the curved screen's map its round-cave record gives, the map the
// display output draws the content through; without the record there is nothing to export.
TEST_F(PrepareFixture, ARoundCaveGetsTheCurvedScreensMapOfItsRecord) {
  SLWCalibData* own = AddDisplay(3, 4, 3);
  own->MethDesc.tCorrGeom = kCorrGeomRoundCave;
  SLWRoundCaveRecord record;
  RoundCaveDefaults(&record);
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "roundcave", 10, 1, LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&own->CamBmp, &desc, 1), 1);
  // The record travels as raw bytes in the pixel data of CamBmp. Ten pixels of three floats give
  // 120 bytes, which the record must not exceed.
  std::memcpy(own->CamBmp.planes[0]->data, &record, sizeof record);
  MakeCalibCompound(own, &calib.compound);
  ASSERT_EQ(Prepare(), 1) << error;
  float params[kCurvedScreenParamWords];
  ASSERT_TRUE(RoundCaveParamsOf(*own, params));
  std::vector<float> screen;
  ASSERT_TRUE(CurvedScreenWarpMap(params, kW, kH, &screen));
  SLWImageBuffer* warp = SLWImage::GetPlane(&Map(calib.displays.head), 0);
  EXPECT_EQ(warp->state, 1);
  int shown = 0;
  for (int r = 0; r < kH; ++r) {
    for (int c = 0; c < kW; ++c) {
      // The screen map has four floats per point, of which three are compared; column 2 of row 1
      // starts at (1 * 4 + 2) * 4 = 24.
      const float* expected = &screen[(static_cast<size_t>(r) * kW + c) * 4];
      shown += expected[2] > 0.5f;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(Pixel(warp, c, r)[k], expected[k]) << c << "," << r;
    }
  }
  // Two maps without a valid point would also be equal, so at least one valid point is required
  // for the comparison to mean something.
  EXPECT_GT(shown, 0) << "the curved screen shows content on the display";

  SLWImage::Reset(&own->CamBmp);
  EXPECT_EQ(Prepare(), 0);
  EXPECT_EQ(error, kPrepareErrorMissing) << "no round-cave record";
  EXPECT_EQ(calib.displays.count, 0);
}

TEST_F(PrepareFixture, ASuperCompoundTakesItsMembersByNumberAndItsSecondBlendWhenAsked) {
  compoundRecord = new SLWCalibData;
  compoundRecord->MethDesc.fExtCalib = kExtCalibSuperCompound;
  compoundRecord->superCompoundID = 3;
  list.PushBack(compoundRecord);
  // All four displays share compound number 7, so the selection must rest on superCompoundID: ids
  // 0 and 2 match 3, while id 1 has 4.
  AddDisplay(0)->superCompoundID = 3;
  AddDisplay(1)->superCompoundID = 4;
  AddDisplay(2)->superCompoundID = 3;
  AddDisplay(-1)->superCompoundID = 3;  // no display id: not exported
  for (int id : {0, 2}) {
    // Four planes leave room for the second blend. The fill writes 4 * 3 * 3 = 36 floats in one
    // run from the plane's start, so it relies on rows that follow each other without padding.
    SLWCalibDisplayNode* entry = AddEntry(id, 4, 0.5f);
    // Plane 2 is the second blend: 0 there.
    std::fill_n(reinterpret_cast<float*>(SLWImage::GetPlane(&entry->calibBMP, 2)->data),
                kW * kH * 3, 0.0f);
  }
  MakeCalibCompound(compoundRecord, &calib.compound);
  ASSERT_EQ(Prepare(), 1);
  ASSERT_EQ(calib.displays.count, 2);
  EXPECT_EQ(calib.displays.head->compound.PrjInfo.resID, 0);
  EXPECT_EQ(calib.displays.tail->compound.PrjInfo.resID, 2);
  const float first = Pixel(SLWImage::GetPlane(&Map(calib.displays.head), 1), 1, 1)[1];
  EXPECT_NEAR(first, std::sqrt(0.5f) * 0.6f, 1e-6);

  // Set in the list's record without a new copy. The zeros of the second blend then reach the
  // result, where the first blend gave about 0.707 * 0.6 = 0.424.
  compoundRecord->MethDesc.fDefRenderFeature = 0x40;
  ASSERT_EQ(Prepare(), 1);
  EXPECT_EQ(Pixel(SLWImage::GetPlane(&Map(calib.displays.head), 1), 1, 1)[1], 0.0f);
}

TEST_F(PrepareFixture, TheDisplayMaskIsCopiedUnlessTheTaskLeavesMasksOut) {
  SLWCalibData* own = AddDisplay(6);
  ASSERT_EQ(SLWMask::Init(&own->PrjMask, kW, kH, 0, 1), 1);
  MakeCalibCompound(own, &calib.compound);
  ASSERT_EQ(Prepare(), 1);
  // Compared with the mask's own bitmap, not with kW, so the check holds whatever width Init gives
  // it.
  EXPECT_EQ(calib.displays.head->images[kExportMaskImage].desc.Width,
            own->PrjMask.MaskBmp.desc.Width);
  task.fCommonParam = kExportNoMask;
  ASSERT_EQ(Prepare(), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&calib.displays.head->images[kExportMaskImage]), 0);
  // The task flag is taken back first, so that the bit in the mask is the one remaining reason for
  // leaving it out.
  task.fCommonParam = 0;
  own->PrjMask._fKindOf |= 1;  // a mask the calibration already applied
  ASSERT_EQ(Prepare(), 1);
  EXPECT_EQ(SLWImage::PlaneCount(&calib.displays.head->images[kExportMaskImage]), 0);
}

TEST_F(PrepareFixture, APreparedCompoundIsWrittenAsOneWarpBlendFileWithBothBlendImages) {
  MakeCompound();
  calib.colorFactors.primBlue = 0.5f;
  ASSERT_EQ(Prepare(), 1);
  // The process number in the name keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_prepare_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::snprintf(task.szFolder, sizeof task.szFolder, "%s/", folder.c_str());
  std::snprintf(task.szFileName, sizeof task.szFileName, "wall");
  SLWWarpBlendWriter writer;
  writer.compoundCount = 1;
  writer.coreName = "core";
  SLWExportFileEntries files;
  int32_t writeError = -1;
  const int written = WriteWarpBlendFile(&files, &writer, &calib, &task, &writeError);
  // The whole file is read and the folder removed before the assertions, so a failing one leaves
  // nothing on the disk.
  std::ifstream in(folder / "wall.lbx", std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  std::filesystem::remove_all(folder);
  ASSERT_EQ(written, 1) << writeError;
  const std::optional<testing::LbxFile> file = testing::ReadLbx(bytes);
  ASSERT_TRUE(file.has_value());
  ASSERT_EQ(file->blocks.size(), 2u);
  EXPECT_EQ(file->blockCount, 4u);
  for (const testing::LbxBlock& block : file->blocks) {
    ASSERT_EQ(block.width, static_cast<uint32_t>(kW));
    ASSERT_EQ(block.height, static_cast<uint32_t>(kH));
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const float* p = &block.points[(r * kW + c) * 4];
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], P2C(c, r, k), 1e-4) << c << "," << r;
      }
    }
    const std::vector<uint8_t>& bmp = block.blend;
    ASSERT_GE(bmp.size(), 54u);
    // A BMP file starts with 54 bytes of headers and stores at byte 10 where its pixels begin. One
    // pixel is enough, because the blend is the same over the whole display.
    const uint32_t pixels = testing::ValueAt<uint32_t>(bmp, 10);
    const float factors[3] = {0.5f * 0.4f, 0.6f, 0.8f};
    for (int k = 0; k < 3; ++k) {
      // BMP pixels are ordered blue, green, red, as the factors are. Blue is 0.1414 * 255, about
      // 36, and the tolerance is one step of a byte.
      EXPECT_NEAR(bmp[pixels + k] / 255.0f, std::sqrt(0.5f) * factors[k], 1.0f / 255.0f) << k;
    }
  }
}

}  // namespace
}  // namespace lw
