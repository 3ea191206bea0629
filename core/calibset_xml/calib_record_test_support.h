/*
 * Builds compounds and calibration records with known contents for the storage tests and compares
 * what comes back with what was written. FillCompound relies on FillEntry, and FillRecord on
 * FillImage and MakeDisplayNode; a test writes the results, reads them back and hands the pair of
 * records to ExpectSamePayload, which uses SamePlanes and SameGridPoints for the bulk data. Many
 * values derive from an index or a seed, so a swapped entry, plane or image shows up as a mismatch
 * instead of passing unnoticed.
 */
#pragma once
// Test fixtures of the compound and payload records: compounds and calibration records with
// every stored part filled with distinct values, and field-by-field comparisons of what a
// calibration set keeps of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"

namespace lw::testing {

// Creates the image from a one-entry description and then fills the planes that Create set up. The
// ASSERT macros need a function returning void, and a failing one ends only this helper, not the
// test that called it.
inline void FillImage(SLWImage* image, const char* name, int32_t w, int32_t h, int32_t format,
                      int32_t planes, uint8_t seed) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, name, w, h, format, planes, 1000u + seed, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  for (int32_t p = 0; p < image->planes.count; ++p) {
    SLWImageBuffer* plane = image->planes.data[p];
    for (uint32_t i = 0; i < plane->size; ++i) {
      // The shifted index keeps the pattern from repeating after 256 bytes. With seed 1 and plane
      // 0, byte 0 is 1, while byte 256 is (1792 + 1) ^ 1 = 1792, stored as 0. The factor 13 sets
      // the planes of one image apart.
      plane->data[i] = static_cast<uint8_t>((i * 7 + p * 13 + seed) ^ (i >> 8));
    }
    plane->state = 1;
  }
}

// A scatter entry in use that names display resId (kind 2: member compound tile).
inline void FillEntry(SLWScatterCalibInfo* entry, int32_t kind, int32_t resId, int32_t tile) {
  entry->Reset();
  entry->bSuitable = 1;
  entry->tScatterCorr = kind;
  // These fractions are exact in binary (primColor is 0.25, 0.5, 0.75, 1), so a byte comparison
  // after a trip through decimal text does not hinge on rounding.
  for (int i = 0; i < 4; ++i) {
    entry->measuredPrimColor[i] = 0.5f + 0.125f * i;
    entry->primColor[i] = 0.25f * (i + 1);
    entry->topLevelPrimColor[i] = 1.0f - 0.0625f * i;
  }
  // Source and destination get different ids, for example 2 and 102, so that mixing up the two
  // projector records is noticed.
  entry->dstPrjInfo.resID = resId + 100;
  entry->srcPrjInfo.resID = resId;
  entry->srcPrjInfo.rDimW = 1280;
  entry->srcPrjInfo.rDimH = 800;
  entry->fDstPrjPos = 1;
  entry->fSrcPrjPos = resId + 2;
  SLWImageDesc::Set(&entry->calibBMPDef, "calib", 16, 10, 6, 1, 77, 0, 0);
  entry->tileID = tile;
  entry->szDynData = 2000 + resId;
}

// A compound of the given kind bits with n scatter entries (entry i names display i).
inline void FillCompound(SLWCalibCompound* compound, uint32_t extCalib, int32_t n,
                         int32_t kind = 0) {
  // The third value is the day of the week, 2 for Tuesday, and the fourth the day of the month. It
  // has to fit the date, because the tests compare the whole structure with memcmp after the time
  // was rebuilt from a tick count.
  compound->tmCreated = lwos::SYSTEMTIME{2016, 7, 2, 19, 12, 17, 38, 0};
  compound->PrjInfo.resID = 1;
  compound->PrjInfo.descStr[0] = u'P';
  compound->PrjInfo.rDimW = 1920;
  compound->PrjInfo.rDimH = 1080;
  compound->CamInfo.resID = 8;
  compound->CamInfo.uidStr[0] = u'C';
  compound->MethDesc.SetDefaults();
  compound->MethDesc.fExtCalib = extCalib;
  compound->MethDesc.tCorrGeom = 2;
  compound->EdgeBlend.SetDefaults();
  compound->EdgeBlend.bAvailable = 1;
  compound->PartCntInfo.SetDefaults();
  compound->PartCntInfo.vRelPartCntPos2 = 0.5f;
  // A larger n is cut at the size of the entry array. Only kind 2 gets tile ids, 40, 41 and so on;
  // for other kinds the tile is -1.
  for (int32_t i = 0; i < n && i < kCompoundMaxDisplays; ++i) {
    FillEntry(&compound->ScatterCalibInfo[i], kind, i, kind == 2 ? 40 + i : -1);
  }
  compound->uidCompoundDS = 1234;
  compound->compoundID = 5;
  compound->superCompoundID = -1;
  compound->bytPerCalib = 987654;
}

// A display node with points and a bitmap.
inline SLWCalibDisplayNode* MakeDisplayNode(int32_t index, int32_t points) {
  auto* node = new SLWCalibDisplayNode;
  node->srcPrjInfo.resID = index;
  // Header value 6 becomes 3 + index here, so it is never 1 for an index from 0 up;
  // ExpectSamePayload can thus tell that the 1 it expects there was set on the way back.
  for (int i = 0; i < kScatterHeaderValues; ++i) node->scatterCalib.header[i] = 0.5f * i + index;
  for (int32_t k = 0; k < points; ++k) {
    // Negative coordinates and the constant -7 make a lost sign visible. Point 2 of node 1 is 3,
    // {2, -2, 6}, {1, 200, -7}.
    node->scatterCalib.points.PushBack(
        SLWScatterPoint{k + index, {k, -k, 3 * k}, {index, k * 100, -7}});
  }
  FillImage(&node->calibBMP, "calib", 16, 10, 6, 1, static_cast<uint8_t>(index));
  return node;
}

// A calibration record with every stored part filled and the given number of display nodes.
inline void FillRecord(SLWCalibData* record, int32_t nodes, uint8_t seed) {
  ASSERT_EQ(SLWWarpGrid::InitRegular(&record->VCDef, 1.7777778f, kGridTopoRegular, 2, 9, 7), 1);
  for (int32_t i = 0; i < record->VCDef.points.count; ++i) {
    // Bends the regular grid, so that a reader that merely rebuilt it from its dimensions would
    // fail the comparison. With seed 40, point 0 moves by 0.04 and point 10 by 0.05.
    record->VCDef.points.data[i].Position.X += 0.001f * static_cast<float>(i + seed);
  }
  ASSERT_EQ(SLWMask::Init(&record->PrjMask, 1920, 1080, 1, 1), 1);
  // Two different values check the order as well as the count of the definition list; the seed
  // ties the first one to its record.
  record->PrjMask.MaskDef.PushBack(static_cast<uint16_t>(seed));
  record->PrjMask.MaskDef.PushBack(4711);
  ASSERT_EQ(SLWMask::Init(&record->PrjCalibMask, 800, 600, 0, 1), 1);
  // The coefficients run from 2e-6 to 12 with both signs and are compared byte for byte, so a
  // small one rounded away on the way would be found.
  record->LoD0Plane = SLWHomography{
      1, 1920, 1080, 1280, 960, {1.5f, -0.25f, 12.0f, 0.001f, 0.75f, -3.5f, 1e-5f, 2e-6f, 1.0f}};
  record->AdditionalCalibParam.pattern.bFilled0 = 1;
  record->AdditionalCalibParam.pattern.thresholdLnW0 = 3;
  record->AdditionalCalibParam.pattern.areaSize0 = 1.25f;
  FillImage(&record->AdditionalCalibParam.CamMask, "cammask", 32, 24, 2, 1, seed);
  FillImage(&record->PrjBmp, "prj", 64, 36, 1, 1, seed);
  // The only image here with two planes; it exercises the step from one plane to the next.
  FillImage(&record->CamBmp, "cam", 48, 32, 1, 2, static_cast<uint8_t>(seed + 1));
  FillImage(&record->Map3DBmp, "map3d", 20, 12, 6, 1, static_cast<uint8_t>(seed + 2));
  record->cntSpace3DConvert.cntSpaceW = 4096;
  record->cntSpace3DConvert.cntSpaceH = 2048;
  ASSERT_EQ(
      SLWWarpGrid::InitRegular(&record->cntSpace3DConvert.TransVC, 2.0f, kGridTopoRegular, 2, 5, 4),
      1);
  FillImage(&record->cntSpace3DConvert.CamBm, "cntcam", 8, 8, 1, 1, seed);
  // Node i carries i + 1 points, so three nodes hold 1, 2 and 3. With nodes at 0 the list gets
  // nothing, which is the case of a single display.
  for (int32_t i = 0; i < nodes; ++i) record->ScatterCalib.PushBack(MakeDisplayNode(i, i + 1));
  record->colorAdjustment = SLWColorFactors::Defaults();
  // A fraction, so the nudge applied on reading changes it; ExpectSamePayload leaves the colours
  // out for that reason.
  record->colorAdjustment.red = 0.75f;
  record->colorAdjustment.blacklevel = 0.1f;
  record->colorAdjustment.primBlue = 2.0f;
}

// The descriptions must agree in all their bytes, including the name. A plane missing on one side
// only is a difference, one missing on both sides is not, and the sizes are compared before memcmp
// so that it stays within both buffers.
inline bool SamePlanes(const SLWImage& a, const SLWImage& b) {
  if (std::memcmp(&a.desc, &b.desc, sizeof(SLWImageDesc)) != 0) return false;
  if (a.planes.count != b.planes.count) return false;
  for (int32_t p = 0; p < a.planes.count; ++p) {
    const SLWImageBuffer* x = a.planes.data[p];
    const SLWImageBuffer* y = b.planes.data[p];
    if ((x == nullptr) != (y == nullptr)) return false;
    if (x == nullptr) continue;
    if (x->size != y->size || std::memcmp(x->data, y->data, x->size) != 0) return false;
  }
  return true;
}

// Compares the points alone, not the other members of the grid. Two empty grids are equal without
// a look at their data pointers.
inline bool SameGridPoints(const SLWWarpGrid& a, const SLWWarpGrid& b) {
  return a.points.count == b.points.count &&
         (a.points.count == 0 ||
          std::memcmp(a.points.data, b.points.data,
                      sizeof(SLWGridEntry) * static_cast<size_t>(a.points.count)) == 0);
}

// What the payload keeps of a record: everything but the header (which comes from the
// compound), the nudged colours and the read-time stamps of the nodes.
inline void ExpectSamePayload(const SLWCalibData& read, const SLWCalibData& written,
                              const std::string& label) {
  EXPECT_TRUE(SameGridPoints(read.VCDef, written.VCDef)) << label;
  // Pointers to members let one loop body check both masks of the two records.
  for (SLWMask SLWCalibData::*masks : {&SLWCalibData::PrjMask, &SLWCalibData::PrjCalibMask}) {
    const SLWMask& r = read.*masks;
    const SLWMask& w = written.*masks;
    EXPECT_EQ(r._ViewW, w._ViewW) << label;
    // Only the lowest bit of the written flag is expected back, so the written side is masked
    // before comparing.
    EXPECT_EQ(r._fKindOf, w._fKindOf & 1) << label;
    EXPECT_TRUE(SamePlanes(r.MaskBmp, w.MaskBmp)) << label;
    // Has to stop here on a mismatch, since the memcmp below takes its length from the read side
    // only. Each definition value has two bytes.
    ASSERT_EQ(r.MaskDef.count, w.MaskDef.count) << label;
    if (r.MaskDef.count > 0) {
      EXPECT_EQ(std::memcmp(r.MaskDef.data, w.MaskDef.data, 2u * r.MaskDef.count), 0) << label;
    }
  }
  EXPECT_EQ(std::memcmp(&read.LoD0Plane, &written.LoD0Plane, sizeof(SLWHomography)), 0) << label;
  EXPECT_EQ(read.AdditionalCalibParam.pattern.areaSize0,
            written.AdditionalCalibParam.pattern.areaSize0)
      << label;
  EXPECT_TRUE(SamePlanes(read.AdditionalCalibParam.CamMask, written.AdditionalCalibParam.CamMask))
      << label;
  EXPECT_TRUE(SamePlanes(read.PrjBmp, written.PrjBmp)) << label;
  EXPECT_TRUE(SamePlanes(read.CamBmp, written.CamBmp)) << label;
  EXPECT_TRUE(SamePlanes(read.Map3DBmp, written.Map3DBmp)) << label;
  EXPECT_EQ(read.cntSpace3DConvert.cntSpaceW, written.cntSpace3DConvert.cntSpaceW) << label;
  EXPECT_TRUE(SameGridPoints(read.cntSpace3DConvert.TransVC, written.cntSpace3DConvert.TransVC))
      << label;
  EXPECT_TRUE(SamePlanes(read.cntSpace3DConvert.CamBm, written.cntSpace3DConvert.CamBm)) << label;
  // The loop below tests only the written node for null and moves both lists in step, so equal
  // counts are what keep r from running off its end.
  ASSERT_EQ(read.ScatterCalib.count, written.ScatterCalib.count) << label;
  const SLWCalibDisplayNode* r = read.ScatterCalib.head;
  for (const SLWCalibDisplayNode* w = written.ScatterCalib.head; w != nullptr;
       w = w->next, r = r->next) {
    // The first 24 bytes are the six values in front of header[6], which is checked by itself
    // because it reads back as 1 whatever was written.
    EXPECT_EQ(std::memcmp(r->scatterCalib.header, w->scatterCalib.header, 24), 0) << label;
    EXPECT_EQ(r->scatterCalib.header[6], 1.0f) << label;
    ASSERT_EQ(r->scatterCalib.points.count, w->scatterCalib.points.count) << label;
    if (w->scatterCalib.points.count > 0) {
      EXPECT_EQ(std::memcmp(r->scatterCalib.points.data, w->scatterCalib.points.data,
                            sizeof(SLWScatterPoint) * w->scatterCalib.points.count),
                0)
          << label;
    }
    EXPECT_TRUE(SamePlanes(r->calibBMP, w->calibBMP)) << label;
  }
}

}  // namespace lw::testing
