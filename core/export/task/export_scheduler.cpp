/*
 * Turns the requests in the scheduler's data set into running task agents and cleans up after
 * them. Step prepares the run once, in step 0, and in step 1 has StartTask fill a slot, obtain the
 * shared output and a relay, and create the task. Ends and failures arrive in HandleMessage and
 * OnLinkedAgentEnded and lead to RemoveTask, which lets the task, the relay and the hold on the
 * display go in that order. Reply only queues an answer for the slot's requester, so a path that
 * removes slots has to finish with Settle, which sends the queue.
 */
#include "core/export/task/export_scheduler.h"

#include <cstring>

#include "core/agents/agent_factory.h"
#include "core/agents/agent_messages.h"
#include "core/agents/create_params.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_registry.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/device_agent_registry.h"
#include "core/agents/interface_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/api/core_runtime.h"
#include "core/api/requests/idle_scheduler.h"
#include "core/api/requests/registered_links.h"
#include "core/export/task/export_task_agent.h"
#include "core/imaging/records/export_data_sets.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/display/monitor_from_window.h"

namespace LWRunTimeEnvironement {
namespace {

// StartTask checks this type before it reads the block's buffer as an SLWExportOpDef.
constexpr int32_t kRequestControlType = 35;

// Answers of a peer request: refused, linked, lost.
constexpr int32_t kPeerRefused = 59;
constexpr int32_t kPeerLinked = 60;
constexpr int32_t kPeerLost = 61;
// Forwarded to the tasks under this same number, so it has to stay equal to the constant of that
// name in the task agent's source.
constexpr int32_t kCalibSetsChanged = 84;

// The display output the tasks share renders into their images: its own small window.
constexpr int32_t kSharedOutputMode = 16;
constexpr int32_t kSharedOutputWidth = 640;
constexpr int32_t kSharedOutputHeight = 480;
constexpr int32_t kSharedOutputWord = 5;
constexpr int32_t kSharedOutputIntervals = 39;

// Stores the number and hands back the result, so a caller can leave in one statement. It also
// serves success: number 0 clears an error the caller's variable still held.
int Fail(int* error, int number, int result) {
  if (error != nullptr) *error = number;
  return result;
}

}  // namespace

void SLWExportTaskSlot::Clear() {
  idDisplayAgent = idRelay = -1;
  task = display = relay = nullptr;
  lw::InitExportOpDef(&request);
  // With this mode a slot that never received a request cannot send an answer, because Reply posts
  // for kExportReplyToAgent only.
  request.cntSpaceRef.iRefVersion = kExportReplyNone;
  target = SLWExportEntry{0, -1, {0, 0}, -1};
}

CLWSA_CalibCommerce::CLWSA_CalibCommerce() {
  type = kExportSchedulerAgentType;
  ownParamType = CLWSAP_CalibCommerce::kType;
  vSlots.Init();
  vDisplays.Init();
}

CLWSA_CalibCommerce::~CLWSA_CalibCommerce() = default;

int CLWSA_CalibCommerce::OnHalt(uint32_t) {
  return 1;
}

// Forgets the pointers without stopping or detaching anything; that work belongs to
// RemoveAllTasks, which OnDeactivate runs.
int CLWSA_CalibCommerce::OnRelease() {
  vSlots.Reserve(0, false);
  vDisplays.Reserve(0, false);
  sharedDisplay = nullptr;
  idSharedDisplay = idSharedDisplayResource = -1;
  sharedDisplaySet = nullptr;
  qSharedDisplayUses = 0;
  pOwnLink = pResourceLink = nullptr;
  return 1;
}

int CLWSA_CalibCommerce::OnCreate(CLWParam* param) {
  if (AcceptParam<CLWSAP_CalibCommerce>(param) == nullptr) return -1;
  auto* dataSet = new (std::nothrow) CLWDS_CalibCommerce();
  if (dataSet == nullptr) return RefuseParam(*param, kErrExportNoMemory);
  CLWDataSetCreateParam dataParam;
  if (InitDataSetParam(name, &dataParam, this) != 1) {
    delete dataSet;
    return RefuseParam(*param, kErrExportBadRequest);
  }
  int error = 0;
  // Until Connect succeeds the data set belongs to this method and is simply deleted. Once it is
  // linked, the failure further down has to go through DestroyDataSet instead.
  if (dataSet->Create(&dataParam) != 1 ||
      links.Connect(&error, dataSet, nullptr, kLinkPlain) != 1) {
    delete dataSet;
    return RefuseParam(*param, dataParam.error != 0 ? dataParam.error : error);
  }
  // The link Connect has just made is the tail of the list, so it must be picked up before the
  // next link is made.
  pOwnLink = links.links.tail;
  if (!LinkRegisteredDataSet(this, kDataSetNameLimitedResources, &pResourceLink)) {
    links.DestroyDataSet(dataSet->entityId, timeout, nullptr);
    pOwnLink = nullptr;
    return RefuseParam(*param, kErrExportLink);
  }
  return 1;
}

int CLWSA_CalibCommerce::OnStart(int*) {
  // Every step of IDLE opens a cycle, which reads one request.
  cycle.flags |= 1u;
  return 1;
}

int CLWSA_CalibCommerce::OnDeactivate(int*) {
  // Back at step 0, the next cycle reads the displays and the front end's settings again through
  // PrepareRun.
  SetStep(0);
  RemoveAllTasks(0);
  // Sends the answers RemoveAllTasks has queued. The result 1 keeps Settle from reporting an end
  // to IDLE.
  Settle(1);
  return 1;
}

int CLWSA_CalibCommerce::OnActivate(int*) {
  return 1;
}

int CLWSA_CalibCommerce::RegisterGuiControls(int*) {
  return 1;
}

// --- steps -------------------------------------------------------------------------------------

int CLWSA_CalibCommerce::Step(int* error) {
  if (LoadStep() == 0) {
    if (PrepareRun() != 1) return -1;
    NextStep();
  }
  if (LoadStep() != 1) return -1;
  return StartTask(error) == 1 ? 1 : -1;
}

int CLWSA_CalibCommerce::PrepareRun() {
  // A failure leaves the step at 0: if the factory's first tick could not prepare the run, the
  // step IDLE sends later tries again.
  if (pResourceLink == nullptr || LockLinkForRead(pResourceLink) != 1) return -1;
  pResourceLink->Read(kChannelDisplayResources, &vDisplays);
  pResourceLink->Unlock();
  // Missing front-end settings do not stop an export; the output then starts from reset
  // parameters.
  if (core == nullptr || core->frontend.GetDx9Param(&dxParam, timeout) != 1) dxParam.Reset();
  // The output only serves the tasks' image jobs: black on black.
  dxParam.SetOpaqueColor(0.0f, 0.0f, 0.0f);
  dxParam.SetBgGrey(0.0f);
  dxParam.qIntervalWindow = kSharedOutputIntervals;
  return 1;
}

// Refreshes the list only. A shared output that is already open stays on its display, and the new
// list counts when EnsureSharedDisplay next has to open one.
int CLWSA_CalibCommerce::ReloadDisplays(int* error) {
  if (pResourceLink == nullptr || LockLinkForRead(pResourceLink) != 1) return -1;
  pResourceLink->Read(kChannelDisplayResources, &vDisplays);
  pResourceLink->Unlock();
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWSA_CalibCommerce::StartTask(int* error) {
  if (pOwnLink == nullptr || LockLinkForRead(pOwnLink) != 1) {
    return Fail(error, kErrExportLink, -1);
  }
  lw::SLWUMA_GUICtrlData block;
  const int read = pOwnLink->Read(kChannelExportRequest, &block);
  pOwnLink->Unlock();
  // Frees the block on every way out, the early refusals included. The task can outlive it because
  // its OnCreate makes a copy of its own.
  struct Freed {
    lw::SLWUMA_GUICtrlData* block;
    ~Freed() { block->Free(); }
  } freed{&block};
  if (read != 1 || block.initBuffer == nullptr || block.type != kRequestControlType ||
      block.initSize < sizeof(lw::SLWExportOpDef)) {
    // The 1 also keeps a scheduler without tasks alive: HandleMessage ends it only when the step
    // gave something else and no slot is left.
    return Fail(error, kErrExportBadRequest, 1);
  }
  auto* request = reinterpret_cast<lw::SLWExportOpDef*>(block.initBuffer);
  if (request->iCategory < 1 || request->iCategory > 4) {
    return Fail(error, kErrExportUnknownKind, 1);
  }
  SLWExportTaskSlot fresh;
  fresh.Clear();
  SLWExportTaskSlot* slot = vSlots.PushBackAddress(fresh);
  if (slot == nullptr) return Fail(error, kErrExportNoSlot, -1);
  const int32_t index = vSlots.count - 1;
  slot->request = *request;
  // The size is checked as well, because iWord is only the sender's count and does not tell
  // whether the work buffer holds a whole entry.
  if (request->iWord == 1 && block.workBuffer != nullptr &&
      block.workSize >= sizeof(SLWExportEntry)) {
    std::memcpy(&slot->target, block.workBuffer, sizeof slot->target);
  }
  bool started = false;
  if (EnsureSharedDisplay() == 1) {
    // Counted before the relay and the task are tried, because from here on the slot holds the
    // output. If either fails, RemoveTask below takes exactly this count back.
    ++qSharedDisplayUses;
    slot->idDisplayAgent = idSharedDisplay;
    slot->display = sharedDisplay;
    int made = 0;
    int32_t relayId = -1;
    if (CreateGuiTransceiver(kExportTaskRelayName, &relayId, &made) == 1 && relayId >= 0) {
      slot->idRelay = relayId;
      int32_t peer = -1;
      slot->relay = peers.FindPeer(relayId, &peer)
                        ? static_cast<CLWAgent*>(peers.peers.data[peer].entity)
                        : nullptr;
      // The task sets iCategory to none while its dialog waits and restores it from iKind when a
      // silent run falls back, so the two must agree at the start. The slot's copy, taken above,
      // keeps the request as it was sent.
      request->iKind = request->iCategory;
      CLWAgent* task = nullptr;
      if (slot->relay != nullptr &&
          CreateCalibCommerceTaskAgent(relayId, idSharedDisplay, &block, &task, &made) == 1 &&
          task != nullptr) {
        slot->task = task;
        // Activation has to come before the tick: the tick runs the task's Setup, which builds its
        // list from the compounds that OnActivate reads.
        PostMessage(task, AM_ACTIVATE, 0, nullptr, timeout);
        PostMessage(task, AM_TICK, 0, nullptr, timeout);
        started = true;
      }
    }
  }
  if (started) return Fail(error, 0, 1);
  // The request is answered here: its slot goes without a reply of its own.
  vSlots.data[index].request.cntSpaceRef.tRefKind = 0;
  // Works for a half-filled slot too, since RemoveTask passes over the members that are still
  // null.
  RemoveTask(index, -1);
  return Fail(error, kErrExportTaskNotStarted, -1);
}

// --- the shared display output -----------------------------------------------------------------

int CLWSA_CalibCommerce::EnsureSharedDisplay() {
  if (sharedDisplay != nullptr) return 1;
  if (vDisplays.count <= 0 || core == nullptr) return 0;
  lwos::HWND window = nullptr;
  core->frontend.GetFrontendWindow(&window, nullptr, timeout);
  const uint32_t monitor = window != nullptr ? lwos::display::MonitorFromWindow(
                                                   window, lwos::display::MONITOR_DEFAULTTONEAREST)
                                             : 0;
  const lw::SLWDeviceInfo* chosen = nullptr;
  // Prefers the display that shows the front end's window and otherwise takes the first valid one
  // that is present. The loop goes on after noting a candidate because a later one may match: with
  // the window on the second of two displays, the first is noted and then replaced.
  for (const lw::SLWDeviceInfo& display : vDisplays) {
    if (!display.IsValid() || display.bPresent == 0) continue;
    if (monitor != 0 && static_cast<uint32_t>(display.iWord0) == monitor) {
      chosen = &display;
      break;
    }
    if (chosen == nullptr) chosen = &display;
  }
  if (chosen == nullptr) return 0;
  CLWIAP_DxDisplay param;
  param.view.fFlags = 0;
  param.view.tMode = kSharedOutputMode;
  param.view.iDisplay = chosen->resID;
  param.view.iWords[2] = kSharedOutputWidth;
  param.view.iWords[3] = kSharedOutputHeight;
  param.view.iWords[4] = kSharedOutputWord;
  param.dxParam = dxParam;
  int32_t id = -1;
  int error = 0;
  if (CreateDxDisplayAgent(&param, pResourceLink->pDataSet, true, &id, &error) < 0 || id < 0) {
    return 0;
  }
  CLWAgent* agent = core->deviceAgentRegistry.FindById(id, timeout, &error);
  // The output exists but cannot be looked up. It is detached by its id, since no slot will hold
  // it and RemoveTask would never get to it.
  if (agent == nullptr) {
    peers.DetachAgent(id, timeout);
    return 0;
  }
  sharedDisplay = agent;
  idSharedDisplay = id;
  idSharedDisplayResource = chosen->resID;
  sharedDisplaySet = nullptr;
  core->dataSetRegistry.FindByName(agent->name, &sharedDisplaySet, timeout, &error);
  return 1;
}

// Forgets the output even when detaching fails, so the next EnsureSharedDisplay opens a fresh one;
// the failure shows in the result only.
int CLWSA_CalibCommerce::ReleaseSharedDisplay() {
  if (sharedDisplay == nullptr) return 1;
  const int detached = peers.DetachAgent(idSharedDisplay, timeout);
  sharedDisplay = nullptr;
  sharedDisplaySet = nullptr;
  idSharedDisplay = idSharedDisplayResource = -1;
  qSharedDisplayUses = 0;
  return detached == 1 ? 1 : 0;
}

// --- slots -------------------------------------------------------------------------------------

void CLWSA_CalibCommerce::Reply(SLWExportTaskSlot* slot, int32_t reply) {
  lw::SLWContentSpaceRef& ref = slot->request.cntSpaceRef;
  if (ref.tRefKind != 0 && ref.iRefVersion == kExportReplyToAgent) {
    try {
      vReplies.emplace_back(ref.iIndex, reply);
    } catch (const std::bad_alloc&) {
      // No room to keep it: the answer goes at once.
      if (core != nullptr)
        core->agentRegistry.PostById(ref.iIndex, AM_EXPORT_DONE, reply, timeout, nullptr);
    }
  }
  // A remote controller's request is answered by the network services once they carry
  // requests back; until then the reply is dropped like any other.
  ref.tRefKind = 0;
  // The reference is emptied in each mode. A slot that could not be removed completely goes
  // through RemoveTask again later, and this keeps its requester from being answered twice.
  ref.iRefVersion = kExportReplyNone;
  ref.szName[0] = '\0';
  ref.iIndex = -1;
}

void CLWSA_CalibCommerce::ReplyUnattendedFailure(const CLWAgent* task) {
  // The cast gives null for an agent of another class, which leaves the requester at -1, so
  // nothing is sent.
  const auto* exporter = dynamic_cast<const CLWPA_CalibCommerceTask*>(task);
  const int32_t requester = exporter != nullptr ? exporter->idUnattendedRequester : -1;
  if (requester < 0 || core == nullptr) return;
  // Sent at once, before this scheduler can report its end: the agent waits for that end and
  // must know why by then.
  core->agentRegistry.PostById(requester, lw::AM_EXPORT_RUN_FAILED,
                               task->exitCode != 0 ? task->exitCode : kErrExportTaskNotStarted,
                               timeout, nullptr);
}

int CLWSA_CalibCommerce::Settle(int result) {
  if (result != 1 && bEndReported == 0) {
    // The loop deactivates the scheduler afterwards, once a step's answer is given.
    ReportToIdle(result == 0 ? kReportSchedulerEnded : kReportSchedulerFailed,
                 reinterpret_cast<intptr_t>(this), false, exitCode, this);
  }
  for (const auto& [requester, answer] : vReplies) {
    int error = 0;
    if (core != nullptr)
      core->agentRegistry.PostById(requester, AM_EXPORT_DONE, answer, timeout, &error);
  }
  vReplies.clear();
  return result;
}

int CLWSA_CalibCommerce::RemoveTask(int32_t index, int32_t reply) {
  if (index < 0 || index >= vSlots.count) return 0;
  SLWExportTaskSlot* slot = &vSlots.data[index];
  bool failed = false;
  if (slot->task != nullptr) {
    int error = 0;
    const int stopped = processAgents.StopAgent(slot->task, timeout, &error);
    // An agent that is no longer listed counts as stopped: the slot forgets it without destroying
    // it. Any other error keeps the pointer, so a later call can try again.
    const bool unlisted = stopped < 0 && error == lw::kErrAgentNotFound;
    if (stopped < 0 && !unlisted) {
      failed = true;
    } else {
      if (!unlisted) CLWAgent::Destroy(slot->task);
      slot->task = nullptr;
    }
  }
  if (slot->relay != nullptr) {
    if (peers.DetachAgent(slot->idRelay, timeout) == 1) {
      slot->relay = nullptr;
      slot->idRelay = -1;
    } else {
      failed = true;
    }
  }
  if (slot->display != nullptr) {
    if (slot->display == sharedDisplay) {
      // With two slots on the output, the first removal takes the count from 2 to 1 and clears
      // only its own pointer; the second brings it to 0 and detaches the output.
      if (qSharedDisplayUses > 0) --qSharedDisplayUses;
      if (qSharedDisplayUses == 0 && ReleaseSharedDisplay() != 1) {
        failed = true;
      } else {
        slot->display = nullptr;
        slot->idDisplayAgent = -1;
      }
    } else {
      // Also reached on a second try after the output failed to detach: sharedDisplay is null by
      // then, so the pointer is cleared and nothing is counted down again.
      slot->display = nullptr;
      slot->idDisplayAgent = -1;
    }
  }
  // The requester is answered even when something could not be released, so it does not wait for a
  // later clean-up.
  Reply(slot, reply);
  if (failed) return 0;
  return vSlots.RemoveAt(index) == 1 ? 1 : 0;
}

int CLWSA_CalibCommerce::RemoveAllTasks(int32_t reply) {
  int result = 1;
  // Counting down keeps the indexes still to be visited valid while slots are taken out, and a
  // slot that cannot be removed does not stop the others.
  for (int32_t i = vSlots.count - 1; i >= 0; --i) {
    if (RemoveTask(i, reply) != 1) result = 0;
  }
  return result;
}

int CLWSA_CalibCommerce::RemoveTasksOfDisplay(const CLWAgent* display) {
  for (int32_t i = 0; i < vSlots.count;) {
    if (vSlots.data[i].display != display) {
      ++i;
      continue;
    }
    // The index stays where it is after a removal, because the following slot has moved into this
    // place.
    if (RemoveTask(i, -1) != 1) return 0;
  }
  return 1;
}

int CLWSA_CalibCommerce::OnLinkedAgentEnded(CLWAgent* agent) {
  bool held = false;
  for (int32_t i = 0; i < vSlots.count; ++i) {
    // An ended shared output takes all slots that use it, an ended relay only its own. Both
    // branches leave the loop, since the array it walks has just changed.
    if (vSlots.data[i].display == agent && agent == sharedDisplay) {
      held = true;
      if (RemoveTasksOfDisplay(agent) != 1) return Settle(-1);
      break;
    }
    if (vSlots.data[i].relay == agent) {
      held = true;
      if (RemoveTask(i, -1) != 1) return Settle(-1);
      break;
    }
  }
  if (held) return Settle(vSlots.count > 0 ? 1 : 0);
  if (agent != nullptr && agent == sharedDisplay) return ReleaseSharedDisplay() == 1 ? 0 : -1;
  return 1;
}

int CLWSA_CalibCommerce::HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                                       intptr_t parameter) {
  if (newCycle != 0 && cycle.heldCompletion == nullptr) {
    // The factory's first tick: a cycle without a request of IDLE's prepares the run only.
    if (LoadStep() == 0 && PrepareRun() == 1) NextStep();
    return 1;
  }
  if (newCycle != 0) {
    // Two answers are given here: result tells IDLE how its step went, while the return value
    // decides whether the scheduler lives on. After a failed start they are -1 and 1 with a task
    // still running, and -1 and 0 without one.
    const int stepped = Step(error);
    if (result != nullptr) *result = stepped;
    // A request that could not start is answered with -1; the tasks that run go on.
    return Settle(stepped == 1 || vSlots.count > 0 ? 1 : 0);
  }
  switch (code) {
    case kReportProcessEnded:
    case kReportProcessFailed:
    case kReportProcessException: {
      const auto* task = reinterpret_cast<const CLWAgent*>(parameter);
      for (int32_t i = 0; i < vSlots.count; ++i) {
        if (vSlots.data[i].task != task) continue;
        // Has to come before RemoveTask, which destroys the task whose requester and exit code are
        // read here.
        if (code != kReportProcessEnded) ReplyUnattendedFailure(task);
        if (RemoveTask(i, code == kReportProcessEnded ? 1 : -1) != 1) return Settle(-1);
        break;
      }
      return Settle(vSlots.count > 0 ? 1 : 0);
    }
    case AM_DATASET_CHANGED: {
      auto* link = reinterpret_cast<CLWInterOb*>(parameter);
      // The change itself is not used; only a lock that came with the message is given back.
      if (link != nullptr && link->IsLocked() && !link->IsTrigger()) link->Unlock();
      return 1;
    }
    case kPeerRefused:
    case kPeerLinked:
    case kPeerLost:
      bWaiting = 0;
      return 1;
    case AM_DEVICES_CHANGED:
      return ReloadDisplays(error) == 1 ? 1 : -1;
    case kCalibSetsChanged:
      if (vSlots.count > 0 && LoadStep() == 1) {
        processAgents.SendToActive(kCalibSetsChanged, nullptr, timeout);
      }
      return 1;
    default:
      return 1;
  }
}

// --- registration ------------------------------------------------------------------------------

int RegisterExportClasses() {
  int result = 1;
  for (const auto& [className, construct] :
       {std::pair{"CLWSA_CalibCommerce", &CLWSA_CalibCommerce::Make},
        std::pair{"CLWPA_CalibCommerceTask", &CLWPA_CalibCommerceTask::Make}}) {
    // A class that cannot be registered does not keep the next one from being tried; the result
    // still becomes 0.
    int error = 0;
    if (RegisterAgentConstructor(className, construct, nullptr, &error) != 1 &&
        error != lw::kErrAlreadyRegistered) {
      result = 0;
    }
  }
  return result;
}

}  // namespace LWRunTimeEnvironement
