// The 3D-model calibration's preparation, device selection and device agents.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/interface_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_service.h"
#include "core/imaging/records/calib_set_queries.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/sessions/model/model_calib_markers.h"
#include "core/sessions/model/model_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_devices;

// Two meanings share this code. StartDevSelStep and CreateDisplayAgent in projector mode return it
// as a failure, while CreateCameraAgent, FinishCamera and CreateDisplayAgent in its last branch
// put it in *error and still return 1: there was nothing to do, and that is no failure.
constexpr int kErrNothingLeft = 1;
constexpr int kErrNoDisplay = 5;
constexpr int kErrDeviceNotFound = 22;
constexpr int32_t kKindCamera = 2;
constexpr int32_t kKindDisplay = 0;
constexpr int32_t kOutputWidth = 640;
constexpr int32_t kOutputHeight = 480;
// Asks a camera for its capture record.
constexpr int32_t kAgentMsgCaptureRecord = 38;
constexpr int32_t kCameraStopMessage = 50;
// A camera of the marker modes starts with its device name cleared.
constexpr uint32_t kCaptureClearName = 0x20000;

// A device name as the store record and the marker file use it: at most 71 characters.
void StoreName(const char16_t* text, size_t chars, char (&name)[72]) {
  // Zeroing the whole array first ends the name with a null even when 71 bytes are copied. The
  // limit counts UTF-8 bytes, so a name outside ASCII reaches it with fewer characters.
  std::fill(std::begin(name), std::end(name), '\0');
  // The search stops after chars units, so a source array that is full and has no terminator is
  // read only to its end.
  const std::u16string wide(text, std::find(text, text + chars, u'\0'));
  const std::string narrow = lwos::Utf16ToUtf8(wide);
  std::memcpy(name, narrow.data(), std::min(narrow.size(), sizeof name - 1));
}

// The capture settings the front end gave each input device (the GUI service's custom resources);
// empty without the service.
void ReadCustomResources(CLWAgent* reader, SLWCustomResourceList* list) {
  CLWDataSet* service = nullptr;
  if (reader->core == nullptr ||
      reader->core->dataSetRegistry.FindByName(kGuiServiceName, &service, reader->timeout,
                                               nullptr) != 1 ||
      service == nullptr) {
    return;
  }
  SLWDataSetHold hold;
  if (hold.Lock(service, false, reader, reader->timeout) == 1)
    service->ReadLocked(reader, kChannelCustomResources, list);
}

// A camera met for the first time starts with the capture settings the front end gave it.
void TakeCustomCapture(const SLWCustomResourceList& custom, lw::SLW3DMeasureRecord* record) {
  // The record's id serves as the uid of the lookup. An entry counts only with bit 0x2 of fParam
  // set; it then replaces the record's capture settings as a whole, the intrinsic set name
  // included.
  int32_t index = -1;
  if (custom.FindByUid(&index, record->id, 0) == 1 && (custom.vEntries[index].fParam & 0x2) != 0)
    record->device = custom.vEntries[index].info;
}

}  // namespace

// --- preparation ---------------------------------------------------------------------------------

int CLWSA_3DModelCalib::RebuildDeviceLists(int* error) {
  // Expects the caller to hold the link set's write lock, as PrepareSession does, because the list
  // of front-end displays is written there at the end.
  if (FillOwnDeviceLists(error) != 1) return -1;
  SLWDeviceInfoArray displays;
  SLWDeviceInfoArray inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  vFrontendDisplays.clear();
  const uint32_t monitor = FrontendMonitor(this);
  lw::SLWSessionValueArray onFrontend;
  // Monitor 0 ends the loop at once, so it matches no display, not even one whose iWord0 is 0.
  // Negative values are dropped before the cast, which would turn -1 into 4294967295.
  for (int32_t i = 0; monitor != 0 && i < displays.count; ++i) {
    if (displays[i].iWord0 >= 0 && static_cast<uint32_t>(displays[i].iWord0) == monitor) {
      vFrontendDisplays.push_back(displays[i].resID);
      if (onFrontend.PushBack(displays[i].resID) != 1) return StepFailure(error, kErrListNoMemory);
    }
  }
  return linkOwnDs->Write(kChannelValueList, &onFrontend) == 1 ? 1 : StepFailure(error, 74);
}

// Resets what an earlier run left and publishes the session's parameters in the link set. The
// inner block ends before TakeDisplayParamAndOpenDialog is called, so the link hold does not span
// the opening of the dialog.
int CLWSA_3DModelCalib::PrepareSession(int* error) {
  for (int32_t& counter : stepCounters) counter = 0;
  {
    if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    SLWLinkHold hold;
    hold.Adopt(linkOwnDs);
    if (RebuildDeviceLists(error) != 1) return -1;
    linkOwnDs->Write(kChannel3DMeasureList, nullptr);
    if (linkOwnDs->Write(kChannelModeSize, &selection) != 1 ||
        linkOwnDs->Write(kChannelSessionStart, &sessionInfo) != 1 ||
        linkOwnDs->Write(kChannelMethod, &methDesc) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  // The remembered camera and its capture settings are cleared together: CreateCameraAgent reads
  // lastCapture only while iLastCamera is 0 or more, so no settings carry over from an earlier
  // run.
  vCameras.clear();
  vSelectedDisplays.clear();
  camera.Reset();
  lastCapture.Reset();
  iLastCamera = -1;
  return TakeDisplayParamAndOpenDialog(error);
}

// Serves both the first pass and a return from a later step (previousStep above 1). On a return
// the agents of the abandoned pass must be gone before the dialog opens again; a failed StopAll
// skips the release and fails the step. A first pass without a user succeeds without starting any
// dialog.
int CLWSA_3DModelCalib::StartDevSelStep(int* error) {
  const bool cameBack = previousStep > 1;
  if (cameBack) {
    WriteModeWord(4, previousStep == 4 ? 5 : 2);
    if (processAgents.StopAll(timeout) != 1 || !ReleaseAgents(true))
      return StepFailure(error, lw::kErrDataSetBusy);
    // Without the user nothing would change on a second pass.
    if (!Interactive()) return StepFailure(error, kErrNothingLeft);
  } else if (!Interactive()) {
    return 1;
  }
  return StartModelDevSelStep("PA_CALIBDEVSEL_3DC", 0, error);
}

// --- the selection -------------------------------------------------------------------------------

int CLWSA_3DModelCalib::ReadSelection(int* error) {
  // The hold lasts to the end of the method because displays and cameras point at lists inside the
  // data set; what is needed later is copied into the members.
  SLWDataSetHold hold;
  if (hold.Lock(pOwnDs, false, this, timeout) != 1) return StepFailure(error, kErrStepNotifyUnread);
  lw::SLWSessionDeviceArray* displays = nullptr;
  lw::SLWSessionOutputArray* cameras = nullptr;
  if (pOwnDs->ReadLocked(this, kChannelModeSize, &selection) != 1 ||
      pOwnDs->ReadLocked(this, kChannelDeviceEntriesAddress, &displays) != 1 ||
      pOwnDs->ReadLocked(this, kChannelOutputEntriesAddress, &cameras) != 1 ||
      displays == nullptr || cameras == nullptr) {
    return StepFailure(error, kErrListUnreadable);
  }
  vCameras.clear();
  vSelectedDisplays.clear();
  for (int32_t i = 0; i < cameras->count; ++i) {
    const int32_t* words = (*cameras)[i].iWords;
    if (words[kCameraSelected] == 0 || words[kCameraId] < 0) continue;
    SLWModelCalibCamera selected;
    selected.id = words[kCameraId];
    // Stored under its display name, else its device path: the name a later calibration looks
    // the camera's pose up by; a record without a name would be stored nowhere.
    const auto* named = reinterpret_cast<const char16_t*>(&words[kCameraNameWord]);
    if (named[0] != 0) {
      StoreName(named, kCameraNameChars, selected.name);
    } else {
      StoreName(reinterpret_cast<const char16_t*>(&words[kCameraPathWord]), kCameraPathChars,
                selected.name);
    }
    vCameras.push_back(selected);
  }
  for (int32_t i = 0; i < displays->count; ++i) {
    // A nonzero iWord1 marks a display as chosen. Entries with a negative resource id are left out
    // even when marked.
    if ((*displays)[i].iWord1 != 0 && (*displays)[i].device.resID >= 0)
      vSelectedDisplays.push_back((*displays)[i].device);
  }
  if (vCameras.empty()) return StepFailure(error, kErrTooFewMarkers);
  // The all-markers mode can do without a display, and CreateDisplayAgent accordingly makes none
  // for it. The other modes are refused here, with the same code as a selection without cameras.
  if (selection.mode != kModeAllMarkers && vSelectedDisplays.empty())
    return StepFailure(error, kErrTooFewMarkers);
  qDisplaysDone = 0;
  iLastCamera = -1;
  return 1;
}

// The session's own folder wins over the front end's data folder. The result ends with a separator
// because the file name is simply appended: "/data" becomes "/data/". An empty result stays empty,
// since a lone "/" would name the root.
std::string CLWSA_3DModelCalib::MarkerFolder() {
  std::string folder = markerFolder;
  if (folder.empty() && core != nullptr) {
    char data[260] = {};
    int err = 0;
    if (core->frontend.GetDataFolder(data, sizeof data, &err, timeout) == 1) folder = data;
  }
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder;
}

// Makes sure that each device to be measured has a record in the store. The store pointer comes
// from the link set, so the caller must keep that set locked for the whole call, as
// ApplyDeviceSelection does.
int CLWSA_3DModelCalib::TakeCameraRecords(lw::SLW3DMeasureList* store, int* error) {
  std::vector<lw::SLWMarkerPoint> run;
  if (selection.mode != kModeProjectors) {
    lw::SLW3DMarkerArray markers;
    if (core == nullptr || core->frontend.GetMarkerDefs(&markers, timeout) != 1)
      return StepFailure(error, kErrTooFewMarkers);
    // The selection's count field is passed as the first marker id and its size field as the
    // number of markers: a selection of {mode, 1, 5} asks for up to five markers starting at id 1.
    if (SelectCalibMarkers(markers, selection.mode, selection.count, selection.size, &run, error) !=
        1) {
      return -1;
    }
  }
  const std::string folder = MarkerFolder();
  SLWCustomResourceList custom;
  ReadCustomResources(this, &custom);
  // The projector mode works with the first chosen camera alone, the one CreateCameraAgent also
  // picks. Index 0 is valid there because ReadSelection refuses an empty camera list.
  const size_t cameras = selection.mode == kModeProjectors ? 1 : vCameras.size();
  for (size_t i = 0; i < cameras; ++i) {
    int made = 0;
    lw::SLW3DMeasureRecord* record =
        lw::Find3DMeasureRecord(vCameras[i].id, store, &made, kKindCamera, vCameras[i].name);
    if (record == nullptr) return StepFailure(error, kErrStepNoMemory);
    // Only a record made just now takes the front end's settings; an existing one keeps those
    // FinishCamera stored in it.
    if (made != 0) TakeCustomCapture(custom, record);
    if (selection.mode == kModeProjectors) continue;
    // A camera measured before keeps its observations only while they fit the chosen markers.
    if (made != 0) {
      // A result of 0 is no error: the camera then starts without earlier observations and the
      // selection still succeeds.
      TakeCameraMarkers(record, folder.c_str(), run);
    } else {
      lw::SLW3DMeasureRecord::CheckMarkers(record, run.data(), static_cast<int32_t>(run.size()));
    }
  }
  if (selection.mode != kModeProjectors) return 1;
  for (const lw::SLWDeviceInfo& display : vSelectedDisplays) {
    char name[72];
    StoreName(display.descStr[0] != 0 ? display.descStr : display.uidStr,
              std::size(display.descStr), name);
    int made = 0;
    if (lw::Find3DMeasureRecord(display.resID, store, &made, kKindDisplay, name) == nullptr)
      return StepFailure(error, kErrStepNoMemory);
  }
  return 1;
}

int CLWSA_3DModelCalib::ApplyDeviceSelection(int* error) {
  // The selection is read from the session's own set before the link set is locked. If a later
  // step fails, vCameras and vSelectedDisplays already hold the new choice.
  if (ReadSelection(error) != 1) return -1;
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
    return StepFailure(error, kErrStepNotifyUnread);
  SLWLinkHold hold;
  hold.Adopt(linkOwnDs);
  lw::SLW3DMeasureList* store = nullptr;
  if (linkOwnDs->Read(kChannel3DMeasureListAddress, &store) != 1 || store == nullptr)
    return StepFailure(error, kErrListUnreadable);
  return TakeCameraRecords(store, error);
}

// --- device agents -------------------------------------------------------------------------------

const lw::SLWDeviceInfo* CLWSA_3DModelCalib::LoopDisplay() const {
  // Null past the end tells CreateDisplayAgent that the loop over the displays is finished. The
  // pointer is good only until the next ReadSelection or PrepareSession changes the vector.
  if (iLoop < 0 || iLoop >= static_cast<int32_t>(vSelectedDisplays.size())) return nullptr;
  return &vSelectedDisplays[iLoop];
}

const SLWDisplayAgentEntry* CLWSA_3DModelCalib::NewestDisplay() const {
  return vDisplays.empty() ? nullptr : &vDisplays.back();
}

// Projector mode takes the display of the current loop pass, the marker run the first chosen one.
// In the remaining mode no agent is made and the call still succeeds.
int CLWSA_3DModelCalib::CreateDisplayAgent(int32_t workflowStep, int* error) {
  const lw::SLWDeviceInfo* display = nullptr;
  if (selection.mode == kModeProjectors) {
    display = LoopDisplay();
    if (display == nullptr) return StepFailure(error, kErrNothingLeft);
  } else if (selection.mode == kModeMarkerRun) {
    if (vSelectedDisplays.empty()) return StepFailure(error, kErrNoDisplay);
    display = &vSelectedDisplays.front();
  } else {
    if (error != nullptr) *error = kErrNothingLeft;
    return 1;
  }
  // Only the Direct3D output can show the session's pictures.
  if (tOutputMode != 2) return StepFailure(error, kErrNoDisplay);
  CLWIAP_DxDisplay param;
  param.iDeviceMode = CLWIAP_DxDisplay::kOwnWindowMode;
  param.view.fFlags = 2;
  param.view.tMode = 1;
  param.view.iDisplay = display->resID;
  // The output has the session's view size, whatever the projector's own size. A lens measured
  // through it is therefore in picture pixels: a focal length of 1800 on a projector 1280 wide
  // comes out as 900 at 640.
  param.view.iWords[2] = kOutputWidth;
  param.view.iWords[3] = kOutputHeight;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  const int made = CreateDxDisplayAgent(&param, dsManageResource, true, &agentId, error);
  if (made < 0 || agentId < 0) return -1;
  SLWDisplayAgentEntry entry;
  entry.displayId = display->resID;
  if (!FindDeviceAgent(agentId, &entry.agent, &entry.dataSet))
    return StepFailure(error, kErrDeviceNotFound);
  entry.agentId = agentId;
  entry.dataSetId = entry.dataSet->entityId;
  // Entered before the shared device is requested, so that ReleaseAgents still detaches this agent
  // if the request fails.
  vDisplays.push_back(entry);
  (void)workflowStep;
  if (made == 1) return 1;
  return RequestSharedDevice(agentId, error);
}

int CLWSA_3DModelCalib::ApplyDisplayOutputParams() {
  const SLWDisplayAgentEntry* entry = NewestDisplay();
  return entry != nullptr ? PrepareDisplayOutput(entry->agent, entry->dataSet) : 0;
}

int CLWSA_3DModelCalib::CreateCameraAgent(int* error) {
  // In projector mode iLoop counts displays, so the camera index is fixed at 0; otherwise each
  // pass takes the next camera.
  const int32_t index = selection.mode == kModeProjectors ? 0 : iLoop;
  if (index < 0 || index >= static_cast<int32_t>(vCameras.size())) {
    if (error != nullptr) *error = kErrNothingLeft;
    return 1;
  }
  const SLWModelCalibCamera& chosen = vCameras[index];
  lw::SLWCaptureDeviceInfo table;
  {
    // The settings are copied out while the set is held, and the block ends before CreateCamera
    // runs, so the copy does not depend on the store staying unchanged.
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, false, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    lw::SLW3DMeasureList* store = nullptr;
    pOwnDs->ReadLocked(this, kChannel3DMeasureListAddress, &store);
    int32_t at = -1;
    if (lw::Find3DModelEntry(&at, chosen.id, kKindCamera, store) == 1)
      table = store->records.GetAt(at)->device;
  }
  // A camera of the same kind as the last one done starts with its settings.
  if (table.iMode < -4 && iLastCamera >= 0 && iLastCamera < static_cast<int32_t>(vCameras.size()) &&
      lastCapture.iMode >= -4) {
    // The condition looks only at iMode: below -4 counts as not set. With -5 in the record and 0
    // in lastCapture the last camera's settings are taken; with -4 in the record its own stay.
    table = lastCapture;
  }
  const bool markers = selection.mode != kModeProjectors;
  // Clears the name in the local copy only. The record in the store keeps its name, which
  // FinishCamera relies on when it writes the settings back.
  if (markers) table.extParamSetName[0] = '\0';
  return CreateCamera(chosen.id, error, &table, markers ? kCaptureClearName : 0);
}

// Stores the settings the camera ended with, then lets it go. If the camera does not answer or the
// link set can't be locked, the record stays as it was and the camera is released all the same.
int CLWSA_3DModelCalib::FinishCamera(int* error) {
  if (agentCamera == nullptr) {
    if (error != nullptr) *error = kErrNothingLeft;
    return 1;
  }
  lw::SLWCaptureDeviceInfo capture;
  if (SendRequest(agentCamera, kAgentMsgCaptureRecord, &capture, timeout) == 1 &&
      iLoop < static_cast<int32_t>(vCameras.size())) {
    iLastCamera = iLoop;
    lastCapture = capture;
    if (linkOwnDs != nullptr && LockLinkForWrite(linkOwnDs) == 1) {
      SLWLinkHold hold;
      hold.Adopt(linkOwnDs);
      lw::SLW3DMeasureList* store = nullptr;
      linkOwnDs->Read(kChannel3DMeasureListAddress, &store);
      int32_t at = -1;
      if (lw::Find3DModelEntry(&at, vCameras[iLoop].id, kKindCamera, store) == 1) {
        lw::SLW3DMeasureRecord* record = store->records.GetAt(at);
        // The measurement named the camera's intrinsic set: that name stays.
        char named[sizeof capture.extParamSetName];
        // The name must be saved before the assignment below overwrites the whole device block.
        // The agent was started with this name cleared in the marker modes, so the captured block
        // can't be relied on to bring it back.
        std::memcpy(named, record->device.extParamSetName, sizeof named);
        record->device = capture;
        if (named[0] != '\0') std::memcpy(record->device.extParamSetName, named, sizeof named);
      }
    }
  }
  return ReleaseCamera() ? 1 : StepFailure(error, 106);
}

bool CLWSA_3DModelCalib::ReleaseCamera() {
  int32_t index = -1;
  // The stop message goes only to an agent still listed as a peer. DropCameraAgents is called even
  // when the release failed, and the failure is still returned.
  if (agentCamera != nullptr && peers.FindPeer(agentCamera->entityId, &index))
    PostMessage(agentCamera, kCameraStopMessage, 0, nullptr, timeout);
  const bool released = ReleaseCameraAgents();
  DropCameraAgents();
  return released;
}

// A failed detach does not end the loop: the remaining displays are still tried, the list is
// emptied in any case and the failure shows only in the result. With all false the camera stays.
bool CLWSA_3DModelCalib::ReleaseAgents(bool all) {
  bool released = true;
  for (const auto& entry : vDisplays) {
    if (entry.agent != nullptr && peers.DetachAgent(entry.agentId, timeout) != 1) released = false;
  }
  vDisplays.clear();
  if (all && !ReleaseCamera()) released = false;
  return released;
}

bool CLWSA_3DModelCalib::ReleaseDeviceAgents() {
  return ReleaseAgents(true);
}

bool CLWSA_3DModelCalib::IsDeviceAgent(const CLWAgent* agent) const {
  // Needed before the comparisons: agentCamera is null while no camera runs, and a null argument
  // would otherwise match it.
  if (agent == nullptr) return false;
  if (agent == agentCamera || agent == agentCameraView) return true;
  for (const auto& entry : vDisplays) {
    if (entry.agent == agent) return true;
  }
  return false;
}

}  // namespace LWRunTimeEnvironement
