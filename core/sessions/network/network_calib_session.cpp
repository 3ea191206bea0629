#include "core/sessions/network/network_calib_session.h"
#include "core/sessions/network/compound/network_compound_stamps.h"
#include "core/sessions/network/network_calib_answers.h"
#include "core/sessions/network/network_calib_saving.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_core_resources.h"
#include "core/sessions/network/network_extern_params.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/progress_log_data_set.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/startup/display_content.h"
#include "core/export/task/remote_export_steps.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

const SLWSessionIdentity kNetIdentity{CLWSAP_NetCalib::kType, CLWSA_NetCalib::kAgentType, 9,
                                      "GUICTRLSTD_NC", "GUICTRL_NC", 8};

// Commands of the controller the frame uses.
constexpr int32_t kConnect = 0;
constexpr int32_t kDisconnect = 1;
constexpr int32_t kListCompounds = 12;
constexpr const char* kProgressLogSuffix = "_PROGRESSLOG";
// The network controller's own data set: the remote cores it knows and whether it is linked.
constexpr const char* kControllerName = "SA_NetworkController";
// The remote-core selection: its instance name and its role.
constexpr const char* kRemoteCoreSelName = "PA_REMOTECORESEL_NC";
constexpr int32_t kRoleChooseCores = 1;

}  // namespace

int32_t MapStepToProgressRow(int32_t step, int32_t logKind) {
  if (logKind != 2 && logKind != 3) return -1;
  if (step <= 1) return 0;
  if (step <= 9) return 1;
  if (step <= 17) return 2;
  switch (step) {
    case 35:
      return logKind == 3 ? 4 : -1;
    case 44:
      return 6;
    case 45:
      return 7;
    case 87:
      return 11;
    default:
      return -1;
  }
}

CLWSA_NetCalib::CLWSA_NetCalib() : CLWSessionAgent(kNetIdentity) {}

CLWSA_NetCalib::~CLWSA_NetCalib() {
  coreWatch.Stop();
  ClearCompounds(&workingSet, &receivedSets);
  chosenCompounds.Free();
  lw::SLWCalibData::Clear(&extCompound);
  lw::SLWCalibData::Clear(&superCompound);
  PlaceLocalOutput();
}

CLWAgent* CLWSA_NetCalib::Make() {
  return new (std::nothrow) CLWSA_NetCalib;
}

CLWDataSet* CLWSA_NetCalib::MakeOwnDataSet() {
  return new (std::nothrow) CLWDS_NetCalib;
}

// Whether the current process-interface task carries the network calibration's member.
bool CLWSA_NetCalib::TaskHasNetMember() {
  if (core == nullptr) return false;
  std::vector<int32_t> types;
  int32_t task = 0;
  int err = 0;
  if (core->processInterface.ListMemberTypes(&types, &task, &err, timeout) != 1) return false;
  return std::find(types.begin(), types.end(), lw::kIpcMemberOutputRequest) != types.end();
}

int CLWSA_NetCalib::OnCreate(CLWParam* param) {
  const auto* start = dynamic_cast<const CLWSessionCreateParam*>(param);
  if (start != nullptr && start->tStartMode == kStartModeProcessInterface && core != nullptr &&
      !TaskHasNetMember()) {
    // A task without the network calibration's member is finished at once.
    int32_t task = 0;
    int err = 0;
    core->processInterface.GetCurrentTask(&task, &err, timeout);
    core->processInterface.FinishTask(task, kErrNetNoTaskMember, timeout);
    param->error = kErrNetNoTaskMember;
    return -1;
  }
  if (CLWSessionAgent::OnCreate(param) != 1) return -1;
  char logName[sizeof name + 16];
  std::snprintf(logName, sizeof logName, "%s%s", name, kProgressLogSuffix);
  if (CreateLinkedDataSet(new (std::nothrow) CLWDS_BehaviourProgressLog, logName, param,
                          &dsProgressLog, &linkProgressLog) != 1) {
    return -1;
  }
  dsNetworkConfig = nullptr;
  if (core != nullptr) {
    core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &dsNetworkConfig, timeout,
                                     nullptr);
  }
  if (dsNetworkConfig == nullptr) {
    param->error = lw::kErrDataSetBusy;
    return -1;
  }
  const auto* words = static_cast<const CLWSessionCreateParam*>(param);
  netState = SLWNetCalibState{entityId, 9, words->tStartMode, 3, (fRunFlags & 0x1E) | 1, 0};
  geoParam.SetCreationDefaults();
  tProgressLog = 2;
  return 1;
}

int CLWSA_NetCalib::OnDeactivate(int* error) {
  coreWatch.Stop();
  ReleaseRemoteCores();
  const int result = CLWSessionAgent::OnDeactivate(error);
  FinishProcessTask();
  // Also after a failure: the front end learns how the run ended.
  PostProgressNotice(5, exitCode);
  return result;
}


// --- reporting -----------------------------------------------------------------------------------

int CLWSA_NetCalib::WriteGuiMode(int32_t mode) {
  return WriteEndReport(kNetStateGuiMode, mode);
}

int CLWSA_NetCalib::WriteEndReport(int32_t kind, int32_t value) {
  if ((netState.fRunFlags & kRunFrontend) == 0) return 0;
  const SLWCommandPair pair{value, kind};
  return WriteOwn(kChannelCommandKind, &pair) == 1 ? 1 : 0;
}

int CLWSA_NetCalib::WriteNetState() {
  return WriteOwn(kChannelSessionStart, &netState) == 1 ? 1 : 0;
}

// --- remote-core requests ------------------------------------------------------------------------

int CLWSA_NetCalib::SendRemoteRequest(int32_t code, const char* coreName, int32_t answer,
                                      uint32_t size, const void* payload) {
  // A queue that another agent holds is not waited for: the request is dropped at once. The
  // controller that owns the queue holds it only for a moment to take a request off it or to
  // answer one: that hold is waited for (bounded by the session's time-out), so that requests
  // sent back to back are not lost while it serves the one before.
  if (dsNetworkConfig == nullptr || !dsNetworkConfig->IsStarted()) return 0;
  const CLWAgent* writer = dsNetworkConfig->pWriter.load();
  if (writer != nullptr && writer != this && writer != dsNetworkConfig->pOwner) return 0;
  return QueueNetCtrlRequest(dsNetworkConfig, this, code, answer, coreName, payload,
                             payload != nullptr ? size : 0, timeout);
}

int CLWSA_NetCalib::SendDisplayContentRequest() {
  int sent = 0;
  // Before the run reaches the cores, and while their displays show the adjustment across them
  // or the preview of the result, are their presenters asked what they show; a run elsewhere
  // shows its own progress.
  const int32_t step = LoadStep();
  if (step == 0 || step == 41 || step == 75) {
    uint8_t block[kDeviceParamBlockSize] = {};
    const int32_t kind = kDeviceParamContent;
    std::memcpy(block, &kind, sizeof kind);
    for (auto& node : remoteCores) {
      if (node.bConnected == 0 || node.vDisplays.empty() || node.idPresenter < 0) continue;
      std::memcpy(block + kDeviceParamAgentAt, &node.idPresenter, sizeof node.idPresenter);
      node.bContentSent =
          SendRemoteRequest(kNetCtrlDeviceFiles, node.name.c_str(), 1, sizeof block, block) == 1 ? 1 : 0;
      sent = sent != 0 || node.bContentSent != 0 ? 1 : 0;
    }
  }
  // The front end hears of the session's (empty) content either way.
  if (core != nullptr) {
    lw::SLWContentNotifyTarget target;
    target.enabled = 1;
    target.mode = 1;
    core->frontend.SetDisplayContentSource(entityId, nullptr, &target, timeout);
    core->frontend.AddDisplayContentInfo(entityId, 1, nullptr, 0, timeout);
  }
  return sent;
}

int CLWSA_NetCalib::SendToAllCores(int32_t code, int* error) {
  qPending = 0;
  iCoreError = 0;
  strFailedCore.clear();
  for (auto& node : remoteCores) {
    node.bPending = 0;
    if (code != kConnect && node.bConnected == 0) continue;
    if (SendRemoteRequest(code, node.name.c_str(), 1, 0, nullptr) != 1) {
      if (qPending == 0) return StepFailure(error, kErrNetNotWritten);
      // The requests already handed over are answered first: the run fails with their answers.
      iCoreError = kErrNetNotWritten;
      strFailedCore = node.name;
      return 0;
    }
    NotePending(&node, code);
  }
  return qPending > 0 ? 0 : StepFailure(error, kErrNetNoCore);
}

int CLWSA_NetCalib::TakeAnswer(lw::SLWNetCtrlRequest** answer) {
  *answer = nullptr;
  SLWDataSetHold hold(dsNetworkConfig, true, this, timeout);
  if (!hold.IsHeld()) return 0;
  const int taken = dsNetworkConfig->ReadLocked(this, kChannelNetReply, answer);
  hold.Unlock(false);
  return taken == 1 && *answer != nullptr ? 1 : 0;
}

int CLWSA_NetCalib::ApplyDeviceAnswer(const std::string& coreName, const uint8_t* payload,
                                      uint32_t size, int32_t result, int* error) {
  auto fail = [error](int code, int value) {
    if (error != nullptr) *error = code;
    return value;
  };
  if (coreName.empty()) return fail(1, 0);
  SLWDeviceAnswer read;
  const int readable = ReadDeviceAnswer(payload, size, result, &read);
  if (readable == 0) return fail(1, 0);
  if (readable < 0) return fail(5, -1);
  if (read.kind == kDeviceParamDeviceList) return ApplyCoreDeviceList(coreName, read, error);
  if (read.kind != kDeviceParamContent) return fail(0, 1);
  SLWNetCalibCoreNode* node = CoreNamed(&remoteCores, coreName);
  if (node == nullptr) return fail(21, -1);
  if (node->bContentSent == 0) return fail(1, 0);
  node->bContentSent = 0;
  if (read.agent == node->idPresenter && core != nullptr) {
    const bool lastWaited = std::none_of(remoteCores.begin(), remoteCores.end(),
                                         [](const SLWNetCalibCoreNode& n) { return n.bContentSent != 0; });
    core->frontend.AddDisplayContentInfo(entityId, lastWaited ? 1 : 0, read.entries,
                                         read.count * lw::kDisplayContentRecordSize, timeout);
  }
  return fail(0, 1);
}

bool CLWSA_NetCalib::ApplyAnswer(const lw::SLWNetCtrlRequest& answer) {
  TakeCoreResourceAnswer(&remoteCores, answer, nullptr);
  TakeFrontendAnswer(&remoteCores, answer, nullptr);
  // At step 30 the answer to the output devices sent is the step's.
  if (answer.command == kNetCtrlDeviceFiles &&
      (LoadStep() != kExternDevicesStep || IsDisplayContentAnswer(answer))) {
    // The content answers are not counted among the step's outstanding answers.
    int ignored = 0;
    ApplyDeviceAnswer(answer.remoteCore, answer.payload.data,
                      static_cast<uint32_t>(std::max(answer.payload.count, 0)), answer.error,
                      &ignored);
    return false;
  }
  if (TakeCoreChoiceAnswer(answer)) return iCoreError != 0 || iSetsError != 0;
  for (auto& node : remoteCores) {
    // Only the answer to the request the core was sent: another of the session's requests to
    // the same core (a step's message) does not stand for it.
    if (node.bPending == 0 || node.name != answer.remoteCore ||
        answer.command != node.pendingCommand) {
      continue;
    }
    node.bPending = 0;
    --qPending;
    // A present request is done once answered.
    if ((answer.command == kSaveSetCommand && node.bSaveWatched == 0) || answer.error != 0 ||
        answer.command == kPresentWarpFilesCommand) {
      node.bSaving = 0;
    }
    if (answer.error != 0) {
      if (iCoreError == 0) {
        iCoreError = answer.error;
        strFailedCore = node.name;
      }
      if (answer.command == kConnect) node.bConnected = 0;
      return true;
    }
    if (answer.command == kNetCtrlReadCalibItem && LoadStep() == kExternParamStep) {
      // A mask that cannot be kept leaves its display without: the next display is asked.
      TakeExternParamAnswer(answer);
      return true;
    }
    if (TakeManualRoadAnswer(answer)) return true;
    if (answer.command == kNetCtrlChangeCompounds && LoadStep() == kExternCompoundStep) {
      TakeExternCompoundAnswer(answer);
      return true;
    }
    if (answer.command == kNetCtrlReadCalibItem && TakeRoadAnswer(answer)) return true;
    if (answer.command == kConnect) node.bConnected = 1;
    if (answer.command == kNetCtrlReadInteraction) {
      lw::SLWUMA_GUICtrlData block;
      const int read = ReadDisplayListAnswer(answer.payload.data,
                                             static_cast<uint32_t>(std::max(answer.payload.count, 0)),
                                             &block);
      node.displayList.clear();
      if (read == 1 && block.workBuffer != nullptr) {
        const uint32_t count = block.workSize / sizeof(lw::SLWRemoteDisplayEntry);
        node.displayList.resize(count);
        std::memcpy(static_cast<void*>(node.displayList.data()), block.workBuffer,
                    count * sizeof(lw::SLWRemoteDisplayEntry));
      }
      block.Free();
      // An answer that holds no display list of the core's is a display list of none.
      node.bListAnswered = 1;
    }
    if (answer.command == kListCompounds) KeepCoreCompounds(&node, answer);
    return true;
  }
  // Compounds nobody asked for at this step are the core's all the same.
  if (answer.command == kListCompounds) KeepUnaskedCompounds(answer);
  return false;
}

int CLWSA_NetCalib::OnConfirmAnswer(int* error) {
  // The lists as the presenters now hold them are shown; one that changed again while it was
  // read is read once more before the choice is looked at. A list that could not be read is let
  // be: its next change reads it again.
  iCoreError = 0;
  strFailedCore.clear();
  if (PublishDisplayList(error) != 1) return OnActionFailed(kConfirmStep, error);
  for (auto& node : remoteCores) {
    if (node.bListStale != 0) RereadDisplayList(&node);
  }
  return qPending > 0 ? 1 : RunStepMachine(error);
}

int CLWSA_NetCalib::OnControllerAnswer(int* error) {
  lw::SLWNetCtrlRequest* answer = nullptr;
  bool awaited = false;
  while (TakeAnswer(&answer) == 1) {
    awaited = ApplyAnswer(*answer) || awaited;
    answer->Release();
    delete answer;
    answer = nullptr;
  }
  // Answers nobody waits for (a state told to a presenter, what the cores show) move no step.
  if (!awaited || qPending > 0) return 1;
  if (bCoresAsked != 0) return OnWaitedCoresAnswer(error);
  const int32_t step = LoadStep();
  if (iSetsError != 0) return OnCalibSetsLost(step, error);
  if (step == kRunStep || step == kRunWaitStep) return OnRunAnswer(error);
  if (step == kExternParamStep) {
    // A core that refuses a display's parameters aborts the run: the cores may be chosen again.
    if (iCoreError != 0) {
      if (error != nullptr) *error = iCoreError;
      return EndRun(kNetAnswerRefused, step, error);
    }
    NextStep();
    return RunStepMachine(error);
  }
  if (step == kRegisterStep || step == kDisplayStep || step == kChosenStep) {
    if (iCoreError == 0) return RunStepMachine(error);
    if (error != nullptr) *error = iCoreError;
    // A registration a core refused (not one never handed over): the cores may be chosen again.
    if (step == kRegisterStep && iCoreError != kErrNetNotWritten) {
      return EndRun(kNetRegisterRefused, step, error);
    }
    return OnActionFailed(step, error);
  }
  if (step == kSaveStep) {
    // The core's answer to its save: a refusal ends the run (the cores may be chosen again);
    // otherwise the loop goes on with the next core.
    if (iCoreError == 0) {
      NextStep();
      return RunStepMachine(error);
    }
    if (iAnswerEndStep < 0) NoteAnswerEnd(kNetAnswerRefused);
    return EndSaveStep(error);
  }
  // A saving core's answer to whether it still answers.
  if (step == kSaveLoopStep) {
    return iCoreError == 0 && CountSavingCores() > 0 ? AwaitSaveReports(error)
                                                      : EndSaveStep(error);
  }
  if (step == kConfirmStep) return OnConfirmAnswer(error);
  if (step == kChoiceStep) {
    // A display list that could not be read again is let be: the choice goes on over the
    // displays offered before.
    const bool refused = iCoreError != 0;
    iCoreError = 0;
    strFailedCore.clear();
    if (refused || PublishDisplayList(error) == 1) return 1;
    return OnActionFailed(step, error);
  }
  if (step > kNetManualRoadStep && step < kCollectStep) return OnManualRoadAnswer(error);
  if (step >= kExternCompoundStep && step <= 32) return OnExternRoadAnswer(error);
  if (step == 15 || (step >= 49 && step <= 63)) return OnRoadAnswer(error);
  if (step == 16) return OnCoreChoiceAnswer(error);
  if (step >= 72 && step <= 80) return OnPreviewAnswer(step, error);
  if (NetResultAnswerStep(step)) return OnResultAnswer(step, error);
  // A late answer of an exchange given up.
  if (step != kConnectStep && step != kCompoundsStep) return 1;
  if (iCoreError != 0) {
    ReleaseRemoteCores();
    if (error != nullptr) *error = iCoreError;
    // A connection a core refused (not one never handed over): the cores may be chosen again.
    if (step == kConnectStep && iCoreError != kErrNetNotWritten) {
      return EndRun(kNetConnectRefused, step, error);
    }
    return OnActionFailed(step, error);
  }
  NextStep();
  return RunStepMachine(error);
}

// The core's answer to a run's request: a refusal ends the run; a run whose session already
// ended goes on with the next.
int CLWSA_NetCalib::OnRunAnswer(int* error) {
  if (iCoreError != 0) {
    if (error != nullptr) *error = iCoreError;
    return OnActionFailed(LoadStep(), error);
  }
  const bool running = qCoreIndex < remoteCores.size() && remoteCores[qCoreIndex].bRunActive != 0;
  if (!running) return RunFrom(kCoreDoneStep, error);
  NoteRunBegun();
  return AwaitRunStart(error);
}

void CLWSA_NetCalib::NotePending(SLWNetCalibCoreNode* node, int32_t code) {
  node->bPending = 1;
  node->pendingCommand = code;
  ++qPending;
}

void CLWSA_NetCalib::AwaitAnswerOf(SLWNetCalibCoreNode* node, int32_t code) {
  iCoreError = 0;
  strFailedCore.clear();
  NotePending(node, code);
}

int CLWSA_NetCalib::OnResultAnswer(int32_t step, int* error) {
  if (iCoreError != 0) {
    if (error != nullptr) *error = iCoreError;
    return OnActionFailed(step, error);
  }
  // The lists read again and the present requests answered: their steps look once more.
  if (step == 67 || step == 69) return RunStepMachine(error);
  if (step == 86 && CountSavingCores() > 0) return 1;
  NextStep();
  return RunStepMachine(error);
}

void CLWSA_NetCalib::ReleaseRemoteCores() {
  for (auto& node : remoteCores) {
    // Answers still on their way are no longer the run's.
    node.bPending = 0;
    FollowCoreRuns(&node, false);
    WatchCoreSave(&node, false);
    node.bRunActive = 0;
    UnregisterAtCore(&node);
    if (node.bConnected == 0) continue;
    // What the session started there ends with it (its presenter, a calibration still running).
    for (const auto& [id, kind] : node.startedAgents) {
      uint8_t stop[lw::kRemoteStopRequestSize];
      lw::BuildRemoteStopRequest(stop, kind, id);
      SendRemoteRequest(kNetCtrlForwardRequest2, node.name.c_str(), 0, sizeof stop, stop);
    }
    node.startedAgents.clear();
    // The core's pipes whose compounds the run replaced go back to it mended.
    std::vector<uint8_t> resources;
    if (PackResourceList(&node, nullptr, &resources) == 1 && !resources.empty()) {
      SendRemoteRequest(kNetCtrlProcessDescriptions, node.name.c_str(), 0,
                        static_cast<uint32_t>(resources.size()), resources.data());
    }
    ShowCoreFrontendAgain(&node, [this](int32_t code, const char* to,
                                        const std::vector<uint8_t>& p) {
      return SendRemoteRequest(code, to, 0, static_cast<uint32_t>(p.size()), p.data());
    });
    // Nobody waits for the answer: the controller frees the request after sending.
    SendRemoteRequest(kDisconnect, node.name.c_str(), 0, 0, nullptr);
    node.bConnected = 0;
  }
  qPending = 0;
  bCoresAsked = 0;
}

// --- the step machine ----------------------------------------------------------------------------

int CLWSA_NetCalib::TakeCores(int* error) {
  remoteCores.clear();
  lw::SLWNetCalibParam param;
  {
    SLWDataSetHold hold(pOwnDs, false, this, timeout);
    if (!hold.IsHeld() || pOwnDs->ReadLocked(this, kChannelNetCalibParam, &param) != 1) {
      return StepFailure(error, lw::kErrDataSetBusy);
    }
  }
  CopyNetParamToGeoMethod(param.block, &geoParam);
  if (TakeSetFileNames(&param, error) != 1) return -1;
  for (int32_t i = 0; i < param.cores.count; ++i) {
    const lw::SLWNetCalibCore& core = param.cores.data[i];
    const std::string coreName(core.szName, strnlen(core.szName, sizeof core.szName));
    if (coreName.empty()) continue;
    bool known = false;
    for (const auto& node : remoteCores) known = known || node.name == coreName;
    if (known) continue;
    SLWNetCalibCoreNode node{coreName};
    node.strSetFile.assign(core.szCalibSet, strnlen(core.szCalibSet, sizeof core.szCalibSet));
    remoteCores.push_back(std::move(node));
  }
  // A user who chose no core made a choice; a run without a dialog takes the linked cores.
  if (remoteCores.empty() && (netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) {
    TakeLinkedCores();
  }
  return remoteCores.empty() ? StepFailure(error, kErrNetNoCore) : 1;
}

int CLWSA_NetCalib::TakeSetFileNames(lw::SLWNetCalibParam* param, int* error) {
  bSaveSuperSet = geoParam.SavesSuperSet() ? 1 : 0;
  strSuperSetFile.clear();
  if (bSaveSuperSet == 0) return 1;
  for (int32_t i = 0; i < param->cores.count; ++i) {
    lw::SLWNetCalibCore& descriptor = param->cores.data[i];
    if (CheckSetFileName(descriptor.szCalibSet) != 1) descriptor.szCalibSet[0] = '\0';
  }
  char (&superSet)[kSetFileNameSize] = param->block.szSuperSet;
  if (CheckSetFileName(superSet) != 1 &&
      MakeSuperSetName(&startTime, superSet, sizeof superSet) != 1) {
    return StepFailure(error, kErrNetNoSuperSetName);
  }
  strSuperSetFile.assign(superSet, strnlen(superSet, sizeof superSet));
  return 1;
}

std::vector<std::string> CLWSA_NetCalib::StoredSuperCompoundCores(const lwos::FILETIME* stamp) {
  auto* store = static_cast<CLWDS_AbstractResources*>(dsManageAbsResource);
  if (store == nullptr || core == nullptr) return {};
  const std::string own = OwnCoreName();
  SLWDataSetHold hold(store, false, this, timeout);
  if (!hold.IsHeld()) return {};
  return stamp != nullptr ? StampedSuperCompoundCores(store->calibs, *stamp, own)
                          : NewestSuperCompoundCores(store->calibs, own);
}

std::string CLWSA_NetCalib::OwnCoreName() {
  char own[72] = {};
  int err = 0;
  if (core != nullptr) core->frontend.GetNetworkInterfaceName(own, sizeof own, &err, timeout);
  return std::string(own, strnlen(own, sizeof own));
}

bool CLWSA_NetCalib::ReadTaskMember(lw::SLWUMA_GUICtrlData* member) {
  if (core == nullptr) return false;
  lw::SLWProcessInterface& task = core->processInterface;
  std::vector<int32_t> types;
  int32_t number = 0;
  int err = 0;
  if (task.ListMemberTypes(&types, &number, &err, timeout) != 1) return false;
  const auto at = std::find(types.begin(), types.end(), lw::kIpcMemberOutputRequest);
  return at != types.end() && task.GetTaskMember(static_cast<int32_t>(at - types.begin()), member,
                                                 &number, &err, timeout) == 1;
}

std::vector<std::string> CLWSA_NetCalib::TaskCores() {
  lw::SLWUMA_GUICtrlData member;
  std::vector<std::string> cores;
  if (ReadTaskMember(&member)) {
    cores = TaskMemberCores(member, OwnCoreName());
    // A task that names a stored super compound by its time calibrates that compound's cores.
    const lwos::FILETIME stamp = TaskMemberTimeStamp(member);
    if (stamp.dwLowDateTime != 0 || stamp.dwHighDateTime != 0) {
      cores = StoredSuperCompoundCores(&stamp);
    }
  }
  member.Free();
  return cores;
}

namespace {

// Without cores named before the run, names (the task's or the last network calibration's)
// become its descriptors, each taking part.
void FillEmptyDescriptors(lw::SLWNetCalibParam* param, const std::vector<std::string>& names) {
  if (param->cores.count != 0 || names.empty() ||
      param->cores.Reserve(static_cast<uint32_t>(names.size()), false) != 1) {
    return;
  }
  for (const std::string& name : names) {
    lw::SLWNetCalibCore descriptor{};
    descriptor.iWord = 1;
    std::snprintf(descriptor.szName, sizeof descriptor.szName, "%s", name.c_str());
    param->cores.data[param->cores.count++] = descriptor;
  }
}

// The super set's name for a run started at start: a usable name the parameters hold (the
// front end's, written before the run) is kept; none or an unusable one is made from the start.
void NameSuperSet(lw::SLWNetCalibBlock* block, const lwos::SYSTEMTIME& start) {
  char named[kSetFileNameSize];
  std::memcpy(named, block->szSuperSet, sizeof named);
  if (CheckSetFileName(named) != 1) {
    MakeSuperSetName(&start, block->szSuperSet, sizeof block->szSuperSet);
  }
}

}  // namespace

int CLWSA_NetCalib::PublishNetParam(int* error) {
  lwos::GetLocalTime(&startTime);
  // A process-interface task names its cores itself; otherwise the last calibration's.
  std::vector<std::string> named = netState.startMode == kStartModeProcessInterface
                                       ? TaskCores()
                                       : StoredSuperCompoundCores(nullptr);
  // This core takes part in what the task or the last calibration names, as the first of the
  // cores (its network controller links it as it links the others).
  const std::string own = OwnCoreName();
  if (!named.empty() && !own.empty()) named.insert(named.begin(), own);
  SLWDataSetHold hold(pOwnDs, true, this, timeout);
  lw::SLWNetCalibParam param;
  if (!hold.IsHeld() || pOwnDs->ReadLocked(this, kChannelNetCalibParam, &param) != 1) {
    return StepFailure(error, lw::kErrDataSetBusy);
  }
  FillEmptyDescriptors(&param, named);
  // Nothing names the cores of a run the front end follows: the user chooses them.
  const bool choose = param.cores.count == 0 &&
                      (netState.fRunFlags & (kRunFrontend | kRunInteractive | kRunManualFine)) ==
                          kRunFrontend;
  SetNetParamStartTime(&param.block, startTime);
  CopyGeoMethodToNetParam(geoParam, &param.block);
  if (geoParam.SavesSuperSet()) NameSuperSet(&param.block, startTime);
  if (pOwnDs->WriteLocked(this, kChannelNetCalibParam, &param) != 1) {
    hold.Unlock(false);
    return StepFailure(error, kErrNetNotWritten);
  }
  hold.Unlock(true);
  if (choose) {
    netState.fRunFlags |= kRunInteractive;
    WriteNetState();
  }
  return 1;
}

bool CLWSA_NetCalib::ReadControllerCores(lw::SLWRemoteCoreList* list) {
  CLWDataSet* controller = nullptr;
  if (core == nullptr || core->dataSetRegistry.FindByName(kControllerName, &controller, timeout,
                                                          nullptr) != 1) {
    return false;
  }
  SLWDataSetHold hold(controller, false, this, timeout);
  if (!hold.IsHeld() || controller->ReadLocked(this, kChannelRemoteCoreList, list) != 1) {
    list->Clear();
    return false;
  }
  return true;
}

void CLWSA_NetCalib::TakeLinkedCores() {
  lw::SLWRemoteCoreList list;
  if (!ReadControllerCores(&list)) return;
  for (auto* info = list.cores.head; info != nullptr; info = info->next) {
    const std::string coreName(info->name, strnlen(info->name, sizeof info->name));
    if (info->bConnected != 0 && !coreName.empty()) {
      remoteCores.push_back(SLWNetCalibCoreNode{coreName});
    }
  }
  list.Clear();
}

int CLWSA_NetCalib::StartRemoteCoreSel(int* error) {
  // Coming back to the choice: the cores of the run given up are let go first.
  ReleaseRemoteCores();
  remoteCores.clear();
  WriteGuiMode(kNetGuiChoosing);
  if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) return 1;
  // A process-interface task names the cores itself: its first pass needs no choice.
  if (netState.startMode == kStartModeProcessInterface && stepCounters[1] == 0 &&
      SelectedCoreCount() > 0) {
    return 1;
  }
  const int32_t resources = dsManageResource != nullptr ? dsManageResource->entityId : -1;
  return StartStepAgent(
      [&](CLWAgent** agent, int* e) {
        return CreateRemoteCoreSelAgent(kRemoteCoreSelName, resources, OwnDataSetId(),
                                        GuiDataSetId(), kRoleChooseCores, netState.startMode,
                                        agent, e);
      },
      nullptr, nullptr, error);
}

int32_t CLWSA_NetCalib::SelectedCoreCount() {
  lw::SLWNetCalibParam param;
  SLWDataSetHold hold(pOwnDs, false, this, timeout);
  if (!hold.IsHeld() || pOwnDs->ReadLocked(this, kChannelNetCalibParam, &param) != 1) return 0;
  return param.cores.count;
}

int CLWSA_NetCalib::StartRun(int* error) {
  // The session's data set keeps no method record: only the state record goes out.
  for (int32_t& counter : stepCounters) counter = 0;
  ++stepCounters[0];
  endState = -1;
  superStamp = SLWNetSuperStamp{};  // no super compound made in this run yet
  iSetsError = 0;
  chosenCompounds.Free();
  lw::SLWCalibData::Clear(&extCompound);
  PlaceLocalOutput();
  // The master's options, read at every start.
  bSingleDisplayCompounds = lw::GlobalMultiClientOptions.bSingleDisplayCompounds != 0 ? 1 : 0;
  tmWaitReleaseCamera = lw::GlobalMultiClientOptions.tmWaitReleaseCamera;
  if (WriteNetState() != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (PublishNetParam(error) != 1) return -1;
  BuildFixedProgressLog(2, 0);
  PostProgressNotice(4, 0);
  const int32_t wasPending = bGuiRequestPending;
  if (OpenStandardInteraction(error, true) != 1) return -1;
  // A dialog asked for now: the relay tells whether it opened (AM_RELAY_OPENED) before the run
  // goes on.
  return bGuiRequestPending != 0 && wasPending == 0 ? 0 : 1;
}

int CLWSA_NetCalib::OnRelayOpened(intptr_t parameter, int* error) {
  if (LoadStep() != 0) return 1;
  if (parameter == 1) {
    NextStep();
    return RunStepMachine(error);
  }
  // The front end declined the session's dialog: nothing was started yet.
  bGuiRequestPending = 0;
  if (error != nullptr) *error = kErrNetDeclined;
  exitCode = kErrNetDeclined;
  return 0;
}

void CLWSA_NetCalib::SetTaskState(int32_t state, int32_t value) {
  if (netState.startMode != kStartModeProcessInterface || core == nullptr) return;
  core->processInterface.SetStepValue(state, value, timeout);
}

int CLWSA_NetCalib::OnStepAgentFailed(int32_t exitCode, int* error) {
  if (error != nullptr) *error = exitCode;
  return OnActionFailed(LoadStep(), error);
}

void CLWSA_NetCalib::FinishProcessTask() {
  if (netState.startMode != kStartModeProcessInterface || core == nullptr) return;
  int32_t task = 0;
  int err = 0;
  if (core->processInterface.GetCurrentTask(&task, &err, timeout) == 1 &&
      (task == lw::kIpcTaskCalibrateSeveralPcs || task == lw::kIpcTaskCancel) &&
      core->processInterface.FinishTask(task, 113, timeout) < 0) {
    lwos::HWND window = nullptr;
    core->frontend.GetFrontendWindow(&window, nullptr, timeout);
    if (window != nullptr) lwos::PostMessage(window, lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  }
}

int CLWSA_NetCalib::RunStepAction(int32_t workflowStep, int* error) {
  switch (workflowStep) {
    case 0:
      if ((netState.fRunFlags & (kRunInteractive | kRunManualFine)) == 0) {
        WriteGuiMode(kNetGuiRunStart);
      }
      return StartRun(error);
    case 1: {
      ResetProgress();
      const int started = StartRemoteCoreSel(error);
      ++stepCounters[1];
      if (started == 0) SetTaskState(kTaskStateWaitingForUser, 0);
      return started;
    }
    case kConnectStep:
      if (TakeCores(error) != 1) return -1;
      SetTaskState(kTaskStateRunning, 0);
      SetProgressRowForStep(kConnectStep);
      WriteGuiMode(kNetGuiConnecting);
      AdvanceProgress(10, 10);
      return SendToAllCores(kConnect, error);
    case kCompoundsStep:
      // The connected cores get their rows; the first is worked on.
      BuildProgressLog();
      AdvanceProgress(15, 15);
      qCoreIndex = 0;
      WriteGuiMode(kNetGuiDataProcessing);
      return SendToAllCores(kListCompounds, error);
    case kRegisterStep:
      return RegisterAtCores(error);
    case kDisplayStep: {
      const int published = ReadDisplayLists(error);
      if (published == 1) AdvanceProgress(20, 20);
      return published;
    }
    case kConfirmStep:
      // The choice is offered once the cores' presenters took every display chosen: the runs
      // calibrate the displays their lists hold selected.
      return LWRunTimeEnvironement::AllSelectedConfirmed(remoteCores) == 1 ? 1 : 0;
    case kChoiceStep:
      return StartDisplayChoice(error);
    case kChosenStep: {
      const int taken = TakeChosenDisplays(error);
      if (taken != 1) return taken;
      qCoreIndex = 0;
      // The cores' presenters show that the calibration is prepared.
      BroadcastCorrectionState(kCorrectionPreparing);
      // A calibration against an external 3D model takes the displays' external parameters
      // instead of calibrating on the cores.
      if (geoParam.CalibType() == kNetTypeExternalModel) iJumpStep = 21;
      // A manual adjustment across cores lays the displays out by hand instead.
      if (geoParam.CalibType() == kNetTypeManual) iJumpStep = kNetManualRoadStep;
      return 1;
    }
    case 15:
    case 16:
      return RunCoreDataStep(workflowStep, error);
    case kCheckStep:
      return CheckCoreStep(error);
    case kRunStep:
      return RunCoreStep(error);
    case kRunWaitStep:
      return RunWaitStep();
    case kCoreDoneStep:
      return CoreDoneStep(error);
    case kSaveStep:
      return RunSaveStep(error);
    case kSaveLoopStep:
      return RunSaveLoopStep(error);
    case kSaveDoneStep:
      ClearSavingFlags();
      return RequestPresentWarpFiles(error) == 1 ? 1 : -1;
    case kSaveDoneStep + 1:
      // The cores asked to present their files are waited for; their answers go on.
      return CountSavingCores() > 0 ? 0 : 1;
    case kFinishStep:
      // The run ended well: what steps that led on left in the error word (the present request
      // a run without a process-interface task has no use for, a previous super compound there
      // was none of) is not its exit code.
      if (error != nullptr) *error = 0;
      ReleaseDisplayAgents(false);
      ReleaseRemoteCores();
      AdvanceProgress(100, 100);
      SetProgressRowForStep(kFinishStep);
      if (FinishCalibrationTask(error) != 1) return -1;
      return EndFinishedRun(error);
    case kNetEndResumeDisplays:
    case kNetEndRestart:
    case kNetEndFatal:
      // An end state waits for the user's answer to its report.
      return 0;
    case kNetStepAgentDoneAtEnd:
      return kStepEndsSession;
    default:
      if (workflowStep >= 21 && workflowStep <= 34) return RunExternalRoadStep(workflowStep, error);
      if (workflowStep >= kNetManualRoadStep && workflowStep < kCollectStep) {
        return RunManualRoadStep(workflowStep, error);
      }
      if (workflowStep >= kCollectStep && workflowStep < kSaveStep) {
        return RunResultStep(workflowStep, error);
      }
      // A step whose work this run has none of.
      return 1;
  }
}

int CLWSA_NetCalib::OnActionFailed(int32_t workflowStep, int* error) {
  const int32_t code = error != nullptr ? *error : 0;
  // The end state the failing step leads to and its report.
  SLWNetStepEnd end = NetStepFailureEnd(workflowStep, code);
  if (bParamListUnpublished != 0) {
    bParamListUnpublished = 0;
    end.step = kNetEndResumeDisplays;
  }
  // An answer of the external model's sends, or of the saves, that failed sets its own end
  // state.
  if (iAnswerEndStep >= 0 && ((workflowStep >= kExternCompoundStep && workflowStep <= 32) ||
                              (workflowStep >= kSaveStep && workflowStep < kSaveDoneStep))) {
    end = NetAnswerEnd(iAnswerEndStep, iAnswerEndCode);
  }
  iAnswerEndStep = -1;
  return EndRun(end, workflowStep, error);
}

int CLWSA_NetCalib::OnClientUnlinked(int32_t, int32_t) {
  // One restart however many links drop: the queue keeps a single such message in a row.
  if (LoadStep() > 0 && LoadActivity() == kActivityActive) {
    PostMessage(this, kNetMsgClientDropped, 0, nullptr, timeout);
  }
  return 1;
}

int CLWSA_NetCalib::HandleNetMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                     intptr_t parameter) {
  if (newCycle == 0 && (code == kNetMsgLinkedAgentGone || code == kNetMsgClientDropped)) {
    if (error != nullptr) *error = 0;
    // What the run had of the cores is let go at the choice of the cores.
    return LoadStep() > 1 ? RunFrom(1, error) : 1;
  }
  if (newCycle == 0 && code == AM_NETQUEUE) {
    if (error != nullptr) *error = 0;
    return OnControllerAnswer(error);
  }
  if (newCycle == 0 && code == kNetMsgDisplayContent) {
    if (error != nullptr) *error = 0;
    SendDisplayContentRequest();
    return 1;
  }
  if (newCycle == 0 && code == AM_RELAY_OPENED) return OnRelayOpened(parameter, error);
  if (newCycle == 0 && code == AM_CHILD_FAILED) {
    return OnStepBack(reinterpret_cast<CLWAgent*>(parameter), error);
  }
  if (newCycle == 0 && code == AM_FEATURE_EVENT) {
    if (error != nullptr) *error = 0;
    return OnFeatureEvent(static_cast<int32_t>(parameter), error);
  }
  if (newCycle == 0 && code == AM_CHILD_EXCEPTION) {
    // A step agent that broke ends the run: no message is shown.
    if (error != nullptr) *error = kErrSessionChildFailed;
    ReleaseRemoteCores();
    SetTaskState(kTaskStateFailed, -1);
    return -1;
  }
  return CLWSessionAgent::HandleMessage(error, result, newCycle, code, parameter);
}

int RegisterNetCalibClass() {
  SLWAgentClass registered{};
  if (FindAgentClass("CLWSA_NetCalib", &registered) &&
      registered.construct == &CLWSA_NetCalib::Make) {
    return 1;
  }
  return RegisterAgentConstructor("CLWSA_NetCalib", &CLWSA_NetCalib::Make, nullptr, nullptr) == 1
             ? 1
             : 0;
}

}  // namespace LWRunTimeEnvironement
