// The GUI-service data set: its catalogue line and channels, the copies in and out (and what a
// write without source leaves), arrays of another element size, the address channel, and what
// halt and release leave.
#include "core/agents/data_sets/gui_service_data_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using testing::DataSetTest;
using testing::TestAgent;

// Two agents share one data set: "SA_GUIService" owns it and "IDLE" stands for any other agent.
// Record channels are written as the other agent, which shows that they don't depend on ownership,
// while the status word is written as the owner. The tests call ReadChannel and WriteChannel
// directly, without taking a hold first.
class GuiServiceDataSetTest : public DataSetTest {
 protected:
  // Must stay declared ahead of the data set: MakeDataSet needs the owner when it runs, and
  // reverse destruction removes the data set before its owner.
  std::unique_ptr<TestAgent> owner = MakeAgent("SA_GUIService");
  std::unique_ptr<TestAgent> other = MakeAgent("IDLE");
  std::unique_ptr<CLWDS_GUIService> service =
      MakeDataSet<CLWDS_GUIService>(owner.get(), "SA_GUIService");

  // Fills every channel with content.
  void Fill() {
    lw::SLWDisplayModeList list;
    // The header values 2 and 1 differ from the reset values 0 and 4 that ExpectEmpty looks for,
    // so a copy and a reset can't be mistaken for each other.
    list.header[1] = 2;
    list.header[11] = 1;
    for (int32_t i = 0; i < 2; ++i) list.vEntries.AddNew()->iOsDisplay = i;
    ASSERT_EQ(service->WriteChannel(kChannelDisplayModeList, &list, other.get()), 1);
    lw::DisplaySplitArray splits;
    splits.AddNew()->iAdapter = 1;
    ASSERT_EQ(service->WriteChannel(kChannelDisplaySplits, &splits, other.get()), 1);
    SLWCustomResourceList resources;
    resources.bChanged = 1;
    resources.vEntries.AddNew()->uid = 42;
    ASSERT_EQ(service->WriteChannel(kChannelCustomResources, &resources, other.get()), 1);
    lw::SLWDisplayStateInfo state;
    state.tmRebuilt = 1234;
    state.iWords[3] = 5;
    ASSERT_EQ(service->WriteChannel(kChannelDisplayServiceState, &state, other.get()), 1);
    const int32_t status = 3;
    // Written as the owner, because the same write from another agent is refused with 0.
    ASSERT_EQ(service->WriteChannel(kChannelStatus, &status, owner.get()), 1);
  }

  // Empty doesn't mean all zero: header words 0 and 11 go back to 4 and tmRebuilt to -1. Filling
  // these with zeros instead of resetting them would fail here.
  void ExpectEmpty() {
    EXPECT_EQ(service->displays.vEntries.count, 0);
    EXPECT_EQ(service->displays.header[0], 4);
    EXPECT_EQ(service->displays.header[1], 0);
    EXPECT_EQ(service->displays.header[11], 4);
    EXPECT_EQ(service->vSplits.count, 0);
    EXPECT_EQ(service->resources.vEntries.count, 0);
    EXPECT_EQ(service->resources.bChanged, 0);
    EXPECT_EQ(service->state.tmRebuilt, -1);
    EXPECT_EQ(service->state.iWords[3], 0);
    EXPECT_EQ(service->fStatus, 0);
  }
};

TEST_F(GuiServiceDataSetTest, ClassNumberAndChannelsNotServedAnswerMinusOne) {
  const SLWDataSetClassInfo* info = FindDataSetClass(service->type);
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->className, "CLWDS_GUIService");
  const std::set<LWDataSetChannel> served = {24, 26, 27, 28, 29, 117};
  // A real buffer, so that each -1 in the loop comes from the switch's default branch and not from
  // the null check.
  alignas(8) uint8_t buffer[4096] = {};
  for (LWDataSetChannel channel = 0; channel < 256; ++channel) {
    if (served.count(channel) != 0) continue;
    EXPECT_EQ(service->ReadChannel(channel, buffer, owner.get()), -1) << "read " << channel;
    EXPECT_EQ(service->WriteChannel(channel, buffer, owner.get()), -1) << "write " << channel;
  }
  // Channel 28 can be read but not written, so the loop above skips it and its write is checked
  // here.
  EXPECT_EQ(service->WriteChannel(kChannelCustomResourcesAddress, buffer, owner.get()), -1);
  for (LWDataSetChannel channel : served) {
    EXPECT_EQ(service->ReadChannel(channel, nullptr, owner.get()), -1) << channel;
  }
}

TEST_F(GuiServiceDataSetTest, ChannelsCopyWholeRecordsInAndOut) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  lw::SLWDisplayModeList list;
  ASSERT_EQ(service->ReadChannel(kChannelDisplayModeList, &list, other.get()), 1);
  EXPECT_EQ(list.header[1], 2);
  EXPECT_EQ(list.header[11], 1);
  ASSERT_EQ(list.vEntries.count, 2);
  EXPECT_EQ(list.vEntries[1].iOsDisplay, 1);
  // Different storage proves a deep copy: later changes to the list read out can't reach the data
  // set's entries.
  EXPECT_NE(list.vEntries.data, service->displays.vEntries.data);

  lw::DisplaySplitArray splits;
  ASSERT_EQ(service->ReadChannel(kChannelDisplaySplits, &splits, other.get()), 1);
  ASSERT_EQ(splits.count, 1);
  EXPECT_EQ(splits[0].iAdapter, 1);

  SLWCustomResourceList resources;
  ASSERT_EQ(service->ReadChannel(kChannelCustomResources, &resources, other.get()), 1);
  EXPECT_EQ(resources.bChanged, 1);
  ASSERT_EQ(resources.vEntries.count, 1);
  EXPECT_EQ(resources.vEntries[0].uid, 42);
  // Fill sets only uid, so the 4 is expected without anyone having written it.
  EXPECT_EQ(resources.vEntries[0].tResource, 4);

  SLWCustomResourceList* own = nullptr;
  ASSERT_EQ(service->ReadChannel(kChannelCustomResourcesAddress, &own, other.get()), 1);
  // Channel 28 gives the member itself, so changes through this pointer act on the data set
  // directly.
  EXPECT_EQ(own, &service->resources);

  lw::SLWDisplayStateInfo state;
  ASSERT_EQ(service->ReadChannel(kChannelDisplayServiceState, &state, other.get()), 1);
  EXPECT_EQ(state.tmRebuilt, 1234);
  EXPECT_EQ(state.iWords[3], 5);

  int32_t status = 0;
  ASSERT_EQ(service->ReadChannel(kChannelStatus, &status, other.get()), 1);
  EXPECT_EQ(status, 3);
  // Refusal by ownership is 0, distinct from the -1 of a channel that isn't served.
  EXPECT_EQ(service->WriteChannel(kChannelStatus, &status, other.get()), 0);

  // Writes without source empty each channel.
  for (LWDataSetChannel channel : {24u, 26u, 27u, 29u}) {
    EXPECT_EQ(service->WriteChannel(channel, nullptr, other.get()), 1) << channel;
  }
  EXPECT_EQ(service->WriteChannel(kChannelStatus, nullptr, owner.get()), 1);
  ExpectEmpty();
}

TEST_F(GuiServiceDataSetTest, ArraysOfAnotherElementSizeAreRefused) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  lw::DisplaySplitArray splits;
  splits.AddNew();
  // A false element size makes the array incompatible both as source and as target, so one object
  // tests both directions.
  splits.elementSize = 16;
  EXPECT_EQ(service->WriteChannel(kChannelDisplaySplits, &splits, other.get()), -1);
  EXPECT_EQ(service->ReadChannel(kChannelDisplaySplits, &splits, other.get()), -1);
  EXPECT_EQ(service->vSplits.count, 1);
  EXPECT_EQ(splits.count, 1);
  // Restores the true size before the array goes out of scope, so that it's destroyed in a
  // consistent state.
  splits.elementSize = static_cast<int32_t>(sizeof(lw::SLWDisplaySplit));

  SLWCustomResourceList resources;
  // Two entries here against one in the data set: a count still at 1 after the refused write shows
  // that nothing was taken over.
  resources.vEntries.AddNew();
  resources.vEntries.AddNew();
  resources.vEntries.elementSize = 16;
  EXPECT_EQ(service->WriteChannel(kChannelCustomResources, &resources, other.get()), -1);
  EXPECT_EQ(service->ReadChannel(kChannelCustomResources, &resources, other.get()), -1);
  EXPECT_EQ(service->resources.vEntries.count, 1);
  EXPECT_EQ(service->resources.bChanged, 1);
  resources.vEntries.elementSize = static_cast<int32_t>(sizeof(SLWCustomResource));

  // The display list's copy empties the target when it fails.
  lw::SLWDisplayModeList list;
  list.vEntries.AddNew();
  list.vEntries.elementSize = 16;
  // Unlike the splits and resources, which keep their content when refused, the display list loses
  // its own: the two entries from Fill are gone and header word 11 goes from 1 back to 4.
  EXPECT_EQ(service->WriteChannel(kChannelDisplayModeList, &list, other.get()), -1);
  EXPECT_EQ(service->displays.vEntries.count, 0);
  EXPECT_EQ(service->displays.header[11], 4);
  list.vEntries.elementSize = static_cast<int32_t>(sizeof(lw::SLWDisplayModeEntry));
}

TEST_F(GuiServiceDataSetTest, ExhaustedMemoryInACopyGivesMinusOne) {
  ASSERT_NO_FATAL_FAILURE(Fill());
  lw::SLWDisplayModeList list;
  lw::DisplaySplitArray splits;
  // Gives up any room the target already has, so that the copy must allocate; with room left over,
  // it could succeed without touching the allocator.
  splits.Reserve(0, false);
  SLWCustomResourceList resources;
  resources.vEntries.Reserve(0, false);
  list.vEntries.Reserve(0, false);
  int results[3] = {};
  {
    // Results are only stored while allocation fails and checked after the scope ends, since the
    // test macros may themselves need memory.
    lw::testing_support::ScopedAllocationFailure failing;
    results[0] = service->ReadChannel(kChannelDisplayModeList, &list, other.get());
    results[1] = service->ReadChannel(kChannelDisplaySplits, &splits, other.get());
    results[2] = service->ReadChannel(kChannelCustomResources, &resources, other.get());
  }
  for (int result : results) EXPECT_EQ(result, -1);
  // The failed copy left the caller's list reset, not half filled.
  EXPECT_EQ(list.header[11], 4);
  EXPECT_EQ(splits.count, 0);
  EXPECT_EQ(resources.vEntries.count, 0);
}

// Halt and release are checked one after the other on the same data set, with a second Fill
// between them so that release has content of its own to clear. That Fill also shows that the
// channels still take direct writes after a halt.
TEST_F(GuiServiceDataSetTest, HaltAndReleaseLeaveEveryChannelEmpty) {
  int error = 0;
  ASSERT_NO_FATAL_FAILURE(Fill());
  ASSERT_EQ(service->Start(&error), 1);
  ASSERT_EQ(service->Halt(testing::kTestTimeout), 1);
  ExpectEmpty();
  ASSERT_NO_FATAL_FAILURE(Fill());
  EXPECT_EQ(service->Release(), 1);
  ExpectEmpty();
}

}  // namespace
}  // namespace LWRunTimeEnvironement
