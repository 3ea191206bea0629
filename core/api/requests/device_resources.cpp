// The root scheduler's device bookkeeping: the input-device resources rebuilt from the
// OS-information agent's capture devices, and the names the front end gave resources applied to
// the device resources and to the calibrations.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/resource_access.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {

namespace {

// The GUI service's data set when it is registered and started, and its custom resources read
// under its shared lock into *resources (*read tells whether the read took).
CLWDataSet* ReadGuiCustomResources(lw::SLWCoreRuntime* core, CLWAgent* reader, uint32_t timeout,
                                   SLWCustomResourceList* resources, bool* read) {
  *read = false;
  // The return value and *read are separate answers: a registered data set is returned even when
  // it is not started, its lock times out or the read fails. Callers must test *read before using
  // the list.
  CLWDataSet* gui = nullptr;
  if (core == nullptr ||
      core->dataSetRegistry.FindByName(kGuiServiceDataSetName, &gui, timeout, nullptr) != 1 ||
      gui == nullptr) {
    return nullptr;
  }
  SLWDataSetHold guiHold;
  if (gui->lifeState == kLifeStarted && guiHold.Lock(gui, false, reader, timeout) == 1) {
    *read = gui->ReadLocked(reader, kChannelCustomResources, resources) == 1;
    guiHold.Unlock(true);
  }
  return gui;
}

// One capture device of "DEVINFO_IN" as an input resource: its path, position and three device
// words, its capture information, its modes, its name (also the display name), present; the
// first one is the default.
void FillInputResource(const SLWCameraDeviceNode& device, bool first, SLWCaptureResource* node) {
  // The whole field is copied, so the last unit is set to zero afterwards in case the source fills
  // it completely.
  std::memcpy(node->plain.devicePath, device.path, sizeof(node->plain.devicePath));
  node->plain.devicePath[kResourcePathLength - 1] = 0;
  node->plain.iSysEnum = device.index;
  node->plain.tDevClass = device.deviceClass;
  node->plain.iWords[0] = device.bus;
  node->plain.iWords[1] = device.kind;
  node->plain.bPresent = 1;
  node->plain.bDefaultDevice = first ? 1 : 0;
  const std::u16string name = lwos::Utf8ToUtf16(lw::FieldView(device.name));
  // A longer name is cut to kResourceNameLength - 1 units, which leaves room for the terminator.
  const size_t length = std::min<size_t>(name.size(), kResourceNameLength - 1);
  std::copy_n(name.begin(), length, node->plain.name);
  node->plain.name[length] = 0;
  // The display name starts out as the device's own; RefreshInputResources may then replace it
  // with a custom name, while the plain name stays.
  std::memcpy(node->plain.displayName, node->plain.name, sizeof(node->plain.displayName));
  node->device.iDeviceId = device.index;
  node->device.bDeviceInfoValid = 1;
  node->device.info = device.info;
  node->plain.props = device.props;
}

// The resource's mode table is the device's capture modes.
bool AddInputModes(const SLWCameraDeviceNode& device, SLWCaptureResource* node) {
  return node->modes.Assign(device.modes) == 1;
}

}  // namespace

// Builds the complete new list first and writes it in one step, so a failure on the way leaves the
// stored resources unchanged. Each data set is unlocked before the next one is locked. Returns 1
// when the write took and -1 otherwise.
int CLWSA_IdleScheduler::RefreshInputResources() {
  SLWCustomResourceList customResources;
  bool haveCustomResources = false;
  CLWDataSet* gui =
      ReadGuiCustomResources(core, this, timeout, &customResources, &haveCustomResources);

  // Stays empty when no device agent is linked or it has no data set, and an empty list is then
  // what gets written.
  SLWCaptureResourceList nodes;
  CLWDataSet* inDevices =
      pLinks[kDevInfoIn] != nullptr ? pLinks[kDevInfoIn]->GetDataSet() : nullptr;
  // A list that cannot be read leaves the input resources as they are.
  SLWDataSetHold inDevicesHold;
  if (inDevices != nullptr && inDevicesHold.Lock(inDevices, false, this, timeout) != 1) return -1;
  if (inDevices != nullptr) {
    // The channel hands out the address of the agent's own list, not a copy, so the lock has to be
    // kept until the walk is over.
    CameraDeviceList* devices = nullptr;
    bool built = inDevices->ReadLocked(this, kChannelDeviceListAddress, &devices) == 1;
    for (const SLWCameraDeviceNode* d = built && devices != nullptr ? devices->head : nullptr;
         d != nullptr; d = d->next) {
      try {
        auto node = std::make_unique<SLWCaptureResource>();
        // The node is not in the list yet, so an empty list marks the first device, which becomes
        // the default.
        FillInputResource(*d, nodes.head == nullptr, node.get());
        if (!AddInputModes(*d, node.get())) built = false;
        // The list takes ownership only of a finished node; one whose modes could not be copied is
        // deleted by its unique_ptr.
        if (built) nodes.PushBack(node.release());
      } catch (const std::bad_alloc&) {
        // Running out of memory ends the walk like a failed read, so a partial list is never
        // written.
        built = false;
      }
      if (!built) break;
    }
    // Comes before the failure return so that both outcomes release the device list.
    inDevicesHold.Unlock(false);
    if (!built) return -1;
  }

  if (haveCustomResources) {
    for (SLWCaptureResource* n = nodes.head; n != nullptr; n = n->next) {
      // Entries are matched by device path, which links a name to its device across rebuilt lists.
      TakeCustomName(customResources, n->plain.devicePath, kCustomKindInput, n->plain.displayName);
    }
  }

  CLWDataSet* resources =
      pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
  SLWDataSetHold resourcesHold;
  if (resources == nullptr || resourcesHold.Lock(resources, true, this, timeout) != 1) return -1;
  // The write and the read back share one lock, so what is read is what the data set made of this
  // list, with no other writer in between.
  const int written = resources->WriteLocked(this, kChannelCaptureResources, &nodes);
  SLWDeviceInfoArray stored;
  const bool readBack = resources->ReadLocked(this, kChannelCaptureResources, &stored) == 1;
  resourcesHold.Unlock(true);

  // The GUI service's input resources follow the stored ones.
  if (haveCustomResources && readBack) {
    // Runs after the resources are unlocked and edits the GUI service's current list, not the copy
    // read at the start, which may be out of date by now.
    EditGuiCustomResources(gui, this, timeout, [&](SLWCustomResourceList* current) {
      return UpdateCustomDeviceResources(current, stored, kCustomKindInput);
    });
  }
  // The result depends on the write alone; a failed read back only skips the GUI update.
  return written == 1 ? 1 : -1;
}

// Returns 0 when there are no custom resources to apply, -1 when the device resources cannot be
// locked, and 1 otherwise, even if the calibrations could not be locked. *changed is set to 1 only
// when calibration names changed and broadcast is 0; it is never cleared here, so the caller has
// to initialise it.
int CLWSA_IdleScheduler::ApplyCustomNames(int32_t* changed, int broadcast) {
  SLWCustomResourceList customResources;
  bool read = false;
  if (ReadGuiCustomResources(core, this, timeout, &customResources, &read) == nullptr) return 0;
  if (!read || customResources.vEntries.count == 0) return 0;
  // An entry can exist for other reasons than a name; only this bit says that the front end gave
  // one.
  const auto named = [](const SLWCustomResource& entry) {
    return (entry.fParam & kCustomResourceName) != 0;
  };

  // The device resources.
  CLWDataSet* resources =
      pLinks[kResources] != nullptr ? pLinks[kResources]->GetDataSet() : nullptr;
  SLWDataSetHold resourcesHold;
  if (resources == nullptr || resourcesHold.Lock(resources, true, this, timeout) != 1) return -1;
  bool renamed = false;
  for (int32_t i = 0; i < customResources.vEntries.count; ++i) {
    SLWCustomResource& entry = customResources.vEntries.data[i];
    // An empty name would leave the resource without one.
    if (!named(entry) || entry.strDesc[0] == 0 ||
        (entry.tResource != kCustomKindInput && entry.tResource != kCustomKindDisplay)) {
      continue;
    }
    SLWResourceAccess access;
    access.tOperation = kResourceApplyCustom;
    access.iResource = entry.uid;
    access.agent = this;
    access.data = &entry;
    // The kind of the entry decides which resource list its uid refers to.
    const LWDataSetChannel channel =
        entry.tResource == kCustomKindInput ? kChannelCaptureResource : kChannelDisplayResource;
    if (resources->WriteLocked(this, channel, &access) == 1) renamed = true;
  }
  resourcesHold.Unlock(renamed);
  // Sent after the unlock, so agents that react by reading the resources do not run into this
  // lock. One message covers all renamed devices.
  if (renamed) core->agentRegistry.PostToAllExcept(AM_DEVICES_CHANGED, 0, this, timeout, nullptr);

  // The calibrations: compounds by their number, displays by their resource number.
  CLWDataSet* abs =
      pLinks[kAbsResources] != nullptr ? pLinks[kAbsResources]->GetDataSet() : nullptr;
  SLWDataSetHold absHold;
  if (abs != nullptr && absHold.Lock(abs, true, this, timeout) == 1) {
    bool namesChanged = false;
    // The records are changed in place, so the write lock is held for the whole walk.
    for (lw::SLWCalibData* record = LiveCalibRecord(abs, 0); record != nullptr;
         record = record->next) {
      // The super compound bit wins over the compound bit. A record with both bits,
      // superCompoundID 3 and compoundID 1 is looked up as 3; one with neither is a single display
      // and uses its resource number.
      const uint32_t ext = record->MethDesc.fExtCalib;
      const bool super = (ext & lw::kExtCalibSuperCompound) != 0;
      const bool compound = !super && (ext & lw::kExtCalibDisplayCompound) != 0;
      const int32_t number = super      ? record->superCompoundID
                             : compound ? record->compoundID
                                        : record->PrjInfo.resID;
      // A negative number means that the record has none to look up.
      if (number < 0) continue;
      int32_t index = -1;
      // Both sorts of compound share one custom kind; only the number they are looked up by
      // differs.
      const int32_t kind = super || compound ? kCustomKindCompound : kCustomKindDisplay;
      if (customResources.FindByUid(&index, number, kind) != 1) continue;
      const SLWCustomResource& entry = customResources.vEntries.data[index];
      if (!named(entry)) continue;
      // Compounds carry their name in the record itself, single displays in their projector
      // information.
      char16_t* target = super || compound ? record->name : record->PrjInfo.descStr;
      const size_t capacity =
          super || compound ? std::size(record->name) : std::size(record->PrjInfo.descStr);
      // Cut to one unit less than the target holds, so that a terminator remains after the copy.
      const size_t length = std::min(
          std::u16string_view(entry.strDesc, std::size(entry.strDesc)).find(u'\0'), capacity - 1);
      const std::u16string wanted(entry.strDesc, length);
      const std::u16string_view held(target, capacity);
      // Skipping equal names keeps namesChanged false when the same names are applied again, so no
      // needless message goes out.
      if (held.substr(0, held.find(u'\0')) == wanted) continue;
      // Clears the whole field before the copy, so a shorter name leaves no tail of the old one:
      // "Hall" over "Left wall" must not keep " wall".
      std::fill_n(target, capacity, u'\0');
      std::copy(wanted.begin(), wanted.end(), target);
      namesChanged = true;
    }
    absHold.Unlock(namesChanged);
    if (namesChanged) {
      // Either the other agents are told here or the caller learns of the change and can tell them
      // itself, but not both.
      if (broadcast != 0) {
        core->agentRegistry.PostToAllExcept(AM_DISPLAYS_CHANGED, 0, this, timeout, nullptr);
      } else if (changed != nullptr) {
        *changed = 1;
      }
    }
  }

  // The agents the front end named hear it themselves.
  for (int32_t i = 0; i < customResources.vEntries.count; ++i) {
    const SLWCustomResource& entry = customResources.vEntries.data[i];
    // Entries without a valid agent number are passed over, and so is this scheduler, which needs
    // no message from itself.
    if (entry.tResource != kCustomKindAgent || !named(entry) || entry.uid < 0 ||
        entry.uid == entityId) {
      continue;
    }
    // The message carries no name, only the news that names have changed. Its outcome is not
    // checked, so an agent that cannot be reached does not alter the result.
    core->agentRegistry.PostById(entry.uid, AM_CUSTOM_NAMES_CHANGED, 0, timeout, nullptr);
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
