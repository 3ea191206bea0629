/*
 * Exercises the in-memory calibration records through their static functions: a record is built or
 * filled, copied, cleared or judged, and then its fields, plane bytes and list nodes are compared
 * with worked-out values. Two helpers supply what several tests need, an image with a predictable
 * byte pattern and a device with a non-empty uid. The copy tests rest on two contrasts: a copy
 * must own storage separate from its source, and a null source means a reset for Assign but a
 * refusal (0) for CopyFrom and AssignFrom. The completeness test runs a table of records through
 * one builder and one call.
 */
#include "core/imaging/records/calib_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

// An image of the given format whose plane bytes count up from seed.
void MakeImage(SLWImage* image, int32_t w, int32_t h, int32_t format, int32_t planes,
               uint8_t seed) {
  // The ASSERT macros return from this helper only. After a failure here the calling test is
  // marked failed but carries on with an image that may be unfinished.
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "img", w, h, format, planes, 77, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  for (int32_t p = 0; p < image->planes.count; ++p) {
    SLWImageBuffer* plane = image->planes.data[p];
    // The byte wraps at 256, and adding p sets the planes apart: with seed 1, plane 0 begins with
    // 1 and plane 1 with 2. A copy that repeated plane 0 would therefore be noticed.
    for (uint32_t i = 0; i < plane->size; ++i) plane->data[i] = static_cast<uint8_t>(seed + i + p);
    plane->state = 1;
  }
}

// One character and a terminator are enough, because the tests only need uidStr to be non-empty.
void SetUid(SLWDeviceInfo* info, char16_t c) {
  info->uidStr[0] = c;
  info->uidStr[1] = 0;
}

TEST(Mask, InitSizesTheBitmapFromTheViewRatio) {
  struct Case {
    int32_t w, h, setKind, withBitmap;
    int32_t bitmapW;  // 0: no bitmap
    int32_t viewW, viewH, kind;
  };
  // The bitmap width is trunc(w / h x 128): 1920 / 1200 gives 204.8 and so 204, 1280 / 1024 gives
  // exactly 160. A width that comes out as 0, as for 1 / 1000 (0.128) or a width of 0 or less,
  // means no bitmap, yet Init still returns 1 and keeps the view size with negatives raised to 0.
  const Case kCases[] = {
      {1920, 1200, 0, 1, 204, 1920, 1200, 0}, {1280, 1024, 1, 1, 160, 1280, 1024, 1},
      {0, 100, 1, 1, 0, 0, 100, 1},           {1920, 1080, 0, 0, 0, 1920, 1080, 0},
      {-5, 100, 0, 1, 0, 0, 100, 0},          {1, 1000, 0, 1, 0, 1, 1000, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    SLWMask mask;
    mask._fKindOf = 8;  // Init starts from a cleared mask
    ASSERT_EQ(SLWMask::Init(&mask, c.w, c.h, c.setKind, c.withBitmap), 1);
    EXPECT_EQ(mask._ViewW, c.viewW);
    EXPECT_EQ(mask._ViewH, c.viewH);
    // The whole word is compared, so the bit 8 set beforehand would show up here if Init only
    // added its own bit 0.
    EXPECT_EQ(mask._fKindOf, c.kind);
    if (c.bitmapW == 0) {
      EXPECT_EQ(SLWMask::HasBitmap(&mask), 0);
      EXPECT_EQ(mask.MaskBmp.planes.count, 0);
      continue;
    }
    ASSERT_EQ(SLWMask::HasBitmap(&mask), 1);
    const SLWImageDesc& d = mask.MaskBmp.desc;
    EXPECT_EQ(d.Width, c.bitmapW);
    EXPECT_EQ(d.Height, 128);
    // Rows are rounded up to a multiple of 4 bytes. The widths 204 and 160 already are multiples,
    // so the row length equals the width in both rows that have a bitmap.
    EXPECT_EQ(d.BytPerLn, (c.bitmapW + 3) / 4 * 4);
    EXPECT_EQ(d.BytPerBm, d.BytPerLn * 128);
    EXPECT_EQ(d.tImage, 2);
    EXPECT_EQ(d.ChnPerPx, 1);
    EXPECT_EQ(d.tDesired, 1);
    const SLWImageBuffer* plane = SLWImage::GetFirstPlane(&mask.MaskBmp);
    // ASSERT stops at the first wrong byte; EXPECT could report up to 204 x 128 = 26112 of them.
    for (uint32_t i = 0; i < plane->size; ++i) ASSERT_EQ(plane->data[i], 255) << i;
  }
}

TEST(Mask, CopiesAreDeepAndNullAssignClears) {
  SLWMask source;
  ASSERT_EQ(SLWMask::Init(&source, 800, 600, 1, 1), 1);
  // These words are set after Init because Init clears the mask first. Values other than 0 make a
  // skipped header copy visible.
  source.state = 1;
  source.changeBits = kMaskChangedData;
  for (uint16_t v : {3, 5, 7}) ASSERT_TRUE(source.MaskDef.PushBack(v));
  SLWMask copy;
  ASSERT_EQ(SLWMask::Assign(&copy, &source), 1);
  EXPECT_EQ(copy.qMaskDef(), 3);
  EXPECT_EQ(copy.MaskDef.data[2], 7);
  EXPECT_EQ(copy.state, 1);
  EXPECT_EQ(copy._fKindOf, 1);
  ASSERT_EQ(SLWMask::HasBitmap(&copy), 1);
  // Different addresses show separate ownership. With a shared plane, clearing or destroying one
  // mask would take the pixels away from the other.
  EXPECT_NE(SLWImage::GetFirstPlane(&copy.MaskBmp)->data,
            SLWImage::GetFirstPlane(&source.MaskBmp)->data);
  // Overwriting the source after the copy must leave the copy at the 255 that Init filled in.
  SLWImage::GetFirstPlane(&source.MaskBmp)->data[0] = 0;
  EXPECT_EQ(SLWImage::GetFirstPlane(&copy.MaskBmp)->data[0], 255);

  // A null source is a valid request to clear for Assign and returns 1, while CopyFrom below needs
  // a source and returns 0.
  ASSERT_EQ(SLWMask::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.qMaskDef(), 0);
  EXPECT_EQ(SLWMask::HasBitmap(&copy), 0);
  EXPECT_EQ(copy._ViewW, 0);
  EXPECT_EQ(SLWMask::CopyFrom(&copy, nullptr), 0);
}

TEST(CalibDisplayNode, ConstructedAndClearedNodesHaveTheirDefaults) {
  SLWCalibDisplayNode node;
  // One set of expectations serves both the new node and the cleared one, so Clear has to lead
  // back to exactly what the constructor sets up for these fields.
  auto expectDefaults = [](const SLWCalibDisplayNode& n) {
    EXPECT_EQ(n.headerSize, 2960);
    EXPECT_EQ(n.tileID, -1);
    EXPECT_EQ(n.tScatterCorr, 0);
    EXPECT_EQ(n.timeStamp, 0u);
    EXPECT_EQ(n.primColor[3], 1.0f);
    EXPECT_EQ(n.topLevelPrimColor[0], 1.0f);
    EXPECT_EQ(n.srcPrjInfo.resID, -1);
    EXPECT_EQ(n.scatterCalib.header[1], 1000.0f);
    EXPECT_EQ(n.scatterCalib.points.count, 0);
    EXPECT_EQ(n.calibBMP.planes.count, 0);
  };
  expectDefaults(node);
  SLWDeviceInfo display;
  display.resID = 2;
  SetUid(&display, u'D');
  display.rDimW = 8;
  display.rDimH = 4;
  // InitPlanar fills the bitmap, the two scatter entries, the devices and the time stamp, which
  // gives Clear something to undo in nearly every field checked.
  ASSERT_EQ(SLWCalibDisplayNode::InitPlanar(&display, &display, &node, 0), 1);
  node.tileID = 5;
  SLWCalibDisplayNode::Clear(&node);
  expectDefaults(node);
}

TEST(CalibDisplayNode, InitPlanarBuildsAFlatDisplay) {
  SLWDeviceInfo display;
  display.resID = 1;
  SetUid(&display, u'A');
  display.rDimW = 16;
  display.rDimH = 9;
  SLWDeviceInfo source = display;
  source.resID = 3;

  SLWCalibDisplayNode node;
  ASSERT_EQ(SLWCalibDisplayNode::InitPlanar(&display, &source, &node, 0), 1);
  EXPECT_EQ(node.calibBMP.desc.Width, 16);
  EXPECT_EQ(node.calibBMP.desc.Height, 9);
  EXPECT_EQ(node.calibBMP.desc.tImage, 6);
  // Three float channels take 12 bytes per pixel, so a row has 192 bytes and no padding. That is
  // why the last float can be reached below as index 16 x 9 x 3 - 1 = 431.
  EXPECT_EQ(node.calibBMP.desc.BytPerLn, 16 * 12);
  const float* pixels =
      reinterpret_cast<const float*>(SLWImage::GetFirstPlane(&node.calibBMP)->data);
  EXPECT_FLOAT_EQ(pixels[0], 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(pixels[16 * 9 * 3 - 1], 128.0f / 255.0f);
  ASSERT_EQ(node.scatterCalib.points.count, 2);
  // The two entries of a flat arrangement in their unswapped order. They are compared as raw
  // memory, 28 bytes per entry, so the match must be exact.
  const SLWScatterPoint first{0, {0, 1000, 0}, {1000, -1000, 0}};
  const SLWScatterPoint second{4, {0, 1000, 0}, {0, -1000, 1000}};
  EXPECT_EQ(std::memcmp(&node.scatterCalib.points.data[0], &first, 28), 0);
  EXPECT_EQ(std::memcmp(&node.scatterCalib.points.data[1], &second, 28), 0);
  EXPECT_EQ(node.srcPrjInfo.resID, 3);
  EXPECT_EQ(node.dstPrjInfo.resID, 1);
  EXPECT_NE(node.timeStamp, 0u);

  // The second call reuses the filled node and must replace its content. With swap set, the entry
  // that was second now comes first.
  ASSERT_EQ(SLWCalibDisplayNode::InitPlanar(&display, &source, &node, 1), 1);
  EXPECT_EQ(std::memcmp(&node.scatterCalib.points.data[0], &second, 28), 0);

  // Each bad description starts as a copy of the valid one with a single field spoiled, so the 0
  // can only come from that field. The uid case passes it as the source, which shows that both
  // arguments are checked.
  SLWDeviceInfo bad = display;
  bad.rDimH = 0;
  EXPECT_EQ(SLWCalibDisplayNode::InitPlanar(&bad, &source, &node, 0), 0);
  bad = display;
  bad.uidStr[0] = 0;
  EXPECT_EQ(SLWCalibDisplayNode::InitPlanar(&display, &bad, &node, 0), 0);
  bad = display;
  bad.resID = -1;
  EXPECT_EQ(SLWCalibDisplayNode::InitPlanar(&bad, &source, &node, 0), 0);
  EXPECT_EQ(SLWCalibDisplayNode::InitPlanar(nullptr, &source, &node, 0), 0);
}

TEST(MaskLayer, HeaderDefaultsAndListCopies) {
  SLWCorrectionEntry layer;
  EXPECT_EQ(layer.headerSize, 388);
  EXPECT_EQ(layer.displayId, -1);
  EXPECT_EQ(layer.color[2], 1.0f);
  EXPECT_EQ(layer.baseColor[3], 1.0f);

  SLWMaskLayerList source;
  for (int32_t id : {4, 9}) {
    // PushBack hands the entry to the list, which owns its nodes from then on; nothing here
    // deletes them.
    auto* entry = new SLWCorrectionEntry();
    entry->displayId = id;
    std::strcpy(entry->coreName, "core");
    ASSERT_EQ(SLWMask::Init(&entry->mask, 640, 480, 0, 1), 1);
    source.PushBack(entry);
  }
  SLWMaskLayerList copy;
  // The list functions take the source first and the destination second, the reverse of the static
  // Assign and CopyFrom of the records.
  ASSERT_EQ(CopyMaskLayerList(&source, &copy), 1);
  ASSERT_EQ(copy.count, 2);
  EXPECT_EQ(copy.head->displayId, 4);
  EXPECT_EQ(copy.tail->displayId, 9);
  EXPECT_STREQ(copy.tail->coreName, "core");
  EXPECT_EQ(SLWMask::HasBitmap(&copy.tail->mask), 1);
  EXPECT_NE(copy.head, source.head);
  ASSERT_EQ(AssignMaskLayerList(nullptr, &copy), 1);
  EXPECT_EQ(copy.count, 0);
  EXPECT_EQ(CopyMaskLayerList(nullptr, &copy), 0);

  // Resetting an entry changes its content only. It remains the head of its list, so it can still
  // be read through source.head.
  ASSERT_EQ(SLWCorrectionEntry::Assign(source.head, nullptr), 1);
  EXPECT_EQ(source.head->displayId, -1);
  EXPECT_EQ(SLWMask::HasBitmap(&source.head->mask), 0);
}

TEST(CalibData, ConstructedRecordHasTheResetHeader) {
  SLWCalibData record;
  EXPECT_EQ(record.index, -1);
  EXPECT_EQ(record.PrjInfo.resID, -1);
  EXPECT_EQ(record.CamInfo.iSysEnum, -1);
  EXPECT_EQ(record.colorAdjustment.contrast, 1.0f);
  EXPECT_EQ(record.colorAdjustment.blacklevel, 0.0f);
  EXPECT_EQ(record.MethDesc.tTexMapping, 1);
  EXPECT_FLOAT_EQ(record.MethDesc.defCntRatio, 4.0f / 3.0f);
  EXPECT_EQ(record.EdgeBlend.plateau, 0.5f);
  EXPECT_EQ(record.EdgeBlend.gradient, 0.2f);
  EXPECT_EQ(record.PartCntInfo.vRelPartCntPos2, 1.0f);
  EXPECT_EQ(record.PartCntInfo.vRelPartCntPos1, 0.0f);
  EXPECT_EQ(record.uidCompoundDS, -1);
  EXPECT_EQ(record.compoundID, -1);
  EXPECT_EQ(record.superCompoundID, -1);
  // The size words cover the fixed part of a record and not its owned parts: 8 for the
  // content-space conversion is its two 32-bit size fields.
  EXPECT_EQ(record.lod0PlaneSize, 56);
  EXPECT_EQ(record.AdditionalCalibParam.headerSize, 11920);
  EXPECT_EQ(record.AdditionalCalibParam.CamDevice.iMode, -5);
  EXPECT_EQ(record.cntSpace3DConvert.headerSize, 8);
  EXPECT_EQ(record.nScatterCalibs(), 0);
}

TEST(CalibData, AssignCopiesDeeplyAndNullClears) {
  SLWCalibData source;
  source.compoundID = 12;
  source.name[0] = u'N';
  // A regular grid of 3 x 3 gives the 9 points expected in the copies.
  ASSERT_EQ(SLWWarpGrid::InitRegular(&source.VCDef, 1.0f, 2, 0, 3, 3), 1);
  ASSERT_EQ(SLWMask::Init(&source.PrjMask, 320, 200, 1, 1), 1);
  source.LoD0Plane.bFilled = 1;
  source.LoD0Plane.HomoMat3x3[4] = 2.5f;
  source.AdditionalCalibParam.pattern.areaSize0 = 33;
  MakeImage(&source.AdditionalCalibParam.CamMask, 4, 4, 2, 1, 9);
  MakeImage(&source.CamBmp, 5, 3, 0, 2, 1);
  source.cntSpace3DConvert.cntSpaceW = 640;
  MakeImage(&source.cntSpace3DConvert.CamBm, 2, 2, 1, 1, 3);
  for (int i = 0; i < 3; ++i) {
    auto* node = new SLWCalibDisplayNode();
    node->srcPrjInfo.resID = i;
    MakeImage(&node->calibBMP, 3, 2, 6, 1, static_cast<uint8_t>(i));
    source.ScatterCalib.PushBack(node);
  }

  SLWCalibData copy;
  ASSERT_EQ(SLWCalibData::Assign(&copy, &source), 1);
  EXPECT_EQ(copy.compoundID, 12);
  EXPECT_EQ(copy.name[0], u'N');
  EXPECT_EQ(copy.VCDef.points.count, 9);
  EXPECT_EQ(SLWMask::HasBitmap(&copy.PrjMask), 1);
  EXPECT_EQ(copy.LoD0Plane.HomoMat3x3[4], 2.5f);
  EXPECT_EQ(copy.AdditionalCalibParam.pattern.areaSize0, 33);
  EXPECT_EQ(copy.AdditionalCalibParam.CamMask.planes.count, 1);
  ASSERT_EQ(copy.CamBmp.planes.count, 2);
  // Plane 1 was built from seed 1, so its first byte is 2 in both records, while the addresses on
  // the next line must differ.
  EXPECT_EQ(copy.CamBmp.planes.data[1]->data[0], source.CamBmp.planes.data[1]->data[0]);
  EXPECT_NE(copy.CamBmp.planes.data[1]->data, source.CamBmp.planes.data[1]->data);
  EXPECT_EQ(copy.cntSpace3DConvert.cntSpaceW, 640);
  ASSERT_EQ(copy.nScatterCalibs(), 3);
  // The tail holding index 2 shows that the nodes are copied in their order.
  EXPECT_EQ(copy.ScatterCalib.tail->srcPrjInfo.resID, 2);
  EXPECT_NE(copy.ScatterCalib.tail, source.ScatterCalib.tail);

  SLWCalibData parts;
  ASSERT_EQ(SLWCalibData::AssignParts(&parts, &source), 1);
  EXPECT_EQ(parts.compoundID, -1) << "AssignParts leaves the header";
  EXPECT_EQ(parts.nScatterCalibs(), 0) << "and the display nodes";
  EXPECT_EQ(parts.VCDef.points.count, 9);

  // Clearing also resets the header, so the id returns to -1 and not to 0.
  ASSERT_EQ(SLWCalibData::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.compoundID, -1);
  EXPECT_EQ(copy.VCDef.points.count, 0);
  EXPECT_EQ(copy.nScatterCalibs(), 0);
  EXPECT_EQ(copy.CamBmp.planes.count, 0);
  EXPECT_EQ(copy.LoD0Plane.bFilled, 0);
  EXPECT_EQ(copy.AdditionalCalibParam.pattern.areaSize0, 0);
}

TEST(CalibData, Completeness) {
  enum Kind { kSingle, kCompound, kSuper };
  struct Case {
    const char* what;
    Kind kind;
    // Added to the bit that marks the kind; 0x100 is kExtCalibCompleteCompound.
    uint32_t extraBits;
    int32_t nodes;    // display nodes
    int32_t badNode;  // index of a node with a negative index / tileID, -1 none
    int32_t points;   // grid points
    int32_t corrColor, corrGeom;
    bool prjBmp, camBmp, single;  // single: a display index and a uid
    uint32_t extCorrColor;
    int expected;
  };
  // A compound marked complete passes at once. Otherwise a compound of either kind needs nodes,
  // none of them bad, and is complete with 4 grid points whatever its colour method. With 3 points
  // the display compound is judged like a single display: colour 3 with geometry 4 then passes on
  // the camera bitmap and the uid, and fails once the uid is gone.
  const Case kCases[] = {
      {"compound marked complete", kCompound, 0x100, 0, -1, 0, 9, 0, false, false, false, 0, 1},
      {"compound without nodes", kCompound, 0, 0, -1, 9, 0, 0, true, true, true, 0, 0},
      {"compound with a bad node", kCompound, 0, 2, 1, 9, 0, 0, true, true, true, 0, 0},
      {"compound with nodes and points", kCompound, 0, 2, -1, 4, 9, 0, false, false, false, 0, 1},
      {"compound of 3 points falls back", kCompound, 0, 2, -1, 3, 3, 4, false, true, true, 0, 1},
      {"fallback fails without uid", kCompound, 0, 2, -1, 3, 3, 4, false, true, false, 0, 0},
      {"super compound with bad tile", kSuper, 0, 2, 0, 9, 0, 0, true, true, true, 0, 0},
      {"super compound with points", kSuper, 0, 2, -1, 4, 9, 0, false, false, false, 0, 1},
      {"single, colour 0", kSingle, 0, 0, -1, 4, 0, 0, true, true, true, 0, 1},
      {"single, colour 1, 3 points", kSingle, 0, 0, -1, 3, 1, 0, true, true, true, 0, 0},
      {"single, colour 1, no camera", kSingle, 0, 0, -1, 9, 1, 0, true, false, true, 0, 0},
      {"single, colour 2", kSingle, 0, 1, -1, 0, 2, 0, false, false, true, 1, 1},
      {"single, colour 2 without bit", kSingle, 0, 1, -1, 0, 2, 0, false, false, true, 0, 0},
      {"single, colour 2 without node", kSingle, 0, 0, -1, 0, 2, 0, false, false, true, 1, 0},
      {"single, geometry 3", kSingle, 0, 0, -1, 0, 3, 3, true, true, true, 0, 1},
      {"single, geometry 4", kSingle, 0, 0, -1, 0, 3, 4, false, true, true, 0, 1},
      {"single, geometry 5", kSingle, 0, 0, -1, 4, 3, 5, true, false, true, 0, 1},
      {"single, geometry 5, 3 points", kSingle, 0, 0, -1, 3, 3, 5, true, false, true, 0, 0},
      {"single, geometry 7", kSingle, 0, 0, -1, 4, 3, 7, false, false, true, 0, 1},
      {"single, colour 4", kSingle, 0, 0, -1, 9, 4, 0, true, true, true, 0, 0},
      {"single without index", kSingle, 0, 0, -1, 9, 0, 0, true, true, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SLWCalibData record;
    // The kind is known to IsComplete only through these bits: 0x2 is a display compound, 0x800 a
    // super compound, and a single display has neither.
    record.MethDesc.fExtCalib =
        c.extraBits | (c.kind == kCompound ? 0x2u : 0u) | (c.kind == kSuper ? 0x800u : 0u);
    record.MethDesc.tCorrColor = c.corrColor;
    record.MethDesc.tCorrGeom = c.corrGeom;
    record.MethDesc.fExtCorrColor = c.extCorrColor;
    for (int32_t i = 0; i < c.nodes; ++i) {
      auto* node = new SLWCalibDisplayNode();
      // A bad node gets -1 in both fields, so the same builder serves compounds, whose nodes stand
      // for displays, and super compounds, whose nodes stand for member compounds.
      node->srcPrjInfo.resID = i == c.badNode ? -1 : i;
      node->tileID = i == c.badNode ? -1 : 10 + i;
      record.ScatterCalib.PushBack(node);
    }
    if (c.points > 0) {
      // Just the number of points matters to these cases, so no coordinates are filled in.
      ASSERT_EQ(record.VCDef.points.Extend(c.points), 1);
    }
    if (c.prjBmp) MakeImage(&record.PrjBmp, 4, 4, 2, 1, 0);
    if (c.camBmp) MakeImage(&record.CamBmp, 4, 4, 2, 1, 0);
    // The constructor leaves the display index at -1, so rows without this flag describe a record
    // with no display of its own.
    if (c.single) {
      record.PrjInfo.resID = 0;
      SetUid(&record.PrjInfo, u'P');
    }
    EXPECT_EQ(SLWCalibData::IsComplete(&record), c.expected);
  }
  EXPECT_EQ(SLWCalibData::IsComplete(nullptr), 0);
}

TEST(CalibStepRecord, DefaultsCopiesAndLightReset) {
  SLWCalibStepRecord record;
  EXPECT_EQ(record.headerSize, 160);
  EXPECT_EQ(record.param.fRequest, 7u);
  EXPECT_EQ(record.param.colorFactors.contrast, 1.0f);
  EXPECT_EQ(record.param.edgeBlend.gamma, 0.5f);
  EXPECT_EQ(record.param.partCnt.vRelPartCntPos3, 1.0f);

  ASSERT_EQ(SLWWarpGrid::InitRegular(&record.grid, 1.0f, 2, 0, 2, 2), 1);
  MakeImage(&record.image, 4, 2, 2, 1, 0);
  // The content word, the change bits and the request bits get values that differ from their
  // defaults, so that both the copy and the later reset can be seen.
  record.image.desc.tContent = 5;
  record.mask.changeBits = 4;
  record.param.fRequest = 1;

  SLWCalibStepRecord copy;
  ASSERT_EQ(SLWCalibStepRecord::Assign(&copy, &record), 1);
  EXPECT_EQ(copy.grid.points.count, 4);
  EXPECT_EQ(copy.image.planes.count, 1);
  EXPECT_EQ(copy.param.fRequest, 1u);
  EXPECT_EQ(copy.mask.changeBits, 4);

  // Unlike the other records, a null source here applies the light reset: the grid count falls to
  // 0 and the words return to their defaults, but the image keeps its plane for the next use.
  ASSERT_EQ(SLWCalibStepRecord::Assign(&copy, nullptr), 1);
  EXPECT_EQ(copy.grid.points.count, 0);
  EXPECT_EQ(copy.grid.tPtTopo, kGridTopoEmpty);
  EXPECT_EQ(copy.image.desc.tContent, 0);
  EXPECT_EQ(copy.image.planes.count, 1) << "the light reset frees nothing";
  EXPECT_EQ(copy.mask.changeBits, 0);
  EXPECT_EQ(copy.param.fRequest, 7u);
  EXPECT_EQ(SLWCalibStepRecord::AssignFrom(&copy, nullptr), 0);
}

}  // namespace
}  // namespace lw
