// Conversions between calibration records, correction entries and the front end's control data,
// end to end and case by case, with hostile control data.
#include "core/imaging/records/calib_conversions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/imaging/grid/warp_grid_ctrl_data.h"
#include "core/imaging/images/bitmap_info.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/calib_transfer.h"
#include "core/imaging/records/correction_changes_test_support.h"

namespace lw {
namespace {

using correction_testing::Bytes;
using correction_testing::Change;
using correction_testing::ChangeBlock;
using correction_testing::MakeDib;
using correction_testing::MaskBlob;

// Zeroing the whole field first and stopping at units - 1 leaves at least one zero unit at the
// end, so longer text is cut and still terminated. Units must be the real length of the field.
// Each char is widened as it stands, which suits ASCII text.
void SetWide(char16_t* target, size_t units, const std::string& text) {
  std::memset(target, 0, units * sizeof(char16_t));
  for (size_t i = 0; i < text.size() && i + 1 < units; ++i) target[i] = text[i];
}

// Reads up to the zero unit, so the text must be terminated. Each unit is cut to one char, so the
// result is exact for ASCII only.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// The reset comes first because it would wipe the fields set after it; whatever is not set here
// keeps its reset value. The 128 passed on is taken as the length of descStr in units.
void MakeDevice(SLWDeviceInfo* device, int32_t resID, int32_t w, int32_t h,
                const std::string& name) {
  device->Reset();
  device->resID = resID;
  device->rDimW = w;
  device->rDimH = h;
  SetWide(device->descStr, 128, name);
}

// A single-display record with a mask bitmap of its view.
std::unique_ptr<SLWCalibData> MakeSingle(int32_t resID) {
  auto record = std::make_unique<SLWCalibData>();
  MakeDevice(&record->PrjInfo, resID, 1280, 800, "display " + std::to_string(resID));
  record->MethDesc.fExtCalib = kExtCalibCompoundMember;
  // The same id as in MakeDisplayCompound, so the single records and the compound of a test belong
  // together.
  record->compoundID = 5;
  EXPECT_EQ(SLWMask::Init(&record->PrjMask, 1280, 800, 0, 1), 1);
  return record;
}

// A display compound of the displays 0 and 1 (primColor 0.9 each).
std::unique_ptr<SLWCalibData> MakeDisplayCompound() {
  auto record = std::make_unique<SLWCalibData>();
  record->MethDesc.fExtCalib = kExtCalibDisplayCompound;
  record->compoundID = 5;
  SetWide(record->name, 260, "wall");
  for (int32_t id : {0, 1}) {
    // The raw node is handed to the record's list; the tests reach it later through head and tail
    // and do not delete it.
    auto* node = new SLWCalibDisplayNode();
    MakeDevice(&node->srcPrjInfo, id, 1280, 800, "display " + std::to_string(id));
    for (float& c : node->primColor) c = 0.9f;
    record->ScatterCalib.PushBack(node);
  }
  return record;
}

// Compares the first n bytes, so a plane larger than n can still match; a missing or too small
// plane gives false instead of a read past its end. The const_cast is there because GetFirstPlane
// takes a mutable image; nothing is written.
bool PlaneEquals(const SLWImage& image, const uint8_t* bytes, size_t n) {
  const SLWImageBuffer* plane = SLWImage::GetFirstPlane(const_cast<SLWImage*>(&image));
  return plane != nullptr && plane->data != nullptr && plane->size >= n &&
         std::memcmp(plane->data, bytes, n) == 0;
}

// Follows one change of display 1 along the whole path: record to entries, entries to the front
// end's copy, control data into that copy, merge back into the output list, write-back into the
// records, and last the binary form. Each stage works on the result of the one before, so a
// failure early on makes the later checks meaningless.
TEST(CalibConversionsTest, FrontEndChangesReachTheCalibrationRecords) {
  SLWCalibDataList calibrations;
  // The pointers are kept after release so that the records can still be examined once they are in
  // the list.
  SLWCalibData* single0 = MakeSingle(0).release();
  SLWCalibData* single1 = MakeSingle(1).release();
  SLWCalibData* compound = MakeDisplayCompound().release();
  calibrations.PushBack(single0);
  calibrations.PushBack(single1);
  calibrations.PushBack(compound);

  SLWCalibCompound record;
  MakeCalibCompound(compound, &record);
  // The compound's two nodes fill slots 0 and 1 in list order; slot 2 has no node and must be
  // marked unsuitable.
  EXPECT_EQ(record.ScatterCalibInfo[0].bSuitable, 1);
  EXPECT_EQ(record.ScatterCalibInfo[1].srcPrjInfo.resID, 1);
  EXPECT_EQ(record.ScatterCalibInfo[2].bSuitable, 0);
  EXPECT_EQ(record.compoundID, 5);

  // The display output's entries, from the record, and the front end's copy.
  SLWMaskLayerList output;
  ASSERT_EQ(CorrectionsFromCalibData(compound, &output), 1);
  ASSERT_EQ(output.count, 2);
  EXPECT_EQ(output.head->color[0], 0.9f);
  EXPECT_EQ(Narrow(output.tail->descStr), "display 1");
  // The first record of the list is display 0's: its mask is taken, display 1's is reset.
  EXPECT_EQ(HasMappingData(&output.head->mask), 1);
  EXPECT_EQ(HasMappingData(&output.tail->mask), 0);
  // A reset mask still knows the view size of its display, here the 1280 given by
  // MakeDisplayCompound.
  EXPECT_EQ(output.tail->mask._ViewW, 1280);
  SLWMaskLayerList front;
  // From here on there are two lists: changes go into front, and output must not see them before
  // the merge.
  ASSERT_EQ(CopyMaskLayerList(&output, &front), 1);

  // Display 1: a colour and a mask drawn on the front end.
  const Bytes dib = MakeDib(16, 8, 3);
  // Three 16-bit values, low byte first: 1, 2 and 3. The mask is later expected to hold four,
  // because a closing 0 is added behind them.
  const Bytes definitions = {1, 0, 2, 0, 3, 0};
  ChangeBlock block({{1,
                      "",
                      kLayerChangedColor | kLayerChangedMask,
                      {0.5f, 0.6f, 0.7f, 1.0f},
                      0,
                      MaskBlob(kMaskCtrlData, 0, dib, definitions)}});
  int onlyImage = -1;
  ASSERT_EQ(CtrlDataToCorrections(&front, &onlyImage, block.get(), 0), 1);
  // The flag is 0 because the block carries colour and mask changes; it turns 1 in
  // ChangeBlockCases, where the image is all that changes.
  EXPECT_EQ(onlyImage, 0);
  SLWCorrectionEntry* changed = front.tail;
  EXPECT_EQ(changed->changeBits, kLayerChangedColor | kLayerChangedMask);
  EXPECT_EQ(changed->color[1], 0.6f);
  ASSERT_EQ(changed->mask.MaskBmp.desc.Width, 16);
  // The pixels start behind the header and palette. At one byte per pixel, 16 x 8 gives the 128
  // bytes compared.
  EXPECT_TRUE(PlaneEquals(changed->mask.MaskBmp, dib.data() + kBitmapHeaderWithPaletteSize, 128));
  ASSERT_EQ(changed->mask.MaskDef.count, 4);
  EXPECT_EQ(changed->mask.MaskDef.data[2], 3);
  EXPECT_EQ(changed->mask.MaskDef.data[3], 0);
  EXPECT_EQ(changed->mask.state, 1);
  // The block names display 1, so the entry of display 0 must stay without change bits.
  EXPECT_EQ(front.head->changeBits, 0u);

  // The merge turns pending changes into state: the bits leave changeBits in front and show up as
  // stateBits in output, which the write-back then works from.
  ASSERT_EQ(MergeCorrectionChanges(&front, &output), 1);
  EXPECT_EQ(changed->changeBits, 0u) << "merged changes leave the source";
  EXPECT_EQ(output.tail->stateBits, kLayerStateColor | kLayerStateMask);
  EXPECT_EQ(output.tail->color[2], 0.7f);

  ASSERT_EQ(WriteBackCorrections(compound, &output), 1);
  // Writing back uses up the state bits, so a second write-back would find nothing marked.
  EXPECT_EQ(output.tail->stateBits, 0u);
  EXPECT_EQ(compound->ScatterCalib.tail->primColor[0], 0.5f);
  EXPECT_EQ(compound->ScatterCalib.head->primColor[0], 0.9f);
  // The colour lands in the compound's own node, but the mask goes to the single record of display
  // 1. That record is not an argument; it is reached because it stands in the same list as the
  // compound.
  ASSERT_EQ(single1->PrjMask.MaskBmp.desc.Width, 16);
  EXPECT_TRUE(
      PlaneEquals(single1->PrjMask.MaskBmp, dib.data() + kBitmapHeaderWithPaletteSize, 128));
  // 128 rows is the size the mask got in MakeSingle; a mask written to the wrong record would show
  // the 8 rows of the drawn bitmap.
  EXPECT_EQ(single0->PrjMask.MaskBmp.desc.Height, 128) << "display 0 untouched";

  // The changed record travels in its binary transfer form.
  SLWCalibCompound singleRecord;
  // The compound record is needed twice: its bytPerCalib sizes the buffer for writing, and the
  // reader takes the record itself to interpret the bytes.
  MakeCalibCompound(single1, &singleRecord);
  Bytes form(static_cast<size_t>(singleRecord.bytPerCalib));
  uint8_t* out = form.data();
  // Writer and reader both get a cursor and the end of the buffer, so that they can stop at the
  // end instead of running past it.
  ASSERT_EQ(CalibDataToMemory(&out, form.data() + form.size(), single1), 1);
  SLWCalibData back;
  const uint8_t* in = form.data();
  ASSERT_EQ(ReadCalibDataFromMemory(&back, &in, form.data() + form.size(), &singleRecord), 1);
  EXPECT_TRUE(PlaneEquals(back.PrjMask.MaskBmp, dib.data() + kBitmapHeaderWithPaletteSize, 128));
  EXPECT_EQ(back.PrjMask.MaskDef.count, 4);
}

TEST(CalibConversionsTest, SuperCompoundsReachTheirMemberCompounds) {
  SLWCalibDataList calibrations;
  SLWCalibData* single0 = MakeSingle(0).release();
  SLWCalibData* member = MakeDisplayCompound().release();
  auto* super = new SLWCalibData();
  super->MethDesc.fExtCalib = kExtCalibSuperCompound;
  super->superCompoundID = 9;
  auto* node = new SLWCalibDisplayNode();
  // This node stands for a whole compound, not for a display: its tileID 5 has to equal the
  // compoundID of the member. The 9 above is the super compound's own id.
  node->tScatterCorr = kScatterCorrMemberCompound;
  node->tileID = 5;
  super->ScatterCalib.PushBack(node);
  // Set apart from the primColor of 0.9 so that the checks show which of the two colours was read.
  member->ScatterCalib.tail->topLevelPrimColor[0] = 0.25f;
  calibrations.PushBack(single0);
  calibrations.PushBack(member);
  calibrations.PushBack(super);

  SLWMaskLayerList list;
  ASSERT_EQ(CorrectionsFromCalibData(super, &list), 1);
  // The super compound has one node but yields two entries, one for each display of the member it
  // points to.
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.tail->color[0], 0.25f);
  list.tail->color[0] = 0.75f;
  list.tail->stateBits = kLayerStateColor;
  ASSERT_EQ(WriteBackCorrections(super, &list), 1);
  // Through the super compound the top-level colour changes, while the member's own primColor
  // keeps its 0.9.
  EXPECT_EQ(member->ScatterCalib.tail->topLevelPrimColor[0], 0.75f);
  EXPECT_EQ(member->ScatterCalib.tail->primColor[0], 0.9f);

  // The same through compound records.
  SLWCalibCompoundArray compounds;
  SLWCalibCompound* superRecord = compounds.AddNew();
  ASSERT_NE(superRecord, nullptr);
  // superRecord is filled before the second AddNew and not used after it; later lines go through
  // compounds.data[0] again, which stays right even if the array moves its elements when it grows.
  MakeCalibCompound(super, superRecord);
  SLWCalibCompound* memberRecord = compounds.AddNew();
  ASSERT_NE(memberRecord, nullptr);
  MakeCalibCompound(member, memberRecord);
  SLWMaskLayerList fromRecords;
  ASSERT_EQ(CorrectionsFromCompound(&compounds.data[0], &fromRecords, &compounds, "PC-1"), 1);
  ASSERT_EQ(fromRecords.count, 2);
  EXPECT_STREQ(fromRecords.head->coreName, "PC-1");
  // 0.75 and not 0.25, because the member's record was made after the write-back above.
  EXPECT_EQ(fromRecords.tail->baseColor[0], 0.75f);

  // A member id that matches nothing gives nothing; a loop in the links ends.
  compounds.data[0].ScatterCalibInfo[0].tileID = 77;
  SLWMaskLayerList none;
  EXPECT_EQ(CorrectionsFromCompound(&compounds.data[0], &none, &compounds, nullptr), 0);
  // The same broken link on the live record: no compound has the id 77, so the result is 0 and the
  // list stays empty.
  node->tileID = 77;
  EXPECT_EQ(CorrectionsFromCalibData(super, &none), 0);
  EXPECT_EQ(none.count, 0);
}

// Covers how the kind and size of an entry are chosen (3 for a display compound, 0 for a single
// display), when an existing entry is reused, and which mask it receives.
TEST(CalibConversionsTest, CorrectionFromCalibDataKindsSizesAndNames) {
  auto compound = MakeDisplayCompound();
  // 200 characters fit the record's name but not the entry's description of 128 units, which keeps
  // 127 and the terminator.
  SetWide(compound->name, 260, std::string(200, 'w'));
  SLWMaskLayerList list;
  ASSERT_EQ(CorrectionFromCalibData(&list, compound.get()), 1);
  const SLWCorrectionEntry& entry = *list.head;
  EXPECT_EQ(entry.kind, 3);
  EXPECT_EQ(entry.displayId, 5);
  EXPECT_EQ(entry.width, 1920) << "no camera image";
  EXPECT_EQ(entry.height, 1200);
  EXPECT_EQ(Narrow(entry.descStr).size(), 127u) << "long names are cut";
  EXPECT_EQ(entry.mask._fKindOf & 1, 1);
  EXPECT_EQ(entry.stateBits, kLayerStateMask);
  // Found again by id and kind: no second entry.
  ASSERT_EQ(CorrectionFromCalibData(&list, compound.get()), 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(FindCorrectionRecordByKind(&list, 5, 3), list.head);
  // Id and kind must both match: the compound's entry has the id 5 but the kind 3, so asking for
  // kind 0 finds nothing.
  EXPECT_EQ(FindCorrectionRecordByKind(&list, 5, 0), nullptr);

  auto single = MakeSingle(2);
  ASSERT_EQ(CorrectionFromCalibData(&list, single.get()), 1);
  EXPECT_EQ(list.tail->kind, 0);
  EXPECT_EQ(list.tail->width, 1280);
  EXPECT_EQ(HasMappingData(&list.tail->mask), 1);
  // A negative display id cannot name an entry, so the conversion refuses the record.
  single->PrjInfo.resID = -1;
  EXPECT_EQ(CorrectionFromCalibData(&list, single.get()), 0);

  // A device description with its record: the calibration mask when it holds data.
  SLWMaskLayerList devices;
  auto record = MakeSingle(3);
  ASSERT_EQ(CorrectionFromDeviceInfo(&devices, &record->PrjInfo, record.get()), 1);
  EXPECT_EQ(devices.head->stateBits, kLayerStateMask);
  EXPECT_EQ(HasMappingData(&devices.head->mask), 1);
  // With this bit the record's mask no longer counts as one that holds data. The second call
  // therefore resets the entry's mask to the 1280 x 800 view and updates the same entry, which
  // leaves the count at 1.
  record->PrjMask._fKindOf = 1;
  ASSERT_EQ(CorrectionFromDeviceInfo(&devices, &record->PrjInfo, record.get()), 1);
  EXPECT_EQ(HasMappingData(&devices.head->mask), 0);
  EXPECT_EQ(devices.head->mask._ViewH, 800);
  EXPECT_EQ(devices.count, 1);
}

TEST(CalibConversionsTest, DisplayListsGiveEntriesOfTheirDisplays) {
  SLWDisplayDescArray displays;
  // Of the four displays two are taken: -1 has no usable id, and 3 gets the kind 3 below, which is
  // skipped. The entries left are 0 and 2.
  for (int32_t id : {0, -1, 2, 3}) {
    SLWDisplayDesc* d = displays.AddNew();
    ASSERT_NE(d, nullptr);
    d->Reset();
    d->resID = id;
    d->tKind = id == 3 ? 3 : 0;
    d->width = 800;
    // A negative height must not reach the mask; its view height is expected to be 0.
    d->height = -5;
    SetWide(d->descStr, 128, "remote " + std::to_string(id));
  }
  SLWMaskLayerList list;
  ASSERT_EQ(CorrectionsFromDisplayList(&displays, "PC-2", &list), 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.tail->displayId, 2);
  EXPECT_STREQ(list.tail->coreName, "PC-2");
  EXPECT_EQ(Narrow(list.tail->descStr), "remote 2");
  EXPECT_EQ(list.tail->mask._ViewW, 800);
  EXPECT_EQ(list.tail->mask._ViewH, 0);
  ASSERT_EQ(CorrectionsFromDisplayList(&displays, "PC-2", &list), 1);
  EXPECT_EQ(list.count, 2) << "updated, not added";
  // Entries are told apart by id and core name together. The same ids under a new name are new
  // entries, so 2 + 2 gives 4.
  ASSERT_EQ(CorrectionsFromDisplayList(&displays, "PC-3", &list), 1);
  EXPECT_EQ(list.count, 4);
}

// The blocks below share one entry with the id 4 and an empty core name, and each works on what
// the one before left. That is why changeBits is cleared by hand between them.
TEST(CalibConversionsTest, ChangeBlockCases) {
  SLWMaskLayerList list;
  auto* entry = new SLWCorrectionEntry();
  entry->displayId = 4;
  ASSERT_EQ(SLWMask::Init(&entry->mask, 640, 480, 0, 1), 1);
  list.PushBack(entry);
  const Bytes dib = MakeDib(8, 4, 10);
  int onlyImage = 0;

  // Bit 4 with a blob of 20 bytes leaves the mask alone.
  {
    ChangeBlock block({{4, "", kLayerChangedMask, {}, 0, Bytes(20, 0)}});
    // 20 bytes are fewer than the fixed front part of a mask blob, so the change is dropped as a
    // whole and no change bit is set.
    EXPECT_EQ(CtrlDataToCorrections(&list, &onlyImage, block.get(), 0), 0);
    // 170 is the width from the Init call: 640 x 128 / 480 = 170.67, cut down.
    EXPECT_EQ(entry->mask.MaskBmp.desc.Width, 170);
    EXPECT_EQ(entry->changeBits, 0u);
  }
  // Bit 8 with a bitmap reads the entry's image; with no blob frees it.
  {
    ChangeBlock block({{4, "", kLayerChangedImage, {}, 0, dib}});
    ASSERT_EQ(CtrlDataToCorrections(&list, &onlyImage, block.get(), 0), 1);
    EXPECT_EQ(onlyImage, 1);
    EXPECT_EQ(entry->image.desc.Width, 8);
    EXPECT_EQ(entry->changeBits, kLayerChangedImage);
    ChangeBlock empty({{4, "", kLayerChangedImage, {}, 0, {}}});
    // Freeing the image is a change as well, so the result is 1 although no bytes came with it.
    ASSERT_EQ(CtrlDataToCorrections(&list, &onlyImage, empty.get(), 0), 1);
    EXPECT_EQ(entry->image.planes.count, 0);
  }
  // Copy-to-image: the new mask bitmap becomes the image too.
  {
    // Without this the image bit left by the previous block would satisfy the check below on its
    // own.
    entry->changeBits = 0;
    ChangeBlock block({{4, "", kLayerChangedMask, {}, 0, MaskBlob(kMaskCtrlData, 0, dib, {})}});
    // The final 1 asks for the copy. The pending bit is then the image's, and the mask is recorded
    // in stateBits instead of changeBits.
    ASSERT_EQ(CtrlDataToCorrections(&list, &onlyImage, block.get(), 1), 1);
    EXPECT_EQ(entry->changeBits, kLayerChangedImage);
    EXPECT_EQ(entry->stateBits & kLayerStateMask, kLayerStateMask);
    EXPECT_EQ(entry->image.desc.Width, 8);
  }
  // Value changes, unknown ids and other core names.
  {
    entry->changeBits = 0;
    // Only the first change fits the entry. Id 9 has no entry and the name "other" does not match,
    // so the value must end as 42 and not as 2.
    ChangeBlock block({{4, "", kLayerChangedValue, {}, 42, {}},
                       {9, "", kLayerChangedValue, {}, 1, {}},
                       {4, "other", kLayerChangedValue, {}, 2, {}}});
    ASSERT_EQ(CtrlDataToCorrections(&list, &onlyImage, block.get(), 0), 1);
    EXPECT_EQ(entry->value, 42);
  }
  // Another type, missing buffers.
  ChangeBlock block({{4, "", kLayerChangedValue, {}, 1, {}}});
  // A block of the wrong type gives -1, which callers can tell from the 0 of a block of the right
  // type that has nothing to apply, as with the bare one below.
  block.get()->type = 31;
  EXPECT_EQ(CtrlDataToCorrections(&list, &onlyImage, block.get(), 0), -1);
  SLWUMA_GUICtrlData bare;
  bare.type = 18;
  EXPECT_EQ(CtrlDataToCorrections(&list, &onlyImage, &bare, 0), 0);
}

// Each case lies about one count, offset, size or header field. The entry must keep its mask
// bitmap and get no mask or image bit, whatever the numbers in the block claim.
TEST(CalibConversionsTest, HostileChangeBlocksReadNothingPastTheirBuffers) {
  SLWMaskLayerList list;
  auto* entry = new SLWCorrectionEntry();
  entry->displayId = 1;
  ASSERT_EQ(SLWMask::Init(&entry->mask, 640, 480, 0, 1), 1);
  list.PushBack(entry);
  const Bytes dib = MakeDib(8, 4, 10);
  Bytes lyingDib = dib;
  // The header's width field is at offset 4. It now claims 4000 pixels per row while the bytes
  // sent cover 8.
  int32_t wide = 4000;
  std::memcpy(lyingDib.data() + 4, &wide, 4);  // width beyond the bytes sent
  Bytes deepDib = MakeDib(64, 16, 1);
  // The header's bit count is at offset 14. At 32 bits the 64 x 16 pixels would need 4096 bytes,
  // four times the 1024 sent at 8 bits.
  uint16_t bits = 32;
  std::memcpy(deepDib.data() + 14, &bits, 2);  // depth beyond the bytes sent
  // 30 bytes end inside the 40-byte bitmap header, so even its fields cannot all be read.
  Bytes shortDib(dib.begin(), dib.begin() + 30);

  struct Case {
    const char* what;
    std::vector<Change> changes;
    // The number of changes the block claims to hold: -1 leaves it as the changes given, while 50
    // overstates the single one present.
    int32_t count;
  };
  const Case cases[] = {
      {"count beyond the work buffer", {{1, "", kLayerChangedValue, {}, 5, {}}}, 50},
      {"blob offset outside", {{1, "", kLayerChangedMask, {}, 0, {}, 1 << 20, 100}}, -1},
      {"negative blob offset", {{1, "", kLayerChangedMask, {}, 0, {}, -8, 100}}, -1},
      {"blob size outside", {{1, "", kLayerChangedMask, {}, 0, {}, 0, 1 << 30}}, -1},
      {"bitmap count beyond the blob",
       {{1,
         "",
         kLayerChangedMask,
         {},
         0,
         MaskBlob(kMaskCtrlData, 0, Bytes(4000, 1), {}),
         -1,
         kMaskCtrlInitBytes + 100}},
       -1},
      {"DIB width lies", {{1, "", kLayerChangedMask, {}, 0, MaskBlob(1, 0, lyingDib, {})}}, -1},
      {"DIB depth lies", {{1, "", kLayerChangedMask, {}, 0, MaskBlob(1, 0, deepDib, {})}}, -1},
      {"DIB header cut", {{1, "", kLayerChangedMask, {}, 0, MaskBlob(1, 0, shortDib, {})}}, -1},
      {"image DIB lies", {{1, "", kLayerChangedImage, {}, 0, lyingDib}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the bits of the case before, so that each case is judged by its own result.
    entry->changeBits = 0;
    ChangeBlock block(c.changes, c.count);
    const int result = CtrlDataToCorrections(&list, nullptr, block.get(), 0);
    // The case with the overstated count is the one that succeeds in part: its one real value
    // change is applied and the rest ignored, so it returns 1 where the others return 0.
    const bool valueOnly = c.changes[0].bits == kLayerChangedValue;
    EXPECT_EQ(result, valueOnly ? 1 : 0);
    // The value bit is left out of the check because the first case sets it rightfully.
    EXPECT_EQ(entry->changeBits & (kLayerChangedMask | kLayerChangedImage), 0u);
    EXPECT_EQ(entry->mask.MaskBmp.desc.Width, 170) << "the mask keeps its bitmap";
  }

  // Definitions beyond the block are not read; the bitmap before them is.
  Bytes blob = MaskBlob(kMaskCtrlData, 0, dib, {7, 0, 8, 0});
  const int32_t defBytes = 400;
  // Overwrites the length of the definitions, 4 bytes in truth, with 400. They must then be
  // dropped entirely, not read in part, while the bitmap in front of them is still taken.
  std::memcpy(blob.data() + 24, &defBytes, 4);
  ChangeBlock block({{1, "", kLayerChangedMask, {}, 0, blob}});
  ASSERT_EQ(CtrlDataToCorrections(&list, nullptr, block.get(), 0), 1);
  EXPECT_EQ(entry->mask.MaskBmp.desc.Width, 8);
  EXPECT_EQ(entry->mask.MaskDef.count, 0);
}

TEST(CalibConversionsTest, MaskChangeBits) {
  SLWMask mask;
  ASSERT_EQ(SLWMask::Init(&mask, 400, 200, 0, 0), 1);
  // No bitmap and no definitions come along: the flags alone ask for a new mask bitmap and for the
  // kind 1.
  Bytes init = MaskBlob(kMaskCtrlRecreate | kMaskCtrlKind, 1, {}, {});
  SLWUMA_GUICtrlData block;
  block.type = kGUICtrlTypeMaskChange;
  block.initSize = kMaskCtrlInitBytes;
  // The block points into the bytes of init, which therefore have to outlive the call.
  block.initBuffer = init.data();
  // Starts at a value the conversion does not produce here, so an output left unwritten would be
  // noticed.
  int32_t changeBits = -1;
  ASSERT_EQ(MaskFromCtrlData(&block, &changeBits, &mask), 1);
  EXPECT_EQ(changeBits, kMaskChangedData | kMaskChangedKind);
  EXPECT_EQ(mask.MaskBmp.desc.Width, 256) << "re-created for its 400 x 200 view";
  EXPECT_EQ(mask._ViewW, 400);
  EXPECT_EQ(mask._fKindOf & 1, 1);
  EXPECT_EQ(mask.state, 1);

  // With this flag alone the mask is reported as changed although the block brings no new content.
  Bytes marked = MaskBlob(kMaskCtrlChanged, 0, {}, {});
  block.initBuffer = marked.data();
  ASSERT_EQ(MaskFromCtrlData(&block, &changeBits, &mask), 1);
  EXPECT_EQ(changeBits, kMaskChangedData);
  block.type = 18;
  EXPECT_EQ(MaskFromCtrlData(&block, &changeBits, &mask), 0);
}

// Merging single entries hands the change bits on to the destination, unlike
// MergeCorrectionChanges, which turns them into state bits.
TEST(CalibConversionsTest, MergeEntriesCopiesWhatTheChangeBitsName) {
  SLWMaskLayerList destination;
  auto* existing = new SLWCorrectionEntry();
  existing->displayId = 1;
  // Id and core name both have to match for the source to update this entry instead of adding one.
  std::strcpy(existing->coreName, "PC");
  destination.PushBack(existing);

  SLWCorrectionEntry source;
  source.displayId = 1;
  std::strcpy(source.coreName, "PC");
  source.changeBits = kLayerChangedColor | kLayerChangedValue;
  source.color[0] = 0.1f;
  source.value = 3;
  SetWide(source.descStr, 128, "renamed");
  ASSERT_EQ(MergeCorrectionEntry(&destination, &source), 1);
  EXPECT_EQ(existing->color[0], 0.1f);
  EXPECT_EQ(existing->value, 3);
  // The description comes across although no change bit names it.
  EXPECT_EQ(Narrow(existing->descStr), "renamed");
  EXPECT_EQ(existing->changeBits, kLayerChangedColor | kLayerChangedValue);

  SLWMaskLayerList sources;
  auto* other = new SLWCorrectionEntry();
  other->displayId = 2;
  other->changeBits = kLayerChangedValue;
  sources.PushBack(other);
  sources.PushBack(new SLWCorrectionEntry());  // no change bits: skipped
  ASSERT_EQ(MergeCorrectionList(&destination, &sources), 1);
  // Display 2 had no counterpart, so it is appended; the entry without change bits adds nothing,
  // which keeps the count at 2.
  ASSERT_EQ(destination.count, 2) << "a full copy is appended";
  EXPECT_EQ(destination.tail->displayId, 2);
}

// The arrays are flat: 2 x 3 points give 6 x 3 = 18 position values and 6 x 2 = 12 texture values.
TEST(CalibConversionsTest, GridPointsAsArrays) {
  SLWWarpGrid grid;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&grid, 1.0f, kGridTopoRegular, 0, 2, 3), 1);
  SLWArray<double> positions;
  SLWArray<double> textures;
  int32_t count = 0;
  ASSERT_EQ(GridToPointArrays(&positions, &count, &textures, &grid), 1);
  EXPECT_EQ(count, 6);
  ASSERT_EQ(positions.count, 18);
  ASSERT_EQ(textures.count, 12);
  // Point 5 is the last one. Its X is at index 15 and its texture Y at index 11, the very end of
  // the texture array, so a wrong stride would show here.
  EXPECT_DOUBLE_EQ(positions.data[3 * 5], grid.points.data[5].Position.X);
  EXPECT_DOUBLE_EQ(textures.data[2 * 5 + 1], grid.points.data[5].Texture.Y);
  SLWWarpGrid empty;
  EXPECT_EQ(GridToPointArrays(&positions, &count, &textures, &empty), 0);
  EXPECT_EQ(GridToPointArrays(&positions, &count, &textures, nullptr), 0);
}

// The state's own grid comes first in the work buffer, then the content grids in list order; the
// init buffer holds five words that describe the state.
TEST(CalibConversionsTest, ManualMPStateAsOwnGridThenAdjustmentGrids) {
  SLWManualMPState state;
  state.bValid = 1;
  state.bRectMode = 1;
  state.canvasW = 1280, state.canvasH = 720;
  ASSERT_EQ(SLWWarpGrid::InitRegular(&state.grid, 1.0f, 2, 0, 3, 3), 1);
  for (int i = 0; i < 2; ++i) {
    auto* grid = new SLWWarpGrid;
    ASSERT_EQ(SLWWarpGrid::InitRegular(grid, 1.0f, 2, 0, 2, 2), 1);
    ASSERT_TRUE(state.contentGrids.PushBack(grid));
  }
  SLWUMA_GUICtrlData block;
  ASSERT_EQ(CreateGUICtrlInitBuffer(&block, kGUICtrlTypeManualMPState, nullptr, 0), 1);
  ASSERT_EQ(ManualMPStateToCtrlData(&block, &state), 1);
  // Three grids with 260 bytes of init part each, and 9 + 4 + 4 = 17 records of 48 bytes: 780 +
  // 816 = 1596 bytes.
  EXPECT_EQ(block.workSize, 3u * 260u + 48u * 17u);
  int32_t init[5];
  std::memcpy(init, block.initBuffer, sizeof(init));
  // In order: valid, rectangle mode, canvas width, canvas height, and the number of content grids,
  // which leaves out the state's own grid.
  EXPECT_EQ(std::vector<int32_t>(init, init + 5), (std::vector<int32_t>{1, 1, 1280, 720, 2}));
  // Each grid is a type-7 block: its init part names its record count, its records follow.
  const uint32_t offsets[3] = {0, 260 + 9 * 48, 2 * 260 + 13 * 48};
  // The offsets follow from these counts: the second grid starts at 260 + 432 = 692, the third at
  // 692 + 260 + 192 = 1144, and it ends at 1144 + 452 = 1596, the whole work size.
  const uint32_t counts[3] = {9, 4, 4};
  for (int i = 0; i < 3; ++i) {
    SLWWarpGridCtrlInit part;
    std::memcpy(&part, block.workBuffer + offsets[i], sizeof(part));
    EXPECT_EQ(part.recordCount, counts[i]) << i;
  }

  // Outside rectangle mode the wizard gets the grids just the same (the rectangle flag once
  // stood where the valid word is, and such a state gave it nothing).
  state.bRectMode = 0;
  ASSERT_EQ(ManualMPStateToCtrlData(&block, &state), 1);
  EXPECT_EQ(block.workSize, 3u * 260u + 48u * 17u);
  std::memcpy(init, block.initBuffer, sizeof(init));
  EXPECT_EQ(std::vector<int32_t>(init, init + 5), (std::vector<int32_t>{1, 0, 1280, 720, 2}));

  // A state not valid: the init buffer zeroed, the work buffer freed.
  state.bValid = 0;
  // The result is still 1: an invalid state is a proper answer that clears the block, not an
  // error.
  ASSERT_EQ(ManualMPStateToCtrlData(&block, &state), 1);
  EXPECT_EQ(block.workSize, 0u);
  EXPECT_EQ(block.workBuffer, nullptr);
  std::memcpy(init, block.initBuffer, sizeof(init));
  EXPECT_EQ(std::vector<int32_t>(init, init + 5), (std::vector<int32_t>(5, 0)));

  // Another type, no init buffer, no state: refused.
  SLWUMA_GUICtrlData other;
  // This block has an init buffer but the wrong type; the one below has the right type but no
  // buffer. Each refusal thus has a single cause.
  ASSERT_EQ(CreateGUICtrlInitBuffer(&other, kGUICtrlTypeWarpGrid, nullptr, 0), 1);
  EXPECT_EQ(ManualMPStateToCtrlData(&other, &state), 0);
  SLWUMA_GUICtrlData empty;
  empty.type = kGUICtrlTypeManualMPState;
  EXPECT_EQ(ManualMPStateToCtrlData(&empty, &state), 0);
  EXPECT_EQ(ManualMPStateToCtrlData(&block, nullptr), 0);
  FreeGUICtrlData(&block);
  FreeGUICtrlData(&other);
}

}  // namespace
}  // namespace lw
