/*
 * Runs the agent that owns the data sets for system information, output devices and input devices,
 * and tells the front end when a device list has changed. Creation builds and links the data sets,
 * start registers the window class, activation opens a notification window, and halt gives the
 * class back. The window procedure finds the agent through the window's user data and turns a
 * display change into a queued agent message, which the agent answers with a post to the front-end
 * window. The window must be gone before the agent is, because it keeps a plain pointer to it.
 */
#include "core/api/os_info_agent.h"

#include <cstring>
#include <new>

#include "core/agents/agent_factory.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/data_set_factory.h"
#include "core/agents/subscription_link.h"
#include "core/api/app_frontend_data.h"
#include "core/api/core_runtime.h"
#include "core/runtime/error_numbers.h"
#include "core/runtime/library_startup.h"
#include "core/runtime/window_classes.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kOsInfoAgentType = 1;
constexpr int kErrWindowNotCreated = 38;
constexpr int kErrWindowExists = 41;

CLWAgent* ConstructOsInfoAgent() {
  return new (std::nothrow) CLWIA_OSInfo();
}

// The agent pointer arrives as the create parameter and is stored at WM_CREATE; a message that
// finds no stored pointer gets default handling only.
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
    } else if (lw::GlobalWM_Lumacore_Close != 0 && message == lw::GlobalWM_Lumacore_Close) {
      // The test for 0 above matters because WM_NULL is 0 too: with the close message number
      // unset, it would pass for a close broadcast.
      agent->OnCloseBroadcast(wParam, lParam);
    }
  }
  return lwos::DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

CLWIA_OSInfo::CLWIA_OSInfo() {
  type = kOsInfoAgentType;
}

CLWIA_OSInfo::~CLWIA_OSInfo() {
  // Done here and not left to the base destructor, where a virtual call would no longer reach this
  // class's overrides.
  lw::agent_kind_steps::Dispose(this);
}

// Builds and links one data set per table row. Returns 1, or -1 at the first failure with the
// reason in param->error; the sets linked by then stay in links.
int CLWIA_OSInfo::OnCreate(CLWParam* param) {
  // Runs in cycles, so that its first step is served and answered.
  cycle.flags = 1;
  // The type picks the class to construct, and the name is what DataSetId later searches for, so a
  // changed name must change in both places.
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
      // Copied out now, since dataSetParam ends with this round of the loop.
      param->error = dataSetParam.error;
      delete dataSet;
      return -1;
    }
    int error = 0;
    // Until the link exists this function owns the data set and deletes it on failure; afterwards
    // it is reached through links.
    if (links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
      param->error = error;
      delete dataSet;
      return -1;
    }
  }
  return 1;
}

// The class registered here is released in OnHalt.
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
  // A second activation keeps the existing window and counts as success: 1 is returned although
  // the error is set to 41, so the return value decides.
  if (window.hWnd != nullptr) {
    lw::SetError(error, kErrWindowExists);
    return 1;
  }
  // Without a device-notification registration the agent still runs, only unaware of cameras.
  if (lw::CreateNotifyWindow(&window, instance, lw::kWindowClassOsInfo, this, 1) != 1 &&
      lw::CreateNotifyWindow(&window, instance, lw::kWindowClassOsInfo, this, 0) != 1) {
    lw::SetError(error, kErrWindowNotCreated);
    return -1;
  }
  return 1;
}

int CLWIA_OSInfo::OnDeactivate(int*) {
  lw::DestroyNotifyWindow(&window);
  return 1;
}

int CLWIA_OSInfo::OnRelease() {
  // Repeated here so that a release without a deactivation before it leaves no window pointing at
  // the agent.
  lw::DestroyNotifyWindow(&window);
  thirdWord = 0;
  return 1;
}

// The front end is told of both lists whatever the release gave; a missing core (-2) and a failed
// release both come back as -1.
int CLWIA_OSInfo::OnHalt(uint32_t haltTimeout) {
  const int released = core != nullptr
                           ? core->frontend.ReleaseWindowClass(
                                 lw::WindowClassName(lw::kWindowClassOsInfo), haltTimeout)
                           : -2;
  PostDevicesChanged(kDevicesChangedInputs, kDataSetNameInDevices);
  PostDevicesChanged(kDevicesChangedOutputs, kDataSetNameOutDevices);
  return released == 1 ? 1 : -1;
}

int CLWIA_OSInfo::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                intptr_t parameter) {
  switch (code) {
    case AM_DATASET_CHANGED:
      // The agent reads no other data set: an access granted with a notification goes back.
      for (CLWInterOb* link = links.links.head; link != nullptr;
           link = static_cast<CLWInterOb*>(link->next)) {
        // The parameter is only compared with the addresses of the agent's own links, so a stale
        // value matches nothing and is not dereferenced.
        if (reinterpret_cast<intptr_t>(link) == parameter && link->IsLocked()) link->Unlock();
      }
      return 1;
    case AM_TICK:
      // The first step arrives as the tick of the cycle it opened; its refresh joins with the
      // device enumeration.
      *result = 1;
      return 1;
    case AM_REFRESH_OUTPUTS:
      PostDevicesChanged(kDevicesChangedOutputs, kDataSetNameOutDevices);
      return 1;
    default:
      if (IsSynchronousCode(code) && parameter != 0) {
        // Refreshes by the completion's payload word arrive with the device enumeration.
        *result = 1;
        return 1;
      }
      return CLWActiveAgent::HandleMessage(error, result, newCycle, code, parameter);
  }
}

int32_t CLWIA_OSInfo::DataSetId(const char* dataSetName) const {
  const CLWDataSet* dataSet = links.FindOwnDataSetByName(dataSetName);
  return dataSet != nullptr ? dataSet->entityId : -1;
}

// Posted, not sent, so the agent does not wait for the front end. The data set's id travels as the
// last message word; without an id, a core or a window nothing is posted.
void CLWIA_OSInfo::PostDevicesChanged(uintptr_t which, const char* dataSetName) {
  const int32_t id = DataSetId(dataSetName);
  if (id == -1 || core == nullptr) return;
  lwos::HWND frontendWindow = nullptr;
  if (core->frontend.GetFrontendWindow(&frontendWindow, nullptr, timeout) != 1 ||
      frontendWindow == nullptr) {
    return;
  }
  lwos::PostMessage(frontendWindow, WM_LW_DEVICES_CHANGED, which, id);
}

void CLWIA_OSInfo::OnCloseBroadcast(uintptr_t wParam, intptr_t lParam) {
  if (core == nullptr) return;
  // A connected process-interface host has its current task finished with 113 here once the
  // process interface serves tasks.
  lwos::HWND frontendWindow = nullptr;
  if (core->frontend.GetFrontendWindow(&frontendWindow, nullptr, timeout) == 1 &&
      frontendWindow != nullptr) {
    lwos::PostMessage(frontendWindow, WM_LW_CLOSE_FRONTEND, wParam, lParam);
  }
}

}  // namespace LWRunTimeEnvironement

namespace lw {

void RegisterOsInfoAgentClass() {
  SetWindowClassProcedure(kWindowClassOsInfo, &LWRunTimeEnvironement::OsInfoWindowProc);
  int error = 0;
  LWRunTimeEnvironement::RegisterAgentConstructor(
      "CLWIA_OSInfo", &LWRunTimeEnvironement::ConstructOsInfoAgent, nullptr, &error);
}

}  // namespace lw
