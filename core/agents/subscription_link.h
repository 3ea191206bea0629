#pragma once
// The subscription link: ties one agent to one data set. It carries the agent's access (none,
// read, read-write) and its subscription: which changes it wants to hear of, from which tick on,
// and whether the agent's cycle waits for them. A link that accepts a change takes read access
// for its agent and posts AM_DATASET_CHANGED with itself as parameter; the agent reads through
// the link and gives the access back (Unlock, or EndCycle at the end of its cycle).
//
// The entity's activity field is the access state. Notify runs on the writer's thread under the
// data set's lock and notify lock; everything else on the subscribing agent's thread. The link's
// entity lock serialises them and is never held while the data-set lock is waited for.
#include <atomic>
#include <cstdint>

#include "core/agents/data_set.h"
#include "core/agents/entity.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// What changes a link hears of and from when.
struct SLWNotifyParam {
  uint32_t fMask = 0;        // change codes (data_set.h) the link hears
  uint32_t fFlags = 0;       // bit 0: wait to be armed by the producer's timed link
  uint32_t tmThreshold = 0;  // tick before which nothing is accepted; all ones: disarmed
  uint32_t reserved = 0;     // 0 or 1, kept
};
static_assert(sizeof(SLWNotifyParam) == 16);

inline constexpr uint32_t kNotifyWaitToBeArmed = 0x1;
inline constexpr uint32_t kThresholdDisarmed = 0xFFFFFFFFu;

// Link kinds.
inline constexpr int32_t kLinkPlain = 0;    // notifications handled one by one
inline constexpr int32_t kLinkTrigger = 1;  // the agent's cycle waits for every trigger link
inline constexpr int32_t kLinkTimed = 2;    // the agent's own data set, armed at cycle end

// Access states (the entity's activity field).
inline constexpr int32_t kAccessNone = 0;
inline constexpr int32_t kAccessHeld = 1;
inline constexpr int32_t kAccessIdle = 2;

// Access modes.
inline constexpr int32_t kModeNone = 0;
inline constexpr int32_t kModeRead = 1;
inline constexpr int32_t kModeReadWrite = 3;

class CLWInterObCreateParam : public CLWParam {
 public:
  CLWAgent* pAgent = nullptr;
  CLWDataSet* pDataSet = nullptr;
  SLWNotifyParam notify;
  int32_t tKind = kLinkPlain;

  CLWInterObCreateParam() {
    paramKind = kEntityKindLink;
    bHaltEvent = 0;
  }
  int Reset() override { return Reset(true); }
  // Clears agent, data set, notification record, kind and the halt-event flag; with fullReset
  // also the CLWParam defaults (which set the halt-event flag again). 1.
  int Reset(bool fullReset);
  // Id set, halt-event flag 0, entity-lock flag set, kind 0..2, core object, agent and data set.
  int IsValid() override;
};

class CLWInterOb : public CLWEntity {
 public:
  CLWAgent* pAgent = nullptr;
  CLWAgent* pDataSetOwner = nullptr;
  CLWDataSet* pDataSet = nullptr;
  SLWNotifyParam notify;
  int32_t tAccessMode = kModeNone;
  int32_t tKind = kLinkPlain;
  int32_t tKindAtNotify = 0;
  int32_t bNotifyOnUnlock = 1;  // release with the notify flag
  int32_t bNotified = 0;        // the current access was granted by a notification
  int32_t bKeep = 0;            // keep a notified access over the end of the next cycle
  int32_t bRenotify = 0;        // a notification arrived while kept: post again at cycle end
  int32_t bRearmPending = 0;    // set the threshold from flag bit 0 at ApplyPendingSettings
  int32_t tKindPending = -1;    // the kind the link takes at ApplyPendingSettings; -1 none
  // A change the link would have accepted came while its agent was taking or holding an access
  // of its own: once that access is given back the change is delivered after all.
  int32_t bMissed = 0;
  // Whether the notified access was there when the current cycle began: 1 yes, 0 no, -1 the
  // cycle's start was not marked (EndCycle then gives back whatever notified access it finds).
  int32_t bCycleAccess = -1;
  // Set while a halting data set drops the link: until it is clear again the data set still
  // uses the link, which its agent may then neither halt nor delete.
  std::atomic<int32_t> dropping{0};

  CLWInterOb() = default;
  // Waits until a data set that is dropping the link has let go of it.
  ~CLWInterOb() override;
  // Returns once no halting data set uses the link any more.
  void AwaitDrop() const;

  // --- life -------------------------------------------------------------------------------
  // CLWEntity::Create; another kind: error 3, invalid: error 13 (both release and return -1).
  // Copies agent, data set, notification record and kind, and the data set's owner when it is
  // live.
  int Create(CLWParam* param) override;
  // CLWEntity::Start; error 10 and -1 without a live agent, 11 without a live data set; sets the
  // threshold from flag bit 0.
  int Start(int* error) override;
  // Life state 1, flags cleared.
  int Halt(uint32_t timeout) override;

  // Posts a change notification. 0 when the entity lock fails or the link is not started;
  // accepts (1) when the code shares a bit with the mask, the link is idle and the tick is not
  // below the threshold: the link then holds read access and AM_DATASET_CHANGED goes to pAgent.
  virtual int Notify(uint32_t changeCode, uint32_t tick);

  // --- access -----------------------------------------------------------------------------
  // Mode bit 0 read, bit 1 write. -2 when not started, no mode bit, or access already held;
  // otherwise the data-set lock result (the link returns to idle when it is not 1).
  int Lock(int32_t mode, uint32_t timeout);
  // Write access, converting a notified read access first (*converted = 1; the caller drops the
  // queued notification). -2 when not started or already writing.
  int LockForWrite(int32_t* converted, uint32_t timeout);
  // Gives the access back through CLWDataSet::UnlockAndNotify (skipping this link). -2 without
  // access.
  int Unlock();
  // The next Unlock wakes no subscriber. 1, 0 when not started or without access.
  int DiscardNotify();
  // Channel access while the link holds access with the mode bit; 0 otherwise.
  int Read(LWDataSetChannel channel, void* destination);
  int Write(LWDataSetChannel channel, const void* source);
  // A typed channel takes only a buffer of its type (see SLWTypedChannel).
  template <typename R, typename W>
  int Read(SLWTypedChannel<R, W> channel, R* destination) {
    return Read(channel.number, static_cast<void*>(destination));
  }
  template <typename R, typename W, typename U>
  int Read(SLWTypedChannel<R, W> channel, U* destination) = delete;
  template <typename R, typename W>
  int Write(SLWTypedChannel<R, W> channel, const W* source) {
    return Write(channel.number, static_cast<const void*>(source));
  }
  template <typename R, typename W, typename U>
  int Write(SLWTypedChannel<R, W> channel, const U* source) = delete;

  // --- cycle support ----------------------------------------------------------------------
  int Activate();
  int Deactivate(int32_t* wasHeld);
  int CheckNotified(int32_t* isTrigger);
  bool IsReadyForCycle();
  int RequestRenotify();
  // At a cycle's start: remembers whether the link holds a notified access, the one EndCycle
  // gives back (a notification that arrives during the cycle is left for the next one).
  void MarkCycleAccess();
  int EndCycle(int32_t keep);
  int ApplyPendingSettings();
  int RequestRearm();
  // A trigger access that a notification gave and no cycle took yet posted again: its agent
  // stopped running on ticks, so no tick's cycle will give it back. 1 posted, 0 nothing held.
  int RepostHeldTrigger();
  // Asks that the link become of that kind (plain or trigger) at ApplyPendingSettings, which
  // the loop runs at the end of a cycle. 0 for another kind or a link not created; 1.
  int RequestKind(int32_t kind);
  int Rearm();
  bool ArmFromTimer(uint32_t tick);
  // Called by a halting data set: back to created, data set forgotten, AM_DATASET_CLOSED to the
  // agent when the link was started.
  void DropByDataSet();

  // --- queries ----------------------------------------------------------------------------
  bool IsLocked();
  bool IsNotified();
  bool IsTrigger();
  bool IsTimed() const { return tKind == kLinkTimed; }
  bool WantsArming() const { return (notify.fFlags & kNotifyWaitToBeArmed) != 0; }
  // Read under the entity lock: a halting data set drops its links on its own thread.
  bool IsLinkOf(const CLWDataSet* dataSet);
  // The data set and its owner, null unless the link is created or started.
  CLWDataSet* GetDataSet() const;
  CLWAgent* GetAgent() const;
  int32_t GetDataSetId() const;
  // pDataSetOwner read under the entity lock: a halting data set clears it on its own thread.
  CLWAgent* LockedDataSetOwner();

 protected:
  bool TakeEntityLock() { return entityLock.Wait(lw::kInfiniteTimeout) == 1; }
  void ReleaseEntityLock() { entityLock.Set(); }
  uint32_t ThresholdFromFlags() const { return WantsArming() ? kThresholdDisarmed : 0u; }
  // A missed change delivered as a notification: a shared hold taken without waiting (when a
  // writer holds the data set, its own release notifies the link) and AM_DATASET_CHANGED posted.
  void DeliverMissed();
  // An access that was not had: the link idle again (and a missed change delivered).
  void ReturnToIdle();
  // Posts AM_DATASET_CHANGED with this link to the agent; the post's result.
  int PostChanged();
};

// The one link class that agents create (through SLWAgentLinks::Connect).
class CLWIO_Subscribe : public CLWInterOb {
 public:
  ~CLWIO_Subscribe() override;
  // CLWInterOb::Create, then life state 1.
  int Create(CLWParam* param) override;
  // CLWInterOb::Start, then joins the data set's subscribers (its error numbers), access state
  // held without mode (blocked until Activate), life state 2.
  int Start(int* error) override;
  // Deactivates, leaves the subscribers, life state 1, access none. 1.
  int Halt(uint32_t timeout) override;
  // Life state 0, every added field back to its initial value, CLWEntity::Release.
  int Release() override;
};

// Reads a channel through a link, locking it for the read only when it holds no access yet (a
// notified access stays held). -1 for a missing destination, a link not started or no access.
int ReadThroughLink(CLWInterOb* link, LWDataSetChannel channel, void* destination);

}  // namespace LWRunTimeEnvironement
