// Connecting to the host's objects, closing the connection and the worker thread.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/rw_lock_hold.h"
#include "platform/ipc/host_process.h"
#include "platform/ipc/ipc_names.h"
#include "platform/ipc/named_event.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

constexpr uint32_t kWorkerStopWaitMs = 2000;
constexpr int32_t kLastUsingType = 2;
constexpr int32_t kLastTask = 10;

int Fail(int* err, int error) {
  if (err != nullptr) *err = error;
  return kStatusFailed;
}

// An event name of the header: the host's bytes, taken only when terminated within the field
// and a plain name (it becomes a path in the runtime folder).
bool CopyEventName(const char (&field)[32], std::string* name) {
  const void* end = std::memchr(field, '\0', sizeof field);
  if (end == nullptr) return false;
  *name = field;
  return lwos::IsValidIpcName(name->c_str());
}

// Each of the header's events has one role: a host naming one event twice (its stop event the
// header lock, say) would have the worker take one signal for another and wait for good.
bool AllDistinct(const std::string (&names)[5]) {
  for (int i = 0; i < 5; ++i) {
    for (int j = i + 1; j < 5; ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}

void CloseIfOpen(lwos::HANDLE* handle) {
  if (*handle != nullptr) lwos::CloseHandle(*handle);
  *handle = nullptr;
}

}  // namespace

int LockFailed(const SLWRWLockHold& hold, int* err) {
  if (err != nullptr) *err = kErrLockTimeout;
  return hold.Result();
}

int SLWProcessInterface::Connect(const char* mappingName, lwos::HWND window, int* err,
                                 uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised);
  SLWRWLockHold hold(lock, true, timeout);
  if (!hold.Held()) return LockFailed(hold, err);
  if (mappingName == nullptr || mappingName[0] == '\0') return Fail(err, kErrBadArgument);
  if (bConnected != 0) return Fail(err, kErrShutdownRefused);  // 48: connected already

  view = lwos::OpenSharedMapping(mappingName, sizeof(ProcessInterfaceHeader));
  if (view.data == nullptr) return Fail(err, kErrWindowOrThreadCreateFailed);
  pHeader = static_cast<ProcessInterfaceHeader*>(view.data);
  if (pHeader->size != kProcessInterfaceHeaderSize) {
    ReleaseConnection();
    return Fail(err, kErrBadRequest);
  }
  // The host may rewrite its header at any time: every value is copied once and checked.
  ProcessInterfaceHeader seen;
  std::memcpy(&seen, pHeader, sizeof seen);
  std::string names[5];
  const bool namesValid = CopyEventName(seen.headerLockEventName, &names[0]) &&
                          CopyEventName(seen.requestEventName, &names[1]) &&
                          CopyEventName(seen.doneEventName, &names[2]) &&
                          CopyEventName(seen.progressEventName, &names[3]) &&
                          CopyEventName(seen.stopEventName, &names[4]) && AllDistinct(names);
  if (namesValid && seen.hostProcessId > 0) {
    hostProcessId = static_cast<uint32_t>(seen.hostProcessId);
    hostProcess = lwos::OpenProcessHandle(hostProcessId);
  }
  if (namesValid) {
    lwos::HANDLE* events[5] = {&headerLockEvent, &requestEvent, &doneEvent, &progressEvent,
                               &stopEvent};
    for (int i = 0; i < 5; ++i) *events[i] = lwos::OpenNamedEvent(names[i].c_str());
  }
  if (hostProcess == nullptr || headerLockEvent == nullptr || requestEvent == nullptr ||
      doneEvent == nullptr || progressEvent == nullptr || stopEvent == nullptr) {
    FailAfterOpening();
    return Fail(err, kErrWindowOrThreadCreateFailed);
  }
  frontendWindow = window != nullptr && lwos::IsWindow(window) ? window : nullptr;
  usingType = seen.usingType >= 0 && seen.usingType <= kLastUsingType ? seen.usingType : 0;
  currentTask = seen.task >= 0 && seen.task <= kLastTask ? seen.task : 0;
  workerThread = lwos::CreateThread(&RunProcessInterfaceThread, this, &workerThreadId);
  if (workerThread == nullptr) {
    FailAfterOpening();
    return Fail(err, kErrWindowOrThreadCreateFailed);
  }
  {
    std::lock_guard<std::mutex> guard(stopGuard);
    bConnected = 1;
  }
  if (err != nullptr) *err = kErrNone;
  return kStatusDone;
}

void SLWProcessInterface::FailAfterOpening() {
  // The host must not wait for a core that never serves it: whatever of its done, header-lock
  // and stop events was opened is set.
  for (lwos::HANDLE event : {doneEvent, headerLockEvent, stopEvent}) {
    if (event != nullptr) lwos::SetEvent(event);
  }
  ReleaseConnection();
}

void SLWProcessInterface::ReleaseConnection() {
  std::lock_guard<std::mutex> guard(stopGuard);
  lwos::UnmapSharedView(&view);
  pHeader = nullptr;
  for (lwos::HANDLE* h : {&headerLockEvent, &requestEvent, &doneEvent, &progressEvent, &stopEvent,
                          &workerThread, &hostProcess}) {
    CloseIfOpen(h);
  }
  workerThreadId = 0;
  hostProcessId = 0;
  frontendWindow = nullptr;
  usingType = 0;
  currentTask = 0;
  answerChanged = 0;
  payload.clear();
  payload.shrink_to_fit();
  tasks.Resize(0);
  bConnected = 0;
}

int SLWProcessInterface::Close(uint32_t timeout) {
  lwos::HANDLE worker = nullptr;
  bool connected = false;
  const int stopped = SignalWorkerStop(&worker, &connected);
  if (stopped != kStatusDone || !connected) return stopped;
  // Its waits end on the stop event, so it gives the mapping up before the view goes.
  if (worker != nullptr &&
      lwos::WaitForSingleObject(worker, kWorkerStopWaitMs) != lwos::WAIT_OBJECT_0) {
    lwos::TerminateThread(worker, kErrThreadTerminated);
  }
  SLWRWLockHold hold(lock, true, timeout);
  if (!hold.Held()) return hold.Result();
  if (workerThread == worker) ReleaseConnection();  // not closed by another caller meanwhile
  return kStatusDone;
}

int SLWProcessInterface::StopWorker(uint32_t timeout) {
  lwos::HANDLE worker = nullptr;
  bool connected = false;
  const int stopped = SignalWorkerStop(&worker, &connected);
  if (stopped != kStatusDone) return stopped;
  if (!connected) return 0;
  // Bounded by the caller's wait as well as by the worker's own.
  if (worker != nullptr) {
    lwos::WaitForSingleObject(worker, std::min<uint32_t>(timeout, kWorkerStopWaitMs));
  }
  return kStatusDone;
}

int SLWProcessInterface::SignalWorkerStop(lwos::HANDLE* worker, bool* connected) {
  if (initialised != 1) return kStatusFailed;
  std::lock_guard<std::mutex> guard(stopGuard);
  *connected = bConnected != 0;
  if (!*connected) return kStatusDone;
  *worker = workerThread;
  // A worker that ended already leaves the host's stop event alone.
  if (stopEvent != nullptr && workerThread != nullptr &&
      lwos::WaitForSingleObject(workerThread, 0) != lwos::WAIT_OBJECT_0) {
    lwos::SetEvent(stopEvent);
  }
  return kStatusDone;
}

int SLWProcessInterface::ReadShared(int32_t SLWProcessInterface::*member, bool connectedOnly,
                                    int32_t* value, int* err, uint32_t timeout) {
  if (initialised != 1) return Fail(err, kErrNotInitialised);
  SLWRWLockHold hold(lock, false, timeout);
  if (!hold.Held()) return LockFailed(hold, err);
  *value = connectedOnly && bConnected == 0 ? 0 : this->*member;
  if (err != nullptr) *err = kErrNone;
  return kStatusDone;
}

int SLWProcessInterface::GetCurrentTask(int32_t* task, int* err, uint32_t timeout) {
  return ReadShared(&SLWProcessInterface::currentTask, true, task, err, timeout);
}

int SLWProcessInterface::GetUsingType(int32_t* type, int* err, uint32_t timeout) {
  return ReadShared(&SLWProcessInterface::usingType, false, type, err, timeout);
}

int SLWProcessInterface::TakeHeaderLockOrStop() {
  const lwos::HANDLE waits[3] = {stopEvent, headerLockEvent, hostProcess};
  const uint32_t woken = lwos::WaitForMultipleObjects(3, waits, false, kInfiniteTimeout);
  if (woken == lwos::WAIT_OBJECT_0 + 1) return 1;
  if (woken == lwos::WAIT_OBJECT_0 + 2) return static_cast<int>(kIpcEndHostGone);
  return woken == lwos::WAIT_OBJECT_0 ? 0 : -1;
}

bool SLWProcessInterface::TakeHeaderLock(uint32_t timeout) {
  if (headerLockEvent == nullptr) return false;
  const lwos::HANDLE waits[2] = {headerLockEvent, hostProcess};
  const uint32_t count = hostProcess != nullptr ? 2 : 1;
  return lwos::WaitForMultipleObjects(count, waits, false, timeout) == lwos::WAIT_OBJECT_0;
}

uint32_t RunProcessInterfaceThread(void* parameter) {
  auto* pi = static_cast<SLWProcessInterface*>(parameter);
  // Connect holds the lock until the members are complete; Close waits for this thread before it
  // releases them, so they are read here without it.
  bool connecting = false;
  {
    SLWRWLockHold startGate(pi->lock, false, kInfiniteTimeout);
    connecting = pi->currentTask == kIpcTaskConnect;
  }
  if (connecting) lwos::SetEvent(pi->headerLockEvent);
  const lwos::HANDLE waits[3] = {pi->requestEvent, pi->stopEvent, pi->hostProcess};
  uint32_t code = 0;
  for (;;) {
    const uint32_t woken = lwos::WaitForMultipleObjects(3, waits, false, kInfiniteTimeout);
    if (woken == lwos::WAIT_OBJECT_0) {
      const int served = pi->ServeRequest();
      if (served == 0) continue;
      code = served < 0 ? 0 : static_cast<uint32_t>(served);
    } else if (woken == lwos::WAIT_OBJECT_0 + 1) {
      code = 0;
    } else {
      code = kIpcEndHostGone;  // the host ended, or the wait failed
    }
    break;
  }
  if (pi->frontendWindow != nullptr) {
    lwos::PostMessage(pi->frontendWindow, WM_LW_CLOSE_FRONTEND, 0, static_cast<lwos::LPARAM>(code));
  }
  return code;
}

}  // namespace lw
