/*
 * Drives the root scheduler through its data sets and messages, and checks what it makes of
 * capture devices and of names the user has given. The fixture writes input as a data set's owner
 * or as the tester would, posts a message to the scheduler under test, waits on Barrier until it
 * has been handled, and then reads the results back under a lock. One test follows devices into
 * the resource list and the custom list. The other follows custom names out to resources,
 * calibration records and a named agent. A second scheduler, peer, records which notices are sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_test_support.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/data_sets/idle_mailbox.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/registry_test_support.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/idle_scheduler_test_support.h"
#include "core/api/requests/manage_idle_agent.h"
#include "core/calibset_xml/fixed_text_test_support.h"
#include "core/imaging/records/abstract_resources.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::testing::SetText;
using registry_testing::kWait;
using testing_support::TestAgent;

// With the stand-in content board, and a second scheduler beside the root scheduler.
class DeviceResourcesTest : public RootSchedulerTest {
 protected:
  // Null until StartGuiService has run; GuiResources dereferences it, so a test has to start the
  // service first.
  CLWDS_GUIService* gui = nullptr;
  TestAgent* peer = nullptr;

  // The constructor runs before the base class's SetUp, so the flag is already in place when the
  // set-up begins.
  DeviceResourcesTest() { withOutputDataSets = false; }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RootSchedulerTest::SetUp());
    peer = AddScheduler("SA_PEER", 22);
  }

  // The GUI service's data set, once the service has published, with these resources.
  void StartGuiService(const SLWCustomResourceList& resources) {
    gui = dynamic_cast<CLWDS_GUIService*>(Find("SA_GUIService"));
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(idle->pGuiService, nullptr);
    // The list is written only after the service has worked through its messages; otherwise its
    // own first publication could land on top of the entries planted here.
    Barrier(idle->pGuiService);
    ASSERT_EQ(gui->Lock(true, tester.get(), kWait), 1);
    gui->WriteLocked(tester.get(), kChannelCustomResources, &resources);
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  }
  void GuiResources(SLWCustomResourceList* list) {
    EXPECT_EQ(gui->Lock(false, tester.get(), kWait), 1);
    gui->ReadLocked(tester.get(), kChannelCustomResources, list);
    CLWDataSet::UnlockAndNotify(tester.get(), gui, nullptr, false);
  }

  // Capture devices into "DEVINFO_IN" as its owner writes them.
  void PlantDevices(std::initializer_list<std::pair<std::u16string, std::string>> devices) {
    auto* in = dynamic_cast<CLWDS_InDevices*>(Find(kDataSetNameInDevices));
    ASSERT_NE(in, nullptr);
    ASSERT_EQ(in->Lock(true, in->pOwner, kWait), 1);
    // A null payload empties the channel before the new entries go in. That is why
    // PlantDevices({}) stands for every device having been unplugged.
    in->WriteLocked(in->pOwner, kChannelInDevice, nullptr);
    int32_t index = 0;
    for (const auto& [path, name] : devices) {
      lw::SLWCameraDeviceDesc device;
      SetText(device.path, path);
      device.index = index;
      device.deviceClass = 2;
      device.bus = 2;
      device.kind = 1;
      // std::string::copy writes no terminator, so the last byte of the field is left out of the
      // copy to end the name.
      name.copy(device.name, sizeof(device.name) - 1);
      lw::SLWCaptureMode* mode = device.modes.AddNew();
      ASSERT_NE(mode, nullptr);
      // The mode number follows the position: the first device gets 7 and the second 8, so a test
      // can tell from a mode which device it came from.
      mode->iDevMode = 7 + index;
      mode->bSupported = 1;
      // The index is raised only here, after the description and the mode have used its old value.
      SLWCameraDeviceAccess access{index++, &device};
      EXPECT_EQ(in->WriteLocked(in->pOwner, kChannelInDevice, &access), 1);
    }
    CLWDataSet::UnlockAndNotify(in->pOwner, in, nullptr, false);
  }

  // A change word through the mailbox, served on the root scheduler's thread.
  void Change(int32_t word) {
    CLWDataSet* mailbox = Find(kDataSetNameManageIdleSubs);
    ASSERT_NE(mailbox, nullptr);
    ASSERT_EQ(mailbox->Lock(true, tester.get(), kWait), 1);
    EXPECT_EQ(mailbox->WriteLocked(tester.get(), kChannelChangeCode, &word), 1);
    CLWDataSet::UnlockAndNotify(tester.get(), mailbox, nullptr, false);
    // The mailbox is unlocked before the message is posted, since the root scheduler needs the
    // lock to take the word out. After the Barrier the change has been carried out and its results
    // can be read.
    ASSERT_EQ(CLWAgent::PostMessage(idle, AM_MAILBOX, 0, nullptr, kWait), 1);
    Barrier(idle);
  }

  CLWDS_LimitedResources* Resources() {
    return dynamic_cast<CLWDS_LimitedResources*>(Find(kDataSetNameLimitedResources));
  }
};

// Builds a custom entry that carries a name. With a uidStr the entry is also marked to be
// identified by that string; without one it rests on the numeric id alone.
SLWCustomResource Named(int32_t kind, int32_t id, const std::u16string& name,
                        const std::u16string& uidStr = u"") {
  SLWCustomResource entry;
  entry.tResource = kind;
  entry.uid = id;
  entry.fParam = kCustomResourceName;
  SetText(entry.strDesc, name);
  if (!uidStr.empty()) {
    SetText(entry.uidStr, uidStr);
    entry.fIdentify = kCustomIdentifyUidStr;
  }
  return entry;
}

TEST_F(DeviceResourcesTest, InputDevicesBecomeNamedInputResourcesAndTheCustomListFollows) {
  SLWCustomResourceList custom;
  // The resource number of the second camera is not known yet, so the entry has -1 and is tied to
  // the device by its path.
  ASSERT_EQ(custom.vEntries.PushBack(Named(kCustomKindInput, -1, u"Stage camera", u"cam\\b")), 1);
  ASSERT_NO_FATAL_FAILURE(StartGuiService(custom));
  ASSERT_NO_FATAL_FAILURE(PlantDevices({{u"cam\\a", "Webcam A"}, {u"cam\\b", "Webcam B"}}));
  ASSERT_NO_FATAL_FAILURE(Change(kIdleChangeInputDevices));

  CLWDS_LimitedResources* resources = Resources();
  ASSERT_NE(resources, nullptr);
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  ASSERT_EQ(resources->captures.count, 2);
  const SLWCaptureResource* a = resources->captures.head;
  // Both pointers lead into the locked list and are not used after the unlock below; only the
  // number of the second resource is carried on.
  const SLWCaptureResource* b = a->next;
  EXPECT_EQ(std::u16string(a->plain.devicePath), u"cam\\a");
  EXPECT_EQ(std::u16string(a->plain.name), u"Webcam A");
  EXPECT_EQ(std::u16string(a->plain.displayName), u"Webcam A");
  EXPECT_EQ(std::u16string(b->plain.name), u"Webcam B");
  // The custom name replaces the display name only, while the name reported by the device stays
  // readable beside it.
  EXPECT_EQ(std::u16string(b->plain.displayName), u"Stage camera");
  EXPECT_EQ(a->plain.bDefaultDevice, 1) << "the first device is the default";
  EXPECT_EQ(b->plain.bDefaultDevice, 0);
  EXPECT_EQ(a->plain.bPresent, 1);
  EXPECT_EQ(b->plain.iSysEnum, 1);
  EXPECT_EQ(b->plain.tDevClass, 2);
  ASSERT_EQ(b->modes.count, 1);
  // The second device was planted with index 1, so its mode is 7 + 1 = 8.
  EXPECT_EQ(b->modes.data[0].iDevMode, 8);
  EXPECT_EQ(b->device.iDeviceId, 1);
  const int32_t numberB = b->plain.iResource;
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  EXPECT_TRUE(registry_testing::RegistryTest::WaitForMessage(peer, AM_DEVICES_CHANGED, 0));

  SLWCustomResourceList after;
  GuiResources(&after);
  int32_t at = -1;
  // No custom entry was planted for this path, so finding one shows that the scheduler adds
  // entries for new devices.
  ASSERT_EQ(after.FindByUidStr(&at, u"cam\\a", kCustomKindInput), 1);
  EXPECT_EQ(after.vEntries.data[at].bInUse, 1);
  ASSERT_EQ(after.FindByUidStr(&at, u"cam\\b", kCustomKindInput), 1);
  EXPECT_EQ(after.vEntries.data[at].bInUse, 1);
  // The entry went in with -1 and now holds the number given to the resource.
  EXPECT_EQ(after.vEntries.data[at].uid, numberB);
  EXPECT_EQ(std::u16string(after.vEntries.data[at].strDesc), u"Stage camera");

  // The devices are gone: channel 17 is written empty and the resources go inactive.
  ASSERT_NO_FATAL_FAILURE(PlantDevices({}));
  ASSERT_NO_FATAL_FAILURE(Change(kIdleChangeInputDevices));
  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  EXPECT_EQ(resources->captures.count, 0);
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  GuiResources(&after);
  // The entry outlives its device, so the name is there again should the camera come back.
  ASSERT_EQ(after.FindByUidStr(&at, u"cam\\b", kCustomKindInput), 1);
  EXPECT_EQ(after.vEntries.data[at].bInUse, 0);
  EXPECT_EQ(after.vEntries.data[at].bActive, 0);
  EXPECT_EQ(std::u16string(after.vEntries.data[at].strDesc), u"Stage camera") << "the name is kept";
}

// Counts over the messages the agent has recorded so far. The count is cumulative, so a test that
// has already caused notices must compare with an earlier count.
size_t CountOf(TestAgent* agent, int32_t code) {
  size_t n = 0;
  for (const testing_support::SeenMessage& m : agent->Seen()) n += m.code == code ? 1 : 0;
  return n;
}

TEST_F(DeviceResourcesTest, CustomNamesReachDeviceResourcesCalibrationsAndNamedAgents) {
  TestAgent* named = AddScheduler("SA_NAMED", 22);
  // An empty list changes nothing and tells nobody.
  ASSERT_NO_FATAL_FAILURE(StartGuiService(SLWCustomResourceList{}));
  ASSERT_EQ(CLWAgent::PostMessage(idle, AM_CUSTOM_NAMES_CHANGED, 0, nullptr, kWait), 1);
  // The scheduler is waited for first, so that whatever it sends is already posted, and then the
  // receivers. Only after that does a count of zero mean anything.
  Barrier(idle);
  Barrier(peer);
  Barrier(named);
  EXPECT_EQ(CountOf(peer, AM_DEVICES_CHANGED), 0u);
  EXPECT_EQ(CountOf(named, AM_CUSTOM_NAMES_CHANGED), 0u);

  // One display and one camera resource, a compound and a display calibration.
  ASSERT_NO_FATAL_FAILURE(PlantDevices({{u"cam\\a", "Webcam A"}}));
  ASSERT_NO_FATAL_FAILURE(Change(kIdleChangeInputDevices));
  CLWDS_LimitedResources* resources = Resources();
  ASSERT_NE(resources, nullptr);
  SLWDisplayResourceList list;
  auto* output = new SLWOutputWindowDef();
  SetText(output->uidStr, u"disp\\1");
  SetText(output->descStr, u"Display 1");
  output->bPresent = 1;
  list.PushBack(output);
  // As the display set-up writes them (the data set takes them from its owner only).
  ASSERT_EQ(resources->Lock(true, idle, kWait), 1);
  EXPECT_EQ(resources->WriteLocked(idle, kChannelDisplayResources, &list), 1);
  // The numbers are taken under the lock but asserted after it, because a failing ASSERT returns
  // at once and would leave the data set locked.
  const int32_t display = resources->displays.count == 1 ? resources->displays.head->resID : -1;
  const int32_t camera =
      resources->captures.count == 1 ? resources->captures.head->plain.iResource : -1;
  CLWDataSet::UnlockAndNotify(idle, resources, nullptr, false);
  ASSERT_GE(display, 0);
  ASSERT_GE(camera, 0);
  ASSERT_EQ(abs->Lock(true, tester.get(), kWait), 1);
  // The order matters: the checks at the end walk the list from its head and expect compound 3,
  // the single display and compound 4.
  for (const auto& [flags, compound, resource] :
       {std::tuple{lw::kExtCalibDisplayCompound, 3, -1}, std::tuple{0u, -1, display},
        std::tuple{lw::kExtCalibDisplayCompound, 4, -1}}) {
    auto* record = new lw::SLWCalibData();
    record->MethDesc.fExtCalib = flags;
    record->compoundID = compound;
    record->PrjInfo.resID = resource;
    SetText(record->name, u"old");
    record->index = abs->calibs.count;
    abs->calibs.PushBack(record);
  }
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);

  SLWCustomResourceList custom;
  SLWCustomResource unnamed = Named(kCustomKindCompound, 4, u"not taken");
  // With the flag cleared the text in the entry must be ignored, so compound 4 has to keep its old
  // name.
  unnamed.fParam = 0;
  for (const SLWCustomResource& entry :
       {Named(kCustomKindInput, camera, u"Stage camera"),
        Named(kCustomKindDisplay, display, u"Left wall"), Named(kCustomKindCompound, 3, u"Dome"),
        unnamed, Named(kCustomKindAgent, named->entityId, u"Operator"),
        Named(kCustomKindAgent, idle->entityId, u"Root")}) {
    ASSERT_EQ(custom.vEntries.PushBack(entry), 1);
  }
  ASSERT_NO_FATAL_FAILURE(StartGuiService(custom));
  // What IDLE still had to tell of the changes made so far reaches the peer before the count.
  Barrier(idle);
  Barrier(peer);
  const size_t devicesBefore = CountOf(peer, AM_DEVICES_CHANGED);
  ASSERT_EQ(CLWAgent::PostMessage(idle, AM_CUSTOM_NAMES_CHANGED, 0, nullptr, kWait), 1);
  Barrier(idle);
  Barrier(peer);
  Barrier(named);

  ASSERT_EQ(resources->Lock(false, tester.get(), kWait), 1);
  EXPECT_EQ(std::u16string(resources->displays.head->descStr), u"Left wall");
  EXPECT_EQ(std::u16string(resources->captures.head->plain.displayName), u"Stage camera");
  EXPECT_EQ(std::u16string(resources->captures.head->plain.name), u"Webcam A");
  CLWDataSet::UnlockAndNotify(tester.get(), resources, nullptr, false);
  ASSERT_EQ(abs->Lock(false, tester.get(), kWait), 1);
  const lw::SLWCalibData* compound = abs->calibs.head;
  EXPECT_EQ(std::u16string(compound->name), u"Dome");
  EXPECT_EQ(std::u16string(compound->next->PrjInfo.descStr), u"Left wall");
  // For a single display only the description of the display follows the custom name; the record's
  // own name stays.
  EXPECT_EQ(std::u16string(compound->next->name), u"old");
  EXPECT_EQ(std::u16string(compound->next->next->name), u"old") << "an entry without a name";
  CLWDataSet::UnlockAndNotify(tester.get(), abs, nullptr, false);
  EXPECT_EQ(CountOf(peer, AM_DEVICES_CHANGED), devicesBefore + 1);
  // Counted from the start of the test, so writing the display list directly has not produced a
  // notice of its own.
  EXPECT_EQ(CountOf(peer, AM_DISPLAYS_CHANGED), 1u);
  // The name message goes to the agent whose entityId is in the list; peer has no entry and hears
  // only of devices and displays.
  EXPECT_EQ(CountOf(peer, AM_CUSTOM_NAMES_CHANGED), 0u);
  EXPECT_EQ(CountOf(named, AM_CUSTOM_NAMES_CHANGED), 1u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
