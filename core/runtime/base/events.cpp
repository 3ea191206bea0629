#include "core/runtime/base/events.h"

#include "core/runtime/base/global_close_event.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {

namespace {

bool CloseIfOpen(lwos::HANDLE* handle) {
  if (*handle == nullptr) return true;
  bool closed = lwos::CloseHandle(*handle);
  *handle = nullptr;
  return closed;
}

}  // namespace

int StatusOfWaitResult(uint32_t result, int32_t count, int32_t ownIndex) {
  if (result == lwos::WAIT_TIMEOUT) return kStatusTimeout;
  if (result == lwos::WAIT_FAILED) return kStatusFailed;
  uint32_t index = result - lwos::WAIT_OBJECT_0;
  if (index >= static_cast<uint32_t>(count)) return kStatusFailed;
  return static_cast<int32_t>(index) == ownIndex ? kStatusDone : kStatusReleased;
}

int WaitForWaitList(const lwos::HANDLE* list, int32_t count, int32_t ownIndex, uint32_t timeout) {
  if (count <= 0) return kStatusFailed;
  // Fast path when nothing is contended: poll the handles one by one, in list order. A poll of
  // one handle costs an atomic operation where a wait on the whole list registers with every
  // object. A release event that fires between two polls counts as fired just after them. When
  // nothing is ready, the full wait decides.
  for (int32_t i = 0; i < count; ++i) {
    uint32_t polled = lwos::WaitForSingleObject(list[i], 0);
    if (polled == lwos::WAIT_OBJECT_0) return i == ownIndex ? kStatusDone : kStatusReleased;
    if (polled != lwos::WAIT_TIMEOUT) break;  // the full wait reports the failure
  }
  uint32_t result = lwos::WaitForMultipleObjects(static_cast<uint32_t>(count), list,
                                                 /*waitAll=*/false, timeout);
  return StatusOfWaitResult(result, count, ownIndex);
}

void DispatchPendingMessages() {
  lwos::MSG msg;
  while (lwos::PeekMessage(&msg, nullptr, 0, 0, lwos::PM_REMOVE)) {
    lwos::TranslateMessage(&msg);
    lwos::DispatchMessage(&msg);
  }
}

int WaitForWaitListPumping(const lwos::HANDLE* list, int32_t count, int32_t ownIndex,
                           uint32_t timeout) {
  if (count <= 0) return kStatusFailed;
  const uint32_t messageResult = lwos::WAIT_OBJECT_0 + static_cast<uint32_t>(count);
  for (;;) {
    uint32_t result =
        lwos::MsgWaitForMultipleObjects(static_cast<uint32_t>(count), list,
                                        /*waitAll=*/false, timeout, lwos::QS_ALLINPUT);
    if (result != messageResult) return StatusOfWaitResult(result, count, ownIndex);
    DispatchPendingMessages();
  }
}

bool BuildWaitList(lwos::HANDLE extra, lwos::HANDLE own, lwos::HANDLE* list, int32_t* count,
                   int32_t* ownIndex) {
  lwos::HANDLE entries[3] = {};
  int32_t n = 0;
  if (extra != nullptr) {
    entries[n] = lwos::DuplicateHandle(extra);
    if (entries[n] == nullptr) return false;
    ++n;
  }
  if (GlobalCloseEvent != nullptr) {
    entries[n] = lwos::DuplicateHandle(GlobalCloseEvent);
    if (entries[n] == nullptr) {
      ReleaseWaitListReferences(entries, n);
      return false;
    }
    ++n;
  }
  entries[n] = own;
  ++n;
  for (int32_t i = 0; i < 3; ++i) list[i] = entries[i];
  *count = n;
  *ownIndex = n - 1;
  return true;
}

bool ReleaseWaitListReferences(const lwos::HANDLE* list, int32_t ownIndex) {
  bool closed = true;
  for (int32_t i = 0; i < ownIndex; ++i) {
    if (list[i] != nullptr && !lwos::CloseHandle(list[i])) closed = false;
  }
  return closed;
}

// --- SLWEvent ------------------------------------------------------------------------------------

int SLWEvent::Init(bool manualReset) {
  if (state.load(std::memory_order_relaxed) != 0) return kStatusTimeout;
  event = lwos::CreateEvent(manualReset, /*initialState=*/true);
  if (event == nullptr) return kStatusReleased;
  autoReset = manualReset ? 0 : 1;
  state.store(1, std::memory_order_relaxed);
  return kStatusDone;
}

int SLWEvent::Wait(uint32_t timeout) {
  int32_t s = state.load(std::memory_order_relaxed);
  if (s != 1 && s != 2) return kStatusFailed;
  uint32_t result = lwos::WaitForSingleObject(event, timeout);
  if (result == lwos::WAIT_TIMEOUT) return kStatusTimeout;
  if (result != lwos::WAIT_OBJECT_0) return kStatusFailed;
  if (autoReset != 0) state.store(2, std::memory_order_relaxed);
  return kStatusDone;
}

int SLWEvent::Set() {
  int32_t s = state.load(std::memory_order_relaxed);
  if (s != 1 && s != 2) return kStatusFailed;
  // Marked free before the signal: the next taker writes 2 after its wait returns.
  if (autoReset != 0) state.store(1, std::memory_order_relaxed);
  return lwos::SetEvent(event) ? kStatusDone : kStatusFailed;
}

int SLWEvent::Reset() {
  int32_t s = state.load(std::memory_order_relaxed);
  if (s != 1 && s != 2) return kStatusTimeout;
  lwos::ResetEvent(event);
  return kStatusDone;
}

int SLWEvent::Close() {
  bool closed = CloseIfOpen(&event);
  state.store(0, std::memory_order_relaxed);
  autoReset = 1;
  return closed ? kStatusDone : kStatusReleased;
}

// --- SLWWaitEvent --------------------------------------------------------------------------------

int SLWWaitEvent::Init(lwos::HANDLE extra) {
  if (state.load(std::memory_order_relaxed) != 0) return kStatusTimeout;
  lwos::HANDLE own = lwos::CreateEvent(/*manualReset=*/false, /*initialState=*/true);
  if (own == nullptr) return kStatusReleased;
  if (!BuildWaitList(extra, own, waitList, &handleCount, &ownIndex)) {
    lwos::CloseHandle(own);
    return kStatusReleased;
  }
  event = own;
  messageIndex = handleCount;
  state.store(1, std::memory_order_relaxed);
  return kStatusDone;
}

int SLWWaitEvent::Wait(uint32_t timeout) {
  if (!IsValid()) return kStatusFailed;
  int status = WaitForWaitList(waitList, handleCount, ownIndex, timeout);
  if (status == kStatusDone) state.store(2, std::memory_order_relaxed);
  return status;
}

int SLWWaitEvent::WaitPumping(uint32_t timeout) {
  if (!IsValid()) return kStatusFailed;
  int status = WaitForWaitListPumping(waitList, handleCount, ownIndex, timeout);
  if (status == kStatusDone) state.store(2, std::memory_order_relaxed);
  return status;
}

int SLWWaitEvent::Set() {
  if (!IsValid()) return kStatusFailed;
  state.store(1, std::memory_order_relaxed);
  return lwos::SetEvent(event) ? kStatusDone : kStatusFailed;
}

int SLWWaitEvent::Close() {
  bool closed = ReleaseWaitListReferences(waitList, ownIndex);
  if (!CloseIfOpen(&event)) closed = false;
  state.store(0, std::memory_order_relaxed);
  for (lwos::HANDLE& handle : waitList) handle = nullptr;
  handleCount = 0;
  ownIndex = -1;
  messageIndex = -1;
  return closed ? kStatusDone : kStatusReleased;
}

// --- SLWCompletion -------------------------------------------------------------------------------

void SLWCompletion::Clear() {
  event = nullptr;
  tag = nullptr;
  payload = nullptr;
  payloadSize = 0;
  timeout = kInfiniteTimeout;
  result = 0;
}

int SLWCompletion::Create(void* creatorTag) {
  Close();
  event = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
  if (event == nullptr) return kStatusReleased;
  tag = creatorTag;
  return kStatusDone;
}

int SLWCompletion::Init() {
  return Create(nullptr);
}

int SLWCompletion::EnsureEvent() {
  if (event != nullptr) return kStatusDone;
  event = lwos::CreateEvent(/*manualReset=*/true, /*initialState=*/false);
  if (event != nullptr) return kStatusDone;
  Clear();
  return kStatusReleased;
}

int SLWCompletion::Reset() {
  if (event == nullptr) return kStatusReleased;
  lwos::ResetEvent(event);
  result = 0;
  return kStatusDone;
}

int SLWCompletion::Signal(int32_t value) {
  if (event == nullptr) {
    result = -1;
    return kStatusReleased;
  }
  result = value;
  return lwos::SetEvent(event) ? kStatusDone : kStatusFailed;
}

int SLWCompletion::Wait() {
  if (event == nullptr) return kStatusReleased;
  uint32_t waited = lwos::WaitForSingleObject(event, timeout);
  if (waited == lwos::WAIT_OBJECT_0) return kStatusDone;
  return waited == lwos::WAIT_TIMEOUT ? kStatusTimeout : kStatusFailed;
}

int SLWCompletion::WaitPumping() {
  if (event == nullptr) return kStatusReleased;
  for (;;) {
    uint32_t waited =
        lwos::MsgWaitForMultipleObjects(1, &event, /*waitAll=*/false, timeout, lwos::QS_ALLINPUT);
    if (waited == lwos::WAIT_OBJECT_0) return kStatusDone;
    if (waited == lwos::WAIT_TIMEOUT) return kStatusTimeout;
    if (waited != lwos::WAIT_OBJECT_0 + 1) return kStatusFailed;
    DispatchPendingMessages();
    // A message handler may have been what signalled us.
    if (lwos::WaitForSingleObject(event, 0) == lwos::WAIT_OBJECT_0) return kStatusDone;
  }
}

int SLWCompletion::Close() {
  bool closed = CloseIfOpen(&event);
  Clear();
  return closed ? kStatusDone : kStatusReleased;
}

}  // namespace lw
