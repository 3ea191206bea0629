/*
 * Plays one script at a time as a step machine driven by messages: HandleMessage decides whether a
 * message fits the current step, moves the step and calls RunMachine, which loops until a step has
 * to wait. The step, taskIndex and the progress record carry a script from one message to the
 * next. OnCreate makes the data set and links, RegisterGuiControls links the relay, and Prepare
 * relies on both before a script loads. Start and abort commands from an agent or the front end
 * meet in ExecuteCommand, which posts messages and leaves the running to the machine.
 */
#include "core/scripting/script_host.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/content_data_sets.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/agents/scheduler_params.h"
#include "core/agents/subscription_link.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/gui_relay.h"
#include "core/api/requests/gui_relay_members.h"
#include "core/api/requests/registered_links.h"
#include "core/api/startup/log_writers.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/error_texts.h"
#include "core/runtime/records/export_records.h"
#include "core/scripting/script_history.h"
#include "core/scripting/script_path.h"
#include "platform/os/utf_text.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

constexpr int kErrParamKind = 3;
constexpr int kErrBadRequest = 13;
constexpr int kErrNotStarted = 9;
constexpr int kErrNothing = 1;
constexpr int kErrLink = 18;
constexpr int kErrNoMemory = 30;
constexpr int kErrCoInit = 48;
constexpr int kErrPostFailed = 59;

// The relay's data set: its status word (bit 1: member 1 changed) and notify word (1 open).
constexpr LWDataSetChannel kChannelRelayStatus = 117;
constexpr int32_t kRelayNotifyOpen = 1;
// Also the fallback when the word cannot be read, so Prepare and RelayNotification treat a failed
// read as a relay that is not usable.
constexpr int32_t kRelayNotifyUnread = 6;
constexpr int32_t kRelayModeWord = 4;
constexpr uint32_t kRelayLinkMask = 10;
constexpr int32_t kInteractionScriptHost = 4;
constexpr int32_t kCtrlTypeHistory = 65;
constexpr int32_t kCtrlTypeCommand = 66;
// The relay follows the members through every write the host releases.
constexpr uint32_t kMemberChangeMask = 10;
// How long a script waits for the relay to open the interaction before it runs regardless.
constexpr uint32_t kRelayOpenMs = 10000;

// Messages of the peer protocol whose answer clears the repeat flag.
constexpr int32_t kPeerRefused = 59;
constexpr int32_t kPeerLinked = 60;
constexpr int32_t kPeerLost = 61;
constexpr int32_t kResourceProbe = 83;
constexpr int32_t kRemoteRegistration = 55;
constexpr int32_t kNetworkEvent = 89;

// Gives the fallback for a null link and for a failed read, whatever the read may have left in
// word.
int32_t ReadRelayWord(CLWInterOb* link, LWDataSetChannel channel, int32_t fallback) {
  int32_t word = fallback;
  if (link == nullptr || ReadThroughLink(link, channel, &word) != 1) return fallback;
  return word;
}

}  // namespace

CLWSA_ScriptHost::CLWSA_ScriptHost() {
  type = kAgentType;
  ownParamType = CLWSAP_ScriptHost::kType;
}

// The timer goes first: its thread uses this object, and destroying a std::thread that is still
// joinable would end the process.
CLWSA_ScriptHost::~CLWSA_ScriptHost() {
  StopTimer();
  ReleaseObjects();
  ReleaseInstallationFiles();
  commandBlock.Free();
}

// --- life ---------------------------------------------------------------------------------------

int CLWSA_ScriptHost::OnCreate(CLWParam* param) {
  auto* own = AcceptParam<CLWSAP_ScriptHost>(param);
  if (own == nullptr) return RefuseParam(*param, kErrParamKind);
  // fFlags keeps five bits while fCreation keeps the whole word: 0x21 gives fFlags 1 and fCreation
  // 0x21. RegisterGuiControls tests bit 0 of fCreation.
  fFlags = own->fScriptFlags & 0x1F;
  fCreation = own->fScriptFlags;
  szScriptPath[0] = '\0';
  if (own->szScriptPath[0] != '\0') {
    // An unresolvable path is no error: the host then waits for a start command.
    int32_t resolveErr = 0;
    if (lw::ResolveScriptPath(&resolveErr, own->szScriptPath, szScriptPath, core, timeout) != 1) {
      szScriptPath[0] = '\0';
    }
  }
  // The data set belongs to this method until Connect succeeds, so the failures up to there delete
  // it. From then on it is ended through links, by its entity id, and must not be deleted
  // directly.
  auto* dataSet = new (std::nothrow) CLWDS_ScriptHostBase();
  if (dataSet == nullptr) return RefuseParam(*param, kErrNoMemory);
  CLWDataSetCreateParam dataParam;
  if (InitDataSetParam(name, &dataParam, this) != 1) {
    delete dataSet;
    return RefuseParam(*param, kErrBadRequest);
  }
  int error = 0;
  if (dataSet->Create(&dataParam) != 1 ||
      links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
    delete dataSet;
    return RefuseParam(*param, dataParam.error != 0 ? dataParam.error : error);
  }
  // The link just made is the tail of the list; it is taken here, before the next link is made.
  pOwnLink = links.links.tail;
  if (!LinkRegisteredDataSet(this, kDataSetNameLimitedResources, &pResourceLink)) {
    links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
    pOwnLink = nullptr;
    return RefuseParam(*param, kErrLink);
  }
  pNetworkSet = nullptr;
  // The result is not looked at: a host without the network data set still starts, with
  // pNetworkSet null.
  core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &pNetworkSet, timeout, nullptr);
  bGuiRegistered = 0;
  return 1;
}

int CLWSA_ScriptHost::OnStart(int*) {
  cycle.flags |= 1u;
  return 1;
}

int CLWSA_ScriptHost::OnActivate(int* error) {
  // The agent thread needs no apartment here; the flag keeps the life cycle's order.
  if (bCoInit == 0) bCoInit = 1;
  (void)error;
  (void)kErrCoInit;
  return 1;
}

// The timer is stopped before what its message would act on is released. bCoInit guards the
// parser, so a second call, such as a deactivation after a halt, does not clear it again.
void CLWSA_ScriptHost::StopRun() {
  StopTimer();
  if (bCoInit != 0) {
    parser.Clear();
    bCoInit = 0;
  }
  ReleaseRemoteCores();
  ReleaseObjects();
  ReleaseInstallationFiles();
}

// Goes further than OnHalt: the relay is let go and the step returns to 0, so the next run of the
// machine asks a relay anew and then loads the script at szScriptPath from its first task.
int CLWSA_ScriptHost::OnDeactivate(int*) {
  StopRun();
  ReleaseRelay();
  SetStep(kScriptStepPrepare);
  return 1;
}

int CLWSA_ScriptHost::OnHalt(uint32_t) {
  StopRun();
  return 1;
}

int CLWSA_ScriptHost::OnRelease() {
  StopTimer();
  ReleaseRemoteCores();
  ReleaseObjects();
  ReleaseInstallationFiles();
  // Freed before the assignment below, which would otherwise overwrite the only pointers to its
  // buffers.
  commandBlock.Free();
  commandBlock = lw::SLWUMA_GUICtrlData{};
  fFlags = fCreation = 0;
  szScriptPath[0] = '\0';
  pOwnLink = pResourceLink = pRelayLink = nullptr;
  pNetworkSet = nullptr;
  relay = nullptr;
  progress.Reset();
  progress.iStep = -1;
  progress.timeout = 0xFFFFFFFFu;
  bOwnAddress = 0;
  ownAddress[0] = '\0';
  bGuiRegistered = 0;
  bRelayOpening = 0;
  taskIndex = 0;
  return 1;
}

// Compares with the relay held now; for another agent the host goes on. ReleaseRelay runs while
// relay is still set, as it needs the pointer to detach the agent.
int CLWSA_ScriptHost::OnLinkedAgentEnded(CLWAgent* agent) {
  if (agent != nullptr && agent == relay) {
    ReleaseRelay();
    return -1;
  }
  return 1;
}

int CLWSA_ScriptHost::RegisterGuiControls(int* error) {
  // Without a relay pRelayLink stays null, and that makes Prepare skip the front-end registration
  // and the wait for its answer.
  if ((fCreation & 1) == 0) {
    pRelayLink = nullptr;
    return 1;
  }
  const int linked = LinkGuiTransceiver(kRelayName, kRelayLinkMask, &relay, &pRelayLink, error);
  return linked == 0 ? Fail(error, kErrLink, -1) : linked;
}

void CLWSA_ScriptHost::ReleaseRelay() {
  // ForgetIfDropped has to come before the link is read or removed, since the pointer may refer to
  // a link that is already gone.
  bRelayOpening = 0;
  // A relay that ended took the link to its data set with it.
  links.ForgetIfDropped(&pRelayLink);
  if (bGuiRegistered != 0) {
    bGuiRegistered = 0;
    // A relay whose interaction is still open is told to end it. When the front end closed it,
    // RelayNotification has already cleared bGuiRegistered and nothing is posted.
    if (ReadRelayWord(pRelayLink, kChannelGuiNotify, kRelayNotifyUnread) == kRelayNotifyOpen &&
        relay != nullptr) {
      PostMessage(relay, AM_SCRIPT_ABORT, 0, nullptr, timeout);
    }
  }
  if (pRelayLink != nullptr) links.RemoveLink(&pRelayLink, timeout, nullptr);
  if (relay != nullptr) peers.DetachAgent(relay->entityId, timeout);
  relay = nullptr;
  pRelayLink = nullptr;
}

void CLWSA_ScriptHost::ReleaseInstallationFiles() {
  installationFiles.clear();
}

int CLWSA_ScriptHost::ReleaseObjects() {
  int result = 1;
  for (lw::SLWSWS_ScriptObject* object = objects.head; object != nullptr; object = object->next) {
    // State 30 marks an object the host watches in the agent registry; the others have no watch to
    // take back.
    if (object->state != 30 || core == nullptr) continue;
    lw::SLWNotifyTarget target;
    target.kind = 1;
    target.agentId = entityId;
    int error = 0;
    // Error 21 counts as removed. Another failure makes the result 0 but does not stop the loop,
    // and the list is cleared in either case.
    if (core->agentRegistry.RemoveWatcher(target, object->id, timeout, &error) == 1 ||
        error == 21) {
      object->state = 0;
    } else {
      result = 0;
    }
  }
  objects.Clear();
  exportRunError_ = 0;
  NoteObjectsChanged();
  return result;
}

// --- messages -----------------------------------------------------------------------------------

int CLWSA_ScriptHost::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                    intptr_t parameter) {
  if (error != nullptr) *error = 0;
  const int32_t current = LoadStep();
  // Ticks move the host in steps 0, 1 and 2 only. From step 3 on a script waits for its own
  // answers, and a tick must not run its task a second time.
  if (newCycle != 0) {
    switch (current) {
      case kScriptStepPrepare:
      case kScriptStepLoad:
        return RunMachine(error, code, parameter);
      case kScriptStepIdle:
        // A tick in the idle step runs the script at the script path again.
        GoToStep(kScriptStepLoad, kScriptStepIdle);
        return RunMachine(error, code, parameter);
      default:
        return 1;
    }
  }
  switch (code) {
    // An answer counts for the current task in step 3 alone; one that comes later, for instance
    // after an abort, is answered with 0 and moves nothing.
    case AM_SCRIPT_REQUEST_ANSWER:
      if (current != kScriptStepRun) {
        if (result != nullptr) *result = 0;
        return 1;
      }
      GoToStep(kScriptStepCheck, kScriptStepRun);
      return RunMachine(error, code, parameter);
    case AM_SCRIPT_COMMAND: {
      auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
      if (completion == nullptr || completion->payload == nullptr) {
        if (result != nullptr) *result = -1;
        return 1;
      }
      const auto* command = static_cast<const lw::SLWSWS_ScriptCommand*>(completion->payload);
      int commandError = 0;
      const int done = ExecuteCommand(*command, &commandError);
      // The sender learns the outcome from the result. The handler itself returns 1 even for a
      // refused command, so that the host stays.
      if (result != nullptr) *result = done;
      return 1;
    }
    case AM_SCRIPT_ABORT:
      if (current >= kScriptStepLoad && current <= kScriptStepAdvance) {
        // The abort code travels into step 6 unchanged, where it selects end code 76.
        GoToStep(kScriptStepFinish, current);
        return RunMachine(error, code, parameter);
      }
      return 1;
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // The link arrives locked, and whoever handles it must unlock it: RelayNotification does so
      // on each of its ways out, other links are unlocked here.
      if (link == nullptr || !link->IsLocked() || link->IsTrigger()) return 1;
      if (link == pRelayLink) return RelayNotification(link, error);
      link->Unlock();
      return 1;
    }
    case kPeerRefused:
    case kPeerLinked:
    case kPeerLost:
      bWaiting = 0;
      return 1;
    case AM_SCRIPT_CONTINUE:
      // When an abort was handled between the check and this message, the host is already back in
      // step 1 and the message is dropped.
      if (current != kScriptStepCheck) return 1;
      GoToStep(kScriptStepAdvance, kScriptStepCheck);
      return RunMachine(error, code, parameter);
    case kResourceProbe:
      // The lock is taken and given back at once: the answer is only whether it can be had.
      if (pResourceLink == nullptr || LockLinkForRead(pResourceLink) != 1) {
        if (result != nullptr) *result = -1;
        return -1;
      }
      pResourceLink->Unlock();
      return 1;
    case lw::AM_EXPORT_RUN_FAILED:
      // Kept only while an export of this script can still end: a later script's export must
      // not end with an earlier one's error.
      for (const lw::SLWSWS_ScriptObject* o = objects.head; o != nullptr; o = o->next) {
        if (o->kind == lw::SchedulerKindOfSubtype(lw::LWSWS_SUBTYPE_EXPORT) && o->state == 30) {
          exportRunError_ = static_cast<int>(parameter);
          break;
        }
      }
      return 1;
    case AM_WATCHED_AGENT_CHANGED:
    case AM_WATCHED_AGENT_REMOVED:
    case AM_WATCHED_INTERACTION:
      return OnObjectStatus(code, static_cast<int32_t>(parameter), error);
    case AM_RELAY_OPENED:
      // An answer that comes after the timer gave up waiting finds bRelayOpening 0 and changes
      // nothing.
      if (current != kScriptStepPrepare || bRelayOpening == 0) return 1;
      bRelayOpening = 0;
      StopTimer();
      return RunMachine(error, code, parameter);
    case AM_SCRIPT_TIMER:
      // A message can already be queued when its timer is stopped or replaced. If timer 3 posted
      // and timer 4 was then started, 3 differs from timerArmed_ 4 and is dropped.
      if (parameter != timerArmed_) return 1;
      // Cleared before the machine runs: the same call may reach the next task, and step 3 returns
      // at once while a timer counts as running.
      timerArmed_ = -1;
      if (current == kScriptStepPrepare && bRelayOpening != 0) {
        bRelayOpening = 0;
        return RunMachine(error, code, parameter);
      }
      if (current != kScriptStepRun) return 1;
      GoToStep(kScriptStepCheck, kScriptStepRun);
      return RunMachine(error, code, parameter);
    case kNetworkEvent:
      return OnNetworkReplies(error);
    case kRemoteRegistration:
      return OnRemoteRegistration(static_cast<int32_t>(parameter), error);
    case AM_SCRIPT_REMOTE_ANSWER:
      return OnRemoteAnswer(code, parameter, error);
    default:
      return 1;
  }
}

int CLWSA_ScriptHost::ExecuteCommand(const lw::SLWSWS_ScriptCommand& command, int* error) {
  const int32_t current = LoadStep();
  switch (command.command) {
    case kScriptCommandStart: {
      if (current != kScriptStepIdle) return Fail(error, kErrNotStarted, 0);
      // One character longer than the command's field, so a path that fills the field completely
      // still ends with a zero.
      char path[sizeof(command.scriptPath) + 1] = {};
      std::memcpy(path, command.scriptPath, sizeof(command.scriptPath));
      // Resolved into a local buffer first, so that a command with a bad path leaves the previous
      // script path as it was.
      char resolved[260] = {};
      int32_t resolveErr = 0;
      if (lw::ResolveScriptPath(&resolveErr, path, resolved, core, timeout) != 1) {
        return Fail(error, resolveErr, -1);
      }
      std::memcpy(szScriptPath, resolved, sizeof(szScriptPath));
      // Posted before the step changes: if the post fails the host is still idle. The tick is
      // handled after this method has returned, finds step 2 and loads the script.
      if (PostMessage(this, AM_TICK, 0, nullptr, timeout) != 1) {
        return Fail(error, kErrPostFailed, -1);
      }
      GoToStep(kScriptStepLoad, kScriptStepIdle);
      return Fail(error, 0, 1);
    }
    case kScriptCommandAbort:
      // Steps 2 to 5 can be aborted. In 0 and 1 no script is running, and step 6 is already ending
      // one.
      if (current < kScriptStepLoad || current > kScriptStepAdvance) {
        return Fail(error, kErrNothing, 0);
      }
      // The abort is only posted, so the sender has its answer before the script is ended.
      if (PostMessage(this, AM_SCRIPT_ABORT, 0, nullptr, timeout) != 1) {
        return Fail(error, kErrPostFailed, -1);
      }
      return Fail(error, 0, 1);
    default:
      return Fail(error, kErrBadRequest, 0);
  }
}

int CLWSA_ScriptHost::RelayNotification(CLWInterOb* link, int* error) {
  int32_t status = 0;
  link->Read(kChannelRelayStatus, &status);
  int32_t notify = kRelayNotifyUnread;
  if (link->Read(kChannelGuiNotify, &notify) != 1) notify = kRelayNotifyUnread;
  // A notify word that could not be read counts as closed too. Returning 0 ends the host, unlike
  // the 1 of the other paths.
  if (notify != kRelayNotifyOpen) {
    // The front end closed the interaction: the host ends.
    bGuiRegistered = 0;
    link->Unlock();
    return 0;
  }
  // Bit 1 stands for member 1, the command, which is second in the list Prepare sends.
  if ((status & 0x2) != 0) {
    SLWGuiMemberAccess read;
    read.index = 1;
    read.pData = &commandBlock;
    // Type, buffer and size are checked before the copy, as a shorter block would be read past its
    // end.
    if (link->Read(kChannelGuiMember, &read) == 1 && commandBlock.type == kCtrlTypeCommand &&
        commandBlock.initBuffer != nullptr &&
        commandBlock.initSize >= sizeof(lw::SLWSWS_ScriptCommand)) {
      lw::SLWSWS_ScriptCommand command;
      std::memcpy(&command, commandBlock.initBuffer, sizeof(command));
      // The relay's lock is given back before the command acts, so that it is not held while
      // messages are posted.
      link->Unlock();
      ExecuteCommand(command, error);
      return 1;
    }
  }
  link->Unlock();
  return 1;
}

// --- the step machine ---------------------------------------------------------------------------

void CLWSA_ScriptHost::GoToStep(int32_t next, int32_t previous) {
  // Read in step 1 alone, to tell a fresh start from the end of a script.
  fromStep_ = previous;
  SetStep(next);
}

CLWSWS_XmlScriptTask* CLWSA_ScriptHost::CurrentTask() {
  // A script without tasks gives null already at index 0; step 3 then counts the run as done, and
  // step 5 leads on to the finish.
  std::span<CLWSWS_XmlScriptTask> tasks = parser.Tasks();
  if (taskIndex < 0 || static_cast<size_t>(taskIndex) >= tasks.size()) return nullptr;
  return &tasks[static_cast<size_t>(taskIndex)];
}

void CLWSA_ScriptHost::FinishOpenProgress() {
  // A script that fails in step 3 or 4 goes straight to step 1 with its record still open, and is
  // closed here with 112. One that passed step 6 has bFinished set and is left alone.
  if (progress.bActive != 0 && progress.bFinished == 0) {
    progress.Finish(kScriptEndFailed);
    LogScriptState();
  }
}

int CLWSA_ScriptHost::RunMachine(int* error, int32_t code, intptr_t parameter) {
  // continue goes on to the next step with the same message; return hands the thread back until
  // another message arrives. Each waiting step must therefore be one that some message can move
  // on.
  for (;;) {
    const int32_t current = LoadStep();
    switch (current) {
      case kScriptStepPrepare:
        if (Prepare(error) != 1) return -1;
        // No script runs before the relay follows the progress (its answer, message 93), or a
        // while should it never answer.
        if (bRelayOpening != 0) {
          // Further ticks during the wait come through here again; the running timer is kept, so
          // they do not lengthen the 10000 ms.
          if (!TimerRunning()) StartTimer(kRelayOpenMs);
          return 1;
        }
        GoToStep(kScriptStepIdle, kScriptStepPrepare);
        continue;
      case kScriptStepIdle:
        StopTimer();
        // This branch is taken once after each preparation. Arriving from a script's end skips it,
        // so the objects and installation files of that script are still there for the next one.
        if (fromStep_ == kScriptStepPrepare) {
          ReleaseRemoteCores();
          ReleaseObjects();
          ReleaseInstallationFiles();
          fromStep_ = kScriptStepIdle;
          if (szScriptPath[0] == '\0') return 1;
          GoToStep(kScriptStepLoad, kScriptStepIdle);
          continue;
        }
        FinishOpenProgress();
        fromStep_ = kScriptStepIdle;
        return 1;
      case kScriptStepLoad:
        taskIndex = 0;
        if (Load(error) != 1) {
          GoToStep(kScriptStepIdle, kScriptStepLoad);
          continue;
        }
        GoToStep(kScriptStepRun, kScriptStepLoad);
        continue;
      case kScriptStepRun: {
        // A report about an object while the task's timer runs changes nothing.
        if (TimerRunning()) return 1;
        CLWSWS_XmlScriptTask* task = CurrentTask();
        int taskError = 0;
        int ran = kTaskDone;
        if (task != nullptr) {
          // The record names the task before it runs, so that an error or a long wait appears
          // under the right step.
          progress.SetStep(taskIndex, task);
          ran = RunTask(task, &taskError);
        }
        if (error != nullptr) *error = taskError;
        // Stored before the wait returns, as the check may come only with a later message.
        taskError_ = taskError;
        if (ran == kTaskWait) return 1;
        // A failed run gets no check: its step is closed with the run's own error and the script
        // ends in step 1.
        if (ran != kTaskDone) {
          progress.EndStep(ran, taskError);
          GoToStep(kScriptStepIdle, kScriptStepRun);
          continue;
        }
        GoToStep(kScriptStepCheck, kScriptStepRun);
        // A task that needed nothing to wait for is checked without a message.
        code = 0;
        parameter = 0;
        continue;
      }
      case kScriptStepCheck: {
        CLWSWS_XmlScriptTask* task = CurrentTask();
        if (task != nullptr) {
          // A task without a check keeps the error its run gave.
          int checkError = taskError_;
          const int checked = CheckTask(task, code, parameter, &checkError);
          if (task->Action() == lw::LWSWS_ACTION_STARTALL ||
              task->Action() == lw::LWSWS_ACTION_STOPALL ||
              task->Action() == lw::LWSWS_ACTION_REFRESHALL) {
            // Put back after the check whatever its outcome, so that the task's next run does not
            // start from an old position.
            task->cursor = -1;
          }
          progress.EndStep(checked, checkError);
          if (error != nullptr) *error = checkError;
          if (checked == -1) {
            GoToStep(kScriptStepIdle, kScriptStepCheck);
            continue;
          }
        }
        if (IsSynchronousCode(code) ||
            (task != nullptr && task->Action() == lw::LWSWS_ACTION_EXECUTE)) {
          // The sender of a synchronous answer waits until this handler returns: the next task
          // runs after its wait has ended.
          if (PostMessage(this, AM_SCRIPT_CONTINUE, 0, nullptr, timeout) != 1) {
            if (error != nullptr) *error = kErrPostFailed;
            GoToStep(kScriptStepIdle, kScriptStepCheck);
            continue;
          }
          return 1;
        }
        GoToStep(kScriptStepAdvance, kScriptStepCheck);
        continue;
      }
      case kScriptStepAdvance:
        ++taskIndex;
        if (static_cast<size_t>(taskIndex) < parser.Tasks().size()) {
          GoToStep(kScriptStepRun, kScriptStepAdvance);
          // The message that ended the last task is forgotten, or the next task could take it for
          // its own answer.
          code = 0;
          parameter = 0;
          continue;
        }
        GoToStep(kScriptStepFinish, kScriptStepAdvance);
        continue;
      case kScriptStepFinish:
        StopTimer();
        progress.Finish(code == AM_SCRIPT_ABORT ? kScriptEndAborted : 0);
        LogScriptState();
        GoToStep(kScriptStepIdle, kScriptStepFinish);
        continue;
      default:
        return -1;
    }
  }
}

int CLWSA_ScriptHost::Prepare(int* error) {
  // bGuiRegistered keeps a repeated preparation, such as one a tick causes during the wait, from
  // sending a second request.
  if (pRelayLink != nullptr && bGuiRegistered == 0) {
    const int32_t notify = ReadRelayWord(pRelayLink, kChannelGuiNotify, kRelayNotifyUnread);
    // The interaction must not be open yet, and its word must be readable; otherwise the host ends
    // with error 18.
    if (notify == kRelayNotifyUnread || notify == kRelayNotifyOpen) {
      return Fail(error, kErrLink, -1);
    }
    CLWDataSet* own = pOwnLink != nullptr ? pOwnLink->pDataSet : nullptr;
    SLWGuiDataRequest request;
    request.iIndex = entityId;
    request.iWord = kRelayModeWord;
    lwos::HWND window = nullptr;
    core->frontend.GetFrontendWindow(&window, nullptr, timeout);
    request.hwndFrontend = window;
    request.tInteraction = kInteractionScriptHost;
    // The order is the member numbering: 0 is the history, 1 the command. RelayNotification
    // depends on it for its index and its status bit.
    const SLWGuiDataEntry members[2] = {
        SLWGuiDataEntry::From(kCtrlTypeHistory, own, kChannelScriptProgress, true,
                              kMemberChangeMask),
        SLWGuiDataEntry::From(kCtrlTypeCommand, own, kChannelScriptCommand, true,
                              kMemberChangeMask)};
    for (const SLWGuiDataEntry& member : members) {
      if (request.vEntries.PushBack(member) != 1) return Fail(error, kErrNoMemory, -1);
    }
    if (LockLinkForWrite(pRelayLink) != 1) return Fail(error, kErrLink, -1);
    const int written = pRelayLink->Write(kChannelGuiRequest, &request);
    // Unlocked before the result is judged, so a refused write leaves no lock behind, and before
    // the tick that lets the relay take up the request.
    pRelayLink->Unlock();
    if (written != 1 || PostMessage(relay, AM_TICK, 0, nullptr, timeout) != 1) {
      return Fail(error, kErrLink, -1);
    }
    // Set only once the request is written and the relay woken: from here on AM_RELAY_OPENED or
    // the timer must clear bRelayOpening before a script starts.
    bGuiRegistered = 1;
    bRelayOpening = 1;
  }
  commandBlock.Free();
  // This core's address as its network settings name it: a remote core of that name is this
  // core itself.
  if (lw::GetOwnCoreAddress(core, ownAddress, sizeof ownAddress, timeout) != 1) {
    ownAddress[0] = '\0';
  }
  bOwnAddress = ownAddress[0] != '\0' ? 1 : 0;
  return 1;
}

int CLWSA_ScriptHost::Load(int* error) {
  char16_t text[lw::kScriptErrorTextUnits] = {};
  int32_t loadErr = 0;
  const int loaded = parser.Load(szScriptPath, text, &loadErr);
  // The record is begun for a failed load as well, with the error and the parser's text, so that
  // front ends see why nothing ran.
  progress.Begin(static_cast<int32_t>(parser.taskCount), szScriptPath, pOwnLink, timeout, text,
                 loaded == 1 ? 0 : loadErr);
  LogScriptState();
  if (loaded != 1) return Fail(error, loadErr, -1);
  return Fail(error, 0, 1);
}

void CLWSA_ScriptHost::LogScriptState() {
  if (progress.bActive == 0) return;
  char line[2048];
  if (progress.bFinished != 0) {
    std::snprintf(line, sizeof line, "Script: \"%s\" successful processed\r\n",
                  progress.scriptPath);
  } else if (progress.errLoad != 0) {
    std::snprintf(line, sizeof line, "Script: \"%s\" could not load (%s)\r\n", progress.scriptPath,
                  lw::ErrorText(progress.errLoad));
    // The error number's text seldom says what is wrong with the script: the cause the parser
    // gave follows on a line of its own.
    if (progress.text[0] != u'\0') {
      // The buffer is used again for the cause, so the first line is written here and the second
      // by the call at the end.
      lw::LogTimestampedText(line);
      std::snprintf(line, sizeof line, "Script: \"%s\" error %d: %s\r\n", progress.scriptPath,
                    progress.errLoad, lwos::Utf16ToUtf8(progress.text).c_str());
    }
  } else {
    std::snprintf(line, sizeof line, "Script: \"%s\" loaded (%s)\r\n", progress.scriptPath,
                  lw::ErrorText(0));
  }
  lw::LogTimestampedText(line);
}

// --- the timer ---------------------------------------------------------------------------------

void CLWSA_ScriptHost::StartTimer(uint32_t milliseconds) {
  // Also joins a thread that has run out: assigning to a std::thread that is still joinable would
  // end the process.
  StopTimer();
  const intptr_t generation = ++timerGeneration_;
  // Equal to timerGeneration_ from here on, which is what TimerRunning tests.
  timerArmed_ = generation;
  timerStop_ = false;
  timer_ = std::thread([this, milliseconds, generation] {
    std::unique_lock<std::mutex> lock(timerMutex_);
    // Gives true when StopTimer set the flag, and nothing is posted; false once the time is over.
    // The condition also keeps a chance wake-up from ending the wait early.
    if (timerChanged_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return timerStop_; })) {
      return;
    }
    PostMessage(this, AM_SCRIPT_TIMER, generation, nullptr, timeout);
  });
}

void CLWSA_ScriptHost::StopTimer() {
  {
    // Set under the lock, so the thread cannot miss the notification between testing the flag and
    // going to sleep.
    std::lock_guard<std::mutex> lock(timerMutex_);
    timerStop_ = true;
  }
  timerChanged_.notify_all();
  // After the join no new timer message can be posted; one posted before is dropped because
  // timerArmed_ is -1. The timer's own thread must not call this, as it would wait for itself.
  if (timer_.joinable()) timer_.join();
  timerArmed_ = -1;
}

// --- registration -------------------------------------------------------------------------------

int RegisterScriptingClasses() {
  // Set before the class is registered, so a host made by the factory finds the history writer in
  // place.
  SetScriptHistoryWriter(&lw::AppendScriptHistory);
  int error = 0;
  if (RegisterAgentConstructor("CLWSA_ScriptHost", &CLWSA_ScriptHost::Make, nullptr, &error) != 1 &&
      error != lw::kErrAlreadyRegistered) {
    return 0;
  }
  return 1;
}

}  // namespace LWRunTimeEnvironement
