#include "core/runtime/rw_lock.h"

#include "core/runtime/error_numbers.h"
#include "core/runtime/events.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {

bool SLWRWLock::TakeMutex(uint32_t timeout) const {
  return lwos::WaitForSingleObject(mutex, timeout) == lwos::WAIT_OBJECT_0;
}

void SLWRWLock::ReleaseMutex() const {
  lwos::SetEvent(mutex);
}

int SLWRWLock::Init(lwos::HANDLE extra) {
  if (state.load(std::memory_order_relaxed) != 0) return kStatusTimeout;
  lwos::HANDLE newMutex = lwos::CreateEvent(/*manualReset=*/false, /*initialState=*/true);
  if (newMutex == nullptr) return kStatusReleased;
  lwos::HANDLE newGate = lwos::CreateEvent(/*manualReset=*/false, /*initialState=*/true);
  lwos::HANDLE newNoHolders =
      newGate ? lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/true) : nullptr;
  int32_t count = 0;
  int32_t index = -1;
  lwos::HANDLE entryList[3] = {};
  if (newNoHolders == nullptr || !BuildWaitList(extra, newGate, entryList, &count, &index)) {
    if (newNoHolders != nullptr) lwos::CloseHandle(newNoHolders);
    if (newGate != nullptr) lwos::CloseHandle(newGate);
    lwos::CloseHandle(newMutex);
    return kStatusReleased;
  }
  mutex = newMutex;
  entryGate = newGate;
  noHolders = newNoHolders;
  // Both lists share the references to the extra handle and the close event.
  for (int32_t i = 0; i < 3; ++i) {
    entryWaitList[i] = entryList[i];
    drainWaitList[i] = entryList[i];
  }
  drainWaitList[index] = newNoHolders;
  handleCount = count;
  ownIndex = index;
  holderCount = 0;
  exclusive = 0;
  pendingShares = 0;
  state.store(1, std::memory_order_relaxed);
  return kStatusDone;
}

int SLWRWLock::Lock(bool exclusiveHold, uint32_t timeout) {
  if (!IsInitialised()) return kStatusFailed;
  int gate = WaitForWaitList(entryWaitList, handleCount, ownIndex, timeout);
  if (gate != kStatusDone) return gate;
  // Past the gate, which is now closed behind us.
  if (!TakeMutex(lwos::INFINITE)) {
    lwos::SetEvent(entryGate);
    return kStatusFailed;
  }
  if (exclusiveHold) {
    if (holderCount > 0) {
      // Keep the gate closed while the present holders drain.
      ReleaseMutex();
      int drained = WaitNoHolders(timeout);
      if (!TakeMutex(lwos::INFINITE)) {
        lwos::SetEvent(entryGate);
        return kStatusFailed;
      }
      if (drained != kStatusDone) {
        lwos::SetEvent(entryGate);
        ReleaseMutex();
        return drained;
      }
    }
    if (holderCount == 0) {
      exclusive = 1;
      lwos::ResetEvent(noHolders);
      state.store(2, std::memory_order_relaxed);
    }
    ++holderCount;
    ReleaseMutex();  // the gate stays closed until the writer unlocks
    return kStatusDone;
  }
  if (holderCount == 0) {
    exclusive = 0;
    lwos::ResetEvent(noHolders);
    state.store(2, std::memory_order_relaxed);
  }
  ++holderCount;
  lwos::SetEvent(entryGate);  // the next reader or writer may pass
  ReleaseMutex();
  return kStatusDone;
}

int SLWRWLock::Unlock() {
  if (state.load(std::memory_order_relaxed) != 2) return kStatusFailed;
  if (!TakeMutex(lwos::INFINITE)) return kStatusFailed;
  // Checked again under the mutex: a surplus Unlock racing the last one must not drive the
  // count below zero.
  if (state.load(std::memory_order_relaxed) != 2) {
    ReleaseMutex();
    return kStatusFailed;
  }
  --holderCount;
  if (pendingShares > 0) {
    // The pending readers take over; the lock stays held.
    holderCount += pendingShares;
    pendingShares = 0;
    if (exclusive != 0) {
      exclusive = 0;
      lwos::SetEvent(entryGate);
    }
  } else if (holderCount == 0) {
    state.store(1, std::memory_order_relaxed);
    lwos::SetEvent(noHolders);
    // The flag stays for the next first hold to overwrite.
    if (exclusive != 0) lwos::SetEvent(entryGate);
  }
  ReleaseMutex();
  return kStatusDone;
}

int SLWRWLock::AddShares(int32_t n) {
  if (n < 1 || state.load(std::memory_order_relaxed) != 2) return kStatusTimeout;
  if (!TakeMutex(lwos::INFINITE)) return kStatusTimeout;
  int status = kStatusTimeout;
  if (state.load(std::memory_order_relaxed) == 2) {
    pendingShares += n;
    status = kStatusDone;
  }
  ReleaseMutex();
  return status;
}

int SLWRWLock::GetHolderCount(uint32_t timeout, int32_t* count) {
  if (count == nullptr) return kStatusFailed;
  *count = 0;
  if (mutex == nullptr) {
    *count = holderCount;
    return kStatusDone;
  }
  uint32_t waited = lwos::WaitForSingleObject(mutex, timeout);
  if (waited == lwos::WAIT_TIMEOUT) return kStatusTimeout;
  if (waited != lwos::WAIT_OBJECT_0) return kStatusFailed;
  *count = holderCount;
  ReleaseMutex();
  return kStatusDone;
}

int SLWRWLock::WaitNoHolders(uint32_t timeout) {
  if (!IsInitialised()) return kStatusFailed;
  return WaitForWaitList(drainWaitList, handleCount, ownIndex, timeout);
}

int SLWRWLock::Close() {
  state.store(0, std::memory_order_relaxed);
  bool closed = ReleaseWaitListReferences(entryWaitList, ownIndex);
  for (lwos::HANDLE* handle : {&mutex, &entryGate, &noHolders}) {
    if (*handle != nullptr && !lwos::CloseHandle(*handle)) closed = false;
    *handle = nullptr;
  }
  for (int32_t i = 0; i < 3; ++i) {
    entryWaitList[i] = nullptr;
    drainWaitList[i] = nullptr;
  }
  holderCount = 0;
  exclusive = 0;
  pendingShares = 0;
  handleCount = 0;
  ownIndex = -1;
  return closed ? kStatusDone : kStatusReleased;
}

}  // namespace lw
