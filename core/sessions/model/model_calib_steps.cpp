// The 3D-model calibration's step launchers, the display loop and the results.
#include <cstring>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/process_agent_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_service.h"
#include "core/imaging/records/calib_set_queries.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/pose_record.h"
#include "core/sessions/frame/custom_resources_edit.h"
#include "core/sessions/model/model_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/helper/calib_helper_step.h"

namespace LWRunTimeEnvironement {
namespace {

// These launchers check their preconditions, write the step's control data into the session's own
// data set and then start one step agent on the camera and, where needed, a display. Before the
// brightness passes, the display loop sets the camera up once and resets the brightness parameters
// for each display. At the end of the camera modes, the poses left in the measure list go to the
// core's device store and from there to the devices file. The functions share the measure list,
// the loop counters and the two device agents, so the camera and the display output must exist
// before a launcher runs. Some launchers return 1 without starting an agent when the run flags
// rule their step out.
constexpr int kErrNothingLeft = 1;
constexpr int kErrNoAgent = 5;
constexpr int kErrNoDisplayEntry = 7;
constexpr int kErrNotStopped = 106;
constexpr int32_t kKindCamera = 2;

// The device-concordance control record of channel 90: {0, 1, 0, factor 0.2, over displays}.
void WriteConcordanceControl(CLWDataSet* own, CLWAgent* writer, bool overDisplays) {
  int32_t words[7] = {};
  own->ReadLocked(writer, kChannelSessionWords, words);
  words[0] = 0;
  words[1] = 1;
  words[2] = 0;
  const float factor = 0.2f;
  std::memcpy(&words[3], &factor, sizeof factor);
  words[4] = overDisplays ? 1 : 0;
  own->WriteLocked(writer, kChannelSessionWords, words);
}

// Both passes begin from this record, and the second then changes two reserved words on top.
lw::SLWAutoBrightParam FirstPassBrightness() {
  lw::SLWAutoBrightParam bright;
  bright.fFullPrjBrightness = 0.0f;
  return bright;
}

// Every record's set capture settings into the custom resource of its input device, and the
// root scheduler told when one changed.
void KeepCaptureSettings(CLWAgent* owner, const lw::SLW3DMeasureList& store) {
  EditCustomResources(owner, [&](SLWCustomResourceList* custom) {
    bool changed = false;
    for (const lw::SLW3DMeasureRecord* r = store.records.head; r != nullptr; r = r->next) {
      // Takes camera records with a real device number whose mode is -4 or higher; a mode of -5
      // counts as not set and leaves the custom resource alone.
      if (r->kind != kKindCamera || r->id < 0 || r->device.iMode < -4) continue;
      int32_t index = -1;
      if (custom->FindOrAdd(0, &index, r->id) != 1) continue;
      custom->vEntries[index].info = r->device;
      custom->vEntries[index].fParam |= 0x2;
      changed = true;
    }
    return changed;
  });
}

}  // namespace

// --- launchers -----------------------------------------------------------------------------------

int CLWSA_3DModelCalib::StartDevConcStep(bool overDisplays, int* error) {
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, kErrNotStopped);
  // Over the camera, the concordance is skipped in a session without a user. Over the displays it
  // runs in either case.
  if (!overDisplays && !Interactive()) {
    if (error != nullptr) *error = kErrNothingLeft;
    return 1;
  }
  if (agentCamera == nullptr || dsCamera == nullptr) {
    if (error != nullptr) *error = kErrNoAgent;
    return 1;
  }
  // Stays empty for the camera variant. The start callback refers to this local array, so the
  // agent has to be created before this function returns.
  StepDeviceArray displays;
  if (overDisplays) {
    if (DisplayEntriesWithDataSet(vDisplays, &displays) < 0)
      return StepFailure(error, kErrStepNoMemory);
    if (displays.count == 0) return StepFailure(error, kErrNoDisplayEntry);
  }
  {
    // The lock is confined to this block so that it is released before the step agent starts and
    // needs the same data set.
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    WriteConcordanceControl(pOwnDs, this, overDisplays);
    hold.Unlock(true);
  }
  WriteModeWord(Interactive() ? 0 : 2);
  const SLWDisplayAgentEntry* first =
      overDisplays && !vDisplays.empty() ? &vDisplays.front() : nullptr;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateDevConcAgent("PA_DEVCONC_3DC", &displays, agent, e);
      },
      agentCamera, first != nullptr ? first->agent : nullptr, error);
}

int CLWSA_3DModelCalib::StartMeasureStep(int* error) {
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, kErrNotStopped);
  if (agentCamera == nullptr || dsCamera == nullptr) {
    if (error != nullptr) *error = kErrNoAgent;
    return 1;
  }
  int32_t displaySet = -1;
  // A marker run needs the open display output, so a missing one is an error here. With all
  // markers the step gets -1 in place of a display set.
  if (selection.mode == kModeMarkerRun) {
    const SLWDisplayAgentEntry* display = NewestDisplay();
    if (display == nullptr || display->dataSet == nullptr)
      return StepFailure(error, kErrNoDisplayEntry);
    displaySet = display->dataSetId;
  }
  // This is the device's id, not its position in the list. The loop index must be within the
  // selected cameras; it is not checked here.
  const int32_t cameraIndex = vCameras[iLoop].id;
  WriteModeWord(Interactive() ? 0 : 2);
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_3DModelMeasure param;
        param.idCameraSet = idCameraSet;
        param.idDisplaySet = displaySet;
        param.idGuiSet = (fRunFlags & kRunInteractive) != 0 ? GuiDataSetId() : -1;
        param.idSessionSet = OwnDataSetId();
        param.idAuxSet = cameraIndex;
        param.iOption = 1;
        return CreateModelMeasureAgent(&param, agent, e);
      },
      nullptr, nullptr, error);
}

int CLWSA_3DModelCalib::StartBrightnessStep(bool second, int* error) {
  // The second pass belongs to manual fine tuning. Without that flag the step counts as done and
  // no agent is started.
  if (second && (fRunFlags & kRunManualFine) == 0) return 1;
  const SLWDisplayAgentEntry* display = NewestDisplay();
  if (display == nullptr || display->dataSet == nullptr)
    return StepFailure(error, kErrNoDisplayEntry);
  {
    SLWDataSetHold hold;
    if (hold.Lock(pOwnDs, true, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    lw::SLWAutoBrightParam bright = FirstPassBrightness();
    if (second) {
      bright.iReserved[0] = 1;
      bright.iReserved[1] = 0;
    }
    pOwnDs->WriteLocked(this, kChannelAutoBrightParam, &bright);
    hold.Unlock(true);
  }
  // The condition covers "second or interactive" together: a second pass gets mode word 0 even in
  // a session that is not interactive, and 2 remains for an automatic first pass.
  WriteModeWord(second || Interactive() ? 0 : 2, 2);
  // The second pass is an agent of its own: the first one has reported its end already.
  const int32_t displaySet = display->dataSetId;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateAutoBrightAgent("PA_AUTOBRIGHT_3DC", idCameraSet, displaySet, OwnDataSetId(),
                                     GuiDataSetId(), agent, e);
      },
      agentCamera, display->agent, error);
}

int CLWSA_3DModelCalib::StartIntrinsicCalibStep(int* error) {
  if (processAgents.StopAll(timeout) != 1) return StepFailure(error, kErrNotStopped);
  if ((fRunFlags & kRunFrontend) == 0) {
    if (error != nullptr) *error = kErrNothingLeft;
    return 1;
  }
  const SLWDisplayAgentEntry* display = NewestDisplay();
  if (display == nullptr || display->dataSet == nullptr || vCameras.empty())
    return StepFailure(error, kErrNoDisplayEntry);
  WriteModeWord(Interactive() ? 0 : 2);
  // The first camera is taken on purpose: in this mode the loop index counts displays, so using it
  // here would pick a camera by display number.
  const int32_t cameraIndex = vCameras.front().id;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_IntrinsicPrjCalib param;
        param.idCameraSet = idCameraSet;
        param.idDisplaySet = display->dataSetId;
        param.idGuiSet = GuiDataSetId();
        param.idSessionSet = OwnDataSetId();
        param.idAuxSet1 = cameraIndex;
        param.idAuxSet2 = display->displayId;
        return CreateIntrinsicCalibAgent(&param, agent, e);
      },
      agentCamera, display->agent, error);
}

// --- the display loop ----------------------------------------------------------------------------

int CLWSA_3DModelCalib::PrepareDisplayMeasurement(int* error) {
  if (agentCamera == nullptr || dsCamera == nullptr || vCameras.empty())
    return StepFailure(error, kErrNoDisplayEntry);
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1)
    return StepFailure(error, kErrStepNotifyUnread);
  SLWLinkHold hold;
  // From here on the hold owns the link's lock, so each early return below releases it.
  hold.Adopt(linkOwnDs);
  // Camera, image size, pose and method apply to the whole loop and are set up once. Later
  // displays go straight to the brightness parameters.
  if (qDisplaysDone == 0) {
    // The first display sets the camera up for all of them.
    lw::SLW3DMeasureList* store = nullptr;
    linkOwnDs->Read(kChannel3DMeasureListAddress, &store);
    int32_t at = -1;
    if (lw::Find3DModelEntry(&at, vCameras.front().id, kKindCamera, store) != 1)
      return StepFailure(error, kErrStepListEmpty);
    lw::SLW3DMeasureRecord* record = store->records.GetAt(at);
    // The record's capture settings go to the camera before its image descriptor is read, because
    // the size found there decides which lens and pose are looked up.
    if (SendRequest(agentCamera, 38, &record->device, timeout) != 1)
      return StepFailure(error, kErrStepListEmpty);
    lw::SLWImageDesc image;
    {
      SLWDataSetHold cameraHold;
      if (cameraHold.Lock(dsCamera, false, this, timeout) != 1)
        return StepFailure(error, lw::kErrDataSetBusy);
      if (dsCamera->ReadLocked(this, kChannelImageDescriptor, &image) != 1)
        return StepFailure(error, kErrNoDisplayEntry);
    }
    if (image.Width < 1 || image.Height < 1) return StepFailure(error, kErrNoDisplayEntry);
    // The camera must have been calibrated at this image size.
    lw::SLWIntrinsicParameter intrinsics{};
    int err = 0;
    // A lens stored for another size does not count: with images of W by H, one calibrated at 2W
    // by 2H fails here, and the session goes back to the device selection.
    if (core == nullptr ||
        core->frontend.GetDisplayIntrinsics(&intrinsics, kKindCamera, record->name, image.Width,
                                            image.Height, nullptr, &err, timeout) != 1) {
      return StepFailure(error, kErrStepNoMemory);
    }
    TakeStoredCameraPose(image, record);
    lw::SLWImageDesc measured = image;
    if (linkOwnDs->Write(ImageSlotChannelNumber(2, 2), &measured) != 1)
      return StepFailure(error, kErrStepNoMemory);
    lw::SLWMethDesc usage;
    usage.SetDefaults();
    usage.tCorrGeom = 2;
    linkOwnDs->Write(kChannelMethod, &usage);
  }
  const lw::SLWAutoBrightParam bright = FirstPassBrightness();
  // Written for each display, since the second pass on the previous one left its reserved words in
  // this channel.
  linkOwnDs->Write(kChannelAutoBrightParam, &bright);
  return 1;
}

void CLWSA_3DModelCalib::TakeStoredCameraPose(const lw::SLWImageDesc& image,
                                              lw::SLW3DMeasureRecord* record) const {
  lw::SLWPoseRecord pose;
  std::memcpy(&pose, record->pose, sizeof pose);
  // A valid pose already in the record wins over the stored one. If the lookup fails or gives an
  // invalid pose, the record stays as it was, and that is not reported as an error.
  if (lw::SLWPoseRecord::IsValid(&pose) == 1 || core == nullptr) return;
  int err = 0;
  if (core->frontend.GetDevicePose(&pose, kKindCamera, image.Width, image.Height, record->name,
                                   nullptr, &err, timeout) == 1 &&
      lw::SLWPoseRecord::IsValid(&pose) == 1) {
    static_assert(sizeof record->pose == sizeof pose);
    std::memcpy(record->pose, &pose, sizeof pose);
  }
}

// With two displays the first call raises the index to 1 and jumps back to the display output; the
// second raises it to 2, releases the camera as well and ends the session.
int CLWSA_3DModelCalib::NextDisplay(int* error) {
  ++iLoop;
  ++qDisplaysDone;
  if (iLoop < static_cast<int32_t>(vSelectedDisplays.size())) {
    // The camera stays for the next display.
    if (processAgents.StopAll(timeout) != 1 || !ReleaseAgents(false))
      return StepFailure(error, kErrNotStopped);
    iJumpStep = 10;
    return 1;
  }
  ReleaseAgents(true);
  return kStepEndsSession;
}

// --- the results ---------------------------------------------------------------------------------

int CLWSA_3DModelCalib::StoreResults(int* error) {
  if (core == nullptr) return StepFailure(error, kErrStepNotifyUnread);
  bool stored = false;
  {
    SLWDataSetHold hold;
    // Held until all records are handled, because the list is reached by address and belongs to
    // the data set.
    if (hold.Lock(pOwnDs, false, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    lw::SLW3DMeasureList* store = nullptr;
    if (pOwnDs->ReadLocked(this, kChannel3DMeasureListAddress, &store) != 1 || store == nullptr)
      return StepFailure(error, kErrStepListEmpty);
    if (store->records.IsEmpty()) {
      if (error != nullptr) *error = kErrNothingLeft;
      return 1;
    }
    for (const lw::SLW3DMeasureRecord* r = store->records.head; r != nullptr; r = r->next) {
      lw::SLWPoseRecord pose;
      std::memcpy(&pose, r->pose, sizeof pose);
      // A record without a name has no key in the device store, and one without a valid pose was
      // not measured. Both are passed over while the rest are stored.
      if (r->name[0] == '\0' || lw::SLWPoseRecord::IsValid(&pose) != 1) continue;
      int err = 0;
      // The first refusal ends the step: poses handed over before it stay in the core's store, but
      // the capture settings are not kept and the file is not written.
      if (core->frontend.SetDevicePose(pose, r->kind, r->name, nullptr, &err, timeout) != 1)
        return StepFailure(error, err != 0 ? err : kErrStepNoMemory);
      stored = true;
    }
    // Runs even if no pose was stored, and inside the lock because it walks the same records.
    KeepCaptureSettings(this, *store);
  }
  int err = 0;
  // The file is written after the data set is released, and only if a pose was stored. A failure
  // that brings no code of its own is reported with a substitute, so the error is not zero.
  if (stored && core->frontend.WriteDevicesFile(&err, timeout) != 1)
    return StepFailure(error, err != 0 ? err : kErrStepNoMemory);
  return 1;
}

}  // namespace LWRunTimeEnvironement
