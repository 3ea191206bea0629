// The end of a presentation with end actions: the calibration set saved with the correction the
// user chose while presenting, then a final action on a file, both as behaviour requests the
// root scheduler serves, and the outside host's process-interface task finished with their
// outcome.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/calib_set_lookups.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/network/controller/network_controller.h"
#include "core/presentation/presenter.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/process/core_files.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

// Has the same value as the constant in presenter_selection.cpp; the two have to stay equal, or
// both sides disagree on when end actions are on.
constexpr int32_t kFinalActionOn = 3;
// Process-interface tasks: a file list presented, and the task that follows it.
constexpr int32_t kTaskPresentFiles = 9;
constexpr int32_t kTaskAfterPresentFiles = 10;
// Results the host gets: an end action failed; the presenter went away first.
constexpr int32_t kTaskResultActionFailed = 108;
constexpr int32_t kTaskResultEnded = 113;
// Behaviour requests of the end actions.
constexpr int32_t kCategorySaveSet = 22;
constexpr int32_t kCategoryFinalAction = 21;
constexpr int32_t kCodeFile = 15;
constexpr int32_t kCodeFinalAction = 26;
// Used twice: as the flags of the local save request and as the first word after the file name in
// the request to another core.
constexpr uint32_t kSaveSetWord = 143;
constexpr int32_t kFinalActionFlags = 0x101;
// A final action another core runs for this presenter.
constexpr int32_t kCategoryRemoteFinalAction = 20;
// The controller's command 9 carries the set save to a core (its word 143 asks for the save).
constexpr int32_t kCoreCmdSaveSet = kNetCtrlLoadCalibSet;
constexpr int32_t kCoreCmdFinalAction = kNetCtrlForwardRequest3;
constexpr int32_t kFinalActionTracked = 0x200;
// The change bit of a network presenter's member 1, its display list.
constexpr uint32_t kDisplayListBit = 0x2;
// The output kind word of a final action on this core's own output, and on a super compound.
constexpr int32_t kLocalFinalActionKind = 3;
constexpr int32_t kSuperFinalActionKind = 4;

// The final-action block's file name and flags word follow its index in the record.
constexpr size_t kFinalFileSize = 260;
// Points into the record without copying, so the text changes with the start parameters. The
// posting methods measure it with strnlen, as the field may be filled to its last byte.
const char* FinalActionFile(const lw::SLWResourceParam& params) {
  return reinterpret_cast<const char*>(params.fixed.reserved);
}
int32_t FinalActionFlags(const lw::SLWResourceParam& params) {
  int32_t flags = 0;
  // The flags sit at byte 260 of the block, right behind the name. They are copied bytewise
  // because that position need not be aligned for an int32_t.
  std::memcpy(&flags, params.fixed.reserved + kFinalFileSize, sizeof(flags));
  return flags;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The part after the last separator.
const char* FileNamePart(const char* path) {
  // For D:/sets/a.lws this gives a.lws. A path without a separator is returned whole, and one
  // ending in a separator gives an empty name.
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  return name;
}

// /x and C:/x are absolute, C:x and x are not. The tests run left to right, so a short string is
// never read beyond its terminator.
bool IsAbsolute(const char* path) {
  return IsSeparator(path[0]) || (path[0] != 0 && path[1] == ':' && IsSeparator(path[2]));
}

// folder followed by name, a separator between them when the folder has none at its end; false
// (target empty) when the whole does not fit.
bool JoinPath(char (&target)[260], const char* folder, const char* name) {
  const size_t length = std::strlen(folder);
  // An empty folder gets no separator, so the name stays relative instead of moving to the root.
  const char* between = length > 0 && !IsSeparator(folder[length - 1]) ? "/" : "";
  const int written = std::snprintf(target, sizeof target, "%s%s%s", folder, between, name);
  // The function returns the length the full text would need, so 259 characters fit and 260 do
  // not. A cut path would name a different file, hence the target is emptied.
  if (written < 0 || static_cast<size_t>(written) >= sizeof target) {
    target[0] = 0;
    return false;
  }
  return true;
}

// Cuts a text that is too long without telling, unlike JoinPath, and always terminates. N comes
// from the target array, so a plain pointer cannot be passed by mistake.
template <size_t N>
void CopyText(char (&target)[N], const char* source, size_t length) {
  const size_t n = std::min(length, N - 1);
  std::memcpy(target, source, n);
  target[n] = 0;
}

}  // namespace

void FormatSetFileName(char (&target)[260], const lwos::SYSTEMTIME& now) {
  // Fields are padded with zeros, so names sort by time within a century: 14:07:09 and 42
  // milliseconds end in _140709_042.lws.
  std::snprintf(target, sizeof target, "LWSet_XML_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.lws",
                now.wYear % 100, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds);
}

// The 0 for no core or no answer equals neither of the two tasks the callers compare it with, so
// they need no error path.
int CLWSA_Presenter::CurrentHostTask() {
  int32_t task = 0;
  if (core == nullptr || core->processInterface.GetCurrentTask(&task, nullptr, timeout) != 1) {
    return 0;
  }
  return task;
}

int CLWSA_Presenter::PrepareSetSave(bool network) {
  // Starts from an empty record, so no flag or failure of an earlier run carries over.
  setSave = SLWPresenterSetSave{};
  const SLWPresenterOutput* output = FirstSelectedOutput(vOutputs);
  setSave.tOutputKind = output != nullptr ? output->tKind : tOutputMode;
  // An id of -1 later makes PostLocalFinalAction refuse, as there is no output it could name.
  setSave.idOutput = output != nullptr ? output->Id() : -1;
  if (startParams.fixed.iRunWord1 != 0 && startParams.fixed.iRunWord2 == kFinalActionOn) {
    // Without network neither save nor final action is planned, but the host task is still noted
    // below so that FinishEndActions can end it.
    if (network) {
      setSave.fFlags |= kSetSaveSet;
      if (FinalActionFile(startParams)[0] != 0) setSave.fFlags |= kSetSaveFinalAction;
    }
    const int32_t task = CurrentHostTask();
    if (task == kTaskPresentFiles) {
      // Progress is reported only for the task that presents the files; the one following it is
      // merely finished.
      setSave.bProgressTracked = 1;
      setSave.fFlags |= kSetSaveHostTask;
    } else if (task == kTaskAfterPresentFiles) {
      setSave.fFlags |= kSetSaveHostTask;
    }
  }
  // The second way to a save, independent of the end actions: the mark must be both available and
  // set in the correction.
  if (network && (correction.fFeatures & kCorrectionSaveMark) != 0 &&
      (correction.fFeaturesAvail & kCorrectionSaveMark) != 0) {
    setSave.fFlags |= kSetSaveSet;
  }
  // With neither a save nor a final action planned, file and folder are not needed, and the lock
  // on the core files is avoided.
  if ((setSave.fFlags & (kSetSaveSet | kSetSaveFinalAction)) == 0) return 1;
  // The address of this object names the holder of the lock. Being static, it is the same for
  // locking and unlocking.
  static constexpr char kTag = 0;
  if (lw::SLWLogFile::Lock(timeout, &lw::GlobalCoreFiles, &kTag) == 1) {
    if (lw::GlobalCoreFiles.bCurrentSet != 0 && lw::GlobalCoreFiles.strCurrentSetPath[0] != 0) {
      const char* path = lw::GlobalCoreFiles.strCurrentSetPath;
      const size_t length = strnlen(path, sizeof lw::GlobalCoreFiles.strCurrentSetPath);
      const char* name = FileNamePart(path);
      // D:/sets/a.lws has 13 characters and its name starts at 8, so 5 go to the file and 8 to the
      // folder. The folder keeps its final separator, and JoinPath adds none.
      CopyText(setSave.setFile, name, length - static_cast<size_t>(name - path));
      CopyText(setSave.setFolder, path, static_cast<size_t>(name - path));
    }
    lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, &kTag);
  }
  // Reached when no set is current and also when the lock was not gained: the save then goes to a
  // new file named after the local time.
  if (setSave.setFile[0] == 0) {
    lwos::SYSTEMTIME now{};
    lwos::GetLocalTime(&now);
    FormatSetFileName(setSave.setFile, now);
  }
  // Also applies to a current set whose path had no folder part.
  if (setSave.setFolder[0] == 0 && core != nullptr) {
    core->frontend.GetDataFolder(setSave.setFolder, sizeof setSave.setFolder, nullptr, timeout);
  }
  return 1;
}

void CLWSA_Presenter::KeepCorrectionForSave() {
  // Without an end action the correction stays in force and nothing has to be put back.
  if ((setSave.fFlags & (kSetSaveSet | kSetSaveFinalAction)) == 0) return;
  // The copy is taken before the reset, and the flag tells FinishEndActions that it holds one.
  // Changing this order would save the cleared correction in place of the user's.
  setSave.savedCorrection = correction;
  setSave.fFlags |= kSetSaveRestoreCorrection;
  ResetCorrection();
  correction.fFeatures = 0;
}

int32_t CLWSA_Presenter::EndActionStep() const {
  // The save comes first, so a final action is not started while the set it follows is still
  // unwritten.
  if ((setSave.fFlags & kSetSaveSet) != 0) return kStepSaveSet;
  if ((setSave.fFlags & kSetSaveFinalAction) != 0) return kStepFinalAction;
  return kStepEvaluate;
}

int CLWSA_Presenter::PostEndRequest(SLWUMA_BehaviourRequest* request) {
  if (core == nullptr) return 0;
  int error = 0;
  return core->frontend.PostBehaviourRequest(request, &error, false, timeout) == 1 ? 1 : 0;
}

int CLWSA_Presenter::PostLocalSetSave() {
  SLWUMA_BehaviourRequest request;
  request.category = kCategorySaveSet;
  request.code = kCodeFile;
  request.target = entityId;
  request.fFlags = kSaveSetWord;
  request.extra[3] = setSave.bProgressTracked;
  request.origin = 0;
  request.idRequester = -1;
  // Evaluated in order: the request is posted only with a file name present and a whole path that
  // fits. A missing name, a path too long and a refused post all give 0.
  return setSave.setFile[0] != 0 && JoinPath(request.path, setSave.setFolder, setSave.setFile) &&
                 PostEndRequest(&request) == 1
             ? 1
             : 0;
}

int CLWSA_Presenter::PostLocalFinalAction(int32_t outputKind) {
  const char* file = FinalActionFile(startParams);
  const size_t length = strnlen(file, kFinalFileSize);
  // Both a file and an output are needed; otherwise nothing is posted and the caller notes the
  // failure.
  if (length == 0 || setSave.idOutput < 0) return 0;
  char name[260] = {};
  CopyText(name, file, length);
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryFinalAction;
  request.code = kCodeFinalAction;
  request.target = -1;
  // With no flags of its own, a tracked action carries 0x101 | 0x200 = 0x301, an untracked one
  // 0x101.
  request.extra[0] = FinalActionFlags(startParams) | kFinalActionFlags |
                     (setSave.bProgressTracked != 0 ? kFinalActionTracked : 0);
  request.extra[1] = 2;
  request.extra[2] = outputKind;
  request.extra[3] = setSave.idOutput;
  request.origin = 0;
  request.idRequester = entityId;
  // A relative name is placed in the folder of the saved set. CopyText returns nothing, so the
  // comma expression supplies the true for the absolute case.
  const bool named = IsAbsolute(name) ? (CopyText(request.path, name, length), true)
                                      : JoinPath(request.path, setSave.setFolder, name);
  return named && PostEndRequest(&request) == 1 ? 1 : 0;
}

int CLWSA_Presenter::RequestSetSave() {
  // Marks left from an earlier step would make EndCoreAction wait for an answer that is no longer
  // due.
  for (SLWPresenterCoreNode& node : coreNodes) node.bSaving = 0;
  if ((setSave.fFlags & kSetSaveSet) == 0) return 1;
  // A super compound without any listed core is saved like an output of this core alone.
  if (setSave.tOutputKind == kOutputSuperCompound && !coreNodes.empty()) {
    return SendEndActionToCores(kStepSaveSet);
  }
  if (PostLocalSetSave() == 1) {
    // Here 0 means that an answer is awaited and 1 that there is none to wait for. The branch to
    // the cores returns 1 either way, and bAwaitingAnswer tells whether requests are out.
    setSave.bAwaitingAnswer = 1;
    return 0;
  }
  // The failure is only recorded. The steps go on, and RequestFinalAction and FinishEndActions
  // read it later.
  setSave.fEndStatus |= kEndSetSaveFailed;
  return 1;
}

int CLWSA_Presenter::RequestFinalAction() {
  for (SLWPresenterCoreNode& node : coreNodes) node.bSaving = 0;
  // After a failed save the action is left out, as the set it belongs to was not stored.
  if ((setSave.fEndStatus & kEndSetSaveFailed) != 0 ||
      (setSave.fFlags & kSetSaveFinalAction) == 0) {
    return 1;
  }
  const size_t length = strnlen(FinalActionFile(startParams), kFinalFileSize);
  if (length != 0 && setSave.tOutputKind == kOutputSuperCompound && !coreNodes.empty()) {
    return SendEndActionToCores(kStepFinalAction);
  }
  if (PostLocalFinalAction(kLocalFinalActionKind) == 1) {
    setSave.bAwaitingAnswer = 1;
    return 0;
  }
  setSave.fEndStatus |= kEndFinalActionFailed;
  return 1;
}

int CLWSA_Presenter::OnEndActionDone(int32_t code, intptr_t parameter, int* error) {
  // An answer counts only in the step that waits for it, so a late one, or one meant for the other
  // step, changes nothing.
  const bool saved = code == kPresenterMsgSetSaved && LoadStep() == kStepSetSaving;
  const bool acted = code == kPresenterMsgFinalActionDone && LoadStep() == kStepFinalActing;
  if (!saved && !acted) return 1;
  // On a super compound this core's own part is one of the cores the step waits for.
  for (SLWPresenterCoreNode& node : coreNodes) {
    if (node.bLocal == 0 || node.bSaving == 0) continue;
    // The steps run on only when this was the last core outstanding; until then the answer is
    // merely noted.
    return EndCoreAction(&node, parameter != 1) == 1 ? RunSteps(code, error) : 1;
  }
  setSave.bAwaitingAnswer = 0;
  // Anything but 1 is a failure: a save that wrote nothing, an action refused or halted.
  if (parameter != 1) {
    if (saved && (setSave.fFlags & kSetSaveSet) != 0) setSave.fEndStatus |= kEndSetSaveFailed;
    if (acted && (setSave.fFlags & kSetSaveFinalAction) != 0) {
      setSave.fEndStatus |= kEndFinalActionFailed;
    }
  }
  // Moves on after a failure as well; the outcome travels in fEndStatus and does not hold up the
  // sequence.
  NextStep();
  return RunSteps(code, error);
}

int CLWSA_Presenter::AbandonEndActions(int32_t code, int* error) {
  if (setSave.bAwaitingAnswer != 0) {
    // An answer that never came counts as a failure of the step that waited for it, which
    // FinishEndActions reports to the host.
    setSave.fEndStatus |= LoadStep() == kStepSetSaving ? kEndSetSaveFailed : kEndFinalActionFailed;
    setSave.bAwaitingAnswer = 0;
  }
  // An answer that comes later finds the presenter at rest and is dropped.
  SetStep(kStepFinish);
  return RunSteps(code, error);
}

void CLWSA_Presenter::FinishEndActions() {
  if ((setSave.fFlags & kSetSaveRestoreCorrection) != 0) {
    // Puts back the correction that KeepCorrectionForSave had set aside and publishes it, since
    // the cleared one was in force meanwhile.
    correction = setSave.savedCorrection;
    WriteInOut({kChannelRenderParam});
  }
  if ((setSave.fFlags & kSetSaveHostTask) != 0 && core != nullptr) {
    // Asked again because the host may have moved to another task since the preparation; a task
    // that is neither of the two is not finished from here.
    const int32_t task = CurrentHostTask();
    if (task == kTaskPresentFiles || task == kTaskAfterPresentFiles) {
      if (setSave.bProgressTracked != 0) core->processInterface.SetProgress(timeout, 7, 100);
      // 0 reports end actions that ran without failure, 108 that one failed, and 1 that neither a
      // save nor a final action was planned.
      int32_t result = 0;
      if ((setSave.fEndStatus & (kEndSetSaveFailed | kEndFinalActionFailed)) != 0) {
        result = kTaskResultActionFailed;
      } else if ((setSave.fFlags & (kSetSaveSet | kSetSaveFinalAction)) == 0) {
        result = 1;
      }
      if (core->processInterface.FinishTask(task, result, timeout) != 1) {
        setSave.fEndStatus |= kEndHostTaskFailed;
      }
    }
  }
  // Clearing the record makes a second call do nothing, so the correction is not restored twice
  // nor the task finished twice.
  setSave = SLWPresenterSetSave{};
}

void CLWSA_Presenter::EndHostTaskOnDeactivation() {
  if ((setSave.fFlags & kSetSaveHostTask) == 0 || core == nullptr) return;
  const int32_t task = CurrentHostTask();
  if (task != kTaskPresentFiles && task != kTaskAfterPresentFiles) return;
  if (setSave.bProgressTracked != 0) {
    core->processInterface.SetProgress(timeout, task == kTaskAfterPresentFiles ? 7 : 8, 100);
  }
  core->processInterface.FinishTask(task, kTaskResultEnded, timeout);
  // With the flags gone, a later FinishEndActions finds no host task and does not report a second
  // result.
  setSave = SLWPresenterSetSave{};
}

// --- the cores of a super compound ------------------------------------------------------------

int32_t CLWSA_Presenter::CoreCompoundId(const SLWPresenterCoreNode& node) const {
  // The compound the core holds itself goes first; only when there is none, shown by a negative
  // id, does the id of the selected output serve.
  const int32_t held = CoreSetCompound(node);
  return held >= 0 ? held : setSave.idOutput;
}

int CLWSA_Presenter::SendEndActionToCores(int32_t step) {
  const bool save = step == kStepSaveSet;
  int32_t sent = 0;
  for (SLWPresenterCoreNode& node : coreNodes) {
    if (node.bLocal != 0) {
      // This core is not linked to itself: its own set is saved, and its final action run, as
      // for an output of its own.
      if (save ? PostLocalSetSave() == 1 : PostLocalFinalAction(kSuperFinalActionKind) == 1) {
        node.bSaving = 1;
        ++sent;
      } else {
        // A local request that could not be posted counts as failed at once, because no answer
        // will come for it.
        setSave.fEndStatus |= save ? kEndSetSaveFailed : kEndFinalActionFailed;
      }
      continue;
    }
    // Cores that are not connected are passed over and not waited for, so they cannot keep the
    // step from ending.
    if (node.bConnected == 0) continue;
    int done = 0;
    if (save) {
      if (node.setFile[0] == 0) continue;
      // The set file, then the save's word, the wait flag and the word. The save is waited for
      // on that core, which reports no completion of a request it did not wait for: its answer
      // is the save's completion.
      uint8_t payload[272] = {};
      // The 272 bytes are the name field from 0 and three words of 4 bytes at 260, 264 and 268.
      // The name field must not outgrow 260 bytes, or the words would overwrite its end.
      std::memcpy(payload, node.setFile, sizeof node.setFile);
      const int32_t words[3] = {static_cast<int32_t>(kSaveSetWord), 1, 1};
      std::memcpy(payload + 260, words, sizeof words);
      done = SendCoreRequest(kCoreCmdSaveSet, node.name, 1, payload, sizeof payload);
    } else {
      // The final action asks for more than the save does: the core must be confirmed as well as
      // connected.
      if (node.bConfirmed == 0) continue;
      SLWUMA_BehaviourRequest request;
      request.category = kCategoryRemoteFinalAction;
      request.code = kCodeFinalAction;
      request.target = -1;
      request.params[1] = 1;
      request.extra[0] = FinalActionFlags(startParams) | kFinalActionFlags;
      request.extra[1] = 2;
      // The same number as kSuperFinalActionKind, which the local branch passes for this core's
      // part.
      request.extra[2] = 4;
      request.extra[3] = CoreCompoundId(node);
      const char* file = FinalActionFile(startParams);
      CopyText(request.path, file, strnlen(file, kFinalFileSize));
      uint8_t wire[kRemoteRequestSize];
      BehaviourRequestToWire(request, wire);
      done = SendCoreRequest(kCoreCmdFinalAction, node.name, 1, wire, sizeof wire);
    }
    if (done == 1) {
      // The mark shows that an answer from this core is due; EndCoreAction clears it, and the step
      // ends when no node carries it any more.
      node.bSaving = 1;
      ++sent;
    }
  }
  // When nothing was sent there is nothing to wait for, and the sequence is not held up.
  setSave.bAwaitingAnswer = sent > 0 ? 1 : 0;
  if (sent > 0 && setSave.bProgressTracked != 0 && core != nullptr) {
    setSave.progress = 0.0;
    // Each core counts for an equal share: with four requests out, every answer adds 25 percent.
    setSave.progressStep = 100.0 / sent;
    core->processInterface.SetProgress(timeout, save ? 5 : 6, 0);
  }
  return 1;
}

int CLWSA_Presenter::EndCoreAction(SLWPresenterCoreNode* node, bool failed) {
  const int32_t step = LoadStep();
  // A second answer from the same core, or one outside the two waiting steps, is ignored, so no
  // core is counted twice.
  if (node->bSaving == 0 || (step != kStepSetSaving && step != kStepFinalActing)) return 0;
  node->bSaving = 0;
  if (failed) {
    if (step == kStepSetSaving && (setSave.fFlags & kSetSaveSet) != 0) {
      setSave.fEndStatus |= kEndSetSaveFailed;
    }
    if (step == kStepFinalActing && (setSave.fFlags & kSetSaveFinalAction) != 0) {
      setSave.fEndStatus |= kEndFinalActionFailed;
    }
  }
  if (setSave.bProgressTracked != 0 && setSave.progressStep > 0.0 && core != nullptr) {
    // Shares such as 100 / 3 are not exact, so the sum is capped at 100. The value sent is cut to
    // whole numbers: 33, then 66.
    setSave.progress = std::min(100.0, setSave.progress + setSave.progressStep);
    core->processInterface.SetPercent(static_cast<int32_t>(setSave.progress), timeout);
  }
  // Returns 1 only for the last outstanding core, and by then the step has already been advanced.
  // The caller needs just to run the steps.
  for (const SLWPresenterCoreNode& other : coreNodes) {
    if (other.bSaving != 0) return 0;
  }
  // Makes up for a sum that rounding left just below 100, so the host still sees the full value.
  if (setSave.bProgressTracked != 0 && setSave.progress < 100.0 && core != nullptr) {
    core->processInterface.SetPercent(100, timeout);
  }
  setSave.bAwaitingAnswer = 0;
  NextStep();
  return 1;
}

int CLWSA_Presenter::OnRemoteNotify(intptr_t featureId, int* error) {
  const int32_t id = static_cast<int32_t>(featureId);
  if (id < 0) {
    if (error != nullptr) *error = lw::kErrBadRequest;
    return 0;
  }
  SLWPresenterCoreNode* node = nullptr;
  for (SLWPresenterCoreNode& n : coreNodes) {
    // Points into coreNodes instead of copying, because the marks cleared further down must change
    // the listed node itself.
    if (n.idFeatureDataSet == id) node = &n;
  }
  CLWDataSet* feature = nullptr;
  int err = 0;
  if (core == nullptr ||
      core->dataSetRegistry.LockById(id, this, true, &feature, timeout, &err) != 1) {
    return 1;  // gone with its core's link
  }
  // Reports are copied while the data set is locked and handled after it is released, so that the
  // steps they set off do not run under this lock.
  std::vector<SLWFeatureRequest> served;
  std::vector<SLWCoreAgentEvent> agents;
  SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this);
  if (own != nullptr) {
    try {
      served.assign(own->requests.data, own->requests.data + own->requests.count);
      for (const SLWFeatureAgentEvent* e = own->agentEvents.head; e != nullptr; e = e->next) {
        if (e->bChanged == 0) continue;
        SLWCoreAgentEvent& event = agents.emplace_back();
        event.agentNumber = e->agentNumber;
        event.agentType = e->agentType;
        event.lastEvent = e->lastEvent;
        event.startWord = e->startWord;
        // One byte less than the field is copied, which leaves the last one as emplace_back
        // initialised it.
        std::memcpy(event.name, e->text, sizeof event.name - 1);
        for (const SLWInteractionEvent& i : e->interactions) {
          if (i.bChanged != 0 && (i.lastEvent == kFeatureInteractionBegin ||
                                  (i.memberBits & kDisplayListBit) != 0)) {
            event.displaysChanged = true;
          }
        }
      }
    } catch (const std::bad_alloc&) {
      // Half a copy is not worked with: when memory runs out both lists are emptied.
      served.clear();
      agents.clear();
    }
    // The agents stay watched, so that their interactions are still reported; an agent that
    // ended is let go.
    own->Clear();
    for (SLWFeatureAgentEvent* e = own->agentEvents.head; e != nullptr;) {
      // The successor is read before the entry may be removed; afterwards the entry can no longer
      // be followed.
      SLWFeatureAgentEvent* following = e->next;
      const bool ended = std::any_of(agents.begin(), agents.end(), [&](const SLWCoreAgentEvent& a) {
        return a.agentNumber == e->agentNumber && a.lastEvent == kFeatureAgentEnded;
      });
      if (ended) own->agentEvents.Remove(e);
      e = following;
    }
  }
  for (SLWFeatureRequest& entry : served) {
    // The texts came from another core, so they are closed at their last byte before the string
    // functions below run over them.
    entry.request.path[sizeof entry.request.path - 1] = 0;
    entry.request.originName[sizeof entry.request.originName - 1] = 0;
  }
  CLWDataSet::UnlockAndNotify(this, feature, nullptr, false);
  // A report of an unknown core has been cleared from its watcher by now, but there is no node to
  // apply it to.
  if (node == nullptr) return 1;
  const int32_t step = LoadStep();
  bool moved = false;
  for (SLWFeatureRequest& entry : served) {
    // Once EndCoreAction has cleared the mark, further reports of the same batch stop here, even
    // though step still holds the old value.
    if (entry.code != kFeatureRequestWithPayload || node->bSaving == 0) continue;
    const char* wanted = step == kStepSetSaving     ? node->setFile
                         : step == kStepFinalActing ? FinalActionFile(startParams)
                                                    : nullptr;
    if (wanted == nullptr) continue;
    // Only the file names are compared, as folders differ between cores: D:/sets/a.lws here
    // matches /data/a.lws there. Upper and lower case count as different.
    if (std::strcmp(FileNamePart(entry.request.path), FileNamePart(wanted)) != 0) continue;
    // The call stands before the or, so it is made even when an earlier report already moved the
    // step. A result of -1 marks the core's part as failed.
    moved = EndCoreAction(node, entry.request.result == -1) == 1 || moved;
  }
  const bool presenterKnown = ApplyCoreAgentEvents(node, agents);
  bool loaded = false;
  if (ApplyCoreLoadReports(node, served, &loaded, error) != 1) return -1;
  // All reports are applied first and the steps run once for them together, and only if something
  // changed that they could act on.
  return moved || loaded || presenterKnown ? RunSteps(AM_FEATURE_EVENT, error) : 1;
}

}  // namespace LWRunTimeEnvironement
