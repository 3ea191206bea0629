// What the multi-projector calibration tells the outside: its stage and mode block, progress
// notices to the front-end window, black on its displays, the error dialog, the end of a
// process-interface task, and the requests that save its calibration sets and export the
// warp/blend file (the session writes no file itself).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/session_start_ctrl_data.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/files/file_names.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/runtime_option_values.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/step_agent.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int32_t kStageKind = 2;
constexpr int32_t kStageDoneKind = 5;
// The highest page PostStage passes on: 0 and 21 go through, while 22 or a negative value is
// dropped without any sign to the caller.
constexpr int32_t kLastStage = 21;
// Side length in pixels of the picture ShowBlack describes; the display's own resolution plays no
// part there.
constexpr int32_t kBlackSize = 64;
// Behaviour requests of the session.
constexpr int32_t kCategorySave = 22;
constexpr int32_t kCategoryLoad = 23;
constexpr int32_t kSelectLoadedSet = 1;
constexpr int32_t kCategoryWarpBlend = 21;
constexpr int32_t kFileCode = 15;
constexpr int32_t kExportWarpBlendCode = 26;
// Goes into params[0] of a save request. Category and code are the same for both kinds of set, so
// this value alone tells the session set from a display set, which also names its display in
// params[1].
constexpr int32_t kSelectSessionSet = 143;
constexpr int32_t kSelectDisplaySet = 144;
constexpr uint32_t kExtCalibDisplaySets = 0x20000;
// Tested in the flag word a task's block carries behind its file name; when set,
// RequestWarpBlendExport returns 1 before anything is posted.
constexpr uint32_t kTaskNoExport = 0x10000;
constexpr int32_t kExportFormatWarpBlend = 2;
constexpr int32_t kExportTargetCompound = 3;
// The process-interface task's answer member.
constexpr int32_t kTaskAnswerType = 50;
constexpr int32_t kTaskFinished = 7;
constexpr int32_t kTaskError = 8;
// The session interaction's member that carries the mode block, its status bit, and what the
// front end asks of it: new mode bits, and (with those) no echo of the block back to it.
constexpr int32_t kModeMember = 2;
// Member 2 gives 1 << 2 = 0x4, the bit ReadInteractionChanges looks for in the status word.
constexpr uint32_t kModeMemberChanged = 1u << kModeMember;
constexpr int32_t kAskNewModeBits = 0x1;
constexpr int32_t kAskQuiet = 0x2;
constexpr int32_t kModeBitsMask = 0x1F;

// Compares the text from the last dot, ignoring ASCII case and independent of the locale:
// "wall.LWS" matches, "wall.lws.bak" does not.
bool EndsWithLws(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // The length check also keeps the loop below within the string, as it reads exactly four
  // characters.
  if (dot == nullptr || std::strlen(dot) != 4) return false;
  const char* lws = ".lws";
  for (int i = 0; i < 4; ++i) {
    const char c = dot[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lws[i]) return false;
  }
  return true;
}

// Path of at most 259 characters from folder and name: false when it does not fit.
bool JoinPath(char (&path)[260], const char* folder, const char* name) {
  // No separator is inserted, so the folder has to end with its own. snprintf returns the length
  // the whole text needs, so a result of 260 or more means the path was cut.
  const int written = std::snprintf(path, sizeof path, "%s%s", folder, name);
  return written >= 0 && written < static_cast<int>(sizeof path);
}

// Cuts silently after 259 characters but always terminates the target; callers that must notice a
// cut check the length beforehand.
void CopyPath(char (&target)[260], const char* source) {
  std::snprintf(target, sizeof target, "%s", source);
}

}  // namespace

// Reduces a path to its bare file name in place and makes it end in ".lws". Returns 0 when no name
// is left or the extension has no room; the folder may already have been stripped by then.
int NormaliseSetFileName(char (&name)[260]) {
  name[sizeof name - 1] = '\0';
  if (name[0] == '\0') return 0;
  if (const char* base = lw::AfterLastSeparator(name); base != name) {
    if (base[0] == '\0') return 0;
    // Source and destination overlap in the same buffer, which rules out memcpy; the extra byte
    // moves the terminator along.
    std::memmove(name, base, std::strlen(base) + 1);
  }
  if (EndsWithLws(name)) return 1;
  const size_t length = std::strlen(name);
  // The extension and the terminator need five bytes: a name of 255 characters still fits, one of
  // 256 is refused.
  if (length + 4 >= sizeof name) return 0;
  std::memcpy(name + length, ".lws", 5);
  return 1;
}

// --- stage, mode, notices ------------------------------------------------------------------------

void CLWSA_MultiCalib::PostStage(int32_t stage) {
  if (stage < 0 || stage > kLastStage) return;
  SetDialogPage(stage);
}

void CLWSA_MultiCalib::PostStageDone() {
  if ((fRunFlags & kRunFrontend) == 0) return;
  const SLWCommandPair state{4, kStageDoneKind};
  WriteOwn(kChannelCommandKind, &state);
}

// With takeLock false the caller must already hold linkOwnDs, since the block is then written
// directly. Either way the run flags are copied into the block first, so what is published matches
// fRunFlags.
int CLWSA_MultiCalib::WriteSessionMode(bool takeLock) {
  sessionInfo.fOptions = fRunFlags;
  if (takeLock) return WriteOwn(kChannelSessionStart, &sessionInfo);
  return linkOwnDs != nullptr && linkOwnDs->Write(kChannelSessionStart, &sessionInfo) == 1 ? 1 : 0;
}

int CLWSA_MultiCalib::ShowFrontend(bool show) {
  if ((bFrontendHidden == 0) == show) return 1;
  lwos::HWND window = nullptr;
  if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  if (window == nullptr || !lwos::PostMessage(window, lw::WM_LW_SHOW_FRONTEND, 0, show ? 1 : 0)) {
    return 0;
  }
  // Changed only once the message was posted, so a failed call can be repeated. It records what
  // was asked for, as PostMessage does not wait for the window to act.
  bFrontendHidden = show ? 0 : 1;
  return 1;
}

bool CLWSA_MultiCalib::IsFrontendDisplay(int32_t displayId) const {
  return displayId >= 0 && std::find(vFrontendDisplays.begin(), vFrontendDisplays.end(),
                                     displayId) != vFrontendDisplays.end();
}

int CLWSA_MultiCalib::ResetCurrentDisplayNode() {
  SLWCalibTargetNode* node = CurrentTarget();
  if (node == nullptr || EntryOf(node->display.resID) == nullptr) return 0;
  // Clears only the low eight bits: 0x1203 becomes 0x1200.
  node->fResult &= ~0xFFu;
  node->result.reset();
  node->tmCreated = lwos::SYSTEMTIME{};
  return 1;
}

// A negative entry means all displays; otherwise it indexes vDisplays, not vTargets as in
// ShowProgressPicture. One display that fails does not stop the others, but turns the result to 0.
int CLWSA_MultiCalib::ShowBlack(int32_t entry) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, nullptr, kBlackSize, kBlackSize, 1, 1, 0, 0, 0);
  int shown = 1;
  for (size_t i = 0; i < vDisplays.size(); ++i) {
    if (entry >= 0 && static_cast<size_t>(entry) != i) continue;
    CLWDataSet* display = KeepLiveDisplay(&vDisplays[i]) ? vDisplays[i].dataSet : nullptr;
    if (display == nullptr || ShowDisplayLevel(display, this, desc, 0.0f, nullptr, timeout) != 1) {
      shown = 0;
    }
  }
  return shown;
}

// Draws the picture on one target, or on all for a negative index, and rebuilds progressStates on
// each call. Displays that fail add no state, so positions in progressStates need not match those
// in vTargets.
int CLWSA_MultiCalib::ShowProgressPicture(int32_t index, int32_t steps, const char* text) {
  progressStates.Resize(0);
  int shown = 1;
  for (size_t i = 0; i < vTargets.size(); ++i) {
    if (index >= 0 && static_cast<size_t>(index) != i) continue;
    const SLWCalibTargetNode& node = vTargets[i];
    SLWDisplayAgentEntry* entry = EntryOf(node.display.resID);
    CLWDataSet* display = entry != nullptr && KeepLiveDisplay(entry) ? entry->dataSet : nullptr;
    lw::SLWProgressState state;
    bool drawn = false;
    if (display != nullptr && node.display.rDimW > 0 && node.display.rDimH > 0) {
      // The hold lives only in this block: the content pointer must not be used after it, and
      // InitProgressState below gets the display without this hold.
      SLWDataSetHold hold;
      if (hold.Lock(display, true, this, timeout) == 1) {
        SLWDisplayContentRecord* content = DisplayContentOf(display, this);
        drawn = content != nullptr &&
                lw::RenderProgressNotifyImage(text, &content->image, &state, node.display.rDimW,
                                              node.display.rDimH) == 1;
        if (drawn) MarkDisplayContentShown(content);
        hold.Unlock(drawn);
      }
    }
    // The picture advances by a step as each part of the work is done.
    if (!drawn ||
        lw::InitProgressState(steps, display, this, &state, static_cast<int32_t>(timeout),
                              node.display.resID) != 1 ||
        progressStates.PushBack(state) != 1) {
      shown = 0;
    }
  }
  return shown;
}

// Returns 1 with at least one entry, 0 when there is nothing to report and -1 on failure, when the
// list may be partly filled. Displays that are no longer live are skipped, so the list can be
// shorter than vDisplays.
int CLWSA_MultiCalib::CollectDisplayContentInfo(lw::SLWArray<SLWDisplayContentInfo>* infos) {
  if (infos == nullptr) return -1;
  infos->Resize(0);
  // The display outputs exist from the display loop on.
  if (LoadStep() <= 3) return 0;
  for (SLWDisplayAgentEntry& entry : vDisplays) {
    if (!KeepLiveDisplay(&entry) || entry.agent == nullptr) continue;
    SLWDisplayContentInfo info{};
    if (SendRequest(entry.agent, kAgentMsgContentInfo, &info, timeout) != 1 ||
        infos->PushBack(info) != 1) {
      return -1;
    }
  }
  return infos->count > 0 ? 1 : 0;
}

int CLWSA_MultiCalib::ReportError(int32_t category) {
  // After the last display iDisplay equals the number of targets, so with three targets a value of
  // 3 is reported as -1, no particular display.
  SetTaskStep(kTaskError, iDisplay < static_cast<int32_t>(vTargets.size()) ? iDisplay : -1);
  if ((fRunFlags & kRunFrontend) == 0) return -1;
  return ShowMessage(category) == 1 ? 1 : -1;
}

void CLWSA_MultiCalib::ReportTaskResult(int result) {
  const int32_t current = LoadStep();
  if (result == 0 && tOrigin == kOriginFrontend && (current == 21 || current == 26)) {
    // The front end offers to save the new calibration set.
    lwos::HWND window = nullptr;
    if (core != nullptr) core->frontend.GetFrontendWindow(&window, nullptr, timeout);
    if (window != nullptr) {
      // The session's id sits above the low 16 bits and the notice code below: id 5 gives 0x50007.
      const auto wParam = static_cast<lwos::WPARAM>((static_cast<uint32_t>(entityId) << 16) | 7u);
      lwos::PostMessage(window, lw::WM_LW_PROGRESS, wParam, 1);
    }
  }
  if (tOrigin != kOriginTask || core == nullptr) return;
  lw::SLWProcessInterface& task = core->processInterface;
  if (result != 0) {
    task.SetStepValue(kTaskError, -1, timeout);
    return;
  }
  task.SetStepValue(kTaskFinished, -1, timeout);
  int32_t currentTask = 0;
  int err = 0;
  task.GetCurrentTask(&currentTask, &err, timeout);
  // Only step 28 answers with file names; a task ending at another step is finished with 113 and
  // no answer member.
  if (current != 28) {
    task.FinishTask(currentTask, 113, timeout);
    return;
  }
  bool written = false;
  // RequestSessionSetSave fills this name once its request is posted; without it no answer is
  // written.
  if (answer.savedSet[0] != '\0') {
    lw::SLWUMA_GUICtrlData block;
    if (lw::CreateGUICtrlInitBuffer(&block, kTaskAnswerType, &answer, sizeof answer) == 1) {
      written = task.WriteAnswerMember(block, currentTask, &err, timeout) == 1;
    }
    lw::FreeGUICtrlData(&block);
  }
  const bool created = answer.created[0] != 0 || answer.created[1] != 0;
  // Nothing created ends the task with 7, something created but no answer written with 77, and
  // both together with 0.
  task.FinishTask(currentTask, !created ? 7 : written ? 0 : 77, timeout);
}

// --- the front end's answers ---------------------------------------------------------------------

int CLWSA_MultiCalib::ReadInteractionChanges(CLWInterOb* link) {
  uint32_t status = 0;
  int32_t notify = kNotifyUnread;
  link->Read(kChannelStatus, &status);
  link->Read(kChannelGuiNotify, &notify);
  if (notify != LW_NOTIFY_OPEN) {
    link->Unlock();
    // The user closed the session's dialog: the session ends.
    bGuiRequestPending = 0;
    return 0;
  }
  lw::SLWUMA_GUICtrlData block;
  bool read = false;
  if ((status & kModeMemberChanged) != 0) {
    // Reading the member takes its change bit.
    SLWGuiMemberAccess access;
    access.index = kModeMember;
    access.pData = &block;
    read = link->Read(kChannelGuiMember, &access) == 1;
  }
  link->Unlock();
  lw::SLWUMA_SessionStartInit chosen{};
  const bool taken = read && block.type == 37 && lw::ReadCtrlInit(block, &chosen);
  lw::FreeGUICtrlData(&block);
  if (!taken) return 1;
  // A wish counts only if it is both requested and permitted: requested 0x3 with permitted 0x1
  // leaves 0x1, new mode bits without the quiet option.
  const int32_t granted = chosen.requestedMask & chosen.permittedMask;
  if ((granted & kAskNewModeBits) == 0) return 1;
  const int32_t bits = chosen.fOptions & kModeBitsMask;
  if (bits == (sessionInfo.fOptions & kModeBitsMask)) return 1;
  // Has to be read before fRunFlags gains kRunFrontend below, or it would always be true.
  const bool wasFollowed = (fRunFlags & kRunFrontend) != 0;
  // The front end that chose the bits follows the session from here on.
  fRunFlags = bits | kRunFrontend;
  sessionInfo.fOptions = fRunFlags;
  if (linkOwnDs == nullptr || LockLinkForWrite(linkOwnDs) != 1) return -1;
  SLWLinkHold hold;
  // Hands the lock just taken to the hold, so the early return after a failed write releases it
  // too.
  hold.Adopt(linkOwnDs);
  if (linkOwnDs->Write(kChannelSessionStart, &sessionInfo) != 1) return -1;
  // The notice is dropped only for a front end that was already following; one that starts to
  // follow now still gets the block.
  if (wasFollowed && (granted & kAskQuiet) != 0) linkOwnDs->DiscardNotify();
  return 1;
}

// --- files ---------------------------------------------------------------------------------------

int CLWSA_MultiCalib::RequestDisplaySetSave() {
  SLWCalibTargetNode* node = CurrentTarget();
  if (node == nullptr || (methDesc.fExtCalib & kExtCalibDisplaySets) == 0) return 1;
  const lwos::SYSTEMTIME& t = node->tmCreated;
  char name[260] = {};
  int written = 0;
  if (node->display.descStr[0] != 0) {
    char label[128] = {};
    for (size_t i = 0; i + 1 < sizeof label && node->display.descStr[i] != 0; ++i) {
      // Each UTF-16 unit outside ASCII becomes one underscore, so a character stored as a
      // surrogate pair yields two.
      const char16_t c = node->display.descStr[i];
      label[i] = c < 0x80 ? static_cast<char>(c) : '_';
    }
    written =
        std::snprintf(name, sizeof name, "%s[%s]_%.2i%.2i%.2i_%.2i%.2i%.2i.lws", displaySetPrefix,
                      label, t.wYear % 100, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  } else {
    written = std::snprintf(name, sizeof name, "%s[Display%i]_%.2i%.2i%.2i_%.2i%.2i%.2i.lws",
                            displaySetPrefix, iDisplay, t.wYear % 100, t.wMonth, t.wDay, t.wHour,
                            t.wMinute, t.wSecond);
  }
  // A cut name would lose its time or extension, so it is refused instead.
  if (written < 0 || written >= static_cast<int>(sizeof name)) return -1;
  SLWUMA_BehaviourRequest request;
  request.category = kCategorySave;
  request.code = kFileCode;
  request.target = entityId;
  request.params[0] = kSelectDisplaySet;
  request.params[1] = node->display.resID;
  CopyPath(request.path, name);
  int err = 0;
  if (core == nullptr || core->frontend.PostBehaviourRequest(&request, &err, false, timeout) != 1) {
    return -1;
  }
  // Set only after posting; it names the file that was requested and does not prove that it was
  // written.
  CopyPath(node->setPath, name);
  return 0;
}

// Unlike the display set, a failure here also returns 1, so the caller cannot tell it from a save
// that was not wanted. A front-end run asks only if it is neither interactive nor manually
// fine-adjusted.
int CLWSA_MultiCalib::RequestSessionSetSave() {
  const bool asks =
      tOrigin == kOriginTask ||
      (tOrigin == kOriginFrontend && (fRunFlags & (kRunInteractive | kRunManualFine)) == 0);
  if (!asks || fileInfo.path[0] == '\0' || fileInfo.secondPath[0] == '\0') return 1;
  SLWUMA_BehaviourRequest request;
  request.category = kCategorySave;
  request.code = kFileCode;
  request.target = entityId;
  request.params[0] = kSelectSessionSet;
  if (!JoinPath(request.path, fileInfo.secondPath, fileInfo.path)) return 1;
  int err = 0;
  if (core == nullptr || core->frontend.PostBehaviourRequest(&request, &err, false, timeout) != 1) {
    return 1;
  }
  CopyPath(answer.savedSet, fileInfo.path);
  return 0;
}

// An empty name returns 1, nothing to load; a path that does not fit or a refused request returns
// -1.
int CLWSA_MultiCalib::RequestSetLoad() {
  if (fileInfo.path[0] == '\0') return 1;
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryLoad;
  request.code = kFileCode;
  request.target = entityId;
  request.params[0] = kSelectLoadedSet;
  if (!JoinPath(request.path, fileInfo.secondPath, fileInfo.path)) return -1;
  int err = 0;
  if (core == nullptr || core->frontend.PostBehaviourRequest(&request, &err, false, timeout) != 1) {
    return -1;
  }
  return 0;
}

int CLWSA_MultiCalib::RequestWarpBlendExport() {
  if (tOrigin != kOriginTask || fileInfo.path[0] == '\0' || fileInfo.secondPath[0] == '\0') {
    return 1;
  }
  uint32_t flags = lw::GlobalRuntimeOptions.bDoExtFileDefOnIPC != 0 ? 0x8101u : 0x101u;
  char path[260] = {};
  bool named = false;
  // The block starts with 260 bytes of file name followed by the four-byte flag word, hence at
  // least 264.
  if (piMember.type == lw::kIpcMemberOutputRequest && piMember.initSize >= 264) {
    // One byte longer than the copied field and zeroed, so the name is terminated even if the
    // field is full.
    char taskName[261] = {};
    std::memcpy(taskName, piMember.initBuffer, 260);
    uint32_t taskFlags = 0;
    std::memcpy(&taskFlags, piMember.initBuffer + 260, sizeof taskFlags);
    if ((taskFlags & kTaskNoExport) != 0) return 1;
    // The task can add flags but cannot clear the defaults set above.
    flags |= taskFlags;
    if (taskName[0] != '\0') {
      named = true;
      CopyPath(answer.warpBlendFile, taskName);
      if (std::strchr(taskName, ':') != nullptr || taskName[0] == '\\' ||
          lw::IsAbsolutePath(taskName)) {
        CopyPath(path, taskName);
      } else {
        if (!JoinPath(path, fileInfo.secondPath, taskName)) return 1;
        // A relative name is answered with its full path, so the task learns where the file is
        // meant to go.
        CopyPath(answer.warpBlendFile, path);
      }
    }
  }
  if (!named) {
    char name[260] = {};
    CopyPath(name, fileInfo.path);
    const char* dot = std::strrchr(name, '.');
    // Only an extension of three characters is replaced: "Wall.lws" becomes "Wall.lbx", but
    // "Wall.v2" becomes "Wall.v2.lbx".
    if (dot != nullptr && std::strlen(dot) == 4) name[dot - name] = '\0';
    const size_t length = std::strlen(name);
    if (length + 4 >= sizeof name) return 1;
    std::memcpy(name + length, ".lbx", 5);
    CopyPath(answer.warpBlendFile, name);
    if (!JoinPath(path, fileInfo.secondPath, name)) return 1;
  }
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryWarpBlend;
  request.code = kExportWarpBlendCode;
  request.target = -1;
  request.fFlags = flags;
  request.params[0] = kExportFormatWarpBlend;
  request.params[1] = kExportTargetCompound;
  request.params[2] = compoundId;
  request.idRequester = entityId;
  CopyPath(request.path, path);
  int err = 0;
  if (core == nullptr || core->frontend.PostBehaviourRequest(&request, &err, false, timeout) != 1) {
    // The name was filled in before posting; clearing it keeps the answer from naming an export
    // that was never requested.
    std::memset(answer.warpBlendFile, 0, sizeof answer.warpBlendFile);
    return 1;
  }
  return 0;
}

}  // namespace LWRunTimeEnvironement
