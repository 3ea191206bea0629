/*
 * Checks the resets, colour copies, flag commits, searches and map-plane getters on small records
 * built in memory. The reset tests first put values into fields that differ from the defaults, so
 * a field the reset skips shows up. The search tests use lists with repeated ids, which pins down
 * that the first match wins. The plane tests build images with a chosen number of planes and
 * compare pointers, so a getter has to return the image's own plane and not a copy.
 */
#include "core/imaging/records/calib_record_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_set_lookups.h"

namespace lw {
namespace {

// Each field is moved off its default before the reset; an untouched field would pass even if the
// reset skipped it.
TEST(CalibRecordResets, HeadAndCompoundPart) {
  SLWCalibData record;
  record.index = 4;
  record.compoundID = 3;
  record.superCompoundID = 2;
  record.colorAdjustment.red = 0.0f;
  record.PrjInfo.resID = 9;
  ResetCalibDataHead(&record);
  EXPECT_EQ(record.index, -1);
  EXPECT_EQ(record.compoundID, -1);
  EXPECT_EQ(record.superCompoundID, -1);
  EXPECT_EQ(record.PrjInfo.resID, -1);
  EXPECT_EQ(
      std::memcmp(&record.colorAdjustment, &SLWColorParams::Defaults(), sizeof(SLWColorParams)), 0);
  // These defaults are not zero, so a reset that merely zeroed the head would fail here.
  EXPECT_EQ(record.MethDesc.tTexMapping, 1);
  EXPECT_FLOAT_EQ(record.MethDesc.fGeomCorrAreaSz, 1.2f);
  EXPECT_FLOAT_EQ(record.EdgeBlend.plateau, 0.5f);

  auto transfer = std::make_unique<SLWTransferCalib>();
  transfer->iReserved[0] = 5;
  transfer->compound.compoundID = 8;
  transfer->compound.PrjInfo.resID = 8;
  transfer->colorFactors.lod = 0.0f;
  ResetCompoundPart(transfer.get());
  EXPECT_EQ(transfer->iReserved[0], 0);
  EXPECT_EQ(transfer->compound.compoundID, -1);
  EXPECT_EQ(transfer->compound.superCompoundID, -1);
  EXPECT_EQ(transfer->compound.uidCompoundDS, -1);
  EXPECT_EQ(transfer->compound.PrjInfo.resID, -1);
  EXPECT_EQ(transfer->compound.CamInfo.resID, -1);
  EXPECT_EQ(transfer->colorFactors.lod, 1.0f);

  SLWColorParams source = SLWColorParams::Defaults();
  source.blue = 0.5f;
  CopyColorParamsToSet(&record, &source);
  EXPECT_EQ(record.colorAdjustment.blue, 0.5f);
  // The null source follows a copy that left blue at 0.5, so reading 1.0 shows that the defaults
  // overwrite the old value and that null is not a no-op.
  CopyColorParamsToSet(&record, nullptr);
  EXPECT_EQ(record.colorAdjustment.blue, 1.0f);
  CopyColorParamsToTransfer(transfer.get(), &source);
  EXPECT_EQ(transfer->colorFactors.blue, 0.5f);
}

// The number -1 is the telling case: the reset leaves the ids at -1, and a lookup that compared
// them blindly would match -1 with -1. The record starts with ids of 0, which the search for 0
// must no longer find.
TEST(CalibRecordResets, AResetRecordIsFoundByNoLookup) {
  SLWCalibDataList list;
  auto* record = new SLWCalibData;
  record->compoundID = 0;
  record->PrjInfo.resID = 0;
  record->MethDesc.fExtCalib = 0x2;
  list.PushBack(record);
  ResetCalibDataHead(record);
  EXPECT_EQ(record->compoundID, -1);
  EXPECT_EQ(record->superCompoundID, -1);
  SLWCalibData* found = nullptr;
  for (int32_t kind : {0, 3, 4}) {
    for (int32_t number : {-1, 0, 1}) {
      EXPECT_EQ(FindCalibData(&list, kind, number, &found), 0) << kind << " " << number;
      EXPECT_EQ(found, nullptr);
    }
    EXPECT_EQ(FindCalibDataByName(kind, &list, &found, u""), 0) << kind;
  }
}

TEST(CalibRecordResets, MethodDefaultsAndTripleDeviceNode) {
  SLWCalibStepParams params;
  // The 0x5A fill makes any byte the reset leaves alone differ from the expected defaults.
  std::memset(&params, 0x5A, sizeof params);
  ResetCalibMethodDefaults(&params);
  EXPECT_EQ(params.fRequest, 7u);
  EXPECT_EQ(params.colorFactors.primBlue, 1.0f);

  auto node = std::make_unique<SLWDisplayCalibTemp>();
  node->iWord0 = 3;
  node->paths[1][0] = 'p';
  node->partBits = 0xFF;
  node->values[1] = 9;
  node->devices[2].resID = 4;
  std::memset(node->colors, 0x5A, sizeof node->colors);
  ResetTripleDeviceNode(node.get());
  EXPECT_EQ(node->iWord0, 0);
  EXPECT_EQ(node->paths[1][0], 0);
  EXPECT_EQ(node->partBits, 0u);
  EXPECT_EQ(node->values[1], 0u);
  EXPECT_EQ(node->devices[2].resID, -1);
  // Compared byte for byte, so even a -0.0 in place of 0 would fail. Both colour blocks were
  // filled with 0x5A above and have to end up with these same eleven values.
  const float expected[11] = {0, 0, 0, 1.0f, 0, 0.5f, 1.0f, 0, 0, 1.0f, 0};
  EXPECT_EQ(std::memcmp(node->colors[0], expected, sizeof expected), 0);
  EXPECT_EQ(std::memcmp(node->colors[1], expected, sizeof expected), 0);
}

// Returns the raw pointer so that the tests can compare identity, since two entries may share an
// id. The names passed in are short, and strncpy pads the rest of its range with zeros.
SLWCorrectionEntry* AddEntry(SLWMaskLayerList* list, int32_t id, int32_t kind, const char* name,
                             uint32_t state, uint32_t pending) {
  auto* e = new SLWCorrectionEntry;
  e->displayId = id;
  e->kind = kind;
  std::strncpy(e->coreName, name, sizeof e->coreName - 1);
  e->stateBits = state;
  e->changeBits = pending;
  list->PushBack(e);
  return e;
}

TEST(CorrectionEntries, FlagsUnionsAndLookups) {
  SLWMaskLayerList list;
  EXPECT_EQ(CorrectionStateUnion(&list), 0u);
  EXPECT_EQ(FirstPendingCorrection(&list), nullptr);
  SLWCorrectionEntry* a = AddEntry(&list, 1, 0, "core-a", 0, 0);
  SLWCorrectionEntry* b = AddEntry(&list, 2, 3, "core-b", 8, 2 | 4);
  SLWCorrectionEntry* c = AddEntry(&list, 2, 4, "core-c", 1, 1);
  // State flags 0 | 8 | 1 give 9; the pending flags on the next line, 0 | 6 | 1, give 7.
  EXPECT_EQ(CorrectionStateUnion(&list), 9u);
  EXPECT_EQ(CorrectionPendingUnion(&list), 7u);
  // The first entry has neither state nor pending flags, so both searches must step over it and
  // stop at the second.
  EXPECT_EQ(FirstPendingCorrection(&list), b);
  EXPECT_EQ(FirstFlaggedCorrection(&list), b);

  EXPECT_EQ(FindCorrectionById(&list, 2, 4), c);
  // Id 2 is in the list with kinds 3 and 4, so a match on the id alone is not enough.
  EXPECT_EQ(FindCorrectionById(&list, 2, 0), nullptr);
  EXPECT_EQ(FindCorrectionById(&list, -1, 0), nullptr);
  // Without a name the first of the two entries with id 2 wins; the name on the next line selects
  // the later one.
  EXPECT_EQ(FindCorrectionRecord(&list, 2, nullptr), b);
  EXPECT_EQ(FindCorrectionRecord(&list, 2, "core-c"), c);
  // A name that is merely the beginning of a stored name must not match.
  EXPECT_EQ(FindCorrectionRecord(&list, 2, "core"), nullptr);
  EXPECT_EQ(FindCorrectionRecord(&list, 1, "core-a"), a);
  EXPECT_EQ(FindCorrectionRecord(&list, -2, nullptr), nullptr);
  // Both names become runs of x with different lengths, so a comparison that stops at the shared
  // leading characters would wrongly report a match.
  const std::string longName(100, 'x');
  std::memset(a->coreName, 'x', sizeof a->coreName - 1);
  EXPECT_EQ(FindCorrectionRecord(&list, 1, longName.c_str()), nullptr);

  // For the second entry: (8 | 6) & ~2 = 14 & ~2 = 12. For the third: (1 | 1) & ~2 = 1.
  CommitCorrectionFlags(&list);
  EXPECT_EQ(b->stateBits, 8u | 4u);  // the blend value is not kept
  EXPECT_EQ(c->stateBits, 1u);
  EXPECT_EQ(CorrectionPendingUnion(&list), 0u);
  EXPECT_EQ(FirstPendingCorrection(&list), nullptr);

  // Here the blend value is already in the state flags, and it is dropped from there too: (2 | 10)
  // & ~2 = 8.
  SLWCorrectionEntry single;
  single.stateBits = 2;
  single.changeBits = 2 | 8;
  CommitCorrectionEntryFlags(&single);
  EXPECT_EQ(single.stateBits, 8u);
  EXPECT_EQ(single.changeBits, 0u);
}

TEST(DisplayNodes, FindByResId) {
  SLWCalibDisplayNodeList list;
  for (int32_t id : {5, 7, 7}) {
    auto* n = new SLWCalibDisplayNode;
    n->srcPrjInfo.resID = id;
    list.PushBack(n);
  }
  // Starts at 9, a value neither search may give, so both outcomes have to write the index. The
  // ids 5, 7, 7 put the first match at position 1.
  int32_t index = 9;
  EXPECT_EQ(FindDisplayNodeByResId(&index, &list, 7), list.head->next);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(FindDisplayNodeByResId(&index, &list, 6), nullptr);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// A grey 2 x 2 image with n planes.
void MakePlanes(SLWImage* image, int32_t n) {
  // A failed ASSERT leaves this helper but not the calling test, which then goes on with an
  // incomplete image.
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "m", 2, 2, LW_PF_GREY8, n, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  ASSERT_EQ(SLWImage::SetPlaneCount(image, n), 1);
  ASSERT_EQ(image->planes.count, n);
}

// Each row fixes a kind, the flag, the image and its plane count. Rows with one plane too few test
// the lower bound; rows with five planes and index -1 show that the kind or the flag refuses the
// plane, not the count.
TEST(MapPlanes, TableOfKindsImagesAndPlaneCounts) {
  using Getter = SLWImageBuffer* (*)(const SLWCalibData*, int32_t*);
  struct Case {
    const char* name;
    Getter get;
    int32_t kind;
    bool flag;
    bool second;     // CamBmp, else PrjBmp
    int32_t planes;  // planes of that image
    int32_t index;   // expected index, -1 none
  } cases[] = {
      {"second 0", GetSecondMapPlane, 0, false, false, 2, 1},
      {"second 1", GetSecondMapPlane, 1, false, false, 1, -1},
      {"second 2", GetSecondMapPlane, 2, true, false, 5, -1},
      {"aux 1", GetAuxMapPlane, 1, false, false, 4, 3},
      {"aux 1 few", GetAuxMapPlane, 1, false, false, 3, -1},
      {"aux 2 flag", GetAuxMapPlane, 2, true, false, 2, 1},
      {"aux 2 no flag", GetAuxMapPlane, 2, false, false, 5, -1},
      {"aux 3", GetAuxMapPlane, 3, true, false, 5, -1},
      {"plane2 0", GetMapPlane2, 0, false, true, 3, 2},
      {"plane2 1", GetMapPlane2, 1, false, true, 5, -1},
      {"plane2 0 few", GetMapPlane2, 0, false, true, 2, -1},
      {"plane4 1", GetMapPlane4, 1, false, true, 5, 4},
      {"plane4 0 few", GetMapPlane4, 0, false, true, 4, -1},
      {"plane4 3", GetMapPlane4, 3, false, true, 2, 1},
      {"plane4 2", GetMapPlane4, 2, true, true, 5, -1},
      {"plane3 0", GetMapPlane3, 0, false, true, 4, 3},
      {"plane3 3", GetMapPlane3, 3, false, true, 5, -1},
      {"plane0 1", GetMapPlane0, 1, false, true, 1, 0},
      {"plane0 0 none", GetMapPlane0, 0, false, true, 0, -1},
      {"plane0 2 flag", GetMapPlane0, 2, true, true, 2, 1},
      {"plane0 2 no flag", GetMapPlane0, 2, false, true, 2, -1},
      {"plane0 4", GetMapPlane0, 4, true, true, 5, -1},
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps planes of an earlier row from satisfying a later one.
    SLWCalibData record;
    record.MethDesc.tCorrColor = c.kind;
    record.MethDesc.fExtCorrColor = c.flag ? 1u : 0u;
    // The other image gets every plane: a getter that looks there would find one.
    SLWImage& used = c.second ? record.CamBmp : record.PrjBmp;
    SLWImage& other = c.second ? record.PrjBmp : record.CamBmp;
    // With 0 planes the image stays as constructed, which covers a record whose image was never
    // made.
    if (c.planes > 0) MakePlanes(&used, c.planes);
    MakePlanes(&other, 5);
    // 99 is neither a valid index nor -1, so a getter that leaves the output unwritten is caught.
    int32_t index = 99;
    SLWImageBuffer* plane = c.get(&record, &index);
    EXPECT_EQ(index, c.index) << c.name;
    if (c.index < 0) {
      EXPECT_EQ(plane, nullptr) << c.name;
    } else {
      EXPECT_EQ(plane, used.planes.data[c.index]) << c.name;
      EXPECT_EQ(c.get(&record, nullptr), plane) << c.name;
    }
  }
  EXPECT_EQ(GetMapPlane0(nullptr, nullptr), nullptr);
}

// A pixel is six 4-byte floats, 24 bytes. With 48 bytes per line, pixel (1, 1) starts at byte 48 +
// 24 = 72. Copying bytes avoids reading the byte buffer through a float pointer.
void SetMapPixel(SLWImage* map, int32_t x, int32_t y, const float (&v)[6]) {
  std::memcpy(map->planes.data[0]->data + y * map->desc.BytPerLn + x * 24, v, 24);
}
void GetMapPixel(const SLWImage* map, int32_t x, int32_t y, float (&v)[6]) {
  std::memcpy(v, map->planes.data[0]->data + y * map->desc.BytPerLn + x * 24, 24);
}

TEST(MapPlanes, MergeFoldsTheSecondTriple) {
  SLWImage map;
  map.desc.Width = 2;
  map.desc.Height = 2;
  map.desc.ChnPerPx = 6;
  map.desc.BitPerPx = 192;
  map.desc.BytPerLn = 48;
  map.desc.BytPerBm = 96;
  ASSERT_EQ(SLWImage::SetPlaneCount(&map, 1), 1);
  ASSERT_NE(map.planes.data[0], nullptr);
  ASSERT_GE(map.planes.data[0]->size, 96u);
  // The third value of the second triple, 0.6, is above 0.5, so x = 0.5 * 2.0 + 0.1 = 1.1 and y =
  // 0.25 * 2.0 + 0.2 = 0.7.
  SetMapPixel(&map, 0, 0, {0.5f, 0.25f, 2.0f, 0.1f, 0.2f, 0.6f});
  SetMapPixel(&map, 1, 0, {0.5f, 0.25f, 2.0f, 0.1f, 0.2f, 0.5f});
  SetMapPixel(&map, 0, 1, {0.5f, 0.25f, 2.0f, 0.1f, 0.2f, -1.0f});
  // The first triple's third value is 0, which cancels its x and y and leaves the second triple's
  // 0.3 and 0.4.
  SetMapPixel(&map, 1, 1, {1.0f, 1.0f, 0.0f, 0.3f, 0.4f, 1.0f});
  ASSERT_EQ(MergeMappingPlanes(&map), 1);
  float v[6];
  GetMapPixel(&map, 0, 0, v);
  EXPECT_FLOAT_EQ(v[0], 1.1f);
  EXPECT_FLOAT_EQ(v[1], 0.7f);
  EXPECT_EQ(v[2], 1.0f);
  EXPECT_EQ(v[5], 0.6f);  // the second triple stays
  GetMapPixel(&map, 1, 0, v);
  EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);  // 0.5 is not above 0.5
  GetMapPixel(&map, 0, 1, v);
  EXPECT_EQ(v[0] + v[1] + v[2], 0.0f);
  GetMapPixel(&map, 1, 1, v);
  EXPECT_FLOAT_EQ(v[0], 0.3f);
  EXPECT_FLOAT_EQ(v[1], 0.4f);

  // Other images are refused and left alone.
  map.desc.ChnPerPx = 3;
  EXPECT_EQ(MergeMappingPlanes(&map), 0);
  // The channel count is restored first, so the next refusals come from the height alone.
  map.desc.ChnPerPx = 6;
  map.desc.Height = 3;  // more lines than the plane holds
  EXPECT_EQ(MergeMappingPlanes(&map), 0);
  map.desc.Height = 0;
  EXPECT_EQ(MergeMappingPlanes(&map), 0);
  EXPECT_EQ(MergeMappingPlanes(nullptr), 0);
}

TEST(MapPlanes, CompletePlane1NeedsEveryBufferFieldAndTheFilledState) {
  SLWImage image;
  image.desc.Width = 2;
  image.desc.Height = 2;
  image.desc.ChnPerPx = 3;
  image.desc.BitPerPx = 96;
  image.desc.BytPerLn = 24;
  image.desc.BytPerBm = 48;
  ASSERT_EQ(SLWImage::SetPlaneCount(&image, 2), 1);
  SLWImageBuffer* plane = image.planes.data[1];
  ASSERT_NE(plane, nullptr);
  ASSERT_NE(plane->rows, nullptr);
  EXPECT_EQ(GetCompletePlane1(&image), nullptr) << "allocated but not filled";
  // Allocation does not mark a plane as filled, so the test sets the state itself before expecting
  // the plane back.
  plane->state = 1;
  EXPECT_EQ(GetCompletePlane1(&image), plane);

  struct Case {
    const char* name;
    void (*spoil)(SLWImageBuffer*);
  } cases[] = {
      {"state 2", [](SLWImageBuffer* p) { p->state = 2; }},
      {"state -1", [](SLWImageBuffer* p) { p->state = -1; }},
      {"no size", [](SLWImageBuffer* p) { p->size = 0; }},
      {"no rows", [](SLWImageBuffer* p) { p->rowCount = 0; }},
      {"no row pointers", [](SLWImageBuffer* p) { p->rows = nullptr; }},
      {"no data", [](SLWImageBuffer* p) { p->data = nullptr; }},
  };
  for (const Case& c : cases) {
    // Keeps the pointers that some cases set to null; putting them back lets each case fail for
    // its own field only and leaves the image with its buffers.
    SLWImageBuffer saved = *plane;
    c.spoil(plane);
    EXPECT_EQ(GetCompletePlane1(&image), nullptr) << c.name;
    *plane = saved;
  }
  EXPECT_EQ(GetCompletePlane1(&image), plane);

  SLWImageBuffer* second = image.planes.data[1];
  image.planes.data[1] = nullptr;
  EXPECT_EQ(GetCompletePlane1(&image), nullptr) << "a missing plane";
  // The plane goes back into its slot before the plane count changes, so the image again holds
  // what it allocated.
  image.planes.data[1] = second;
  // Plane 0 is marked filled so that the null below shows it is not handed out in place of the
  // missing plane 1.
  image.planes.data[0]->state = 1;
  ASSERT_EQ(SLWImage::SetPlaneCount(&image, 1), 1);
  EXPECT_EQ(GetCompletePlane1(&image), nullptr) << "one plane";
  EXPECT_EQ(GetCompletePlane1(nullptr), nullptr);
}

}  // namespace
}  // namespace lw
