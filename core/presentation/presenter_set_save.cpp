// The end of a presentation with end actions: the calibration set saved with the correction the
// user chose while presenting, then a final action on a file, both as behaviour requests the
// root scheduler serves, and the outside host's process-interface task finished with their
// outcome.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/core_runtime.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter.h"
#include "core/runtime/core_files.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {
namespace {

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
constexpr uint32_t kSaveSetWord = 143;
constexpr int32_t kFinalActionFlags = 0x101;
constexpr int32_t kFinalActionTracked = 0x200;

// The final-action block's file name and flags word follow its index in the record.
constexpr size_t kFinalFileSize = 260;
const char* FinalActionFile(const lw::SLWResourceParam& params) {
  return reinterpret_cast<const char*>(params.fixed.reserved);
}
int32_t FinalActionFlags(const lw::SLWResourceParam& params) {
  int32_t flags = 0;
  std::memcpy(&flags, params.fixed.reserved + kFinalFileSize, sizeof(flags));
  return flags;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

// The part after the last separator.
const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (IsSeparator(*p)) name = p + 1;
  }
  return name;
}

bool IsAbsolute(const char* path) {
  return IsSeparator(path[0]) || (path[0] != 0 && path[1] == ':' && IsSeparator(path[2]));
}

// folder followed by name, a separator between them when the folder has none at its end; false
// (target empty) when the whole does not fit.
bool JoinPath(char (&target)[260], const char* folder, const char* name) {
  const size_t length = std::strlen(folder);
  const char* between = length > 0 && !IsSeparator(folder[length - 1]) ? "/" : "";
  const int written = std::snprintf(target, sizeof target, "%s%s%s", folder, between, name);
  if (written < 0 || static_cast<size_t>(written) >= sizeof target) {
    target[0] = 0;
    return false;
  }
  return true;
}

template <size_t N>
void CopyText(char (&target)[N], const char* source, size_t length) {
  const size_t n = std::min(length, N - 1);
  std::memcpy(target, source, n);
  target[n] = 0;
}

}  // namespace

void FormatSetFileName(char (&target)[260], const lwos::SYSTEMTIME& now) {
  std::snprintf(target, sizeof target, "LWSet_XML_%.2i%.2i%.2i_%.2i%.2i%.2i_%.3i.lws",
                now.wYear % 100, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond,
                now.wMilliseconds);
}

int CLWSA_Presenter::CurrentHostTask() {
  int32_t task = 0;
  if (core == nullptr || core->processInterface.GetCurrentTask(&task, nullptr, timeout) != 1) {
    return 0;
  }
  return task;
}

int CLWSA_Presenter::PrepareSetSave(bool network) {
  setSave = SLWPresenterSetSave{};
  const SLWPresenterOutput* output = FirstSelectedOutput(vOutputs);
  setSave.tOutputKind = output != nullptr ? output->tKind : tOutputMode;
  setSave.idOutput = output != nullptr ? output->Id() : -1;
  if (startParams.fixed.iRunWord1 != 0 && startParams.fixed.iRunWord2 == kFinalActionOn) {
    if (network) {
      setSave.fFlags |= kSetSaveSet;
      if (FinalActionFile(startParams)[0] != 0) setSave.fFlags |= kSetSaveFinalAction;
    }
    const int32_t task = CurrentHostTask();
    if (task == kTaskPresentFiles) {
      setSave.bProgressTracked = 1;
      setSave.fFlags |= kSetSaveHostTask;
    } else if (task == kTaskAfterPresentFiles) {
      setSave.fFlags |= kSetSaveHostTask;
    }
  }
  if (network && (correction.fFeatures & kCorrectionSaveMark) != 0 &&
      (correction.fFeaturesAvail & kCorrectionSaveMark) != 0) {
    setSave.fFlags |= kSetSaveSet;
  }
  if ((setSave.fFlags & (kSetSaveSet | kSetSaveFinalAction)) == 0) return 1;
  static constexpr char kTag = 0;
  if (lw::SLWLogFile::Lock(timeout, &lw::GlobalCoreFiles, &kTag) == 1) {
    if (lw::GlobalCoreFiles.bCurrentSet != 0 && lw::GlobalCoreFiles.strCurrentSetPath[0] != 0) {
      const char* path = lw::GlobalCoreFiles.strCurrentSetPath;
      const size_t length = strnlen(path, sizeof lw::GlobalCoreFiles.strCurrentSetPath);
      const char* name = FileNamePart(path);
      CopyText(setSave.setFile, name, length - static_cast<size_t>(name - path));
      CopyText(setSave.setFolder, path, static_cast<size_t>(name - path));
    }
    lw::SLWLogFile::Unlock(&lw::GlobalCoreFiles, &kTag);
  }
  if (setSave.setFile[0] == 0) {
    lwos::SYSTEMTIME now{};
    lwos::GetLocalTime(&now);
    FormatSetFileName(setSave.setFile, now);
  }
  if (setSave.setFolder[0] == 0 && core != nullptr) {
    core->frontend.GetDataFolder(setSave.setFolder, sizeof setSave.setFolder, nullptr, timeout);
  }
  return 1;
}

void CLWSA_Presenter::KeepCorrectionForSave() {
  if ((setSave.fFlags & (kSetSaveSet | kSetSaveFinalAction)) == 0) return;
  setSave.savedCorrection = correction;
  setSave.fFlags |= kSetSaveRestoreCorrection;
  ResetCorrection();
  correction.fFeatures = 0;
}

int32_t CLWSA_Presenter::EndActionStep() const {
  if ((setSave.fFlags & kSetSaveSet) != 0) return kStepSaveSet;
  if ((setSave.fFlags & kSetSaveFinalAction) != 0) return kStepFinalAction;
  return kStepEvaluate;
}

int CLWSA_Presenter::PostEndRequest(SLWUMA_BehaviourRequest* request) {
  if (core == nullptr) return 0;
  int error = 0;
  return core->frontend.PostBehaviourRequest(request, &error, false, timeout) == 1 ? 1 : 0;
}

int CLWSA_Presenter::RequestSetSave() {
  if ((setSave.fFlags & kSetSaveSet) == 0) return 1;
  SLWUMA_BehaviourRequest request;
  request.category = kCategorySaveSet;
  request.code = kCodeFile;
  request.target = entityId;
  request.fFlags = kSaveSetWord;
  request.extra[3] = setSave.bProgressTracked;
  request.origin = 0;
  request.idRequester = -1;
  if (setSave.setFile[0] != 0 && JoinPath(request.path, setSave.setFolder, setSave.setFile) &&
      PostEndRequest(&request) == 1) {
    setSave.bAwaitingAnswer = 1;
    return 0;
  }
  setSave.fEndStatus |= kEndSetSaveFailed;
  return 1;
}

int CLWSA_Presenter::RequestFinalAction() {
  if ((setSave.fEndStatus & kEndSetSaveFailed) != 0 ||
      (setSave.fFlags & kSetSaveFinalAction) == 0) {
    return 1;
  }
  const char* file = FinalActionFile(startParams);
  const size_t length = strnlen(file, kFinalFileSize);
  if (length == 0 || setSave.idOutput < 0) {
    setSave.fEndStatus |= kEndFinalActionFailed;
    return 1;
  }
  char name[260] = {};
  CopyText(name, file, length);
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryFinalAction;
  request.code = kCodeFinalAction;
  request.target = -1;
  request.extra[0] = FinalActionFlags(startParams) | kFinalActionFlags |
                     (setSave.bProgressTracked != 0 ? kFinalActionTracked : 0);
  request.extra[1] = 2;
  request.extra[2] = 3;
  request.extra[3] = setSave.idOutput;
  request.origin = 0;
  request.idRequester = entityId;
  const bool named = IsAbsolute(name) ? (CopyText(request.path, name, length), true)
                                      : JoinPath(request.path, setSave.setFolder, name);
  if (named && PostEndRequest(&request) == 1) {
    setSave.bAwaitingAnswer = 1;
    return 0;
  }
  setSave.fEndStatus |= kEndFinalActionFailed;
  return 1;
}

int CLWSA_Presenter::OnEndActionDone(int32_t code, intptr_t parameter, int* error) {
  const bool saved = code == kPresenterMsgSetSaved && LoadStep() == kStepSetSaving;
  const bool acted = code == kPresenterMsgFinalActionDone && LoadStep() == kStepFinalActing;
  if (!saved && !acted) return 1;
  setSave.bAwaitingAnswer = 0;
  // Anything but 1 is a failure: a save that wrote nothing, an action refused or halted.
  if (parameter != 1) {
    if (saved && (setSave.fFlags & kSetSaveSet) != 0) setSave.fEndStatus |= kEndSetSaveFailed;
    if (acted && (setSave.fFlags & kSetSaveFinalAction) != 0) {
      setSave.fEndStatus |= kEndFinalActionFailed;
    }
  }
  NextStep();
  return RunSteps(code, error);
}

int CLWSA_Presenter::AbandonEndActions(int32_t code, int* error) {
  if (setSave.bAwaitingAnswer != 0) {
    setSave.fEndStatus |= LoadStep() == kStepSetSaving ? kEndSetSaveFailed : kEndFinalActionFailed;
    setSave.bAwaitingAnswer = 0;
  }
  // An answer that comes later finds the presenter at rest and is dropped.
  SetStep(kStepFinish);
  return RunSteps(code, error);
}

void CLWSA_Presenter::FinishEndActions() {
  if ((setSave.fFlags & kSetSaveRestoreCorrection) != 0) {
    correction = setSave.savedCorrection;
    WriteInOut({kChannelRenderParam});
  }
  if ((setSave.fFlags & kSetSaveHostTask) != 0 && core != nullptr) {
    const int32_t task = CurrentHostTask();
    if (task == kTaskPresentFiles || task == kTaskAfterPresentFiles) {
      if (setSave.bProgressTracked != 0) core->processInterface.SetProgress(timeout, 7, 100);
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
  setSave = SLWPresenterSetSave{};
}

}  // namespace LWRunTimeEnvironement
