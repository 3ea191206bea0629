#include "core/sessions/network/network_calib_saving.h"

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/sessions/network/compound/network_compound_stamps.h"
#include "core/sessions/network/compound/network_compound_super.h"
#include "core/sessions/network/network_calib_sequence.h"
#include "core/sessions/network/network_calib_session.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

namespace {

constexpr size_t kSetNameSize = 260;
// The front end's view while the cores are asked to save.
constexpr int32_t kNetGuiSaving = 19;
// The process-interface task's answer member and the results its end is told besides 0.
constexpr int32_t kTaskAnswerType = 50;
constexpr int32_t kTaskResultNoSuperCompound = 7;
constexpr int32_t kTaskResultNotHanded = 77;

void PutWord(uint8_t* at, int32_t word) { std::memcpy(at, &word, sizeof word); }

// The request that changes nothing on a core (the exchange folder's list): whether it still
// answers.
constexpr int32_t kProbeCommand = 15;

// The file name of a path the core reports (after its last separator).
std::string FileNameOf(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (*at == '/' || *at == '\\') name = at + 1;
  }
  return name;
}

// The core saves a name without the set extension with it.
bool IsSavedName(const std::string& reported, const std::string& asked) {
  return reported == asked || reported == asked + ".lws";
}

}  // namespace

int BuildSaveSetRecord(const std::string& name, uint8_t (&record)[kSaveSetRecordSize]) {
  // The name stays terminated inside its field: a longer one would be cut to another file.
  if (name.empty() || name.size() >= kSetNameSize) return 0;
  std::memset(record, 0, sizeof record);
  std::memcpy(record, name.data(), name.size());
  PutWord(record + kSetNameSize, kSaveSetTarget);
  PutWord(record + kSetNameSize + 4, 0);
  PutWord(record + kSetNameSize + 8, 1);
  return 1;
}

std::string SaveSetFileName(const std::string& coreFile, const std::string& superSetFile) {
  return coreFile.empty() ? superSetFile : coreFile;
}

std::string WarpBlendBaseName(const std::string& setFile) {
  std::string base = setFile;
  if (base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".lws") == 0) {
    base.resize(base.size() - 4);
  }
  return base + ".lbx";
}

int BuildPresentWarpFilesRequest(const std::string& baseName, int32_t stampedEntry,
                                 int32_t sessionId, bool extFileDef,
                                 SLWUMA_BehaviourRequest* request) {
  // The name stays terminated inside the path: a longer one would present other files.
  if (baseName.empty() || baseName.size() >= sizeof request->path) return 0;
  request->SetEmpty();
  request->category = 20;
  request->code = 26;
  request->target = -1;
  request->params[1] = 1;
  request->extra[0] = extFileDef ? 0x8101 : 0x101;
  request->extra[1] = 2;
  request->extra[2] = 4;
  request->extra[3] = stampedEntry;
  std::memcpy(request->path, baseName.data(), baseName.size());
  request->idRequester = sessionId;
  return 1;
}

int CLWSA_NetCalib::RunSaveStep(int* error) {
  if (qPending > 0) return 0;
  // Entered from the steps before, not from the loop: the saving starts afresh.
  if (previousStep != kSaveLoopStep) {
    qCoreIndex = 0;
    ClearSavingFlags();
    iCoreError = 0;
    iAnswerEndStep = -1;
    strFailedCore.clear();
    ipcResult = SLWMultiCalibTaskAnswer{};
    saveStart = std::chrono::steady_clock::now();
    // Nothing to save: the run is finished.
    if (bSaveSuperSet == 0) {
      iJumpStep = kFinishStep;
      return 1;
    }
  }
  WriteGuiMode(kNetGuiSaving);
  int err = 0;
  const int asked = SaveSuperSetOnCore(&err);
  if (asked == 1) qCoreIndex = remoteCores.size();  // no core left: the loop ends
  if (asked < 0 && error != nullptr) *error = err;
  return asked;
}

int CLWSA_NetCalib::RunSaveLoopStep(int* error) {
  if (NetLoopNext(&qCoreIndex, remoteCores.size())) {
    iJumpStep = kSaveStep;
    return 1;
  }
  // Saving a large set takes minutes: the pictures say so while a core has not reported.
  if (TakeAllSaveReports() == 0 && !vProgressImages.empty()) AdvanceProgressImages(kNetTextSaving);
  if (WaitForSaveReports() == 0) return 0;
  return SaveOutcome(error);
}

int CLWSA_NetCalib::FinishCalibrationTask(int* error) {
  if (netState.startMode != kStartModeProcessInterface || core == nullptr) return 1;
  SetTaskState(kTaskStateFinished, -1);
  lw::SLWProcessInterface& task = core->processInterface;
  const bool made = superStamp.state == kNetSuperStampState;
  bool handed = false;
  if (ipcResult.savedSet[0] != '\0') {
    if (made) {
      ipcResult.created[0] = superStamp.created.dwLowDateTime;
      ipcResult.created[1] = superStamp.created.dwHighDateTime;
    }
    lw::SLWUMA_GUICtrlData block;
    int err = 0;
    handed = lw::CreateGUICtrlInitBuffer(&block, kTaskAnswerType, &ipcResult, sizeof ipcResult) ==
                 1 &&
             task.WriteAnswerMember(block, lw::kIpcTaskCalibrateSeveralPcs, &err, timeout) == 1;
    lw::FreeGUICtrlData(&block);
  }
  const int32_t result = !made ? kTaskResultNoSuperCompound : handed ? 0 : kTaskResultNotHanded;
  if (task.FinishTask(lw::kIpcTaskCalibrateSeveralPcs, result, timeout) < 0) {
    return StepFailure(error, kErrNetNotWritten);
  }
  return 1;
}

int CLWSA_NetCalib::SaveSuperSetOnCore(int* error) {
  if (bSaveSuperSet == 0) {
    if (error != nullptr) *error = 1;
    return 1;
  }
  while (qCoreIndex < remoteCores.size() && remoteCores[qCoreIndex].bConnected == 0) ++qCoreIndex;
  if (qCoreIndex >= remoteCores.size()) {
    if (error != nullptr) *error = kNetOutMissing;
    return 1;
  }
  SLWNetCalibCoreNode& node = remoteCores[qCoreIndex];
  const std::string name = SaveSetFileName(node.strSetFile, strSuperSetFile);
  uint8_t record[kSaveSetRecordSize];
  if (BuildSaveSetRecord(name, record) != 1) {
    strFailedCore = node.name;
    ClearSavingFlags();  // the cores asked before are given up with the run
    return StepFailure(error, kErrNetNoSetFile);
  }
  if (netState.startMode == kStartModeProcessInterface && node.name == OwnCoreName()) {
    // The record's fields hold the names whole (BuildSaveSetRecord took only a name that fits).
    const std::string base = WarpBlendBaseName(name);
    std::snprintf(ipcResult.savedSet, sizeof ipcResult.savedSet, "%s", name.c_str());
    if (base.size() < sizeof ipcResult.warpBlendFile) {
      std::snprintf(ipcResult.warpBlendFile, sizeof ipcResult.warpBlendFile, "%s", base.c_str());
    }
  }
  node.strSavedName = name;
  // Watched before it is asked: the report may come before the answer.
  if (WatchCoreSave(&node, true) != 1 ||
      SendRemoteRequest(kSaveSetCommand, node.name.c_str(), 1, sizeof record, record) != 1) {
    strFailedCore = node.name;
    ClearSavingFlags();
    return StepFailure(error, kErrNetNotWritten);
  }
  node.bSaving = 1;
  NotePending(&node, kSaveSetCommand);
  if (error != nullptr) *error = 0;
  return 0;
}

int CLWSA_NetCalib::WatchCoreSave(SLWNetCalibCoreNode* node, bool watch) {
  if (!watch && node->bSaveWatched == 0) return 1;
  node->bSaveWatched = 0;
  CLWDataSet* feature = nullptr;
  const std::string name = node->name + kRemoteCoreFeatureSuffix;
  int err = 0;
  if (core == nullptr ||
      core->dataSetRegistry.LockByName(name.c_str(), this, true, &feature, timeout, &err) != 1) {
    // No mirror (gone with the link, or none kept): the answer stands for the save.
    return 1;
  }
  // The mirror keeps one record per agent: the session's registration (the agents it started
  // there) also collects the reports, and keeps what it watches once the save is over.
  SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this);
  bool written = false;
  if (own != nullptr) {
    if (watch) {
      own->fFlags |= kWatchPayloadRequests;
    } else {
      own->fFlags &= ~kWatchPayloadRequests;
      own->requests.count = 0;
    }
    written = true;
    if (own->fFlags == 0) {
      SLWFeatureWatcher* none = nullptr;
      SLWFeatureQuery query;
      query.operation = kFeatureQueryWatcher;
      query.bufferSize = sizeof none;
      query.pBuffer = &none;
      feature->WriteLocked(this, kChannelFeatureQuery, &query);
    }
  } else if (watch) {
    auto* record = new (std::nothrow) SLWFeatureWatcher;
    if (record != nullptr) {
      record->pAgent = this;
      record->fFlags = kWatchPayloadRequests;
      SLWFeatureQuery query;
      query.operation = kFeatureQueryWatcher;
      query.bufferSize = sizeof record;
      query.pBuffer = &record;
      written = feature->WriteLocked(this, kChannelFeatureQuery, &query) == 1;
      if (!written) delete record;
    }
  }
  if (written && watch) {
    node->idFeature = feature->entityId;
    node->bSaveWatched = 1;
  }
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  return written || !watch ? 1 : -1;
}

int CLWSA_NetCalib::TakeAllSaveReports() {
  for (auto& node : remoteCores) {
    if (node.bSaving != 0) TakeSaveReports(&node);
  }
  return iCoreError != 0 || CountSavingCores() == 0 ? 1 : 0;
}

int CLWSA_NetCalib::AwaitSaveReports(int* error) {
  return WaitForSaveReports() == 1 ? EndSaveStep(error) : 1;
}

int CLWSA_NetCalib::WaitForSaveReports() {
  // Reports that came before the answers are taken first.
  if (TakeAllSaveReports() == 1) return 1;
  const auto waited = std::chrono::steady_clock::now() - saveStart;
  if (waited >= std::chrono::milliseconds(tmWaitSaveReport)) {
    for (const auto& node : remoteCores) {
      if (node.bSaving == 0) continue;
      strFailedCore = node.name;
      break;
    }
    iCoreError = lw::kErrRequestTimeout;
    ClearSavingFlags();  // given up
    return 1;
  }
  // The session's thread waits: the reports queue meanwhile and are taken next.
  std::this_thread::sleep_for(std::chrono::milliseconds(tmSaveProbePause));
  if (TakeAllSaveReports() == 1) return 1;
  ProbeSavingCores();
  return qPending > 0 ? 0 : 1;
}

void CLWSA_NetCalib::ProbeSavingCores() {
  for (auto& node : remoteCores) {
    if (node.bSaving == 0 || node.bPending != 0) continue;
    if (!ProbeCore(&node)) {
      node.bSaving = 0;
      if (iCoreError == 0) {
        iCoreError = kErrNetNotWritten;
        strFailedCore = node.name;
      }
    }
  }
}

bool CLWSA_NetCalib::ProbeCore(SLWNetCalibCoreNode* node) {
  if (SendRemoteRequest(kProbeCommand, node->name.c_str(), 1, 0, nullptr) != 1) return false;
  NotePending(node, kProbeCommand);
  return true;
}

std::vector<SLWFeatureRequest> TakeServedRequests(SLWFeatureWatcher* own) {
  std::vector<SLWFeatureRequest> served;
  if (own == nullptr) return served;
  try {
    served.assign(own->requests.data, own->requests.data + own->requests.count);
  } catch (const std::bad_alloc&) {
    served.clear();
  }
  // Only the reports: the agent events collected on the same record are the session's
  // bookkeeping of what it started there, read when their own message comes.
  own->requests.count = 0;
  return served;
}

void CLWSA_NetCalib::TakeSaveReports(SLWNetCalibCoreNode* node) {
  if (node->bSaveWatched == 0 || node->idFeature < 0 || core == nullptr) return;
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core->dataSetRegistry.LockById(node->idFeature, this, true, &feature, timeout, &err) != 1) {
    return;  // gone with the core's link: the next question to the core tells the loss
  }
  std::vector<SLWFeatureRequest> served = TakeServedRequests(ReadFeatureWatcher(feature, this));
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  ApplySaveReports(node, &served);
}

void CLWSA_NetCalib::ApplySaveReports(SLWNetCalibCoreNode* node,
                                      std::vector<SLWFeatureRequest>* served) {
  for (SLWFeatureRequest& entry : *served) {
    if (entry.code != kFeatureRequestWithPayload || node->bSaving == 0 ||
        entry.request.category != kCategorySaveCalibSet) {
      continue;
    }
    entry.request.path[sizeof entry.request.path - 1] = '\0';
    if (!IsSavedName(FileNameOf(entry.request.path), node->strSavedName)) continue;
    node->bSaving = 0;
    // Anything but 1 wrote no set (0: the save did nothing).
    if (entry.request.result != 1 && iCoreError == 0) {
      iCoreError = lw::kErrFileWriteFailed;
      strFailedCore = node->name;
      NoteAnswerEnd(kNetSaveFailed);
    }
  }
}

int CLWSA_NetCalib::SaveStepAfterReports(bool wasSaving, int* error) {
  if (!wasSaving || qPending > 0 || (iCoreError == 0 && CountSavingCores() > 0)) return 1;
  return EndSaveStep(error);
}

int CLWSA_NetCalib::ShowFailedCore() {
  if (strFailedCore.empty()) return 0;
  // The front end shows the run's error end against the current row: the failed core's.
  for (const auto& node : remoteCores) {
    if (node.name == strFailedCore) return SetProgressRowForCore(&node);
  }
  return 0;
}

int CLWSA_NetCalib::SaveOutcome(int* error) {
  if (iCoreError == 0) return 1;
  // The reports already there still tell which cores wrote their set; the others are given
  // up with the run.
  TakeAllSaveReports();
  ClearSavingFlags();
  // A refusal already chose its end; a save that failed, or never finished, leaves the
  // calibration to be gone on with from the display choice.
  if (iAnswerEndStep < 0) NoteAnswerEnd(kNetSaveFailed);
  return StepFailure(error, iCoreError);
}

int CLWSA_NetCalib::EndSaveStep(int* error) {
  if (SaveOutcome(error) != 1) return OnActionFailed(LoadStep(), error);
  NextStep();
  return RunStepMachine(error);
}

int32_t CLWSA_NetCalib::CountSavingCores() const {
  int32_t saving = 0;
  for (const auto& node : remoteCores) saving += node.bSaving != 0 ? 1 : 0;
  return saving;
}

void CLWSA_NetCalib::ClearSavingFlags() {
  for (auto& node : remoteCores) node.bSaving = 0;
}

int CLWSA_NetCalib::RequestPresentWarpFiles(int* error) {
  if (netState.startMode != kStartModeProcessInterface) {
    if (error != nullptr) *error = 1;
    return 1;
  }
  // The warp/blend files are named after the set this core saved; a master that saved none
  // of its own names them after the super set.
  const std::string base =
      ipcResult.warpBlendFile[0] != '\0'
          ? std::string(ipcResult.warpBlendFile, strnlen(ipcResult.warpBlendFile,
                                                         sizeof ipcResult.warpBlendFile))
          : (strSuperSetFile.empty() ? std::string() : WarpBlendBaseName(strSuperSetFile));
  lwos::FILETIME created{};
  if (base.empty() || !lwos::SystemTimeToFileTime(&superCompound.tmCreated, &created)) {
    return StepFailure(error, 5);
  }
  iCoreError = 0;
  for (SLWNetCalibCoreNode& node : remoteCores) {
    if (node.bConnected == 0) continue;
    const lw::SLWRemoteDisplayEntry* stamped = FindStampedEntry(node, superCompound.tmCreated);
    if (stamped == nullptr) continue;
    SLWUMA_BehaviourRequest request;
    uint8_t bytes[kWireRequestSize];
    if (BuildPresentWarpFilesRequest(base, stamped->resID, entityId,
                                     lw::GlobalRuntimeOptions.bDoExtFileDefOnIPC != 0,
                                     &request) != 1) {
      return StepFailure(error, 5);
    }
    BehaviourRequestToWire(request, bytes);
    if (SendRemoteRequest(kPresentWarpFilesCommand, node.name.c_str(), 1, sizeof bytes, bytes) !=
        1) {
      strFailedCore = node.name;
      return StepFailure(error, kErrNetNotWritten);
    }
    node.bSaving = 1;
    NotePending(&node, kPresentWarpFilesCommand);
  }
  if (error != nullptr) *error = 0;
  return 1;
}

}  // namespace LWRunTimeEnvironement
