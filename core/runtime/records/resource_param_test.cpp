// Presentation start lists: the groups an entry offers and their defaults, the find, add and
// sync helpers, compound renumbering and the start flags.
#include "core/runtime/records/resource_param.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/records/option_records.h"

namespace lw {
namespace {

// Process-wide option records set for one test and restored afterwards.
class ResourceParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedCapture = GlobalVRGBapiOptions;
    cache.qFramesMin = 9;
    cache.fDelayTimeGet = 3.5;
    SetContentCacheOptionsSource(&cache);
  }
  void TearDown() override {
    GlobalVRGBapiOptions = savedCapture;
    SetContentCacheOptionsSource(nullptr);
  }
  SLWVRGBapiOptions savedCapture;
  SLWContentCacheParam cache;
};

ResourceParam Entry(int32_t tResource, int32_t tDevice, int32_t tDevClass, int32_t uid = 1,
                    int32_t used = 1) {
  ResourceParam e;
  e.tResource = tResource;
  e.tDevice = tDevice;
  e.tDevClass = tDevClass;
  e.uid = uid;
  e.bUsed = used;
  return e;
}

SLWDeviceInfo Device(int32_t resID, int32_t devClass, const std::u16string& uid,
                     const std::u16string& desc) {
  SLWDeviceInfo d;
  d.resID = resID;
  d.tDevClass = devClass;
  uid.copy(d.uidStr, uid.size());
  desc.copy(d.descStr, desc.size());
  return d;
}

TEST_F(ResourceParamTest, NewRecordsHaveTheirDefaults) {
  SLWResourceParam node;
  EXPECT_EQ(node.fixed.uidPipe, -1);
  EXPECT_EQ(node.fixed.iRunWord2, 4);
  EXPECT_EQ(node.fixed.iRunIndex, -1);
  EXPECT_EQ(node.fixed.bUsed, 0);
  EXPECT_EQ(node.dataSize, 660);
  EXPECT_EQ(node.entries.capacity, 5u);
  ResourceParam entry;
  entry.bUsed = 7;
  InitResourceParamEntry(&entry);
  EXPECT_EQ(entry.bUsed, 0);
  EXPECT_EQ(entry.tResource, 4);
  EXPECT_EQ(entry.tDevice, 5);
  EXPECT_EQ(entry.iDevClassEnum, -1);
  EXPECT_EQ(entry.uid, -1);
  SLWPresentStartList list;
  EXPECT_EQ(list.iWord0, 0);
  EXPECT_EQ(list.iWord1, 4);
  list.iWord0 = 3;
  list.nodes.PushBack(new SLWResourceParam());
  FreeResourceList(&list);
  EXPECT_EQ(list.iWord0, 0);
  EXPECT_EQ(list.nodes.count, 0);
  FreeResourceList(nullptr);
}

TEST_F(ResourceParamTest, SetAvailableParamsOffersGroupsByKindAndFillsTheirDefaults) {
  struct Case {
    ResourceParam entry;
    int32_t available;
    int32_t set;  // with a preferred output size of 0 x 0
  };
  const Case cases[] = {
      {Entry(0, 2, 1), 0x37, 0x22},  // capture card: upscaling stays unset without a size
      {Entry(0, 2, 0), 0x21, 0x20}, {Entry(0, 0, 3), 0x21, 0x20}, {Entry(0, 1, 1), 0x21, 0x20},
      {Entry(0, 3, 1), 0, 0},       {Entry(0, 5, 1), 0, 0},       {Entry(0, -1, 1), 0, 0},
      {Entry(1, 2, 1), 0, 0},       {Entry(4, 0, 0), 0, 0},
  };
  GlobalVRGBapiOptions.preferedOutputWidth = 0;
  GlobalVRGBapiOptions.preferedOutputHeight = 0;
  for (const Case& c : cases) {
    ResourceParam e = c.entry;
    EXPECT_EQ(AvailableParamsMask(e), c.available) << e.tResource << "/" << e.tDevice;
    SetAvailableParams(&e);
    EXPECT_EQ(e.fParamAvailable, c.available) << e.tResource << "/" << e.tDevice;
    EXPECT_EQ(e.fParamSet, c.set) << e.tResource << "/" << e.tDevice;
    EXPECT_EQ(e.fPartialParamSel, (c.available & 0x2) != 0 ? 1 : 0);
    EXPECT_EQ(e.dimMaxX, 0);
    EXPECT_EQ(e.qCntCacheFramesMin, (c.available & 0x20) != 0 ? 9 : 0);
    EXPECT_EQ(e.fCntCacheFrameDelayGet, (c.available & 0x20) != 0 ? 3.5f : 0.0f);
  }
  // A preferred output size fills the upscaling group from the capture options.
  GlobalVRGBapiOptions.preferedOutputWidth = 0;
  GlobalVRGBapiOptions.preferedOutputHeight = 720;
  GlobalVRGBapiOptions.bAllowUpscaling = 1;
  ResourceParam card = Entry(0, 2, 1);
  card.fParamSet = 0x100;  // other bits stay
  SetAvailableParams(&card);
  EXPECT_EQ(card.fParamSet, 0x132);
  EXPECT_EQ(card.bAllowUpscaling, 1);
  EXPECT_EQ(card.dimMaxY, 720);
  ResourceParam other = Entry(0, 2, 0);
  SetAvailableParams(&other);
  EXPECT_EQ(other.fParamSet, 0x20) << "only class-1 capture devices offer upscaling";
}

TEST_F(ResourceParamTest, FindCountAndDisableLookAtUsedFlagAndKind) {
  SLWResourceParam node;
  for (const ResourceParam& e :
       {Entry(1, 0, 0, 7, 1), Entry(0, 2, 1, 3, 0), Entry(0, 2, 1, 4, 1), Entry(0, 2, 1, 5, 1)}) {
    node.entries.PushBack(e);
  }
  int32_t index = 99;
  EXPECT_EQ(FindFirstResource(&index, &node, 0), 1);
  EXPECT_EQ(index, 2) << "the unused input is skipped";
  EXPECT_EQ(FindFirstResource(&index, &node, 4), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(FindResourceMode(&index, &node, 3, 0), 1);
  EXPECT_EQ(index, 1) << "used or not";
  EXPECT_EQ(FindResourceMode(&index, &node, 7, 0), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(CountUsedInputs(&node), 2);
  EXPECT_EQ(CountUsedEntries(&node), 3);
  DisableResources(&node, 0);
  EXPECT_EQ(CountUsedInputs(&node), 0);
  EXPECT_EQ(CountUsedEntries(&node), 1);
  EXPECT_EQ(FindFirstResource(&index, nullptr, 0), 0);
  EXPECT_EQ(CountUsedEntries(nullptr), 0);
}

TEST_F(ResourceParamTest, AddCaptureResourceFindsOrAppendsTheDevicesInput) {
  SLWResourceParam node;
  node.entries.PushBack(Entry(1, 0, 0, 12, 1));  // an output with the same uid is no match
  const SLWDeviceInfo camera = Device(12, 1, u"usb:0001", u"Camera A");
  int32_t index = -5;
  EXPECT_EQ(AddCaptureResource(&node, &index, &camera), 1);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(node.entries.count, 2);
  const ResourceParam& added = node.entries[1];
  EXPECT_EQ(added.bUsed, 0);
  EXPECT_EQ(added.tResource, 0);
  EXPECT_EQ(added.tDevice, 2);
  EXPECT_EQ(added.tDevClass, 1);
  EXPECT_EQ(added.uid, 12);
  EXPECT_EQ(added.iDevClassEnum, -1);
  EXPECT_EQ(std::u16string(added.uidStr), u"usb:0001");
  EXPECT_EQ(std::u16string(added.desc), u"Camera A");
  EXPECT_EQ(added.fParamAvailable, 0x37);
  EXPECT_EQ(AddCaptureResource(&node, &index, &camera), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(node.entries.count, 2) << "found, not added again";
  EXPECT_EQ(AddCaptureResource(&node, &index, nullptr), 0);
  EXPECT_EQ(index, -1);
}

TEST_F(ResourceParamTest, SyncHelpersRebuildOutputsAndInputsFromTheSources) {
  SLWResourceParam node;
  node.entries.PushBack(Entry(1, 3, 0, 20, 1));  // output no longer listed
  node.entries.PushBack(Entry(1, 3, 0, 21, 0));
  node.entries.PushBack(Entry(0, 2, 1, 30, 1));
  const SLWDeviceInfo camera = Device(31, 1, u"cam", u"Camera");
  const std::vector<SLWPresentSource> outputs = {{1, 21, 4}, {0, 22, 5}, {1, 23, 6}};
  ASSERT_EQ(SyncOutputResources(outputs, &node), 1);
  int32_t index = -1;
  ASSERT_EQ(FindResourceMode(&index, &node, 20, 1), 1);
  EXPECT_EQ(node.entries[index].bUsed, 0);
  ASSERT_EQ(FindResourceMode(&index, &node, 21, 1), 1);
  EXPECT_EQ(node.entries[index].bUsed, 1);
  EXPECT_EQ(node.entries[index].iDevClassEnum, 4);
  EXPECT_EQ(FindResourceMode(&index, &node, 22, 1), 0) << "unused sources add nothing";
  ASSERT_EQ(FindResourceMode(&index, &node, 23, 1), 1);
  EXPECT_EQ(node.entries[index].iDevClassEnum, 6);
  EXPECT_EQ(node.entries[2].bUsed, 1) << "inputs untouched";

  // Inputs: two used sources set bit 0 of the state and, with the order flag, their order.
  node.fixed.InDev_fExtDevState = 0x30;
  const std::vector<SLWPresentSource> inputs = {{0, 30, -1}, {1, 31, -1, &camera}, {1, 30, -1}};
  ASSERT_EQ(SyncInputResources(inputs, &node, true), 1);
  ASSERT_EQ(FindResourceMode(&index, &node, 31, 0), 1);
  EXPECT_EQ(node.entries[index].bUsed, 1);
  EXPECT_EQ(node.entries[index].iOrderEnum, 0);
  EXPECT_EQ(std::u16string(node.entries[index].desc), u"Camera");
  ASSERT_EQ(FindResourceMode(&index, &node, 30, 0), 1);
  EXPECT_EQ(node.entries[index].iOrderEnum, 1);
  EXPECT_EQ(node.fixed.InDev_fExtDevState, 0x31);
  // A low bit already set stays as it is.
  node.fixed.InDev_fExtDevState = 0x4;
  ASSERT_EQ(SyncInputResources(inputs, &node, false), 1);
  EXPECT_EQ(node.fixed.InDev_fExtDevState, 0x4);
  // One input clears the low four bits.
  node.fixed.InDev_fExtDevState = 0x37;
  ASSERT_EQ(SyncInputResources(std::vector<SLWPresentSource>{{1, 30, -1}}, &node, false), 1);
  EXPECT_EQ(node.fixed.InDev_fExtDevState, 0x30);
  EXPECT_EQ(CountUsedInputs(&node), 1);
}

TEST_F(ResourceParamTest, RemapCompoundIdsRenumbersOnlyCompoundReferences) {
  SLWPresentStartList list;
  auto* node = new SLWResourceParam();
  node->entries.PushBack(Entry(1, 3, 0, 2));
  node->entries.PushBack(Entry(1, 4, 0, 5));
  node->entries.PushBack(Entry(1, 0, 0, 2));  // a single display keeps its uid
  node->entries.PushBack(Entry(1, 3, 0, -1));
  node->entries.PushBack(Entry(1, 3, 0, 2));
  list.nodes.PushBack(node);
  SLWArray<ValueIdPair> map;
  map.Init();
  map.PushBack(ValueIdPair{40, 5});
  ASSERT_EQ(RemapCompoundIds(&list, 100, &map), 1);
  const std::vector<int32_t> expected = {102, 40, 2, -1, 102};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(node->entries[i].uid, expected[i]) << i;
  // A lookup that fails (offset 0) stops with 0.
  node->entries[0].uid = 9;
  EXPECT_EQ(RemapCompoundIds(&list, 0, &map), 0);
}

TEST_F(ResourceParamTest, SetStartOutputFlagsStartsTheOnlyNodeOrEveryUsedOne) {
  SLWPresentStartList list;
  auto* single = new SLWResourceParam();
  list.nodes.PushBack(single);
  SetStartOutputFlags(&list);
  EXPECT_EQ(single->fixed.bStartOutput, 1) << "even unused";
  single->fixed.bStartOutput = 0;
  auto* used = new SLWResourceParam();
  used->fixed.bUsed = 1;
  list.nodes.PushBack(used);
  SetStartOutputFlags(&list);
  EXPECT_EQ(single->fixed.bStartOutput, 0);
  EXPECT_EQ(used->fixed.bStartOutput, 1);
}

TEST_F(ResourceParamTest, AssignCopiesFixedPartAndEntriesAndNullClears) {
  SLWResourceParam source;
  source.fixed.uidPipe = 8;
  source.fixed.bUsed = 1;
  source.entries.PushBack(Entry(0, 2, 1, 3));
  SLWResourceParam target;
  ASSERT_EQ(SLWResourceParam::Assign(&source, &target), 1);
  EXPECT_EQ(target.fixed.uidPipe, 8);
  ASSERT_EQ(target.entries.count, 1);
  EXPECT_EQ(target.entries[0].uid, 3);
  ASSERT_EQ(SLWResourceParam::Assign(nullptr, &target), 1);
  EXPECT_EQ(target.entries.count, 0);
  EXPECT_EQ(target.fixed.uidPipe, -1);
}

}  // namespace
}  // namespace lw
