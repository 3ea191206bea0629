/*
 * Runs the agent that shows the machine's displays and custom resources to the front end and
 * carries out the changes sent back. Activation and resource changes read the device and resource
 * data sets, rebuild the display list and publish it in the service's own data set. The first tick
 * writes a request into the relay's data set and ticks the relay, so the relay and its link must
 * exist by then. Front-end data arrives as a locked link: changed members are copied out, the link
 * is unlocked, and display changes are collected and applied as one batch. Displays attached at a
 * fallback size wait for the next resource change, which tries better modes.
 */
#include "core/api/requests/gui_service.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/process_kinds.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/display_compounds.h"
#include "core/api/requests/display_setup.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/hidden_window.h"
#include "core/api/requests/registered_links.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/fixed_text.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {

namespace {

// Used both for the service's link to the relay's data set and for the members of its request.
constexpr uint32_t kInteractionLinkMask = 10;

// The records agents keep in the list (a presenter's, marked while it runs) carried from the
// published list into a rebuilt one: an agent may have written its record before the service
// rebuilt its resources. False when memory ran out.
bool KeepAgentRecords(const SLWCustomResourceList& published, SLWCustomResourceList* rebuilt) {
  for (int32_t i = 0; i < published.vEntries.count; ++i) {
    const SLWCustomResource& record = published.vEntries.data[i];
    int32_t at = -1;
    // Skips records of other kinds, which the rebuild supplies itself, and agent records the
    // rebuilt list already has, so nothing in it is overwritten or doubled.
    if (record.tResource != kCustomKindAgent ||
        rebuilt->FindByUid(&at, record.uid, kCustomKindAgent) == 1) {
      continue;
    }
    if (rebuilt->FindOrAdd(kCustomKindAgent, &at, record.uid) != 1) return false;
    rebuilt->vEntries.data[at] = record;
  }
  return true;
}
// Size tried when a display is attached without a usable preset. ApplyPendingAttaches later
// replaces it with a better mode.
constexpr int32_t kFallbackWidth = 800;
constexpr int32_t kFallbackHeight = 600;
constexpr int32_t kDefaultFrequency = 60;
constexpr int kErrDataSetMissing = 23;
constexpr int kErrInternMissing = 18;

// A field equals a text (a display id, or the device name of an item and an entry): compared
// within the field, and a field filled without terminator names nothing.
template <typename CharT, size_t N>
bool SameFieldText(const CharT (&field)[N], const CharT* text) {
  for (size_t i = 0; i < N; ++i) {
    // The difference is tested before the terminator, so a shorter text ends the loop at its own
    // terminator and is never read beyond it. Field "ab" against text "abc" fails at the third
    // character.
    if (field[i] != text[i]) return false;
    if (field[i] == 0) return true;
  }
  return false;
}

// The modes of the output of that device name (the last output of the name counts); none
// without the display settings.
std::vector<lw::SLWDisplayModeChoice> ModesOfOutput(const CLWDisplaySettings* settings,
                                                    const char (&name)[lw::kDisplayNameLength]) {
  std::vector<lw::SLWDisplayModeChoice> modes;
  if (settings == nullptr) return modes;
  for (const SLWServiceOutput& out : settings->Outputs()) {
    if (SameFieldText(name, out.szName)) modes = out.modes;
  }
  return modes;
}

// The n of a device name "\\.\DISPLAYn"; -1 when it has none.
int32_t NumberOfDeviceName(const char (&name)[lw::kDisplayNameLength]) {
  // Makes sure the field has a terminator before strrchr, which would otherwise run past the
  // array.
  const char* end = static_cast<const char*>(std::memchr(name, '\0', sizeof(name)));
  if (end == nullptr) return -1;
  const char* y = std::strrchr(name, 'Y');
  if (y == nullptr || y[1] == '\0') return -1;
  int64_t number = 0;
  for (const char* c = y + 1; c < end; ++c) {
    // Checks for a digit and for size before multiplying. The largest number let through,
    // 214748364, can still become 2147483649 with a final 9; that fits the 64-bit variable and is
    // refused by the range check at the end.
    if (*c < '0' || *c > '9' || number > INT32_MAX / 10) return -1;
    number = number * 10 + (*c - '0');
  }
  // Zero is refused as well, so a name ending in "Y12" gives 12 and one ending in "Y0" gives -1.
  return number > 0 && number <= INT32_MAX ? static_cast<int32_t>(number) : -1;
}

// The usage status code of state word 4 and its bit in word 2.
void SummariseUsage(int32_t usage, bool someDetached, lw::SLWDisplayStateInfo* state) {
  // Depends on the usage mode and on whether some listed display is not attached. Usage 1 gives 4
  // with a detached display and 0 without; usage 2 gives 6 or 1.
  int32_t code = 1;
  switch (usage) {
    case 0:
      code = someDetached ? 6 : 0;
      break;
    case 1:
      code = someDetached ? 4 : 0;
      break;
    case 2:
    case 3:
      code = someDetached ? 6 : 1;
      break;
    default:
      code = someDetached ? 6 : 1;
      break;
  }
  state->iWords[3] = code;  // word 4 of the record
  // The code alone does not separate usage 2 and 3 from the default case, so bit 0 of word 2 marks
  // them. It is cleared otherwise, because the record is reused from one rebuild to the next.
  if (usage == 2 || usage == 3) {
    state->iWords[1] |= 1;
  } else {
    state->iWords[1] &= ~1;
  }
}

// The pointer leads into the given list and holds only until that list changes. Null means no
// entry is flagged, as in an empty list.
const lw::SLWDisplayModeEntry* PrimaryEntry(const lw::SLWDisplayModeList& list) {
  for (int32_t i = 0; i < list.vEntries.count; ++i) {
    if (list.vEntries.data[i].bFlag != 0) return &list.vEntries.data[i];
  }
  return nullptr;
}

// The display topology (internal, clone, extend, external) of a laptop's panel and its external
// output. The X server has no such switch: every request is refused before anything changes.
bool SetDisplayTopology(int32_t topology) {
  (void)topology;
  return false;
}

}  // namespace

CLWSA_GUIService::CLWSA_GUIService() {
  type = kGuiServiceAgentType;
  ownParamType = CLWSAP_GUIService::kType;
  vKnownOutputs.Init();
  vCommandLog.Init();
  vPendingAttach.Init();
}

CLWSA_GUIService::~CLWSA_GUIService() {
  FreeMembers();
}

// The blocks are filled by reads from the relay's data set and belong to the service. Both halting
// and destruction come through here.
void CLWSA_GUIService::FreeMembers() {
  for (lw::SLWUMA_GUICtrlData& member : members) member.Free();
}

// Drops what belongs to one run but keeps the links and the known outputs, which only OnRelease
// gives up. Resetting the settings gives up their display connection; the next ReadOutputs makes a
// new one.
int CLWSA_GUIService::OnHalt(uint32_t) {
  displays.Release();
  displays.ResetHeader();
  FreeMembers();
  vCommandLog.count = 0;
  vPendingAttach.count = 0;
  bInteractionOpen = 0;
  state.Reset();
  settings.reset();
  return 1;
}

int CLWSA_GUIService::OnRelease() {
  OnHalt(timeout);
  vKnownOutputs.Reserve(0, false);
  // The link objects belong to the link list, so the pointers are only forgotten here, not freed.
  pOwnLink = pResourceLink = pOutDevicesLink = pInteractionLink = nullptr;
  pIntern = nullptr;
  pRelay = nullptr;
  return 1;
}

int CLWSA_GUIService::OnCreate(CLWParam* param) {
  auto* own = ParamOfType<CLWSAP_GUIService>(param);
  if (own == nullptr) {
    if (param != nullptr) param->error = lw::kErrWrongParameterType;
    return -1;
  }
  auto* dataSet = new (std::nothrow) CLWDS_GUIService();
  if (dataSet == nullptr) {
    param->error = lw::kErrAllocationFailed;
    return -1;
  }
  CLWDataSetCreateParam dataParam;
  // Until the connection below succeeds, the new data set belongs to this method alone, so every
  // failure up to there deletes it by hand.
  if (InitDataSetParam(name, &dataParam, this) != 1) {
    delete dataSet;
    param->error = lw::kErrBadRequest;
    return -1;
  }
  if (dataSet->Create(&dataParam) != 1) {
    delete dataSet;
    param->error = dataParam.error;
    return -1;
  }
  int error = 0;
  if (links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
    delete dataSet;
    param->error = error;
    return -1;
  }
  // The new link is the last in the list, so it has to be picked up before anything else is
  // connected.
  pOwnLink = links.links.tail;
  // From here on the data set hangs on the link list and must be taken down through it; a plain
  // delete would leave the link pointing to freed memory. The borrowed pointers are cleared for
  // the same reason.
  const auto fail = [&](int number) {
    param->error = number;
    links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
    pOwnLink = pResourceLink = pOutDevicesLink = nullptr;
    return -1;
  };
  if (!LinkRegisteredDataSet(this, kDataSetNameLimitedResources, &pResourceLink))
    return fail(kErrDataSetMissing);
  if (!LinkRegisteredDataSet(this, kDataSetNameOutDevices, &pOutDevicesLink))
    return fail(kErrDataSetMissing);
  int findError = 0;
  if (core->dataSetRegistry.FindByName(kDataSetNameInternManage, &pIntern, timeout, &findError) !=
          1 ||
      pIntern == nullptr) {
    return fail(kErrInternMissing);
  }
  lw::DisplaySplitArray splits;
  splits.Init();
  // A split set for the whole process is the first entry if it is usable. Without one, null is
  // written in place of an empty array.
  if (lw::IsUsableDisplaySplit(lw::GlobalExtDisplaySplit) == 1) lw::PushExtDisplaySplit(&splits);
  dataSet->WriteChannel(kChannelDisplaySplits, splits.count > 0 ? &splits : nullptr, this);
  // Bit 0 decides later whether RegisterGuiControls creates a relay.
  fCreateFlags = own->fFlags;
  return 1;
}

int CLWSA_GUIService::OnStart(int*) {
  // Runs in cycles: the first cycle opens the interaction.
  cycle.flags |= 1u;
  return 1;
}

// Answers 1 on every path, so a missing relay does not fail the service here. The relay and link
// pointers are set together at the very end; if any step fails both stay null and BeginInteraction
// refuses to start.
int CLWSA_GUIService::RegisterGuiControls(int*) {
  if ((fCreateFlags & 1) == 0) return 1;
  int32_t relayId = -1;
  int error = 0;
  if (CreateGuiTransceiver(kGuiServiceRelayName, &relayId, &error) != 1) return 1;
  int32_t index = -1;
  if (!peers.FindPeer(relayId, &index)) return 1;
  auto* relay =
      dynamic_cast<CLWIA_GUITransceiver*>(static_cast<CLWEntity*>(peers.peers.data[index].entity));
  if (relay == nullptr || relay->pGuiData == nullptr) return 1;
  SLWNotifyParam notify;
  notify.fMask = kInteractionLinkMask;
  if (links.Connect(&error, relay->pGuiData, &notify, kLinkPlain) != 1) return 1;
  CLWInterOb* link = links.links.tail;
  if (link->Start(&error) != 1) {
    // A link that cannot start is removed again, so the list keeps no dead link to the relay's
    // data set.
    links.RemoveLink(&link, timeout, nullptr);
    return 1;
  }
  pRelay = relay;
  pInteractionLink = link;
  return 1;
}

// The service takes no client links: requests are refused here, and a link that still gets through
// ends in OnClientLinked with the same error code.
int CLWSA_GUIService::OnClientLinkRequest(int32_t*, int32_t, int* error) {
  if (error != nullptr) *error = kErrClientLinksRefused;
  return -1;
}

int CLWSA_GUIService::OnClientLinked(int32_t, int32_t) {
  exitCode = kErrClientLinksRefused;
  return -1;
}

int CLWSA_GUIService::OnClientUnlinked(int32_t, int32_t) {
  if (LoadStep() <= 0 || !IsStarted()) return 1;
  PostMessage(this, AM_RELAY_END_ALT, 0, nullptr, timeout);
  return 1;
}

// --- the lists -------------------------------------------------------------------------------

int CLWSA_GUIService::ReadOutputs(std::vector<SLWServiceOutput>* outputs, int32_t* topology) {
  outputs->clear();
  *topology = -1;
  // The settings' own connection answers the current mode of an output that is not attached
  // and carries the changes; it is kept up to date with the list.
  if (settings == nullptr) settings = std::make_unique<CLWDisplaySettings>();
  // The first call opens the display connection and later ones refresh it. CurrentMode and the
  // preferred modes below are read from this state.
  if (!settings->IsOpen()) {
    settings->Open();
  } else {
    settings->Refresh();
  }
  CLWDataSet* devices = pOutDevicesLink != nullptr ? pOutDevicesLink->GetDataSet() : nullptr;
  SLWDataSetHold devicesHold;
  if (devices == nullptr || devicesHold.Lock(devices, false, this, timeout) != 1) return -1;
  // Only the address of the list is read, and the list stays inside the data set. Everything
  // needed from it is therefore copied before the hold is released.
  OutDeviceList* adapters = nullptr;
  if (devices->ReadLocked(this, kChannelDeviceListAddress, &adapters) != 1 || adapters == nullptr) {
    return -1;
  }
  lw::SLWDisplayNameSet names;
  // The topology stays -1, meaning unknown, when the name set cannot be read or is not valid; the
  // rest of the reading goes on.
  if (devices->ReadLocked(this, kChannelDisplayNameSet, &names) == 1 && names.IsValid()) {
    *topology = names.iWord4;
  }
  // Needs a pass of its own: a flagged primary may come after an attached output without the flag,
  // and the loop below must not promote that one too early.
  const bool anyPrimary = [&] {
    for (const lw::SLWOutDevice* a = adapters->head; a != nullptr; a = a->next) {
      if ((a->device.StateFlags & kOutputPrimary) != 0) return true;
    }
    return false;
  }();
  bool primaryGiven = false;
  bool complete = CopyOrFail([&] {
    for (const lw::SLWOutDevice* a = adapters->head; a != nullptr; a = a->next) {
      SLWServiceOutput out;
      std::memcpy(out.szName, a->szName, sizeof(out.szName));
      // The name is parsed and compared as text later, so the last character is forced to be the
      // terminator.
      out.szName[lw::kDisplayNameLength - 1] = '\0';
      out.iDisplay = NumberOfDeviceName(out.szName);
      out.iAdapter = a->index;
      out.stateFlags = a->device.StateFlags;
      // The desktop always has a primary display: without one flagged, the first attached.
      if (!anyPrimary && !primaryGiven && (out.stateFlags & kOutputAttachedToDesktop) != 0) {
        out.stateFlags |= kOutputPrimary;
      }
      if ((out.stateFlags & kOutputPrimary) != 0) primaryGiven = true;
      // The current mode comes from the attached monitor if there is one, then from the display
      // settings, then from the first listed mode. Only the first source sets bHasCurrentMode,
      // without which RebuildDisplayList does not count the output as present.
      if (a->pMonitor != nullptr) {
        out.bHasCurrentMode = true;
        out.mode = a->pMonitor->mode;
        out.monitorText.assign(lw::FieldView(a->pMonitor->szMonitorName));
      } else if (!settings->CurrentMode(out.szName, &out.mode) && a->modes.count > 0) {
        out.mode = a->modes.data[0];
      }
      for (int32_t m = 0; m < a->monitorDevices.count; ++m) {
        const lw::OSDisplayDevice& monitor = a->monitorDevices.data[m];
        // The first monitor with a non-zero state names the output; later ones are not looked at.
        if (monitor.iState == 0) continue;
        // The monitor's device id, as the display resources name it.
        out.monitorPath.assign(lw::FieldView(monitor.desc.DeviceID));
        out.interfaceName = monitor.interfaceName;
        break;
      }
      for (int32_t m = 0; m < a->modes.count; ++m) {
        const lw::SLWOSDisplayMode& mode = a->modes.data[m];
        out.modes.push_back(
            {mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel, mode.dmDisplayFrequency});
      }
      outputs->push_back(std::move(out));
    }
    return true;
  });
  // Reached whether the copying worked or not, so the device list is released before a failure is
  // reported.
  devicesHold.Unlock(false);
  // The preferred mode of a monitor is what the X server itself knows of it.
  for (const SLWServiceOutput& known : settings->Outputs()) {
    for (SLWServiceOutput& out : *outputs) {
      if (SameFieldText(known.szName, out.szName)) out.preferred = known.preferred;
    }
  }
  return complete ? 1 : -1;
}

// With null for the list it refreshes only the usage mode and the known outputs. With a list it
// also adds displays, then inputs, then calibration compounds. It answers -1 if the managed data
// set cannot be locked or read.
int CLWSA_GUIService::ReadResources(SLWCustomResourceList* resources) {
  CLWDataSet* managed = pResourceLink != nullptr ? pResourceLink->GetDataSet() : nullptr;
  SLWDataSetHold managedHold;
  if (managed == nullptr || managedHold.Lock(managed, false, this, timeout) != 1) return -1;
  int32_t usage = 4;
  SLWDeviceInfoArray inputs;
  inputs.Init();
  int read = managed->ReadLocked(this, kChannelResourceDefault, &usage);
  // Each read runs only if the one before worked, so a single test after the unlock covers them
  // all.
  if (read == 1) read = managed->ReadLocked(this, kChannelDisplayResources, &vKnownOutputs);
  if (read == 1 && resources != nullptr) {
    read = managed->ReadLocked(this, kChannelCaptureResources, &inputs);
  }
  managedHold.Unlock(false);
  if (read != 1) return -1;
  // Taken over only after every read has succeeded, so a failure leaves the previous usage mode in
  // place.
  iUsageMode = usage;
  if (resources == nullptr) return 1;
  for (int32_t i = 0; i < vKnownOutputs.count; ++i) {
    resources->AddDevice(nullptr, vKnownOutputs.data[i], kCustomKindDisplay);
  }
  for (int32_t i = 0; i < inputs.count; ++i) {
    resources->AddDevice(nullptr, inputs.data[i], kCustomKindInput);
  }
  // The calibration compounds.
  CLWDataSet* abs = nullptr;
  int error = 0;
  SLWDataSetHold absHold;
  // The compounds are optional: if their data set is missing, not started or busy past the
  // timeout, the list goes on without them and the result is still 1.
  if (core->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &abs, timeout, &error) == 1 &&
      abs != nullptr && abs->IsStarted() && absHold.Lock(abs, false, this, timeout) == 1) {
    auto compounds = std::make_unique<SLWCalibCompoundArray>();
    compounds->Init();
    const int got = abs->ReadLocked(this, kChannelCalibCompounds, compounds.get());
    absHold.Unlock(true);
    // The records were copied under the hold, so the list can grow here without blocking the data
    // set.
    for (int32_t i = 0; got == 1 && i < compounds->count; ++i) {
      AddCompoundResource(resources, nullptr, compounds->data[i]);
    }
  }
  return 1;
}

// Starts each activation without old state or pending attaches. The resources are read first,
// because the rebuild uses the known outputs and the usage mode that reading leaves in the
// members.
int CLWSA_GUIService::OnActivate(int* error) {
  state.Reset();
  vPendingAttach.count = 0;
  SLWCustomResourceList resources;
  if (ReadResources(&resources) != 1) {
    if (error != nullptr) *error = kErrGuiServiceLockFailed;
    return -1;
  }
  if (RebuildDisplayList(&resources) != 1) {
    if (error != nullptr) *error = kErrGuiServiceNotPublished;
    return -1;
  }
  return 1;
}

int CLWSA_GUIService::RebuildDisplayList(const SLWCustomResourceList* resources) {
  lw::SLWDisplayModeList old;
  // Kept to compare the primary display before and after. The live list is emptied next; if the
  // outputs cannot be read it stays empty and nothing is published.
  old.Assign(displays);
  displays.vEntries.count = 0;
  displays.ResetHeader();
  // A usage mode outside 0 to 4 becomes 4, so 7 is stored as 4.
  iUsageMode = iUsageMode >= 0 && iUsageMode <= 4 ? iUsageMode : 4;
  displays.header[lw::kListUsageMode] = iUsageMode;
  std::vector<SLWServiceOutput> outputs;
  int32_t topology = -1;
  if (ReadOutputs(&outputs, &topology) != 1) return -1;
  if (topology >= 0) {
    displays.header[lw::kListTopologyKnown] = 1;
    displays.header[lw::kListTopology] = topology;
  }
  int32_t attached = 0;
  for (const SLWServiceOutput& out : outputs) {
    // Mirroring outputs are no displays of their own and get no entry.
    if ((out.stateFlags & kOutputMirroring) != 0) continue;
    lw::SLWDisplayModeEntry* entry = nullptr;
    if (!CopyOrFail([&] {
          entry = displays.vEntries.AddNew();
          return entry != nullptr;
        })) {
      entry = nullptr;
    }
    // When no entry can be added the list ends here, and the entries made so far are still used.
    if (entry == nullptr) break;
    lw::InitDisplayModeEntry(*entry);
    // Splits name a display by its adapter index, as the display set-up matches them.
    entry->iOsDisplay = out.iAdapter;
    std::memcpy(entry->szName, out.szName, sizeof(entry->szName));
    entry->szName[lw::kDisplayNameLength - 1] = '\0';
    lw::StoreFixedText(entry->szDisplayId, out.monitorPath);
    entry->deviceId = out.interfaceName;
    const lw::SLWDeviceInfo* known = nullptr;
    // An output without a monitor path matches nothing. There is no break, so the last known
    // record with the same id counts.
    for (int32_t k = 0; !out.monitorPath.empty() && k < vKnownOutputs.count; ++k) {
      if (SameFieldText(vKnownOutputs.data[k].uidStr, out.monitorPath.c_str())) {
        known = &vKnownOutputs.data[k];
      }
    }
    MakeDisplayName(out.iAdapter, out.monitorText.empty() ? nullptr : out.monitorText.c_str(),
                    entry->szLabel, known != nullptr ? known->uidStr : nullptr);
    entry->iDisplay = out.iDisplay;
    // Present needs both the attached flag and a mode read from a monitor. Other outputs stay in
    // the list as detached, with the mode found for them and the device class if they are known.
    if (out.bHasCurrentMode && (out.stateFlags & kOutputAttachedToDesktop) != 0) {
      entry->bPresent = 1;
      entry->bFlag = (out.stateFlags & kOutputPrimary) != 0 ? 1 : 0;
      entry->mode = out.mode;
      ++attached;
    } else {
      entry->mode = out.mode;
      if (known != nullptr) entry->iWordA = known->tDevClass;
    }
  }
  displays.header[lw::kListAttached] = attached;
  // Run once all entries are in place; PlaceRelativeToBounds later sets new positions against this
  // list.
  lw::ComputeDisplayListBounds(&displays);

  // The state record.
  const bool someDetached = displays.vEntries.count > attached;
  SummariseUsage(iUsageMode, someDetached, &state);
  state.iWords[4] = 0;
  state.iWords[1] &= ~2;
  const lw::SLWDisplayModeEntry* before = PrimaryEntry(old);
  const lw::SLWDisplayModeEntry* now = PrimaryEntry(displays);
  // True when a primary appears, disappears or has another display id. The device name is not
  // compared, so the same monitor under a new device name is no change.
  const bool primaryChanged = (now != nullptr) != (before != nullptr) ||
                              (now != nullptr && before != nullptr &&
                               !SameFieldText(now->szDisplayId, before->szDisplayId));
  bool primaryCommand = false;
  for (int32_t i = 0; i < vCommandLog.count; ++i) {
    if ((vCommandLog.data[i] & kItemPrimary) != 0) primaryCommand = true;
  }
  // A change of the primary that the front end asked for since the last rebuild is not reported to
  // it as news. Only one that came from elsewhere sets the two bits.
  if (primaryChanged && !primaryCommand) {
    state.iWords[2] |= 4;
    state.iWords[5] |= 1;
  }
  state.tmRebuilt = static_cast<int32_t>(lwos::GetTickCount());
  // The log covers the commands between two rebuilds and has served its purpose once the check
  // above is done.
  vCommandLog.count = 0;

  // Publish.
  CLWDataSet* own = pOwnLink != nullptr ? pOwnLink->GetDataSet() : nullptr;
  // One write hold covers the reading of the splits and all the writes below, so a reader sees the
  // state, the display list and the resources of the same rebuild.
  SLWDataSetHold ownHold;
  if (own == nullptr || ownHold.Lock(own, true, this, timeout) != 1) return -1;
  lw::DisplaySplitArray splits;
  splits.Init();
  if (own->ReadLocked(this, kChannelDisplaySplits, &splits) == 1) {
    for (int32_t i = 0; i < displays.vEntries.count; ++i) {
      lw::SLWDisplayModeEntry& entry = displays.vEntries.data[i];
      // Splits go to attached displays only, and the first split that matches an entry is used.
      if (entry.bPresent == 0) continue;
      for (int32_t s = 0; s < splits.count; ++s) {
        if (lw::MatchesDisplaySplit(&entry, splits.data[s]) == 1) {
          entry.qSplitHorizontal = splits.data[s].qHorizontal;
          entry.qSplitVertical = splits.data[s].qVertical;
          break;
        }
      }
    }
  }
  int result = own->WriteLocked(this, kChannelDisplayServiceState, &state) == 1 ? 1 : -1;
  // The result depends on the state and the display list alone; writing the custom resources does
  // not change it.
  if (result == 1 && own->WriteLocked(this, kChannelDisplayModeList, &displays) != 1) result = -1;
  // Null means the resources were not read again, so the published list is left as it is.
  if (resources != nullptr) {
    SLWCustomResourceList published;
    SLWCustomResourceList rebuilt;
    if (own->ReadLocked(this, kChannelCustomResources, &published) == 1 &&
        rebuilt.CopyFrom(*resources) == 1 && KeepAgentRecords(published, &rebuilt)) {
      own->WriteLocked(this, kChannelCustomResources, &rebuilt);
    } else {
      // If the agents' records cannot be merged in, the fresh list is published without them.
      own->WriteLocked(this, kChannelCustomResources, resources);
    }
  }
  ownHold.Unlock(true);
  return result;
}

// --- the interaction -------------------------------------------------------------------------

int CLWSA_GUIService::BeginInteraction() {
  // Refuses without a relay link and while an interaction of the service is already open.
  if (pInteractionLink == nullptr || bInteractionOpen != 0) return -1;
  SLWLinkHold interactionHold;
  if (interactionHold.Lock(pInteractionLink, 1, timeout) != 1) return -1;
  int32_t notify = 0;
  const int read = pInteractionLink->Read(kChannelGuiNotify, &notify);
  interactionHold.Unlock();
  // The relay's own notify word has the last say: while it still says open, a new request would
  // overwrite the one in use.
  if (read != 1 || notify == kGuiNotifyOpen) return -1;

  SLWGuiDataRequest request;
  request.iIndex = entityId;
  request.tInteraction = kInteractionDisplayConfig;
  lwos::HWND window = nullptr;
  int error = 0;
  // May wait without limit for the front end's window, so the hold on the relay's data set has
  // been given back before this call.
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, &error, lw::kInfiniteTimeout);
  request.hwndFrontend = window;
  CLWDataSet* own = nullptr;
  const int32_t ownState = pOwnLink != nullptr ? pOwnLink->LoadActivity() : 0;
  // The data set is taken only from a link that is held or idle. Otherwise the members go into the
  // request with a null source.
  if (ownState == kAccessHeld || ownState == kAccessIdle) own = pOwnLink->GetDataSet();
  // The order fixes the member numbers: 0 is the display list, 1 the state and 2 the custom
  // resources. ApplyFrontendData addresses members by these numbers, so a change here has to be
  // made there too.
  const struct {
    int32_t ctrl;
    uint32_t channel;
  } kMembers[] = {{13, kChannelDisplayModeList},
                  {15, kChannelDisplayServiceState},
                  {14, kChannelCustomResources}};
  for (const auto& m : kMembers) {
    SLWGuiDataEntry entry;
    entry.tCtrl = m.ctrl;
    entry.pSource = own;
    // Linked members follow their source, so a later rebuild reaches the front end without a new
    // request.
    entry.bLinked = 1;
    entry.iChannel = m.channel;
    entry.fLinkMask = kInteractionLinkMask;
    entry.tLinkKind = 0;
    if (request.vEntries.PushBack(entry) != 1) return -1;
  }
  if (interactionHold.Lock(pInteractionLink, 2, timeout) != 1) return -1;
  const int written = pInteractionLink->Write(kChannelGuiRequest, &request);
  interactionHold.Unlock();
  if (written != 1) return -1;
  // Ticked only after the unlock, when the request is complete and the relay can read it.
  if (PostMessage(pRelay, AM_TICK, 0, nullptr, timeout) != 1) return -1;
  // Set last, so a request that could not be written or announced leaves the service closed.
  bInteractionOpen = 1;
  return 1;
}

int CLWSA_GUIService::EndInteraction() {
  int result = 1;
  if (bInteractionOpen != 0) {
    // Cleared before the relay is told, so data that still arrives during the ending is unlocked
    // and ignored by ApplyFrontendData.
    bInteractionOpen = 0;
    SLWLinkHold interactionHold;
    if (pRelay != nullptr && pInteractionLink != nullptr &&
        interactionHold.Lock(pInteractionLink, 1, timeout) == 1) {
      int32_t notify = 0;
      const int read = pInteractionLink->Read(kChannelGuiNotify, &notify);
      interactionHold.Unlock();
      // The relay gets an end message only while it still reports an open interaction; one that
      // has already answered needs none.
      if (read == 1 && notify == kGuiNotifyOpen &&
          PostMessage(pRelay, AM_RELAY_END_ALT, 0, nullptr, timeout) != 1) {
        result = -1;
      }
    }
  }
  if (pInteractionLink != nullptr) {
    // The member is cleared first and the link removed through a local copy. It goes before the
    // relay, since it leads into the relay's data set. A failure is remembered, but the rest is
    // still taken down, and a second call finds nothing to do and gives 1.
    CLWInterOb* link = pInteractionLink;
    pInteractionLink = nullptr;
    if (links.RemoveLink(&link, timeout, nullptr) != 1) result = -1;
  }
  if (pRelay != nullptr) {
    peers.RemovePeer(pRelay);
    pRelay = nullptr;
  }
  return result;
}

int CLWSA_GUIService::OnDeactivate(int*) {
  return EndInteraction();
}

int CLWSA_GUIService::OnLinkedAgentEnded(CLWAgent* agent) {
  // When the relay ends by itself the same clean-up runs, so the service does not keep a pointer
  // to it. The end of any other agent changes nothing here.
  if (agent != nullptr && agent == pRelay) return EndInteraction();
  return 1;
}

int32_t CLWSA_GUIService::EntryIndexOfName(const char* name) const {
  char field[lw::kDisplayNameLength];
  // Copies a whole field, so the name must lie in a buffer of at least kDisplayNameLength
  // characters; a short string literal would be read past its end.
  std::memcpy(field, name, sizeof(field));
  for (int32_t i = 0; i < displays.vEntries.count; ++i) {
    if (SameFieldText(field, displays.vEntries.data[i].szName)) return i;
  }
  return -1;
}

int32_t CLWSA_GUIService::ChangeDisplay(const char* name, const lw::SLWOSDisplayMode& mode,
                                        uint32_t flags) {
  // Without settings, before the first ReadOutputs or after a halt, every change fails.
  if (settings == nullptr) return lwos::DISP_CHANGE_FAILED;
  return settings->Change(name, mode, flags);
}

void CLWSA_GUIService::ApplyDisplayItems(bool* requestRescan, bool* splitsChanged,
                                         lw::DisplaySplitArray* splits) {
  // Items run in order, and displays are looked up in the list of the last rebuild, which stays
  // unchanged during the loop. Refresh, split and topology are compared as whole commands. Attach
  // and primary are bits that each end the item, while preset, frequency, position and bits may be
  // combined in one.
  std::vector<lw::SLWUMA_GUIDisplayModeItem> items;
  if (!lw::ReadDisplayModeItems(members[0], &items)) return;
  bool changed = false;
  std::vector<lw::SLWDisplayModeEntry> attachedAtFallback;
  for (size_t n = 0; n < items.size(); ++n) {
    const lw::SLWUMA_GUIDisplayModeItem& item = items[n];
    const int32_t command = item.iCommand;
    if (command == 0) continue;
    if (command == kItemRefresh) {
      *requestRescan = true;
      continue;
    }
    if (command == kItemSplit) {
      int32_t found = -1;
      for (int32_t s = 0; s < splits->count && found < 0; ++s) {
        if (lw::MatchesDisplaySplit(&item, splits->data[s]) == 1) found = s;
      }
      if (found >= 0) {
        lw::SLWDisplaySplit& split = splits->data[found];
        // A split with unchanged values causes neither a write nor a rescan.
        if (split.qHorizontal != item.qSplitHorizontal || split.qVertical != item.qSplitVertical) {
          split.qHorizontal = item.qSplitHorizontal;
          split.qVertical = item.qSplitVertical;
          if (lw::IsUsableDisplaySplit(split) != 1) {
            // A split that is no longer usable is removed by moving the later ones down. With
            // index 1 of three, entry 2 moves to 1 and the count becomes 2.
            for (int32_t s = found + 1; s < splits->count; ++s)
              splits->data[s - 1] = splits->data[s];
            --splits->count;
          }
          *splitsChanged = true;
          *requestRescan = true;
        }
      } else if (item.iDisplay >= 0 && (item.qSplitHorizontal != 0 || item.qSplitVertical != 0)) {
        // An unknown split is added only for a valid display number and at least one non-zero
        // part, so clearing a split that does not exist does nothing.
        lw::SLWDisplaySplit split;
        if (lw::BuildSplitFromConfigEntry(&item, &split) == 1 &&
            CopyOrFail([&] { return splits->PushBack(split) == 1; })) {
          *splitsChanged = true;
          *requestRescan = true;
        }
      }
      continue;
    }
    if (command == kItemTopology) {
      // Only the first item may switch the topology; once switched, nothing after it runs.
      if (n == 0 && SetDisplayTopology(item.iTopology)) break;
      continue;
    }
    const int32_t index = EntryIndexOfName(item.szDeviceName);
    if (index < 0) continue;
    const lw::SLWDisplayModeEntry entry = displays.vEntries.data[index];
    // Logged before the outcome is known, so that the next rebuild can tell a wished change of the
    // primary from an outside one.
    CopyOrFail([&] { return vCommandLog.PushBack(command) == 1; });
    lw::SLWOSDisplayMode mode{};
    mode.dmSize = lw::kOSDisplayModeSize;
    std::copy_n(entry.mode.dmDeviceName, 32, mode.dmDeviceName);
    if ((command & kItemAttach) != 0) {
      const bool wish = item.bAttached != 0;
      // Attaching an attached display, or detaching a detached one, is skipped.
      if (wish == (entry.bPresent != 0)) continue;
      if (wish) {
        uint32_t width = 0;
        uint32_t height = 0;
        const bool preset = lw::ResolutionPresetSize(item.iResolutionPreset, &width, &height);
        if (!preset) {
          width = kFallbackWidth;
          height = kFallbackHeight;
        }
        mode = lw::ChooseDisplayMode(ModesOfOutput(settings.get(), item.szDeviceName), width,
                                     height, kDefaultFrequency);
        if (item.iPositionCode >= 1 && item.iPositionCode <= 4) {
          lw::PlaceRelativeToBounds(displays, index, item.iPositionCode, &mode);
        }
        if (ChangeDisplay(entry.szName, mode, 0) == lwos::DISP_CHANGE_SUCCESSFUL) {
          changed = true;
          // Only displays attached without a usable preset are remembered, since a chosen size
          // must not be replaced later.
          if (!preset) attachedAtFallback.push_back(entry);
        }
      } else {
        // The primary display stays.
        if (item.bPrimary != 0 || entry.bFlag != 0) continue;
        // Apart from its size field and the device name, the mode is still all zero, so these
        // fields carry zeros, which asks for the display to be detached.
        mode.dmFields = lw::kModeDetachFields;
        if (ChangeDisplay(entry.szName, mode, 0) == lwos::DISP_CHANGE_SUCCESSFUL) changed = true;
      }
      continue;
    }
    if ((command & kItemPrimary) != 0) {
      if (item.bPrimary == 0 || entry.bFlag != 0) continue;
      // The desktop's origin belongs to the primary, so the two displays trade places. With the
      // old primary at 0,0 and the new one at 1920,0, the old one is moved to 1920,0 and the new
      // one to 0,0.
      for (int32_t i = 0; i < displays.vEntries.count; ++i) {
        const lw::SLWDisplayModeEntry& other = displays.vEntries.data[i];
        if (other.bPresent == 0 || other.bFlag == 0) continue;
        lw::SLWOSDisplayMode moved{};
        moved.dmSize = lw::kOSDisplayModeSize;
        moved.dmFields = lw::kModePosition;
        moved.dmPositionX = entry.mode.dmPositionX;
        moved.dmPositionY = entry.mode.dmPositionY;
        ChangeDisplay(other.szName, moved, 0);
      }
      mode.dmFields = lw::kModePosition;
      mode.dmPositionX = 0;
      mode.dmPositionY = 0;
      // Only this result counts as a change. If it fails and no other item succeeded, the move of
      // the old primary is discarded at the end.
      if (ChangeDisplay(entry.szName, mode, kChangeSetPrimary) == lwos::DISP_CHANGE_SUCCESSFUL) {
        changed = true;
      }
      continue;
    }
    // Starts from the output's current mode, or from the listed one if that cannot be read. The
    // fields are then cleared, so only what the commands below set is requested.
    if (settings == nullptr || !settings->CurrentMode(entry.szName, &mode)) mode = entry.mode;
    mode.dmFields = 0;
    bool sized = false;
    if ((command & kItemPreset) != 0 && lw::SetResolutionPreset(&mode, item.iResolutionPreset)) {
      // A preset brings 60 with it; a frequency command in the same item comes after and overrides
      // it.
      mode.dmDisplayFrequency = kDefaultFrequency;
      sized = true;
    }
    if ((command & kItemFrequency) != 0) {
      mode.dmFields |= lw::kModeFrequency;
      // A negative value becomes 0 before the cast, which would otherwise turn it into a huge
      // number.
      mode.dmDisplayFrequency = static_cast<uint32_t>(std::max(item.iFrequency, 0));
      sized = true;
    }
    bool applied = sized;
    if (sized) {
      const std::vector<lw::SLWDisplayModeChoice> modes =
          ModesOfOutput(settings.get(), item.szDeviceName);
      // Without known modes the size cannot be checked, and the whole item is dropped, including
      // any position or colour depth in it.
      if (modes.empty()) continue;
      const lw::SLWOSDisplayMode chosen =
          lw::ChooseDisplayMode(modes, mode.dmPelsWidth, mode.dmPelsHeight,
                                static_cast<int32_t>(mode.dmDisplayFrequency));
      // The nearest mode must be the wished size.
      if (chosen.dmPelsWidth != mode.dmPelsWidth || chosen.dmPelsHeight != mode.dmPelsHeight) {
        continue;
      }
      mode.dmPelsWidth = chosen.dmPelsWidth;
      mode.dmPelsHeight = chosen.dmPelsHeight;
      mode.dmDisplayFrequency = chosen.dmDisplayFrequency;
      mode.dmFields |= lw::kModeWidth | lw::kModeHeight | lw::kModeFrequency;
    }
    // Keeps the display where it is unless the position command below sets the field again.
    mode.dmFields &= ~lw::kModePosition;
    // The primary display is never moved this way, because its place is the origin.
    if ((command & kItemPosition) != 0 && entry.bFlag == 0) {
      if (item.iPositionCode == 5) {
        mode.dmFields |= lw::kModePosition;
        mode.dmPositionX = item.xExplicit;
        mode.dmPositionY = item.yExplicit;
        applied = true;
      } else if (item.iPositionCode >= 1 && item.iPositionCode <= 4) {
        // The call stands before "|| applied" on purpose: the other way round, a size change in
        // the same item would skip the placing.
        applied = lw::PlaceRelativeToBounds(displays, index, item.iPositionCode, &mode) || applied;
      }
    }
    if ((command & kItemBits) != 0) {
      mode.dmFields |= lw::kModeBitsPerPixel;
      mode.dmBitsPerPel = static_cast<uint32_t>(std::max(item.iBitsPerPixel, 0));
      applied = true;
    }
    // Nothing was set, for example when a position was asked for the primary, so no empty change
    // is sent.
    if (!applied) continue;
    if (ChangeDisplay(entry.szName, mode, 0) == lwos::DISP_CHANGE_SUCCESSFUL) changed = true;
  }
  if (changed && settings != nullptr) {
    // The accepted changes take effect together. The attaches become pending only if the whole
    // batch succeeded.
    if (settings->ApplyAll() == lwos::DISP_CHANGE_SUCCESSFUL) {
      for (const lw::SLWDisplayModeEntry& entry : attachedAtFallback) {
        CopyOrFail([&] { return vPendingAttach.PushBack(entry) == 1; });
      }
    }
  } else if (settings != nullptr) {
    // No item succeeded, so partial changes still waiting are dropped and cannot slip into a later
    // batch.
    settings->DiscardAll();
  }
}

int CLWSA_GUIService::ApplyFrontendData(int* error) {
  // The link arrives locked from HandleMessage, and each path past this check unlocks it. The
  // result is 1 to go on, 0 when the front end finished with "next", and -1 with an error for
  // "back" or an abort.
  if (pInteractionLink == nullptr) return 1;
  // The service has already ended the interaction itself, so this late data is only released.
  if (bInteractionOpen == 0) {
    pInteractionLink->Unlock();
    return 1;
  }
  int32_t notify = 6;
  pInteractionLink->Read(kChannelGuiNotify, &notify);
  if (notify != kGuiNotifyOpen) {
    bInteractionOpen = 0;
    pInteractionLink->Unlock();
    if (notify == kNotifyNext) return 0;
    if (error != nullptr)
      *error = notify == kNotifyBack ? kErrInteractionBack : kErrInteractionAborted;
    return -1;
  }
  uint32_t status = 0;
  pInteractionLink->Read(kChannelStatus, &status);
  bool changed[3] = {};
  for (int32_t i = 0; i < 3; ++i) {
    // Bit i of the status word marks member i as changed: status 5 reads members 0 and 2.
    if ((status & (1u << i)) == 0) continue;
    // The old block is released first, because the read fills the same variable again.
    members[i].Free();
    SLWGuiMemberAccess access{i, &members[i], 0};
    changed[i] = pInteractionLink->Read(kChannelGuiMember, &access) == 1;
  }
  // Unlocked before anything is applied, so the relay's data set is not held during the display
  // changes or while the service locks its own.
  pInteractionLink->Unlock();

  bool rescan = false;
  bool splitsChanged = false;
  bool renamed = false;
  lw::DisplaySplitArray splits;
  splits.Init();
  CLWDataSet* own = pOwnLink != nullptr ? pOwnLink->GetDataSet() : nullptr;
  SLWDataSetHold ownHold;
  if (changed[0] && displays.vEntries.count > 0 && own != nullptr) {
    if (ownHold.Lock(own, false, this, timeout) == 1) {
      // The splits are copied under a short read hold, edited without a lock, and written back
      // further down only if they changed.
      own->ReadLocked(this, kChannelDisplaySplits, &splits);
      ownHold.Unlock(false);
    }
    ApplyDisplayItems(&rescan, &splitsChanged, &splits);
  }
  if (changed[2] && own != nullptr) {
    // The edit counts as done only if at least one name really differs, so an unchanged list
    // causes no message.
    renamed = EditGuiCustomResources(own, this, timeout, [&](SLWCustomResourceList* current) {
      int32_t unchanged = 1;
      return current->ApplyCtrlDataNames(members[2], &unchanged) == 1 && unchanged == 0;
    }) == 1;
  }
  if (splitsChanged && own != nullptr && ownHold.Lock(own, true, this, timeout) == 1) {
    own->WriteLocked(this, kChannelDisplaySplits, &splits);
    ownHold.Unlock(true);
  }
  // Messages go out after the holds on the own data set are released, so the receivers can read
  // the new content at once. Several items asking for a rescan lead to one message.
  if (renamed) PostToIdle(AM_CUSTOM_NAMES);
  if (rescan) PostToDevInfoOwner(AM_REFRESH_OUTPUT_DEVICES);
  return 1;
}

void CLWSA_GUIService::PostToIdle(int32_t code) {
  if (core == nullptr) return;
  int error = 0;
  CLWAgent* idle = core->agentRegistry.FindByName(kRootSchedulerName, timeout, &error);
  // If the root scheduler is not registered, the message is dropped without an error.
  if (idle != nullptr) PostMessage(idle, code, 0, nullptr, timeout);
}

void CLWSA_GUIService::PostToDevInfoOwner(int32_t code) {
  if (pOutDevicesLink == nullptr) return;
  const int32_t activity = pOutDevicesLink->LoadActivity();
  // The owner is reached through the linked data set, so the link must be held or idle before the
  // data set is asked for it.
  if (activity != kAccessHeld && activity != kAccessIdle) return;
  CLWDataSet* dataSet = pOutDevicesLink->GetDataSet();
  if (dataSet != nullptr && dataSet->pOwner != nullptr) {
    PostMessage(dataSet->pOwner, code, 0, nullptr, timeout);
  }
}

int CLWSA_GUIService::ApplyPendingAttaches() {
  // Runs even without pending attaches, because the rebuild at the end needs the current usage
  // mode and known outputs.
  if (ReadResources(nullptr) != 1) return -1;
  bool applied = false;
  if (vPendingAttach.count > 0) {
    std::vector<SLWServiceOutput> outputs;
    int32_t topology = -1;
    if (ReadOutputs(&outputs, &topology) != 1) {
      vPendingAttach.count = 0;
      return -1;
    }
    for (int32_t i = 0; i < vPendingAttach.count; ++i) {
      const lw::SLWDisplayModeEntry& pending = vPendingAttach.data[i];
      for (const SLWServiceOutput& out : outputs) {
        if (!SameFieldText(pending.szName, out.szName)) continue;
        // Modes to try, best first: the monitor's preferred mode, then the largest one, then the
        // last in the list. The first that is accepted is used.
        std::vector<lw::SLWDisplayModeChoice> tries;
        if (out.preferred.width != 0) tries.push_back(out.preferred);
        if (!out.modes.empty()) {
          // The wished size of 1073741823 is beyond any real display, so the nearest mode is the
          // largest the output has.
          const lw::SLWOSDisplayMode largest =
              lw::ChooseDisplayMode(out.modes, UINT32_MAX / 4, UINT32_MAX / 4, INT32_MAX);
          tries.push_back({largest.dmPelsWidth, largest.dmPelsHeight, largest.dmBitsPerPel,
                           largest.dmDisplayFrequency});
          tries.push_back(out.modes.back());
        }
        for (const lw::SLWDisplayModeChoice& m : tries) {
          lw::SLWOSDisplayMode mode{};
          mode.dmSize = lw::kOSDisplayModeSize;
          mode.dmFields = lw::kModeWidth | lw::kModeHeight | lw::kModeFrequency;
          mode.dmPelsWidth = m.width;
          mode.dmPelsHeight = m.height;
          mode.dmDisplayFrequency = m.frequency;
          // The settings can be used without a null check, since the successful ReadOutputs above
          // has created them.
          if (settings->Change(out.szName, mode, 0) == lwos::DISP_CHANGE_SUCCESSFUL) {
            applied = true;
            break;
          }
        }
      }
    }
    // Cleared only when there was something to clear: the list is also asked for by every other
    // change of the resources, which then leaves it alone.
    vPendingAttach.count = 0;
  }
  // After a successful batch the list is not rebuilt here; that is left to the next resource
  // message. In every other case the rebuild runs now and leaves the custom resources alone.
  if (applied && settings->ApplyAll() == lwos::DISP_CHANGE_SUCCESSFUL) return 1;
  return RebuildDisplayList(nullptr) == 1 ? 1 : -1;
}

// --- messages --------------------------------------------------------------------------------

int CLWSA_GUIService::HandleMessage(int* error, int32_t*, int32_t newCycle, int32_t code,
                                    intptr_t parameter) {
  if (newCycle != 0) {
    // The first tick opens the interaction and moves the step to 1; later ticks do nothing. If the
    // opening fails the step stays 0 and the handler answers -1.
    if (LoadStep() != 0) return 1;
    if (BeginInteraction() != 1) return -1;
    SetStep(1);
    return 1;
  }
  switch (code) {
    case kReportProcessEnded:
    case kReportProcessFailed: {
      auto* agent = reinterpret_cast<CLWAgent*>(parameter);
      const int32_t exit = agent != nullptr ? agent->exitCode : 0;
      // Going back is no error once the interaction has been opened: the step returns to 0 and a
      // new request is made. Any other exit code is passed on as the error of the service.
      if (exit == kErrInteractionBack && LoadStep() > 0) {
        SetStep(0);
        return BeginInteraction() == 1 ? 1 : -1;
      }
      if (error != nullptr) *error = exit;
      return -1;
    }
    case kReportProcessException:
      if (error != nullptr) *error = kErrLinkedAgentThrew;
      return -1;
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // Only a locked link that is not a trigger has data to fetch and a hold to give back.
      if (link == nullptr || !link->IsLocked() || link->IsTrigger()) {
        return 1;
      }
      // ApplyFrontendData unlocks the link itself, so the unlock below serves the other links
      // only.
      if (link == pInteractionLink) return ApplyFrontendData(error);
      link->Unlock();
      return 1;
    }
    case AM_RESOURCES_CHANGED:
    case AM_DEVICE_RESOURCES_CHANGED:
      // A display change made by the service can come back as one of these messages, which is when
      // waiting attaches get their better mode.
      return ApplyPendingAttaches();
    case AM_PEER_REFUSED:
    case AM_PEER_LINKED:
    case AM_PEER_LOST:
      bWaiting = 0;
      return 1;
    default:
      return 1;
  }
}

int StartGuiService(CLWSchedulerAgent* root, CLWAgent** service) {
  *service = nullptr;
  if (root == nullptr) return -1;
  CLWSAP_GUIService param;
  // Bit 0 asks for the relay; without it the service has no interaction to open.
  param.fFlags = 1;
  CLWAgent* created = nullptr;
  int error = 0;
  if (CreateAgent(SLWAgentSelector{"CLWSA_GUIService", -1}, nullptr, &param, root, root->timeout,
                  &created, nullptr, &error) != 1 ||
      created == nullptr) {
    return -1;
  }
  // Queued before the tick, so the display list is published by the time the first cycle opens the
  // interaction that shows it.
  CLWAgent::PostMessage(created, AM_ACTIVATE, 0, nullptr, root->timeout);
  CLWAgent::PostMessage(created, AM_TICK, 0, nullptr, root->timeout);
  // The hidden window is optional; without one the start is not announced, but the service runs
  // all the same.
  if (const lwos::HWND window = lw::CurrentHiddenWindow(); window != nullptr) {
    lwos::PostMessage(window, lw::WM_LW_AGENT_STARTED, AgentMessageWord(kProcessKindGuiService),
                      created->entityId);
  }
  *service = created;
  return 1;
}

int RegisterGuiServiceClass() {
  int error = 0;
  // An existing registration counts as success, so this may be called more than once.
  if (RegisterAgentConstructor("CLWSA_GUIService", &CLWSA_GUIService::Make, nullptr, &error) == 1 ||
      error == lw::kErrAlreadyRegistered) {
    return 1;
  }
  return 0;
}

}  // namespace LWRunTimeEnvironement
