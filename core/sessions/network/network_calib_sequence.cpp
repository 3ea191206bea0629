#include "core/sessions/network/network_calib_sequence.h"

#include <algorithm>

#include "core/agents/data_set_hold.h"
#include "core/agents/session_progress.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/base/error_numbers.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr SLWNetStepEnd kError{kNetEndFatal, kNetStateErrorEnd, 23};
constexpr SLWNetStepEnd kLocalOutput{kNetEndFatal, kNetStateErrorEnd, 24};
constexpr SLWNetStepEnd kUserAbortLater{kNetEndResumeDisplays, kNetStateUserEnd, 22};

bool Within(int32_t step, int32_t first, int32_t last) { return step >= first && step <= last; }

// The steps whose failure the user may have caused at a later stage: an abort can be resumed.
bool AbortsResumably(int32_t step) {
  return Within(step, 49, 52) || Within(step, 55, 63) || Within(step, 65, 67) ||
         Within(step, 72, 73) || Within(step, 83, 84);
}

}  // namespace

SLWNetStepEnd NetStepFailureEnd(int32_t step, int outWord) {
  if (step == 0) return {kNetEndFatal, kNetStateErrorEnd, 2};
  if (step == 2 || step == 7) {
    // No core to add (the user chose none) ends as the user's abort does: the cores may be
    // chosen again.
    const bool userEnd = outWord == kNetOutUserAbort || (step == 2 && outWord == kErrNetNoCore);
    return userEnd ? SLWNetStepEnd{kNetEndRestart, kNetStateUserEnd, 18} : kError;
  }
  if (Within(step, 3, 6)) return {kNetEndRestart, kNetStateUserEnd, 11};
  if (step == 10 || step == 11) {
    return outWord == 7 ? SLWNetStepEnd{kNetEndFatal, kNetStateErrorEnd, 25} : kError;
  }
  // An aborted set selection is reported where it happened: the step stays.
  if (step == 14 && outWord == kNetOutUserAbort) return {14, kNetStateUserEnd, 17};
  if (Within(step, 35, 43)) return {kNetEndResumeDisplays, kNetStateErrorEnd, 23};
  // The progress window could not be made, or not let go before the preview.
  if (step == 44 || step == 81 || step == 70 || step == 71) return kLocalOutput;
  if (step == 47) {
    if (outWord == kNetOutMissing) return {kNetEndRestart, kNetStateUserEnd, 22};
    if (outWord == 5) return {kNetEndResumeDisplays, kNetStateUserEnd, 21};
    return kError;
  }
  if (step == 48) {
    if (outWord == 13) return {kNetEndResumeDisplays, kNetStateUserEnd, 20};
    if (outWord == 1) return {kNetEndResumeDisplays, kNetStateUserEnd, 19};
    if (outWord == kNetOutMissing) return {kNetEndRestart, kNetStateUserEnd, 22};
    return kError;
  }
  if (step == 64) {
    if (outWord == kNetOutUserAbort) return kUserAbortLater;
    if (outWord == kNetOutMissing) return {kNetEndRestart, kNetStateUserEnd, 22};
    return kError;
  }
  // A previous super compound that cannot be let go is not waited for; a correction preview
  // that does not start does not stop the run.
  if (step == 68) return {70, 0, 0};
  if (step == 75) return {76, 0, 0};
  if (step == 79 || step == 80) return outWord == kNetOutMissing ? kUserAbortLater : kError;
  if (AbortsResumably(step) && outWord == kNetOutUserAbort) return kUserAbortLater;
  return kError;
}

SLWNetStepEnd NetAnswerEnd(int32_t endStep, int32_t code) {
  return {endStep, endStep == kNetEndFatal ? kNetStateErrorEnd : kNetStateUserEnd, code};
}

SLWNetStepEnd NetIndexAnswerEnd(int err) {
  if (err == kErrNetDataMalformed) return {kNetEndResumeDisplays, kNetStateUserEnd, 13};
  if (err == kErrNetDataMemory) return kError;
  return kNetAnswerRefused;
}

int32_t NetStepAfterEndReport(int32_t endStep) {
  if (endStep == kNetEndResumeDisplays) return 10;
  if (endStep == kNetEndRestart) return 1;
  return -1;
}

int32_t NetStepAfterBack(int32_t step) {
  if (step == 0) return 0;
  if (step == 15) return 13;
  if (step == kNetEndResumeDisplays) return 10;
  if (step == kNetEndFatal) return -1;
  return 1;
}

int32_t NetStepAgentBack(int32_t step, bool coreLeft) {
  switch (step) {
    case 13:
      return 1;
    case 25:
    case 35:
      return 10;
    case 26:
      return 25;
    case 41:
      return 35;
    case 16:
    case 47:
    case 75:
      return coreLeft ? 15 : 10;
    default:
      return -1;
  }
}

int32_t NetBackCore(const std::vector<bool>& takesPart, size_t index, bool fromLast) {
  size_t at = fromLast ? takesPart.size() : std::min(index, takesPart.size());
  while (at > 0) {
    if (takesPart[--at]) return static_cast<int32_t>(at);
  }
  return -1;
}

bool NetAnswerExpected(int32_t code, int32_t step) {
  auto among = [step](std::initializer_list<int32_t> steps) {
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  };
  switch (code) {
    case 0:
      return step == 2;
    case 2:
    case 18:
    case 23:
      return true;
    case 6:
      return step == 86;
    case 9:
      return step == 83;
    case 12:
      return Within(step, 2, 90);
    case 13:
      return among({22, 39, 49, 50, 53, 56, 60, 61});
    case 14:
      return among({28, 31, 32, 37, 42, 51, 57, 62, 65, 69, 79});
    case 15:
      return step == 16;
    case 21:
      return step == 3 || step == 4;
    case 22:
      return step == 5;
    default:
      return false;
  }
}

int32_t NetAnswerAbortCode(int32_t code, int32_t step) {
  if (!NetAnswerExpected(code, step)) return 0;
  switch (code) {
    case 0:
      return 9;  // the core refused the connection
    case 2:
      return 14;
    case 15:
    case 18:
      return 0;
    case 23:
      return step == 30 ? 11 : 0;
    default:
      return 11;
  }
}

int32_t NetStageProgress(size_t index, size_t count, int32_t span, int32_t base) {
  if (count == 0) return base;
  return static_cast<int32_t>((index + 1) * static_cast<size_t>(span) / count) + base;
}

int32_t NetProgressStages(bool usesDisplayPoses, size_t cores, size_t displayNodes) {
  if (usesDisplayPoses) return static_cast<int32_t>(displayNodes + 2);
  return static_cast<int32_t>(cores + displayNodes * 2 + 3);
}

SLWNetRoad NetRoadAfterCollect(bool usesDisplayPoses, uint32_t netFlags, int32_t netWord15) {
  if (usesDisplayPoses) return {49, "create display pose files"};
  if ((netFlags & kNetFlagBlendBoundaries) == 0 || netWord15 == 0) {
    return {53, "get projector boundaries"};
  }
  return {64, "create super compound"};
}

bool NetResultAnswerStep(int32_t step) {
  return step == 45 || step == 65 || step == 67 || step == 69 || step == 70 || step == 86;
}

bool NetLoopNext(size_t* index, size_t count) {
  if (++*index < count) return true;
  *index = 0;
  return false;
}

// --- the results collected and distributed (steps 44-87) -----------------------------------------
// Of the work of these steps this run has the progress window on this PC's outputs, its pictures
// and the progress; the display nodes and received sets of the collection are none here.

namespace {

// A run the user follows through the correction preview of its result.
bool ShowsPreview(int32_t runFlags) {
  return (runFlags & (kRunInteractive | kRunManualFine)) != 0 &&
         (runFlags & kNetRunSkipsPreview) == 0;
}

}  // namespace

int CLWSA_NetCalib::RunExternalRoadStep(int32_t step, int* error) {
  switch (step) {
    case 21:
      if (CollectRemoteDisplays(error) != 1) return -1;
      qCoreIndex = 0;
      for (SLWNetCalibCoreNode& node : remoteCores) node.vRemoteIndices.clear();
      return 1;
    case 22:
    case 23:
    case 24:
      return RunExternParamStep(step, error);
    case 25:
      qPartIndex = 0;
      for (SLWNetCalibCoreNode& node : remoteCores) node.vRemoteIndices.clear();
      return StartMultiCalibSel(kNetRoleCorrection, error);
    case 26:
      if (PublishDisplayParamList(error) != 1) {
        // The list not offered: the run may go on from the display choice.
        bParamListUnpublished = 1;
        return -1;
      }
      qCoreIndex = 0;
      return StartExternDispParamSel(error);
    case 27:
      if (PackOutputDeviceList(error) != 1) return -1;
      qCoreIndex = 0;
      qPartIndex = 0;
      return 1;
    case kExternCompoundStep:
    case 29:
    case kExternDevicesStep:
    case 31:
    case 32:
    case 33:
    case 34:
      return RunExternSendStep(step, error);
    default:
      return 1;
  }
}

bool CLWSA_NetCalib::UsesDisplayPoses() const {
  const bool fromModel = (geoParam.fFlags & kNetGeoOptionsValid) != 0 &&
                         (geoParam.fields[kNetGeoFieldOptions] & kNetGeoDisplayPoses) != 0;
  return fromModel || ((geoParam.fFlags & kNetGeoTypeValid) != 0 && geoParam.CalibType() == 9);
}

int32_t CLWSA_NetCalib::CoresInUse() const {
  return static_cast<int32_t>(std::count_if(
      remoteCores.begin(), remoteCores.end(),
      [](const SLWNetCalibCoreNode& node) { return node.bConnected != 0 && !node.vDisplays.empty(); }));
}

int CLWSA_NetCalib::RunResultStep(int32_t step, int* error) {
  // The roads after the collection (the display pose files, or the blend across cores) and the
  // correction preview of the result, each over its range of steps.
  using Road = int (CLWSA_NetCalib::*)(int32_t, int*);
  static constexpr struct {
    int32_t first;
    int32_t last;
    Road run;
  } kRoads[] = {
      {49, 52, &CLWSA_NetCalib::RunPoseRoadStep},
      {53, 63, &CLWSA_NetCalib::RunBlendRoadStep},
      {72, 80, &CLWSA_NetCalib::RunPreviewStep},
  };
  for (const auto& road : kRoads) {
    if (Within(step, road.first, road.last)) return (this->*road.run)(step, error);
  }
  switch (step) {
    case kCollectStep: {
      SetProgressRowForStep(kCollectStep);
      WriteGuiMode(kNetGuiOutput);
      int err = 0;
      const int made = CreateLocalOutput(&err);
      // A PC without an output display of its own runs without the progress window.
      if (made < 0 && err == kErrNoLocalDisplay) return 1;
      if (made < 0 && error != nullptr) *error = err;
      return made;
    }
    case 45: {
      if (qPending > 0) return 0;
      // Entered from the progress window, not from the loop: the collection starts afresh.
      if (previousStep != 46) {
        qCoreIndex = 0;
        AdvanceProgress(25, 25);
        ClearCompounds(&workingSet, &receivedSets);
        qPartIndex = 0;
        WriteGuiMode(kNetGuiChoosing);
        SetProgressRowForStep(45);
      }
      int err = 0;
      const int asked = RequestCoreData(45, previousStep, &err);
      if (asked == 1) iJumpStep = 47;  // no core left to ask
      if (asked == 0) AwaitAnswerOf(&remoteCores[qCoreIndex], kNetRequestListCompounds);
      if (asked < 0 && error != nullptr) *error = err;
      return asked;
    }
    case 46:
      if (NetLoopNext(&qCoreIndex, remoteCores.size())) iJumpStep = 45;
      return 1;
    case 47:
      if (!vProgressImages.empty()) BlankDisplayOutputs();
      return SelectCoreCalibration(0, error);
    case 48: {
      WriteGuiMode(kNetGuiOutput);
      if (CollectCompoundDisplays(error) != 1) return -1;
      qCoreIndex = 0;
      WriteGuiMode(kNetGuiDataProcessing);
      NextProgressRow();
      lw::SLWNetCalibParam param;
      {
        SLWDataSetHold hold(pOwnDs, false, this, timeout);
        if (hold.IsHeld()) pOwnDs->ReadLocked(this, kChannelNetCalibParam, &param);
      }
      const SLWNetRoad road = NetRoadAfterCollect(UsesDisplayPoses(), param.block.fValid,
                                                  lw::NetCalibValue(param.block, 9));
      ShowProgressImages(road.text, UsesDisplayPoses(),
                         static_cast<int32_t>(workingSet.vCompounds.size()));
      iJumpStep = road.step;
      return 1;
    }
    case 64:
      bStampListsAsked = 0;
      if (BuildSuperCompound(error) != 1) return -1;
      SetTaskState(kTaskStateSuperCompound, 0);
      NextProgressRow();
      qCoreIndex = 0;
      return 1;
    case 65: {
      if (qPending > 0) return 0;
      WriteGuiMode(kNetGuiDataProcessing);
      // One stage for every core the result goes to after the first.
      if (qCoreIndex > 0 && !vProgressImages.empty()) AdvanceProgressImages(nullptr);
      int err = 0;
      const int sent = SendSuperCompound(&err);
      if (sent == 1) iJumpStep = 67;  // no core left
      if (sent < 0 && error != nullptr) *error = err;
      return sent;
    }
    case 66:
      if (NetLoopNext(&qCoreIndex, remoteCores.size())) iJumpStep = 65;
      return 1;
    case 67:
      return MatchStampedCompounds(error);
    case 68:
      return ReleasePreviousSuperCompound(error);
    case 69:
      return WaitPreviousStampGone(error);
    case 70: {
      if (qPending > 0) return 0;
      if (previousStep != 71) qCoreIndex = 0;
      int err = 0;
      const int asked = RefreshCoreCompounds(&err);
      if (asked == 1) qCoreIndex = remoteCores.size();  // no core left: the loop ends
      if (asked < 0 && error != nullptr) *error = err;
      return asked;
    }
    case 71:
      if (NetLoopNext(&qCoreIndex, remoteCores.size())) {
        iJumpStep = 70;
        return 1;
      }
      if (!ShowsPreview(netState.fRunFlags) || UsesDisplayPoses()) {
        if (!vProgressImages.empty()) AdvanceProgressImages(kNetTextSavingRemote);
        iJumpStep = kSaveStep;
        return 1;
      }
      // The preview shows on the outputs: the pictures wait for the outputs after it.
      if (ReleaseDisplayAgents(true) != 1) return StepFailure(error, kErrNetOutputNotLet);
      return 1;
    case kOutputAgainStep: {
      WriteGuiMode(kNetGuiOutput);
      int err = 0;
      const int made = CreateLocalOutput(&err);
      if (made < 0 && err == kErrNoLocalDisplay) return 1;
      if (made < 0 && error != nullptr) *error = err;
      return made;
    }
    case 82:
      ShowProgressImages(kNetTextSavingRemote, UsesDisplayPoses(), 0);
      return 1;
    default:
      return 1;
  }
}

int CLWSA_NetCalib::OnStepBack(CLWAgent* sender, int* error) {
  if (sender == nullptr) return StepFailure(error, kErrSessionChildFailed);
  const int32_t exitCode = sender->exitCode;
  if (error != nullptr) *error = exitCode;
  // A run the front end follows without its dialogs becomes interactive: the user went back.
  if ((netState.fRunFlags & kRunFrontend) != 0 &&
      (netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) {
    netState.fRunFlags |= kRunInteractive;
    WriteNetState();
  }
  const int32_t step = LoadStep();
  if (exitCode != kErrStepBack) return OnStepAgentFailed(exitCode, error);
  // The preview given up: the cores let its super compound go, the run that follows starts anew
  // over the displays chosen for it (the cores that take part are those that chose some).
  if (step == 75) {
    LetPreviewGo();
    RestampRunStart();
  }
  std::vector<bool> takesPart;
  for (const SLWNetCalibCoreNode& node : remoteCores) {
    takesPart.push_back(node.bConnected != 0 && !node.selected.empty());
  }
  const int32_t coreBack = NetBackCore(takesPart, qCoreIndex, step != 16);
  const int32_t back = NetStepAgentBack(step, coreBack >= 0);
  if (back < 0) return OnStepAgentFailed(exitCode, error);
  if (back == 15) qCoreIndex = static_cast<size_t>(coreBack);
  if (error != nullptr) *error = 0;
  return RunFrom(back, error);
}

void CLWSA_NetCalib::RestampRunStart() {
  lwos::GetLocalTime(&startTime);
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  lw::SLWNetCalibParam param;
  if (!hold.IsHeld() || pOwnDs->ReadLocked(this, kChannelNetCalibParam, &param) != 1) return;
  SetNetParamStartTime(&param.block, startTime);
  hold.Unlock(pOwnDs->WriteLocked(this, kChannelNetCalibParam, &param) == 1);
}

void CLWSA_NetCalib::AdvanceProgress(int32_t step, int32_t limit) {
  AdvanceSessionProgress(this, linkOwnDs, sessionInfo, kNetCalibProgress, step, limit);
}

void CLWSA_NetCalib::ResetProgress() {
  ResetSessionProgress(this, linkOwnDs, sessionInfo, kNetCalibProgress);
}

}  // namespace LWRunTimeEnvironement
