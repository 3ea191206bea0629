/*
 * Decides where the session's progress window sits and on which display it opens, then creates
 * that output and draws the run's progress pictures on it. PlaceLocalOutput has to run first,
 * because creating and configuring an output read the outputRect and dxParam it fills. An output
 * created here gets one entry each in vDisplayAgents, vDisplayDataSets and vDisplayRecords, so one
 * index means the same output in all three. vProgressImages holds the pictures by that same index,
 * while vProgressAux keeps pictures whose output was released until ShowProgressImages takes them
 * up again.
 */
#include "core/sessions/network/network_calib_outputs.h"

namespace LWRunTimeEnvironement {
namespace {

// The mode of a window that follows the display it is centred on, and of one placed among
// several displays.
constexpr uint32_t kPlacementOneDisplay = 8;
constexpr uint32_t kPlacementSeveralDisplays = 3;
constexpr int32_t kPlacementKind = 2;

bool InUse(const lw::SLWDeviceInfo& display) { return display.bPresent != 0; }

}  // namespace

SLWInitialView LocalOutputPlacement(const lw::SLWDeviceInfo* displays, int32_t count) {
  int32_t inUse = 0;
  const lw::SLWDeviceInfo* first = nullptr;
  // A null array counts as no display whatever count says, which leads to the one-display mode at
  // offset 0.
  for (int32_t i = 0; displays != nullptr && i < count; ++i) {
    if (!InUse(displays[i])) continue;
    if (first == nullptr) first = &displays[i];
    ++inUse;
  }
  SLWInitialView view;
  view.fFlags = inUse < 2 ? kPlacementOneDisplay : kPlacementSeveralDisplays;
  view.tMode = kPlacementKind;
  view.iDisplay = -1;
  // Whole-number halving: a width of 1920 gives (1920 - 640) / 2 = 640, and a width of 400 gives
  // -120, so the window overhangs both edges equally.
  view.iWords[0] = inUse < 2 && first != nullptr ? (first->rDimW - kLocalOutputWidth) / 2 : 0;
  view.iWords[2] = kLocalOutputWidth;
  view.iWords[3] = kLocalOutputHeight;
  return view;
}

int32_t ChooseLocalOutputDisplay(const lw::SLWDeviceInfo* displays, int32_t count,
                                 uint32_t frontMonitor) {
  if (displays == nullptr || count < 1) return -1;
  // With frontMonitor 0 the loop body never runs, so the choice falls through to the last record.
  for (int32_t i = 0; frontMonitor != 0 && i < count; ++i) {
    if (InUse(displays[i]) && static_cast<uint32_t>(displays[i].iWord0) != frontMonitor) return i;
  }
  return count - 1;
}

int32_t ProgressStageCount(bool displayPoses, int32_t coresInUse, int32_t displayNodes) {
  // A pose run ignores coresInUse; otherwise 2 cores and 3 nodes give 2 + 6 + 3 = 11.
  return displayPoses ? displayNodes + 2 : coresInUse + displayNodes * 2 + 3;
}

}  // namespace LWRunTimeEnvironement

// --- the session's own outputs -------------------------------------------------------------------

#include <algorithm>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/progress_update.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/frame/camera_session.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The picture an output shows while nothing is to be seen on it.
constexpr int32_t kBlankSize = 64;

}  // namespace

void CLWSA_NetCalib::PlaceLocalOutput() {
  SLWDeviceInfoArray displays;
  {
    SLWDataSetHold hold;
    // A failed lock is not reported: placement goes on with displays as it was constructed.
    if (dsManageResource != nullptr && hold.Lock(dsManageResource, false, this, timeout) == 1) {
      dsManageResource->ReadLocked(this, kChannelDisplayResources, &displays);
    }
  }
  outputRect = LocalOutputPlacement(displays.data, displays.count);
  // The front end's render defaults, else the built-in ones; the pictures shown as they are.
  if (core == nullptr || core->frontend.GetDx9Param(&dxParam, timeout) != 1) dxParam.Reset();
  // Comes after both sources of defaults, so the picture settings apply whichever one filled
  // dxParam.
  ApplyPictureSettings(&dxParam);
}

int CLWSA_NetCalib::ConfigureLocalOutput() {
  // Lists of different length would pair an agent with another output's data set, so nothing is
  // configured then. Only the first output is handled.
  if (vDisplayAgents.empty() || vDisplayDataSets.size() != vDisplayAgents.size()) return 0;
  return ConfigureGrantedOutput(this, vDisplayAgents.front(), vDisplayDataSets.front(), outputRect,
                                dxParam, timeout);
}

int CLWSA_NetCalib::OnDeviceGranted(int* error) {
  const int32_t current = LoadStep();
  // Only the steps that wait for a borrowed output go on with it.
  if ((current != kCollectStep && current != kOutputAgainStep) || ConfigureLocalOutput() != 1) {
    return -1;
  }
  // The step advances before the machine runs, so the run goes on behind the step that waited. On
  // the -1 path above the step stays as it was.
  NextStep();
  return RunStepMachine(error);
}

int CLWSA_NetCalib::CreateLocalOutput(int* error) {
  SLWDeviceInfoArray displays;
  {
    SLWDataSetHold hold;
    // Unlike in PlaceLocalOutput, a failed read ends the step here, since no display can be chosen
    // without the records.
    if (dsManageResource == nullptr || hold.Lock(dsManageResource, false, this, timeout) != 1 ||
        dsManageResource->ReadLocked(this, kChannelDisplayResources, &displays) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  const int32_t at = ChooseLocalOutputDisplay(displays.data, displays.count,
                                              session_devices::FrontendMonitor(this));
  if (at < 0) return StepFailure(error, kErrNoLocalDisplay);
  CLWIAP_DxDisplay param;
  param.iDeviceMode = CLWIAP_DxDisplay::kOwnWindowMode;
  param.view = outputRect;
  // Only the copy in param gets the display's id; outputRect keeps -1, so a later output can
  // choose its display afresh.
  param.view.iDisplay = displays[at].resID;
  param.dxParam = dxParam;
  int32_t agentId = -1;
  const int made = CreateDxDisplayAgent(&param, dsManageResource, true, &agentId, error);
  if (made < 0 || agentId < 0 || core == nullptr) return -1;
  CLWAgent* agent = core->deviceAgentRegistry.FindById(agentId, timeout, nullptr);
  CLWDataSet* dataSet = nullptr;
  // An agent that is not found leaves dataSet null, so the single check below covers both lookups.
  if (agent != nullptr) core->dataSetRegistry.FindByName(agent->name, &dataSet, timeout, nullptr);
  if (dataSet == nullptr) return StepFailure(error, kErrNoLocalDisplay);
  // The three lists grow together, and only after both lookups succeeded. They are filled before
  // the device is requested because OnDeviceGranted configures the output from their first
  // entries.
  vDisplayAgents.push_back(agent);
  vDisplayDataSets.push_back(dataSet);
  vDisplayRecords.push_back(displays[at]);
  // An output another agent holds is handed over first.
  return made == 1 ? 1 : RequestSharedDevice(agentId, error);
}

int CLWSA_NetCalib::ShowProgressImages(const char* text, bool displayPoses, int32_t displayNodes) {
  const auto cores = static_cast<int32_t>(std::count_if(
      remoteCores.begin(), remoteCores.end(),
      [](const SLWNetCalibCoreNode& node) { return node.bConnected != 0 && !node.vDisplays.empty(); }));
  const int32_t stages = ProgressStageCount(displayPoses, cores, displayNodes);
  if (vDisplayDataSets.empty() || stages < 1 || vDisplayRecords.size() != vDisplayDataSets.size()) {
    return 0;
  }
  // An output that fails below leaves a default state in its slot, which keeps the indexes in step
  // with vDisplayDataSets.
  vProgressImages.assign(vDisplayDataSets.size(), lw::SLWProgressState{});
  bool all = true;
  for (size_t i = 0; i < vDisplayDataSets.size(); ++i) {
    const lw::SLWDeviceInfo& display = vDisplayRecords[i];
    CLWDataSet* dataSet = vDisplayDataSets[i];
    // A picture kept from an output let go goes on from its stage.
    lw::SLWProgressState state;
    // A kept picture belongs to the same display by resID, and its null target, set by
    // ReleaseDisplayAgents, marks it as free.
    const auto kept = std::find_if(vProgressAux.begin(), vProgressAux.end(),
                                   [&](const lw::SLWProgressState& s) {
                                     return s.id == display.resID && s.target == nullptr;
                                   });
    const bool reused = kept != vProgressAux.end();
    if (reused) {
      state = *kept;
      // Without this, a second output with the same resID would take the same picture again.
      kept->id = -1;  // taken
    }
    bool drawn = false;
    if (display.rDimW > 0 && display.rDimH > 0) {
      SLWDataSetHold hold;
      if (hold.Lock(dataSet, true, this, timeout) == 1) {
        SLWDisplayContentRecord* content = DisplayContentOf(dataSet, this);
        drawn = content != nullptr && lw::RenderProgressNotifyImage(text, &content->image, &state,
                                                                    display.rDimW,
                                                                    display.rDimH) == 1;
        if (drawn) MarkDisplayContentShown(content);
        hold.Unlock(drawn);
      }
    }
    // Releasing the old output cleared both pointers, so the picture is bound to its new data set
    // and agent.
    if (drawn && reused) {
      state.target = dataSet;
      state.agent = this;
    }
    // A new picture needs InitProgressState with its stage count. A reused one skips that call,
    // which keeps the stage it had reached.
    if (!drawn || (!reused && lw::InitProgressState(stages, dataSet, this, &state,
                                                    static_cast<int32_t>(timeout),
                                                    display.resID) != 1)) {
      all = false;
      continue;
    }
    vProgressImages[i] = state;
  }
  // After a failure the kept pictures not yet taken stay in vProgressAux for another call.
  if (!all) return 0;
  vProgressAux.clear();
  return 1;
}

int CLWSA_NetCalib::AdvanceProgressImages(const char* text) {
  // Without pictures the result is 0. A failure does not end the loop, so the remaining pictures
  // still advance.
  bool all = !vProgressImages.empty();
  for (lw::SLWProgressState& state : vProgressImages) {
    if (state.id < 0 || lw::AdvanceProgressNotifyImage(&state, text) != 1) all = false;
  }
  return all ? 1 : 0;
}

int CLWSA_NetCalib::BlankDisplayOutputs() {
  lw::SLWImageDesc black;
  lw::SLWImageDesc::Set(&black, nullptr, kBlankSize, kBlankSize, 1, 1, 0, 0, 0);
  bool all = true;
  for (CLWDataSet* dataSet : vDisplayDataSets) {
    if (ShowDisplayLevel(dataSet, this, black, 0.0f, nullptr, timeout) != 1) all = false;
  }
  return all ? 1 : 0;
}

int CLWSA_NetCalib::ReleaseDisplayAgents(bool keepImages) {
  int result = 1;
  for (CLWAgent* agent : vDisplayAgents) {
    // A failed detach only changes the result: the other agents are still detached and the lists
    // below are cleared all the same.
    if (agent != nullptr && peers.DetachAgent(agent->entityId, timeout) != 1) result = -1;
  }
  vDisplayAgents.clear();
  vDisplayDataSets.clear();
  vDisplayRecords.clear();
  // Pictures kept by an earlier release and not taken up since are dropped; only those in
  // vProgressImages can be kept now.
  vProgressAux.clear();
  if (keepImages) {
    // The pictures outlive their outputs: the next outputs take them up at their stage.
    for (lw::SLWProgressState state : vProgressImages) {
      // A negative id marks a slot without a usable picture.
      if (state.id < 0) continue;
      state.target = nullptr;
      state.agent = nullptr;
      vProgressAux.push_back(state);
    }
  }
  vProgressImages.clear();
  return result;
}

bool CLWSA_NetCalib::IsDeviceAgent(const CLWAgent* agent) const {
  return agent != nullptr &&
         std::find(vDisplayAgents.begin(), vDisplayAgents.end(), agent) != vDisplayAgents.end();
}

// Passes false, so no picture survives this release and the next output starts its progress anew.
bool CLWSA_NetCalib::ReleaseDeviceAgents() { return ReleaseDisplayAgents(false) == 1; }

}  // namespace LWRunTimeEnvironement
