// The devices of the single calibration: the display and camera lists the device selection
// shows, the selection, and the display output, camera view and camera agents it measures with.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/interface_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/global_close_event.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/display/monitor_from_window.h"
#include "platform/os/sync.h"

namespace LWRunTimeEnvironement {
namespace {

// The display output is made in its own window of 640 x 480 before it goes full screen.
constexpr int32_t kOutputWidth = 640;
constexpr int32_t kOutputHeight = 480;

}  // namespace

using namespace session_devices;

// --- lists ---------------------------------------------------------------------------------------

std::vector<uint32_t> CLWSA_SingleCalib::TaskMonitors() {
  std::vector<uint32_t> monitors;
  // An unreadable task gives an empty list. BuildDeviceLists then chooses no display for such a
  // start, and TakeSelection rejects the resulting selection.
  if (!ReadTaskMember()) return monitors;
  for (const SLWTaskDisplay& display : TaskDisplays()) monitors.push_back(display.monitor);
  return monitors;
}

// Refills the session's device lists from the current resources and marks the chosen devices. An
// initial call picks defaults according to how the session was started; a later call carries over
// what was selected in the lists.
int CLWSA_SingleCalib::BuildDeviceLists(int* error, bool initial) {
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  lw::SLWSessionDeviceArray* displayList = nullptr;
  lw::SLWSessionOutputArray* cameraList = nullptr;
  if (!OwnLists(linkOwnDs, &displayList, &cameraList))
    return StepFailure(error, kErrListUnreadable);
  std::vector<int32_t> chosenDisplays;
  std::vector<int32_t> chosenCameras;
  if (initial && sessionInfo.tOrigin == kStartModeProcessInterface) {
    // Every display the task lists for this core whose monitor is a usable display's.
    const std::vector<uint32_t> monitors = TaskMonitors();
    for (int32_t i = 0; i < displays.count; ++i) {
      const auto monitor = static_cast<uint32_t>(displays[i].iWord0);
      if (Usable(displays[i]) &&
          std::find(monitors.begin(), monitors.end(), monitor) != monitors.end()) {
        chosenDisplays.push_back(displays[i].resID);
      }
    }
    // The first listed camera is the default; without cameras none is chosen, which is not an
    // error here.
    if (inputs.count > 0) chosenCameras.push_back(inputs[0].resID);
  } else if (initial) {
    const uint32_t monitor = FrontendMonitor(this);
    const lw::SLWDeviceInfo* first = nullptr;
    const lw::SLWDeviceInfo* other = nullptr;
    // Prefers a usable display on which the front end is not shown. With displays on monitors 5
    // and 7 and the front end on 5, the one on 7 is chosen; if 5 is the only one, it is taken
    // itself. An unknown monitor (0) also gives the first usable display.
    for (int32_t i = 0; i < displays.count; ++i) {
      if (!Usable(displays[i])) continue;
      if (first == nullptr) first = &displays[i];
      if (other == nullptr && monitor != 0 &&
          static_cast<uint32_t>(displays[i].iWord0) != monitor) {
        other = &displays[i];
      }
    }
    if (other != nullptr) {
      chosenDisplays.push_back(other->resID);
    } else if (first != nullptr) {
      chosenDisplays.push_back(first->resID);
    }
    if (inputs.count > 0) chosenCameras.push_back(inputs[0].resID);
  } else {
    // The selection has to be read out before FillOwnLists is given the same two lists to fill.
    SelectedInLists(*displayList, *cameraList, &chosenDisplays, &chosenCameras);
  }
  return FillOwnLists(displays, inputs, chosenDisplays, chosenCameras, displayList, cameraList,
                      error);
}

// Turns the marks in the lists into one selection entry: the first marked display and the first
// marked camera. TakeSelection calls it with linkOwnDs locked for writing.
int CLWSA_SingleCalib::SelectionFromLists(int* error) {
  lw::SLWSessionDeviceArray* displayList = nullptr;
  lw::SLWSessionOutputArray* cameraList = nullptr;
  if (!OwnLists(linkOwnDs, &displayList, &cameraList))
    return StepFailure(error, kErrListUnreadable);
  // A word still at -1 means nothing was marked. The entry is stored even so, which is why
  // TakeSelection checks the display id as well as the count.
  lw::SLWSessionEntry entry{{-1, -1, -1, 0}};
  for (int32_t i = 0; i < displayList->count && entry.words[0] < 0; ++i) {
    if ((*displayList)[i].iWord1 != 0) entry.words[0] = (*displayList)[i].device.resID;
  }
  for (int32_t i = 0; i < cameraList->count && entry.words[1] < 0; ++i) {
    if ((*cameraList)[i].iWords[kCameraSelected] != 0) {
      entry.words[1] = (*cameraList)[i].iWords[kCameraId];
    }
  }
  lw::SLWSessionEntryArray selection;
  if (selection.PushBack(entry) != 1) return StepFailure(error, kErrListNoMemory);
  return linkOwnDs->Write(kChannelSessionEntries, &selection) == 1 ? 1 : -1;
}

int CLWSA_SingleCalib::TakeSelection(int* error) {
  if (!Interactive()) {
    // Without the device-selection step the devices the lists chose by default are measured.
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
    SLWLinkHold hold;
    // The lock is already taken, so the hold adopts it instead of locking again. The enclosing
    // block ends before the set is locked for reading below.
    hold.Adopt(linkOwnDs);
    if (SelectionFromLists(error) != 1) return -1;
  }
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    // Emptied first, so that a read that delivers nothing ends in the empty-selection error and
    // not in the devices of an earlier pass.
    vSelection.count = 0;
    pOwnDs->ReadLocked(this, kChannelSessionEntries, &vSelection);
    // Without interactive steps the method settings stay as the session set them at creation.
    if (Interactive()) pOwnDs->ReadLocked(this, kChannelMethod, &methDesc);
  }
  TakeLevelOfDetail();
  // A selection without a display (none listed, or none the task named) is empty.
  if (vSelection.count < 1 || vSelection[0].words[0] < 0) {
    return StepFailure(error, lw::kErrBadRequest);
  }
  return 1;
}

// --- display output ------------------------------------------------------------------------------

int CLWSA_SingleCalib::CreateDisplayOutput(int* error) {
  if (tOutputMode != 2) return -1;
  CLWIAP_DxDisplay param;
  param.iDeviceMode = CLWIAP_DxDisplay::kOwnWindowMode;
  param.view = outputPlacement;
  param.view.iDisplay = vSelection[0].words[0];
  param.view.iWords[2] = kOutputWidth;
  param.view.iWords[3] = kOutputHeight;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  // A result of 1 means the output is ready for this session. With 0 the agent exists but has to
  // be requested as a shared device, and ConfigureGrantedDisplay sets it up once it is granted.
  const int made = CreateDxDisplayAgent(&param, dsManageResource, true, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  CLWDataSet* display = nullptr;
  // Sets agentDisplay; the id of its data set is kept as well, because step agents are given ids
  // and not pointers.
  if (!FindDeviceAgent(agentId, &agentDisplay, &display)) return -1;
  idDisplaySet = display->entityId;
  if (made == 1) return 1;
  return RequestSharedDevice(agentId, error);
}

int CLWSA_SingleCalib::ConfigureGrantedDisplay() {
  // A grant can be used only while the output's agent and data set are still recorded. After
  // DropDeviceAgents they are not, and the result is 0.
  if (agentDisplay == nullptr || idDisplaySet < 0 || core == nullptr) return 0;
  CLWDataSet* display = nullptr;
  if (core->dataSetRegistry.FindById(idDisplaySet, &display, timeout, nullptr) != 1) return 0;
  return ConfigureGrantedOutput(this, agentDisplay, display, outputPlacement, dxParam, timeout);
}

int CLWSA_SingleCalib::StartCapture(int* error) {
  if (StartCameraCapture(error) != 1) return -1;
  if (SendRequest(agentDisplay, kAgentMsgClientRect, displayRect, timeout) != 1) return -1;
  // The client rectangle must have a positive third and fourth value; an output answering 640 and
  // 0 fails the capture.
  return displayRect[2] > 0 && displayRect[3] > 0 ? 1 : -1;
}

// --- release -------------------------------------------------------------------------------------

bool CLWSA_SingleCalib::IsDeviceAgent(const CLWAgent* agent) const {
  // The null check matters because agentDisplay is null while no output exists, and a null
  // argument would otherwise match it.
  return agent != nullptr &&
         (agent == agentCamera || agent == agentDisplay || agent == agentCameraView);
}

bool CLWSA_SingleCalib::ReleaseDeviceAgents() {
  bool released = ReleaseCameraAgents();
  // A failed detach is remembered but does not stop the release: the pointers are dropped in
  // either case and the caller learns of it through false. The detach needs the entity id, so it
  // comes before the pointer is cleared.
  if (agentDisplay != nullptr && peers.DetachAgent(agentDisplay->entityId, timeout) != 1) {
    released = false;
  }
  DropDeviceAgents();
  return released;
}

void CLWSA_SingleCalib::DropDeviceAgents() {
  DropCameraAgents();
  // Forgets the output without detaching it. Pointer and id are reset together, since idDisplaySet
  // alone is used to tell whether an output exists.
  agentDisplay = nullptr;
  idDisplaySet = -1;
}

}  // namespace LWRunTimeEnvironement
