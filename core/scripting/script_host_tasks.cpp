// The script host's tasks: the schedulers a script creates and drives (create, destroy, start,
// stop, refresh, wait, progress answers), the file tasks (calibration sets, installation files,
// copies) and the timer. Work on another core goes through script_host_remote.cpp, the
// interactions a task fills through script_host_configure.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/api/core_runtime.h"
#include "core/api/startup/log_writers.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/error_texts.h"
#include "core/runtime/files/file_names.h"
#include "core/scripting/script_calib_displays.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_params.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr int kErrNothing = 1;
constexpr int kErrMissing = 5;
constexpr int kErrWrongAnswer = 8;
constexpr int kErrAgentState = 10;
constexpr int kErrNotFitting = 13;
constexpr int kErrNotFound = 21;
constexpr int kErrKnown = 41;
constexpr int kErrNoMemory = 43;
constexpr int kErrNotSent = 49;
constexpr int kErrDestroyFailed = 50;
constexpr int kErrNotAlive = 55;
constexpr int kErrSignal = 59;
constexpr int kErrMode = 79;
constexpr int kErrNotSaved = 108;
constexpr int kErrNotLoaded = 109;

// The controller's commands that forward a behaviour request.
constexpr int32_t kNetForwardCreate = 2;
constexpr int32_t kNetForwardDestroy = 3;

// Has the same value as the mark below but another role: this one selects events for the registry,
// the other is stored in the script object.
constexpr int32_t kWatchMask = 30;
constexpr int32_t kObjectWatched = 30;
constexpr int32_t kCategoryLoad = kCategoryLoadCalibSet;
constexpr int32_t kCategorySave = kCategorySaveCalibSet;
// Sent as the code of a calibration-set request and expected back in its answer, where
// CheckLoadSave compares it.
constexpr int32_t kFileCode = 15;
constexpr uint32_t kDefaultLoadSaveWord = 143;
constexpr int32_t kPathChars = 260;

// Interaction answers.
constexpr int32_t kNotifyNext = 2;
constexpr int32_t kNotifyAbort = 3;
constexpr int32_t kNotifyBack = 4;

// Interaction types the waits look for.
constexpr int32_t kInteractionPresenter = 0;
constexpr int32_t kInteractionExport = 5;
constexpr int32_t kInteractionDeviceSelection = 12;
constexpr int32_t kInteractionModelTreat = 39;

constexpr uint32_t kSettleMs = 2000;
constexpr uint32_t kDefaultSleepMs = 1000;

// The type and subtype values count only when their presence bits are set, so tasks that need both
// ask here before they read them.
bool HasTypeAndSubtype(const lw::SLWSWS_ScriptNodeHeader& header) {
  return (header.fPresent & lw::kScriptHasType) != 0 &&
         (header.fPresent & lw::kScriptHasSubtype) != 0;
}

// Reads the message parameter as a pointer to a completion. Nothing in the parameter tells its
// kind, so callers test for AM_SCRIPT_REQUEST_ANSWER first. The result can be null, for a zero
// parameter or an empty payload, and is not the caller's to free.
const SLWUMA_BehaviourRequest* AnsweredRequest(intptr_t parameter) {
  auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
  if (completion == nullptr) return nullptr;
  return static_cast<const SLWUMA_BehaviourRequest*>(completion->payload);
}

// A decimal number of a parameter text; fallback for an empty or unreadable one.
uint32_t DecimalOr(const char* text, uint32_t fallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  char* end = nullptr;
  // strtoul stops at the first character that is no digit: "250ms" gives 250, while "abc" leaves
  // end at the start and gives the fallback.
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text) return fallback;
  return static_cast<uint32_t>(value);
}

}  // namespace

// --- helpers ------------------------------------------------------------------------------------

const CLWSWS_XmlScriptNode* CLWSA_ScriptHost::ParamNode(const CLWSWS_XmlScriptTask& task) const {
  // A define named by the task's use replaces the task as the source of parameters; the two are
  // not merged, so values written on the task itself are not read then. The returned node belongs
  // to the parser or the caller.
  const CLWSWS_XmlScriptDefine* define = parser.FindDefine(task.Use());
  if (define != nullptr) return define;
  return &task;
}

// Compares the object with the task at taskIndex. An index outside the task list refers to nothing
// and gives false, so status reports can ask at any time.
bool CLWSA_ScriptHost::RefersTo(const lw::SLWSWS_ScriptObject& object) const {
  const CLWSWS_XmlScriptTask* task =
      taskIndex >= 0 && static_cast<size_t>(taskIndex) < parser.Tasks().size()
          ? &parser.Tasks()[static_cast<size_t>(taskIndex)]
          : nullptr;
  return task != nullptr && lw::MatchScriptHeader(object.header, task->Header()) == 1;
}

int CLWSA_ScriptHost::ObjectAtStep(const lw::SLWSWS_ScriptObject& object,
                                   int32_t wantedStep) const {
  // The status words are a raw copy of the agent's status summary, with the activity in word 4 and
  // the step in word 5. They are as old as the last copy made by CheckCreate or OnObjectStatus; no
  // query is made here.
  return object.status[4] == kActivityActive && object.status[5] == wantedStep ? 1 : 0;
}

// Answers 1 for open, 0 for none and -1 for a failed lookup. Only -1 writes to error, so a caller
// that gets 0 has to set its own.
int CLWSA_ScriptHost::HasOpenInteraction(const lw::SLWSWS_ScriptObject& object, int32_t type,
                                         int* error) {
  if (IsRemoteHeader(object.header)) {
    lw::SLWInteractionDesc record;
    int lookError = 0;
    const int found = RemoteInteractionOfType(object, type, &record, &lookError);
    if (found == -1) return Fail(error, lookError, -1);
    return found;
  }
  SLWOpenInteraction entry;
  int lookError = 0;
  if (core->agentRegistry.GetInteraction(object.id, type, &entry, timeout, &lookError) == 1) {
    return 1;
  }
  // The registry reports a missing interaction as an error, but for a wait it is an ordinary "not
  // yet".
  if (lookError == kErrNotFound) return 0;
  return Fail(error, lookError, -1);
}

// Success gives kTaskWait, not kTaskDone: the request has only been handed over, and its outcome
// arrives later through CheckTask.
int CLWSA_ScriptHost::SendRequest(SLWUMA_BehaviourRequest* request,
                                  const CLWSWS_XmlScriptTask& task, int* error) {
  if (IsRemoteHeader(task.Header())) {
    // Another core's work goes through the network controller.
    return SendRemoteRequest(
        request, task.Header().core,
        request->category == kCategoryStop ? kNetForwardDestroy : kNetForwardCreate, error);
  }
  request->idRequester = entityId;
  int postError = 0;
  if (core == nullptr ||
      core->frontend.PostBehaviourRequest(request, &postError, false, timeout) != 1) {
    return Fail(error, kErrNotSent, kTaskFailed);
  }
  return Fail(error, 0, kTaskWait);
}

// An absolute name is taken unchanged, a relative one goes behind the data folder. No separator is
// inserted, so the join relies on the folder text ending with one. The file itself need not exist.
// On false the content of out is not to be used.
bool CLWSA_ScriptHost::PathForWriting(const char* file, char (&out)[260]) {
  if (lw::IsAbsolutePath(file)) {
    if (std::strlen(file) >= sizeof out) return false;
    std::strcpy(out, file);
    return true;
  }
  char folder[kPathChars] = {};
  int folderError = 0;
  if (core == nullptr ||
      core->frontend.GetDataFolder(folder, sizeof folder, &folderError, timeout) != 1) {
    return false;
  }
  const int n = std::snprintf(out, sizeof out, "%s%s", folder, file);
  // snprintf returns the length it wanted to write, so 260 or more means the path was cut and is
  // refused.
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

// Gathers the display list from the resource link and the calibration compounds from the abstract
// resources, then matches the script's references against both. False means that ids cannot be
// relied on, and TaskCreate then leaves the choice to the user.
bool CLWSA_ScriptHost::ResolveDisplayReferences(const lw::ScriptDeviceList& references,
                                                std::vector<int32_t>* ids) {
  SLWDeviceInfoArray displays;
  displays.Init();
  if (pResourceLink == nullptr || LockLinkForRead(pResourceLink) != 1) return false;
  const int read = pResourceLink->Read(kChannelDisplayResources, &displays);
  // Released before the data set is locked, so the two locks are not held together. The read
  // result is judged only afterwards, which keeps a failed read from leaving the link locked.
  pResourceLink->Unlock();
  lw::SLWArray<lw::SLWCalibCompound> compounds;
  compounds.Init();
  CLWDataSet* calibrations = nullptr;
  if (read != 1 || core->dataSetRegistry.LockByName(kDataSetNameAbstractResources, this, false,
                                                    &calibrations, timeout, nullptr) != 1) {
    return false;
  }
  SLWDataSetHold hold;
  hold.Adopt(calibrations, this);
  if (calibrations->ReadLocked(this, kChannelCalibCompounds, &compounds) != 1) return false;
  // The compounds are in a local array by now, so the matching below runs without the lock.
  hold.Unlock(false);
  return lw::ResolveCalibDisplays(references, displays, compounds, ids);
}

// --- dispatch -----------------------------------------------------------------------------------

int CLWSA_ScriptHost::RunTask(CLWSWS_XmlScriptTask* task, int* error) {
  // Each handler returns done, wait or failed and puts its reason in error. Done can carry an
  // error as well: many unfit tasks end that way, so that the script goes on past them.
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  switch (task->Action()) {
    case lw::LWSWS_ACTION_CREATE:
      if (header.type == lw::LWSWS_TYPE_BEHAVIOUR) return TaskCreate(task, error);
      if (header.type == lw::LWSWS_TYPE_CNTSPACE) return TaskCreateContentSpace(task, error);
      return Fail(error, kErrNothing, kTaskDone);
    case lw::LWSWS_ACTION_DESTROY:
    // The single and the "all" form of an action share one handler, which looks at Action() again
    // to tell them apart.
    case lw::LWSWS_ACTION_DESTROYALL:
      return TaskDestroy(task, error);
    case lw::LWSWS_ACTION_START:
    case lw::LWSWS_ACTION_STARTALL:
    case lw::LWSWS_ACTION_STOP:
    case lw::LWSWS_ACTION_STOPALL:
      return TaskStartStop(task, error);
    case lw::LWSWS_ACTION_WAIT:
      return TaskWait(task, error);
    case lw::LWSWS_ACTION_EXECUTE:
      // Only a timer is executed as such; execute on another type answers an open interaction.
      if (header.type == lw::LWSWS_TYPE_TIMER) return TaskTimer(task, error);
      return TaskProgress(task, error);
    case lw::LWSWS_ACTION_LOAD:
      return TaskLoadSave(task, false, error);
    case lw::LWSWS_ACTION_SAVE:
      return TaskLoadSave(task, true, error);
    case lw::LWSWS_ACTION_TRANSFER:
      return TaskTransfer(task, error);
    case lw::LWSWS_ACTION_CONNECT:
      return TaskConnect(task, error);
    case lw::LWSWS_ACTION_CONTROL:
      return TaskControl(task, error);
    case lw::LWSWS_ACTION_CONFIGURE:
      return TaskConfigure(task, error);
    case lw::LWSWS_ACTION_REFRESH:
    case lw::LWSWS_ACTION_REFRESHALL:
      return TaskRefresh(task, error);
    default:
      return Fail(error, kErrMode, kTaskDone);
  }
}

// The second half of tasks whose run ended in kTaskWait: code and parameter are those of the
// message that arrived. The checks give 1 for an accepted outcome, 0 for a refused or unexpected
// one, and -1 for such cases as an object that could not be created or watched, or a file request
// that failed.
int CLWSA_ScriptHost::CheckTask(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter,
                                int* error) {
  switch (task->Action()) {
    case lw::LWSWS_ACTION_CREATE:
      // Only a behaviour is created by request and answer; a content space was finished in its
      // run.
      if (task->Header().type != lw::LWSWS_TYPE_BEHAVIOUR) return 0;
      return CheckCreate(task, code, parameter, error);
    case lw::LWSWS_ACTION_DESTROY:
    case lw::LWSWS_ACTION_DESTROYALL:
      return CheckDestroy(task, code, parameter, error);
    case lw::LWSWS_ACTION_LOAD:
    case lw::LWSWS_ACTION_SAVE:
      return CheckLoadSave(task, code, parameter, error);
    case lw::LWSWS_ACTION_CONNECT:
      return CheckConnect(task, error);
    default:
      // Actions without a check keep the error their run gave.
      return 0;
  }
}

// --- create and destroy -------------------------------------------------------------------------

int CLWSA_ScriptHost::TaskCreate(CLWSWS_XmlScriptTask* task, int* error) {
  // Builds the start request for one kind of scheduler. The new agent has no id yet, so target is
  // -1; CheckCreate takes the id from the target of the answer.
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  const int32_t kind = lw::SchedulerKindOfSubtype(header.subtype);
  SLWUMA_BehaviourRequest request;
  request.target = -1;
  switch (header.subtype) {
    case lw::LWSWS_SUBTYPE_PRESENTER:
    case lw::LWSWS_SUBTYPE_3DMODELTREAT:
      request.category = kCategoryStart;
      request.code = kind;
      // This word depends on the subtype: the host's flags for a presenter or a treatment, the
      // interaction level for a calibration. An export leaves it unset.
      request.params[3] = fFlags;
      break;
    case lw::LWSWS_SUBTYPE_EXPORT:
      request.category = kCategoryExport;
      request.code = kind;
      break;
    case lw::LWSWS_SUBTYPE_SINGLECLIENTCALIB: {
      const CLWSWS_XmlScriptNode* node = ParamNode(*task);
      int32_t level = 0;
      // An unreadable level becomes the one with many interactions, so a missing value leads to
      // more questions to the user and not to fewer.
      if (node->ReadInteractLevel(&level) != 1) level = lw::LWSWS_INTERACT_MANY;
      lw::SLWSWS_ScriptCalibParam calib;
      node->ReadCalibParam(&calib);
      if (calib.displays.count > 0) {
        std::vector<int32_t> ids;
        if (ResolveDisplayReferences(calib.displays, &ids)) {
          // The resolved ids travel as a list in the path field, as this request names no file.
          lw::WriteCalibDisplayList(ids, request.path);
        } else {
          // Displays the core cannot name: the user selects them.
          level |= lw::LWSWS_INTERACT_MANY;
        }
      }
      request.category = kCategoryStart;
      request.code = kind;
      request.params[3] = level;
      break;
    }
    default:
      return Fail(error, kErrNothing, kTaskDone);
  }
  // Has to come before SendRequest, which would look at the same header and forward the request to
  // the other core.
  if (header.subtype == lw::LWSWS_SUBTYPE_3DMODELTREAT && IsRemoteHeader(header)) {
    // A 3D-model treatment always runs on this core.
    request.idRequester = entityId;
    int postError = 0;
    return core->frontend.PostBehaviourRequest(&request, &postError, false, timeout) == 1
               ? Fail(error, 0, kTaskWait)
               : Fail(error, kErrNotSent, kTaskFailed);
  }
  return SendRequest(&request, *task, error);
}

// Turns the answer into a script object: the answer is matched to the task, the new agent is
// watched, and only then is the object put in the list. Later tasks find it there by name and
// status reports by id.
int CLWSA_ScriptHost::CheckCreate(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter,
                                  int* error) {
  if (code == AM_SCRIPT_REMOTE_ANSWER) return CheckRemoteCreate(task, parameter, error);
  if (code != AM_SCRIPT_REQUEST_ANSWER) return Fail(error, kErrNotSent, 0);
  const SLWUMA_BehaviourRequest* answer = AnsweredRequest(parameter);
  const int32_t kind = lw::SchedulerKindOfSubtype(task->Header().subtype);
  // The kind must be the one this task asked for, while either of the two starting categories is
  // accepted. A negative target is no agent id.
  if (answer == nullptr ||
      (answer->category != kCategoryStart && answer->category != kCategoryExport) ||
      answer->code != kind || answer->target < 0) {
    return Fail(error, kErrWrongAnswer, 0);
  }
  lw::SLWSWS_ScriptObject* known = nullptr;
  // Ids must stay unique in the list, because OnObjectStatus looks an object up by id and works on
  // the single one it gets.
  if (lw::FindScriptObjectById(&known, answer->target, objects.head) == 1 && known != nullptr) {
    return Fail(error, kErrKnown, 0);
  }
  // The nothrow form gives null instead of throwing. Until PushBack the object belongs to this
  // function, hence the delete when watching fails.
  auto* object = new (std::nothrow) lw::SLWSWS_ScriptObject;
  if (object == nullptr) return Fail(error, kErrNoMemory, -1);
  lw::InitScriptObject(object, answer->target, kind, task->Header());
  lw::SLWStatusWatcher watcher;
  watcher.eventMask = kWatchMask;
  watcher.watchedId = answer->target;
  watcher.target.kind = 1;
  watcher.target.form = 0;
  watcher.target.agentId = entityId;
  lw::SLWAgentStatusSummary summary;
  int watchError = 0;
  // Registering also hands back the current status, so the object starts with valid status words
  // and needs no separate query.
  if (core->agentRegistry.AddWatcher(watcher, &summary, timeout, &watchError) != 1) {
    delete object;
    return Fail(error, watchError, -1);
  }
  // The words are copied as raw memory and read by index elsewhere, so a change to the summary's
  // size must stop the build. A reordering of its fields would not be noticed here.
  static_assert(sizeof(summary) == sizeof(object->status));
  std::memcpy(object->status, &summary, sizeof(summary));
  // Marks the object as having a watch in the registry; OnObjectStatus sets it back to 0 when the
  // agent has gone.
  object->state = kObjectWatched;
  objects.PushBack(object);
  NoteObjectsChanged();
  return Fail(error, 0, 1);
}

// Destroy addresses one agent by id and leaves the code 0; destroyall sends target -1 with the
// scheduler kind as code. The script object is not removed here: it leaves the list in
// OnObjectStatus, when the registry reports that its agent was removed.
int CLWSA_ScriptHost::TaskDestroy(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  SLWUMA_BehaviourRequest request;
  request.category = kCategoryStop;
  if (task->Action() == lw::LWSWS_ACTION_DESTROY) {
    lw::SLWSWS_ScriptObject* object = nullptr;
    if (lw::FindScriptObjectByName(&object, header.name, objects.head) != 1 || object == nullptr) {
      return Fail(error, kErrNotFound, kTaskDone);
    }
    // Judged by the last status received. An activity below 1 means there is no live agent to
    // stop, so no request is sent.
    if (object->status[4] < 1) return Fail(error, kErrNotAlive, kTaskDone);
    request.code = 0;
    request.target = object->id;
    return SendRequest(&request, *task, error);
  }
  // The kind is all that selects the agents of a destroyall, so a missing subtype cannot be made
  // good.
  if (header.type != lw::LWSWS_TYPE_BEHAVIOUR || (header.fPresent & lw::kScriptHasSubtype) == 0) {
    return Fail(error, kErrMode, kTaskDone);
  }
  const int32_t kind = lw::SchedulerKindOfSubtype(header.subtype);
  if (kind == lw::kSchedulerKindNone) return Fail(error, kErrNotFitting, kTaskDone);
  request.code = kind;
  request.target = -1;
  return SendRequest(&request, *task, error);
}

// Gives 1 only when the stop succeeded and 0 otherwise. There is no -1 here, unlike in
// CheckCreate, so a failed destroy is told apart by its error alone.
int CLWSA_ScriptHost::CheckDestroy(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter,
                                   int* error) {
  // For a local task this message is not an answer; it falls through to the next test and gives
  // error 50.
  if (code == AM_NETQUEUE && IsRemoteHeader(task->Header())) {
    // The controller's answer: the core took the request (0), or why it did not; the script goes
    // on either way, as after a local refusal.
    const auto value = static_cast<int32_t>(parameter);
    return Fail(error, value, value == 0 ? 1 : 0);
  }
  if (code != AM_SCRIPT_REQUEST_ANSWER) {
    return Fail(error, code == AM_SCRIPT_REMOTE_ANSWER ? kErrWrongAnswer : kErrDestroyFailed, 0);
  }
  const SLWUMA_BehaviourRequest* answer = AnsweredRequest(parameter);
  if (answer == nullptr || answer->category != kCategoryStop) {
    return Fail(error, kErrWrongAnswer, 0);
  }
  if (answer->result == 0) return Fail(error, 0, 1);
  // The result word (50 failed, 22 not found) is the task's error; the script goes on.
  return Fail(error, answer->result, 0);
}

// --- start, stop, wait, progress ----------------------------------------------------------------

int CLWSA_ScriptHost::TaskStartStopOne(lw::SLWSWS_ScriptObject* object, bool start, int* error) {
  // Starting and stopping are messages: AM_TICK starts the agent, AM_SCRIPT_ABORT stops it. The
  // task is done once the message is posted, not when the agent has acted on it; a script that
  // depends on the effect needs a wait task.
  if (IsRemoteHeader(object->header)) {
    return SignalRemoteObject(*object, start ? AM_TICK : AM_SCRIPT_ABORT, error);
  }
  int postError = 0;
  if (core->agentRegistry.PostById(object->id, start ? AM_TICK : AM_SCRIPT_ABORT, 0, timeout,
                                   &postError) != 1) {
    // The registry's own reason in postError is not passed on; the script sees error 59 for each
    // cause.
    return Fail(error, kErrSignal, kTaskFailed);
  }
  return Fail(error, 0, kTaskDone);
}

int CLWSA_ScriptHost::TaskStartStop(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  // What is neither start nor startall counts as a stop. That holds because RunTask sends only
  // these four actions here.
  const bool start =
      task->Action() == lw::LWSWS_ACTION_START || task->Action() == lw::LWSWS_ACTION_STARTALL;
  if (task->Action() == lw::LWSWS_ACTION_START || task->Action() == lw::LWSWS_ACTION_STOP) {
    lw::SLWSWS_ScriptObject* object = nullptr;
    if (lw::FindScriptObjectByName(&object, header.name, objects.head) != 1 || object == nullptr) {
      return Fail(error, kErrNotFound, kTaskDone);
    }
    // An export starts through its interaction; startall sends it the tick like any other.
    if (start && object->kind == lw::SchedulerKindOfSubtype(lw::LWSWS_SUBTYPE_EXPORT)) {
      return StartExport(*object, error);
    }
    return TaskStartStopOne(object, start, error);
  }
  // The lambda captures locals by reference, which is sound because TaskForAll calls it before it
  // returns and keeps no copy.
  return TaskForAll(
      task, [&](lw::SLWSWS_ScriptObject* object) { return TaskStartStopOne(object, start, error); },
      error);
}

int CLWSA_ScriptHost::TaskRefresh(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (task->Action() == lw::LWSWS_ACTION_REFRESH) {
    lw::SLWSWS_ScriptObject* object = nullptr;
    if (lw::FindScriptObjectByName(&object, header.name, objects.head) != 1 || object == nullptr) {
      return Fail(error, kErrNotFound, kTaskDone);
    }
    return RefreshPresenter(object, error);
  }
  // A known kind other than the presenter is refused here with error 79. A missing type or an
  // unknown subtype passes this test and gets error 13 from TaskForAll instead.
  if (HasTypeAndSubtype(header) && header.type == lw::LWSWS_TYPE_BEHAVIOUR &&
      header.subtype != lw::LWSWS_SUBTYPE_PRESENTER &&
      lw::SchedulerKindOfSubtype(header.subtype) != lw::kSchedulerKindNone) {
    return Fail(error, kErrMode, kTaskDone);
  }
  return TaskForAll(
      task, [&](lw::SLWSWS_ScriptObject* object) { return RefreshPresenter(object, error); },
      error);
}

// Applies one step to each object of the task's kind and stops at the first result that is not
// done. The place is kept in the task's cursor, so running the same task again resumes the loop.
int CLWSA_ScriptHost::TaskForAll(CLWSWS_XmlScriptTask* task,
                                 const std::function<int(lw::SLWSWS_ScriptObject*)>& one,
                                 int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (!HasTypeAndSubtype(header) || header.type != lw::LWSWS_TYPE_BEHAVIOUR) {
    return Fail(error, kErrNotFitting, kTaskDone);
  }
  const int32_t kind = lw::SchedulerKindOfSubtype(header.subtype);
  if (kind == lw::kSchedulerKindNone) return Fail(error, kErrNotFitting, kTaskDone);
  lw::SLWArray<lw::SLWSWS_ScriptObject*> all;
  all.Init();
  if (lw::CollectScriptObjectsOfKind(objects, &all, kind) != 1) {
    return Fail(error, kErrNothing, kTaskDone);
  }
  // A run that waits or fails keeps the cursor on its object; the next run goes on after it.
  for (int32_t i = task->cursor + 1; i < all.count; ++i) {
    // Stored before the call, so it already names the object if the loop returns. With the cursor
    // at -1 and three objects, a run that waits on index 1 leaves it at 1, and the next run starts
    // at 2.
    task->cursor = i;
    const int result = one(all.data[i]);
    if (result != kTaskDone) return result;
  }
  return Fail(error, 0, kTaskDone);
}

// Tests the condition once per run and does not block. When it does not hold yet, the result is
// kTaskWait with error 10, and a later status report for the object makes OnObjectStatus run the
// machine again. An object that is not in the list ends the wait with error 21.
int CLWSA_ScriptHost::TaskWait(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  lw::SLWSWS_ScriptObject* object = nullptr;
  if (lw::FindScriptObjectByName(&object, header.name, objects.head) != 1 || object == nullptr) {
    return Fail(error, kErrNotFound, kTaskDone);
  }
  if (object->header.type != lw::LWSWS_TYPE_BEHAVIOUR) return Fail(error, kErrMode, kTaskDone);
  // The switch below sets exactly one of these three or returns, and the code after it acts on the
  // one that was set.
  int32_t settleStep = -1;
  int32_t interaction = -1;
  bool finished = false;
  // Handled ahead of the switch, which has no case for this state: waiting for it on a local
  // object ends in the default branch with error 79.
  if (header.state == lw::LWSWS_STATE_CONTROLLED && IsRemoteHeader(object->header)) {
    // Every interaction the core lists for it is owned by an agent.
    std::vector<lw::SLWInteractionDesc> records;
    int listError = 0;
    const int listed = RemoteInteractions(*object, &records, &listError);
    if (listed == -1) return Fail(error, listError, kTaskFailed);
    // The listed == 1 test is needed beside all_of, which holds for an empty range and would by
    // itself take no records as all owned.
    const bool owned =
        listed == 1 && std::all_of(records.begin(), records.end(),
                                   [](const lw::SLWInteractionDesc& r) { return r.idAgent >= 0; });
    return owned ? Fail(error, 0, kTaskDone) : Fail(error, kErrAgentState, kTaskWait);
  }
  // Packs the pair into one number so that a single switch can cover both: subtype 3 with state 7
  // would be 307. The pairs stay distinct as long as the states lie between 0 and 99.
  switch (object->header.subtype * 100 + header.state) {
    case lw::LWSWS_SUBTYPE_PRESENTER * 100 + lw::LWSWS_STATE_VALIDATE:
    case lw::LWSWS_SUBTYPE_3DMODELTREAT * 100 + lw::LWSWS_STATE_BASEMETHOD:
      settleStep = 1;
      break;
    case lw::LWSWS_SUBTYPE_3DMODELTREAT * 100 + lw::LWSWS_STATE_STATICMODEL:
      settleStep = 13;
      break;
    case lw::LWSWS_SUBTYPE_PRESENTER * 100 + lw::LWSWS_STATE_STDINTERACTION:
      interaction = kInteractionPresenter;
      break;
    case lw::LWSWS_SUBTYPE_3DMODELTREAT * 100 + lw::LWSWS_STATE_STDINTERACTION:
      interaction = kInteractionModelTreat;
      break;
    case lw::LWSWS_SUBTYPE_SINGLECLIENTCALIB * 100 + lw::LWSWS_STATE_INTERACT_DEVICESEL:
      interaction = kInteractionDeviceSelection;
      break;
    case lw::LWSWS_SUBTYPE_EXPORT * 100 + lw::LWSWS_STATE_INTERACT_EXPORT:
      interaction = kInteractionExport;
      break;
    case lw::LWSWS_SUBTYPE_SINGLECLIENTCALIB * 100 + lw::LWSWS_STATE_FINISHED:
    case lw::LWSWS_SUBTYPE_EXPORT * 100 + lw::LWSWS_STATE_FINISHED:
      finished = true;
      break;
    default:
      return Fail(error, kErrMode, kTaskDone);
  }
  if (finished) {
    // Completed by the registry's report that the agent ended (message 101).
    return Fail(error, kErrAgentState, kTaskWait);
  }
  if (settleStep >= 0) {
    // Reads the stored status words, so a step the agent passed through between two reports is not
    // seen.
    if (ObjectAtStep(*object, settleStep) != 1) return Fail(error, kErrAgentState, kTaskWait);
    // The object settles for a while before the script goes on.
    StartTimer(kSettleMs);
    // Error 0 together with kTaskWait tells this wait from the unfulfilled ones above, which carry
    // error 10: the step is reached and only the 2000 ms remain.
    return Fail(error, 0, kTaskWait);
  }
  const int open = HasOpenInteraction(*object, interaction, error);
  // HasOpenInteraction has already written the error of the failed lookup, so it must not be
  // overwritten here.
  if (open == -1) return kTaskFailed;
  if (open == 0) return Fail(error, kErrAgentState, kTaskWait);
  return Fail(error, 0, kTaskDone);
}

// Answers an interaction the object has open, as a user would with next, back or abort. It takes
// what is open now and does not wait for one to appear; a script that needs that puts a wait
// before it.
int CLWSA_ScriptHost::TaskProgress(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (!HasTypeAndSubtype(header)) return Fail(error, kErrNotFitting, kTaskDone);
  lw::SLWSWS_ScriptObject* object = nullptr;
  if (lw::FindScriptObjectByName(&object, header.name, objects.head) != 1 || object == nullptr) {
    return Fail(error, kErrNotFound, kTaskDone);
  }
  InteractionArray open;
  open.Init();
  int lookError = 0;
  if (core->agentRegistry.GetInteractions(object->id, &open, timeout, &lookError) != 1) {
    if (lookError == kErrNotFound) return Fail(error, kErrNotFound, kTaskDone);
    return Fail(error, lookError, kTaskFailed);
  }
  // An empty list is treated like an unknown agent. The test also keeps the index count - 1 below
  // valid.
  if (open.count == 0) return Fail(error, kErrNotFound, kTaskDone);
  int32_t answer = 0;
  const SLWOpenInteraction* chosen = nullptr;
  switch (header.subtype) {
    case lw::LWSWS_SUBTYPE_NEXT:
      // Next and back go to the last entry of the list, abort to the first: with three open, index
      // 2 for the former and index 0 for the latter.
      chosen = &open.data[open.count - 1];
      answer = kNotifyNext;
      break;
    case lw::LWSWS_SUBTYPE_BACK:
      chosen = &open.data[open.count - 1];
      answer = kNotifyBack;
      break;
    case lw::LWSWS_SUBTYPE_ABORT:
      chosen = &open.data[0];
      answer = kNotifyAbort;
      break;
    default:
      return Fail(error, kErrMode, kTaskDone);
  }
  int notifyError = 0;
  // chosen points into the array, so the array has to stay alive and unchanged up to this call.
  if (core->frontend.SetInteractNotify(chosen->value, answer, &notifyError, timeout, 0) != 1) {
    return Fail(error, notifyError, kTaskFailed);
  }
  return Fail(error, 0, kTaskDone);
}

// Takes the registry's reports on watched agents. It keeps the object's status and the object list
// up to date at any time, but wakes the script only if that is in its run step and the current
// task refers to the object; a lost status is the exception. The result is 1 when nothing more is
// to be done, otherwise that of RunMachine.
int CLWSA_ScriptHost::OnObjectStatus(int32_t code, int32_t agentId, int* error) {
  lw::SLWSWS_ScriptObject* object = nullptr;
  // A report for an agent that is not, or no longer, in the list is ignored and does not count as
  // an error.
  if (lw::FindScriptObjectById(&object, agentId, objects.head) != 1 || object == nullptr) return 1;
  const bool running = LoadStep() == kScriptStepRun;
  switch (code) {
    case AM_WATCHED_AGENT_CHANGED: {
      lw::SLWAgentStatusSummary summary;
      int statusError = 0;
      if (core->agentRegistry.GetStatus(agentId, &summary, timeout, &statusError) != 1) {
        // The agent is already gone. The object keeps its old status, and the removal report is
        // what takes it out of the list.
        if (statusError == kErrNotFound) return 1;
        // With the status unknown, later waits could not be judged, so the whole script is ended:
        // the machine goes to idle, the step closes with the error, and the last RunMachine acts
        // on that.
        GoToStep(kScriptStepIdle, LoadStep());
        progress.EndStep(-1, statusError);
        progress.Finish(kScriptEndStatusLost);
        return RunMachine(error, code, agentId);
      }
      // Stored even when the script is busy with another task, since later waits and destroys read
      // these words instead of asking the registry.
      std::memcpy(object->status, &summary, sizeof(summary));
      if (running && RefersTo(*object)) return RunMachine(error, code, agentId);
      return 1;
    }
    case AM_WATCHED_INTERACTION:
      // There is nothing to copy for an interaction report; the wait looks the interaction up
      // itself when it runs again.
      if (running && RefersTo(*object)) return RunMachine(error, code, agentId);
      return 1;
    case AM_WATCHED_AGENT_REMOVED: {
      const CLWSWS_XmlScriptTask* task = CurrentTask();
      // A wait and a configure wait for the object's own reports; a create, destroy, start or
      // stop that refers to it waits for an answer that still comes.
      const bool waitsOnIt =
          running && RefersTo(*object) && task != nullptr &&
          (task->Action() == lw::LWSWS_ACTION_WAIT || task->Action() == lw::LWSWS_ACTION_CONFIGURE);
      // Both flags have to be worked out before the object is removed, because RefersTo reads its
      // header.
      const bool completesWait = waitsOnIt && task->Action() == lw::LWSWS_ACTION_WAIT &&
                                 task->Header().state == lw::LWSWS_STATE_FINISHED;
      // An export whose run failed ends the wait with the run's error; the script goes on.
      int exportError = 0;
      if (object->kind == lw::SchedulerKindOfSubtype(lw::LWSWS_SUBTYPE_EXPORT)) {
        exportError = exportRunError_;
        // Cleared on reading, so that one failed run is not reported again for the next export
        // that ends.
        exportRunError_ = 0;
      }
      if (exportError != 0) {
        char line[512];
        // Uses the object's name and therefore has to stand before the removal. An overlong line
        // is cut at the buffer's end.
        std::snprintf(
            line, sizeof line, "Script: \"%s\" the export \"%s\" failed (error %d: %s)\r\n",
            progress.scriptPath, object->header.name, exportError, lw::ErrorText(exportError));
        lw::LogTimestampedText(line);
      }
      // The agent is gone: no watch is left to remove for it.
      object->state = 0;
      objects.Remove(object);
      NoteObjectsChanged();
      // Any other wait on it could never hold now, and no further report would wake it: run
      // again, it finds no object (error 21) and the script goes on.
      if (waitsOnIt && !completesWait) return RunMachine(error, code, agentId);
      if (!completesWait) return 1;
      // The finished wait is completed here and not by another run of TaskWait, which would no
      // longer find the object and would report error 21. The error goes to the caller and to
      // taskError_, and the machine moves from the run step straight to the check step.
      if (error != nullptr) *error = exportError;
      taskError_ = exportError;
      GoToStep(kScriptStepCheck, kScriptStepRun);
      return RunMachine(error, code, agentId);
    }
    default:
      return 1;
  }
}

// --- files and timing ---------------------------------------------------------------------------

int CLWSA_ScriptHost::TaskTimer(CLWSWS_XmlScriptTask* task, int* error) {
  // Starts the timer and returns at once with kTaskWait, so the host can go on receiving messages
  // during the pause.
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (!HasTypeAndSubtype(header)) return Fail(error, kErrNotFitting, kTaskDone);
  lw::SLWSWS_ScriptFileParam param;
  // Read before the subtype is looked at, so unreadable parameters give error 5 even for a subtype
  // that would do nothing.
  if (ParamNode(*task)->ReadFileParam(&param) != 1) return Fail(error, kErrMissing, kTaskDone);
  if (header.subtype != lw::LWSWS_SUBTYPE_SLEEP) return Fail(error, kErrNothing, kTaskDone);
  // The text counts milliseconds: "250" pauses a quarter of a second, while an empty or
  // non-numeric text gives the default of 1000.
  StartTimer(DecimalOr(param.duration, kDefaultSleepMs));
  return Fail(error, 0, kTaskWait);
}

// Covers three kinds of file. An installation file is read within this call and kept by the host,
// warp grids are passed to TaskWarpGrids, and a calibration set is only requested here, with
// CheckLoadSave judging the answer. Other subtypes, and saving an installation file, end with
// nothing done.
int CLWSA_ScriptHost::TaskLoadSave(CLWSWS_XmlScriptTask* task, bool save, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (header.type != lw::LWSWS_TYPE_FILE) return Fail(error, kErrMode, kTaskDone);
  lw::SLWSWS_ScriptFileParam param;
  // Kept as a flag instead of returning at once, because TaskWarpGrids is called whether or not
  // these parameters could be read.
  const bool readable = ParamNode(*task)->ReadFileParam(&param) == 1;
  if (!save && header.subtype == lw::LWSWS_SUBTYPE_QUAV_INI) {
    if (!readable) return Fail(error, kErrNotLoaded, kTaskFailed);
    auto parserFile =
        std::unique_ptr<CLWSWS_QUAV_FileParser>(new (std::nothrow) CLWSWS_QUAV_FileParser);
    if (parserFile == nullptr) return Fail(error, kErrNoMemory, kTaskFailed);
    int32_t loadError = 0;
    if (parserFile->Load(param.file, &loadError) != 1) {
      return Fail(error, loadError, kTaskFailed);
    }
    // This is the name FindInstallationFile compares, so it is how later tasks refer to the file.
    // Without a name on the task, the parser's own stays. The limit of 72 equals the buffer that
    // ResolveModelFile reads such a name into.
    if (header.name[0] != '\0') lw::CopyScriptText(header.name, parserFile->name, 72);
    // Ownership passes to the list here. A file that failed to load has returned before this and
    // is freed by its unique_ptr.
    installationFiles.push_back(std::move(parserFile));
    return Fail(error, 0, kTaskDone);
  }
  if (header.subtype == lw::LWSWS_SUBTYPE_VC) return TaskWarpGrids(task, save, error);
  if (header.subtype != lw::LWSWS_SUBTYPE_LWS) return Fail(error, kErrNothing, kTaskDone);
  if (!readable || param.file[0] == '\0') {
    return Fail(error, save ? kErrNotSaved : kErrNotLoaded, kTaskFailed);
  }
  SLWUMA_BehaviourRequest request;
  request.category = save ? kCategorySave : kCategoryLoad;
  request.code = kFileCode;
  request.target = -1;
  // Two sets of flags travel in the request: the host's own in this word, and the task's in the
  // request's fFlags, with 143 if the task gives no number.
  request.params[3] = fFlags;
  request.fFlags = DecimalOr(param.fParam, kDefaultLoadSaveWord);
  if (save) {
    // A file to be saved may not exist yet, so only its path is formed; the load branch insists on
    // a file that can be read or found.
    if (!PathForWriting(param.file, request.path)) return Fail(error, kErrNotSaved, kTaskFailed);
  } else {
    char resolved[kPathChars] = {};
    if (lw::IsAbsolutePath(param.file)) {
      // The length is tested before the copy below, and a path that is too long is reported like a
      // missing file.
      if (!lw::IsReadableFile(param.file) || std::strlen(param.file) >= sizeof resolved) {
        return Fail(error, kErrNotFound, kTaskFailed);
      }
      std::strcpy(resolved, param.file);
    } else {
      int findError = 0;
      if (core->frontend.FindFileA(resolved, param.file, &findError, timeout) != 1) {
        return Fail(error, kErrNotFound, kTaskFailed);
      }
    }
    // Copies the whole 260-byte buffer. It was zeroed at its declaration, so the text is
    // terminated.
    std::memcpy(request.path, resolved, sizeof resolved);
  }
  request.idRequester = entityId;
  int postError = 0;
  // Posted directly and not through SendRequest, so a file task is handled by this core whatever
  // core its header names.
  if (core->frontend.PostBehaviourRequest(&request, &postError, false, timeout) != 1) {
    return Fail(error, kErrNotSent, kTaskFailed);
  }
  return Fail(error, 0, kTaskWait);
}

// Judges the answer to a calibration-set request. A header that is no file or lacks a subtype
// gives 0 and leaves the error as the run set it.
int CLWSA_ScriptHost::CheckLoadSave(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter,
                                    int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (header.type != lw::LWSWS_TYPE_FILE || (header.fPresent & lw::kScriptHasSubtype) == 0) {
    return 0;
  }
  // The other file subtypes have no request answer to match here, so they are accepted as they
  // are.
  if (header.subtype != lw::LWSWS_SUBTYPE_LWS) return Fail(error, kErrNothing, 1);
  if (code != AM_SCRIPT_REQUEST_ANSWER) return Fail(error, kErrNotSent, 0);
  const bool save = task->Action() == lw::LWSWS_ACTION_SAVE;
  const SLWUMA_BehaviourRequest* answer = AnsweredRequest(parameter);
  // The category has to fit the direction as well, so the answer to a load is not taken for that
  // of a save.
  if (answer == nullptr || answer->category != (save ? kCategorySave : kCategoryLoad) ||
      answer->code != kFileCode) {
    return Fail(error, kErrWrongAnswer, 0);
  }
  if (answer->result == 0 || answer->result == 1) {
    // Results 0 and 1 both count as success. A save passes the 1 on as its error, while a load
    // reports 0 for either.
    return Fail(error, save ? answer->result : 0, 1);
  }
  // A request that was carried out but failed gives -1, whereas a wrong or missing answer above
  // gives 0.
  return Fail(error, save ? kErrNotSaved : kErrNotLoaded, -1);
}

// Copies a file within this call. Each exit returns kTaskDone, so a copy that fails shows only in
// the error and does not hold up the script.
int CLWSA_ScriptHost::TaskTransfer(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if ((header.fPresent & lw::kScriptHasType) == 0) return Fail(error, kErrNotFitting, kTaskDone);
  if (header.type != lw::LWSWS_TYPE_FILE) return Fail(error, kErrNothing, kTaskDone);
  lw::SLWSWS_ScriptFilePair pair;
  if (ParamNode(*task)->ReadFilePair(&pair) != 1) return Fail(error, kErrMissing, kTaskDone);
  char from[kPathChars] = {};
  if (lw::IsAbsolutePath(pair.fromFile)) {
    if (!lw::IsReadableFile(pair.fromFile)) return Fail(error, kErrNotFound, kTaskDone);
    std::strcpy(from, pair.fromFile);
  } else {
    int findError = 0;
    // A relative source is searched for by the core, while a relative target is placed in the data
    // folder, so the same name can stand for different folders on the two sides.
    if (core->frontend.FindFileA(from, pair.fromFile, &findError, timeout) != 1) {
      return Fail(error, kErrNotFound, kTaskDone);
    }
  }
  char to[kPathChars] = {};
  if (!PathForWriting(pair.toFile, to)) {
    // Without the data folder the name stays relative.
    std::snprintf(to, sizeof to, "%s", pair.toFile);
  }
  std::error_code copyError;
  // Overwrites an existing target. The overload with an error code is used so that a failed copy
  // comes back as a value and does not throw out of the task.
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                             copyError);
  return Fail(error, copyError ? kErrNotSaved : 0, kTaskDone);
}

}  // namespace LWRunTimeEnvironement
