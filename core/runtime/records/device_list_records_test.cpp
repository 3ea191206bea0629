// The device-list records: 8-bit names from wide device names, the resets and deep copies of
// the adapter, capture-device, registry-monitor and display-name records, and the script
// host's reset state.
#include "core/runtime/records/device_list_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/records/script_progress.h"

namespace lw {
namespace {

// Each case gives a wide text, the length of its field and the 8-bit name it must become, covering
// a terminated text, an unterminated field, two names that are too long and an empty one.
TEST(DeviceListRecords, NarrowNamesStopAtTheFieldOrTheTerminatorAndNeverSplitACharacter) {
  struct Case {
    std::u16string wide;
    size_t length;
    std::string expected;
  };
  const std::u16string longAscii(100, u'a');
  std::u16string longUmlaut(40, u'\u00E4');  // two bytes each: 35 fit into 71
  const Case cases[] = {
      {u"\\\\.\\DISPLAY1", 32, "\\\\.\\DISPLAY1"},
      {u"ABCDEF", 3, "ABC"},  // a field filled to its end without terminator
      {longAscii, longAscii.size(), std::string(71, 'a')},
      {longUmlaut, longUmlaut.size(),
       [] {
         // The two bytes are the UTF-8 form of U+00E4. 35 pairs make 70 bytes, and a 36th would
         // fill all 72 and leave no room for the terminator, so one byte stays unused rather than
         // holding half a character.
         std::string s;
         for (int i = 0; i < 35; ++i) s += "\xC3\xA4";
         return s;
       }()},
      {u"", 32, ""},
  };
  for (const Case& c : cases) {
    char name[kDisplayNameLength];
    // The 'x' fill exposes untouched bytes: if no terminator were written, the string comparison
    // would run on into the fill.
    std::memset(name, 'x', sizeof(name));
    StoreNarrowName(c.wide.c_str(), c.length, name);
    EXPECT_EQ(std::string(name), c.expected);
    // Also holds for short names such as "ABC", so the tail of the field must be overwritten as
    // well, not just the byte behind the text.
    EXPECT_EQ(name[71], 0);
  }
  char name[kDisplayNameLength] = "old";
  // A null source gives an empty name whatever length is passed, and the old text does not
  // survive.
  StoreNarrowName(nullptr, 10, name);
  EXPECT_EQ(name[0], 0);
}

TEST(DeviceListRecords, AdapterResetsAndCopiesDeeply) {
  SLWOutDevice adapter;
  EXPECT_EQ(adapter.index, -1);
  EXPECT_EQ(adapter.device.cb, 840u);
  EXPECT_EQ(adapter.pMonitor, nullptr);
  EXPECT_EQ(adapter.iMonitor, -1);
  adapter.modes.AddNew()->dmPositionX = 5;
  adapter.monitorDevices.AddNew();
  EXPECT_EQ(adapter.monitorDevices[0].desc.cb, 840u);  // element initialiser
  adapter.qActiveMonitors = 2;
  std::strcpy(adapter.szName, "A");

  SLWOutDevice copy;
  SLWOutDevice* link = &adapter;
  // Set before the copy to show that CopyFrom leaves list membership alone. Taking over the
  // source's links would tie the copy into a list it was never put in.
  copy.next = link;
  ASSERT_TRUE(copy.CopyFrom(adapter));
  EXPECT_EQ(copy.next, link);  // links stay
  // Same contents in separate storage, so a later change to one adapter's modes cannot reach the
  // other's.
  EXPECT_NE(copy.modes.data, adapter.modes.data);
  EXPECT_EQ(copy.modes[0].dmPositionX, 5);
  EXPECT_EQ(copy.qActiveMonitors, 2);
  EXPECT_STREQ(copy.szName, "A");

  copy.Reset();
  EXPECT_EQ(copy.modes.Count(), 0);
  EXPECT_EQ(copy.qActiveMonitors, 0);
  EXPECT_EQ(copy.szName[0], 0);
}

TEST(DeviceListRecords, MonitorRecordKeepsItsAdapterAddress) {
  SLWMonitorModeRecord record;
  // The reset has to come first: it zeroes the two address words, which is what reads back as no
  // adapter.
  ResetMonitorModeRecord(&record);
  EXPECT_EQ(MonitorAdapter(record), nullptr);
  SLWOutDevice adapter;
  SetMonitorAdapter(&record, &adapter);
  EXPECT_EQ(MonitorAdapter(record), &adapter);
  // The address shares the record with other words, so a store wider than its two words would
  // overwrite a neighbour. The expected -1 and 2 are the defaults from ResetMonitorModeRecord.
  EXPECT_EQ(record.iIndex, -1);  // the words around stay
  EXPECT_EQ(record.iWordA, 2);
  SetMonitorAdapter(&record, nullptr);
  EXPECT_EQ(MonitorAdapter(record), nullptr);
}

TEST(DeviceListRecords, CaptureDeviceDescriptionResetsClearsAndCopies) {
  SLWCameraDeviceDesc desc;
  EXPECT_EQ(desc.index, -1);
  EXPECT_EQ(desc.info.iMode, -5);
  EXPECT_EQ(desc.info.tPrefCaptFormat, 47);
  desc.path[0] = u'p';
  desc.index = 2;
  desc.bus = 2;
  desc.flags = 0x20000;
  desc.modes.AddNew()->iDevMode = 3;
  std::strcpy(desc.name, "cam");

  SLWCameraDeviceDesc copy;
  ASSERT_TRUE(copy.CopyFrom(desc));
  EXPECT_EQ(copy.path[0], u'p');
  EXPECT_EQ(copy.bus, 2);
  EXPECT_EQ(copy.flags, 0x20000);
  ASSERT_EQ(copy.modes.Count(), 1);
  EXPECT_EQ(copy.modes[0].iDevMode, 3);
  EXPECT_STREQ(copy.name, "cam");

  desc.Reset();
  EXPECT_EQ(desc.path[0], 0);
  EXPECT_EQ(desc.index, -1);
  EXPECT_EQ(desc.flags, 0);
  EXPECT_EQ(desc.modes.Count(), 1);  // a reset keeps the modes
  EXPECT_STREQ(desc.name, "cam");
  // Clear goes further than Reset and empties the mode array too.
  desc.Clear();
  EXPECT_EQ(desc.modes.Count(), 0);

  SLWCameraDeviceDesc foreign;
  // A differing element size makes the array copy fail on demand, without having to run out of
  // memory.
  foreign.modes.elementSize = 4;
  // On failure this record keeps its old contents, whereas SLWMonitorRecord and SLWDisplayNameSet
  // clear themselves when a copy fails.
  EXPECT_FALSE(copy.CopyFrom(foreign));
  EXPECT_EQ(copy.modes.Count(), 1);  // left as it was
  EXPECT_EQ(copy.index, 2);
}

TEST(DeviceListRecords, MonitorRecordAndListCopyAndClear) {
  SLWMonitorList list;
  list.bValid = 1;
  std::strcpy(list.szName, "monitors");
  SLWMonitorRecord* record = new SLWMonitorRecord();
  EXPECT_EQ(record->iActiveInstance, -1);
  EXPECT_EQ(record->iSizeWord, 1328);
  // The list now owns the record and frees it, which is why it comes from new and is not deleted
  // here. The pointer stays usable as long as the list holds the record.
  list.monitors.PushBack(record);
  std::strcpy(record->monitorName, "M");
  record->prefWidth = 1920;
  record->edid.PushBack(0x00);
  record->edid.PushBack(0xFF);
  SLWMonitorInstance* instance = record->instances.AddNew();
  *instance = SLWMonitorInstance{};
  std::u16string id = u"MONITOR\\ABC1234\\{4d36e96e}\\0000";
  // Copies the characters without a terminator. The zeroed instance assigned above supplies it,
  // and HoldsId needs it to find the end of the id.
  std::copy(id.begin(), id.end(), instance->id);
  std::strcpy(record->modelKey, "ABC1234");

  SLWMonitorList copy;
  ASSERT_TRUE(copy.CopyFrom(list));
  EXPECT_EQ(copy.bFound, 1);  // the valid flag under its older name
  EXPECT_STREQ(copy.szName, "monitors");
  ASSERT_EQ(copy.monitors.Count(), 1);
  const SLWMonitorRecord* copied = copy.monitors.head;
  EXPECT_STREQ(copied->monitorName, "M");
  EXPECT_STREQ(copied->modelKey, "ABC1234");
  EXPECT_EQ(copied->prefWidth, 1920);
  EXPECT_EQ(copied->edid.count, 2);
  EXPECT_NE(copied->edid.data, record->edid.data);
  EXPECT_TRUE(copied->HoldsId(id.c_str()));
  // The beginning of a stored id is not a match; the comparison covers the whole text.
  EXPECT_FALSE(copied->HoldsId(u"MONITOR\\ABC1234"));
  EXPECT_FALSE(copied->HoldsId(nullptr));

  // Only the contents go: the record stays linked in the list, since Clear leaves the links alone.
  record->Clear();
  // The storage itself is freed here, unlike SLWOutDevice::Reset, which empties its arrays and
  // keeps their storage.
  EXPECT_EQ(record->edid.data, nullptr);
  EXPECT_EQ(record->instances.count, 0);
  EXPECT_EQ(record->prefWidth, 0);
  EXPECT_EQ(record->monitorName[0], 0);
  EXPECT_EQ(record->iActiveInstance, -1);
  // The size word lies behind the range that Clear zeroes and so keeps its value.
  EXPECT_EQ(record->iSizeWord, 1328);
  copy.Clear();
  EXPECT_EQ(copy.bValid, 0);
  EXPECT_EQ(copy.monitors.Count(), 0);
}

TEST(DeviceListRecords, DisplayNameSetCopyResetAndClear) {
  SLWDisplayNameSet set;
  EXPECT_EQ(set.tQuery, 0);
  EXPECT_EQ(set.tTopology, kTopologyNone);
  EXPECT_EQ(set.iWord8, 8);
  set.tQuery = 2;
  set.tTopology = kTopologyExtend;
  set.paths.AddNew();
  EXPECT_TRUE(set.IsValid());

  SLWDisplayNameSet copy;
  ASSERT_EQ(copy.CopyOrReset(&set), 1);
  EXPECT_EQ(copy.tQuery, 2);
  EXPECT_EQ(copy.iWord4, kTopologyExtend);  // the topology under its older name
  EXPECT_EQ(copy.paths.Count(), 1);
  // Null is a request to empty the set, not an error, so the result is 1 although nothing was
  // copied.
  ASSERT_EQ(copy.CopyOrReset(nullptr), 1);
  EXPECT_EQ(copy.tQuery, 0);
  EXPECT_EQ(copy.tTopology, kTopologyNone);
  EXPECT_EQ(copy.paths.Count(), 0);
  EXPECT_NE(copy.paths.data, nullptr);  // the counts emptied, the storage kept

  SLWDisplayNameSet foreign;
  foreign.paths.elementSize = 4;
  // A failed copy gives 0 and frees the storage as well, so the old paths are not left behind
  // under a new query type.
  EXPECT_EQ(copy.CopyOrReset(&foreign), 0);
  EXPECT_EQ(copy.paths.data, nullptr);  // cleared

  set.Clear();
  EXPECT_FALSE(set.IsValid());
  EXPECT_EQ(set.tTopology, kTopologyNone);
  EXPECT_EQ(set.paths.data, nullptr);
}

TEST(DeviceListRecords, ScriptProgressResetsToNoStepAndAnInfiniteTimeout) {
  SLWSWS_ScriptProgress progress;
  EXPECT_EQ(progress.iStep, -1);
  EXPECT_EQ(progress.timeout, 0xFFFFFFFFu);
  EXPECT_EQ(progress.pLink, nullptr);
  progress.qSteps = 3;
  // The last character is dirtied because a reset that only ended the text at its start would
  // leave it standing.
  progress.text[1023] = u'x';
  progress.Reset();
  EXPECT_EQ(progress.qSteps, 0);
  EXPECT_EQ(progress.text[1023], 0);
}

TEST(DevicePaths, KindAndBusFromTheTextAfterTheColonsAndBeforeTheFirstHash) {
  struct Case {
    const char16_t* path;
    int result;
    int32_t kind, bus;
  };
  // Kind is 1 for "pnp", 2 for "sw" and 0 for another word between the colons; bus is 1 for "PCI",
  // 2 for "usb", 3 for "avc", else 0. In the first case "pnp" gives kind 1, and "usb", between the
  // last backslash and the first '#', gives bus 2. An unknown kind still gives result 1, while
  // fewer than two colons give 0.
  const Case cases[] = {
      {u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#1#{65e8773d}\\global", 1, 1, 2},
      {u"@device:pnp:\\\\?\\PCI#VEN_1234#3#{65e8773d}\\global", 1, 1, 1},
      {u"@device:pnp:\\\\?\\avc#x", 1, 1, 3},
      {u"@device:sw:{860BB310-5D01-11D0-BD3B-00A0C911CE86}\\{8F3B}", 1, 2, 0},
      // The backslash nearest the '#' decides, and another first letter ends the search.
      {u"@device:pnp:\\\\?\\usb\\root#x", 1, 1, 0},
      // No backslash between the second colon and the first '#'.
      {u"@device:pnp:usb#x", 1, 1, 0},
      {u"@device:sw:\\#avc_x", 1, 2, 0},
      {u"@device:other:\\usb#", 1, 0, 2},
      {u"", 0, 0, 0},
      {u"no colon#usb", 0, 0, 0},
      {u"a#b:pnp", 0, 0, 0},
      {nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so both outputs must be written even when the result is 0.
    int32_t kind = -1, bus = -1;
    EXPECT_EQ(ParseDevicePath(c.path, &kind, &bus), c.result);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(bus, c.bus);
  }
  // A path that fills its whole buffer without a terminator is read to the buffer's end only.
  SLWCameraDeviceDesc desc;
  std::u16string full = u"@device:pnp:\\\\?\\usb#";
  // Padding with 'x' matters: the default fill would be zero characters, and the path would then
  // have a terminator after all.
  full.resize(kCameraDevicePathLength, u'x');
  std::copy(full.begin(), full.end(), desc.path);
  int32_t kind = -1, bus = -1;
  EXPECT_EQ(ParseDevicePath(desc.path, &kind, &bus), 1);
  EXPECT_EQ(bus, 2);
}

}  // namespace
}  // namespace lw
