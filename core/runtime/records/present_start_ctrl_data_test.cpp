// The front end's form of a presentation pipe (control type 23): what is exported with and
// without the content cache, the format codes both ways, the clamps of the reverse direction,
// the item groups and order swaps, and refused blocks.
#include "core/runtime/records/present_start_ctrl_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/runtime/records/gui_ctrl_data_test_support.h"

namespace lw {
namespace {

using testing::CtrlBlock;

// In these tests resource 0 is an input and 1 an output, and device 2 is the capture device.
// Entries count as used unless the caller passes 0.
ResourceParam Entry(int32_t tResource, int32_t tDevice, int32_t uid, int32_t used = 1) {
  ResourceParam e;
  e.bUsed = used;
  e.tResource = tResource;
  e.tDevice = tDevice;
  e.tDevClass = 1;
  e.uid = uid;
  return e;
}

// Inputs 1 and 2 (capture devices, every group offered and set), an unused input 3, output 10.
void FillNode(SLWResourceParam* node) {
  node->fixed.InOutDev_UseContentCache = 1;
  node->fixed.InDev_tPrefCaptFormat = 13;
  node->fixed.InDev_bAlwaysUsePreferedFormat = 1;
  // Has bits above the low four, so tests can see that only 0x2 is exported and that 0x50 survives
  // an edit.
  node->fixed.InDev_fExtDevState = 0x52;
  node->fixed.InOutDev_tStereo = 3;
  node->fixed.OutDev_bSwapEyes = 1;
  node->fixed.Common_Desc[0] = u'P';
  for (ResourceParam e : {Entry(0, 2, 1), Entry(0, 2, 2), Entry(0, 2, 3, 0), Entry(1, 3, 10)}) {
    // 0x37 holds crop (0x1), upscaling (0x10), content cache (0x20) and the two groups 0x2 and
    // 0x4; the order bit 0x8 is left out. The output offers nothing although its groups are set
    // below, which separates offered from set.
    e.fParamAvailable = e.tResource == 0 ? 0x37 : 0;
    e.fParamSet = 0x37;
    e.cropLeft = 11;
    e.dimMaxX = 640;
    e.fPartialParamSel = 1;
    e.captureCard.HorPos.bApply = 0x5a;
    e.qCntCacheFramesMin = 6;
    // The inputs get positions 0, 1 and 2 and the output gets 9, so a swap among the inputs is
    // easy to trace.
    e.iOrderEnum = e.uid - 1;
    node->entries.PushBack(e);
  }
}

std::vector<SLWUMA_PresentStartItem> Items(const CtrlBlock& block, int32_t n) {
  std::vector<SLWUMA_PresentStartItem> items(static_cast<size_t>(n));
  EXPECT_GE(block.workSize, n * sizeof(SLWUMA_PresentStartItem));
  // For no items the copy is skipped, since both pointers may be null then and memcpy does not
  // allow that even for zero bytes.
  if (n > 0) std::memcpy(items.data(), block.workBuffer, n * sizeof(SLWUMA_PresentStartItem));
  return items;
}

TEST(PresentStartCtrlDataTest, FormatCodesMapBothWays) {
  // The two arrays run in parallel: the format at each index belongs to the code at the same
  // index, and the loop checks the pair in both directions.
  const int32_t formats[] = {2, 10, 11, 13, 17};
  const int32_t codes[] = {3, 1, 2, 5, 4};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(CaptureFormatToFrontendCode(formats[i]), codes[i]);
    EXPECT_EQ(FrontendCodeToCaptureFormat(codes[i]), formats[i]);
  }
  // 3, 12 and 18 lie right beside listed formats, so a range test in place of the exact table
  // would show up here.
  for (int32_t other : {0, 1, 3, 12, 18, -1}) EXPECT_EQ(CaptureFormatToFrontendCode(other), 0);
  for (int32_t other : {0, 6, -1}) EXPECT_EQ(FrontendCodeToCaptureFormat(other), 0);
}

TEST(PresentStartCtrlDataTest, ForwardExportsTriplesAndUsedEntriesWithTheirSetGroups) {
  SLWResourceParam node;
  FillNode(&node);
  CtrlBlock block(23);
  ASSERT_EQ(block.initSize, 364u);
  ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
  const auto init = block.Init<SLWUMA_PresentStartInit>();
  EXPECT_EQ(init.inputCount, 2);
  // Two used inputs and the output; input 3 has its used flag clear.
  EXPECT_EQ(init.itemCount, 3);
  EXPECT_EQ(init.extDevState.available, 1);
  // The low four bits of 0x52.
  EXPECT_EQ(init.extDevState.value, 0x2);
  EXPECT_EQ(init.alwaysUsePreferedFormat.available, 1);
  // Stored format 13 travels as code 5.
  EXPECT_EQ(init.prefCaptFormat.value, 5);
  EXPECT_EQ(init.stereo.available, 1);
  EXPECT_EQ(init.stereo.value, 3);
  EXPECT_EQ(init.swapEyes.value, 1);
  EXPECT_EQ(init.stereo.changed, 0);
  EXPECT_EQ(init.available1, 1);
  EXPECT_EQ(init.Common_Desc[0], u'P');
  const auto items = Items(block, 3);
  EXPECT_EQ(items[0].uid, 1);
  EXPECT_EQ(items[1].uid, 2);
  EXPECT_EQ(items[2].uid, 10) << "the unused input is left out";
  EXPECT_EQ(items[0].fParamAvailable, 0x37);
  EXPECT_EQ(items[0].fChanged, 0);
  EXPECT_EQ(items[0].cropLeft, 11);
  EXPECT_EQ(items[0].dimMaxX, 640);
  EXPECT_EQ(items[0].captureCard.HorPos.bApply, 0x5a);
  EXPECT_EQ(items[0].qCntCacheFramesMin, 6);
  // The output offers nothing, so none of its groups travel though they are set.
  EXPECT_EQ(items[2].fParamSet, 0x37);
  EXPECT_EQ(items[2].cropLeft, 0);
  EXPECT_EQ(items[2].captureCard.HorPos.bApply, 0);
}

TEST(PresentStartCtrlDataTest, WithoutTheContentCacheOnlyTheFirstInputIsExported) {
  SLWResourceParam node;
  FillNode(&node);
  // The only difference from the test above, so the smaller counts and the missing groups come
  // from this switch.
  node.fixed.InOutDev_UseContentCache = 0;
  CtrlBlock block(23);
  ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
  const auto init = block.Init<SLWUMA_PresentStartInit>();
  EXPECT_EQ(init.inputCount, 1);
  // Three used entries less two inputs plus the one kept.
  EXPECT_EQ(init.itemCount, 2);
  // One exported input is left, and this triple needs more than one to be available.
  EXPECT_EQ(init.extDevState.available, 0);
  const auto items = Items(block, 2);
  EXPECT_EQ(items[0].uid, 1);
  EXPECT_EQ(items[1].uid, 10);
  // 0x37 without 0x1 and 0x20 is 0x16; the order bit was never in it. Upscaling (0x10) stays,
  // which is why dimMaxX still travels below.
  EXPECT_EQ(items[0].fParamAvailable, 0x16) << "crop, order and content cache withdrawn";
  EXPECT_EQ(items[0].cropLeft, 0);
  EXPECT_EQ(items[0].qCntCacheFramesMin, 0);
  EXPECT_EQ(items[0].dimMaxX, 640);
}

TEST(PresentStartCtrlDataTest, FormatTriplesOnlyForACaptureFirstInputAndEmptyPipesFreeWork) {
  SLWResourceParam node;
  FillNode(&node);
  // Input 2 is still a capture device; only the first used input decides.
  node.entries[0].tDevice = 0;
  CtrlBlock block(23);
  ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
  auto init = block.Init<SLWUMA_PresentStartInit>();
  EXPECT_EQ(init.alwaysUsePreferedFormat.available, 0);
  EXPECT_EQ(init.alwaysUsePreferedFormat.value, 0);
  EXPECT_EQ(init.prefCaptFormat.value, 0);
  // The front end cannot change the format of a pipe whose first input is no capture device.
  init.prefCaptFormat = SLWCtrlTriple{1, 1, 1};
  // The change is sent although the export marked the triple as not available, so the refusal has
  // to come from the reverse conversion.
  block.SetInit(init);
  int32_t changed = -1;
  ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
  EXPECT_EQ(node.fixed.InDev_tPrefCaptFormat, 13);

  SLWResourceParam empty;
  // The block is reused with the work buffer of the conversion above, so the null pointer below
  // shows that the buffer was released rather than never made.
  ASSERT_EQ(PresentStartToCtrlData(&empty, &block), 1);
  EXPECT_EQ(block.workBuffer, nullptr);
  EXPECT_EQ(block.Init<SLWUMA_PresentStartInit>().itemCount, 0);
}

TEST(PresentStartCtrlDataTest, ReverseAppliesChangedTriplesWithClamps) {
  struct Case {
    int32_t stereo;
    int32_t stored;
  };
  // 3 and 4 sit on either side of the limit. -2 covers the unsigned comparison, where a negative
  // value becomes a huge one and falls to 0 as well.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{4, 0}, Case{5, 0}, Case{-2, 0}}) {
    // A new pipe and block for every case, because the reverse conversion changes both.
    SLWResourceParam node;
    FillNode(&node);
    CtrlBlock block(23);
    ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
    auto init = block.Init<SLWUMA_PresentStartInit>();
    init.stereo = SLWCtrlTriple{1, 1, c.stereo};
    // Only the low four bits, 3, may arrive; the 0x10 must not reach the pipe.
    init.extDevState = SLWCtrlTriple{1, 1, 0x13};
    init.prefCaptFormat = SLWCtrlTriple{1, 1, 4};
    init.alwaysUsePreferedFormat = SLWCtrlTriple{1, 1, 0};
    // 9 here and -7 below are stored as 1, as any nonzero flag is.
    init.useContentCache = SLWCtrlTriple{1, 1, 9};
    init.swapEyes = SLWCtrlTriple{1, 0, 0};  // not changed: not taken
    init.compVSync = SLWCtrlTriple{1, 1, -7};
    init.Common_Desc[0] = u'Z';
    block.SetInit(init);
    // Starts at -1 so that the 0 expected below must have been written by the call.
    int32_t changed = -1;
    ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(node.fixed.InOutDev_tStereo, c.stored) << c.stereo;
    EXPECT_EQ(node.fixed.InDev_fExtDevState, 0x53);
    // Code 4 stands for format 17.
    EXPECT_EQ(node.fixed.InDev_tPrefCaptFormat, 17);
    EXPECT_EQ(node.fixed.InDev_bAlwaysUsePreferedFormat, 0);
    EXPECT_EQ(node.fixed.InOutDev_UseContentCache, 1);
    EXPECT_EQ(node.fixed.OutDev_bSwapEyes, 1);
    EXPECT_EQ(node.fixed.OutDev_bCompVSync, 1);
    EXPECT_EQ(node.fixed.Common_Desc[0], u'P') << "the description is not taken back";
    // Read from the block again, since the cleared changed words are visible only after the
    // conversion has written its copy back.
    const auto after = block.Init<SLWUMA_PresentStartInit>();
    EXPECT_EQ(after.stereo.changed, 0);
    EXPECT_EQ(after.compVSync.changed, 0);
  }
}

TEST(PresentStartCtrlDataTest, ReverseAppliesEditedItemGroupsAndSwapsOrders) {
  SLWResourceParam node;
  FillNode(&node);
  // With no group set beforehand, every bit found in this entry's set afterwards comes from the
  // edit.
  node.entries[0].fParamSet = 0;
  CtrlBlock block(23);
  ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
  auto items = Items(block, 3);
  // Crop, order and upscaling. The set ends as 0x11, because a moved order is not recorded in it.
  items[0].fChanged = 0x1 | 0x8 | 0x10;
  items[0].cropLeft = 99;
  items[0].dimMaxX = 1920;
  items[0].iOrderEnum = 1;   // takes input 2's place
  items[2].fChanged = 0x20;  // the output offers no content cache
  items[2].qCntCacheFramesMin = 33;
  block.SetWork(items.data(), static_cast<uint32_t>(items.size() * sizeof(items[0])));
  int32_t changed = -1;
  ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
  EXPECT_EQ(changed, 1) << "an order moved";
  EXPECT_EQ(node.entries[0].cropLeft, 99);
  EXPECT_EQ(node.entries[0].dimMaxX, 1920);
  EXPECT_EQ(node.entries[0].fParamSet, 0x11);
  EXPECT_EQ(node.entries[0].iOrderEnum, 1);
  // Input 2 held position 1, which input 1 asked for, and receives input 1's old position 0.
  EXPECT_EQ(node.entries[1].iOrderEnum, 0) << "swapped";
  EXPECT_EQ(node.entries[2].iOrderEnum, 2) << "the unused input keeps its order";
  EXPECT_EQ(node.entries[3].qCntCacheFramesMin, 33);
  EXPECT_EQ(node.entries[3].fParamSet, 0x37) << "copied, but not offered: the set is unchanged";

  // An item that names no entry marks the list changed.
  items[0].fChanged = 0x1;
  items[0].uid = 77;
  // Clears the earlier edit of the output, so the unknown item is the only one looked at.
  items[2].fChanged = 0;
  block.SetWork(items.data(), static_cast<uint32_t>(items.size() * sizeof(items[0])));
  ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
  // The conversion resets the flag to 0 first, so this 1 is not left over from the call before.
  EXPECT_EQ(changed, 1);
  // Unchanged items change nothing.
  items[0].fChanged = 0;
  block.SetWork(items.data(), static_cast<uint32_t>(items.size() * sizeof(items[0])));
  // Item 0 still carries the unknown number 77, but an item without change flags is skipped before
  // its entry is looked up.
  ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
  EXPECT_EQ(changed, 0);
}

// Sources of different kinds may carry the same number (the playlist and the first display's
// desktop both 0): an edited item reaches the entry of its own kind, whichever comes first.
TEST(PresentStartCtrlDataTest, AnItemEditsTheEntryOfItsOwnKindAmongEqualNumbers) {
  constexpr int32_t kPlaylist = 1, kDesktop = 0;
  SLWResourceParam node;
  node.fixed.InOutDev_UseContentCache = 1;
  // Both entries have number 0 and the playlist comes first, so a search by number alone would
  // edit the playlist when the desktop was meant.
  for (ResourceParam e : {Entry(0, kPlaylist, 0), Entry(0, kDesktop, 0)}) {
    e.fParamAvailable = kParamGroupCrop | kParamGroupContentCache;
    e.iOrderEnum = e.tDevice == kPlaylist ? 0 : 1;
    node.entries.PushBack(e);
  }
  CtrlBlock block(23);
  ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
  auto items = Items(block, 2);
  // Makes sure that the item edited next is the desktop's.
  ASSERT_EQ(items[1].tDevice, kDesktop);
  items[1].fChanged = kParamGroupCrop;
  items[1].cropLeft = 40;
  block.SetWork(items.data(), static_cast<uint32_t>(items.size() * sizeof(items[0])));
  int32_t changed = -1;
  ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
  EXPECT_EQ(node.entries[0].cropLeft, 0) << "the playlist's entry is not the desktop's";
  EXPECT_EQ(node.entries[1].cropLeft, 40);
  EXPECT_EQ(node.entries[1].fParamSet & kParamGroupCrop, kParamGroupCrop);
  // An item of a kind no entry of that number has names no entry.
  items[1].fChanged = kParamGroupCrop;
  // Number 0 exists twice, but not with device 2, so the match must fail instead of settling for
  // an entry with the same number.
  items[1].tDevice = 2;
  block.SetWork(items.data(), static_cast<uint32_t>(items.size() * sizeof(items[0])));
  ASSERT_EQ(CtrlDataToPresentStart(&node, &block, &changed), 1);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(node.entries[0].cropLeft, 0);
}

TEST(PresentStartCtrlDataTest, RefusedBlocks) {
  SLWResourceParam node;
  FillNode(&node);
  int32_t changed = -1;
  EXPECT_EQ(PresentStartToCtrlData(&node, nullptr), 0);
  EXPECT_EQ(CtrlDataToPresentStart(&node, nullptr, &changed), 0);
  // The flag was -1; even a null block gets it cleared.
  EXPECT_EQ(changed, 0);
  CtrlBlock noInit;
  // With the right type set, the missing init buffer is the only reason left for the 0.
  noInit.type = 23;
  EXPECT_EQ(PresentStartToCtrlData(&node, &noInit), 0);
  EXPECT_EQ(CtrlDataToPresentStart(&node, &noInit, &changed), 0);
  CtrlBlock other(21);
  EXPECT_EQ(PresentStartToCtrlData(&node, &other), -1);
  // Set back to -1 to show that the refusal of a wrong type clears the flag too.
  changed = -1;
  EXPECT_EQ(CtrlDataToPresentStart(&node, &other, &changed), -1);
  EXPECT_EQ(changed, 0);
  CtrlBlock shortInit(23);
  // Four bytes less than the 364 of the init struct.
  shortInit.ShortenInit(360);
  EXPECT_EQ(PresentStartToCtrlData(&node, &shortInit), -1);
  EXPECT_EQ(CtrlDataToPresentStart(&node, &shortInit, &changed), -1);

  // A work buffer shorter than the item count it announces: nothing is applied.
  CtrlBlock block(23);
  ASSERT_EQ(PresentStartToCtrlData(&node, &block), 1);
  auto init = block.Init<SLWUMA_PresentStartInit>();
  init.stereo = SLWCtrlTriple{1, 1, 0};
  block.SetInit(init);
  auto items = Items(block, 3);
  items[0].fChanged = 0x1;
  items[0].cropLeft = 5;
  // Room for two items and part of a third, while the init block announces three.
  block.SetWork(items.data(), static_cast<uint32_t>(2 * sizeof(items[0]) + 100));
  EXPECT_EQ(CtrlDataToPresentStart(&node, &block, &changed), -1);
  // The changed stereo triple was pending as well; the old 3 shows that the size check comes
  // before the first triple is taken.
  EXPECT_EQ(node.fixed.InOutDev_tStereo, 3);
  EXPECT_EQ(node.entries[0].cropLeft, 11);
  // A negative count is refused by its sign, before it is turned into an unsigned number for the
  // size check.
  init.itemCount = -1;
  block.SetInit(init);
  EXPECT_EQ(CtrlDataToPresentStart(&node, &block, &changed), -1);
}

}  // namespace
}  // namespace lw
