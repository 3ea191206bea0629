#pragma once
// The data set: a named blackboard owned by one agent, its content divided into numbered
// channels, through which agents exchange state. CLWDataSet is the base of every data-set class;
// the derived classes add channel storage and answer ReadChannel and WriteChannel.
//
// A writer locks the data set exclusively, writes channels and releases it with
// UnlockAndNotify, which offers the change to every subscription link (subscription_link.h).
// Each link that accepts it takes a share of the lock on behalf of its agent, so the data set
// goes from the writer's hold straight to one shared hold per notified reader, and no writer gets
// it back before all of them have read and released.
//
// Lock order: data-set registry lock, then `lock`, then the notify lock (the entity lock), then
// each subscriber link's entity lock, then the subscriber agent's queue lock.
#include <atomic>
#include <cstdint>

#include "core/agents/entity.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/rw_lock.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWInterOb;

// Channel numbers, one numbering shared by every data-set class.
using LWDataSetChannel = uint32_t;

// A channel whose payload is always one record type: Read for what a read fills, Write for what
// a write takes (the same type unless the channel says otherwise). Read and written through the
// typed overloads of ReadLocked and WriteLocked (and of the link's Read and Write), a buffer of
// another type does not compile; the results are the untyped calls'. It stands for its number
// wherever a number is wanted (the classes' channel switches, the registry's read helpers).
template <typename Read, typename Write = Read>
struct SLWTypedChannel {
  LWDataSetChannel number;
  constexpr operator LWDataSetChannel() const { return number; }
};
// A content-cache entry, written without the data-set lock (WriteCacheChannel).
inline constexpr LWDataSetChannel kChannelContentCacheEntry = 154;

// Change codes offered to subscribers on release; a link hears a change when the code shares a
// bit with its mask. Writes arrive as 3 or 12, shared releases as 1 or 4.
inline constexpr uint32_t kChangeOtherReleased = 1;
inline constexpr uint32_t kChangeOtherWrote = 2;
inline constexpr uint32_t kChangeOwnerReleased = 4;
inline constexpr uint32_t kChangeOwnerWrote = 8;
inline constexpr uint32_t kChangeCodeOtherWrite = kChangeOtherReleased | kChangeOtherWrote;
inline constexpr uint32_t kChangeCodeOwnerWrite = kChangeOwnerReleased | kChangeOwnerWrote;

// Error numbers of the subscriber list.
inline constexpr int kErrDataSetEmpty = 11;      // the data set is neither created nor started
inline constexpr int kErrNotifyLockFailed = 68;  // the notify lock could not be taken

// Create parameters of a data set; owners fill them with CLWAgent::InitDataSetParam.
class CLWDataSetCreateParam : public CLWParam {
 public:
  CLWAgent* pOwner = nullptr;
  int32_t bOwnerOnlyWrite = 0;  // only the owner may write

  CLWDataSetCreateParam() { paramKind = kEntityKindDataSet; }
  // Full reset: the two added fields and the CLWParam defaults.
  int Reset() override { return Reset(true); }
  // Clears the added fields; with fullReset also restores the CLWParam defaults. 1.
  int Reset(bool fullReset);
  // Id set, halt-event flag set, core object and owner given.
  int IsValid() override;
};

using SubscriberArray =
    lw::SLWArray<CLWInterOb*, lw::WithGrowStep<lw::ZeroFilledValues<CLWInterOb*>, 5>>;
using AgentPointerArray = lw::SLWArray<CLWAgent*, lw::ZeroFilledValues<CLWAgent*>>;

class CLWDataSet : public CLWEntity {
 public:
  // Guards the channel contents and pWriter; its extra wait handle is the halt event, so a data
  // set that is not started cannot be locked (-1 at once).
  lw::SLWRWLock lock;
  CLWAgent* pOwner = nullptr;
  int32_t bOwnerOnlyWrite = 0;
  // The agent holding `lock` exclusively, null while nobody writes. Readers look at it without
  // holding the lock's mutex, hence atomic.
  std::atomic<CLWAgent*> pWriter{nullptr};
  // Guarded by the notify lock (entityLock), as is vSubscribers.
  int32_t qArmedSubscribers = 0;
  SubscriberArray vSubscribers;

  CLWDataSet() = default;
  ~CLWDataSet() override;

  // Back to empty: life state 0, OnRelease, lock closed, subscriber list freed, owner, rule,
  // writer and armed count cleared, then CLWEntity::Release. The lowest result, 1 at best.
  int Release() override;
  // CLWEntity::Create, then: kind other than 1 → error 3, released, -1; invalid → error 13, -1
  // (left empty, nothing released); lock creation → error 25, released, -1; owner and rule
  // taken; OnCreate (an exception: error 113) other than 1 → released, -1. 1: life state 1.
  int Create(CLWParam* param) override;
  // CLWEntity::Start (its refusal unchanged), writer cleared, OnStart (-1, error 113 when it
  // threw), every hold still on the lock given back, life state 2. 1.
  int Start(int* error) override;
  // From the started state only: life state 1; takes the lock exclusively with the time-out and
  // keeps it; OnHalt; drops every subscriber link (message 57 to its agent); signals the halt
  // event; clears the writer. The lowest of the lock, hook and entity results.
  int Halt(uint32_t timeout) override;

  // Channel access of the derived class: 1 done, 0 refused, -1 a channel the class does not
  // carry, a missing buffer or exhausted memory. The base carries no channel. A write without
  // source resets the channel to its default.
  virtual int ReadChannel(LWDataSetChannel channel, void* destination, CLWAgent* reader);
  virtual int WriteChannel(LWDataSetChannel channel, const void* source, CLWAgent* writer);

  // A hold of `lock` for agent. -2 for an empty data set, a null agent or an exclusive hold asked
  // by a non-owner of an owner-only data set, or when the data set was released while waiting;
  // otherwise SLWRWLock::Lock's result. An exclusive hold makes agent the writer.
  int Lock(bool exclusive, CLWAgent* agent, uint32_t timeout);
  // WriteChannel under the write rules: a created data set is written freely (initial values);
  // a started one only by the agent holding it exclusively; an owner-only data set only by its
  // owner. Its result, 0 when refused, -1 when the channel call threw.
  int WriteLocked(CLWAgent* agent, LWDataSetChannel channel, const void* source);
  // ReadChannel under the read rules: a created data set is read freely; a started one only
  // while someone holds it and no other agent holds it exclusively. 0 when refused (also for a
  // missing destination), -1 when the channel call threw.
  int ReadLocked(CLWAgent* agent, LWDataSetChannel channel, void* destination);
  template <typename R, typename W>
  int ReadLocked(CLWAgent* agent, SLWTypedChannel<R, W> channel, R* destination) {
    return ReadLocked(agent, channel.number, static_cast<void*>(destination));
  }
  // The channel carries another type than the buffer's.
  template <typename R, typename W, typename U>
  int ReadLocked(CLWAgent* agent, SLWTypedChannel<R, W> channel, U* destination) = delete;
  template <typename R, typename W>
  int WriteLocked(CLWAgent* agent, SLWTypedChannel<R, W> channel, const W* source) {
    return WriteLocked(agent, channel.number, static_cast<const void*>(source));
  }
  template <typename R, typename W, typename U>
  int WriteLocked(CLWAgent* agent, SLWTypedChannel<R, W> channel, const U* source) = delete;
  // Writes the content-cache entry channel without taking `lock` (the class guards that storage
  // itself). 0 for an empty data set, a null agent, another agent writing a started data set, or
  // a non-owner of an owner-only data set; -1 when the channel call threw.
  int WriteCacheChannel(CLWAgent* agent, const void* source);
  // Releases agent's hold; with notify, offers the change code to every subscriber link but
  // skip and hands the data set to those that accepted (AddShares). -2 for an empty data set, a
  // null agent, a lock not held, or another agent holding it exclusively; else the unlock result.
  static int UnlockAndNotify(CLWAgent* agent, CLWDataSet* dataSet, CLWInterOb* skip, bool notify);

  // Appends a link under the notify lock, counting it as armed when it waits to be armed. -1
  // with error 5 for a null link or one of another data set, -1 with 68 when the notify lock
  // fails, 0 with 11 for an empty data set; 1.
  int AddSubscriber(CLWInterOb* link, int* error);
  // 0 for an empty data set; -1 for a null link, a link still holding access, a notify lock
  // failure or a link not listed; 1 when removed.
  int RemoveSubscriber(CLWInterOb* link);
  // Offers the tick to every subscriber when some wait to be armed. 0 empty, -1 notify lock
  // failed, 1.
  int ArmSubscribers(uint32_t tick);
  // True when a created or started subscriber link belongs to a started scheduler or process
  // agent.
  bool HasActiveSubscriber();
  // Appends the agent of every created or started subscriber link except the owner's (duplicates
  // kept). -1 when an append fails, 0 when empty, 1.
  int CollectSubscriberAgents(AgentPointerArray* agents);
  // Number of holds of `lock`, waiting up to timeout for its mutex. 1, 0 time-out, -2 failure or
  // an empty data set (count 0).
  int GetHolderCount(uint32_t timeout, int32_t* count);

 protected:
  // UnlockAndNotify without notification: nobody is offered anything, so the notify lock is not
  // needed. writer: the exclusive holder releasing, or null for a shared hold.
  int ReleaseWithoutNotify(CLWAgent* writer);
  // Unlocked helpers that assume the notify lock is held or the data set is not yet shared.
  bool TakeNotifyLock();
  void ReleaseNotifyLock();
  void ClearSubscribers();
};

}  // namespace LWRunTimeEnvironement
