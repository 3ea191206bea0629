// The multi-projector session's manual method: the user's preset of how the displays are
// arranged, the compound of regular grids built from it, and the adjustment of that compound by
// hand.
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_service_data_set.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/session_progress.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_service.h"
#include "core/imaging/records/manual_compound.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/sessions/compound/content_area.h"
#include "core/sessions/frame/custom_resources_edit.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kStageNone = 0;
constexpr int32_t kAdjustForm = 0;
constexpr int32_t kPresetForm = 1;
constexpr int32_t kTaskWaitingForUser = 2;

}  // namespace

int CLWSA_MultiCalib::ReadManualPreset(lw::SLWManualMPPreset* preset) {
  SLWDataSetHold hold;
  if (pOwnDs == nullptr || hold.Lock(pOwnDs, false, this, timeout) != 1) return -1;
  return pOwnDs->ReadLocked(this, kChannelManualMPPreset, preset) == 1 ? 1 : -1;
}

int CLWSA_MultiCalib::StartManualPresetStep(int* error) {
  if (!Interactive()) return 1;
  if (compoundId < 0 &&
      (core == nullptr || core->frontend.NewEntityId(&compoundId, timeout) != 1)) {
    compoundId = -1;
  }
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_ManualMPAdjust param;
        param.bContinue = kPresetForm;
        param.idGuiSet = GuiDataSetId();
        param.idAuxSet = idCameraSet;
        param.idSessionSet = OwnDataSetId();
        return CreateManualMPAdjustAgent("PA_MANUALMP_MC", &param, agent, e);
      },
      nullptr, nullptr, error);
  if (started != 0) return started;
  // The preset page offers the stored compound again only when there is one.
  lw::SLWManualMPPreset preset;
  if (ReadManualPreset(&preset) == 1) {
    preset.iWords[1] = iStoredSet >= 0 ? 1 : 0;
    WriteOwn(kChannelManualMPPreset, &preset);
  }
  PostStage(kStageNone);
  return 0;
}

int CLWSA_MultiCalib::StartManualAdjustStep(int* error) {
  const int started = StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        CLWPAP_ManualMPAdjust param;
        param.bContinue = kAdjustForm;
        param.idGuiSet = GuiDataSetId();
        param.idAuxSet = idCameraSet;
        param.idPresetOwner = compoundId;
        param.methDesc = methDesc;
        return CreateManualMPAdjustAgent("PA_MANUALMP_MC", &param, agent, e);
      },
      nullptr, nullptr, error);
  if (started == 0) PostStage(kStageNone);
  return started;
}

namespace {

constexpr uint32_t kFileInfoNamed = 0x4;

// The named compound among the GUI service's custom resources, so that the front end lists it
// under the name the user gave; the root scheduler is told the resources changed.
void AddCompoundToCustomResources(CLWAgent* owner, int32_t compoundID, const char16_t* name) {
  EditCustomResources(owner, [&](SLWCustomResourceList* custom) {
    int32_t index = -1;
    return custom->AddCompound(&index, lw::kExtCalibDisplayCompound, compoundID, -1, -1, name) == 1;
  });
}

}  // namespace

int CLWSA_MultiCalib::KeepStoredCompound() {
  // The adjustment works on the continued compound under its own number and position.
  if (previousCalibration.Adopted()) {
    compoundId = previousCalibration.compound.compoundID;
    if (iStoredSet < 0) iStoredSet = previousCalibration.position;
  }
  return 1;
}

int CLWSA_MultiCalib::BuildManualCompound(int* error) {
  const bool previous = previousCalibration.Adopted();
  if (tOrigin == kOriginTask && previous) {
    lwos::FILETIME created{};
    if (lwos::SystemTimeToFileTime(&previousCalibration.compound.tmCreated, &created)) {
      answer.created[0] = created.dwLowDateTime;
      answer.created[1] = created.dwHighDateTime;
    }
  }
  // Without the user a stored compound is adjusted as it is.
  if (!Interactive() && previous) return KeepStoredCompound();
  lw::SLWManualMPPreset preset;
  if (ReadManualPreset(&preset) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (preset.bValid == 0) {
    lw::SLWManualMPPresetParam defaults;
    int presetError = 0;
    if (core != nullptr &&
        core->frontend.GetManualMPPresetParam(&defaults, &presetError, timeout) == 1) {
      PresetFromDefaults(defaults, &preset);
    }
    preset.bValid = 1;
  }
  // The user chose the stored compound in the preset: it is adjusted again.
  if (iStoredSet >= 0 && PresetArrangement(preset) == 3) return KeepStoredCompound();
  if (core == nullptr || core->frontend.NewEntityId(&compoundId, timeout) != 1) {
    compoundId = -1;
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  previousCalibration.Clear();
  iStoredSet = -1;
  SLWDeviceInfoArray displays, inputs;
  if (ReadDeviceResources(&displays, &inputs, error) != 1) return -1;
  std::vector<lw::SLWDeviceInfo> devices;
  for (int32_t i = 0; i < displays.count; ++i) devices.push_back(displays[i]);
  // Every display to calibrate is placed without a camera.
  std::vector<SLWContentSource> nodes;
  for (const SLWCalibTargetNode& target : vTargets) {
    SLWContentSource node;
    node.displayId = target.display.resID;
    node.cameraId = kNoCameraId;
    nodes.push_back(node);
  }
  lw::SLWManualMPEntryArray entries;
  if (ArrangeDisplays(&entries, &preset, nodes, devices) != 1) {
    return StepFailure(error, lw::kErrBadRequest);
  }
  // The arranged canvas goes back with the preset: the adjustment lays its page out by it.
  if (WriteOwn(kChannelManualMPPreset, &preset) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  // The session's arrangement follows the preset's (the adjustment starts from this method).
  const int32_t arrangement = PresetArrangement(preset);
  methDesc.tDisplayArrangement = arrangement == 0 ? 2 : arrangement == 1 ? 3 : 1;
  SLWManualCompoundRequest request;
  request.entries = &entries;
  request.preset = &preset;
  request.method = methDesc;
  request.compoundID = compoundId;
  request.gridParameter = iInterpolation;
  const bool named = (fileInfo.fFlags & kFileInfoNamed) != 0 && fileInfo.name[0] != u'\0';
  if (named) request.name = fileInfo.name;
  const int stored = StoreManualCompound(this, dsManageAbsResource, timeout, request, error);
  if (stored == 1 && named) AddCompoundToCustomResources(this, compoundId, fileInfo.name);
  return stored;
}

int CLWSA_MultiCalib::ManualMethodStep(int32_t workflowStep, int* error) {
  const auto progress = [this](int32_t value) {
    AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kMultiCalibProgress, value, value);
  };
  switch (workflowStep) {
    case 23: {
      progress(10);
      const int started = StartManualPresetStep(error);
      if (started == 0) SetTaskStep(kTaskWaitingForUser, -1);
      return started;
    }
    case 24: {
      // Anything but a compound goes back to the device selection (the failed action's way).
      if (BuildManualCompound(error) != 1) return -1;
      // A kept compound is adjusted at once; a new one once the store has taken it up.
      if (iStoredSet >= 0) return 1;
      SetStep(22);
      return 0;
    }
    case 25:
      progress(50);
      return StartManualAdjustStep(error);
    default:
      return StepFailure(error, lw::kErrBadRequest);
  }
}

}  // namespace LWRunTimeEnvironement
