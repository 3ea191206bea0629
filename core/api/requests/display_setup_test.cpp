// The display list of the root scheduler from the device lists of the OS-information agent:
// monitors resolved to outputs, names, identification strings, splits and layout codes, the
// look-up by identification string and the placeholder ids. The device lists are built from
// display snapshots as the X server back-end reports them.
#include "core/api/requests/display_setup.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/agents/data_set_test_support.h"
#include "core/api/displays/display_snapshot_test_support.h"
#include "core/api/displays/os_info_displays.h"
#include "core/api/startup/frontend_object.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "platform/display/display_identity.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::Device;
using lw::testing::Snapshot;
using lwos::display::DisplayDevice;
using lwos::display::DisplaySnapshot;

// Stops at the first zero or after n characters, whichever comes first, so a field filled to its
// last character without a terminator is still read within its bounds.
std::u16string Field(const char16_t* text, size_t n) {
  size_t i = 0;
  while (i < n && text[i] != 0) ++i;
  return std::u16string(text, i);
}
// Takes the capacity from the array type, so a caller with a fixed field cannot pass a wrong
// length. A bare pointer has to use the two-argument form.
template <size_t N>
std::u16string Field(const char16_t (&text)[N]) {
  return Field(text, N);
}

// Sets nothing but the identification string and the resource id; tests that need a size or a flag
// set it afterwards. The copy checks no length and writes no terminator, so id must be shorter
// than the field.
lw::SLWDeviceInfo Info(const std::u16string& id, int32_t resId) {
  lw::SLWDeviceInfo info;
  std::copy(id.begin(), id.end(), info.uidStr);
  info.resID = resId;
  return info;
}

// The device lists as the OS-information agent writes them into "DEVINFO_OUT".
class DeviceLists : public ::testing::Test {
 protected:
  // Fills dataSet in the order the later steps rely on: adapters, monitor records, identification
  // list, then the resolution that links monitors to outputs. A failed ASSERT leaves only this
  // helper, not the calling test, so tests that go on to dereference adapter entries wrap the call
  // in ASSERT_NO_FATAL_FAILURE.
  void Publish(const DisplaySnapshot& snapshot) {
    dataSet.adapters.Clear();
    ASSERT_EQ(dataSet.WriteChannel(kChannelOutDevice, nullptr, nullptr), 1);
    // Counts every device of the snapshot, detached ones too, so an adapter's index is its
    // position in the snapshot and not its position among the attached outputs.
    int32_t index = 0;
    for (const DisplayDevice& device : snapshot.devices) {
      lw::SLWOutDevice record;
      ASSERT_TRUE(lw::FillOutDevice(snapshot, device, index, &record));
      SLWOutDeviceAccess access{index++, &record};
      ASSERT_EQ(dataSet.WriteChannel(kChannelOutDevice, &access, nullptr), 1);
    }
    ASSERT_EQ(dataSet.WriteChannel(kChannelMonitorRecord, nullptr, nullptr), 1);
    for (const DisplayDevice& device : snapshot.devices) {
      // A detached device has its adapter record from the loop above but gets no monitor record.
      // The test without any monitor builds on exactly this state.
      if (!device.attached) continue;
      lw::SLWMonitorModeRecord record;
      lw::FillMonitorRecord(snapshot, device, &record);
      ASSERT_EQ(dataSet.WriteChannel(kChannelMonitorRecord, &record, nullptr), 1);
    }
    ASSERT_EQ(lw::ReadMonitorIdentification(snapshot, &dataSet.registryMonitors), 1);
    // Has to come last, since it marks entries inside the adapters using the identification list
    // read just before. Tests that alter monitor flags afterwards must call it again before Build.
    lw::ResolveMonitorsToOutputs(&dataSet.adapters, &dataSet.registryMonitors);
  }
  // Works on whatever Publish and AddSplit have left in the fixture, so both must run first. A
  // frontendMonitor of 0 means that the front end shows on no known monitor.
  int Build(SLWDisplayResourceList* list, int32_t* layout, int32_t frontendMonitor = 0) {
    return BuildDisplayDefinitions(dataSet.adapters, &dataSet.registryMonitors, splits,
                                   frontendMonitor, list, layout);
  }
  // The two counts are numbers of cuts, not of cells: horizontal 1 with vertical 0 gives two
  // columns and one row. The adapter is named by its index in the snapshot, starting at 0.
  void AddSplit(int32_t adapter, int32_t horizontal, int32_t vertical) {
    lw::SLWDisplaySplit split;
    split.iAdapter = adapter;
    split.qHorizontal = horizontal;
    split.qVertical = vertical;
    splits.PushBack(split);
  }
  // Collects the nodes in list order for access by index. The pointers refer to the list's own
  // nodes, so the list must outlive the vector, and nodes added later are not in it.
  static std::vector<SLWOutputWindowDef*> Nodes(const SLWDisplayResourceList& list) {
    std::vector<SLWOutputWindowDef*> nodes;
    for (SLWOutputWindowDef* n = list.head; n != nullptr; n = n->next) nodes.push_back(n);
    return nodes;
  }

  CLWDS_OutDevices dataSet;
  // Stays empty unless a test calls AddSplit, in which case Build cuts no display.
  lw::DisplaySplitArray splits;
};

// The first two monitors share hardware id and text and differ only in their instance number, so
// the index in the name and the last part of the identification string must tell them apart. The
// third has no text of its own and shows the fallbacks.
TEST_F(DeviceLists, ThreeMonitorsBecomeThreeNamedDisplaysOfSeveralLayout) {
  Publish(Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left"),
                    Device(2, 1920, 1920, 1200, "ABC1234", 1, "Wall Left"),
                    Device(3, 3840, 1920, 1200, "Default_Monitor", 0, "")}));
  SLWDisplayResourceList list;
  int32_t layout = -1;
  ASSERT_EQ(Build(&list, &layout), 1);
  EXPECT_EQ(layout, kDisplayLayoutSeveral);
  const auto nodes = Nodes(list);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(Field(nodes[0]->descStr), u"D1 Wall Left (ABC1234)");
  EXPECT_EQ(Field(nodes[1]->descStr), u"D2 Wall Left (ABC1234)");
  // No EDID: no monitor text, and the base name is the device's name.
  EXPECT_EQ(Field(nodes[2]->descStr), u"D3  (Default_Monitor)");
  EXPECT_EQ(Field(nodes[2]->orgDescStr), u"\\\\.\\DISPLAY3");
  EXPECT_EQ(Field(nodes[0]->uidStr), lwos::display::MonitorDeviceId("ABC1234", 0));
  EXPECT_EQ(Field(nodes[1]->uidStr), lwos::display::MonitorDeviceId("ABC1234", 1));
  // The sum checks that one flag is set without fixing which display carries it.
  EXPECT_EQ(nodes[0]->extWord3 + nodes[1]->extWord3 + nodes[2]->extWord3, 1)
      << "exactly one display is off the front end";
  // The second monitor starts where the first one ends, at 0 + 1920, so a position taken from the
  // wrong monitor record would show here as 0 or 3840.
  EXPECT_EQ(nodes[1]->rDimX, 1920);
  EXPECT_EQ(nodes[1]->rMonW, 1920);
  EXPECT_EQ(nodes[0]->extWord2, 1);
  EXPECT_EQ(nodes[1]->iSysEnum, 1);
  EXPECT_EQ(nodes[2]->tDevClass, 2) << "not in the identification list: the record's class";
  EXPECT_EQ(nodes[0]->tDevClass, 0);
  EXPECT_EQ(nodes[0]->Mode().dmPelsWidth, 1920u);
  EXPECT_EQ(nodes[0]->Mode().dmDisplayFrequency, 60u);
  // Converted for channel 16: primary flag, bits and refresh from the mode.
  lw::SLWDeviceInfo info;
  nodes[0]->ToDeviceInfo(&info);
  EXPECT_EQ(info.bitsPerPixel, 32u);
  EXPECT_EQ(info.refreshRate, 60u);
  EXPECT_EQ(info.iWord0, 1) << "the monitor handle";
}

// Follows the names both ways: from the custom resources into the definitions, then from the
// converted definitions back into the resources. Entries of three sorts are prepared, a present
// display, a vanished display and an input device, because the update must treat each differently.
TEST_F(DeviceLists, CustomNamesNameTheirDisplaysAndTheResourcesFollowTheDisplays) {
  Publish(Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left"),
                    Device(2, 1920, 1920, 1200, "ABC1234", 1, "Wall Left")}));
  SLWDisplayResourceList list;
  int32_t layout = -1;
  ASSERT_EQ(Build(&list, &layout), 1);
  const auto nodes = Nodes(list);
  ASSERT_EQ(nodes.size(), 2u);
  // The front end named the second display; a gone display and an input keep their entries.
  SLWCustomResourceList resources;
  lw::SLWDeviceInfo second;
  nodes[1]->ToDeviceInfo(&second);
  ASSERT_EQ(resources.AddDevice(nullptr, second, kCustomKindDisplay), 1);
  const std::u16string stage = u"Stage";
  // The whole field is cleared first because the copy below writes five characters and no
  // terminator; the rest of a longer earlier description would otherwise show behind "Stage".
  std::fill(std::begin(resources.vEntries.data[0].strDesc),
            std::end(resources.vEntries.data[0].strDesc), u'\0');
  std::copy(stage.begin(), stage.end(), resources.vEntries.data[0].strDesc);
  // The flag is what makes the text count as a name given by the front end. Without it
  // ApplyCustomDisplayNames would pass over the entry and the display would keep its generated
  // name.
  resources.vEntries.data[0].fParam |= kCustomResourceName;
  ASSERT_EQ(resources.AddDevice(nullptr, Info(u"MONITOR\\GONE\\0", 7), kCustomKindDisplay), 1);
  ASSERT_EQ(resources.AddDevice(nullptr, Info(u"USB\\CAM\\0", 3), kCustomKindInput), 1);
  // All entries start active, so the 0 found later on the vanished display can only come from the
  // update, and the 1 on the input shows that the update left it alone.
  for (int32_t i = 0; i < resources.vEntries.count; ++i) resources.vEntries.data[i].bActive = 1;

  ApplyCustomDisplayNames(resources, &list);
  EXPECT_EQ(Field(nodes[0]->descStr), u"D1 Wall Left (ABC1234)") << "no name given";
  EXPECT_EQ(Field(nodes[1]->descStr), u"Stage");

  SLWDeviceInfoArray displays;
  displays.Init();
  // Converted after the names were applied, so the second record already carries "Stage" when it
  // reaches the update.
  for (const SLWOutputWindowDef* node : nodes) {
    lw::SLWDeviceInfo info;
    node->ToDeviceInfo(&info);
    ASSERT_EQ(displays.PushBack(info), 1);
  }
  ASSERT_TRUE(UpdateCustomDisplayResources(&resources, displays));
  // Three entries were there: the second display, the vanished one and the input. The second
  // display is found again by its identification string and not duplicated, so just the first is
  // new: 3 + 1 = 4.
  ASSERT_EQ(resources.vEntries.count, 4) << "the first display was added";
  int32_t index = -1;
  ASSERT_EQ(resources.FindByUidStr(&index, nodes[1]->uidStr, kCustomKindDisplay), 1);
  EXPECT_EQ(Field(resources.vEntries.data[index].strDesc), u"Stage") << "a given name stays";
  EXPECT_EQ(resources.vEntries.data[index].bInUse, 1);
  ASSERT_EQ(resources.FindByUidStr(&index, nodes[0]->uidStr, kCustomKindDisplay), 1);
  EXPECT_EQ(resources.vEntries.data[index].bInUse, 1);
  ASSERT_EQ(resources.FindByUidStr(&index, u"MONITOR\\GONE\\0", kCustomKindDisplay), 1);
  EXPECT_EQ(resources.vEntries.data[index].bActive, 0) << "a display no longer there";
  ASSERT_EQ(resources.FindByUidStr(&index, u"USB\\CAM\\0", kCustomKindInput), 1);
  EXPECT_EQ(resources.vEntries.data[index].bActive, 1) << "inputs are not the displays' business";
  displays.Reserve(0, false);
}

TEST_F(DeviceLists, OneMonitorIsLayoutOneAndOffTheFrontEndEvenWhenShownThere) {
  Publish(Snapshot({Device(1, 0, 1920, 1080, "ABC1234", 0, "Dome", 0)}));
  SLWDisplayResourceList list;
  int32_t layout = -1;
  // Handle 1 belongs to the first monitor, so here the front end stands on the only display there
  // is. The display is still flagged as off the front end, since no other could take that role.
  ASSERT_EQ(Build(&list, &layout, /*frontendMonitor=*/1), 1);
  EXPECT_EQ(layout, kDisplayLayoutOne);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.head->extWord3, 1);
  EXPECT_EQ(list.head->tDevClass, 1) << "a monitor that reports no size";
  EXPECT_EQ(Field(list.head->orgDescStr), u"Dome") << "the base name is the model name";
}

// Having no display is a valid outcome, not an error: the build returns 1 with an empty list. The
// layout starts at -1, so the undetermined code must have been written by the call.
TEST_F(DeviceLists, NoMonitorPublishesAnEmptyListOfUndeterminedLayout) {
  DisplayDevice detached = Device(1, 0, 1920, 1080, "ABC1234", 0, "Off");
  detached.attached = false;
  Publish(Snapshot({detached}));
  SLWDisplayResourceList list;
  int32_t layout = -1;
  ASSERT_EQ(Build(&list, &layout), 1);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(layout, kDisplayLayoutUndetermined);
}

// Two outputs name the same monitor at the same place, the second one detached; the third is
// attached on its own. The flags are then changed by hand to make the first output depend on its
// sibling and to turn the third into a mirror.
TEST_F(DeviceLists, ASiblingOutputsMonitorMovesOverAndMirrorsTakeNoPart) {
  DisplayDevice shown = Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left");
  DisplayDevice sibling = Device(2, 0, 1920, 1200, "ABC1234", 0, "Wall Left");
  sibling.attached = false;
  DisplayDevice mirror = Device(3, 1920, 1920, 1200, "XYZ00FF", 0, "Mirror");
  ASSERT_NO_FATAL_FAILURE(Publish(Snapshot({shown, sibling, mirror})));
  // The monitor is active at the sibling only; the third output is a mirroring driver's.
  lw::SLWOutDevice* first = dataSet.adapters.GetAt(0);
  lw::SLWOutDevice* second = dataSet.adapters.GetAt(1);
  lw::SLWOutDevice* third = dataSet.adapters.GetAt(2);
  first->monitorDevices.data[0].desc.StateFlags &= ~lw::kDisplayDeviceActive;
  second->monitorDevices.data[0].desc.StateFlags |= lw::kDisplayDeviceActive;
  third->device.StateFlags |= lw::kDisplayDeviceMirroring;
  // Publish has already resolved the lists once with the unchanged flags. This second run must
  // replace those marks, including the one on the third output, which was an ordinary attached
  // output the first time.
  lw::ResolveMonitorsToOutputs(&dataSet.adapters, &dataSet.registryMonitors);
  // The value 2 tells an output that took its monitor over from a sibling from one that shows its
  // own, which has 1 as in the test of shared monitors.
  EXPECT_EQ(first->bSelected, 2);
  EXPECT_EQ(first->qSelectedMonitors, 1);
  EXPECT_EQ(first->qActiveMonitors, 1);
  EXPECT_EQ(first->monitorDevices.data[0].iState, 1);
  // The monitor is moved, not copied: the sibling loses both its count and the active flag, so the
  // same monitor cannot be listed a second time through it.
  EXPECT_EQ(second->qActiveMonitors, 0);
  EXPECT_EQ((second->monitorDevices.data[0].desc.StateFlags & lw::kDisplayDeviceActive), 0u);
  EXPECT_EQ(third->bSelected, 0);
  EXPECT_EQ(third->monitorDevices.data[0].iState, 0) << "a mirror marks no monitor";
  SLWDisplayResourceList list;
  int32_t layout = -1;
  ASSERT_EQ(Build(&list, &layout), 1);
  ASSERT_EQ(list.Count(), 1);
  // The one remaining display is 1920 by 1200, wider than high, which selects the wide code and
  // not the tall one. The takeover also keeps it from being reported as plain layout one.
  EXPECT_EQ(layout, kDisplayLayoutSiblingWide);
}

// Five definitions run through the matching steps with the size check on, then four of them again
// with it off. The second run works on the same array, so it also has to replace the results of
// the first.
TEST_F(DeviceLists, AdapterDefinitionsResolveByIdHardwareIdOrModelName) {
  Publish(Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left"),
                    Device(2, 1920, 1280, 1024, "XYZ00FF", 0, "Dome")}));
  lw::DisplayAdapterDefArray definitions;
  definitions.Init();
  struct Wanted {
    std::u16string id;
    int32_t width, height;
    int32_t adapter;  // expected, with the size check
  };
  const Wanted wanted[] = {
      {lwos::display::MonitorDeviceId("ABC1234", 0), 1920, 1200, 0},
      // Another instance of the hardware id: found by its middle part.
      {u"MONITOR\\XYZ00FF\\{other}\\0007", 1280, 1024, 1},
      // Of the wrong size, or naming nothing.
      {lwos::display::MonitorDeviceId("ABC1234", 0), 800, 600, -1},
      {u"MONITOR\\NONE000\\x", 1920, 1200, -1},
      {u"", 1920, 1200, -1},
  };
  // The pointer from AddNew is used only within its own pass, as a later addition may move the
  // array's storage. Elements 2 and 3 of the expected area hold width and height, which is what
  // the size check compares.
  for (const Wanted& w : wanted) {
    lw::SLWDisplayAdapterDef* d = definitions.AddNew();
    ASSERT_NE(d, nullptr);
    std::copy(w.id.begin(), w.id.end(), d->szDevicePath);
    d->expectedArea[2] = w.width;
    d->expectedArea[3] = w.height;
  }
  // The result is 1 as soon as one definition resolves, here with three of five left at -1, so a
  // caller has to look at each iOsDisplay.
  ASSERT_EQ(ResolveDisplayAdapterDefs(&definitions, 1, dataSet.adapters, &dataSet.registryMonitors),
            1);
  for (int32_t i = 0; i < definitions.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(definitions.data[i].iOsDisplay, wanted[i].adapter);
  }
  // The definition named another instance of XYZ00FF; the entry stored with it is that of the
  // monitor really found, so later look-ups rebuild strings from the present display.
  EXPECT_EQ(Field(definitions.data[1].device.desc.DeviceID),
            lwos::display::MonitorDeviceId("XYZ00FF", 0));
  EXPECT_EQ(definitions.data[1].monitor.monitor.rcMonitor[0], 1920);
  // Without the size check the third resolves too; a model name stands for its monitors.
  const std::u16string byName = u"MONITOR\\Dome\\x";
  // The old text has 17 characters and the new one 14, so without clearing the field it would read
  // "MONITOR\Dome\x0\x". "Dome" is a model name and no hardware id, so a match on the middle part
  // fails and the identification list has to supply it.
  std::fill(std::begin(definitions.data[3].szDevicePath),
            std::end(definitions.data[3].szDevicePath), u'\0');
  std::copy(byName.begin(), byName.end(), definitions.data[3].szDevicePath);
  // Drops the last definition, the one with the empty text, from the second run.
  definitions.count = 4;
  definitions.data[1].szDevicePath[0] = 0;  // leaves the second monitor free
  // With the size check off, the definition that expects 800 by 600 accepts the 1920 by 1200
  // monitor, so its index goes from -1 to 0.
  ASSERT_EQ(ResolveDisplayAdapterDefs(&definitions, 0, dataSet.adapters, &dataSet.registryMonitors),
            1);
  EXPECT_EQ(definitions.data[2].iOsDisplay, 0);
  EXPECT_EQ(definitions.data[3].iOsDisplay, 1) << "through the identification list";
  lw::DisplayAdapterDefArray none;
  none.Init();
  EXPECT_EQ(ResolveDisplayAdapterDefs(&none, 1, dataSet.adapters, &dataSet.registryMonitors), 0);
}

TEST_F(DeviceLists, OutputsSharingTheirMonitorsArePairedLastOutputFirstMonitor) {
  ASSERT_NO_FATAL_FAILURE(Publish(Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Left"),
                                            Device(2, 1920, 1920, 1200, "ABC1234", 1, "Right")})));
  lw::SLWOutDevice* first = dataSet.adapters.GetAt(0);
  lw::SLWOutDevice* second = dataSet.adapters.GetAt(1);
  // Each output lists both monitors, active: a driver that reports its outputs' monitors twice.
  const lw::OSDisplayDevice x = first->monitorDevices.data[0];
  const lw::OSDisplayDevice y = second->monitorDevices.data[0];
  // After the two additions the first output lists x, y and the second lists y, x. The same
  // monitor thus sits at a different index in each, which is why the checks below look at entry 1
  // on both outputs.
  ASSERT_EQ(first->monitorDevices.PushBack(y), 1);
  ASSERT_EQ(second->monitorDevices.PushBack(x), 1);
  lw::ResolveMonitorsToOutputs(&dataSet.adapters, &dataSet.registryMonitors);
  // Active monitors are counted as listed, so both are counted although the output ends up showing
  // one of them.
  EXPECT_EQ(first->qActiveMonitors, 2);
  // The last output of the set takes the first monitor, the first output the second.
  EXPECT_EQ(second->monitorDevices.data[1].iState, 1)
      << "the second output shows the first monitor";
  EXPECT_EQ(second->monitorDevices.data[0].iState, 0);
  EXPECT_EQ(first->monitorDevices.data[1].iState, 1) << "the first output shows the second monitor";
  EXPECT_EQ(first->monitorDevices.data[0].iState, 0);
  EXPECT_EQ(first->bSelected, 1);
  EXPECT_EQ(second->bSelected, 1);
  std::vector<SLWOutputWindowDef*> nodes;
  SLWDisplayResourceList list;
  int32_t layout = -1;
  ASSERT_EQ(Build(&list, &layout), 1);
  nodes = Nodes(list);
  ASSERT_EQ(nodes.size(), 2u);
  // The definitions follow the order of the outputs, not that of the monitors, so the crossed
  // pairing shows as swapped identification strings.
  EXPECT_EQ(Field(nodes[0]->uidStr), lwos::display::MonitorDeviceId("ABC1234", 1));
  EXPECT_EQ(Field(nodes[1]->uidStr), lwos::display::MonitorDeviceId("ABC1234", 0));
}

// One cut across the first display gives 1 + 1 = 2 columns of 1920 / 2 = 960 pixels and 0 + 1 = 1
// row. The second display has no split and must follow the cells unchanged, with its index still
// giving D2.
TEST_F(DeviceLists, OptionSplitGivesCellsWithTheirOwnIdsAndNames) {
  Publish(Snapshot({Device(1, 0, 1920, 1200, "ABC1234", 0, "Wall Left"),
                    Device(2, 1920, 1920, 1200, "ABC1234", 1, "Wall Left")}));
  AddSplit(0, 1, 0);
  SLWDisplayResourceList list;
  int32_t layout = -1;
  ASSERT_EQ(Build(&list, &layout), 1);
  const auto nodes = Nodes(list);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(Field(nodes[0]->descStr), u"D1 Wall Left (ABC1234)  [ 0,0 ]");
  EXPECT_EQ(Field(nodes[1]->descStr), u"D1 Wall Left (ABC1234)  [ 0,1 ]");
  EXPECT_EQ(Field(nodes[1]->orgDescStr), Field(nodes[1]->descStr));
  EXPECT_EQ(Field(nodes[2]->descStr), u"D2 Wall Left (ABC1234)");
  const std::u16string base = u"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}";
  // The cell segment goes in before the last part of the string, row first and then column, so
  // "0x1" is row 0, column 1. The original instance number stays at the end.
  EXPECT_EQ(Field(nodes[0]->uidStr), base + u"\\SPLITWND_0x0_\\0000");
  EXPECT_EQ(Field(nodes[1]->uidStr), base + u"\\SPLITWND_0x1_\\0000");
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i]->rDimW, 960);
    EXPECT_EQ(nodes[i]->rMonW, 960);
    EXPECT_EQ(nodes[i]->rDimX, 960 * i);
    EXPECT_EQ(nodes[i]->splitColQ, 2);
    EXPECT_EQ(nodes[i]->splitRowQ, 1);
    EXPECT_EQ(nodes[i]->splitCol, i);
    // Each cell keeps the width of the whole display beside its own 960, so the uncut size can
    // still be read from any cell.
    EXPECT_EQ(nodes[i]->splitOrgDispW, 1920);
  }
  EXPECT_EQ(nodes[0]->extWord3, 1);
  EXPECT_EQ(nodes[1]->extWord3, 0) << "a cell is never off the front end by copy";
  EXPECT_EQ(layout, kDisplayLayoutSeveral);
}

// Builds a bare display node without any device list and hands it to the list; the returned
// pointer serves the caller for further settings. Both rectangles get the same size, and the index
// is 0 unless the caller changes it.
SLWOutputWindowDef* Display(SLWDisplayResourceList* list, int32_t width, int32_t height,
                            const std::u16string& id) {
  auto* d = new SLWOutputWindowDef();
  d->rDimW = d->rMonW = width;
  d->rDimH = d->rMonH = height;
  d->iSysEnum = 0;
  std::copy(id.begin(), id.end(), d->uidStr);
  const std::u16string name = u"D1 ";
  std::copy(name.begin(), name.end(), d->descStr);
  list->PushBack(d);
  return d;
}

TEST(DisplaySplits, CellSizesCountsAndRefusals) {
  // One split request with its outcome. The widths are those of one row, and the same row is
  // expected again for each of the rows; a refused split is written as a single cell of the full
  // size.
  struct Case {
    const char* what;
    int32_t width, height, horizontal, vertical;
    std::u16string id;
    int result;
    std::vector<int32_t> widths;  // of the cells of the first row
    int32_t rows;
  };
  const std::u16string id = u"MONITOR\\ABC1234\\{x}\\0000";
  // This has 8 + 240 + 5 = 253 characters. A cell segment such as "\SPLITWND_0x0_" adds 14 and
  // makes it 267, too long for the field, so the split is refused as a whole instead of cutting
  // the string short.
  const std::u16string longId = u"MONITOR\\" + std::u16string(240, u'A') + u"\\0000";
  // Pixels left over by the division go to the first cells: 1001 is 3 * 333 + 2, hence 334, 334,
  // 333. Cells are at least 64 pixels, so 1280 allows 20 columns instead of 40, and 640 by 128
  // allows 10 by 2. Cuts plus one for INT_MAX does not fit 32 bits, so the limit must hold without
  // that overflow.
  const Case cases[] = {
      {"1001 in three", 1001, 600, 2, 0, id, 1, {334, 334, 333}, 1},
      {"40 columns on 1280 become 20", 1280, 1024, 39, 0, id, 1, std::vector<int32_t>(20, 64), 1},
      {"rows too", 1920, 1080, 0, 1, id, 1, {1920}, 2},
      {"negative counts cut nothing", 1920, 1080, -5, -7, id, 0, {1920}, 1},
      {"huge counts: one cell per 64 pixels", 640, 128, INT_MAX, INT_MAX, id, 1,
       std::vector<int32_t>(10, 64), 2},
      {"no backslash", 1920, 1080, 1, 0, u"DISPLAY1", 0, {1920}, 1},
      {"ids that would not fit", 1920, 1080, 1, 0, longId, 0, {1920}, 1},
      {"no size", 0, 0, 1, 1, id, 0, {0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SLWDisplayResourceList list;
    SLWOutputWindowDef* d = Display(&list, c.width, c.height, c.id);
    // A neighbour with another index stands behind the display under test. It shows whether the
    // new cells are put in directly after their display or wrongly at the end of the list.
    Display(&list, 800, 600, u"MONITOR\\OTHER\\{x}\\0000")->iSysEnum = 1;
    lw::SLWDisplaySplit split;
    split.iAdapter = 0;
    split.qHorizontal = c.horizontal;
    split.qVertical = c.vertical;
    EXPECT_EQ(SplitDisplayDefinition(&list, d, split), c.result);
    // The list must hold all the cells plus the neighbour. For a refused split this is 1 * 1 + 1 =
    // 2, meaning that nothing was added.
    const int32_t cells = static_cast<int32_t>(c.widths.size()) * c.rows;
    ASSERT_EQ(list.Count(), cells + 1);
    SLWOutputWindowDef* n = list.head;
    int32_t x = 0;
    for (int32_t r = 0; r < c.rows; ++r) {
      x = 0;
      // The node pointer runs on through the rows without a restart while x goes back to 0 for
      // each, so the loop checks the row-major order as well as the gapless positions.
      for (size_t k = 0; k < c.widths.size(); ++k, n = n->next) {
        EXPECT_EQ(n->rDimW, c.widths[k]) << r << "," << k;
        EXPECT_EQ(n->rDimX, x);
        x += n->rDimW;
        if (c.result == 1) {
          EXPECT_EQ(n->splitRow, r);
          EXPECT_EQ(n->splitCol, static_cast<int32_t>(k));
        }
      }
    }
    if (c.result == 1) {
      EXPECT_EQ(x, c.width) << "the cells cover the display";
    }
    EXPECT_EQ(Field(list.tail->uidStr), u"MONITOR\\OTHER\\{x}\\0000") << "the next display";
    // A refusal must leave the definition as it was; a cell label or segment written before the
    // request was turned down would show here.
    if (c.result != 1) {
      EXPECT_EQ(Field(d->uidStr), c.id);
      EXPECT_EQ(Field(d->descStr), u"D1 ");
    }
  }
}

// The parts of the name are independent: a negative index drops the "D" part, a null text leaves
// just the two spaces around it, and an empty or absent middle part of the device id drops the
// parentheses.
TEST(DisplayNames, FromIndexMonitorTextAndDeviceId) {
  struct Case {
    int32_t index;
    const char* text;
    const char16_t* id;
    std::u16string name;
  };
  // Exactly 72 characters and no terminator, "ABC" 24 times, so the text fills its field. Reading
  // on to a zero would run past the array.
  const char unterminated[72] = {
      'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C',
      'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C',
      'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C',
      'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C', 'A', 'B', 'C'};
  std::u16string abc72;
  for (int i = 0; i < 24; ++i) abc72 += u"ABC";
  const Case cases[] = {
      {1, "Wall Left", u"MONITOR\\ABC1234\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000",
       u"D2 Wall Left (ABC1234)"},
      {0, nullptr, u"MONITOR\\ABC1234\\x", u"D1  (ABC1234)"},
      {-1, "Solo", nullptr, u"Solo"},
      {2, "X", u"MONITOR\\\\x", u"D3 X"},
      {0, "Y", u"NOBACKSLASH", u"D1 Y"},
      {0, unterminated, u"A\\B\\C", u"D1 " + abc72 + u" (B)"},
  };
  for (const Case& c : cases) {
    char16_t target[kResourceNameLength];
    // Filled with a visible character so that a missing terminator cannot go unnoticed: Field
    // would then return the name with a tail of '#'.
    std::fill(std::begin(target), std::end(target), u'#');
    MakeDisplayName(c.index, c.text, target, c.id);
    EXPECT_EQ(Field(target), c.name);
  }
  // A monitor text is read no further than its 72 bytes.
  const std::string longText(300, 'x');
  char16_t target[kResourceNameLength];
  MakeDisplayName(0, longText.c_str(), target, nullptr);
  // The prefix "D1 " has 3 characters and 72 of the 300 are taken, 75 in all. The field of 128
  // would have had room for more, so the limit comes from the monitor text and not from the
  // target.
  EXPECT_EQ(Field(target).size(), 3u + lw::kDisplayNameLength);
  EXPECT_EQ(target[kResourceNameLength - 1], 0);
}

TEST(DisplayLookup, ExactInexactAndPlaceholders) {
  SLWDeviceInfoArray list;
  list.Init();
  const std::u16string a = u"MONITOR\\ABC1234\\{g}\\0000";
  const std::u16string b = u"MONITOR\\XYZ00FF\\{g}\\0000";
  // The order of insertion fixes the indices expected below: 0 and 1 are real displays, 2 is the
  // placeholder, and the entries added later become 3 and 4.
  list.PushBack(Info(a, 0));
  list.PushBack(Info(b, 1));
  list.PushBack(Info(u"MONITOR\\XYZ00FF\\{g}\\0009", kPlaceholderResourceFirst));
  // The starting values differ from the results of a hit and from the 0, 0 and -1 of a miss, so an
  // output that was left unwritten would be noticed.
  int32_t exact = -1, count = -1, index = -2;
  EXPECT_EQ(FindDisplayByIdString(&exact, &count, &index, &list, b.c_str(), nullptr), 1);
  EXPECT_EQ(exact, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(index, 1);
  // Another final part: the one display of that prefix, inexact; the placeholder is no candidate.
  EXPECT_EQ(
      FindDisplayByIdString(&exact, &count, &index, &list, u"MONITOR\\XYZ00FF\\{g}\\0003", nullptr),
      1);
  EXPECT_EQ(exact, 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(index, 1);
  // A second display with the same prefix raises the count to 2, while the index stays on the
  // first candidate. A count above 1 tells the caller that the choice was ambiguous.
  list.PushBack(Info(u"MONITOR\\XYZ00FF\\{g}\\0001", 2));
  EXPECT_EQ(
      FindDisplayByIdString(&exact, &count, &index, &list, u"MONITOR\\XYZ00FF\\{g}\\0003", nullptr),
      1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(index, 1);
  // Four ways to miss: an empty string, one without a backslash, one with nothing before its only
  // backslash, and a prefix no display has. The outputs must be reset each time, as they still
  // hold the values of the last hit.
  for (const char16_t* missing : {u"", u"NOBACKSLASH", u"\\lead", u"OTHER\\{g}\\0000"}) {
    EXPECT_EQ(FindDisplayByIdString(&exact, &count, &index, &list, missing, nullptr), 0)
        << Field(missing, 260).size();
    EXPECT_EQ(exact, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, -1);
  }
  // A text of 260 characters without terminator is read no further than its field.
  std::u16string full(260, u'Q');
  EXPECT_EQ(FindDisplayByIdString(&exact, &count, &index, &list, full.c_str(), nullptr), 0);

  // With adapter definitions: the split segment is taken out, the string rebuilt from the
  // monitor the definition resolved to.
  lw::DisplayAdapterDefArray definitions;
  definitions.Init();
  lw::SLWDisplayAdapterDef* definition = definitions.AddNew();
  ASSERT_NE(definition, nullptr);
  const std::u16string stored = u"MONITOR\\OLD0001\\{g}\\0000";
  std::copy(stored.begin(), stored.end(), definition->szDevicePath);
  // A definition counts as resolved when this index is not negative. Set by hand together with the
  // device id, it takes the place of a run of ResolveDisplayAdapterDefs.
  definition->iOsDisplay = 0;
  std::copy(a.begin(), a.end(), definition->device.desc.DeviceID);
  list.PushBack(Info(u"MONITOR\\ABC1234\\{g}\\SPLITWND_0x1_\\0000", 3));
  // Without "SPLITWND_0x1_" the string equals the stored text, which leads to the monitor ABC1234.
  // Its id with the segment put back is "MONITOR\ABC1234\{g}\SPLITWND_0x1_\0000", the entry at
  // index 4.
  EXPECT_EQ(FindDisplayByIdString(&exact, &count, &index, &list,
                                  u"MONITOR\\OLD0001\\{g}\\SPLITWND_0x1_\\0000", &definitions),
            1);
  EXPECT_EQ(exact, 0) << "rebuilt from another monitor";
  EXPECT_EQ(index, 4);
  // The stored text still matches, but an unresolved definition has no monitor to rebuild the
  // string from, so the look-up misses.
  definition->iOsDisplay = -1;
  EXPECT_EQ(FindDisplayByIdString(&exact, &count, &index, &list, stored.c_str(), &definitions), 0);
  EXPECT_EQ(FindDisplayByIdString(&exact, &count, &index, &list, u"ONE\\BACKSLASH", &definitions),
            0);
}

TEST(DisplayLookup, DescriptionsAndTheOffFrontEndFlagDoNotCountAsChange) {
  SLWDeviceInfoArray before;
  SLWDeviceInfoArray after;
  before.Init();
  after.Init();
  lw::SLWDeviceInfo a = Info(u"A\\B\\C", 0);
  lw::SLWDeviceInfo b = Info(u"A\\B\\D", 1);
  before.PushBack(a);
  before.PushBack(b);
  // Added in reverse, so the comparison has to pair the records by their identification and not by
  // position. From here on, entry 0 of after is b and entry 1 is a.
  after.PushBack(b);
  after.PushBack(a);
  after.data[0].descStr[0] = u'Z';
  after.data[1].bOffFrontend = 1;
  EXPECT_TRUE(SameDisplayResources(before, after));
  after.data[1].rDimW = 1280;
  EXPECT_FALSE(SameDisplayResources(before, after));
  // Leaves only b, which differs from its counterpart in nothing but the description. The result
  // must therefore come from the different number of displays.
  after.count = 1;
  EXPECT_FALSE(SameDisplayResources(before, after));
}

// Runs against a created and started data set, because RemoveStaleCalibrations takes the lock on
// it and tells the subscribers. One agent both writes the entries and removes them.
class StaleCalibrations : public testing::DataSetTest {
 protected:
  std::unique_ptr<testing::TestAgent> owner = MakeAgent("IDLE");
  CLWDS_AbstractResources calibrations;

  void SetUp() override {
    CLWDataSetCreateParam param;
    FillDataSetParam(&param, owner.get(), kDataSetNameAbstractResources);
    ASSERT_EQ(calibrations.Create(&param), 1) << "error " << param.error;
    ASSERT_EQ(calibrations.Start(nullptr), 1);
  }
  void TearDown() override { calibrations.Halt(1000); }
  // Adds one calibration whose image has the given size, the size its geometric correction was
  // made for. A correction of 0 means none, so the size then does not matter. The default kind and
  // compound id describe a calibration of a single display.
  void Add(const std::u16string& display, int32_t resource, int32_t correction, int32_t width,
           int32_t height, uint32_t kind = 0, int32_t compound = -1) {
    lw::SLWCalibData record;
    const std::u16string name = u"calibration " + display;
    std::copy(name.begin(), name.end(), record.name);
    std::copy(display.begin(), display.end(), record.PrjInfo.uidStr);
    record.PrjInfo.resID = resource;
    record.MethDesc.tCorrGeom = correction;
    record.MethDesc.tCorrColor = 2;
    record.MethDesc.fExtCorrColor = 1;
    record.MethDesc.fExtCalib = kind;
    record.compoundID = compound;
    lw::SLWImageDesc desc;
    ASSERT_EQ(lw::SLWImageDesc::Set(&desc, "map", width, height, 2, 1, 77, 0, 0), 1);
    ASSERT_EQ(lw::SLWImage::Create(&record.PrjBmp, &desc, 1), 1);
    record.ScatterCalib.PushBack(new lw::SLWCalibDisplayNode());
    // WriteLocked needs the lock already held by the same agent. It has to be released again
    // before the test goes on, since RemoveStaleCalibrations takes it exclusively for itself.
    ASSERT_EQ(calibrations.Lock(true, owner.get(), 1000), 1);
    // An EXPECT and not an ASSERT, so that the function goes on to the unlock below even when the
    // write fails.
    EXPECT_GE(calibrations.WriteLocked(owner.get(), kChannelCalibEntry, &record), 0);
    CLWDataSet::UnlockAndNotify(owner.get(), &calibrations, nullptr, false);
  }
  // Returns the names in list order, so a comparison also shows that removing entries keeps the
  // order of the rest.
  std::vector<std::u16string> Left() {
    std::vector<std::u16string> names;
    for (const lw::SLWCalibData* n = calibrations.calibs.head; n != nullptr; n = n->next) {
      names.push_back(Field(n->name));
    }
    return names;
  }
};

// Each display is 1280 by 1024. Entry 0000 was made for 1920 by 1080 and goes, 0001 fits and
// stays, 0002 has no geometric correction and stays at 640 by 480, and 0009 has no display and
// goes. The compound stays although its name matches no display and its size is 10 by 10.
TEST_F(StaleCalibrations, ResizedOrVanishedDisplaysLoseTheirCalibrationsCompoundsStay) {
  Add(u"A\\B\\0000", 0, 1, 1920, 1080);
  Add(u"A\\B\\0001", 1, 1, 1280, 1024);
  Add(u"A\\B\\0002", 2, 0, 640, 480);    // no geometric correction: any size
  Add(u"A\\B\\0009", 9, 1, 1920, 1080);  // its display is gone
  Add(u"compound", 7, 1, 10, 10, lw::kExtCalibDisplayCompound | lw::kExtCalibCompleteCompound, 1);
  ASSERT_EQ(calibrations.calibs.count, 5);
  SLWDeviceInfoArray displays;
  displays.Init();
  for (int32_t i = 0; i < 3; ++i) {
    lw::SLWDeviceInfo d =
        Info(u"A\\B\\000" + std::u16string(1, static_cast<char16_t>(u'0' + i)), i);
    d.rDimW = 1280;
    d.rDimH = 1024;
    displays.PushBack(d);
  }
  EXPECT_EQ(RemoveStaleCalibrations(&calibrations, owner.get(), 1000, displays), 1);
  EXPECT_EQ(Left(),
            (std::vector<std::u16string>{u"calibration A\\B\\0001", u"calibration A\\B\\0002",
                                         u"calibration compound"}));
  EXPECT_EQ(RemoveStaleCalibrations(&calibrations, owner.get(), 1000, displays), 0)
      << "nothing left to remove";
  // An empty list is a case of its own: the entry without correction and the compound, both kept
  // twice above, are removed as well.
  displays.count = 0;
  EXPECT_EQ(RemoveStaleCalibrations(&calibrations, owner.get(), 1000, displays), 1);
  EXPECT_TRUE(Left().empty()) << "without displays every calibration goes";
}

// The ids run from 0x7FFFFF00 to 0x7FFFFFFF, 256 values, after which the first is handed out
// again. A failed request writes -1, so the caller is not left with an old id that looks usable.
TEST(PlaceholderIds, StartAtTheFirstAndWrapAfterTheLast) {
  lw::SLWFrontendObject frontend;
  int32_t id = 0;
  frontend.initialised = 0;
  EXPECT_EQ(frontend.NewPlaceholderResourceId(&id, 100), -2) << "not initialised";
  EXPECT_EQ(id, -1);
  frontend.initialised = 1;
  ASSERT_EQ(frontend.NewPlaceholderResourceId(&id, 100), 1);
  EXPECT_EQ(id, 0x7FFFFF00);
  ASSERT_EQ(frontend.NewPlaceholderResourceId(&id, 100), 1);
  EXPECT_EQ(id, 0x7FFFFF01);
  // The word holds the next id to give, so this jumps straight to the last one. Adding 1 to it
  // would overflow a signed 32-bit number, which is why the following request must go back to the
  // first id.
  frontend.stateWords.qLimit = 0x7FFFFFFF;
  ASSERT_EQ(frontend.NewPlaceholderResourceId(&id, 100), 1);
  EXPECT_EQ(id, 0x7FFFFFFF);
  ASSERT_EQ(frontend.NewPlaceholderResourceId(&id, 100), 1);
  EXPECT_EQ(id, 0x7FFFFF00);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
