#pragma once
// The event primitives every blocking point of the core goes through: a plain event (used as
// entity lock and halt event), a waitable lock that also wakes for the close event and an
// owner's halt event (queue lock and wake-up event of an agent), and the completion object that
// makes a posted agent message synchronous.
//
// Results are status values (core/runtime/base/error_numbers.h): 1 done, 0 time-out (or already
// initialised), -1 released by the close event or the owner's extra handle (or no event, for a
// completion), -2 failure or not initialised. Nothing here sets an error number. Time-outs are
// milliseconds, 0xFFFFFFFF infinite. None of the primitives is re-entrant.
#include <atomic>
#include <cstdint>

#include "core/runtime/base/error_numbers.h"
#include "platform/os/types.h"

namespace lw {

// Maps the result of a wait on a list of count handles to a status value: 1 for the handle at
// ownIndex, -1 for any other handle of the list, 0 on time-out, -2 on failure.
int StatusOfWaitResult(uint32_t waitResult, int32_t count, int32_t ownIndex);

// Waits for any handle of a wait list. 1 when the handle at ownIndex was signalled, -1 when an
// earlier or later handle of the list was (the close event or an owner's halt event), 0 on
// time-out, -2 on failure. With several signalled at once the lowest index wins.
int WaitForWaitList(const lwos::HANDLE* list, int32_t count, int32_t ownIndex, uint32_t timeout);

// As WaitForWaitList, but also wakes for the calling thread's window messages, which are all
// removed, translated and dispatched before the wait starts again with the full time-out.
int WaitForWaitListPumping(const lwos::HANDLE* list, int32_t count, int32_t ownIndex,
                           uint32_t timeout);

// Removes, translates and dispatches every message queued for the calling thread.
void DispatchPendingMessages();

// Fills list with the extra handle (when given), the close event (when it exists) and own, in
// this order. The first two are new references, so that the list stays valid whatever their
// owners do; ReleaseWaitListReferences drops them. Returns false (list untouched) when a
// reference cannot be taken.
bool BuildWaitList(lwos::HANDLE extra, lwos::HANDLE own, lwos::HANDLE* list, int32_t* count,
                   int32_t* ownIndex);
// Drops the references that BuildWaitList took (every entry before ownIndex); true when all closed.
bool ReleaseWaitListReferences(const lwos::HANDLE* list, int32_t ownIndex);

// An event without the close event. A manual-reset event stays in state 1; an auto-reset event
// is used as a mutex: a wait takes it (state 2) and Set releases it (state 1).
struct SLWEvent {
  std::atomic<int32_t> state{0};  // 0 not initialised, 1 free, 2 taken
  lwos::HANDLE event = nullptr;
  int32_t autoReset = 1;

  SLWEvent() = default;
  SLWEvent(const SLWEvent&) = delete;
  SLWEvent& operator=(const SLWEvent&) = delete;
  ~SLWEvent() { Close(); }

  // Creates the event signalled. 1, 0 when already initialised, -1 when it cannot be created.
  int Init(bool manualReset);
  // 1 signalled (an auto-reset event is then taken), 0 time-out, -2 failure or not initialised.
  int Wait(uint32_t timeout);
  // 1, -2 when not initialised or the event cannot be signalled.
  int Set();
  // 1, 0 when not initialised.
  int Reset();
  // Closes the handle and returns to {0, null, 1}. 1, -1 when the handle did not close.
  int Close();
};

// A waitable lock (auto reset, created signalled) whose waits end early, with -1, when the close
// event or the owner's extra handle is signalled; they come first in the wait list and so win
// over the own event signalled at the same time.
struct SLWWaitEvent {
  std::atomic<int32_t> state{0};  // 0 not initialised, 1 free, 2 taken
  lwos::HANDLE event = nullptr;
  lwos::HANDLE waitList[3] = {};  // extra handle, close event, own event (those that exist)
  int32_t handleCount = 0;
  int32_t ownIndex = -1;
  int32_t messageIndex = -1;  // what a pumping wait would see for arrived window messages

  SLWWaitEvent() = default;
  SLWWaitEvent(const SLWWaitEvent&) = delete;
  SLWWaitEvent& operator=(const SLWWaitEvent&) = delete;
  ~SLWWaitEvent() { Close(); }

  // extra: the owner's halt event or null. 1, 0 when already initialised, -1 when the event
  // cannot be created.
  int Init(lwos::HANDLE extra);
  // 1 taken (state 2), 0 time-out, -1 close event or extra handle, -2 failure or not initialised.
  int Wait(uint32_t timeout);
  // As Wait, dispatching the calling thread's window messages meanwhile; each batch of messages
  // starts the wait again with the full time-out.
  int WaitPumping(uint32_t timeout);
  // Frees the lock (state 1) and signals the event. 1, -2 when not initialised.
  int Set();
  bool IsTaken() const { return state.load(std::memory_order_relaxed) == 2; }
  bool IsValid() const {
    int32_t s = state.load(std::memory_order_relaxed);
    return s == 1 || s == 2;
  }
  // Closes the own event and clears the object. 1, -1 when a handle did not close.
  int Close();
};

// The completion object of a synchronous agent message: the poster waits on it, the receiver
// stores its result and signals it.
struct SLWCompletion {
  lwos::HANDLE event = nullptr;         // manual reset, created non-signalled
  void* tag = nullptr;                  // the creator's context, as a rule the sending agent
  void* payload = nullptr;              // the request record that travels with the message
  uint32_t payloadSize = 0;             // its bytes, where the sender knows them
  uint32_t timeout = kInfiniteTimeout;  // how long the poster waits
  int32_t result = 0;                   // stored by the receiver

  SLWCompletion() = default;
  SLWCompletion(const SLWCompletion&) = delete;
  SLWCompletion& operator=(const SLWCompletion&) = delete;
  ~SLWCompletion() { Close(); }

  // Sets the tag, clears the rest and creates a new event. 1, or -1 (every field cleared) when
  // the event cannot be created.
  int Create(void* creatorTag);
  // Clears every field and creates the event. 1, or -1 (fields cleared).
  int Init();
  // Creates the event if there is none. 1, or -1 (fields cleared).
  int EnsureEvent();
  // Makes the completion ready for the next message: event reset, result 0. 1, -1 without event.
  int Reset();
  // Stores the result and signals the event. 1, or -1 (result -1) without event.
  int Signal(int32_t value);
  // Waits with the completion's own time-out. 1 signalled, 0 time-out, -2 failure, -1 no event.
  int Wait();
  // As Wait, dispatching the calling thread's window messages meanwhile.
  int WaitPumping();
  // Closes the event and clears every field. 1, -1 when the handle did not close.
  int Close();

 private:
  void Clear();
};

}  // namespace lw
