/*
 * Holds the registered agents in one list and a status record for each in a second, and finds,
 * stops and posts to agents by id, name or type. One lock covers both lists and the notify window:
 * look-ups take it shared, changes take it exclusively. Add starts an agent before listing it;
 * Remove and StopAllButIdle unlink agent and record together. A change reported into a record is
 * stored under the lock, and the window and the watchers are told after its release. The usual
 * results are 1 for done, -2 for a refusal, and the lock's own result when it was not obtained.
 */
#include "core/agents/agent_registry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/scheduler_agent.h"
#include "core/runtime/base/error_numbers.h"
#include "platform/os/messages.h"

namespace LWRunTimeEnvironement {

namespace {


using lw::SetError;

// Both conditions matter for synchronous messages: an agent whose loop does not run gives no
// answer, and the poster would wait for one in vain.
bool LoopRuns(const CLWAgent* agent) {
  return agent->LoadLifeState() == kLifeStarted && agent->LoadActivity() != kActivityNotRunning;
}

bool IdListed(const AgentIdArray& ids, int32_t id) {
  for (int32_t i = 0; i < ids.count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

// Runs an operation that grows an array: true when it returned 1. Running out of memory makes the
// containers throw; the registry answers with its error instead, so that no lock stays held.
template <typename Grow>
bool Grew(Grow grow) {
  // A grow step that returns anything but 1 counts as failed as well, so callers have a single
  // case to handle.
  try {
    return grow() == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The forms of a notification target that name an agent: by its entity id (in the target's
// last word) and by its name.
constexpr int32_t kTargetFormAgentId = 0;
constexpr int32_t kTargetFormAgentName = 2;

}  // namespace

// Accepts 11 to 27 without 21: 11, the type of IDLE, and 27 pass, while 10, 21 and 28 do not.
// FindByType and ListByType refuse a type that fails here before they take the lock.
bool IsSchedulerType(int32_t type) {
  return type >= 11 && type <= 27 && type != 21;
}

// bInitialised becomes 1 only if the lock could be made. Methods test it before they use the lock,
// so a registry without one answers with a failure instead of waiting.
SLWAgentRegistry::SLWAgentRegistry() {
  bInitialised = lock.Init(nullptr) == 1 ? 1 : 0;
}

SLWAgentRegistry::~SLWAgentRegistry() {
  // Agents still registered at teardown are stopped before their memory goes, each within a
  // bounded time; one that does not stop is abandoned and deletes itself when it leaves.
  while (CLWAgent* agent = agents.PopBack()) {
    StopAndDeleteAgent(agent, kTeardownStopTimeout, nullptr);
  }
  // The loop above takes agents out without their status records, so those are freed here. The
  // lock is closed last.
  while (lw::SLWAgentStatus* status = statuses.PopBack()) {
    status->Free();
    delete status;
  }
  lock.Close();
  bInitialised = 0;
}

int SLWAgentRegistry::CheckInitialised(int* error) const {
  return agent_list::CheckInitialised(bInitialised, error);
}

// With 1 the lock is held and the caller has to unlock on each way out. Any other result means it
// is not held, and must not be followed by an unlock.
int SLWAgentRegistry::TakeLock(bool exclusive, uint32_t timeout, int* error) {
  return agent_list::TakeLock(lock, exclusive, timeout, error);
}

// The caller holds the lock, shared or exclusive, for the look-up and for as long as it relies on
// the agent staying listed. Null means that no registered agent has the id.
CLWAgent* SLWAgentRegistry::FindIdLocked(int32_t id) const {
  return agent_list::FindIdLocked(agents, id);
}

lw::SLWAgentStatus* SLWAgentRegistry::FindStatusLocked(int32_t id) const {
  lw::SLWAgentStatus* status = nullptr;
  lw::FindStatusById(&status, id, statuses.head);
  return status;
}

// Needs the exclusive lock. Agent and status record leave together, so that no record is found for
// an agent that is no longer listed. With watchers null nobody is gathered, and so nobody can be
// told.
void SLWAgentRegistry::UnlinkLocked(CLWAgent* agent, WatcherArray* watchers) {
  agents.Unlink(agent);
  if (lw::SLWAgentStatus* status = FindStatusLocked(agent->entityId)) {
    // Gathered first, because the record that knows the watchers is freed just below.
    if (watchers != nullptr) status->CollectWatchers(watchers, kWatchRemoved);
    statuses.Unlink(status);
    status->Free();
    delete status;
  }
}

// --- registering -------------------------------------------------------------------------------

int SLWAgentRegistry::Add(CLWAgent* agent, int32_t flags, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  // Add starts the agent itself, so it takes one that has been created but not yet started.
  if (agent == nullptr || agent->lifeState != kLifeCreated) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  // The refusals need no more than a shared look at the list. The lock is let go before the agent
  // starts, so other registry calls do not have to wait while its thread comes up.
  int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  int refusal = lw::kErrNone;
  if (agents.FindByName(agent->name) != nullptr || agents.Contains(agent)) {
    refusal = lw::kErrAlreadyRegistered;
  } else if ((flags & kRegisterOnlyIntoEmpty) != 0 && !agents.IsEmpty()) {
    refusal = lw::kErrStartFailed;
  }
  lock.Unlock();
  if (refusal != lw::kErrNone) {
    SetError(error, refusal);
    return -2;
  }

  if (agent_list::StartAgentAndThread(agent, timeout, error) != 1) return -2;

  // Made before the lock is taken, so that running out of memory leaves no lock held.
  lw::SLWAgentStatus* status = nullptr;
  try {
    status = new lw::SLWAgentStatus();
  } catch (const std::bad_alloc&) {
    status = nullptr;
  }
  // From here on the agent runs, so each failure stops it again before returning. Stop gets no
  // error pointer and the reason is set after it, so the caller reads why the registration failed.
  if (status == nullptr) {
    CLWAgent::Stop(agent, timeout, nullptr);
    SetError(error, lw::kErrArrayGrowFailed);
    return -2;
  }
  locked = TakeLock(true, timeout, error);
  if (locked != 1) {
    delete status;
    const int lockError = lw::kErrLockTimeout;
    CLWAgent::Stop(agent, timeout, nullptr);
    SetError(error, lockError);
    return locked;
  }
  // The record is filled and both lists are changed under one exclusive lock, so a look-up finds
  // the agent and its record together or neither.
  status->FillFromAgent(agent);
  // The place in the list matters: FindByType and GetIndexInType walk from the head, while
  // StopAllButIdle takes its victims from the tail.
  if ((flags & kRegisterAtFront) != 0) {
    agents.InsertBefore(agent, agents.head);
  } else {
    agents.PushBack(agent);
  }
  statuses.PushBack(status);
  lock.Unlock();
  SetError(error, lw::kErrNone);
  return 1;
}

// Unlinks under the lock and stops after it: new look-ups no longer find the agent, and if its
// thread calls the registry on the way out, it does not run into a lock held by this very wait.
// The agent is stopped but not deleted; that is left to the caller.
int SLWAgentRegistry::Remove(CLWAgent* agent, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (agent == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  if (!agents.Contains(agent)) {
    lock.Unlock();
    SetError(error, lw::kErrAgentNotFound);
    return -2;
  }
  WatcherArray watchers;
  UnlinkLocked(agent, &watchers);
  // Window and id are copied while the lock is held, as they are used after its release.
  const lwos::HWND window = hNotifyWindow;
  const int32_t id = agent->entityId;
  lock.Unlock();
  int stopError = 0;
  CLWAgent::Stop(agent, timeout, &stopError);
  agent_list::WaitForRegistryPosts(agent);
  Notify(AM_WATCHED_AGENT_REMOVED, id, window, watchers, timeout);
  // Taken out all the same; a thread that did not end in time is the caller's to hear of.
  SetError(error, stopError == lw::kErrThreadTerminated ? stopError : lw::kErrNone);
  return 1;
}

// On success *agent is the stopped root scheduler, still to be deleted by the caller; on failure
// it is null. Look-up and removal take the lock separately, so Remove checks once more that the
// agent is listed.
int SLWAgentRegistry::RemoveIdle(CLWAgent** agent, uint32_t timeout, int* error) {
  if (agent != nullptr) *agent = nullptr;
  CLWAgent* idle = FindByName(kRootSchedulerName, timeout, error);
  if (idle == nullptr) return -2;
  const int removed = Remove(idle, timeout, error);
  if (removed == 1 && agent != nullptr) *agent = idle;
  return removed;
}

// Watchers are not told of these removals, because UnlinkLocked gets no array to gather them in.
// Returns 0 when there is nothing to stop and -1 when the lock for the first look was not
// obtained.
int SLWAgentRegistry::StopAllButIdle(uint32_t timeout, int* error,
                                     const std::function<void(CLWAgent*)>& beforeDelete) {
  SetError(error, lw::kErrNone);
  if (bInitialised != 1) return 0;
  // Other threads register and remove agents meanwhile: the list is looked at under the lock.
  if (TakeLock(false, timeout, error) != 1) return -1;
  const bool empty = agents.IsEmpty();
  lock.Unlock();
  if (empty) return 0;
  // Newest first; the root scheduler stays registered (RemoveIdle takes it out).
  return agent_list::StopEach(lock, timeout, error, [this]() -> CLWAgent* {
    // With IDLE, A and B in the list, B is picked first and A on the next call. After that the
    // walk passes over IDLE, reaches null and leaves no victim.
    CLWAgent* victim = agents.tail;
    while (victim != nullptr && std::strcmp(victim->name, kRootSchedulerName) == 0) {
      victim = static_cast<CLWAgent*>(victim->previous);
    }
    if (victim != nullptr) UnlinkLocked(victim, nullptr);
    return victim;
  }, [&beforeDelete](CLWAgent* stopped) {
    if (beforeDelete) beforeDelete(stopped);
  });
}

// --- look-ups ------------------------------------------------------------------------------------

bool SLWAgentRegistry::Lists(const CLWAgent* agent, uint32_t timeout) {
  // False also covers a lock that was not obtained in time, so it does not prove that the agent is
  // gone.
  if (bInitialised != 1 || agent == nullptr || TakeLock(false, timeout, nullptr) != 1) return false;
  const bool listed = agents.Contains(agent);
  lock.Unlock();
  return listed;
}

CLWAgent* SLWAgentRegistry::FindById(int32_t id, uint32_t timeout, int* error) {
  return agent_list::FindById(lock, bInitialised, agents, id, timeout, error);
}

CLWAgent* SLWAgentRegistry::FindByName(const char* name, uint32_t timeout, int* error) {
  return agent_list::FindByName(lock, bInitialised, agents, name, timeout, error);
}

CLWAgent* SLWAgentRegistry::FindByType(int32_t type, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return nullptr;
  if (!IsSchedulerType(type)) {
    SetError(error, lw::kErrBadRequest);
    return nullptr;
  }
  if (TakeLock(false, timeout, error) != 1) return nullptr;
  // When several agents share the type, the one nearest the head is returned.
  CLWAgent* found = agents.head;
  while (found != nullptr && found->type != type) found = static_cast<CLWAgent*>(found->next);
  lock.Unlock();
  SetError(error, found != nullptr ? lw::kErrNone : lw::kErrAgentNotFound);
  return found;
}

// Appends to ids without emptying it first, and ids added before a failed growth stay in it.
// Finding no agent of the type is a failure, -2 with kErrAgentNotFound, not an empty success.
int SLWAgentRegistry::ListByType(int32_t type, AgentIdArray* ids, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (!IsSchedulerType(type) || ids == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  int result = 1;
  int found = 0;
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a->type != type) continue;
    if (!Grew([&] { return ids->PushBack(a->entityId); })) {
      result = -2;
      SetError(error, lw::kErrArrayGrowFailed);
      break;
    }
    ++found;
  }
  lock.Unlock();
  if (result != 1) return result;
  SetError(error, found > 0 ? lw::kErrNone : lw::kErrAgentNotFound);
  return found > 0 ? 1 : -2;
}

// A count of 0 returns -2 with kErrNone in error, so the return value alone does not tell an empty
// count from a refusal.
int SLWAgentRegistry::CountPresenters(int32_t* count, uint32_t timeout, int* error) {
  if (count != nullptr) *count = 0;
  if (!CheckInitialised(error)) return -2;
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  int32_t n = 0;
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a->type == kPresenterType) ++n;
  }
  lock.Unlock();
  if (count != nullptr) *count = n;
  SetError(error, lw::kErrNone);
  return n > 0 ? 1 : -2;
}

// Counts the agents of the same type that stand before this one: in a list of types 12, 23 and 12
// the last agent has index 1. As 0 is a valid index, failures are negative, and a lock that was
// not obtained gives -2 here too.
int SLWAgentRegistry::GetIndexInType(const CLWAgent* agent, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (agent == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  if (TakeLock(false, timeout, error) != 1) return -2;
  int index = 0;
  const CLWAgent* a = agents.head;
  for (; a != nullptr && a != agent; a = static_cast<CLWAgent*>(a->next)) {
    if (a->type == agent->type) ++index;
  }
  lock.Unlock();
  if (a == nullptr) {
    SetError(error, lw::kErrAgentNotFound);
    return -2;
  }
  SetError(error, lw::kErrNone);
  return index;
}

// buffer must have room for kEntityNameSize bytes, because the whole field is copied however short
// the name is. It is written only when the id was found.
int SLWAgentRegistry::GetAgentName(int32_t id, char* buffer, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || buffer == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  bool found = false;
  if (const CLWAgent* registered = FindIdLocked(id)) {
    std::memcpy(buffer, registered->name, kEntityNameSize);
    found = true;
  }
  // A process agent is known by the process list of the started scheduler that runs it.
  for (CLWAgent* a = agents.head; a != nullptr && !found; a = static_cast<CLWAgent*>(a->next)) {
    // Only a scheduler has a process list to ask; for other agents the cast gives null and they
    // are passed over.
    auto* scheduler = dynamic_cast<CLWSchedulerAgent*>(a);
    if (scheduler == nullptr) continue;
    char name[kEntityNameSize] = {};
    if (scheduler->GetProcessAgentName(name, id) == 1) {
      std::memcpy(buffer, name, kEntityNameSize);
      found = true;
    }
  }
  lock.Unlock();
  SetError(error, found ? lw::kErrNone : lw::kErrAgentNotFound);
  return found ? 1 : -2;
}

// --- messages
// -------------------------------------------------------------------------------------

namespace {

}  // namespace

int SLWAgentRegistry::PostById(int32_t id, int32_t code, intptr_t parameter, uint32_t timeout,
                               int* error) {
  if (!CheckInitialised(error)) return -2;
  if (id < 0) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  return agent_list::PostCounted(
      lock, timeout, error, [&] { return FindIdLocked(id); },
      [&](CLWAgent* agent) { return agent_list::PostTo(agent, code, parameter, timeout, error); });
}

int SLWAgentRegistry::PostByName(const char* name, int32_t code, intptr_t parameter,
                                 uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (name == nullptr || name[0] == 0) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  return agent_list::PostCounted(
      lock, timeout, error, [&] { return agents.FindByName(name); },
      [&](CLWAgent* agent) { return agent_list::PostTo(agent, code, parameter, timeout, error); });
}

// Gathers ids instead of pointers, so that a sender can look each receiver up again right before
// its post and one removed meanwhile is simply not found. A null ids selects each running agent
// except skip.
int SLWAgentRegistry::CollectRunning(const AgentIdArray* ids, const CLWAgent* skip,
                                     AgentIdArray* out, uint32_t timeout, int* error) {
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  int result = 1;
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a == skip || !LoopRuns(a)) continue;
    if (ids != nullptr && !IdListed(*ids, a->entityId)) continue;
    if (!Grew([&] { return out->PushBack(a->entityId); })) {
      SetError(error, lw::kErrArrayGrowFailed);
      result = -2;
      break;
    }
  }
  lock.Unlock();
  return result;
}

// Asks again whether the loop runs, because an agent collected a moment ago may have stopped
// since.
CLWAgent* SLWAgentRegistry::FindRunningLocked(int32_t id) const {
  CLWAgent* agent = FindIdLocked(id);
  return agent != nullptr && LoopRuns(agent) ? agent : nullptr;
}

// Sends in one of two ways. A synchronous code goes to the running agents one after the other,
// with parameter as their shared completion; any other code is queued to the started agents under
// one shared lock. Failed single posts are not reported, so 1 says only that the round was made.
int SLWAgentRegistry::PostToSet(int32_t code, const AgentIdArray* ids, intptr_t parameter,
                                const CLWAgent* skip, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (IsSynchronousCode(code)) {
    auto* completion = reinterpret_cast<lw::SLWCompletion*>(parameter);
    if (completion == nullptr) {
      SetError(error, lw::kErrBadArgument);
      return -2;
    }
    AgentIdArray targets;
    const int collected = CollectRunning(ids, skip, &targets, timeout, error);
    if (collected != 1) return collected;
    // Each receiver answers into the same completion, which is reset for the next one; the
    // lowest negative answer is kept, so that a refusal reaches the sender.
    int32_t refused = 0;
    agent_list::PostToEachCounted(lock, targets, timeout, RunningById(), [&](CLWAgent* agent) {
      CLWAgent::PostMessage(agent, code, parameter, nullptr, timeout);
      // Has to be read before Reset readies the completion for the next receiver. Answers of 1, -2
      // and -1 leave -2; when none is negative, the sender gets 0.
      refused = std::min(refused, completion->result);
      completion->Reset();
      return false;
    });
    completion->result = refused;
    SetError(error, lw::kErrNone);
    return 1;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    // A started agent is enough here, even if its loop does not run yet: nobody waits for an
    // answer, and the message can stay in the queue until it is taken.
    if (a == skip || a->LoadLifeState() != kLifeStarted) continue;
    if (ids != nullptr && !IdListed(*ids, a->entityId)) continue;
    CLWAgent::PostMessage(a, code, parameter, nullptr, timeout);
  }
  lock.Unlock();
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWAgentRegistry::PostToAgents(int32_t code, const AgentIdArray& ids, intptr_t parameter,
                                   uint32_t timeout, int* error) {
  return PostToSet(code, &ids, parameter, nullptr, timeout, error);
}

int SLWAgentRegistry::PostToAllExcept(int32_t code, intptr_t parameter, const CLWAgent* skip,
                                      uint32_t timeout, int* error) {
  return PostToSet(code, nullptr, parameter, skip, timeout, error);
}

// Offers the link to the running agents in turn. The result 1 says that the round was made, not
// that an agent accepted; that has to be read from completion.
int SLWAgentRegistry::OfferClientLink(lw::SLWCompletion* completion, const CLWAgent* skip,
                                      uint32_t timeout, int* error) {
  if (!CheckInitialised(error) || completion == nullptr) return -2;
  AgentIdArray targets;
  if (CollectRunning(nullptr, skip, &targets, timeout, error) != 1) return -2;
  agent_list::PostToEachCounted(lock, targets, timeout, RunningById(), [&](CLWAgent* agent) {
    // Reset before each offer, so that one agent's answer is not taken for the next one's.
    completion->Reset();
    const int posted = CLWAgent::PostMessage(agent, AM_CLIENT_LINK_REQUEST,
                                             reinterpret_cast<intptr_t>(completion), nullptr,
                                             timeout);
    // True for an agent that got the offer and answered anything but -1, which settles the round;
    // PostToSet returns false instead, in order to reach all its receivers.
    return posted == 1 && completion->result != -1;
  });
  SetError(error, lw::kErrNone);
  return 1;
}

// --- status
// -----------------------------------------------------------------------------------------

int SLWAgentRegistry::SetWindow(lwos::HWND window) {
  if (bInitialised != 1) return -2;
  // Waits without limit, as the caller gives no time-out. A null window is accepted and makes
  // Notify leave out the window message.
  const int locked = lock.Lock(true, lw::kInfiniteTimeout);
  if (locked != 1) return locked;
  hNotifyWindow = window;
  lock.Unlock();
  return 1;
}

// Called with the lock released, on copies made while it was held, because PostById and PostByName
// take the lock themselves. Posts that fail are not reported to the caller.
void SLWAgentRegistry::Notify(int32_t code, int32_t agentId, lwos::HWND window,
                              const WatcherArray& watchers, uint32_t timeout) {
  // A negative id or a null window leaves out the window message only; the watchers below are
  // still gone through.
  if (agentId >= 0 && window != nullptr) {
    lwos::PostMessage(window, WM_LW_AGENT_REGISTRY, static_cast<lwos::WPARAM>(code),
                      static_cast<lwos::LPARAM>(agentId));
  }
  for (int32_t i = 0; i < watchers.count; ++i) {
    const lw::SLWNotifyTarget& target = watchers[i].target;
    if (target.kind == 0) continue;
    int ignored = 0;  // a watcher that no longer exists is skipped (22)
    if (target.form == kTargetFormAgentId) {
      PostById(target.agentId, code, agentId, timeout, &ignored);
    } else if (target.form == kTargetFormAgentName) {
      PostByName(target.agentName, code, agentId, timeout, &ignored);
    }
  }
}

int SLWAgentRegistry::GetStatus(int32_t id, lw::SLWAgentStatusSummary* summary, uint32_t timeout,
                                int* error) {
  if (summary != nullptr) *summary = lw::SLWAgentStatusSummary{};
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || summary == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  const lw::SLWAgentStatus* status = FindStatusLocked(id);
  // Copied before the unlock, since the record may be freed by a removal as soon as the lock is
  // free.
  if (status != nullptr) lw::CopyStatusSummary(summary, status->summary);
  lock.Unlock();
  SetError(error, status != nullptr ? lw::kErrNone : lw::kErrNotFound);
  return status != nullptr ? 1 : -2;
}

// Stores the value in the record, gathers the watchers of that event and tells them after the
// unlock. The new value is not compared with the old one, so reporting the same value twice sends
// two notifications.
int SLWAgentRegistry::ReportValue(int32_t id, int32_t eventBit, int32_t value, uint32_t timeout) {
  if (id < 0 || bInitialised != 1) return -2;
  const int locked = lock.Lock(true, timeout);
  if (locked != 1) return locked;
  lw::SLWAgentStatus* status = FindStatusLocked(id);
  if (status == nullptr) {
    lock.Unlock();
    return -2;
  }
  switch (eventBit) {
    case kWatchLifeState:
      status->summary.lifeState = value;
      break;
    case kWatchActivity:
      status->summary.activity = value;
      break;
    // Any event bit but the two above is stored as the step, which is how ReportStep gets here.
    default:
      status->summary.step = value;
      break;
  }
  WatcherArray watchers;
  status->CollectWatchers(&watchers, eventBit);
  const lwos::HWND window = hNotifyWindow;
  lock.Unlock();
  Notify(AM_WATCHED_AGENT_CHANGED, id, window, watchers, timeout);
  return 1;
}

// The value comes before the id here and in the next two methods, the reverse of ReportValue. Both
// are int32_t, so swapped arguments would compile.
int SLWAgentRegistry::ReportLifeState(int32_t value, int32_t id, uint32_t timeout) {
  return ReportValue(id, kWatchLifeState, value, timeout);
}

int SLWAgentRegistry::ReportActivity(int32_t value, int32_t id, uint32_t timeout) {
  return ReportValue(id, kWatchActivity, value, timeout);
}

int SLWAgentRegistry::ReportStep(int32_t step, int32_t id, uint32_t timeout) {
  return ReportValue(id, kWatchStep, step, timeout);
}

// Opens, changes or closes one entry, identified by interactionType and interactionId together.
// Opening interactionId 7 with value 1 returns 1, the same call again returns -2, and a call with
// value 2 replaces the entry and returns 1. Closing removes the entry and tells no watcher;
// closing one that is not open returns -2.
int SLWAgentRegistry::SetInteraction(int32_t id, int32_t interactionType, int32_t interactionId,
                                     int32_t value, bool open, uint32_t timeout) {
  if (bInitialised != 1 || id < 0 || interactionType < 0 || interactionType >= kNoInteractionType ||
      interactionId < 0) {
    return -2;
  }
  const int locked = lock.Lock(true, timeout);
  if (locked != 1) return locked;
  lw::SLWAgentStatus* status = FindStatusLocked(id);
  if (status == nullptr) {
    lock.Unlock();
    return -2;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < status->interactions.count; ++i) {
    const SLWOpenInteraction& entry = status->interactions[i];
    // The entry's field called value holds the interactionId. The parameter called value is the
    // last initialiser of fresh and takes no part in the match.
    if (entry.interactionType == interactionType && entry.value == interactionId) {
      index = i;
      break;
    }
  }
  if (!open) {
    const bool removed = index >= 0 && status->interactions.RemoveAt(index) == 1;
    lock.Unlock();
    return removed ? 1 : -2;
  }
  const SLWOpenInteraction fresh{interactionType, interactionId, id, value};
  // Compares whole entries, so a changed value counts as a change even though type and id match.
  if (index >= 0 && std::memcmp(&status->interactions[index], &fresh, sizeof(fresh)) == 0) {
    lock.Unlock();  // re-opened as it stands: nothing changed, nobody is told
    return -2;
  }
  bool stored = false;
  if (index >= 0) {
    status->interactions[index] = fresh;
    stored = true;
  } else {
    stored = Grew([&] { return status->interactions.PushBack(fresh); });
  }
  WatcherArray watchers;
  if (stored) status->CollectWatchers(&watchers, kWatchInteraction);
  const lwos::HWND window = hNotifyWindow;
  lock.Unlock();
  if (!stored) return -2;
  Notify(AM_WATCHED_INTERACTION, id, window, watchers, timeout);
  return 1;
}

// Gives the first entry of the type in list order, though several with different ids may be open;
// GetInteractions returns the full list. When nothing is found, entry keeps the blank with
// kNoInteractionType.
int SLWAgentRegistry::GetInteraction(int32_t id, int32_t interactionType, SLWOpenInteraction* entry,
                                     uint32_t timeout, int* error) {
  if (entry != nullptr) *entry = SLWOpenInteraction{kNoInteractionType, -1, -1, 0};
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || interactionType < 0 || interactionType >= kNoInteractionType || entry == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  bool found = false;
  if (const lw::SLWAgentStatus* status = FindStatusLocked(id)) {
    for (int32_t i = 0; i < status->interactions.count && !found; ++i) {
      if (status->interactions[i].interactionType == interactionType) {
        *entry = status->interactions[i];
        found = true;
      }
    }
  }
  lock.Unlock();
  SetError(error, found ? lw::kErrNone : lw::kErrNotFound);
  return found ? 1 : -2;
}

int SLWAgentRegistry::GetInteractions(int32_t id, InteractionArray* entries, uint32_t timeout,
                                      int* error) {
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || entries == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  int result = 1;
  const lw::SLWAgentStatus* status = FindStatusLocked(id);
  // kErrNotFound means that the id has no status record, not that the agent has no open
  // interactions.
  if (status == nullptr) {
    SetError(error, lw::kErrNotFound);
    result = -2;
  } else if (!Grew([&] { return entries->Assign(status->interactions); })) {
    SetError(error, lw::kErrArrayGrowFailed);
    result = -2;
  } else {
    SetError(error, lw::kErrNone);
  }
  lock.Unlock();
  return result;
}

// The watcher is entered and the current summary copied under the same exclusive lock, so no
// reported change can fall between the state the caller reads here and the first notification.
int SLWAgentRegistry::AddWatcher(const lw::SLWStatusWatcher& watcher,
                                 lw::SLWAgentStatusSummary* summary, uint32_t timeout, int* error) {
  if (summary != nullptr) *summary = lw::SLWAgentStatusSummary{};
  if (!CheckInitialised(error)) return -2;
  // Without a known event bit there is nothing to tell, and Notify skips targets of kind 0, so
  // such a watcher is refused instead of being stored to no effect.
  if ((watcher.eventMask & lw::kWatcherEventBits) == 0 || watcher.watchedId < 0 ||
      watcher.target.kind == 0) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  int result = 1;
  lw::SLWAgentStatus* status = FindStatusLocked(watcher.watchedId);
  if (status == nullptr) {
    SetError(error, lw::kErrNotFound);
    result = -2;
  } else if (status->AddWatcher(watcher) != 1) {
    SetError(error, lw::kErrStartFailed);
    result = -2;
  } else {
    if (summary != nullptr) lw::CopyStatusSummary(summary, status->summary);
    SetError(error, lw::kErrNone);
  }
  lock.Unlock();
  return result;
}

// Two failures are kept apart: kErrNotFound for an id without a record, and kErrWatcherNotRemoved
// when the record exists but did not take the target out.
int SLWAgentRegistry::RemoveWatcher(const lw::SLWNotifyTarget& target, int32_t id, uint32_t timeout,
                                    int* error) {
  if (!CheckInitialised(error)) return -2;
  if (id < 0 || target.kind == 0) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  int result = 1;
  lw::SLWAgentStatus* status = FindStatusLocked(id);
  if (status == nullptr) {
    SetError(error, lw::kErrNotFound);
    result = -2;
  } else if (status->RemoveWatcher(target) != 1) {
    SetError(error, kErrWatcherNotRemoved);
    result = -2;
  } else {
    SetError(error, lw::kErrNone);
  }
  lock.Unlock();
  return result;
}

// --- helpers of the controller stack
// --------------------------------------------------------------

int SLWAgentRegistry::FindTopClient(const EntityRefEntries& entries, int32_t* top, int32_t* chosen,
                                    uint32_t timeout, int* error) {
  // Both results are indices into entries, either pointer may be null, and -1 stands for nothing
  // found. With a scheduler of type 23 at 0, one of kInterfaceStorageType at 1 and an unregistered
  // entry at 2, top is 1 and chosen is 0.
  if (top != nullptr) *top = -1;
  if (chosen != nullptr) *chosen = -1;
  if (!CheckInitialised(error)) return -2;
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  auto registeredScheduler = [&](const SLWEntityRef& entry) -> const CLWAgent* {
    if (entry.entity == nullptr || entry.role != kRoleScheduler) return nullptr;
    return FindIdLocked(entry.entityId);
  };
  int32_t topIndex = -1;
  int32_t chosenIndex = -1;
  // Walks from the end, so the last entry that is a registered scheduler becomes the top; the loop
  // condition ends the walk once it is set.
  for (int32_t i = entries.count - 1; i >= 0 && topIndex < 0; --i) {
    const CLWAgent* agent = registeredScheduler(entries[i]);
    if (agent == nullptr) continue;
    topIndex = i;
    if (agent->type != kInterfaceStorageType) {
      chosenIndex = i;
      break;
    }
    // The top is an interface storage, so the nearest registered entry below it of another type is
    // chosen instead. The role is not looked at here.
    for (int32_t j = i - 1; j >= 0; --j) {
      const CLWAgent* below = FindIdLocked(entries[j].entityId);
      if (entries[j].entity != nullptr && below != nullptr &&
          below->type != kInterfaceStorageType) {
        chosenIndex = j;
        break;
      }
    }
    // With nothing but interface storage below, or nothing at all, the top itself is chosen, so
    // success gives two valid indices.
    if (chosenIndex < 0) chosenIndex = i;
  }
  lock.Unlock();
  if (topIndex < 0) {
    SetError(error, lw::kErrNotFound);
    return -2;
  }
  if (top != nullptr) *top = topIndex;
  if (chosen != nullptr) *chosen = chosenIndex;
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWAgentRegistry::NotifyStacked(const EntityRefEntries& entries, intptr_t parameter,
                                    uint32_t timeout) {
  if (bInitialised != 1) return -2;
  // An empty stack has nobody to tell and counts as success, without taking the lock.
  if (entries.count <= 0) return 1;
  const int locked = lock.Lock(false, timeout);
  if (locked != 1) return locked;
  for (int32_t i = 0; i < entries.count; ++i) {
    CLWAgent* agent = FindIdLocked(entries[i].entityId);
    if (agent != nullptr && agent->LoadLifeState() == kLifeStarted) {
      // AM_CLIENT_UNLINKED is 6 and so not synchronous: the post waits for no answer while the
      // registry lock is held. Entries that are unregistered or not started are passed over, and a
      // failed post does not change the result.
      CLWAgent::PostMessage(agent, AM_CLIENT_UNLINKED, parameter, nullptr, timeout);
    }
  }
  lock.Unlock();
  return 1;
}

}  // namespace LWRunTimeEnvironement
