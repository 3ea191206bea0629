// Before a core calibrates, the network calibration asks it for the compounds it holds now (an
// earlier run may have left some) and lets the user choose which of them stand for its displays.
// While the user chooses, what the choice asks of the core for the user (its calibration files,
// its compounds again) is answered to the session, which offers it to the choice.
#include <algorithm>
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/network_core_calib_sets.h"
#include "core/sessions/network/network_remote_commands.h"
#include "core/sessions/network/network_step_agents.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kAskStep = 15;
constexpr int32_t kCoreChoiceStep = 16;
constexpr int32_t kResultsAskStep = 45;
// One compound record of a core's list.
constexpr size_t kCompoundRecordSize = sizeof(lw::SLWCalibCompound);
// A compound list of a core not in the run.
constexpr int kErrNoSuchCore = 22;

}  // namespace

int CLWSA_NetCalib::RunCoreDataStep(int32_t step, int* error) {
  int err = 0;
  int result = 1;
  if (step == kAskStep) {
    if (qPending > 0) return 0;
    SetTaskState(kTaskStateRunning, static_cast<int32_t>(qCoreIndex));
    // 1: no core is left to ask; the choice then finds none either and the runs end.
    result = RequestCoreData(step, previousStep, &err);
    if (result == 1) err = 0;
    if (result == 0) AwaitAnswerOf(&remoteCores[qCoreIndex], kNetRequestListCompounds);
  } else {
    NextProgressRow();
    // Without the user nothing is offered: the choice made before the run (a task's, or the one
    // the front end left) stays what the core's check reads.
    if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) return 1;
    result = SelectCoreCalibration(&err);
    if (result == 0) SetTaskState(kTaskStateWaitingForUser, static_cast<int32_t>(qCoreIndex));
    if (result == 1) err = 0;
  }
  if (error != nullptr) *error = err;
  return result;
}

void CLWSA_NetCalib::KeepCompounds(SLWNetCalibCoreNode* node, const lw::SLWNetCtrlRequest& answer) {
  const auto size = static_cast<size_t>(std::max(answer.payload.count, 0));
  node->qCompounds = static_cast<int32_t>(size / kCompoundRecordSize);
  node->compounds.assign(answer.payload.data,
                         answer.payload.data + size_t(node->qCompounds) * kCompoundRecordSize);
}

void CLWSA_NetCalib::KeepCoreCompounds(SLWNetCalibCoreNode* node,
                                       const lw::SLWNetCtrlRequest& answer) {
  KeepCompounds(node, answer);
  const int32_t step = LoadStep();
  // Before the core's runs (what they calibrate together) and for the results.
  if (step != kAskStep && step != kCoreChoiceStep && step != kResultsAskStep) return;
  int32_t err = 0;
  if (RebuildCoreCalibSets(node, &err) != 1 && iSetsError == 0) iSetsError = err;
}

void CLWSA_NetCalib::KeepUnaskedCompounds(const lw::SLWNetCtrlRequest& answer) {
  SLWNetCalibCoreNode* node = CoreOf(&remoteCores, answer);
  if (node != nullptr && answer.error == 0) KeepCompounds(node, answer);
}

int CLWSA_NetCalib::OnCalibSetsLost(int32_t step, int* error) {
  if (error != nullptr) *error = iSetsError;
  iSetsError = 0;
  return OnActionFailed(step, error);
}

int CLWSA_NetCalib::OfferCoreFiles(const SLWNetCalibCoreNode& node,
                                   const lw::SLWNetCtrlRequest& answer) {
  lw::SLWUMA_GUICtrlData member;
  if (MakeCoreSetFileList(node.name, answer.payload.data,
                          static_cast<uint32_t>(std::max(answer.payload.count, 0)), &member) != 1) {
    return 0;
  }
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  const bool written =
      hold.IsHeld() && pOwnDs->WriteLocked(this, kChannelNetCtrlData, &member) == 1;
  member.Free();
  if (written) hold.Unlock(true);
  return written ? 1 : 0;
}

int CLWSA_NetCalib::OfferCoreCompounds(const SLWNetCalibCoreNode& node) {
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  lw::SLWUMA_GUICtrlData* offered = nullptr;
  int err = 0;
  if (!hold.IsHeld() ||
      pOwnDs->ReadLocked(this, kChannelNetMemberCtrlDataAddress, &offered) != 1 ||
      DescribeCompounds(node.name, &node.compounds, kCompoundKindWord, offered, &err) != 1) {
    return 0;
  }
  hold.Unlock(true);
  return 1;
}

bool CLWSA_NetCalib::TakeCoreChoiceAnswer(const lw::SLWNetCtrlRequest& answer) {
  const bool files = answer.command == kNetCtrlListExchangeFiles;
  const bool loaded = answer.command == kNetCtrlLoadExchangeFile;
  if (LoadStep() != kCoreChoiceStep ||
      (!files && !loaded && answer.command != kNetCtrlListCompounds)) {
    return false;
  }
  const std::string name(answer.remoteCore, strnlen(answer.remoteCore, sizeof answer.remoteCore));
  SLWNetCalibCoreNode* node = CoreOf(&remoteCores, answer);
  // An answer a step of the run waits for is that step's.
  if (node != nullptr && node->bPending != 0 && node->pendingCommand == answer.command) {
    return false;
  }
  const auto refuse = [&](int code) {
    if (iCoreError == 0) {
      iCoreError = code;
      strFailedCore = name;
    }
    return true;
  };
  if (loaded) {
    // A file the core loaded for the user may hold compounds to choose: the core is asked for
    // its compounds again, whose answer offers them. A load that failed changes nothing.
    if (answer.error == 0 && node != nullptr && node->bConnected != 0) {
      SendRemoteRequest(kNetCtrlListCompounds, name.c_str(), 1, 0, nullptr);
    }
    return true;
  }
  if (files) {
    // A file list the core could not give leaves the choice as it was.
    if (answer.error == 0 && node != nullptr) OfferCoreFiles(*node, answer);
    return true;
  }
  if (answer.error != 0) return refuse(answer.error);
  if (node == nullptr) return refuse(kErrNoSuchCore);
  KeepCoreCompounds(node, answer);
  // What the core holds now is offered anew; the user goes on choosing.
  OfferCoreCompounds(*node);
  return true;
}

int CLWSA_NetCalib::OnCoreChoiceAnswer(int* error) {
  if (iCoreError == 0) return 1;
  if (error != nullptr) *error = iCoreError;
  return EndRun(iCoreError == kErrNoSuchCore ? kNetAnswerNoCore : kNetAnswerRefused, LoadStep(),
                error);
}

}  // namespace LWRunTimeEnvironement
