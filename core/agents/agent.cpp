#include "core/agents/agent.h"

#include <algorithm>
#include <atomic>

#include "core/agents/create_params.h"
#include "core/agents/data_set.h"
#include "core/agents/end_report.h"
#include "core/agents/runtime_services.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/dynlib.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {

namespace {
std::atomic<AgentRegistryAccess*> registryAccess{nullptr};
}  // namespace

AgentRegistryAccess* SetAgentRegistryAccess(AgentRegistryAccess* access) {
  return registryAccess.exchange(access);
}

AgentRegistryAccess* GetAgentRegistryAccess() {
  return registryAccess.load();
}

}  // namespace lw

namespace LWRunTimeEnvironement {

// What an agent and the thread started for it share. The block outlives both: the thread drops
// its reference after it has left the agent's code, the agent when it is deleted or starts its
// next thread.
struct AgentThreadLife {
  enum : int { kInAgentCode, kLeft, kHandedOver };

  std::atomic<int> state{kInAgentCode};
  std::atomic<int> references{2};
  lwos::HANDLE left = nullptr;  // manual reset; signalled when the thread left the agent's code

  void Release() {
    if (references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (left != nullptr) lwos::CloseHandle(left);
    delete this;
  }
};

namespace {

// How long a direct delete or release waits for a thread that is still inside the agent's code
// (Destroy hands the agent to the thread instead).
constexpr uint32_t kAbandonedThreadGrace = 10000;
// How long closing a thread waits for one that has left the agent's code and only has the
// platform's bookkeeping of its end left.
constexpr uint32_t kThreadEndGrace = 1000;

struct ThreadStart {
  CLWAgent* agent;
  AgentThreadLife* life;
  lwos::HMODULE pin;  // keeps the library that holds the agent's code mapped for the thread
};

}  // namespace

CLWAgent::CLWAgent() : stopRequest_(lwos::CreateEvent(true, false)) {
  EnterLife(this);
  agentWord = 0;
  queue.Reserve(10);
}

CLWAgent::~CLWAgent() {
  // Gone for whoever kept its address: no post through the life table reaches it from here on.
  LeaveLife(this);
  if (threadHandle != nullptr) {
    if (!OnOwnThread()) AbandonThread();
    lwos::CloseHandle(threadHandle);
    threadHandle = nullptr;
  }
  if (IsThreadInAgentCode() && !OnOwnThread()) {
    // Deleted directly instead of through Destroy: all that is left is to let the thread get out.
    RequestHalt();
    WaitForThreadsGone(kAbandonedThreadGrace);
  }
  // Deleted while started: halted as a stop would have, so that its own data sets leave the
  // registry and its links the data sets they subscribe to (nothing stays listed with an owner
  // that is gone). The derived class is already gone: only the base's halt runs.
  if (LoadLifeState() == kLifeStarted) CLWAgent::Halt(timeout);
  DropThreadLife();
  cycle.Reset();
  FlushQueue(this, timeout, true);
  notifyLinks.Clear();
  if (stopRequest_ != nullptr) lwos::CloseHandle(stopRequest_);
}

void CLWAgent::Destroy(CLWAgent* agent) {
  if (agent == nullptr) return;
  AgentThreadLife* life = agent->threadLife;
  if (life != nullptr && agent->IsThreadInAgentCode()) {
    if (agent->threadHandle != nullptr) {
      if (!agent->OnOwnThread()) agent->AbandonThread();
      lwos::CloseHandle(agent->threadHandle);
      agent->threadHandle = nullptr;
      agent->threadId = 0;
    }
    agent->RequestHalt();
    int expected = AgentThreadLife::kInAgentCode;
    // From here on the thread may delete the agent at any moment.
    if (life->state.compare_exchange_strong(expected, AgentThreadLife::kHandedOver,
                                            std::memory_order_acq_rel)) {
      return;
    }
  }
  delete agent;
}

// --- slots 9 to 18 ----------------------------------------------------------------------------

int CLWAgent::OnDeactivate(int*) {
  return 1;
}
int CLWAgent::OnActivate(int*) {
  return 1;
}
int CLWAgent::OnBeforeDetach(CLWAgent*) {
  return 1;
}
int CLWAgent::OnLinkedAgentEnded(CLWAgent*) {
  return 1;
}

int CLWAgent::HandleMessage(int* error, int32_t*, int32_t, int32_t, intptr_t) {
  if (error != nullptr) *error = lw::kErrNotImplemented;
  return -1;
}

int CLWAgent::Run(int32_t* loopResult, int* error) {
  if (loopResult != nullptr) *loopResult = -2;
  if (error != nullptr) *error = lw::kErrNotImplemented;
  return -1;
}

int32_t CLWAgent::GetIdleInterval() {
  return 0;
}

// --- run state, steps and states ---------------------------------------------------------------

void CLWAgent::ResetRunState(bool reportStep) {
  if (reportStep) {
    ResetStep();
  } else {
    StoreStep(0);
    previousStep = 0;
  }
  stepWord = 0;
  parent = nullptr;
  exitCode = 0;
  cycle.Reset();
  bDefer = 0;
  bEndReported = 0;
  servedEntity.Reset();
  waitValue = 3000;
}

void CLWAgent::SetStep(int32_t newStep) {
  previousStep = step;
  StoreStep(newStep);
  if (role == kRoleScheduler) {
    if (lw::AgentRegistryAccess* access = lw::GetAgentRegistryAccess()) {
      access->ReportStep(step, entityId);
    }
  }
}

void CLWAgent::CommitCycleFlags() {
  const bool ticked = (cycle.flags & 1u) != 0;
  cycle.CommitMask();
  if (!ticked || (cycle.flags & 1u) != 0 || cycle.cycleBits != 0) return;
  for (CLWInterOb* link = links.links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    link->RepostHeldTrigger();
  }
}

void CLWAgent::NextStep() {
  SetStep(step + 1);
}

void CLWAgent::ResetStep() {
  SetStep(0);
  previousStep = 0;
}

int CLWAgent::SetLifeState(int32_t state) {
  if (LoadLifeState() == state) return 0;
  StoreLifeState(state);
  if (role == kRoleScheduler) {
    if (lw::AgentRegistryAccess* access = lw::GetAgentRegistryAccess()) {
      access->ReportLifeState(state, entityId);
    }
  }
  return 1;
}

void CLWAgent::ReportStateChange(int32_t lifeBefore, int32_t activityBefore) {
  if (role != kRoleScheduler) return;
  lw::AgentRegistryAccess* access = lw::GetAgentRegistryAccess();
  if (access == nullptr) return;
  if (LoadLifeState() != lifeBefore) access->ReportLifeState(LoadLifeState(), entityId);
  if (LoadActivity() != activityBefore) access->ReportActivity(LoadActivity(), entityId);
}

int CLWAgent::SetActivity(int32_t state) {
  if (LoadActivity() == state) return 0;
  StoreActivity(state);
  if (role == kRoleScheduler) {
    if (lw::AgentRegistryAccess* access = lw::GetAgentRegistryAccess()) {
      access->ReportActivity(state, entityId);
    }
  }
  return 1;
}

// --- life --------------------------------------------------------------------------------------

int CLWAgent::Create(CLWParam* param) {
  const int created = CLWEntity::Create(param);
  if (created != 1) return created;
  ResetRunState(true);
  auto fail = [&](int error) {
    param->error = error;
    Release();
    return -1;
  };
  if (param->paramKind != kEntityKindAgent) return fail(lw::kErrWrongParameterType);
  auto* agentParam = static_cast<CLWAgentCreateParam*>(param);
  if (agentParam->IsValid() != 1) return fail(lw::kErrBadRequest);
  if (queueLock.Init(haltEvent.event) < 0) return fail(lw::kErrQueueLockCreateFailed);
  if (wakeUpEvent.Init(haltEvent.event) < 0) return fail(lw::kErrWakeUpEventCreateFailed);
  if (queue.data == nullptr) queue.Reserve(10);
  if (links.Init(this) != 1 || peers.Init(this) != 1 || notifyLinks.Init(this) != 1) {
    return fail(lw::kErrBindListsFailed);
  }
  parent = agentParam->pParent;
  for (int32_t i = 0; i < agentParam->vSubscribeSets.count; ++i) {
    int error = 0;
    if (links.Connect(&error, agentParam->vSubscribeSets.data[i],
                      &agentParam->vNotifyParams.data[i], kLinkPlain) != 1) {
      return fail(error);
    }
  }
  return 1;
}

int CLWAgent::Start(int* error) {
  const int started = CLWEntity::Start(error);
  if (started != 1) return started;
  if (links.StartLinks(error) != 1 || links.RegisterOwnDataSets(error) != 1) return -1;
  FlushQueue(this, timeout, false);
  cycle.ResetKeepFlags();
  ResetStep();
  stepWord = 0;
  bDefer = 0;
  waitValue = 3000;
  return 1;
}

int CLWAgent::Halt(uint32_t haltTimeout) {
  std::lock_guard<std::recursive_mutex> serialised(lifeMutex);
  int result = 1;
  result = std::min(result, links.HaltLinks(haltTimeout));
  result = std::min(result, peers.DetachAll(haltTimeout));
  notifyLinks.ClearEntries();
  result = std::min(result, links.UnregisterOwnDataSets(haltTimeout));
  cycle.ResetKeepFlags();
  const int32_t lifeBefore = LoadLifeState();
  const int32_t activityBefore = LoadActivity();
  result = std::min(result, CLWEntity::Halt(haltTimeout));
  ReportStateChange(lifeBefore, activityBefore);
  result = std::min(result, FlushQueue(this, haltTimeout, false));
  result = std::min(result, 1);
  exitCode = result == 1 ? 0 : lw::kErrHaltFailed;
  return result;
}

int CLWAgent::Release() {
  int result = 1;
  if (threadHandle != nullptr) {
    if (!OnOwnThread() && !AbandonThread()) result = -1;
    lwos::CloseHandle(threadHandle);
    threadHandle = nullptr;
    threadId = 0;
  }
  if (IsThreadInAgentCode() && !OnOwnThread()) {
    // A terminated thread may still be on its way out through this agent's code: it halts the
    // agent itself. While it is inside, nothing it can touch is released.
    RequestHalt();
    if (WaitForThreadsGone(kAbandonedThreadGrace) != 1) {
      exitCode = lw::kErrReleaseFailed;
      return -1;
    }
  }
  links.Clear();
  cycle.ResetKeepFlags();
  peers.Clear();
  notifyLinks.Clear();
  result = std::min(result, FlushQueue(this, timeout, true));
  if (queueLock.Close() != 1) result = -1;
  if (wakeUpEvent.Close() != 1) result = -1;
  ResetRunState(false);
  result = std::min(result, CLWEntity::Release());
  result = std::min(result, 1);
  exitCode = result == 1 ? 0 : lw::kErrReleaseFailed;
  return result;
}

int CLWAgent::Activate(int* error) {
  servedEntity.Reset();
  // The root scheduler may read it meanwhile, for an end report naming this address.
  std::atomic_ref<int32_t>(bEndReported).store(0);
  bDefer = 0;
  // The hook runs before the links are on, so what it makes a peer write is kept for them.
  bActivating.store(1);
  if (RunGuarded([&] { return OnActivate(error); }, error) != 1) {
    bActivating.store(0);
    return -1;
  }
  const int linksOn = links.ActivateLinks(error);
  bActivating.store(0);
  if (linksOn != 1) {
    if (error != nullptr) *error = lw::kErrLinkActivationFailed;
    return -1;
  }
  SetActivity(kActivityActive);
  return 1;
}

int CLWAgent::Deactivate(int* error) {
  SetActivity(kActivityInactive);
  const int linksResult = links.DeactivateLinks(error);
  const int hookResult = RunGuarded([&] { return OnDeactivate(error); }, error);
  bDefer = 0;
  cycle.ResetKeepFlags();
  return std::min(linksResult, hookResult);
}

int CLWAgent::DetachAgent(CLWAgent* agent) {
  if (agent == nullptr) return 0;
  int result = 1;
  if (LoadActivity() == kActivityActive) {
    result = std::min(result, RunGuarded([&] { return OnBeforeDetach(agent); }, nullptr));
  }
  result = std::min(result, links.ForgetAgent(agent, timeout));
  result = std::min(result, peers.RemovePeer(agent));
  if (parent == agent) parent = nullptr;
  RemoveDeadNotifications();
  if (LoadActivity() == kActivityActive) {
    int error = 0;
    const int ended = RunGuarded([&] { return OnLinkedAgentEnded(agent); }, &error);
    if (error == lw::kErrExceptionCaught) return -1;
    result = std::min(result, ended);
  }
  return std::min(result, 1);
}

// --- thread ------------------------------------------------------------------------------------

uint32_t CLWAgent::ThreadMain(void* parameter) {
  auto* start = static_cast<ThreadStart*>(parameter);
  CLWAgent* agent = start->agent;
  AgentThreadLife* life = start->life;
  lwos::HoldModuleUntilThreadExit(start->pin);
  delete start;
  lw::GlobalTlsSlot = agent;
  int32_t loopResult = -2;
  int error = 0;
  bool escaped = false;
  try {
    agent->Run(&loopResult, &error);
  } catch (...) {
    escaped = true;
  }
  RunGuarded(
      [&] {
        std::lock_guard<std::recursive_mutex> serialised(agent->lifeMutex);
        return agent->Halt(agent->timeout);
      },
      nullptr);
  uint32_t exit = static_cast<uint32_t>(error);
  // A terminated thread reports nothing: whoever stopped it heard 76, and those it would report
  // to may be gone.
  if (escaped && !agent->threadAbandoned.load(std::memory_order_acquire)) {
    exit = lw::kErrExceptionCaught;
    RunGuarded(
        [&] {
          CLWAgent* target = nullptr;
          int32_t code = 0;
          if (agent->role == kRoleInterfaceAgent || agent->role == kRoleScheduler) {
            code = agent->role == kRoleScheduler ? kReportSchedulerException
                                                 : kReportInterfaceException;
            if (lw::AgentRegistryAccess* access = lw::GetAgentRegistryAccess()) {
              target = access->FindByName(kRootSchedulerName);
            }
          } else if (agent->role == kRoleProcessAgent && agent->LoadLifeState() >= kLifeCreated) {
            code = kReportProcessException;
            target = agent->parent;
          }
          if (target != nullptr && target != agent && agent->bEndReported == 0) {
            agent->exitCode = lw::kErrExceptionCaught;
            PostEndReport(target, code, agent);
          }
          return 1;
        },
        nullptr);
  } else if (escaped) {
    exit = lw::kErrExceptionCaught;
  }
  lw::GlobalTlsSlot = nullptr;
  LeaveAgentCode(agent, life);
  return exit;
}

void CLWAgent::LeaveAgentCode(CLWAgent* agent, AgentThreadLife* life) {
  int expected = AgentThreadLife::kInAgentCode;
  if (life->state.compare_exchange_strong(expected, AgentThreadLife::kLeft,
                                          std::memory_order_acq_rel)) {
    // The owner may delete the agent from now on: it is not touched again.
    lwos::SetEvent(life->left);
    life->Release();
    return;
  }
  // The owner let go of the agent while this thread was inside: it is this thread's to delete.
  // Its destructor finds the thread gone and releases everything here.
  life->state.store(AgentThreadLife::kLeft, std::memory_order_release);
  lwos::SetEvent(life->left);
  RunGuarded(
      [&] {
        delete agent;
        return 1;
      },
      nullptr);
  life->Release();
}

bool CLWAgent::OnOwnThread() const {
  return lw::GlobalTlsSlot == this;
}

bool CLWAgent::AbandonThread() {
  if (threadHandle == nullptr) return true;
  uint32_t code = 0;
  if (!lwos::GetExitCodeThread(threadHandle, &code) || code != lwos::STILL_ACTIVE) return true;
  threadAbandoned.store(true, std::memory_order_release);
  return lwos::TerminateThread(threadHandle, lw::kErrThreadTerminated);
}

void CLWAgent::DropThreadLife() {
  if (threadLife == nullptr) return;
  threadLife->Release();
  threadLife = nullptr;
}

int CLWAgent::StartThread() {
  if (LoadLifeState() != kLifeStarted) return 0;
  // A thread still inside the agent's code (an abandoned one, or one never stopped) is never
  // joined by a second.
  if (IsThreadInAgentCode()) return -1;
  if (threadHandle != nullptr) {
    lwos::CloseHandle(threadHandle);
    threadHandle = nullptr;
    threadId = 0;
  }
  exitCode = 0;
  if (stopRequest_ != nullptr) lwos::ResetEvent(stopRequest_);
  DropThreadLife();
  threadAbandoned.store(false, std::memory_order_release);
  auto* life = new AgentThreadLife();
  life->left = lwos::CreateEvent(true, false);
  if (life->left == nullptr) {
    delete life;
    Halt(timeout);
    return -1;
  }
  auto* start = new ThreadStart{
      this, life, lwos::PinModuleOfAddress(reinterpret_cast<const void*>(&CLWAgent::ThreadMain))};
  threadLife = life;
  threadHandle = lwos::CreateThread(&CLWAgent::ThreadMain, start, &threadId);
  if (threadHandle == nullptr) {
    lwos::UnpinModule(start->pin);
    delete start;
    life->state.store(AgentThreadLife::kLeft, std::memory_order_release);
    lwos::SetEvent(life->left);
    life->Release();  // the thread's reference
    threadId = 0;
    Halt(timeout);
    return -1;
  }
  return 1;
}

int CLWAgent::HaltSerialised() {
  std::lock_guard<std::recursive_mutex> serialised(lifeMutex);
  return Halt(timeout);
}

void CLWAgent::RequestHalt() {
  if (stopRequest_ != nullptr) lwos::SetEvent(stopRequest_);
  if (haltEvent.event != nullptr) lwos::SetEvent(haltEvent.event);
  FlushQueue(this, timeout, false);
}

int CLWAgent::HaltFromOwner() {
  if (IsThreadInAgentCode() && !OnOwnThread()) {
    RequestHalt();
    return 1;
  }
  return HaltSerialised();
}

bool CLWAgent::IsThreadRunning() const {
  if (threadHandle == nullptr) return false;
  uint32_t code = 0;
  return lwos::GetExitCodeThread(threadHandle, &code) && code == lwos::STILL_ACTIVE;
}

bool CLWAgent::IsThreadInAgentCode() const {
  return threadLife != nullptr &&
         threadLife->state.load(std::memory_order_acquire) != AgentThreadLife::kLeft;
}

int CLWAgent::WaitForThreadsGone(uint32_t waitTimeout) {
  if (!IsThreadInAgentCode()) return 1;
  return lwos::WaitForSingleObject(threadLife->left, waitTimeout) == lwos::WAIT_OBJECT_0 ? 1 : 0;
}

int CLWAgent::WaitForThread(CLWAgent* agent, uint32_t waitTimeout) {
  if (agent == nullptr || agent->threadHandle == nullptr) return 1;
  const uint32_t waited = lwos::WaitForSingleObject(agent->threadHandle, waitTimeout);
  if (waited == lwos::WAIT_OBJECT_0) return 1;
  if (waited == lwos::WAIT_TIMEOUT) return 0;
  return -2;
}

int CLWAgent::CloseThread(int* error, CLWAgent* agent) {
  if (agent == nullptr) {
    if (error != nullptr) *error = lw::kErrBadArgument;
    return 0;
  }
  if (agent->threadHandle == nullptr) return 1;
  int result = 1;
  uint32_t code = 0;
  if (!lwos::GetExitCodeThread(agent->threadHandle, &code)) code = lw::kErrThreadTerminated;
  if (code == lwos::STILL_ACTIVE && !agent->IsThreadInAgentCode() &&
      WaitForThread(agent, kThreadEndGrace) == 1) {
    // The thread had already left the agent's code: its real exit code counts.
    lwos::GetExitCodeThread(agent->threadHandle, &code);
  }
  if (code == lwos::STILL_ACTIVE) {
    if (!agent->AbandonThread()) result = -1;
    if (error != nullptr) *error = lw::kErrThreadTerminated;
    // The halt runs on the abandoned thread when it leaves its loop, never beside it.
    agent->RequestHalt();
  } else if (error != nullptr) {
    *error = static_cast<int>(code);
  }
  lwos::CloseHandle(agent->threadHandle);
  agent->threadHandle = nullptr;
  agent->threadId = 0;
  return result;
}

int CLWAgent::Stop(CLWAgent* agent, uint32_t stopTimeout, int* error) {
  if (agent == nullptr) {
    if (error != nullptr) *error = lw::kErrBadArgument;
    return 0;
  }
  if (error != nullptr) *error = 0;
  int halted = 1;
  bool ended = false;
  if (agent->LoadLifeState() == kLifeStarted && agent->LoadActivity() > kActivityNotRunning) {
    // A handler waiting on the agent's own I/O gives up now, so that the quit is read in time.
    if (agent->stopRequest_ != nullptr) lwos::SetEvent(agent->stopRequest_);
    const bool posted = PostMessage(agent, AM_QUIT, 0, nullptr, agent->timeout) == 1;
    ended = posted && WaitForThread(agent, stopTimeout) == 1;
    // A loop that did not end may still be inside a handler: it is only asked to halt.
    if (!ended) halted = agent->HaltFromOwner();
    // A quit that could not be posted (the loop had begun to halt itself, which ends the started
    // state, or its queue stayed locked): the halt request ends the loop instead, and the thread
    // is waited for as after a quit. Abandoned, it would halt its agent, and take its data sets
    // out of the registry, only after the stop returned.
    if (!posted) ended = WaitForThread(agent, stopTimeout) == 1;
  } else {
    if (agent->LoadLifeState() == kLifeStarted) halted = agent->HaltSerialised();
    WaitForThread(agent, stopTimeout);
  }
  if (!ended && halted != 1 && error != nullptr) *error = lw::kErrHaltFailed;
  return CloseThread(error, agent);
}

// --- parameters of children ----------------------------------------------------------------------

int CLWAgent::InitAgentParam(const char* childName, CLWAgentCreateParam* param, CLWAgent* agent) {
  if (childName == nullptr || param == nullptr || agent == nullptr || agent->core == nullptr) {
    return 0;
  }
  param->timeout = agent->timeout;
  param->core = agent->core;
  if (!param->SetName(childName)) return -1;
  int32_t id = -1;
  if (NewEntityIdOf(agent->core, &id, agent->timeout) != 1 || id == -1) return -1;
  param->entityId = id;
  param->pParent = agent;
  return 1;
}

int CLWAgent::InitDataSetParam(const char* dataSetName, CLWDataSetCreateParam* param,
                               CLWAgent* agent) {
  if (dataSetName == nullptr || param == nullptr || agent == nullptr || agent->core == nullptr) {
    return 0;
  }
  param->timeout = agent->timeout;
  param->core = agent->core;
  if (!param->SetName(dataSetName)) return -1;
  int32_t id = -1;
  if (NewEntityIdOf(agent->core, &id, agent->timeout) != 1 || id == -1) return -1;
  param->entityId = id;
  param->pOwner = agent;
  return 1;
}

bool CLWAgent::HasLiveLink(intptr_t link) const {
  for (const CLWInterOb* node = links.links.head; node != nullptr;
       node = static_cast<const CLWInterOb*>(node->next)) {
    if (reinterpret_cast<intptr_t>(node) == link) return node->LoadLifeState() == kLifeStarted;
  }
  return false;
}

void CLWAgent::RemoveDeadNotifications() {
  if (queueLock.Wait(timeout) != 1) return;
  for (int32_t i = queue.Count() - 1; i >= 0; --i) {
    const SLWAgentMessage* entry = queue.At(i);
    // A link that is no longer listed was deleted: its pointer is only compared, never used.
    if (entry->code == AM_DATASET_CHANGED && !HasLiveLink(entry->parameter)) queue.RemoveAt(i);
  }
  UnlockQueue();
}

int CLWAgent::Subscribe(lw::SLWCompletion* completion) {
  if (completion == nullptr) return 0;
  auto* param = static_cast<CLWParam*>(completion->payload);
  if (param == nullptr || param->paramKind != kEntityKindAgent) return -1;
  auto* request = static_cast<CLWAgentCreateParam*>(param);
  if (request->vSubscribeSets.count != request->vNotifyParams.count) {
    request->error = lw::kErrBadRequest;
    return -1;
  }
  int32_t added = 0;
  bool failed = false;
  for (int32_t i = 0; i < request->vSubscribeSets.count && !failed; ++i) {
    int error = 0;
    if (links.Connect(&error, request->vSubscribeSets.data[i], &request->vNotifyParams.data[i],
                      kLinkPlain) != 1) {
      request->error = error;
      failed = true;
      break;
    }
    ++added;
    CLWInterOb* link = links.links.tail;
    if (link->Start(&error) != 1) {
      request->error = error;
      failed = true;
    } else if (LoadActivity() == kActivityActive && link->Activate() != 1) {
      request->error = lw::kErrSubscribedLinkActivationFailed;
      failed = true;
    }
  }
  if (!failed) return 1;
  // Undo, newest first, every link this message added.
  for (; added > 0; --added) {
    CLWInterOb* link = links.links.tail;
    int error = 0;
    links.RemoveLink(&link, completion->timeout, &error);
  }
  return -1;
}

int CLWAgent::LockLinkForRead(CLWInterOb* link) {
  if (link == nullptr || link->LoadLifeState() != kLifeStarted) return 0;
  link->Lock(1, timeout);
  if (link->IsNotified()) RemoveNotifyMessages(this, link);
  return link->IsLocked() ? 1 : -1;
}

int CLWAgent::LockLinkForWrite(CLWInterOb* link) {
  if (link == nullptr || link->LoadLifeState() != kLifeStarted) return 0;
  int32_t converted = 0;
  const int locked = link->LockForWrite(&converted, timeout);
  if (converted != 0) RemoveNotifyMessages(this, link);
  return locked == 1 ? 1 : -1;
}

int CLWAgent::ToggleNotifyLink(lw::SLWCompletion* completion) {
  return notifyLinks.Toggle(completion);
}

}  // namespace LWRunTimeEnvironement
