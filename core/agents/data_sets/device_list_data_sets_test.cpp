// The OS-information agent's data sets: catalogue numbers and served channels, adapters
// appended and overwritten with their positions written back, monitor records linked with
// their adapters across growths of the monitor array, the owner-only registry and display-name
// channels, the capture-device list, and bad input (indices, null records, exhausted memory).
#include "core/agents/data_sets/device_list_data_sets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/agents/allocation_failure_test_support.h"
#include "core/agents/data_set_test_support.h"
#include "core/agents/data_sets/channel_table_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing_support::ScopedAllocationFailure;
using testing::DataSetTest;
using testing::TestAgent;

// Fixture with both device data sets owned by one agent, and a second agent that shows which
// channels answer a stranger. The helpers write records that are local to them, so what the tests
// later find in the data sets has to be a copy of its own.
class DeviceListTest : public DataSetTest {
 protected:
  // Declared before the data sets because their initialisers use owner.get(); members are
  // initialised in declaration order.
  std::unique_ptr<TestAgent> owner = MakeAgent("IA_OS_INFO");
  std::unique_ptr<TestAgent> other = MakeAgent("SA_GUIService");
  std::unique_ptr<CLWDS_OutDevices> out = MakeDataSet<CLWDS_OutDevices>(owner.get(), "DEVINFO_OUT");
  std::unique_ptr<CLWDS_InDevices> in = MakeDataSet<CLWDS_InDevices>(owner.get(), "DEVINFO_IN");

  // Writes an adapter named \\.\DISPLAYn with `modes` modes and `monitors` monitor devices at
  // position index; the position it got.
  int32_t WriteAdapter(int32_t index, int n, int modes = 1, int monitors = 1) {
    lw::SLWOutDevice adapter;
    SetWide(adapter.device.DeviceName, DeviceName(n));
    adapter.index = n;
    // The values encode adapter and slot, so a mix-up is visible: mode 2 of adapter 7 gets 702,
    // and its monitor device 1 gets 71.
    for (int i = 0; i < modes; ++i) {
      lw::SLWOSDisplayMode* mode = adapter.modes.AddNew();
      mode->dmPositionX = 100 * n + i;
    }
    for (int i = 0; i < monitors; ++i) adapter.monitorDevices.AddNew()->iState = 10 * n + i;
    SLWOutDeviceAccess access{index, &adapter};
    EXPECT_EQ(out->WriteChannel(kChannelOutDevice, &access, owner.get()), 1);
    EXPECT_STREQ(adapter.szName, DeviceName(n).c_str());  // converted in the caller's record
    // The write puts the final position back into the block, so this differs from the index passed
    // in when that was beyond the end.
    return access.index;
  }

  // Stores the monitor record of device n; the record as the caller sees it afterwards.
  lw::SLWMonitorModeRecord WriteMonitor(int n, int32_t display) {
    lw::SLWMonitorModeRecord record;
    lw::ResetMonitorModeRecord(&record);
    SetWide(record.monitor.szDevice, DeviceName(n));
    record.iDisplay = display;
    // The record is passed directly, with no access block, and is changed by the call: it gains
    // its 8-bit name and its adapter's address.
    EXPECT_EQ(out->WriteChannel(kChannelMonitorRecord, &record, owner.get()), 1);
    return record;
  }

  static std::string DeviceName(int n) { return "\\\\.\\DISPLAY" + std::to_string(n); }
  template <size_t N>
  static void SetWide(char16_t (&field)[N], const std::string& text) {
    // Zeroing supplies the terminator for text shorter than the field. Widening char by char is
    // enough for the ASCII device names used here.
    std::memset(field, 0, sizeof(field));
    for (size_t i = 0; i < text.size() && i < N; ++i) field[i] = static_cast<char16_t>(text[i]);
  }
};

TEST_F(DeviceListTest, EachClassHasItsCatalogueNumberAndAnswersMinusOneOffItsChannels) {
  auto info = MakeDataSet<CLWDS_OSInfo>(owner.get(), "INFO_OS");
  testing::ExpectCatalogueClassServing(info.get(), "CLWDS_OSInfo", {}, owner.get());
  // The channels are spelled as numbers, not constants, so the test does not simply follow a
  // renumbered constant.
  testing::ExpectCatalogueClassServing(out.get(), "CLWDS_OutDevices", {6, 14, 21, 25, 83},
                                       owner.get());
  testing::ExpectCatalogueClassServing(in.get(), "CLWDS_InDevices", {7, 83}, owner.get());
  // The write-only and read-only halves of the served channels.
  int32_t word = 0;
  // Channel 83 only hands out an address, so even the owner's write with a valid source falls
  // through to -1.
  EXPECT_EQ(out->WriteChannel(kChannelDeviceListAddress, &word, owner.get()), -1);
  EXPECT_EQ(in->WriteChannel(kChannelDeviceListAddress, &word, owner.get()), -1);
}

TEST_F(DeviceListTest, AnAdapterPastTheEndIsAppendedAndItsPositionWrittenBack) {
  // The list is empty, so index 5 becomes position 0.
  EXPECT_EQ(WriteAdapter(5, 1), 0);
  EXPECT_EQ(WriteAdapter(1, 2), 1);  // exactly the count: appended, position unchanged
  // Two adapters are stored, so the third lands at position 2 and the 9 is replaced.
  EXPECT_EQ(WriteAdapter(9, 3), 2);
  ASSERT_EQ(out->adapters.Count(), 3);

  // Overwriting position 1 takes the new modes and monitor devices.
  EXPECT_EQ(WriteAdapter(1, 7, 3, 2), 1);
  ASSERT_EQ(out->adapters.Count(), 3);
  const lw::SLWOutDevice* second = out->adapters.GetAt(1);
  EXPECT_STREQ(second->szName, DeviceName(7).c_str());
  EXPECT_EQ(second->device.cb, 840u);
  ASSERT_EQ(second->modes.Count(), 3);
  // Adapter 7 was written over adapter 2, so its last mode carries 100 * 7 + 2 and its last
  // monitor device 10 * 7 + 1.
  EXPECT_EQ(second->modes[2].dmPositionX, 702);
  ASSERT_EQ(second->monitorDevices.Count(), 2);
  EXPECT_EQ(second->monitorDevices[1].iState, 71);

  // A read copies the adapter whole into the caller's record.
  lw::SLWOutDevice copy;
  SLWOutDeviceAccess access{1, &copy};
  // Read by the agent that does not own the data set: channel 6 has no owner check.
  EXPECT_EQ(out->ReadChannel(kChannelOutDevice, &access, other.get()), 1);
  EXPECT_EQ(copy.index, 7);
  EXPECT_STREQ(copy.szName, DeviceName(7).c_str());
  EXPECT_EQ(copy.modes.Count(), 3);
  EXPECT_EQ(copy.monitorDevices.Count(), 2);
  // The stored adapter has a successor at position 2, but list links are not part of the copy.
  EXPECT_EQ(copy.next, nullptr);

  // Channel 83 hands out the list itself.
  OutDeviceList* list = nullptr;
  EXPECT_EQ(out->ReadChannel(kChannelDeviceListAddress, &list, other.get()), 1);
  EXPECT_EQ(list, &out->adapters);
  // An address read without destination answers 0, whereas a null argument on channel 6 answers
  // -1.
  EXPECT_EQ(out->ReadChannel(kChannelDeviceListAddress, nullptr, other.get()), 0);
}

TEST_F(DeviceListTest, BadAdapterArgumentsAnswerMinusOneAndChangeNothing) {
  // With one adapter stored, index 1 is the first position past the end: an error for a read, an
  // append for a write.
  WriteAdapter(0, 1);
  lw::SLWOutDevice record;
  record.index = 42;
  struct Case {
    LWDataSetChannel channel;
    bool write;
    SLWOutDeviceAccess access;
  };
  for (const Case& c :
       {Case{kChannelOutDevice, true, {0, nullptr}}, Case{kChannelOutDevice, true, {-1, &record}},
        Case{kChannelOutDevice, false, {1, &record}}, Case{kChannelOutDevice, false, {-1, &record}},
        Case{kChannelOutDevice, false, {0, nullptr}}}) {
    // Copied because a write may put a position back through the pointer, and the table entries
    // are const.
    SLWOutDeviceAccess access = c.access;
    const int result = c.write ? out->WriteChannel(c.channel, &access, owner.get())
                               : out->ReadChannel(c.channel, &access, owner.get());
    EXPECT_EQ(result, -1) << (c.write ? "write " : "read ") << c.access.index;
  }
  // A record whose arrays hold elements of another size is not copied.
  SLWOutDeviceAccess foreign{1, &record};
  // Index 1 would append, so the refusal must come from the copy itself and not from the index
  // check.
  record.modes.elementSize = 7;
  EXPECT_EQ(out->WriteChannel(kChannelOutDevice, &foreign, owner.get()), -1);
  // Restored before the other array is spoiled, so the second refusal can only come from the
  // monitor devices.
  record.modes.elementSize = sizeof(lw::SLWOSDisplayMode);
  record.monitorDevices.elementSize = 12;
  EXPECT_EQ(out->WriteChannel(kChannelOutDevice, &foreign, owner.get()), -1);
  // The position is written back only after a successful append.
  EXPECT_EQ(foreign.index, 1);
  // Nor does it replace the adapter it was to overwrite.
  foreign.index = 0;
  // Index 0 takes the overwrite path; the stored adapter must keep its index 1 and its single
  // mode.
  EXPECT_EQ(out->WriteChannel(kChannelOutDevice, &foreign, owner.get()), -1);
  EXPECT_EQ(out->adapters.head->index, 1);
  EXPECT_EQ(out->adapters.head->modes.Count(), 1);
  EXPECT_EQ(record.index, 42);
  EXPECT_EQ(out->adapters.Count(), 1);
  EXPECT_EQ(out->ReadChannel(kChannelOutDevice, nullptr, owner.get()), -1);

  lw::SLWMonitorModeRecord monitor;
  SLWMonitorRecordAccess read{0, &monitor};
  EXPECT_EQ(out->ReadChannel(kChannelMonitorRecord, &read, owner.get()), -1);  // none stored
  EXPECT_EQ(out->ReadChannel(kChannelMonitorRecord, nullptr, owner.get()), -1);
}

TEST_F(DeviceListTest, MonitorsLinkTheirAdaptersAndStayLinkedWhenTheArrayGrows) {
  constexpr int kMonitors = 12;  // past two growths of 5
  // Adapters go in first, since a link is made only when a monitor is stored and finds an adapter
  // of its name.
  for (int n = 0; n < kMonitors; ++n) WriteAdapter(n, n);
  for (int n = 0; n < kMonitors; ++n) {
    const lw::SLWMonitorModeRecord record = WriteMonitor(n, 100 + n);
    EXPECT_STREQ(record.szMonitorName, DeviceName(n).c_str());
    // The caller's own record also receives the address of the adapter in the list, not just the
    // stored copy.
    EXPECT_EQ(lw::MonitorAdapter(record), out->adapters.GetAt(n));
  }
  ASSERT_EQ(out->monitors.Count(), kMonitors);
  int n = 0;
  for (const lw::SLWOutDevice* a = out->adapters.head; a != nullptr; a = a->next, ++n) {
    ASSERT_NE(a->pMonitor, nullptr) << n;
    // An address left over from before a growth would differ from the record's present one, so
    // this catches an adapter that was not repaired.
    EXPECT_EQ(a->pMonitor, &out->monitors[n]) << n;
    EXPECT_EQ(a->iMonitor, n);
    EXPECT_EQ(a->pMonitor->iDisplay, 100 + n);
    // The link is checked from the other side as well: the moved record still names the same
    // adapter.
    EXPECT_EQ(lw::MonitorAdapter(*a->pMonitor), a);
  }
  for (int i = 0; i < kMonitors; ++i) EXPECT_EQ(out->monitors[i].iIndex, i);

  // The same monitor again replaces its record.
  WriteMonitor(3, 555);
  EXPECT_EQ(out->monitors.Count(), kMonitors);
  lw::SLWMonitorModeRecord copy;
  SLWMonitorRecordAccess access{3, &copy};
  EXPECT_EQ(out->ReadChannel(kChannelMonitorRecord, &access, other.get()), 1);
  // The caller's record carried no useful iIndex, so the 3 checked next was set by the data set.
  EXPECT_EQ(copy.iDisplay, 555);
  EXPECT_EQ(copy.iIndex, 3);
  // Overwriting in place leaves the adapter linked to the same position.
  EXPECT_EQ(out->adapters.GetAt(3)->pMonitor, &out->monitors[3]);

  // Clearing the monitors leaves no adapter pointing into the freed array.
  EXPECT_EQ(out->WriteChannel(kChannelMonitorRecord, nullptr, owner.get()), 1);
  EXPECT_EQ(out->monitors.Count(), 0);
  for (const lw::SLWOutDevice* a = out->adapters.head; a != nullptr; a = a->next) {
    EXPECT_EQ(a->pMonitor, nullptr);
    EXPECT_EQ(a->iMonitor, -1);
  }
}

TEST_F(DeviceListTest, AMonitorWithoutItsAdapterIsStoredUnlinkedAndStaysSo) {
  WriteAdapter(0, 1);
  // Only the adapter of device 1 exists, so the name of device 2 finds nothing; the write still
  // succeeds.
  const lw::SLWMonitorModeRecord record = WriteMonitor(2, 7);
  EXPECT_EQ(lw::MonitorAdapter(record), nullptr);
  EXPECT_EQ(out->adapters.head->pMonitor, nullptr);
  WriteAdapter(1, 2);  // the adapter of that name comes later
  // Writing an adapter never searches the monitors. Writing the monitor again would make the link.
  EXPECT_EQ(out->adapters.GetAt(1)->pMonitor, nullptr);
  EXPECT_EQ(lw::MonitorAdapter(out->monitors[0]), nullptr);
}

TEST_F(DeviceListTest, WritingNoAdapterClearsAdaptersAndMonitors) {
  WriteAdapter(0, 1);
  WriteMonitor(1, 0);
  EXPECT_EQ(out->WriteChannel(kChannelOutDevice, nullptr, owner.get()), 1);
  EXPECT_EQ(out->adapters.Count(), 0);
  EXPECT_EQ(out->monitors.Count(), 0);
  // The storage itself is released, not just the count set to zero.
  EXPECT_EQ(out->monitors.data, nullptr);
}

TEST_F(DeviceListTest, ExhaustedMemoryKeepsEarlierAdaptersAndMonitors) {
  for (int n = 0; n < 5; ++n) WriteAdapter(n, n);
  for (int n = 0; n < 5; ++n) WriteMonitor(n, n);
  // Both records are prepared before allocation starts to fail, so that the failure hits the two
  // writes and not the set-up.
  lw::SLWOutDevice adapter;
  SetWide(adapter.device.DeviceName, DeviceName(9));
  SLWOutDeviceAccess access{8, &adapter};
  lw::SLWMonitorModeRecord monitor;
  lw::ResetMonitorModeRecord(&monitor);
  SetWide(monitor.monitor.szDevice, DeviceName(9));
  {
    ScopedAllocationFailure failing;
    EXPECT_EQ(out->WriteChannel(kChannelOutDevice, &access, owner.get()), -1);
    // The sixth record needs a growth of the full array.
    EXPECT_EQ(out->WriteChannel(kChannelMonitorRecord, &monitor, owner.get()), -1);
  }
  // A failed append leaves the caller's index at 8.
  EXPECT_EQ(access.index, 8);
  EXPECT_EQ(out->adapters.Count(), 5);
  ASSERT_EQ(out->monitors.Count(), 5);
  // The failed growth must not have moved the array, so the addresses held by the adapters are
  // still those of the records.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(out->adapters.GetAt(n)->pMonitor, &out->monitors[n]);
}

TEST_F(DeviceListTest, RegistryMonitorsAreTheOwnersAndHandedOutByAddress) {
  lw::SLWMonitorRegistryList list;
  list.bFound = 1;
  std::strcpy(list.szName, "registry");
  for (const char* model : {"ACME 24", "ACME 27"}) {
    auto* entry = new lw::SLWRegistryMonitor();
    std::strcpy(entry->monitorName, model);
    list.monitors.PushBack(entry);
  }
  // 0 marks a refused writer, as distinct from -1 for a failed copy, and nothing is stored.
  EXPECT_EQ(out->WriteChannel(kChannelRegistryMonitors, &list, other.get()), 0);
  EXPECT_EQ(out->registryMonitors.monitors.Count(), 0);
  EXPECT_EQ(out->WriteChannel(kChannelRegistryMonitors, &list, owner.get()), 1);
  lw::SLWMonitorRegistryList* stored = nullptr;
  EXPECT_EQ(out->ReadChannel(kChannelRegistryMonitors, &stored, other.get()), 1);
  // The read stores a pointer to the member, so the reader sees the live list and needs its hold
  // on the data set while using it.
  ASSERT_EQ(stored, &out->registryMonitors);
  EXPECT_EQ(stored->bFound, 1);
  EXPECT_STREQ(stored->szName, "registry");
  ASSERT_EQ(stored->monitors.Count(), 2);
  EXPECT_STREQ(stored->monitors.tail->monitorName, "ACME 27");
  EXPECT_NE(stored->monitors.head, list.monitors.head);  // a copy
  EXPECT_EQ(out->ReadChannel(kChannelRegistryMonitors, nullptr, other.get()), 0);

  // Clearing is a write too: the owner check comes before the null source is looked at.
  EXPECT_EQ(out->WriteChannel(kChannelRegistryMonitors, nullptr, other.get()), 0);
  EXPECT_EQ(out->WriteChannel(kChannelRegistryMonitors, nullptr, owner.get()), 1);
  EXPECT_EQ(out->registryMonitors.bFound, 0);
  EXPECT_EQ(out->registryMonitors.monitors.Count(), 0);
}

TEST_F(DeviceListTest, DisplayNameSetIsTheOwnersAndAReadWithoutDestinationTestsItsKind) {
  lw::SLWDisplayNameSet set;
  set.iWord8 = 9;
  std::strcpy(set.paths.AddNew()->name, "path 0");
  set.modes.AddNew()->bytes[63] = 0x5A;
  // 0 and 4 lie just outside the valid kinds 1 to 3. A set of another kind is still stored with
  // answer 1; only the read without destination tells them apart.
  for (int32_t kind : {0, 1, 2, 3, 4, -1}) {
    set.tKind = kind;
    ASSERT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, owner.get()), 1);
    EXPECT_EQ(out->ReadChannel(kChannelDisplayNameSet, nullptr, other.get()),
              kind >= 1 && kind <= 3 ? 1 : 0)
        << kind;
  }
  // The loop ended with kind -1, so a valid kind is stored again before the copy is compared.
  set.tKind = 3;
  EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, owner.get()), 1);
  lw::SLWDisplayNameSet copy;
  EXPECT_EQ(out->ReadChannel(kChannelDisplayNameSet, &copy, other.get()), 1);
  EXPECT_EQ(copy.tKind, 3);
  EXPECT_EQ(copy.iWord8, 9);
  ASSERT_EQ(copy.paths.Count(), 1);
  EXPECT_STREQ(copy.paths[0].name, "path 0");
  ASSERT_EQ(copy.modes.Count(), 1);
  EXPECT_EQ(copy.modes[0].bytes[63], 0x5A);

  // A stranger gets 0 both for clearing and for replacing, and the owner's set stays until the
  // owner clears it.
  EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, nullptr, other.get()), 0);
  EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, other.get()), 0);
  EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, nullptr, owner.get()), 1);
  EXPECT_EQ(out->displayNames.tQuery, 0);
  EXPECT_EQ(out->displayNames.paths.Count(), 0);
  // A cleared set no longer counts as valid.
  EXPECT_EQ(out->ReadChannel(kChannelDisplayNameSet, nullptr, other.get()), 0);

  // A set with foreign element sizes is refused and empties the stored one.
  ASSERT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, owner.get()), 1);
  lw::SLWDisplayNameSet foreign;
  foreign.tKind = 1;
  // Only the modes are of a foreign size, yet the whole stored set goes. This differs from
  // adapters and capture devices, where a failed overwrite keeps the old record.
  foreign.modes.elementSize = 32;
  EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, &foreign, owner.get()), -1);
  EXPECT_EQ(out->displayNames.tQuery, 0);
  EXPECT_EQ(out->displayNames.paths.Count(), 0);

  // A copy that runs out of memory empties the stored set.
  EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, owner.get()), 1);
  lw::SLWDisplayNameSet fresh;
  // The set now has nine paths against the single one stored, so copying it needs memory it cannot
  // get.
  for (int i = 0; i < 8; ++i) set.paths.AddNew();
  {
    ScopedAllocationFailure failing;
    EXPECT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, owner.get()), -1);
    EXPECT_EQ(out->ReadChannel(kChannelDisplayNameSet, &fresh, owner.get()), 1);  // empty: fits
  }
  EXPECT_EQ(out->displayNames.tQuery, 0);
  EXPECT_EQ(out->displayNames.paths.Count(), 0);
}

TEST_F(DeviceListTest, HaltEmptiesEveryList) {
  WriteAdapter(0, 1);
  // Device 1 matches the adapter just written, so the halt also has a linked pair to take apart.
  WriteMonitor(1, 0);
  lw::SLWDisplayNameSet set;
  set.tKind = 2;
  set.paths.AddNew();
  ASSERT_EQ(out->WriteChannel(kChannelDisplayNameSet, &set, owner.get()), 1);
  lw::SLWMonitorRegistryList list;
  list.bFound = 1;
  list.monitors.PushBack(new lw::SLWRegistryMonitor());
  ASSERT_EQ(out->WriteChannel(kChannelRegistryMonitors, &list, owner.get()), 1);
  // The argument is ignored by this class; the lists are emptied at once.
  EXPECT_EQ(out->OnHalt(0), 1);
  EXPECT_EQ(out->adapters.Count(), 0);
  EXPECT_EQ(out->monitors.Count(), 0);
  EXPECT_EQ(out->registryMonitors.bFound, 0);
  EXPECT_EQ(out->registryMonitors.monitors.Count(), 0);
  EXPECT_EQ(out->displayNames.tQuery, 0);
  EXPECT_EQ(out->displayNames.paths.Count(), 0);
}

TEST_F(DeviceListTest, CaptureDevicesAreAppendedOverwrittenAndRead) {
  lw::SLWCameraDeviceDesc device;
  device.index = 3;
  std::strcpy(device.name, "camera no: 3");
  device.modes.AddNew()->iDevMode = 4;
  SLWCameraDeviceAccess access{5, &device};
  EXPECT_EQ(in->WriteChannel(kChannelInDevice, &access, owner.get()), 1);
  // Index 5 on an empty list becomes position 0.
  EXPECT_EQ(access.index, 0);
  access.index = 1;
  // Index 1 equals the count, so this appends a second copy of the same device and leaves the
  // index alone.
  EXPECT_EQ(in->WriteChannel(kChannelInDevice, &access, owner.get()), 1);
  EXPECT_EQ(access.index, 1);
  ASSERT_EQ(in->devices.Count(), 2);

  // The caller's record is changed after both writes; only the overwrite of position 0 below may
  // carry the change into the list.
  device.index = 8;
  device.modes.AddNew()->iDevMode = 9;
  access.index = 0;
  EXPECT_EQ(in->WriteChannel(kChannelInDevice, &access, owner.get()), 1);
  EXPECT_EQ(in->devices.Count(), 2);

  lw::SLWCameraDeviceDesc copy;
  SLWCameraDeviceAccess read{0, &copy};
  EXPECT_EQ(in->ReadChannel(kChannelInDevice, &read, other.get()), 1);
  EXPECT_EQ(copy.index, 8);
  EXPECT_STREQ(copy.name, "camera no: 3");
  ASSERT_EQ(copy.modes.Count(), 2);
  EXPECT_EQ(copy.modes[1].iDevMode, 9);
  read.index = 1;
  EXPECT_EQ(in->ReadChannel(kChannelInDevice, &read, other.get()), 1);
  // Position 1 still has index 3 and one mode, so it shares nothing with the caller's record or
  // with its overwritten neighbour.
  EXPECT_EQ(copy.index, 3);
  EXPECT_EQ(copy.modes.Count(), 1);

  CameraDeviceList* list = nullptr;
  EXPECT_EQ(in->ReadChannel(kChannelDeviceListAddress, &list, other.get()), 1);
  EXPECT_EQ(list, &in->devices);
  EXPECT_EQ(in->ReadChannel(kChannelDeviceListAddress, nullptr, other.get()), 0);

  EXPECT_EQ(in->WriteChannel(kChannelInDevice, nullptr, owner.get()), 1);
  EXPECT_EQ(in->devices.Count(), 0);
}

TEST_F(DeviceListTest, BadCaptureDeviceArgumentsAnswerMinusOne) {
  lw::SLWCameraDeviceDesc device;
  SLWCameraDeviceAccess access{0, &device};
  // One device is stored, so index 0 is valid below and the null device is the only thing wrong
  // with that case.
  ASSERT_EQ(in->WriteChannel(kChannelInDevice, &access, owner.get()), 1);
  for (SLWCameraDeviceAccess bad :
       {SLWCameraDeviceAccess{0, nullptr}, SLWCameraDeviceAccess{-1, &device}}) {
    EXPECT_EQ(in->WriteChannel(kChannelInDevice, &bad, owner.get()), -1) << bad.index;
  }
  for (SLWCameraDeviceAccess bad :
       {SLWCameraDeviceAccess{1, &device}, SLWCameraDeviceAccess{-1, &device},
        SLWCameraDeviceAccess{0, nullptr}}) {
    // Index 1 fails here although a write with the same block would append.
    EXPECT_EQ(in->ReadChannel(kChannelInDevice, &bad, owner.get()), -1) << bad.index;
  }
  EXPECT_EQ(in->ReadChannel(kChannelInDevice, nullptr, owner.get()), -1);
  lw::SLWCameraDeviceDesc foreign;
  foreign.modes.elementSize = 16;
  // First an append with a foreign element size, which must leave the count at 1.
  SLWCameraDeviceAccess append{1, &foreign};
  EXPECT_EQ(in->WriteChannel(kChannelInDevice, &append, owner.get()), -1);
  EXPECT_EQ(in->devices.Count(), 1);
  append.index = 0;  // an overwrite that fails keeps the stored device
  device.index = 6;
  // The index in access is still 0, so this overwrites the stored device with 6, the value the
  // failed overwrite after it must not disturb.
  ASSERT_EQ(in->WriteChannel(kChannelInDevice, &access, owner.get()), 1);
  EXPECT_EQ(in->WriteChannel(kChannelInDevice, &append, owner.get()), -1);
  EXPECT_EQ(in->devices.head->index, 6);
  {
    ScopedAllocationFailure failing;
    // Past the end, so the write has to allocate a node and fails without adding one.
    access.index = 1;
    EXPECT_EQ(in->WriteChannel(kChannelInDevice, &access, owner.get()), -1);
  }
  EXPECT_EQ(in->devices.Count(), 1);
  // The same block succeeds once memory is available again, which gives the halt two devices to
  // clear.
  in->WriteChannel(kChannelInDevice, &access, owner.get());
  EXPECT_EQ(in->OnHalt(0), 1);
  EXPECT_EQ(in->devices.Count(), 0);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
