#include "core/runtime/base/window_thread.h"

#include <memory>
#include <new>

#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/window_classes.h"
#include "platform/os/dynlib.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/threads.h"

namespace lw {
namespace {

// What a window thread runs on: a copy of the live record whose stop and ready events are the
// thread's own references. The thread owns it, so nothing it reads goes away when the record is
// stopped (or the thread abandoned) and cleared.
struct WindowThreadState {
  SLWWindowThread record;
  // Keeps the library that holds the thread's code mapped until the thread ends, also when it
  // was abandoned and the library closed meanwhile.
  lwos::HMODULE pin = nullptr;

  WindowThreadState() = default;
  WindowThreadState(const WindowThreadState&) = delete;
  WindowThreadState& operator=(const WindowThreadState&) = delete;
  ~WindowThreadState() {
    if (record.stopEvent != nullptr) lwos::CloseHandle(record.stopEvent);
    if (record.readyEvent != nullptr) lwos::CloseHandle(record.readyEvent);
    lwos::UnpinModule(pin);
  }
};

uint32_t WindowThreadEntry(void* parameter) {
  std::unique_ptr<WindowThreadState> state(static_cast<WindowThreadState*>(parameter));
  lwos::HoldModuleUntilThreadExit(state->pin);
  state->pin = nullptr;
  return RunWindowThread(&state->record);
}

// Builds the thread's state from the live record; null when a reference cannot be taken.
WindowThreadState* NewThreadState(const SLWWindowThread& live) {
  auto* state = new (std::nothrow) WindowThreadState();
  if (state == nullptr) return nullptr;
  state->record = live;
  state->record.stopEvent = lwos::DuplicateHandle(live.stopEvent);
  state->record.readyEvent = lwos::DuplicateHandle(live.readyEvent);
  state->record.createdStopEvent = nullptr;
  state->record.thread = nullptr;
  if (state->record.stopEvent == nullptr || state->record.readyEvent == nullptr) {
    delete state;
    return nullptr;
  }
  state->pin = lwos::PinModuleOfAddress(reinterpret_cast<const void*>(&WindowThreadEntry));
  return state;
}

// Fails a start that got past the request checks: stops and clears the live record.
int FailStart(SLWWindowThread* live, int* err, int error) {
  if (error >= 0) SetError(err, error);
  StopWindowThread(live);
  return -1;
}

}  // namespace

void SLWWindowThread::Reset() {
  *this = SLWWindowThread{};
  timeout = kInfiniteTimeout;
}

int StartWindowThread(int* err, SLWWindowThread* live, SLWWindowThread* request) {
  if (live == nullptr || request == nullptr || request->owner == nullptr ||
      request->creationParameter == nullptr || !IsWindowClassKind(request->windowClassIndex)) {
    SetError(err, kErrBadArgument);
    return 0;
  }
  // The request may be the live record itself, which the stop below clears.
  const SLWWindowThread wanted = *request;
  StopWindowThread(live);
  live->owner = wanted.owner;
  live->timeout = wanted.timeout;
  live->windowClassIndex = wanted.windowClassIndex;
  live->exStyle = wanted.exStyle;
  live->style = wanted.style;
  live->x = wanted.x;
  live->y = wanted.y;
  live->width = wanted.width;
  live->height = wanted.height;
  live->creationParameter = wanted.creationParameter;
  live->stopEvent = wanted.stopEvent;
  live->instance = wanted.instance;
  live->self = live;
  // Set only by this start's own registration, so that stop never releases a reference that this
  // record does not hold.
  live->classRegistered = 0;

  SLWWindowClassEntry entry{};
  if (WindowClassRegistry().registerKind(live->owner, live->windowClassIndex, &entry, err,
                                         live->timeout) != kStatusDone) {
    return FailStart(live, err, -1);
  }
  live->classRegistered = 1;

  if (live->instance == nullptr) live->instance = lwos::GetModuleHandle(nullptr);
  request->instance = live->instance;
  if (live->instance == nullptr) return FailStart(live, err, kErrNoModuleHandle);

  if (live->stopEvent != nullptr) {
    lwos::ResetEvent(live->stopEvent);
  } else {
    live->stopEvent = lwos::CreateEvent(true, false);
    if (live->stopEvent == nullptr) return FailStart(live, err, kErrWindowOrThreadCreateFailed);
    live->createdStopEvent = live->stopEvent;
    request->stopEvent = live->stopEvent;
  }

  live->readyEvent = lwos::CreateEvent(true, false);
  if (live->readyEvent == nullptr) return FailStart(live, err, kErrWindowOrThreadCreateFailed);
  WindowThreadState* state = NewThreadState(*live);
  if (state == nullptr) return FailStart(live, err, kErrWindowOrThreadCreateFailed);
  live->thread = lwos::CreateThread(&WindowThreadEntry, state, &live->threadId);
  if (live->thread == nullptr) {
    delete state;
    return FailStart(live, err, kErrWindowOrThreadCreateFailed);
  }

  // A thread that ends before its window exists will never signal: waiting for its end too keeps a
  // failed creation from costing the whole time-out (an infinite one included).
  const lwos::HANDLE waitList[2] = {live->readyEvent, live->thread};
  if (lwos::WaitForMultipleObjects(2, waitList, false, live->timeout) != lwos::WAIT_OBJECT_0) {
    return FailStart(live, err, -1);
  }
  SetError(err, kErrNone);
  return 1;
}

uint32_t RunWindowThread(SLWWindowThread* record) {
  if (record == nullptr || record->self == nullptr || record->instance == nullptr ||
      record->owner == nullptr || record->stopEvent == nullptr || record->readyEvent == nullptr) {
    return kWindowThreadIncompleteRecord;
  }
  lwos::HWND window =
      lwos::CreateWindowEx(record->exStyle, WindowClassName(record->windowClassIndex), "",
                           record->style, record->x, record->y, record->width, record->height,
                           nullptr, nullptr, record->instance, record->creationParameter);
  if (window == nullptr) return kWindowThreadCreateFailed;
  lwos::SetEvent(record->readyEvent);

  uint32_t exitCode = kWindowThreadWaitFailed;
  for (;;) {
    const uint32_t woken = lwos::MsgWaitForMultipleObjects(1, &record->stopEvent, false,
                                                           lwos::INFINITE, lwos::QS_ALLINPUT);
    if (woken == lwos::WAIT_OBJECT_0 + 1) {
      // Every queued message, a quit message too: this loop ends only through the stop event.
      lwos::MSG message{};
      while (lwos::PeekMessage(&message, nullptr, 0, 0, lwos::PM_REMOVE)) {
        lwos::TranslateMessage(&message);
        lwos::DispatchMessage(&message);
      }
      continue;
    }
    if (woken == lwos::WAIT_OBJECT_0) exitCode = kWindowThreadStopped;
    break;
  }
  lwos::ResetEvent(record->readyEvent);
  lwos::DestroyWindow(window);
  if (exitCode != kWindowThreadStopped) lwos::SetEvent(record->stopEvent);
  return exitCode;
}

void StopWindowThread(SLWWindowThread* record, uint32_t timeout) {
  if (record == nullptr) return;
  if (record->thread != nullptr) {
    uint32_t exitCode = lwos::STILL_ACTIVE;
    const bool ended =
        lwos::GetExitCodeThread(record->thread, &exitCode) && exitCode != lwos::STILL_ACTIVE;
    if (!ended) {
      if (record->stopEvent != nullptr) lwos::SetEvent(record->stopEvent);
      if (lwos::WaitForSingleObject(record->thread, timeout) != lwos::WAIT_OBJECT_0) {
        if (record->readyEvent != nullptr) lwos::ResetEvent(record->readyEvent);
        lwos::TerminateThread(record->thread, kWindowThreadTerminated);
      }
    }
    lwos::CloseHandle(record->thread);
  }
  if (record->createdStopEvent != nullptr) lwos::CloseHandle(record->createdStopEvent);
  if (record->readyEvent != nullptr) lwos::CloseHandle(record->readyEvent);
  if (record->classRegistered == 1 && record->owner != nullptr &&
      WindowClassRegistry().initialised(record->owner) &&
      IsWindowClassKind(record->windowClassIndex)) {
    WindowClassRegistry().release(record->owner, WindowClassName(record->windowClassIndex),
                                  timeout);
  }
  record->Reset();
}

void StopWindowThread(SLWWindowThread* record) {
  StopWindowThread(record, kInfiniteTimeout);
}

}  // namespace lw
