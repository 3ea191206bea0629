/*
 * Keeps the process's lists of output displays and capture devices current and tells the front end
 * when they change. The agent owns three data sets, created in OnCreate. OnStart registers a
 * window class, and OnActivate creates the hidden window whose procedure turns system messages
 * into agent calls. Refreshes come from that window, from the agent's own steps or from
 * synchronous requests; they write the lists under a data set lock and then rebuild the device
 * report. Deactivation and release take the window and the display connection down again.
 */
#include "core/api/displays/os_info_agent.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/data_sets/device_list_data_sets.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/api/displays/device_report.h"
#include "core/api/displays/os_info_displays.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/formats/capture_modes.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/global_close_event.h"
#include "core/runtime/base/window_classes.h"
#include "core/runtime/capture/camera_device_desc.h"
#include "core/runtime/process/library_startup.h"
#include "platform/capture/capture_device.h"
#include "platform/os/device_notify.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kOsInfoAgentType = 1;
constexpr int kErrWindowNotCreated = 38;
constexpr int kErrWindowExists = 41;

// Yields null rather than throwing when memory runs out.
CLWAgent* ConstructOsInfoAgent() {
  return new (std::nothrow) CLWIA_OSInfo();
}

// Finds its agent through the window's user data, which is filled at WM_CREATE from the pointer
// handed to the window's creation. Messages that come earlier find no agent and get default
// handling. Messages acted on here go on to the default procedure as well.
lwos::LRESULT OsInfoWindowProc(lwos::HWND hwnd, uint32_t message, lwos::WPARAM wParam,
                               lwos::LPARAM lParam) {
  if (message == lwos::WM_CREATE) {
    const auto* create = reinterpret_cast<const lwos::CREATESTRUCT*>(lParam);
    lwos::SetWindowLongPtr(
        hwnd, lwos::GWLP_USERDATA,
        reinterpret_cast<lwos::LONG_PTR>(create ? create->lpCreateParams : nullptr));
  } else if (auto* agent = reinterpret_cast<CLWIA_OSInfo*>(
                 lwos::GetWindowLongPtr(hwnd, lwos::GWLP_USERDATA))) {
    if (message == lwos::WM_DISPLAYCHANGE) {
      // Queued at most once while the agent is busy: the post drops a repeat of its newest entry.
      if (agent->LoadActivity() == kActivityActive) {
        CLWAgent::PostMessage(agent, AM_REFRESH_OUTPUTS, 0, nullptr, lw::kInfiniteTimeout);
      }
    } else if (message == lwos::WM_DEVICECHANGE &&
               (wParam == lwos::DBT_DEVICEARRIVAL || wParam == lwos::DBT_DEVICEREMOVECOMPLETE)) {
      const auto* broadcast = reinterpret_cast<const lwos::DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
      // The order of the tests matters: the class GUID is part of the structure only when the
      // device type says that it describes a device interface.
      if (broadcast != nullptr && broadcast->dbcc_devicetype == lwos::DBT_DEVTYP_DEVICEINTERFACE &&
          std::memcmp(&broadcast->dbcc_classguid, &lwos::kCaptureDeviceInterfaceClass,
                      sizeof(lwos::GUID)) == 0) {
        agent->OnInputDeviceChange(wParam == lwos::DBT_DEVICEARRIVAL);
      }
    } else if (message >= lwos::kFirstRegisteredMessage &&
               message == lw::CloseMessageId(lw::CloseIdTry::kNow)) {
      // A registered message: a sender had the id from the names file, so it is found there
      // at once, even while another process holds the file.
      agent->OnCloseBroadcast(wParam, lParam);
    }
  }
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

namespace {

// The refresh a request asks for: its completion's payload word, 0 without one.
int32_t PayloadWord(const lw::SLWCompletion* completion) {
  // Copied bytewise, so the payload needs no alignment, but it must hold at least four bytes. The
  // default 0 makes Refresh read both lists.
  int32_t what = 0;
  if (completion->payload != nullptr) std::memcpy(&what, completion->payload, sizeof(what));
  return what;
}

}  // namespace

CLWIA_OSInfo::CLWIA_OSInfo() {
  type = kOsInfoAgentType;
  // Every synchronous request refreshes by its payload word, whatever its code.
  bServesAnySynchronousMessage = true;
}

CLWIA_OSInfo::~CLWIA_OSInfo() {
  lw::agent_kind_steps::Dispose(this);
}

// Creates and links the three data sets in turn. The first failure stops the loop, puts its reason
// into param->error and returns -1; data sets linked before it stay in links.
int CLWIA_OSInfo::OnCreate(CLWParam* param) {
  // Runs in cycles, so that its first step is served and answered.
  cycle.flags = 1;
  struct Wanted {
    const char* name;
    int32_t type;
  };
  constexpr Wanted kDataSets[] = {{kDataSetNameOSInfo, kDataSetTypeOSInfo},
                                  {kDataSetNameOutDevices, kDataSetTypeOutDevices},
                                  {kDataSetNameInDevices, kDataSetTypeInDevices}};
  for (const Wanted& wanted : kDataSets) {
    CLWDataSetCreateParam dataSetParam;
    if (InitDataSetParam(wanted.name, &dataSetParam, this) != 1) {
      param->error = lw::kErrBadRequest;
      return -1;
    }
    CLWDataSet* dataSet = ConstructDataSet(wanted.type);
    if (dataSet == nullptr) {
      param->error = lw::kErrAllocationFailed;
      return -1;
    }
    if (dataSet->Create(&dataSetParam) != 1) {
      param->error = dataSetParam.error;
      // Until Connect succeeds nothing else holds the data set, so this failure and the next one
      // delete it here.
      delete dataSet;
      return -1;
    }
    int error = 0;
    if (links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
      param->error = error;
      delete dataSet;
      return -1;
    }
  }
  return 1;
}

// Needs a front end that is already initialised. The window class registered here is the one
// OnActivate creates its window from, and OnHalt releases it.
int CLWIA_OSInfo::OnStart(int* error) {
  if (core == nullptr || core->frontend.initialised != 1) {
    lw::SetError(error, lw::kErrNotInitialised);
    return -1;
  }
  lw::SLWWindowClassEntry entry{};
  return core->frontend.RegisterWindowClassKind(lw::kWindowClassOsInfo, &entry, error, timeout) == 1
             ? 1
             : -1;
}

int CLWIA_OSInfo::OnActivate(int* error) {
  lwos::HINSTANCE instance = nullptr;
  if (core == nullptr || core->frontend.GetInstanceHandle(&instance, nullptr, timeout) != 1 ||
      instance == nullptr) {
    lw::SetError(error, lw::kErrNoModuleHandle);
    return -1;
  }
  if (window.hWnd != nullptr) {
    lw::SetError(error, kErrWindowExists);
    // A window that is already there counts as success: the error number is noted, and the display
    // connection and bFirstStepServed stay as they are.
    return 1;
  }
  // Without a device-notification registration the agent still runs, only unaware of cameras.
  if (lw::CreateNotifyWindow(&window, instance, lw::kWindowClassOsInfo, this, 1) != 1 &&
      lw::CreateNotifyWindow(&window, instance, lw::kWindowClassOsInfo, this, 0) != 1) {
    lw::SetError(error, kErrWindowNotCreated);
    return -1;
  }
  // Without an X server the output list stays empty. A change of the displays reaches every
  // window of the process as WM_DISPLAYCHANGE, this agent's hidden window among them.
  if (!displays.IsOpen() && displays.Open()) {
    // The notifies the server sends for the selection itself are no change of the displays.
    displays.ProcessEvents();
    displays.SetChangeCallback(&lwos::display::BroadcastDisplayChange);
    displays.AttachToThisThread();
  }
  // Cleared on activation, so the first tick afterwards reads both lists again.
  bFirstStepServed = false;
  return 1;
}

int CLWIA_OSInfo::OnDeactivate(int*) {
  // The window goes first, so no further display or device message can reach the agent through it
  // while the connection closes. The data sets are not touched and keep their last lists.
  lw::DestroyNotifyWindow(&window);
  displays.Close();
  return 1;
}

int CLWIA_OSInfo::OnRelease() {
  // The registered source carries this agent's address as its context, so it is withdrawn before
  // the agent goes away; a report built later would otherwise call into a dead object.
  if (core != nullptr) core->networkServices.SetDeviceReportSource(nullptr, nullptr);
  // Repeats the steps of OnDeactivate, which covers a release that no deactivation came before.
  lw::DestroyNotifyWindow(&window);
  displays.Close();
  thirdWord = 0;
  return 1;
}

int CLWIA_OSInfo::OnHalt(uint32_t haltTimeout) {
  const int released = core != nullptr
                           ? core->frontend.ReleaseWindowClass(
                                 lw::WindowClassName(lw::kWindowClassOsInfo), haltTimeout)
                           : -2;
  // The front end is told about both lists whatever became of the window class; only the class
  // release decides the return value.
  PostDevicesChanged(kDevicesChangedInputs, kDataSetNameInDevices);
  PostDevicesChanged(kDevicesChangedOutputs, kDataSetNameOutDevices);
  return released == 1 ? 1 : -1;
}

// The return value says that the message was dealt with, while the outcome of a refresh goes into
// *result: a refresh that fails with -1 is still a handled message. Codes not known here go to the
// base class.
int CLWIA_OSInfo::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                intptr_t parameter) {
  switch (code) {
    case AM_DATASET_CHANGED:
      // The agent reads no other data set: an access granted with a notification goes back.
      for (CLWInterOb* link = links.links.head; link != nullptr;
           link = static_cast<CLWInterOb*>(link->next)) {
        // The parameter is only compared with the agent's present links and never followed itself,
        // so a value that matches none of them does no harm.
        if (reinterpret_cast<intptr_t>(link) == parameter && link->IsLocked()) link->Unlock();
      }
      return 1;
    case AM_TICK:
    case AM_STEP:
      // A step arrives as the tick of the cycle it opened, which holds its completion: it
      // refreshes by the completion's payload word (none: both lists), as every synchronous
      // request does. The first step reads both lists in any case.
      if (const lw::SLWCompletion* step = cycle.heldCompletion; step != nullptr) {
        // A step with a completion counts as the first one too, so a plain tick after it does not
        // read the lists again.
        bFirstStepServed = true;
        *result = Refresh(PayloadWord(step));
      } else if (!bFirstStepServed) {
        bFirstStepServed = true;
        *result = Refresh(0);
      } else {
        *result = 1;
      }
      return 1;
    case AM_REFRESH_OUTPUTS:
      // The message may have waited in the queue while the agent left its active state; then there
      // is nothing to refresh.
      if (LoadActivity() != kActivityActive) return 1;
      *result = RefreshOutputDevices();
      // Posted after the refresh has given its lock back, so a front end that reacts at once finds
      // the new list.
      PostDevicesChanged(kDevicesChangedOutputs, kDataSetNameOutDevices);
      UpdateDeviceReport();
      return 1;
    default:
      // For these codes the parameter is the address of the request's completion. Without one the
      // message is left to the base class.
      if (IsSynchronousCode(code) && parameter != 0) {
        *result = Refresh(PayloadWord(reinterpret_cast<const lw::SLWCompletion*>(parameter)));
        return 1;
      }
      return CLWActiveAgent::HandleMessage(error, result, newCycle, code, parameter);
  }
}

// Gives -1 for a data set that is not linked, which PostDevicesChanged takes as nothing to
// announce.
int32_t CLWIA_OSInfo::DataSetId(const char* dataSetName) const {
  const CLWDataSet* dataSet = links.FindOwnDataSetByName(dataSetName);
  return dataSet != nullptr ? dataSet->entityId : -1;
}

void CLWIA_OSInfo::PostDevicesChanged(uintptr_t which, const char* dataSetName) {
  const int32_t id = DataSetId(dataSetName);
  if (id == -1 || core == nullptr) return;
  lwos::HWND frontendWindow = nullptr;
  if (core->frontend.GetFrontendWindow(&frontendWindow, nullptr, timeout) != 1 ||
      frontendWindow == nullptr) {
    return;
  }
  // Posted, not sent, so the agent does not wait for the front end. The message carries which list
  // changed and the id of its data set.
  lwos::PostMessage(frontendWindow, WM_LW_DEVICES_CHANGED, which, id);
}

// Takes 0 for both lists, 1 for the input devices and 2 for the output devices; another value
// returns 1 and does nothing, not even the report. The report is rebuilt after a failed refresh as
// well. The front end gets no message from here: the callers that react to a device change post it
// themselves.
int CLWIA_OSInfo::Refresh(int32_t what) {
  int result = 1;
  switch (what) {
    case 0:
      // Both lists; the answer is that of the last refresh, the output devices'.
      RefreshInputDevices();
      result = RefreshOutputDevices();
      break;
    case 1:
      result = RefreshInputDevices();
      break;
    case 2:
      result = RefreshOutputDevices();
      break;
    default:
      return 1;
  }
  UpdateDeviceReport();
  return result;
}

namespace {

// The callback that UpdateDeviceReport registers. It looks the data sets up by name at each call
// instead of keeping pointers to them.
int BuildReportOfAgent(void* context, std::string* text, uint32_t timeout) {
  auto* agent = static_cast<CLWIA_OSInfo*>(context);
  return BuildDeviceReportText(agent->links.FindOwnDataSetByName(kDataSetNameInDevices),
                               agent->links.FindOwnDataSetByName(kDataSetNameOutDevices), agent,
                               timeout, text);
}

}  // namespace

int CLWIA_OSInfo::UpdateDeviceReport() {
  if (core == nullptr) return lw::kStatusFailed;
  // Set again before each build, because OnRelease removes it.
  core->networkServices.SetDeviceReportSource(&BuildReportOfAgent, this);
  return core->networkServices.BuildDeviceReport(timeout);
}

// Writes a snapshot into the data set, which the caller must have locked for the writer. Each of
// the two device channels gets a null write before its records. A failure there or in a record
// makes the result -1 and skips what is left.
int WriteOutputDeviceLists(CLWDataSet* dataSet, CLWAgent* writer,
                           const lwos::display::DisplaySnapshot& snapshot) {
  int result = dataSet->WriteLocked(writer, kChannelOutDevice, nullptr) == 1 ? 1 : -1;
  int32_t index = 0;
  // The index counts each device of the snapshot, attached or not, whereas the monitor records
  // below are written for attached ones only.
  for (const lwos::display::DisplayDevice& device : snapshot.devices) {
    if (result != 1) break;
    lw::SLWOutDevice record;
    SLWOutDeviceAccess access{index, &record};
    if (!lw::FillOutDevice(snapshot, device, index, &record) ||
        dataSet->WriteLocked(writer, kChannelOutDevice, &access) != 1) {
      result = -1;
    }
    ++index;
  }
  if (result == 1 && dataSet->WriteLocked(writer, kChannelMonitorRecord, nullptr) != 1) {
    result = -1;
  }
  for (const lwos::display::DisplayDevice& device : snapshot.devices) {
    if (result != 1) break;
    if (!device.attached) continue;
    lw::SLWMonitorModeRecord record;
    lw::FillMonitorRecord(snapshot, device, &record);
    if (dataSet->WriteLocked(writer, kChannelMonitorRecord, &record) != 1) result = -1;
  }
  if (result == 1) {
    lw::SLWMonitorRegistryList identification;
    // From here on the writes add detail to lists that are already complete, so a failure among
    // them does not change the result.
    if (lw::ReadMonitorIdentification(snapshot, &identification) == 1) {
      dataSet->WriteLocked(writer, kChannelRegistryMonitors, &identification);
    }
    lw::SLWDisplayNameSet configuration;
    if (lw::QueryCurrentDisplayConfig(snapshot, &configuration) == 1) {
      dataSet->WriteLocked(writer, kChannelDisplayNameSet, &configuration);
    } else {
      // When no configuration can be read, a null write takes the place of the record.
      dataSet->WriteLocked(writer, kChannelDisplayNameSet, nullptr);
    }
    // Both reads yield pointers to the lists, and the resolving works through them, so it has to
    // happen while the caller's lock is held. If the second read fails, known stays null and is
    // passed on as such.
    OutDeviceList* adapters = nullptr;
    lw::SLWMonitorRegistryList* known = nullptr;
    if (dataSet->ReadLocked(writer, kChannelDeviceListAddress, &adapters) == 1 &&
        adapters != nullptr) {
      dataSet->ReadLocked(writer, kChannelRegistryMonitors, &known);
      lw::ResolveMonitorsToOutputs(adapters, known);
    }
  }
  return result;
}

// Returns -1 when the data set is missing or its lock is not granted in time; the lists then stay
// as they were.
int CLWIA_OSInfo::RefreshOutputDevices() {
  CLWDataSet* dataSet = links.FindOwnDataSetByName(kDataSetNameOutDevices);
  SLWDataSetHold dataSetHold;
  if (dataSet == nullptr || dataSetHold.Lock(dataSet, true, this, timeout) != 1) return -1;
  // A lost connection keeps the lists last read.
  if (displays.IsOpen()) displays.Refresh();
  const int result = WriteOutputDeviceLists(dataSet, this, displays.Snapshot());
  dataSetHold.Unlock(true);
  return result;
}

namespace {

// 1 Datapath, 2 Decklink, 3 uEye cameras, 0 any other family; by the name's beginning.
int32_t CameraFamily(const char* name) {
  // Case counts, and the prefix must stand at the very start: "UI 1" gives 3, "ui 1" gives 0.
  const auto begins = [name](const char* prefix) {
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
  };
  if (begins("Datapath Vision")) return 1;
  if (begins("Decklink Video Capture")) return 2;
  if (begins("uEye") || begins("UI")) return 3;
  return 0;
}

}  // namespace

// Fills one camera description in steps that build on each other: the path gives the kind and bus,
// the name gives the family, and only then is the device opened for its modes and properties.
void DescribeCaptureDevice(const lwos::capture::CaptureDeviceInfo& device, int32_t position,
                           lw::SLWCameraDeviceDesc* desc) {
  desc->Clear();
  // A path that does not fit with its terminator is left out whole, since a shortened one would no
  // longer name the device.
  if (device.path.size() < static_cast<size_t>(lw::kCameraDevicePathLength)) {
    std::copy(device.path.begin(), device.path.end(), desc->path);
  }
  desc->index = position;
  if (!device.friendlyName.empty()) {
    std::snprintf(desc->name, sizeof(desc->name), "%s", device.friendlyName.c_str());
  } else {
    // Without a friendly name the position stands in: the device at position 2 becomes "camera no:
    // 2".
    std::snprintf(desc->name, sizeof(desc->name), "camera no: %i", position);
  }
  lw::ParseDevicePath(desc->path, &desc->kind, &desc->bus);
  // Reads the name just stored, so it has to follow the naming above. A made-up name matches no
  // family and gives 0.
  desc->deviceClass = CameraFamily(desc->name);
  // Software devices are listed without opening them.
  if (desc->kind == 2) return;
  lw::CaptureFilterPtr filter;
  // A device that cannot be bound keeps its path, name and family and is listed all the same, only
  // without properties.
  if (lw::BindCaptureFilter(desc->path, &desc->modes, &filter) == 1) {
    lw::ReadCameraProps(&desc->props, filter.get());
  }
}

// Rebuilds the camera list under one lock, which is held while each device is opened and asked for
// its modes. Returns -1 when the lock is not granted or a write fails.
int CLWIA_OSInfo::RefreshInputDevices() {
  CLWDataSet* dataSet = links.FindOwnDataSetByName(kDataSetNameInDevices);
  SLWDataSetHold dataSetHold;
  if (dataSet == nullptr || dataSetHold.Lock(dataSet, true, this, timeout) != 1) return -1;
  int result = dataSet->WriteLocked(this, kChannelInDevice, nullptr) == 1 ? 1 : -1;
  int32_t position = 0;
  int32_t written = 0;
  for (const lwos::capture::CaptureDeviceInfo& device : lwos::capture::EnumerateCaptureDevices()) {
    // Ends the loop after a failed write, so the records already written have no gap between them.
    if (result != 1) break;
    lw::SLWCameraDeviceDesc desc;
    DescribeCaptureDevice(device, position, &desc);
    SLWCameraDeviceAccess access{written, &desc};
    if (dataSet->WriteLocked(this, kChannelInDevice, &access) != 1) {
      result = -1;
    } else {
      ++written;
    }
    ++position;
  }
  dataSetHold.Unlock(true);
  return result;
}

// Runs inside the window procedure, so the hidden window handles no other message until the pause
// and the refresh are over. The list is renewed before the front end is told, so that it does not
// read the old one.
void CLWIA_OSInfo::OnInputDeviceChange(bool arrival) {
  if (LoadActivity() != kActivityActive) return;
  // Drivers need a moment after an arrival before the device answers; the close event ends
  // the pause at once.
  const uint32_t pause = arrival ? 2000 : 400;
  if (lw::GlobalCloseEvent != nullptr) {
    lwos::WaitForSingleObject(lw::GlobalCloseEvent, pause);
  } else {
    lwos::Sleep(pause);
  }
  RefreshInputDevices();
  PostDevicesChanged(kDevicesChangedInputs, kDataSetNameInDevices);
  UpdateDeviceReport();
}

void CLWIA_OSInfo::OnCloseBroadcast(uintptr_t wParam, intptr_t lParam) {
  // Both the task and the front end's window are reached through the core, so without it there is
  // nothing to close.
  if (core == nullptr) return;
  // The front end closes: a connected host's running task ends with it.
  core->processInterface.FinishTask(lw::kIpcTaskAny, lw::kErrExceptionCaught, timeout);
  lwos::HWND frontendWindow = nullptr;
  if (core->frontend.GetFrontendWindow(&frontendWindow, nullptr, timeout) == 1 &&
      frontendWindow != nullptr) {
    // Both message parameters go on unchanged. Without a front end window only the task is ended.
    lwos::PostMessage(frontendWindow, WM_LW_CLOSE_FRONTEND, wParam, lParam);
  }
}

}  // namespace LWRunTimeEnvironement

namespace lw {

// Has to run before an agent of this kind starts: OnStart registers the window class by its kind
// alone and relies on the procedure set here. The constructor is registered under the class name,
// by which the factory finds it.
void RegisterOsInfoAgentClass() {
  SetWindowClassProcedure(kWindowClassOsInfo, &LWRunTimeEnvironement::OsInfoWindowProc);
  int error = 0;
  LWRunTimeEnvironement::RegisterAgentConstructor(
      "CLWIA_OSInfo", &LWRunTimeEnvironement::ConstructOsInfoAgent, nullptr, &error);
}

}  // namespace lw
