/*
 * Links an agent to a data set, tells it of changes and holds its access. Create, Start and
 * Activate bring a link into use; it is idle, locked (held with a mode) or blocked (held without
 * one). The data set calls Notify, which turns an idle link into a notified read access and posts
 * to the agent; changes that come at a bad moment are kept in bMissed and delivered later. Fields
 * change under the entity lock, which is released before the data set is locked or unlocked.
 * EndCycle returns or keeps a trigger's access, and DropByDataSet cuts the link from the other
 * side.
 */
#include "core/agents/subscription_link.h"

#include <cstring>
#include <thread>

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"

namespace LWRunTimeEnvironement {

namespace {

bool IsLive(const CLWEntity* entity) {
  return entity != nullptr && entity->LoadLifeState() != kLifeEmpty;
}

}  // namespace

// --- create parameter ----------------------------------------------------------------------------

int CLWInterObCreateParam::Reset(bool fullReset) {
  pAgent = nullptr;
  pDataSet = nullptr;
  notify = SLWNotifyParam{};
  tKind = kLinkPlain;
  bHaltEvent = 0;
  if (fullReset) CLWParam::Reset();
  return 1;
}

// The entity lock is demanded because nearly every method here starts with TakeEntityLock and
// gives up when it fails.
int CLWInterObCreateParam::IsValid() {
  return entityId != -1 && bHaltEvent == 0 && bEntityLock != 0 && tKind >= kLinkPlain &&
                 tKind <= kLinkTimed && core != nullptr && pAgent != nullptr && pDataSet != nullptr
             ? 1
             : 0;
}

// --- life ----------------------------------------------------------------------------------------

int CLWInterOb::Create(CLWParam* param) {
  const int entity = CLWEntity::Create(param);
  if (entity != 1) return entity;
  // The static_cast below is unchecked, so the kind has to be proved first. CLWEntity::Create has
  // already succeeded at this point, hence the Release on both failure paths.
  if (param->paramKind != kEntityKindLink) {
    param->error = lw::kErrWrongParameterType;
    Release();
    return -1;
  }
  auto* linkParam = static_cast<CLWInterObCreateParam*>(param);
  if (!linkParam->IsValid()) {
    param->error = lw::kErrBadRequest;
    Release();
    return -1;
  }
  pAgent = linkParam->pAgent;
  pDataSet = linkParam->pDataSet;
  notify = linkParam->notify;
  tKind = linkParam->tKind;
  // The owner is remembered here so that GetAgent and LockedDataSetOwner can answer without going
  // through the data set.
  pDataSetOwner = IsLive(pDataSet) ? pDataSet->pOwner : nullptr;
  return 1;
}

int CLWInterOb::Start(int* error) {
  const int entity = CLWEntity::Start(error);
  if (entity != 1) return entity;
  if (!IsLive(pAgent)) {
    if (error != nullptr) *error = lw::kErrAgentNotStarted;
    return -1;
  }
  if (!IsLive(pDataSet)) {
    if (error != nullptr) *error = kErrDataSetEmpty;
    return -1;
  }
  notify.tmThreshold = ThresholdFromFlags();
  tKindAtNotify = 0;
  return 1;
}

int CLWInterOb::Halt(uint32_t) {
  if (LoadLifeState() == kLifeStarted) StoreLifeState(kLifeCreated);
  bKeep = 0;
  bRenotify = 0;
  bMissed = 0;
  bRearmPending = 0;
  tKindPending = -1;
  return 1;
}

CLWIO_Subscribe::~CLWIO_Subscribe() {
  // Takes a link that is still started out of the data set's list; the base destructor only waits
  // for a drop and would leave it there.
  if (LoadLifeState() == kLifeStarted) Halt(timeout);
}

int CLWIO_Subscribe::Create(CLWParam* param) {
  const int created = CLWInterOb::Create(param);
  if (created == 1) StoreLifeState(kLifeCreated);
  return created;
}

// Subscribes first and marks the link started last. In between, and until Activate, it is held
// without a mode, a state in which Notify does not accept a change.
int CLWIO_Subscribe::Start(int* error) {
  const int started = CLWInterOb::Start(error);
  if (started != 1) return started;
  if (pDataSet->AddSubscriber(this, error) != 1) return -1;
  tAccessMode = kModeNone;
  activity = kAccessHeld;  // blocked until Activate
  StoreLifeState(kLifeStarted);
  return 1;
}

int CLWIO_Subscribe::Halt(uint32_t) {
  int32_t held = 0;
  // Gives back a held access and blocks the link first, so no new notification is accepted while
  // it is being taken out of the list.
  Deactivate(&held);
  // The data set's halt may drop this link meanwhile; it does so under the link's entity lock.
  // Without the lock the link is still taken out: left in the list it would be reached after
  // the link is gone.
  const bool locked = TakeEntityLock();
  CLWDataSet* const dataSet = pDataSet;
  if (locked) ReleaseEntityLock();
  // Called without the entity lock, on the copy made above, because a drop running at the same
  // time needs that lock and sets pDataSet to null.
  if (dataSet != nullptr) dataSet->RemoveSubscriber(this);
  // Found without a data set, the link may be in the middle of its drop: it is this agent's
  // again only once the drop is done.
  AwaitDrop();
  if (TakeEntityLock()) {
    if (LoadLifeState() == kLifeStarted) StoreLifeState(kLifeCreated);
    activity = kAccessNone;
    tAccessMode = kModeNone;
    StampTime();
    bKeep = 0;
    bRenotify = 0;
    bMissed = 0;
    bRearmPending = 0;
    tKindPending = -1;
    ReleaseEntityLock();
  }
  return 1;
}

int CLWIO_Subscribe::Release() {
  // Emptied first: from here GetDataSet and GetAgent answer null whatever the fields still hold.
  StoreLifeState(kLifeEmpty);
  pAgent = nullptr;
  pDataSetOwner = nullptr;
  pDataSet = nullptr;
  notify = SLWNotifyParam{};
  tAccessMode = kModeNone;
  tKind = kLinkPlain;
  tKindAtNotify = 0;
  bNotifyOnUnlock = 1;
  bNotified = 0;
  bKeep = 0;
  bRenotify = 0;
  bMissed = 0;
  bRearmPending = 0;
  tKindPending = -1;
  return CLWEntity::Release() == 1 ? 1 : -1;
}

// --- notification --------------------------------------------------------------------------------

int CLWInterOb::PostChanged() {
  // The message carries the address of the link, so the link has to exist for as long as the agent
  // may still handle it.
  return CLWAgent::PostMessage(pAgent, AM_DATASET_CHANGED, reinterpret_cast<intptr_t>(this),
                               nullptr, timeout);
}

// Returns 1 when the link takes a read share of the data set, which the caller must then leave
// locked for it. A change counts if it shares a bit with fMask, so code 0x6 passes a mask of 0x2,
// and if its tick has reached the threshold. The lock is not tried again on failure: the change is
// then not heard.
int CLWInterOb::Notify(uint32_t changeCode, uint32_t tick) {
  if (!TakeEntityLock()) return 0;
  if (LoadLifeState() != kLifeStarted) {
    ReleaseEntityLock();
    return 0;
  }
  const bool accept =
      (changeCode & notify.fMask) != 0 && activity == kAccessIdle && tick >= notify.tmThreshold;
  if (accept) {
    activity = kAccessHeld;
    tAccessMode = kModeRead;
    // The agent did not ask for this access, so giving it back should not announce a change by
    // default.
    bNotifyOnUnlock = 0;
    bNotified = 1;
    tKindAtNotify = tKind;
    // A message that cannot be posted still counts: the share stays with the link until it is
    // unlocked, deactivated or halted.
    PostChanged();
  } else if ((changeCode & notify.fMask) != 0 && activity == kAccessHeld &&
             tAccessMode != kModeNone && bNotified == 0 && tick >= notify.tmThreshold) {
    // The agent holds or awaits an access it took itself. The change is remembered once, however
    // many follow, and delivered when that access ends.
    bMissed = 1;
  } else if ((changeCode & notify.fMask) != 0 && activity == kAccessHeld &&
             tAccessMode == kModeNone && pAgent != nullptr && pAgent->bActivating.load() != 0 &&
             tick >= ThresholdFromFlags()) {
    // Blocked while its agent activates: heard once the link is on (with the threshold it
    // takes then, so a link that waits to be armed is not woken by it).
    bMissed = 1;
  }
  ReleaseEntityLock();
  return accept ? 1 : 0;
}

// Turns a remembered change into a notified access. Unlike in Notify there is no share to take
// over, so it locks the data set itself, without waiting; if that fails, nothing is posted. On
// success the lock stays with the link until Unlock. Callers run it after releasing the entity
// lock, which it takes itself.
void CLWInterOb::DeliverMissed() {
  CLWDataSet* dataSet = pDataSet;
  if (dataSet == nullptr || pAgent == nullptr || dataSet->Lock(false, pAgent, 0) != 1) return;
  if (TakeEntityLock()) {
    if (LoadLifeState() == kLifeStarted && activity == kAccessIdle) {
      activity = kAccessHeld;
      tAccessMode = kModeRead;
      bNotifyOnUnlock = 0;
      bNotified = 1;
      tKindAtNotify = tKind;
      PostChanged();
      ReleaseEntityLock();
      return;
    }
    ReleaseEntityLock();
  }
  // The link was no longer idle, so the share just taken goes back, with no announcement.
  CLWDataSet::UnlockAndNotify(pAgent, dataSet, this, false);
}

// --- access --------------------------------------------------------------------------------------

void CLWInterOb::ReturnToIdle() {
  if (!TakeEntityLock()) return;
  bool missed = false;
  if (LoadLifeState() == kLifeStarted) {
    activity = kAccessIdle;
    tAccessMode = kModeNone;
    missed = bMissed != 0;
    bMissed = 0;
  }
  ReleaseEntityLock();
  if (missed) DeliverMissed();
}

int CLWInterOb::Lock(int32_t mode, uint32_t lockTimeout) {
  // Bit 2 asks for writing and wins over bit 1: modes 2 and 3 both give a read-write access, mode
  // 1 a read access.
  if ((mode & 3) == 0) return -2;
  if (!TakeEntityLock()) return -2;
  // A blocked link (inactive agent) may still be locked explicitly: that is how an agent fills
  // its data sets from its activation hook.
  if (LoadLifeState() != kLifeStarted || (activity == kAccessHeld && tAccessMode != kModeNone)) {
    ReleaseEntityLock();
    return -2;
  }
  const bool write = (mode & 2) != 0;
  // Marked as held before the data set is waited for, and the entity lock is let go: a change
  // during the wait is then noted as missed instead of being accepted on top of this access.
  activity = kAccessHeld;
  tAccessMode = write ? kModeReadWrite : kModeRead;
  bNotifyOnUnlock = 1;
  ReleaseEntityLock();
  const int locked = pDataSet->Lock(write, pAgent, lockTimeout);
  if (locked != 1) ReturnToIdle();
  return locked;
}

// Gets write access, also from a read access. That conversion is not atomic: the read share goes
// back first, so another agent may write in between, and data read earlier must be read again when
// *converted is 1. A link that already has write access gets -2.
int CLWInterOb::LockForWrite(int32_t* converted, uint32_t lockTimeout) {
  if (converted != nullptr) *converted = 0;
  if (!TakeEntityLock()) return -2;
  if (LoadLifeState() != kLifeStarted || tAccessMode == kModeReadWrite) {
    ReleaseEntityLock();
    return -2;
  }
  if (activity == kAccessHeld && tAccessMode == kModeRead) {
    const int32_t notifyFlag = bNotifyOnUnlock;
    // From here the access is the agent's own: a change that comes before the write lock is had
    // is kept as missed.
    bNotified = 0;
    bKeep = 0;
    bRenotify = 0;
    ReleaseEntityLock();
    const int released = CLWDataSet::UnlockAndNotify(pAgent, pDataSet, this, notifyFlag != 0);
    if (released != 1) return released;
    // Set as soon as the read share is gone, so it stays 1 even if the write lock then fails and
    // the link ends up idle.
    if (converted != nullptr) *converted = 1;
    if (!TakeEntityLock()) return -2;
  }
  activity = kAccessHeld;
  tAccessMode = kModeReadWrite;
  bNotifyOnUnlock = 1;
  // Copied under the entity lock, since DropByDataSet may null the field between the release and
  // the call.
  CLWDataSet* dataSet = pDataSet;
  ReleaseEntityLock();
  const int locked = dataSet != nullptr ? dataSet->Lock(true, pAgent, lockTimeout) : -2;
  if (locked != 1) ReturnToIdle();
  return locked;
}

int CLWInterOb::Unlock() {
  if (!TakeEntityLock()) {
    activity = kAccessIdle;
    tAccessMode = kModeNone;
    return -2;
  }
  if (activity != kAccessHeld || tAccessMode == kModeNone) {
    ReleaseEntityLock();
    return -2;
  }
  // The link becomes idle before the data set is released, so the flags needed afterwards are
  // copied first. A missed change has to wait until after the release, as its delivery takes a
  // lock of its own.
  activity = kAccessIdle;
  tAccessMode = kModeNone;
  bNotified = 0;
  const bool notifyFlag = bNotifyOnUnlock != 0;
  const bool missed = bMissed != 0;
  bMissed = 0;
  ReleaseEntityLock();
  const int unlocked = CLWDataSet::UnlockAndNotify(pAgent, pDataSet, this, notifyFlag);
  if (missed) DeliverMissed();
  return unlocked;
}

// Makes the coming unlock silent, for an access that changed nothing worth telling. It returns 0
// on a blocked or idle link.
int CLWInterOb::DiscardNotify() {
  if (!TakeEntityLock()) return 0;
  int result = 0;
  if (LoadLifeState() == kLifeStarted && activity == kAccessHeld && tAccessMode != kModeNone) {
    bNotifyOnUnlock = 0;
    result = 1;
  }
  ReleaseEntityLock();
  return result;
}

int CLWInterOb::Read(LWDataSetChannel channel, void* destination) {
  if (LoadLifeState() != kLifeStarted || activity != kAccessHeld ||
      (tAccessMode & kModeRead) == 0) {
    return 0;
  }
  return pDataSet->ReadLocked(pAgent, channel, destination);
}

int CLWInterOb::Write(LWDataSetChannel channel, const void* source) {
  if (LoadLifeState() != kLifeStarted || activity != kAccessHeld || (tAccessMode & 2) == 0)
    return 0;
  return pDataSet->WriteLocked(pAgent, channel, source);
}

int ReadThroughLink(CLWInterOb* link, LWDataSetChannel channel, void* destination) {
  if (destination == nullptr || link == nullptr || link->LoadLifeState() != kLifeStarted) return -1;
  // Given back only when this call took it: a notified access stays.
  SLWLinkHold hold;
  hold.Lock(link, kModeRead, link->timeout);
  // True for a lock just taken as well as for an access the link already had; the hold gives back
  // only the former when it goes out of scope, after the read.
  if (!link->IsLocked()) return -1;
  const int read = link->Read(channel, destination);
  return read;
}

// --- cycle support -------------------------------------------------------------------------------

int CLWInterOb::Activate() {
  if (!TakeEntityLock()) return -1;
  int result = 0;
  bool missed = false;
  if (LoadLifeState() == kLifeStarted && pAgent != nullptr &&
      pAgent->LoadLifeState() == kLifeStarted && pDataSet != nullptr &&
      pDataSet->LoadLifeState() == kLifeStarted) {
    if (!(activity == kAccessHeld && tAccessMode != kModeNone) && activity != kAccessIdle) {
      // Taken afresh at this moment, so changes with an older tick do not wake the agent. One
      // noted in bMissed during activation is delivered below.
      notify.tmThreshold = ThresholdFromFlags();
      tKindAtNotify = 0;
      activity = kAccessIdle;
      missed = bMissed != 0;
      bMissed = 0;
    }
    result = 1;
  }
  ReleaseEntityLock();
  if (missed) DeliverMissed();
  return result;
}

int CLWInterOb::Deactivate(int32_t* wasHeld) {
  if (wasHeld != nullptr) *wasHeld = 0;
  if (!TakeEntityLock()) return -1;
  const bool held = activity == kAccessHeld && tAccessMode != kModeNone;
  const bool notifyFlag = bNotifyOnUnlock != 0;
  // Blocked whether or not an access was held, and remembered changes are thrown away. Only a real
  // access is then given back to the data set.
  activity = kAccessHeld;
  tAccessMode = kModeNone;
  bNotified = 0;
  bKeep = 0;
  bRenotify = 0;
  bMissed = 0;
  ReleaseEntityLock();
  if (!held) return 1;
  if (wasHeld != nullptr) *wasHeld = 1;
  return CLWDataSet::UnlockAndNotify(pAgent, pDataSet, this, notifyFlag) == 1 ? 1 : -1;
}

int CLWInterOb::CheckNotified(int32_t* isTrigger) {
  if (!TakeEntityLock()) return 0;
  if (isTrigger != nullptr) *isTrigger = tKind == kLinkTrigger ? 1 : 0;
  const bool held = activity == kAccessHeld && tAccessMode != kModeNone;
  // A notification made while the link had another kind no longer counts: posted as a trigger and
  // since turned plain, it gives 0. The access is then given back, and so is one the agent took
  // without a notification.
  const bool valid = held && bNotified != 0 && tKindAtNotify == tKind;
  ReleaseEntityLock();
  if (valid) return 1;
  if (held) Unlock();
  return 0;
}

bool CLWInterOb::IsReadyForCycle() {
  // A link that cannot be examined counts as ready, so it does not hold up the cycle.
  if (!TakeEntityLock()) return true;
  const bool ready = tKind != kLinkTrigger || bNotified != 0 || bKeep != 0;
  ReleaseEntityLock();
  return ready;
}

int CLWInterOb::RequestRenotify() {
  if (!TakeEntityLock()) return 0;
  int result = 0;
  if (tKind == kLinkTrigger && bKeep != 0) {
    bRenotify = 1;
    result = 1;
  }
  ReleaseEntityLock();
  return result;
}

// Carries out what RequestRearm and RequestKind put off. EndCycle calls it, so threshold and kind
// do not change under a running cycle; -1 means that no kind is waiting.
int CLWInterOb::ApplyPendingSettings() {
  if (!TakeEntityLock()) return -1;
  if (bRearmPending != 0) {
    bRearmPending = 0;
    notify.tmThreshold = ThresholdFromFlags();
  }
  if (tKindPending >= 0) {
    tKind = tKindPending;
    tKindPending = -1;
  }
  ReleaseEntityLock();
  return 1;
}

int CLWInterOb::RequestKind(int32_t kind) {
  if (kind != kLinkPlain && kind != kLinkTrigger) return 0;
  if (LoadLifeState() == kLifeEmpty) return 0;
  if (!TakeEntityLock()) return 0;
  tKindPending = kind;
  ReleaseEntityLock();
  return 1;
}

void CLWInterOb::MarkCycleAccess() {
  if (!TakeEntityLock()) return;
  // Records whether the access was there when the cycle was marked. A notification arriving later
  // finds 0 here, and EndCycle leaves it for the next cycle.
  bCycleAccess = activity == kAccessHeld && tAccessMode != kModeNone && bNotified ? 1 : 0;
  ReleaseEntityLock();
}

// Closes a cycle for this link. The keep given last time decides about the present access; the new
// one is stored for the next call. With bKeep 0, EndCycle(1) still unlocks; the following call
// finds bKeep 1 and leaves the access in place, posting again if RequestRenotify was called. Plain
// links just have their keep flag cleared.
int CLWInterOb::EndCycle(int32_t keep) {
  if (LoadLifeState() != kLifeStarted) return 0;
  if (!TakeEntityLock()) return -1;
  const int32_t wasKept = bKeep;
  const int32_t wasRenotify = bRenotify;
  const int32_t cycleAccess = bCycleAccess;
  // Back to "not marked". The test below is for != 0, so a cycle that was never marked returns its
  // access too.
  bCycleAccess = -1;
  // The access a trigger notification gave this cycle goes back also when the cycle asked the
  // link to become a plain one.
  const bool wasTrigger = tKind == kLinkTrigger;
  bRenotify = 0;
  ReleaseEntityLock();
  ApplyPendingSettings();
  if (!TakeEntityLock()) return -1;
  if (!wasTrigger) {
    bKeep = 0;
    ReleaseEntityLock();
    return 1;
  }
  bKeep = keep;
  const bool notifiedAccess =
      activity == kAccessHeld && tAccessMode != kModeNone && bNotified && cycleAccess != 0;
  ReleaseEntityLock();
  if (!notifiedAccess) return 1;
  if (wasKept != 0) {
    if (wasRenotify == 0) return 1;
    return PostChanged() == 1 ? 1 : -1;
  }
  return Unlock() == 1 ? 1 : -1;
}

int CLWInterOb::RepostHeldTrigger() {
  if (!TakeEntityLock()) return 0;
  const bool held = LoadLifeState() == kLifeStarted && tKind == kLinkTrigger &&
                    activity == kAccessHeld && tAccessMode != kModeNone && bNotified != 0;
  ReleaseEntityLock();
  return held && PostChanged() == 1 ? 1 : 0;
}

int CLWInterOb::RequestRearm() {
  if (LoadLifeState() == kLifeEmpty) return 0;
  if (!TakeEntityLock()) return 0;
  bRearmPending = 1;
  ReleaseEntityLock();
  return 1;
}

int CLWInterOb::Rearm() {
  if (LoadLifeState() == kLifeEmpty) return 0;
  if (!TakeEntityLock()) return -1;
  notify.tmThreshold = ThresholdFromFlags();
  ReleaseEntityLock();
  return 1;
}

bool CLWInterOb::ArmFromTimer(uint32_t tick) {
  if (!TakeEntityLock()) return false;
  const bool armable = tKind == kLinkTrigger && WantsArming();
  // Sets the tick only on a disarmed link; one that is armed keeps its earlier threshold but still
  // returns true.
  if (armable && notify.tmThreshold == kThresholdDisarmed) notify.tmThreshold = tick;
  ReleaseEntityLock();
  return armable;
}

CLWAgent* CLWInterOb::LockedDataSetOwner() {
  if (!TakeEntityLock()) return pDataSetOwner;
  CLWAgent* owner = pDataSetOwner;
  ReleaseEntityLock();
  return owner;
}

bool CLWInterOb::IsLinkOf(const CLWDataSet* dataSet) {
  if (dataSet == nullptr) return false;
  if (!TakeEntityLock()) return pDataSet == dataSet;
  const bool linked = pDataSet == dataSet;
  ReleaseEntityLock();
  return linked;
}

CLWInterOb::~CLWInterOb() {
  // DropByDataSet may still be writing to the fields on another thread; the memory must not go
  // before it has finished.
  AwaitDrop();
}

void CLWInterOb::AwaitDrop() const {
  // A drop is short (a few fields and one post): waiting for it by yielding costs nothing.
  while (dropping.load(std::memory_order_acquire) != 0) std::this_thread::yield();
}

void CLWInterOb::DropByDataSet() {
  // Marked before anything is touched, cleared as the very last touch: the hand-over back to
  // the agent, which waits for it before it takes the link down.
  dropping.store(1, std::memory_order_release);
  const bool started = LoadLifeState() == kLifeStarted;
  const bool locked = started && TakeEntityLock();
  if (started) StoreLifeState(kLifeCreated);
  activity = kAccessNone;
  tAccessMode = kModeNone;
  bNotified = 0;
  bKeep = 0;
  bRenotify = 0;
  bMissed = 0;
  pDataSet = nullptr;
  pDataSetOwner = nullptr;
  StampTime();
  // Only a started link tells its agent. The message carries the entity id, not the address that
  // PostChanged sends.
  if (started) {
    CLWAgent::PostMessage(pAgent, AM_DATASET_CLOSED, static_cast<intptr_t>(entityId), nullptr,
                          timeout);
  }
  if (locked) ReleaseEntityLock();
  dropping.store(0, std::memory_order_release);
}

// --- queries -------------------------------------------------------------------------------------

bool CLWInterOb::IsLocked() {
  // A blocked link is held without a mode and counts as not locked; so does one whose entity lock
  // cannot be had.
  if (!TakeEntityLock()) return false;
  const bool locked =
      LoadLifeState() == kLifeStarted && activity == kAccessHeld && tAccessMode != kModeNone;
  ReleaseEntityLock();
  return locked;
}

bool CLWInterOb::IsNotified() {
  if (!TakeEntityLock()) return false;
  const bool notified = activity == kAccessHeld && tAccessMode != kModeNone && bNotified != 0;
  ReleaseEntityLock();
  return notified;
}

bool CLWInterOb::IsTrigger() {
  if (!TakeEntityLock()) return false;
  const bool trigger = tKind == kLinkTrigger;
  ReleaseEntityLock();
  return trigger;
}

CLWDataSet* CLWInterOb::GetDataSet() const {
  return LoadLifeState() != kLifeEmpty ? pDataSet : nullptr;
}

CLWAgent* CLWInterOb::GetAgent() const {
  // Gives the owner of the data set, not the agent the link belongs to; that one is pAgent.
  return LoadLifeState() != kLifeEmpty ? pDataSetOwner : nullptr;
}

int32_t CLWInterOb::GetDataSetId() const {
  return pDataSet != nullptr ? pDataSet->entityId : -1;
}

}  // namespace LWRunTimeEnvironement
