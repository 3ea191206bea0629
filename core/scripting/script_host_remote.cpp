// The script host's remote cores: connect and control tasks, the requests the host hands to the
// network controller through "NETWORK_CONFIG", the controller's answers (message 89) and the
// release of every core the script linked. The controller answers each request the host asks an
// answer of in channel 167; a connect's answer is the connection's state, a control's answer
// whether the kind is followed, a forwarded request's or agent message's whether the core took
// it. Creates, destroys, starts and stops on a linked core are forwarded requests and agent
// messages; the agents a forwarded create starts are reported through the core's feature data
// set, where the host watches the agents whose start requests name it (message 55).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <cstdio>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/behaviour_request_wire.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/network_data_sets.h"
#include "core/agents/data_sets/remote_core_feature.h"
#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/records/interaction_desc.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/scripting/script_host.h"
#include "core/scripting/script_keywords.h"
#include "core/scripting/script_objects.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::Fail;

// Codes the methods below hand to Fail, which puts them in *error. The value a method returns
// beside them is separate, so a task can end as kTaskDone and still carry a code.
constexpr int kErrConnected = 1;
constexpr int kErrNoNetwork = 7;
constexpr int kErrNotConnected = 9;
constexpr int kErrNotFitting = 13;
constexpr int kErrLock = 18;
constexpr int kErrNotFound = 21;
constexpr int kErrGone = 23;
constexpr int kErrNoRecord = 37;
constexpr int kErrKnown = 41;
constexpr int kErrNoMemory = 43;
constexpr int kErrNotWritten = 49;
constexpr int kErrNotAlive = 55;
constexpr int kErrSignal = 59;
constexpr int kErrUnreadable = 75;
constexpr int kErrEmpty = 81;
constexpr int kErrNotSent = 105;

// Controller commands the host sends.
constexpr int32_t kCommandConnect = 0;
// The payload depends on the command: connect and disconnect carry none, create and destroy a
// behaviour request in wire form, control and release two integers {kind, 0}, and an agent message
// six integers.
constexpr int32_t kCommandDisconnect = 1;
constexpr int32_t kCommandCreate = 2;
constexpr int32_t kCommandDestroy = 3;
constexpr int32_t kCommandControl = 4;
constexpr int32_t kCommandRelease = 5;
constexpr int32_t kCommandAgentMessage = 24;

// A forwarded request is marked as one from a peer core that wants its starts reported.
constexpr int32_t kRemoteFlag = 1;
// Also compared with a reported task entry's state, which is how OnRemoteRegistration picks out
// the starts that answer a peer's request.
constexpr int32_t kOriginPeer = 2;

// Message 103: the report's kind in the high word, the object's number in the low one.
constexpr int32_t kAnswerStarted = kFeatureAgentStarted;
constexpr int32_t kAnswerStatus = kFeatureAgentReport;

// Packs a report into one message parameter. Kind 2 and number 70000 (0x11170) give 0x00021170:
// the number keeps only its low 16 bits, 4464, so a reader must compare ids by their low halves.
// The casts to unsigned keep a negative number from spilling into the kind.
intptr_t RemoteAnswer(int32_t kind, int32_t number) {
  return static_cast<intptr_t>((static_cast<uint32_t>(kind) << 16) |
                               (static_cast<uint32_t>(number) & 0xFFFFu));
}

// Finds the entry by the id the script's objects carry, not by the agent's number on the remote
// core. A null node is accepted, so FindRemoteCore's result can be passed unchecked. The pointer
// leads into the node's vector and is good only until an entry is added or erased.
lw::SLWTaskEntry* FindTaskEntry(SLWScriptRemoteCore* node, int32_t localNumber) {
  if (node == nullptr) return nullptr;
  for (lw::SLWTaskEntry& entry : node->tasks) {
    if (entry.secondId == localNumber) return &entry;
  }
  return nullptr;
}

// Controller events as the host reads them.
constexpr int32_t kEventConnection = 0;
constexpr int32_t kEventControl = 4;

// The highest interaction type a wait may name.
constexpr int32_t kMostInteractionType = 43;

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand. A
// name of 72 or more characters is cut to 71.
void CopyName(char (&to)[72], const char* from) {
  std::strncpy(to, from, sizeof to - 1);
  to[sizeof to - 1] = '\0';
}

// Sets (a record) or clears (null) agent's watcher on the feature data set; 1 when written.
int WriteWatcher(CLWDataSet* feature, CLWAgent* agent, SLWFeatureWatcher* record) {
  // The data set is handed the record's address, not its contents: the buffer is this pointer
  // variable, and the size is that of a pointer. For null the same write carries a null pointer.
  SLWFeatureWatcher* slot = record;
  SLWFeatureQuery write;
  write.operation = kFeatureQueryWatcher;
  write.bufferSize = sizeof slot;
  write.pBuffer = &slot;
  return feature->WriteLocked(agent, kChannelFeatureQuery, &write);
}

}  // namespace

// The vector owns the nodes through unique_ptr, so a returned pointer outlives growth of the
// vector but not ReleaseRemoteCores. Inactive nodes are found too; callers that need a live
// connection check bActive.
SLWScriptRemoteCore* CLWSA_ScriptHost::FindRemoteCore(const char* name) const {
  for (const auto& node : remoteCores) {
    if (SameRemoteCoreName(node->name, name)) return node.get();
  }
  return nullptr;
}

// With a null coreName only the action is compared. The handlers use this to tell whether an
// answer belongs to the task that is waiting or has come too late.
bool CLWSA_ScriptHost::CurrentTaskIs(int32_t action, const char* coreName) {
  const CLWSWS_XmlScriptTask* task = CurrentTask();
  if (task == nullptr || task->Action() != action) return false;
  return coreName == nullptr || SameRemoteCoreName(task->Header().core, coreName);
}

// Queues one request and returns 1, or 0 when nothing was queued. A 1 says nothing about the
// outcome: with wantsResult set, that arrives later through OnNetworkReplies.
int CLWSA_ScriptHost::SendToController(int32_t command, int32_t wantsResult, const char* coreName,
                                       const void* payload, uint32_t size) {
  if (core == nullptr) return 0;
  auto* request = new (std::nothrow) lw::SLWNetCtrlRequest();
  if (request == nullptr) return 0;
  request->command = command;
  request->bWantsResult = wantsResult;
  request->pRequester = this;
  std::snprintf(request->remoteCore, sizeof request->remoteCore, "%s", coreName);
  // A size of 0 skips the payload altogether, so null is allowed there. A null payload with a size
  // is refused before anything is copied.
  if (size != 0 && (request->payload.Reserve(size, false) != 1 || payload == nullptr)) {
    delete request;
    return 0;
  }
  if (size != 0) {
    std::memcpy(request->payload.data, payload, size);
    // memcpy fills the bytes only; the count has to be set for the reader to know how many are
    // valid.
    request->payload.count = static_cast<int32_t>(size);
  }
  // Looked up each time: the controller owns the data set and may have ended.
  CLWDataSet* config = nullptr;
  int lockError = 0;
  if (core->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, this, true, &config, timeout,
                                       &lockError) != 1) {
    // The request has not reached the queue yet, so it is still this method's to free.
    delete request;
    return 0;
  }
  SLWDataSetHold hold;
  hold.Adopt(config, this);
  // The queue takes the node over and clears the pointer; a refused write leaves it here.
  const int written = config->WriteLocked(this, kChannelNetRequest, &request);
  hold.Unlock(written == 1);
  // After a successful write the pointer is null and the delete does nothing; after a refused one
  // it frees the request. That is why it must follow the write and needs no condition.
  delete request;
  return written == 1 ? 1 : 0;
}

// --- connect ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::TaskConnect(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  // Only the presence of the data set is tested here, so that no node is made without a
  // controller. SendToController looks it up again and locks it.
  CLWDataSet* config = nullptr;
  if (core == nullptr ||
      core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, timeout, nullptr) != 1) {
    return Fail(error, kErrNoNetwork, kTaskDone);
  }
  SLWScriptRemoteCore* node = FindRemoteCore(header.core);
  if (node != nullptr && node->bActive != 0) return Fail(error, kErrConnected, kTaskDone);
  if (node == nullptr) {
    // The unique_ptr holds the node until the vector takes it. The raw pointer taken before the
    // move stays valid, because the node itself does not move.
    auto made = std::unique_ptr<SLWScriptRemoteCore>(new (std::nothrow) SLWScriptRemoteCore);
    if (made == nullptr) return Fail(error, kErrNoRecord, kTaskFailed);
    node = made.get();
    remoteCores.push_back(std::move(made));
  }
  // A node that was lost is used again with a clean state.
  const std::vector<int32_t> none;
  // Kinds left from an earlier connection would make TaskControl refuse them as known, though the
  // new connection has not asked for them.
  node->controlledKinds = none;
  // -1 stands for no feature data set yet. CheckConnect refuses the node until OnNetworkEvent has
  // stored a real id.
  node->idFeatureDataSet = -1;
  node->bRegistered = 0;
  node->interactionNumber = -1;
  CopyName(node->name, header.core);
  node->flags = fFlags;
  // The comparison with ownAddress counts only when bOwnAddress is set; without it the node is
  // never taken for this core.
  node->bSelf = bOwnAddress != 0 && SameRemoteCoreName(node->name, ownAddress) ? 1 : 0;
  // If the request cannot be queued, the node stays in the list but inactive, and the next connect
  // to that name uses it again.
  if (SendToController(kCommandConnect, 1, node->name, nullptr, 0) != 1) {
    return Fail(error, kErrNotSent, kTaskFailed);
  }
  // Set before the controller has answered: the node counts as active while the connect is
  // pending, and OnNetworkEvent clears the flag if the connection fails.
  node->bActive = 1;
  return Fail(error, 0, kTaskWait);
}

// Second half of a connect, for the time after OnNetworkEvent has stored the feature data set's
// id. It registers the host as a watcher there and returns 1; 0 or -1 comes with an error code.
int CLWSA_ScriptHost::CheckConnect(CLWSWS_XmlScriptTask* task, int* error) {
  CLWDataSet* config = nullptr;
  if (core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, timeout, nullptr) != 1) {
    return Fail(error, kErrNoNetwork, 0);
  }
  SLWScriptRemoteCore* node = FindRemoteCore(task->Header().core);
  if (node == nullptr) return Fail(error, kErrNotFound, 0);
  if (node->bActive == 0) return Fail(error, kErrConnected, 0);
  if (node->idFeatureDataSet < 0) return Fail(error, kErrNoNetwork, -1);
  CLWDataSet* feature = nullptr;
  int lockError = 0;
  if (core->dataSetRegistry.LockById(node->idFeatureDataSet, this, true, &feature, timeout,
                                     &lockError) != 1) {
    // The lock's own error tells a data set that is no longer registered (kErrGone) from one that
    // could not be locked (kErrLock).
    return Fail(error, lockError == kErrNotFound ? kErrGone : kErrLock, -1);
  }
  SLWDataSetHold hold;
  hold.Adopt(feature, this);
  // A watcher already in place is kept, so running this check twice does not replace the record
  // and the events it has gathered.
  if (ReadFeatureWatcher(feature, this) == nullptr) {
    // The host watches the agents its own requests start there.
    auto* record = new (std::nothrow) SLWFeatureWatcher;
    if (record == nullptr) return Fail(error, kErrNoRecord, -1);
    record->pAgent = this;
    record->fFlags = kWatchOwnRequesters;
    // Once written, the record belongs to the data set and must not be freed here. After a refused
    // write it is still this method's, hence the delete.
    if (WriteWatcher(feature, this, record) != 1) {
      delete record;
      return Fail(error, kErrNotWritten, -1);
    }
  }
  hold.Unlock(true);
  // ReleaseRemoteCores clears the watcher only for nodes with this flag, so it is set after the
  // registration has succeeded.
  node->bRegistered = 1;
  return Fail(error, 0, 1);
}

// --- control ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::TaskControl(CLWSWS_XmlScriptTask* task, int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  // Control applies to a whole behaviour kind, so the task must be of behaviour type and must name
  // a subtype to derive the kind from.
  if (header.type != lw::LWSWS_TYPE_BEHAVIOUR || (header.fPresent & lw::kScriptHasSubtype) == 0) {
    return Fail(error, kErrNotFitting, kTaskDone);
  }
  CLWDataSet* config = nullptr;
  if (core->dataSetRegistry.FindByName(kDataSetNameNetworkConfig, &config, timeout, nullptr) != 1) {
    return Fail(error, kErrNoNetwork, kTaskDone);
  }
  const int32_t kind = lw::SchedulerKindOfSubtype(header.subtype);
  if (kind == lw::kSchedulerKindNone) return Fail(error, kErrNotFitting, kTaskDone);
  SLWScriptRemoteCore* node = FindRemoteCore(header.core);
  if (node == nullptr || node->bActive == 0) return Fail(error, kErrNotConnected, kTaskFailed);
  std::vector<int32_t>& kinds = node->controlledKinds;
  // Each kind is asked for once per connection. A repeat ends the task as done with kErrKnown and
  // sends nothing.
  if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) {
    return Fail(error, kErrKnown, kTaskDone);
  }
  try {
    // The kind is listed before the request goes out, so a refusal that arrives later finds it and
    // can take it off again in OnNetworkEvent.
    kinds.push_back(kind);
  } catch (const std::bad_alloc&) {
    return Fail(error, kErrNoMemory, kTaskFailed);
  }
  const int32_t payload[2] = {kind, 0};
  if (SendToController(kCommandControl, 1, node->name, payload, sizeof payload) != 1) {
    // The kind was added last and nothing was added since, so pop_back removes exactly that one
    // and leaves the list as it was.
    kinds.pop_back();
    return Fail(error, kErrNotSent, kTaskFailed);
  }
  return Fail(error, 0, kTaskWait);
}

// --- the controller's answers -------------------------------------------------------------------

int CLWSA_ScriptHost::OnNetworkReplies(int* error) {
  // Takes answers one at a time until the queue gives none, so one message can serve several
  // answers.
  for (;;) {
    lw::SLWNetCtrlRequest* answer = nullptr;
    {
      // The inner block ends the hold before the answer is handled. Handling can run the step
      // machine into a task that calls SendToController, which locks this same data set.
      CLWDataSet* config = nullptr;
      int lockError = 0;
      if (core == nullptr ||
          core->dataSetRegistry.LockByName(kDataSetNameNetworkConfig, this, true, &config,
                                           timeout, &lockError) != 1) {
        // The controller's answers cannot be read: a running script ends.
        return EndScriptWith(kErrLock, error);
      }
      SLWDataSetHold hold;
      hold.Adopt(config, this);
      config->ReadLocked(this, kChannelNetReply, &answer);
    }
    if (answer == nullptr) return 1;
    // The answer is owned here from now on and is freed on every way out, including the early
    // return when a handler does not give 1.
    std::unique_ptr<lw::SLWNetCtrlRequest> owned(answer);
    // The name is a fixed array filled elsewhere. Forcing the terminator keeps the comparisons
    // below within it.
    owned->remoteCore[sizeof owned->remoteCore - 1] = '\0';
    // Stays -1 when the payload is shorter than four bytes. Only the control branch uses it: the
    // first integer of that payload is the kind.
    int32_t kind = -1;
    if (owned->payload.count >= static_cast<int32_t>(sizeof kind)) {
      std::memcpy(&kind, owned->payload.data, sizeof kind);
    }
    int handled = 1;
    switch (owned->command) {
      case kCommandConnect:
        handled = OnNetworkEvent(kEventConnection, owned->error, owned->remoteCore, -1, error);
        break;
      case kCommandControl:
        handled = OnNetworkEvent(kEventControl, owned->error, owned->remoteCore, kind, error);
        break;
      case kCommandCreate:
      case kCommandDestroy:
      case kCommandAgentMessage:
        handled = OnForwardAnswer(owned->command, owned->error, owned->remoteCore, error);
        break;
      default:
        break;  // the host asks no answer of any other request
    }
    // Any result but 1 ends the loop at once; answers still in the queue wait for the next call.
    if (handled != 1) return handled;
  }
}

// Applies a connect or control answer to the node and, if the current task was waiting for it,
// moves the script on. A value of 0 means success; anything else becomes the error the script ends
// with.
int CLWSA_ScriptHost::OnNetworkEvent(int32_t kind, int32_t value, const char* coreName,
                                     int32_t controlledKind, int* error) {
  SLWScriptRemoteCore* node = FindRemoteCore(coreName);
  const bool running = LoadStep() == kScriptStepRun;
  if (kind == kEventConnection) {
    CLWDataSet* feature = nullptr;
    // A successful connect also needs the core's feature data set, found by the node's name plus a
    // suffix. Without a node the search is skipped and feature stays null.
    if (value == 0 && node != nullptr) {
      std::string featureName = std::string(node->name) + kRemoteCoreFeatureSuffix;
      core->dataSetRegistry.FindByName(featureName.c_str(), &feature, timeout, nullptr);
    }
    if (feature == nullptr) {
      if (node != nullptr) node->bActive = 0;
      // A refused connection and a missing feature data set both end the script. A value of 12 is
      // passed on as 12; a value of 0 without the data set becomes kErrNoNetwork, 7.
      return EndScriptWith(value != 0 ? value : kErrNoNetwork, error);
    }
    // node cannot be null here, since feature is set only when there is one. The id is stored even
    // if no connect task is waiting, so the node is up to date either way.
    node->idFeatureDataSet = feature->entityId;
    if (!running || !CurrentTaskIs(lw::LWSWS_ACTION_CONNECT, coreName)) return 1;
    taskError_ = 0;
    GoToStep(kScriptStepCheck, kScriptStepRun);
    return RunMachine(error, AM_NETQUEUE, 0);
  }
  if (kind == kEventControl) {
    if (value != 0) {
      if (node != nullptr) {
        std::vector<int32_t>& kinds = node->controlledKinds;
        // Taking the refused kind off the list lets a later control task ask for it again. A kind
        // that is not listed, such as -1, changes nothing.
        kinds.erase(std::remove(kinds.begin(), kinds.end(), controlledKind), kinds.end());
      }
      return EndScriptWith(value, error);
    }
    // An answer for another core, or one that arrives when the script has moved on, must not
    // complete the current task.
    if (!running || !CurrentTaskIs(lw::LWSWS_ACTION_CONTROL, coreName)) return 1;
    taskError_ = 0;
    GoToStep(kScriptStepCheck, kScriptStepRun);
    return RunMachine(error, AM_NETQUEUE, 0);
  }
  return 1;
}

// Handles the answers to creates, destroys and agent messages. It acts only while a remote task on
// the same core is current and its action fits the command; otherwise the answer is dropped with
// 1.
int CLWSA_ScriptHost::OnForwardAnswer(int32_t command, int32_t value, const char* coreName,
                                      int* error) {
  CLWSWS_XmlScriptTask* task = CurrentTask();
  if (LoadStep() != kScriptStepRun || task == nullptr || !IsRemoteHeader(task->Header()) ||
      !SameRemoteCoreName(task->Header().core, coreName)) {
    return 1;
  }
  const int32_t action = task->Action();
  switch (command) {
    case kCommandCreate:
      // The agent's start comes as the core's report; a request the core did not take would
      // leave the task waiting for ever.
      if (action != lw::LWSWS_ACTION_CREATE || value == 0) return 1;
      return EndScriptWith(value, error);
    case kCommandDestroy:
      if (action != lw::LWSWS_ACTION_DESTROY && action != lw::LWSWS_ACTION_DESTROYALL) return 1;
      // Unlike a create or a signal, a refused destroy does not end the script here: the value
      // becomes the task's error and the check step runs with it.
      taskError_ = value;
      GoToStep(kScriptStepCheck, kScriptStepRun);
      return RunMachine(error, AM_NETQUEUE, value);
    default:
      if (action != lw::LWSWS_ACTION_START && action != lw::LWSWS_ACTION_STOP &&
          action != lw::LWSWS_ACTION_STARTALL && action != lw::LWSWS_ACTION_STOPALL) {
        return 1;
      }
      if (value != 0) return EndScriptWith(value, error);
      if (action == lw::LWSWS_ACTION_STARTALL || action == lw::LWSWS_ACTION_STOPALL) {
        // The task goes on with the next object.
        return RunMachine(error, AM_NETQUEUE, 0);
      }
      taskError_ = 0;
      GoToStep(kScriptStepCheck, kScriptStepRun);
      return RunMachine(error, AM_NETQUEUE, 0);
  }
}

// Ends the script with value from whatever step it is in and runs the step machine once from idle.
// Outside the range from load to finish there is nothing to end: it returns 1 and leaves *error
// alone.
int CLWSA_ScriptHost::EndScriptWith(int32_t value, int* error) {
  const int32_t current = LoadStep();
  if (current < kScriptStepLoad || current > kScriptStepFinish) return 1;
  StopTimer();
  progress.EndStep(-1, value);
  if (error != nullptr) *error = value;
  GoToStep(kScriptStepIdle, current);
  return RunMachine(error, AM_NETQUEUE, value);
}

// --- work on a remote core ----------------------------------------------------------------------

int CLWSA_ScriptHost::SendRemoteRequest(SLWUMA_BehaviourRequest* request, const char* coreName,
                                        int32_t command, int* error) {
  // The request is stamped in place, so the caller's copy changes. The core's report brings this
  // id back as the entry's finalId, and OnRemoteRegistration accepts only starts that carry it.
  request->idRequester = entityId;
  request->params[1] = kRemoteFlag;
  request->origin = kOriginPeer;
  std::snprintf(request->originName, sizeof request->originName, "%s", ownAddress);
  uint8_t wire[kWireRequestSize];
  BehaviourRequestToWire(*request, wire);
  if (SendToController(command, 1, coreName, wire, sizeof wire) != 1) {
    return Fail(error, kErrNotWritten, kTaskFailed);
  }
  // Queued is not done: a create waits on for the core's start report, a destroy for the
  // controller's answer in OnForwardAnswer.
  return Fail(error, 0, kTaskWait);
}

int CLWSA_ScriptHost::SignalRemoteObject(const lw::SLWSWS_ScriptObject& object, int32_t message,
                                         int* error) {
  SLWScriptRemoteCore* node = FindRemoteCore(object.header.core);
  // The script's id is turned into the agent's number on the remote core, the only one that means
  // anything there. An entry can come only from a node, so node needs no check of its own below.
  const lw::SLWTaskEntry* entry = FindTaskEntry(node, object.id);
  if (entry == nullptr) return Fail(error, kErrNotConnected, kTaskFailed);
  // The remote core's receiver posts the message to its agent of that id.
  const int32_t payload[6] = {message, entry->agentNumber, 1, 0, 0, 0};
  if (SendToController(kCommandAgentMessage, 1, node->name, payload, sizeof payload) != 1) {
    return Fail(error, kErrSignal, kTaskFailed);
  }
  return Fail(error, 0, kTaskWait);
}

// Turns a reported start into a script object. parameter is what RemoteAnswer packed: kind in the
// high half, the low 16 bits of the id in the other. Returns 1 when the object is in the list,
// otherwise 0 or -1 with a code.
int CLWSA_ScriptHost::CheckRemoteCreate(CLWSWS_XmlScriptTask* task, intptr_t parameter,
                                        int* error) {
  const lw::SLWSWS_ScriptNodeHeader& header = task->Header();
  if (!IsRemoteHeader(header)) return Fail(error, kErrKnown, 0);
  if (((static_cast<uint32_t>(parameter) >> 16) & 0xFFFFu) == kFeatureAgentEnded) {
    return Fail(error, kErrNotAlive, 0);
  }
  const auto number = static_cast<int32_t>(parameter & 0xFFFF);
  SLWScriptRemoteCore* node = FindRemoteCore(header.core);
  if (node == nullptr || node->bActive == 0) return Fail(error, kErrNotConnected, -1);
  const lw::SLWTaskEntry* entry = nullptr;
  for (const lw::SLWTaskEntry& e : node->tasks) {
    // Only low halves can be compared. Ids 70000 and 135536 both end in 4464; the loop runs to the
    // end, so the entry listed last, the newest, wins.
    if ((e.secondId & 0xFFFF) == number) entry = &e;
  }
  if (entry == nullptr) return Fail(error, kErrNotConnected, -1);
  lw::SLWSWS_ScriptObject* known = nullptr;
  // The full id is checked against the existing objects, so a start reported twice cannot put the
  // same object into the list again.
  if (lw::FindScriptObjectById(&known, entry->secondId, objects.head) == 1 && known != nullptr) {
    return Fail(error, kErrKnown, 0);
  }
  const int32_t kind = lw::SchedulerKindOfSubtype(header.subtype);
  // The entry must be of the kind this create asked for; a start of another kind does not complete
  // it.
  if (entry->requestKind != kind) return Fail(error, kErrNotConnected, -1);
  auto* object = new (std::nothrow) lw::SLWSWS_ScriptObject;
  if (object == nullptr) return Fail(error, kErrNoMemory, -1);
  lw::InitScriptObject(object, entry->secondId, kind, header);
  // The two status fields are copied as raw bytes, so a change to the size of one alone must stop
  // the build.
  static_assert(sizeof(entry->status) == sizeof(object->status));
  std::memcpy(object->status, &entry->status, sizeof object->status);
  // The core reported the agent started: it is alive until its status says otherwise.
  if (object->status[4] < 1) object->status[4] = 1;
  objects.PushBack(object);
  NoteObjectsChanged();
  return Fail(error, 0, 1);
}

// Receives the reports that OnRemoteRegistration posted. The script may have moved on between post
// and delivery, so each is checked again against the current task.
int CLWSA_ScriptHost::OnRemoteAnswer(int32_t code, intptr_t parameter, int* error) {
  CLWSWS_XmlScriptTask* task = CurrentTask();
  if (LoadStep() != kScriptStepRun || task == nullptr) return 1;
  const auto kind = static_cast<int32_t>((static_cast<uint32_t>(parameter) >> 16) & 0xFFFFu);
  const int32_t action = task->Action();
  if (kind == kAnswerStarted || kind == kFeatureAgentEnded) {
    // A start reported late must not complete another task than the create that waits for it.
    if (action != lw::LWSWS_ACTION_CREATE || !IsRemoteHeader(task->Header())) return 1;
    GoToStep(kScriptStepCheck, kScriptStepRun);
    return RunMachine(error, code, parameter);
  }
  // A status or an interaction changed: a wait or configure looks again; any other task would
  // send its request again, and is left waiting for its own answer.
  if (action != lw::LWSWS_ACTION_WAIT && action != lw::LWSWS_ACTION_CONFIGURE) return 1;
  return RunMachine(error, code, parameter);
}

// Reads what the host's watcher has gathered on one core's feature data set. Under the lock it
// updates the node's task list and the objects and notes what to report; the step machine and the
// object handlers are reached only after the lock is given back.
int CLWSA_ScriptHost::OnRemoteRegistration(int32_t featureId, int* error) {
  SLWScriptRemoteCore* node = nullptr;
  for (const auto& n : remoteCores) {
    if (n->idFeatureDataSet == featureId) {
      node = n.get();
      break;
    }
  }
  if (node == nullptr) return EndScriptWith(kErrNotFound, error);
  CLWDataSet* feature = nullptr;
  int lockError = 0;
  if (core->dataSetRegistry.LockById(featureId, this, true, &feature, timeout, &lockError) != 1) {
    return EndScriptWith(lockError == kErrNotFound ? kErrGone : kErrLock, error);
  }
  SLWDataSetHold hold;
  hold.Adopt(feature, this);
  SLWFeatureWatcher* own = ReadFeatureWatcher(feature, this);
  if (own == nullptr) {
    hold.Unlock(false);
    return EndScriptWith(kErrNotWritten, error);
  }
  // What to tell the step machine once the data set is given back.
  std::vector<intptr_t> answers;
  std::vector<int32_t> ended;
  const bool running = LoadStep() == kScriptStepRun;
  for (SLWFeatureAgentEvent* e = own->agentEvents.head; e != nullptr; e = e->next) {
    // Events stay in the watcher's list after they were handled; bChanged marks those with
    // something new.
    if (e->bChanged == 0) continue;
    lw::SLWTaskEntry entry;
    SLWFeatureQuery read;
    read.operation = kFeatureQueryTaskEntry;
    read.agentNumber = e->agentNumber;
    read.bufferSize = sizeof entry;
    read.pBuffer = &entry;
    // The read can fail, for instance for an agent whose entry is gone, so the cases that need the
    // entry test known first.
    const bool known = feature->ReadLocked(this, kChannelFeatureQuery, &read) == 1;
    lw::SLWTaskEntry* listed = nullptr;
    for (lw::SLWTaskEntry& t : node->tasks) {
      if (t.agentNumber == e->agentNumber) listed = &t;
    }
    switch (e->lastEvent) {
      case kFeatureAgentStarted:
        // Only agents this host's own requests started, as answers to this core.
        if (!known || entry.finalId != entityId || entry.state != kOriginPeer) break;
        if (listed == nullptr) {
          node->tasks.push_back(entry);
          // push_back may move the vector's storage, so listed is taken again from the new last
          // element. A start seen before keeps its entry and is only reported again.
          listed = &node->tasks.back();
        }
        if (running) answers.push_back(RemoteAnswer(kAnswerStarted, listed->secondId));
        break;
      case kFeatureAgentEnded:
        if (listed == nullptr && running && CurrentTaskIs(lw::LWSWS_ACTION_CREATE, node->name) &&
            lw::SchedulerKindOfSubtype(CurrentTask()->Header().subtype) == e->agentType) {
          // Started and ended before the host read the start: the create has no object.
          answers.push_back(RemoteAnswer(kFeatureAgentEnded, 0));
        }
        if (listed != nullptr) {
          ended.push_back(listed->secondId);
          // The pointer's distance from the start of the data gives the index: the third entry
          // gives 2. The id is saved first, because erasing moves later entries into its place.
          node->tasks.erase(node->tasks.begin() + (listed - node->tasks.data()));
        }
        break;
      case kFeatureAgentReport: {
        if (listed == nullptr || !known) break;
        listed->status = entry.status;
        lw::SLWSWS_ScriptObject* object = nullptr;
        if (lw::FindScriptObjectById(&object, listed->secondId, objects.head) == 1 &&
            object != nullptr) {
          // The status goes to both the entry and the object. If the object does not exist yet,
          // CheckRemoteCreate will copy it from the entry.
          std::memcpy(object->status, &entry.status, sizeof object->status);
          if (running && RefersTo(*object)) {
            answers.push_back(RemoteAnswer(kAnswerStatus, listed->secondId));
          }
        }
        break;
      }
      default:
        break;
    }
    // An interaction of an object the current wait is about began or changed: the wait looks
    // again.
    lw::SLWSWS_ScriptObject* object = nullptr;
    if (running && listed != nullptr && e->interactions.count > 0 &&
        CurrentTaskIs(lw::LWSWS_ACTION_WAIT, node->name) &&
        lw::FindScriptObjectById(&object, listed->secondId, objects.head) == 1 &&
        object != nullptr && RefersTo(*object)) {
      // Reaches OnRemoteAnswer as a kind that is neither start nor end, so it only makes a wait or
      // configure run again.
      answers.push_back(RemoteAnswer(kFeatureInteractionBegin, listed->secondId));
    }
  }
  // What is still going on stays, so that the agents' later interactions are collected too.
  own->Clear();
  hold.Unlock(true);
  for (const intptr_t answer : answers) {
    // Posted rather than called, so each report runs the step machine from a message of its own
    // and not from within this loop.
    if (PostMessage(this, AM_SCRIPT_REMOTE_ANSWER, answer, nullptr, timeout) != 1) {
      return EndScriptWith(kErrSignal, error);
    }
  }
  // An ended remote agent goes as a local one does: a wait for its end completes, any other
  // wait on it goes on without it.
  for (const int32_t id : ended) {
    if (OnObjectStatus(AM_WATCHED_AGENT_REMOVED, id, error) != 1) return -1;
  }
  return 1;
}

// --- remote interactions ------------------------------------------------------------------------

int CLWSA_ScriptHost::RemoteInteractions(const lw::SLWSWS_ScriptObject& object,
                                         std::vector<lw::SLWInteractionDesc>* records,
                                         int* error) {
  // Emptied first, so no records of an earlier call remain. A read that fails midway leaves those
  // read so far in the list, so only a result of 1 means it is complete.
  records->clear();
  SLWScriptRemoteCore* node = FindRemoteCore(object.header.core);
  const lw::SLWTaskEntry* entry = FindTaskEntry(node, object.id);
  if (entry == nullptr) return Fail(error, kErrNoNetwork, 0);
  CLWDataSet* feature = nullptr;
  if (core->dataSetRegistry.LockById(node->idFeatureDataSet, this, false, &feature, timeout,
                                     nullptr) != 1) {
    return Fail(error, kErrLock, -1);
  }
  SLWDataSetHold hold;
  hold.Adopt(feature, this);
  SLWFeatureQuery count;
  count.operation = kFeatureQueryInteractions;
  count.agentNumber = entry->agentNumber;
  // The first read has no buffer and yields only the number of results; the second fills a buffer
  // of that size. Three results need 12 bytes.
  if (feature->ReadLocked(this, kChannelFeatureQuery, &count) != 1) {
    return Fail(error, kErrNotWritten, -1);
  }
  if (count.qResults <= 0) return Fail(error, kErrEmpty, 0);
  std::vector<int32_t> numbers(static_cast<size_t>(count.qResults));
  SLWFeatureQuery list = count;
  list.bufferSize = static_cast<uint32_t>(numbers.size() * sizeof(int32_t));
  list.pBuffer = numbers.data();
  if (feature->ReadLocked(this, kChannelFeatureQuery, &list) != 1) {
    return Fail(error, kErrNotWritten, -1);
  }
  // The second read may report fewer results than the first. Five counted and three listed leave
  // 3; a negative count becomes 0 before the cast, which would otherwise make it huge.
  numbers.resize(std::min(numbers.size(), static_cast<size_t>(std::max(list.qResults, 0))));
  for (const int32_t number : numbers) {
    lw::SLWInteractionDesc record;
    SLWFeatureQuery read;
    read.operation = kFeatureQueryInteraction;
    read.interactionNumber = number;
    read.bufferSize = sizeof record;
    read.pBuffer = &record;
    if (feature->ReadLocked(this, kChannelFeatureQuery, &read) != 1) {
      return Fail(error, kErrUnreadable, -1);
    }
    records->push_back(record);
  }
  return Fail(error, 0, 1);
}

// Copies the first interaction of the given type to found and returns 1. Returns 0 with a code
// when the type is outside 0 to 43 or none matches; other results of RemoteInteractions are passed
// on.
int CLWSA_ScriptHost::RemoteInteractionOfType(const lw::SLWSWS_ScriptObject& object, int32_t type,
                                              lw::SLWInteractionDesc* found, int* error) {
  if (type < 0 || type > kMostInteractionType) return Fail(error, kErrNotFitting, 0);
  std::vector<lw::SLWInteractionDesc> records;
  const int listed = RemoteInteractions(object, &records, error);
  if (listed != 1) return listed;
  for (const lw::SLWInteractionDesc& record : records) {
    if (record.tInteraction == type) {
      *found = record;
      return 1;
    }
  }
  return Fail(error, kErrNotFound, 0);
}

// Finds the data set named after the core and the interaction: core "A" and interaction 7 give
// "A_GUIDATA_7". The result is not locked, and is null when there is none.
CLWDataSet* CLWSA_ScriptHost::RemoteInteractionMirror(const lw::SLWSWS_ScriptObject& object,
                                                      const lw::SLWInteractionDesc& record) {
  char name[72];
  // snprintf returns the length it needed, so 72 or more means the name was cut and might match a
  // different data set. A core name of 61 characters with a one-digit number makes 71 and fits;
  // one of 62 does not.
  if (std::snprintf(name, sizeof name, "%s_GUIDATA_%i", object.header.core,
                    record.iInteraction) >= static_cast<int>(sizeof name)) {
    return nullptr;
  }
  CLWDataSet* mirror = nullptr;
  core->dataSetRegistry.FindByName(name, &mirror, timeout, nullptr);
  return mirror;
}

// --- release ------------------------------------------------------------------------------------

int CLWSA_ScriptHost::ReleaseRemoteCores() {
  // A failure turns this to -1 but does not stop the work: the remaining requests and cores are
  // still handled.
  int result = 1;
  for (const auto& node : remoteCores) {
    if (node->bActive == 0) continue;
    if (node->bRegistered != 0 && core != nullptr) {
      CLWDataSet* feature = nullptr;
      int lockError = 0;
      if (core->dataSetRegistry.LockById(node->idFeatureDataSet, this, true, &feature, timeout,
                                         &lockError) == 1) {
        SLWDataSetHold hold;
        hold.Adopt(feature, this);
        // The watcher is cleared before the stops below are queued, so the ends they cause are not
        // gathered for a host that is letting go.
        const int written = WriteWatcher(feature, this, nullptr);
        hold.Unlock(written == 1);
        if (written != 1) result = -1;
      } else {
        result = -1;
      }
    }
    // The agents the script started there end with it.
    for (const lw::SLWTaskEntry& entry : node->tasks) {
      SLWUMA_BehaviourRequest stop;
      stop.category = kCategoryStop;
      stop.code = entry.requestKind;
      stop.target = entry.secondId;
      stop.params[1] = kRemoteFlag;
      uint8_t wire[kWireRequestSize];
      BehaviourRequestToWire(stop, wire);
      // No answer is asked for here or in the requests below, since the nodes an answer would
      // refer to are dropped at the end of this method.
      if (SendToController(kCommandDestroy, 0, node->name, wire, sizeof wire) != 1) result = -1;
    }
    for (const int32_t kind : node->controlledKinds) {
      const int32_t payload[2] = {kind, 0};
      if (SendToController(kCommandRelease, 0, node->name, payload, sizeof payload) != 1) {
        result = -1;
      }
    }
    // Queued last, after the stops and releases that still need the connection.
    if (SendToController(kCommandDisconnect, 0, node->name, nullptr, 0) != 1) result = -1;
  }
  // Frees every node, inactive ones included, so pointers from FindRemoteCore or into a node's
  // tasks end here.
  remoteCores.clear();
  return result;
}

}  // namespace LWRunTimeEnvironement
