/*
 * Shares data between agents under a reader/writer lock and tells subscribers when a hold is
 * released. An agent takes the lock with Lock, works through WriteLocked or ReadLocked, and gives
 * it back with UnlockAndNotify, which can hand shares straight to the notified subscribers.
 * pWriter names the agent holding the lock exclusively and is null for shared holds. A second
 * lock, the notify lock, guards the subscriber list while the data set runs. Create, Start, Halt
 * and Release move the life state, on which nearly every other method bases its first check.
 */
#include "core/agents/data_set.h"

#include <algorithm>
#include <new>

#include "core/agents/agent.h"
#include "core/agents/subscription_link.h"
#include "platform/os/clock.h"

namespace LWRunTimeEnvironement {

// --- create parameter ----------------------------------------------------------------------------

int CLWDataSetCreateParam::Reset(bool fullReset) {
  // The owner fields are cleared by both kinds of reset; the entity's fields only by the full one.
  pOwner = nullptr;
  bOwnerOnlyWrite = 0;
  if (fullReset) CLWParam::Reset();
  return 1;
}

int CLWDataSetCreateParam::IsValid() {
  return entityId != -1 && bHaltEvent != 0 && core != nullptr && pOwner != nullptr ? 1 : 0;
}

// --- life ----------------------------------------------------------------------------------------

CLWDataSet::~CLWDataSet() {
  vSubscribers.Reserve(0, false);
  lock.Close();
}

int CLWDataSet::Release() {
  // Set first, so that calls arriving during the teardown are refused; Lock checks the state again
  // after its wait for the same reason.
  StoreLifeState(kLifeEmpty);
  int result = RunGuarded([this] { return OnRelease(); }, nullptr);
  result = std::min(result, lock.Close());
  ClearSubscribers();
  vSubscribers.Reserve(0, false);
  pOwner = nullptr;
  bOwnerOnlyWrite = 0;
  pWriter.store(nullptr);
  result = std::min(result, CLWEntity::Release());
  // The worst result of the steps wins, capped at 1. All steps run even when an earlier one fails.
  return std::min(result, 1);
}

int CLWDataSet::Create(CLWParam* param) {
  const int entity = CLWEntity::Create(param);
  if (entity != 1) return entity;
  // Has to precede the cast below, which is valid only for a data set's parameter.
  if (param->paramKind != kEntityKindDataSet) {
    param->error = lw::kErrWrongParameterType;
    Release();
    return -1;
  }
  auto* dsParam = static_cast<CLWDataSetCreateParam*>(param);
  if (!dsParam->IsValid()) {
    // Left as CLWEntity::Create made it: may be created again.
    param->error = lw::kErrBadRequest;
    return -1;
  }
  // The lock gets the halt event, so that signalling a halt ends waits for the lock.
  if (lock.Init(haltEvent.event) != 1) {
    param->error = lw::kErrQueueLockCreateFailed;
    Release();
    return -1;
  }
  pOwner = dsParam->pOwner;
  bOwnerOnlyWrite = dsParam->bOwnerOnlyWrite;
  int hookError = 0;
  const int created = RunGuarded([this, param] { return OnCreate(param); }, &hookError);
  if (created == 1) {
    StoreLifeState(kLifeCreated);
    return 1;
  }
  // Overwrites the error word only when the guard reports a number; otherwise whatever OnCreate
  // left there stays.
  if (hookError != 0) param->error = hookError;
  Release();
  return -1;
}

int CLWDataSet::Start(int* error) {
  const int entity = CLWEntity::Start(error);
  if (entity != 1) return entity;
  pWriter.store(nullptr);
  int hookError = 0;
  const int started = RunGuarded([this, error] { return OnStart(error); }, &hookError);
  if (started != 1) {
    if (hookError != 0 && error != nullptr) *error = hookError;
    return -1;
  }
  // Holds left by Halt or by readers of a previous run. Each Unlock removes one hold; the bound
  // only guards against a lock that keeps answering 1.
  for (int i = 0; i < 1000000 && lock.Unlock() == 1; ++i) {
  }
  // From here on WriteLocked and ReadLocked insist on the lock. Before, in the created state, they
  // work without it, so the data set can be filled before it starts.
  StoreLifeState(kLifeStarted);
  return 1;
}

int CLWDataSet::Halt(uint32_t timeout) {
  if (LoadLifeState() != kLifeStarted) return 0;
  StoreLifeState(kLifeCreated);
  // Kept until the next Start, so that nothing is read or written meanwhile. Taken before the
  // halt event is signalled, which would make the attempt fail at once.
  const int locked = lock.Lock(true, timeout) == 1 ? 1 : -1;
  const int hook = RunGuarded([this, timeout] { return OnHalt(timeout); }, nullptr);
  // Links are dropped under the notify lock, so no notification or removal runs over them at the
  // same time. Dropping clears their access mode, which RemoveSubscriber checks under the same
  // lock.
  if (TakeNotifyLock()) {
    for (CLWInterOb* link : vSubscribers) {
      if (link != nullptr) link->DropByDataSet();
    }
    ClearSubscribers();
    ReleaseNotifyLock();
  }
  const int entity = CLWEntity::Halt(timeout);
  pWriter.store(nullptr);
  // 1 only when every part succeeded: a lock attempt that timed out gives -1 even though the halt
  // was carried through.
  return std::min({locked, hook, entity, 1});
}

// --- channels ------------------------------------------------------------------------------------

int CLWDataSet::ReadChannel(LWDataSetChannel, void*, CLWAgent*) {
  // The base data set offers no channel to read, so every request fails.
  return -1;
}

int CLWDataSet::WriteChannel(LWDataSetChannel, const void*, CLWAgent*) {
  return -1;
}

// Returns -2 when the request itself is refused; any other result but 1 is the lock's own answer.
int CLWDataSet::Lock(bool exclusive, CLWAgent* agent, uint32_t timeout) {
  if (LoadLifeState() == kLifeEmpty || agent == nullptr) return -2;
  if (exclusive && bOwnerOnlyWrite != 0 && agent != pOwner) return -2;
  const int locked = lock.Lock(exclusive, timeout);
  if (locked != 1) return locked;
  // The data set may have been released while this call waited. The hold just gained is given
  // back, or it would remain with nobody to release it.
  if (LoadLifeState() == kLifeEmpty) {
    lock.Unlock();
    return -2;
  }
  // Recorded only once the lock is held. A shared hold stores null, since then no agent may write.
  pWriter.store(exclusive ? agent : nullptr);
  return 1;
}

int CLWDataSet::WriteLocked(CLWAgent* agent, LWDataSetChannel channel, const void* source) {
  const int32_t state = LoadLifeState();
  if (agent == nullptr || state == kLifeEmpty) return 0;
  if (bOwnerOnlyWrite != 0 && agent != pOwner) return 0;
  // While started, only the agent recorded by an exclusive Lock may write; a shared holder is
  // refused. Refusals give 0, whereas the channel's own failure shows as its result, -1 in the
  // base class.
  if (state == kLifeStarted && (static_cast<int32_t>(lock.state) != 2 || pWriter.load() != agent)) {
    return 0;
  }
  return RunGuarded([&] { return WriteChannel(channel, source, agent); }, nullptr);
}

int CLWDataSet::ReadLocked(CLWAgent* agent, LWDataSetChannel channel, void* destination) {
  const int32_t state = LoadLifeState();
  if (agent == nullptr || destination == nullptr || state == kLifeEmpty) return 0;
  if (state == kLifeStarted) {
    if (static_cast<int32_t>(lock.state) != 2) return 0;
    CLWAgent* writer = pWriter.load();
    // The writer may read back its own data; with another agent's write in progress the read is
    // refused.
    if (writer != nullptr && writer != agent) return 0;
  }
  return RunGuarded([&] { return ReadChannel(channel, destination, agent); }, nullptr);
}

int CLWDataSet::WriteCacheChannel(CLWAgent* agent, const void* source) {
  const int32_t state = LoadLifeState();
  if (agent == nullptr || state == kLifeEmpty) return 0;
  // Unlike WriteLocked, this does not ask for a hold: a cache entry is refused only while another
  // agent is the writer, or when the data set accepts writes from its owner alone.
  if (state == kLifeStarted) {
    CLWAgent* writer = pWriter.load();
    if (writer != nullptr && writer != agent) return 0;
  }
  if (bOwnerOnlyWrite != 0 && agent != pOwner) return 0;
  return RunGuarded([&] { return WriteChannel(kChannelContentCacheEntry, source, agent); },
                    nullptr);
}

// --- release and notification --------------------------------------------------------------------

int CLWDataSet::UnlockAndNotify(CLWAgent* agent, CLWDataSet* dataSet, CLWInterOb* skip,
                                bool notify) {
  if (dataSet == nullptr || dataSet->LoadLifeState() == kLifeEmpty || agent == nullptr) return -2;
  if (static_cast<int32_t>(dataSet->lock.state) != 2) return -2;
  CLWAgent* writer = dataSet->pWriter.load();
  if (writer != nullptr && writer != agent) return -2;

  if (!notify) return dataSet->ReleaseWithoutNotify(writer);
  // Taken before waiting for the notify lock, so it marks the release rather than the end of that
  // wait, and all links get the same tick.
  const uint32_t tick = lwos::GetTickCount();
  // Without the notify lock nobody can be notified, but the hold must still be given back or the
  // data set would stay blocked.
  if (!dataSet->TakeNotifyLock()) {
    dataSet->pWriter.store(nullptr);
    return dataSet->lock.Unlock();
  }
  // The code tells subscribers two things: whether the data was written or merely released, and
  // whether the owner or another agent did it.
  const bool owner = agent == dataSet->pOwner;
  uint32_t code;
  if (writer != nullptr) {
    code = owner ? kChangeCodeOwnerWrite : kChangeCodeOtherWrite;
  } else {
    code = owner ? kChangeOwnerReleased : kChangeOtherReleased;
  }
  // Cleared while the lock is still held. After Unlock another agent may already have entered
  // itself as writer, and a late clear would wipe out its entry.
  dataSet->pWriter.store(nullptr);
  int32_t accepted = 0;
  for (CLWInterOb* link : dataSet->vSubscribers) {
    // The caller can exclude one link, which then gets neither a message nor a share.
    if (link == nullptr || link == skip) continue;
    // Only links that accept count towards the shares. With three links, one skipped and one
    // refusing, accepted is 1 and a single share is added.
    if (link->Notify(code, tick) == 1) ++accepted;
  }
  // The shares turn into holds in the same Unlock below, so no writer slips in between.
  if (accepted > 0) dataSet->lock.AddShares(accepted);
  const int unlocked = dataSet->lock.Unlock();
  // Kept past the Unlock, so no link can be removed between its notification and the hand-over of
  // its share.
  dataSet->ReleaseNotifyLock();
  return unlocked;
}

int CLWDataSet::ReleaseWithoutNotify(CLWAgent* writer) {
  // A writer ends an exclusive hold, so its entry is cleared first and the full Unlock follows;
  // without a writer, only one share goes back.
  if (writer != nullptr) {
    pWriter.store(nullptr);
    return lock.Unlock();
  }
  // A notified reader may give its share back while the writer that notified it still holds the
  // lock and notifies the others; the lock counts such a share as given back and the writer's
  // hand-over leaves it out, so the reader neither waits for the writer nor wakes it.
  return lock.UnlockShare();
}

// --- subscribers ---------------------------------------------------------------------------------

bool CLWDataSet::TakeNotifyLock() {
  // The entity lock works as a mutex here: Wait takes it and Set gives it back, so each successful
  // take needs one release on every path. Notify, DropByDataSet and ArmFromTimer run with it held
  // and must not call AddSubscriber or RemoveSubscriber, which would wait for it again.
  return entityLock.Wait(lw::kInfiniteTimeout) == 1;
}

void CLWDataSet::ReleaseNotifyLock() {
  entityLock.Set();
}

void CLWDataSet::ClearSubscribers() {
  // List and counter belong together: a counter left above 0 would make ArmSubscribers take the
  // lock for an empty list.
  vSubscribers.count = 0;
  qArmedSubscribers = 0;
}

int CLWDataSet::AddSubscriber(CLWInterOb* link, int* error) {
  auto fail = [error](int number, int result) {
    if (error != nullptr) *error = number;
    return result;
  };
  // A link may come unbound or already bound to this data set, but not bound to another one.
  if (link == nullptr || (link->pDataSet != nullptr && link->pDataSet != this)) {
    return fail(lw::kErrBadArgument, -1);
  }
  if (LoadLifeState() == kLifeEmpty) return fail(kErrDataSetEmpty, 0);
  if (!TakeNotifyLock()) return fail(kErrNotifyLockFailed, -1);
  int added;
  // Exhausted memory is caught here because an exception leaving the method would keep the notify
  // lock taken for good.
  try {
    added = vSubscribers.PushBack(link);
  } catch (const std::bad_alloc&) {
    added = 0;
  }
  // Counted under the lock and only for links actually added, in step with the decrement in
  // RemoveSubscriber.
  if (added == 1 && link->WantsArming()) ++qArmedSubscribers;
  ReleaseNotifyLock();
  if (added != 1) return fail(lw::kErrArrayGrowFailed, -1);
  if (error != nullptr) *error = 0;
  return 1;
}

int CLWDataSet::RemoveSubscriber(CLWInterOb* link) {
  if (LoadLifeState() == kLifeEmpty) return 0;
  if (link == nullptr) return -1;
  // The access mode is also cleared by this data set's halt, under the notify lock.
  if (!TakeNotifyLock()) return -1;
  // A link that still has an access mode is in use and stays in the list.
  if (link->tAccessMode != kModeNone) {
    ReleaseNotifyLock();
    return -1;
  }
  int32_t index = -1;
  int result = -1;
  // Removing index 1 of A, B, C, D moves C and D down one place, sets the last slot to null and
  // leaves a count of 3. A link that is not in the list gives -1.
  if (vSubscribers.IndexOf(link, &index) == 1) {
    // Removal in place keeps the order of the others and needs no allocation.
    for (int32_t i = index + 1; i < vSubscribers.count; ++i) {
      vSubscribers.data[i - 1] = vSubscribers.data[i];
    }
    vSubscribers.data[--vSubscribers.count] = nullptr;
    // Relies on WantsArming answering as it did when the link was added; otherwise the counter
    // drifts away from the list.
    if (link->WantsArming() && qArmedSubscribers > 0) --qArmedSubscribers;
    result = 1;
  }
  ReleaseNotifyLock();
  return result;
}

int CLWDataSet::ArmSubscribers(uint32_t tick) {
  if (LoadLifeState() == kLifeEmpty) return 0;
  // Spares the notify lock when no subscriber wants arming, and still counts as success.
  if (qArmedSubscribers <= 0) return 1;
  if (!TakeNotifyLock()) return -1;
  for (CLWInterOb* link : vSubscribers) {
    if (link != nullptr) link->ArmFromTimer(tick);
  }
  ReleaseNotifyLock();
  return 1;
}

bool CLWDataSet::HasActiveSubscriber() {
  const int32_t state = LoadLifeState();
  if (state == kLifeEmpty) return false;
  // The notify lock is taken only in the started state; otherwise the list is walked without it.
  const bool locked = state == kLifeStarted && TakeNotifyLock();
  bool found = false;
  for (CLWInterOb* link : vSubscribers) {
    if (link == nullptr || link->LoadLifeState() == kLifeEmpty) continue;
    // A subscriber is active when its agent is started and is not an interface agent, so a data
    // set followed by interface agents alone gives false.
    const CLWEntity* agent = link->pAgent;
    if (agent != nullptr && agent->LoadLifeState() == kLifeStarted &&
        agent->role != kRoleInterfaceAgent) {
      found = true;
      // Leaves the loop instead of returning, so that the notify lock is released below.
      break;
    }
  }
  if (locked) ReleaseNotifyLock();
  return found;
}

int CLWDataSet::CollectSubscriberAgents(AgentPointerArray* agents) {
  const int32_t state = LoadLifeState();
  if (state == kLifeEmpty) return 0;
  if (agents == nullptr) return -1;
  // Links subscribe and leave on their agents' threads while this walks the list.
  const bool locked = state == kLifeStarted && TakeNotifyLock();
  int result = 1;
  for (CLWInterOb* link : vSubscribers) {
    // Skips the owner's own links. Agents are appended to what the array already holds, and an
    // agent with two links appears twice.
    if (link == nullptr || link->LoadLifeState() == kLifeEmpty || link->pAgent == pOwner) continue;
    try {
      if (agents->PushBack(link->pAgent) != 1) result = -1;
    } catch (const std::bad_alloc&) {
      result = -1;
    }
    // Stops at the first failure; the agents added until then remain in the caller's array.
    if (result != 1) break;
  }
  if (locked) ReleaseNotifyLock();
  return result;
}

int CLWDataSet::GetHolderCount(uint32_t timeout, int32_t* count) {
  if (count == nullptr) return -2;
  *count = 0;
  // The count is already 0 here, so a refused call leaves a defined value behind.
  if (LoadLifeState() == kLifeEmpty) return -2;
  return lock.GetHolderCount(timeout, count);
}

}  // namespace LWRunTimeEnvironement
