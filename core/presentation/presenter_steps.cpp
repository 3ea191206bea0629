// The presenter's step machine: the beginning of a run (step 0), the start check and the stop
// path (step 1), the set-up steps and reconfiguration.
#include <algorithm>
#include <cstring>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter.h"
#include "platform/display/monitor_from_window.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

// Both bounds belong to the range: for 17 to 42, the codes 17 and 42 give true, 16 and 43 give
// false.
bool InRange(int32_t code, int32_t low, int32_t high) {
  return code >= low && code <= high;
}

}  // namespace

// --- the machine ---------------------------------------------------------------------------------

int CLWSA_Presenter::RunSteps(int32_t code, int* error) {
  // Setting the step does not stop anything by itself. Branches that return 1 after it leave
  // kStepEvaluate to the next call of RunSteps; branches that continue handle it within this one.
  auto fallBack = [&] { SetStep(kStepEvaluate); };
  // The machine runs until a step has to wait or the run ends. A wait returns 1 with the step
  // unchanged, so the next call enters the same case again; code ahead of a waiting call in a case
  // therefore runs again too.
  for (;;) {
    switch (LoadStep()) {
      case kStepBegin:
        if (BeginPresentation(error) != 1) return ReportEnd(kPresenterEndBeginFailed);
        // The presenter rests at step 1 until it is asked to start (a periodic message or 49):
        // whoever created it first chooses what it shows.
        SetStep(kStepEvaluate);
        return 1;
      case kStepEvaluate: {
        const int evaluated = EvaluateStart(code, true, true, true, error);
        // 0 covers two outcomes: the presenter is not ready to start, or a stop has just been
        // completed. In both the machine stays at rest, which is no error for the caller.
        if (evaluated == 0) return 1;
        if (evaluated != 1) return ReportEnd(kPresenterEndStopFailed);
        // The stop path puts the machine at an end action when one is configured.
        if (LoadStep() != kStepSaveSet && LoadStep() != kStepFinalAction) {
          iLoopIndex = 0;
          SetStep(kStepCoreNodes);
        }
        continue;
      }
      // iLoopIndex is the core being linked. While the first core is still connecting it stays 0,
      // so BuildCoreNodes runs again on each re-entry.
      case kStepCoreNodes: {
        // A super compound's run first links every other core it spans, one core at a time.
        if (iLoopIndex == 0 && BuildCoreNodes(error) != 1) {
          fallBack();
          return 1;
        }
        // With no other core to link, all the steps that deal with cores are skipped. iLoopIndex
        // is still 0 here, as the display loop needs it.
        if (coreNodes.empty()) {
          SetStep(kStepDisplays);
          continue;
        }
        const int connected = ConnectCore(error);
        if (connected == 0) return 1;
        if (connected != 1) {
          fallBack();
          return 1;
        }
        NextStep();
        continue;
      }
      case kStepCoreCompounds: {
        const int listed = ListCoreCompounds(error);
        if (listed == 0) return 1;
        if (listed != 1) {
          fallBack();
          return 1;
        }
        NextStep();
        continue;
      }
      // Closes the loop over the cores. With two cores, index 0 becomes 1 and goes back to
      // kStepCoreNodes; 1 becomes 2 and goes on to kStepRegister.
      case kStepNextCore:
        ++iLoopIndex;
        if (iLoopIndex < static_cast<int32_t>(coreNodes.size())) {
          SetStep(kStepCoreNodes);
          continue;
        }
        SetStep(kStepRegister);
        continue;
      case kStepRegister:
        if (RegisterAtCores(error) != 1) {
          fallBack();
          return 1;
        }
        SetStep(kStepLoadSets);
        continue;
      case kStepLoadSets:
        if (LoadSetsAtCores(error) != 1) {
          fallBack();
          return 1;
        }
        NextStep();
        continue;
      case kStepSetsLoading:
        // The cores' reports of their loads move the set-up on.
        if (AnyCoreLoading()) return 1;
        // The coming steps walk the same core list a second time, and the first walk left the
        // index at the end of the list.
        iLoopIndex = 0;
        SetStep(kStepNetPresenters);
        continue;
      case kStepNetPresenters: {
        const int found = FindNetPresenter(error);
        if (found == 0) return 1;
        if (found != 1) {
          fallBack();
          return 1;
        }
        SetStep(kStepRemoteDisplays);
        continue;
      }
      case kStepRemoteDisplays:
        if (CollectCoreDisplays(error) != 1) {
          fallBack();
          return 1;
        }
        // Inner loop index over the current core's remoteDisplayIds. It starts again for each
        // core, while iLoopIndex keeps the core.
        iDisplayLoop = 0;
        NextStep();
        continue;
      case kStepCalibItem: {
        const int read = ReadCalibItem(error);
        if (read == 0) return 1;
        if (read != 1) {
          fallBack();
          return 1;
        }
        NextStep();
        continue;
      }
      case kStepNextCalibItem:
        ++iDisplayLoop;
        // For three displays the index values 1 and 2 go back to read another item, and 3 leaves
        // for the next core.
        SetStep(iDisplayLoop < static_cast<int32_t>(remoteDisplayIds.size())
                    ? kStepCalibItem
                    : kStepNextCorePresenter);
        continue;
      case kStepNextCorePresenter:
        ++iLoopIndex;
        SetStep(iLoopIndex < static_cast<int32_t>(coreNodes.size()) ? kStepNetPresenters
                                                                     : kStepAssign);
        continue;
      case kStepAssign:
        if (AssignCoreDisplays(error) != 1) {
          fallBack();
          return 1;
        }
        NextStep();
        continue;
      case kStepAssigning:
        // The cores' answers move the set-up on.
        if (!AllDisplaysAssigned()) return 1;
        // This core's own displays of the compound are shown by its own outputs.
        iLoopIndex = 0;
        SetStep(kStepDisplays);
        continue;
      case kStepDisplays: {
        // The outputs are prepared once the loop stands at its first display, before any output
        // agent is made. A wait at index 0 brings the machine through here again.
        if (iLoopIndex == 0 && PrepareOutputs() != 1) {
          // A super compound with no display on this core: the other cores' network presenters
          // show all of them.
          if (tOutputMode == kOutputSuperCompound && vDisplays.count == 0) {
            // A count of 0 ends the display loop at once: kStepNextDisplay raises the index to 1,
            // finds 1 < 0 false and goes on to the inputs.
            vOutputDisplays.count = 0;
            SetStep(kStepNextDisplay);
            continue;
          }
          fallBack();
          continue;
        }
        const int made = CreateOutputAgent(iLoopIndex, error);
        if (made == 0) return 1;
        if (made != 1) {
          fallBack();
          continue;
        }
        NextStep();
        continue;
      }
      case kStepNextDisplay:
        ++iLoopIndex;
        if (iLoopIndex < vOutputDisplays.count) {
          SetStep(kStepDisplays);
          continue;
        }
        // Output slots can share an agent, so the ids are gathered without duplicates and empty
        // slots, which have a negative id, are left out. Slot ids 7, 7, -1, 9 give 7, 9.
        outputAgentIds.clear();
        for (const SLWPresenterSlot& slot : outputSlots) {
          if (slot.id >= 0 && std::find(outputAgentIds.begin(), outputAgentIds.end(), slot.id) ==
                                  outputAgentIds.end()) {
            outputAgentIds.push_back(slot.id);
          }
        }
        // From here the index counts bound sources instead of displays.
        iLoopIndex = 0;
        NextStep();
        continue;
      case kStepInputs: {
        const int bound = BindInput(error);
        if (bound == 0) return 1;
        if (bound != 1) {
          fallBack();
          continue;
        }
        NextStep();
        continue;
      }
      case kStepNextInput:
        ++iLoopIndex;
        if (iLoopIndex < static_cast<int32_t>(boundSources.size())) {
          SetStep(kStepInputs);
          continue;
        }
        // The inputs are connected together, after the last source is bound, not one by one inside
        // the loop.
        if (ConnectInputs() != 1) {
          fallBack();
          continue;
        }
        NextStep();
        continue;
      case kStepReserved:
        NextStep();
        continue;
      case kStepCorrection:
        if (StartCorrection(error) != 1) {
          fallBack();
          continue;
        }
        // Presenting before the front end hears of it.
        SetStep(kStepPresenting);
        iReleaseWaits = 0;
        PostProgress(kProgressPresentationStarted);
        return 1;
      case kStepSaveSet:
      case kStepFinalAction: {
        // -1 is a failure, 0 means an answer is awaited, and other results go straight on.
        const int requested = LoadStep() == kStepSaveSet ? RequestSetSave() : RequestFinalAction();
        if (requested == -1) return ReportEnd(kPresenterEndStopFailed);
        // The step moves before the return, so that the answer finds the machine in the waiting
        // step and does not send the request a second time.
        NextStep();
        if (requested == 0) return 1;  // the root scheduler's answer moves on
        continue;
      }
      case kStepSetSaving:
      case kStepFinalActing:
        // Calls that come in before the answer leave the step as it is; bAwaitingAnswer must be 0
        // before the machine moves on.
        if (setSave.bAwaitingAnswer != 0) return 1;
        NextStep();
        continue;
      case kStepFinish:
        // FinishPresentation reports success as 0, while this method reports it as 1, hence the
        // translation.
        return FinishPresentation() == 0 ? 1 : ReportEnd(kPresenterEndStopFailed);
      case kStepPresenting:
        return 1;
      // kStepReconfiguring has no case of its own and would end here, so it must be left again
      // before RunSteps is called.
      default:
        return -1;
    }
  }
}

// A result of 1 does not prove that the run is over: the machine may be waiting in an end action
// for an answer.
int CLWSA_Presenter::StopRun(int32_t code, int* error) {
  SetStep(kStepEvaluate);
  return RunSteps(code, error);
}

// The running flag blocks a second start; EvaluateStart sets it on a start and clears it on the
// stop path. A true result also guarantees a selected output, which EvaluateStart relies on when
// it reads tKind without a null check.
bool CLWSA_Presenter::ReadyToStart() const {
  if ((correction.iWord2 & kCorrectionRunning) != 0 ||
      (correction.iWord2 & kCorrectionSetUp) == 0) {
    return false;
  }
  return !SelectedSources(vSources).empty() && FirstSelectedOutput(vOutputs) != nullptr;
}

// Serves as both start check and stop. Starting gives 1 when started, 0 when not ready, -1 when
// the write fails. Stopping gives 0 when finished, 1 when an end action comes next, -1 on failure.
// The flags matter to the stop path alone: they limit it to the outputs, the inputs or the
// correction.
int CLWSA_Presenter::EvaluateStart(int32_t code, bool outputs, bool inputs, bool withCorrection,
                                   int* error) {
  // A previous step above the present one means that the machine came down to kStepEvaluate, which
  // selects the stop path. An equal or lower one selects the start.
  if (previousStep <= LoadStep()) {
    if (!ReadyToStart()) return 0;
    tOutputMode = FirstSelectedOutput(vOutputs)->tKind;
    bUseContentCache =
        dsContentCache != nullptr && startParams.fixed.InOutDev_UseContentCache != 0 ? 1 : 0;
    startParams.fixed.bUsed = 1;
    correction.iWord2 |= kCorrectionRunning;
    return WriteInOut({kChannelRenderParam}) == 1 ? 1 : -1;
  }
  // The stop path: the presenter came down from a run or its set-up.
  PostProgress(kProgressPresentationStopped);
  // Skipped when just the inputs are exchanged, so the process agents and the correction words
  // survive into the next start. The fill ends one element early: the last entry of iWords keeps
  // its value.
  if (withCorrection) {
    idCorrection = -1;
    correction.tMode = 0;
    std::fill(std::begin(correction.iWords), std::end(correction.iWords) - 1, 0);
    if (processAgents.StopAll(timeout) != 1) return -1;
  }
  correction.iWord2 &= ~kCorrectionRunning;
  // For codes 25, 51 and 58 the set is not sent to the other cores, and PrepareSetSave is told so
  // through the same flag.
  const bool network = code != 25 && code != 51 && code != 58;
  // What the run changed of the super compound's set goes back to the cores it spans.
  if (network) SendSetToCores();
  PrepareSetSave(network);
  // A selection edited during the run takes effect here. This comes after PrepareSetSave, which
  // thus still sees the lists of the run that is ending. The swap moves the old lists into the
  // pending ones, where they are cleared.
  if (bPendingInUse != 0) {
    vSources.swap(vPendingSources);
    vOutputs.swap(vPendingOutputs);
    vPendingSources.clear();
    vPendingOutputs.clear();
    bPendingInUse = 0;
    // Must come before the correction is set up for the newly selected output, because that
    // replaces the values of the ended run.
    KeepCorrectionForSave();
    if (withCorrection) {
      const SLWPresenterOutput* selected = FirstSelectedOutput(vOutputs);
      // Without a selected output, or when its set-up fails, the set-up flag is cleared, and
      // ReadyToStart then refuses a start.
      if (selected == nullptr || SetupCorrectionFor(*selected) != 1) ResetCorrection();
    }
    if (PublishSelection(true, true, true) != 1) return -1;
  } else {
    // The selection did not change, so the entry lists need no new write. The correction is
    // written for its cleared running flag; the content source and the items go along only if the
    // inputs are stopped.
    KeepCorrectionForSave();
    std::vector<LWDataSetChannel> channels{kChannelRenderParam};
    if (inputs) {
      channels.push_back(kChannelContentSource);
      channels.push_back(kChannelPresenterItems);
    }
    WriteInOut(channels);
  }
  if (StopDevices(outputs, inputs, InRange(code, 17, 42)) == -1) {
    if (error != nullptr) *error = lw::kErrDetachFailed;
    return -1;
  }
  // Both control channels are emptied under one exclusive hold once the inputs are stopped. If the
  // lock is not obtained they stay as they are and the stop goes on.
  if (inputs && pMediaCtrl != nullptr) {
    SLWDataSetHold hold;
    if (hold.Lock(pMediaCtrl, true, this, timeout) == 1) {
      pMediaCtrl->WriteLocked(this, kChannelImgMediaCtrl, nullptr);
      pMediaCtrl->WriteLocked(this, kChannelCameraCtrl, nullptr);
    }
  }
  // kStepEvaluate stands for no end action, and the run is finished right here. Otherwise the
  // machine is put at the action's step, and FinishPresentation follows later through kStepFinish.
  const int32_t next = EndActionStep();
  if (next == kStepEvaluate) return FinishPresentation();
  SetStep(next);
  return 1;
}

int CLWSA_Presenter::FinishPresentation() {
  bDefer = 0;
  tOutputMode = kOutputNone;
  SetStep(kStepEvaluate);
  // Set after SetStep, so that the next EvaluateStart finds no descent from a higher step and
  // takes the start path instead of stopping again.
  previousStep = kStepEvaluate;
  // A core that did not let go of its part is a run that did not end: the caller reports it.
  if (EndRemoteParts() == -1) return -1;
  // Reached only if the remote parts ended. After a failure above, the step is already back at
  // kStepEvaluate, but the start parameters still carry the run's values.
  FinishEndActions();
  startParams.fixed.bUsed = 0;
  startParams.fixed.iRunWord1 = 0;
  startParams.fixed.iRunWord2 = 4;
  std::memset(startParams.fixed.runName, 0, sizeof(startParams.fixed.runName));
  startParams.fixed.iRunIndex = -1;
  return 0;
}

// Applies a changed selection by stopping and starting again. At rest this is an ordinary start
// attempt; beyond kStepReconfiguring, or without a selected source and output in the current
// lists, it does nothing and returns 1.
int CLWSA_Presenter::ApplyReconfiguration(int32_t code, int* error) {
  const int32_t current = LoadStep();
  if (current <= kStepEvaluate) return RunSteps(code, error);
  if (current > kStepReconfiguring) return 1;
  if (SelectedSources(vSources).empty() || FirstSelectedOutput(vOutputs) == nullptr) return 1;
  bool outputsOnly = false;
  bool inputsOnly = false;
  if (bPendingInUse != 0) {
    // Compares selected entries alone, by kind and resource id and in order: A, B against B, A
    // counts as a change.
    auto sameSources = [](const PresenterSourceList& a, const PresenterSourceList& b) {
      const PresenterSourceList x = SelectedSources(a);
      const PresenterSourceList y = SelectedSources(b);
      return x.size() == y.size() &&
             std::equal(x.begin(), x.end(), y.begin(),
                        [](auto& p, auto& q) { return p.tKind == q.tKind && p.resID == q.resID; });
    };
    // A missing selection on either side counts as different, even if it is missing on both.
    auto sameOutputs = [](const PresenterOutputList& a, const PresenterOutputList& b) {
      const SLWPresenterOutput* x = FirstSelectedOutput(a);
      const SLWPresenterOutput* y = FirstSelectedOutput(b);
      return x != nullptr && y != nullptr && x->tKind == y->tKind && x->Id() == y->Id();
    };
    const bool sources = sameSources(vSources, vPendingSources);
    const bool outputs = sameOutputs(vOutputs, vPendingOutputs);
    // At most one of the two flags becomes true. If both sides changed, or neither did, both stay
    // false and the full restart below is taken.
    outputsOnly = sources && !outputs;
    inputsOnly = !sources && outputs;
  }
  // The detour over the higher step makes the move to kStepEvaluate a descent, which EvaluateStart
  // takes as a stop.
  SetStep(kStepReconfiguring);
  SetStep(kStepEvaluate);
  if (outputsOnly || inputsOnly) {
    // Stops just the side that changed. For new inputs the flags are outputs false, inputs true,
    // correction false, so the outputs and the correction are kept. RunSteps below then starts
    // again, or first works off an end action.
    if (EvaluateStart(code, outputsOnly, inputsOnly, outputsOnly, error) == -1) {
      return ReportEnd(kPresenterEndStopFailed);
    }
    iRetries = 0;
    if (RunSteps(code, error) != 1) return ReportEnd(kPresenterEndStopFailed);
    if (error != nullptr) *error = 0;
    return 1;
  }
  // Two passes are needed: after the stop path completes, the machine rests and returns, so the
  // first call ends the old run and the second one starts the new.
  if (RunSteps(code, error) != 1) return ReportEnd(kPresenterEndStopFailed);
  iRetries = 0;
  if (RunSteps(code, error) != 1) return ReportEnd(kPresenterEndStopFailed);
  if (error != nullptr) *error = 0;
  return 1;
}

void CLWSA_Presenter::PostProgress(int32_t kind) {
  lwos::HWND window = nullptr;
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  if (window == nullptr) return;
  intptr_t lParam = 0;
  if (kind == kProgressPresentationStarted) {
    const SLWPresenterOutput* output = FirstSelectedOutput(vOutputs);
    const PresenterSourceList selected = SelectedSources(vSources);
    const int32_t outputKind = output != nullptr ? output->tKind : tOutputMode;
    const int32_t sourceKind = selected.empty() ? kOutputNone : selected[0].tKind;
    // Output kind from bit 16 up, kind of the first selected source from bit 1, and bit 0 for more
    // than one source. Output kind 2, source kind 3 and two sources give 0x20007.
    lParam = (static_cast<intptr_t>(outputKind) << 16) | (sourceKind << 1) |
             (selected.size() > 1 ? 1 : 0);
  }
  // The entity id sits above the low 16 bits and the progress kind within them: entity 5 with kind
  // 2 gives 0x50002. The message is posted, so the presenter does not wait for the window to
  // handle it.
  lwos::PostMessage(window, lw::WM_LW_PROGRESS,
                    (static_cast<uintptr_t>(entityId) << 16) | static_cast<uint32_t>(kind), lParam);
}

// --- the beginning of a run ----------------------------------------------------------------------

int CLWSA_Presenter::ReadDeviceLists() {
  if (linkResource == nullptr || LockLinkForRead(linkResource) != 1) return -1;
  // The counts are cleared first, so that a failed read does not leave the entries of an earlier
  // one counted. If the displays cannot be read, the inputs are not tried and stay at 0.
  vDisplays.count = 0;
  vInputs.count = 0;
  const int read = linkResource->Read(kChannelDisplayResources, &vDisplays) == 1 &&
                           linkResource->Read(kChannelCaptureResources, &vInputs) == 1
                       ? 1
                       : -1;
  // Reached after a failed read as well; the lock must not outlive this method.
  linkResource->Unlock();
  return read;
}

int CLWSA_Presenter::ReadCompounds() {
  if (linkAbsResource == nullptr || LockLinkForRead(linkAbsResource) != 1) return -1;
  vCompounds.count = 0;
  const int read = linkAbsResource->Read(kChannelCalibCompounds, &vCompounds) == 1 ? 1 : -1;
  linkAbsResource->Unlock();
  return read;
}

// Clearing the set-up flag keeps ReadyToStart false until a correction is set up again. The
// running flag is not touched.
void CLWSA_Presenter::ResetCorrection() {
  correction.iWord2 &= ~kCorrectionSetUp;
  correction.fFeatures = 0;
  correction.iCalibSet = -1;
}

// Rebuilds the list and marks one entry, in this order of preference: the previous choice, then
// the first compound or display away from the preferred monitor, then the last entry. Returns 0 if
// there is nothing to choose from.
int CLWSA_Presenter::SelectOutputFor(PresenterOutputList* outputs,
                                     const PresenterSourceList& selected, int32_t previousKind,
                                     int32_t previousId) {
  outputs->clear();
  BuildOutputList(outputs, vDisplays, vCompounds, selected);
  if (outputs->empty()) return 0;
  SLWPresenterOutput* chosen = nullptr;
  for (SLWPresenterOutput& o : *outputs) {
    // The rebuilt list has lost its old marks, so the previous choice is found again by kind and
    // id.
    if (o.tKind == previousKind && o.Id() == previousId) chosen = &o;
  }
  for (size_t i = 0; chosen == nullptr && i < outputs->size(); ++i) {
    // The preferred monitor is the one with the front end's window, and a single display on it is
    // passed over. With displays on monitors 1 and 2 and the window on 1, the display on 2 is
    // chosen.
    SLWPresenterOutput& o = (*outputs)[i];
    // Compound entries carry no monitor: the first compound is chosen when there is one.
    if (o.tKind != kOutputSingle || static_cast<uint32_t>(o.device.iWord0) != preferredMonitor) {
      chosen = &o;
    }
  }
  // Covers a list whose only displays are on the front end's own monitor.
  if (chosen == nullptr) chosen = &outputs->back();
  chosen->bSelected = 1;
  return 1;
}

// Leaves one source selected, a playlist if there is one, otherwise the first. The source has to
// be settled first, as the output list is built for the selected sources. Without sources no
// output is selected either.
void CLWSA_Presenter::SelectDefaults() {
  for (SLWPresenterSource& s : vSources) s.bSelected = 0;
  auto playlist = std::find_if(vSources.begin(), vSources.end(), [](const SLWPresenterSource& s) {
    return s.tKind == kSourcePlaylist;
  });
  if (playlist != vSources.end()) {
    playlist->bSelected = 1;
  } else if (!vSources.empty()) {
    vSources.front().bSelected = 1;
  }
  const PresenterSourceList selected = SelectedSources(vSources);
  if (selected.empty()) return;
  if (SelectOutputFor(&vOutputs, selected, -1, -1) != 1) return;
  SetupSelectedCorrection(vOutputs);
}

int CLWSA_Presenter::BeginPresentation(int*) {
  iRetries = 0;
  hwndFrontend = nullptr;
  if (core == nullptr || core->frontend.GetFrontendWindow(&hwndFrontend, nullptr, timeout) != 1) {
    return -1;
  }
  // Both lists must be read before the source and output lists are built from them.
  if (ReadDeviceLists() != 1 || ReadCompounds() != 1) return -1;
  preferredMonitor =
      hwndFrontend != nullptr
          ? lwos::display::MonitorFromWindow(hwndFrontend, lwos::display::MONITOR_DEFAULTTONEAREST)
          : 0;
  vSources.clear();
  vOutputs.clear();
  vPendingSources.clear();
  vPendingOutputs.clear();
  bPendingInUse = 0;
  // The defaults come before SelectDefaults, which sets up the correction for the chosen output;
  // the other way round they would overwrite it.
  correction.SetDefaults();
  correction.fFeaturesAvail = 1;
  tOutputMode = kOutputNone;
  BuildSourceList(&vSources, vInputs, vDisplays);
  SelectDefaults();
  // The start parameters' mode entries follow the run's selection, the sources in their order.
  if (FillSourceModeEntries(vSources, true) != 1 || FillOutputModeEntries(vOutputs) != 1) {
    return -1;
  }
  // The step is still kStepBegin here, so PublishSelection also resets the content source and the
  // presenter items.
  if (PublishSelection(true, true, true) != 1) return -1;
  viewRecord.Reset();
  viewRecord.initial.fFlags = 3;
  viewRecord.initial.tMode = 3;
  // Missing parameters do not fail the beginning: defaults take their place, and the opaque colour
  // is set to black either way.
  if (core->frontend.GetDx9Param(&dxParam, timeout) != 1) dxParam.Reset();
  dxParam.SetOpaqueColor(0, 0, 0);
  ApplyViewWords();
  // An empty path counts as no folder, even if the call succeeds.
  bContentFolder = core->frontend.GetDataFolderW(contentFolder, 260, nullptr, timeout) == 1 &&
                           contentFolder[0] != 0
                       ? 1
                       : 0;
  PrepareFileBrowse();
  // The open flag keeps a repeated beginning from opening the interaction twice.
  if (linkGuiStd != nullptr && bInteractionOpen == 0 && OpenInteraction() != 1) return -1;
  return 1;
}

// --- publishing ----------------------------------------------------------------------------------

int CLWSA_Presenter::WriteInOut(const std::vector<LWDataSetChannel>& channels) {
  if (linkInOut == nullptr || LockLinkForWrite(linkInOut) != 1) return -1;
  SLWLinkHold hold;
  // The hold takes over the lock obtained above, so each return below releases it. All channels
  // are written under this one lock, and readers do not see a half-published selection between
  // them.
  hold.Adopt(linkInOut);
  const PresenterSourceList& sources = EditedSources();
  const PresenterOutputList& outputs = EditedOutputs();
  for (const LWDataSetChannel channel : channels) {
    int written = 1;
    switch (channel) {
      // The names cross over: the presenter's sources go out as output entries, its outputs as
      // device entries.
      case kChannelOutputEntries: {
        lw::SLWSessionOutputArray entries;
        entries.Init();
        for (const SLWPresenterSource& s : sources) {
          lw::SLWSessionOutputEntry* entry = entries.AddNew();
          if (entry == nullptr) return -1;
          // A raw copy: SLWPresenterSource must match the layout of the session entry and must not
          // be larger. A field added to one has to be added to the other.
          std::memcpy(static_cast<void*>(entry), &s, sizeof(s));
        }
        written = linkInOut->Write(channel, &entries);
        break;
      }
      case kChannelDeviceEntries: {
        lw::SLWSessionDeviceArray entries;
        entries.Init();
        for (const SLWPresenterOutput& o : outputs) {
          lw::SLWSessionDeviceEntry* entry = entries.AddNew();
          if (entry == nullptr) return -1;
          // The same layout rule ties SLWPresenterOutput to SLWSessionDeviceEntry.
          std::memcpy(static_cast<void*>(entry), &o, sizeof(o));
        }
        written = linkInOut->Write(channel, &entries);
        break;
      }
      case kChannelRenderParam:
        written = linkInOut->Write(channel, &correction);
        break;
      case kChannelStartParams:
        written = linkInOut->Write(channel, &startParams);
        break;
      case kChannelContentSource: {
        // -1 stands for no content source.
        const int32_t none = -1;
        written = linkInOut->Write(channel, &none);
        break;
      }
      default:
        // Channels without a case are written with a null value; kChannelPresenterItems takes this
        // way.
        written = linkInOut->Write(channel, nullptr);
        break;
    }
    // The first failure ends the call. Channels earlier in the list have been written by then, so
    // -1 does not mean that nothing changed.
    if (written != 1) return -1;
  }
  return 1;
}

int CLWSA_Presenter::PublishSelection(bool sources, bool outputs, bool withCorrection) {
  std::vector<LWDataSetChannel> channels;
  if (sources) channels.push_back(kChannelOutputEntries);
  if (outputs) channels.push_back(kChannelDeviceEntries);
  channels.push_back(kChannelStartParams);
  if (withCorrection) channels.push_back(kChannelRenderParam);
  // Above kStepEvaluate a run or its set-up is using the content source and the items, so an
  // edited selection is published without resetting them.
  if (LoadStep() <= kStepEvaluate) {
    channels.push_back(kChannelContentSource);
    channels.push_back(kChannelPresenterItems);
  }
  return WriteInOut(channels);
}

}  // namespace LWRunTimeEnvironement
