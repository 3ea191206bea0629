// Serving the host's requests: starting, cancelling and finishing its tasks.
#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/process_kinds.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/rw_lock_hold.h"
#include "platform/ipc/host_process.h"
#include "platform/os/messages.h"
#include "platform/os/sync.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

// Serves a connected host through the header it shares with the core. ServeRequest takes the
// object's lock and then the header lock, copies the host's buffer into payload and lets StartTask
// or CancelTask post a behaviour request to the front end. A task that started leaves the done
// event unset until FinishTask or FinishTaskForStop reports its end; everything else is answered
// at once. currentTask, payload and answerChanged carry the task between these calls and are reset
// together by EndTask.
constexpr int32_t kLastResult = 113;
// A host buffer larger than this is not copied (75): the core would hold it whole.
constexpr uint32_t kMaxPayloadBytes = 64u << 20;
constexpr int32_t kSettingsKindDelete = 18;
using LWRunTimeEnvironement::kProcessKindMultiCalib;
using LWRunTimeEnvironement::kProcessKindNetCalib;
using LWRunTimeEnvironement::kProcessKindPresenter;
// Stamped on the requests posted here, and compared in CancelTask to recognise a presenter that
// was started for the host.
constexpr int32_t kOriginProcessInterface = 3;
constexpr int32_t kPathBytes = 260;
// How long the core's stop waits for a host's header lock to write the task's end.
constexpr uint32_t kStopHeaderWaitMs = 2000;

// Also tells a running task from none: ServeRequest and FinishTaskWithin take a currentTask
// outside this range as idle.
bool InTaskRange(int32_t task) {
  return task >= kIpcTaskConnect && task <= kIpcTaskCancel;
}

int32_t ReadWord(const uint8_t* bytes) {
  int32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

}  // namespace

// The caller must hold the header lock, which the last line gives back. The result is written
// before either event is set, so a host that wakes up reads the finished value.
void SLWProcessInterface::AnswerHost(int32_t result) {
  pHeader->result = result;
  lwos::SetEvent(doneEvent);
  lwos::SetEvent(headerLockEvent);
}

int SLWProcessInterface::ServeRequest() {
  // The object's lock is taken before the header lock, the same order as in FinishTaskWithin;
  // reversing it in one place could leave the two waiting for each other.
  SLWRWLockHold hold(lock, true, kInfiniteTimeout);
  if (!hold.Held()) return kErrLockTimeout;
  if (bConnected == 0 || pHeader == nullptr) return kErrWrongLifeState;
  const int taken = TakeHeaderLockOrStop();
  if (taken == 0) return -1;  // the stop event: the worker ends without touching the header
  if (taken == static_cast<int>(kIpcEndHostGone)) return taken;
  // Without the header lock no result may be written, so the host is only woken.
  if (taken < 0) {
    lwos::SetEvent(doneEvent);
    return 20;
  }
  const int32_t requested = pHeader->task;
  int32_t result = 0;
  if (!InTaskRange(currentTask)) {
    if (requested == kIpcTaskCancel) {
      result = 1;
    } else if (requested == kIpcTaskDisconnect) {
      // The host still gets its answer of 0 below; the stop event is for the worker's next wait.
      lwos::SetEvent(stopEvent);
      result = 0;
    } else if (requested == kIpcTaskConnect) {
      result = kErrProcessRequestRefused;
    } else {
      // The payload has to be there first, because the start methods look up their members in it.
      result = ReadHostPayload();
      if (result == 0) result = StartTask(requested);
      if (result == 0) {
        pHeader->step = 0;
        pHeader->stepValue = 0;
        pHeader->percent = 0;
        // The request is already posted by now, but a task that ends quickly has to wait in
        // FinishTaskWithin for the lock held here, and so finds its number set.
        currentTask = requested;
        lwos::SetEvent(headerLockEvent);
        if (requested == kIpcTaskPresentFileList && frontendWindow != nullptr) {
          lwos::PostMessage(frontendWindow, lwos::WM_SYSCOMMAND, lwos::SC_RESTORE, 0);
        }
        return 0;  // the task runs: its end sets the done event
      }
      // A refused task leaves no members behind for GetTaskMember or ListMemberTypes to find.
      payload.clear();
    }
  } else if (requested != kIpcTaskCancel) {
    // The refusal leaves the running task and its payload as they are.
    result = kErrProcessRequestRefused;
  } else {
    // The buffer sent with the cancel replaces the running task's payload and drops an answer not
    // yet written back.
    result = ReadHostPayload();
    if (result == 0) result = CancelTask();
    if (result == 0) {
      // With this number set, FinishTaskWithin accepts the end of whichever task was being
      // cancelled.
      currentTask = kIpcTaskCancel;
      lwos::SetEvent(headerLockEvent);
      return 0;
    }
    EndTask();
  }
  AnswerHost(result);
  return 0;
}

// Needs the header lock, as it reads the address and size from the header. Returns 0 or an error
// number.
int SLWProcessInterface::ReadHostPayload() {
  const uint64_t address = pHeader->bufferAddress;
  const uint32_t size = pHeader->bufferSize;
  payload.clear();
  answerChanged = 0;
  // A request without a buffer is valid and leaves the payload empty; a task that needs a member
  // then fails in its own lookup.
  if (address == 0 || size == 0) return 0;
  if (size > kMaxPayloadBytes) return kErrCopyOrReadFailed;
  try {
    payload.resize(size);
  } catch (const std::bad_alloc&) {
    return kErrWindowOrThreadCreateFailed;
  }
  size_t done = 0;
  if (!lwos::ReadProcessMemory(hostProcessId, address, payload.data(), size, &done)) {
    // A failed read may have filled part of the buffer, so none of it is kept.
    payload.clear();
    return kErrCopyOrReadFailed;
  }
  return 0;
}

// Turns the front end's 1 for success into 0, the value ServeRequest takes as started.
int SLWProcessInterface::PostTaskRequest(int32_t category, int32_t code, int32_t target,
                                         int32_t second, int32_t fourth, uint32_t flags,
                                         const char* path) {
  if (runtime == nullptr) return kErrNotInitialised;
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = category;
  request.code = code;
  request.target = target;
  request.params[1] = second;
  request.params[3] = fourth;
  request.fFlags = flags;
  request.origin = kOriginProcessInterface;
  request.idRequester = -1;
  if (path != nullptr) std::strncpy(request.path, path, sizeof request.path - 1);
  int err = 0;
  const int posted =
      runtime->frontend.PostBehaviourRequest(&request, &err, false, kInfiniteTimeout);
  if (posted == 1) return 0;
  // A failure that brings no number still has to come back as non-zero, or it would count as a
  // start.
  return err != 0 ? err : kErrDataSetWriteFailed;
}

int SLWProcessInterface::StartTask(int32_t task) {
  switch (task) {
    case kIpcTaskCalibrateOnePc:
    case kIpcTaskCalibrateSeveralPcs:
      // CancelTask posts the same process kind and task value under category 3.
      return PostTaskRequest(
          2, task == kIpcTaskCalibrateOnePc ? kProcessKindMultiCalib : kProcessKindNetCalib, -1, 1,
          pHeader->taskValue, 0, nullptr);
    case kIpcTaskLoadCalibSet:
      return StartLoadCalibSet();
    case kIpcTaskDeleteSettings:
      return StartDeleteSettings();
    case kIpcTaskPresentFileList:
      return StartPresentFileList();
    default:
      return kErrNotSupported;
  }
}

int SLWProcessInterface::StartLoadCalibSet() {
  SLWIpcMember member;
  const int found = FindMember(kIpcMemberCalibSetFile, -1, &member);
  if (found != 1) return found;
  uint32_t least = 0;
  GetProcessInterfacePayloadSize(kIpcMemberCalibSetFile, &least);
  if (member.size < least) return 7;
  const uint8_t* bytes = payload.data() + member.offset;
  const char* path = reinterpret_cast<const char*>(bytes);
  // The host's path must end inside its field; an empty one names no file.
  if (std::memchr(path, '\0', kPathBytes) == nullptr || path[0] == '\0') return kErrBadArgument;
  // Behind the 260 path bytes come the flags at 260 and the second parameter at 264.
  return PostTaskRequest(10, 15, -1, ReadWord(bytes + 264), 0,
                         static_cast<uint32_t>(ReadWord(bytes + 260)), path);
}

int SLWProcessInterface::StartDeleteSettings() {
  SLWIpcMember member;
  const int found = FindMember(kIpcMemberSettingsRequest, -1, &member);
  if (found != 1) return found;
  uint32_t least = 0;
  GetProcessInterfacePayloadSize(kIpcMemberSettingsRequest, &least);
  if (member.size < least) return 7;
  const uint8_t* bytes = payload.data() + member.offset;
  // The member holds three words used here: the kind at 0, the flags at 4 and the second parameter
  // at 8.
  if (ReadWord(bytes) != kSettingsKindDelete) return kErrNotSupported;
  return PostTaskRequest(18, 18, -1, ReadWord(bytes + 8), 0,
                         static_cast<uint32_t>(ReadWord(bytes + 4)), nullptr);
}

int SLWProcessInterface::CancelTask() {
  switch (currentTask) {
    case kIpcTaskCalibrateOnePc:
    case kIpcTaskCalibrateSeveralPcs:
      return PostTaskRequest(
          3, currentTask == kIpcTaskCalibrateOnePc ? kProcessKindMultiCalib : kProcessKindNetCalib,
          -1, 1, pHeader->taskValue, 0, nullptr);
    case kIpcTaskLoadCalibSet:
    case kIpcTaskDeleteSettings:
      // Because this returns 0, ServeRequest switches to the cancel task, and the host is answered
      // when the end is reported.
      return 0;  // a load or a delete cannot be cancelled
    case kIpcTaskPresentFileList:
      for (int32_t i = 0; i < tasks.count; ++i) {
        const SLWTaskEntry& entry = tasks.data[i];
        // Takes the first presenter that this interface started and that has an agent number to
        // send the request to.
        if (entry.requestKind == kProcessKindPresenter && entry.word0 == kOriginProcessInterface &&
            entry.agentNumber >= 0) {
          return PostTaskRequest(6, kProcessKindPresenter, entry.agentNumber, 0, 0, 0, nullptr);
        }
      }
      return kErrNotFound;
    default:
      return kErrNotSupported;
  }
}

// The caller must hold the object's lock exclusively.
void SLWProcessInterface::EndTask() {
  currentTask = 0;
  answerChanged = 0;
  payload.clear();
  tasks.Resize(0);
  if (frontendWindow != nullptr &&
      (lwos::GetWindowLongPtr(frontendWindow, lwos::GWL_STYLE) & lwos::WS_VISIBLE) != 0) {
    lwos::PostMessage(frontendWindow, lwos::WM_SHOWWINDOW, 0, 1);
  }
}

int SLWProcessInterface::FinishTask(int32_t task, int32_t result, uint32_t timeout) {
  // The timeout applies to each of the two waits, so the call can take up to twice as long.
  return FinishTaskWithin(task, result, timeout, timeout);
}

int SLWProcessInterface::FinishTaskForStop(int32_t result, uint32_t timeout) {
  // With a timeout of 5000 the object's lock may take all of it, but the header lock only 2000.
  return FinishTaskWithin(kIpcTaskAny, result, timeout, std::min(timeout, kStopHeaderWaitMs));
}

int SLWProcessInterface::FinishTaskWithin(int32_t task, int32_t result, uint32_t timeout,
                                          uint32_t headerTimeout) {
  if (initialised != 1) return kStatusFailed;
  SLWRWLockHold hold(lock, true, timeout);
  if (!hold.Held()) return hold.Result();
  if (bConnected == 0 || pHeader == nullptr || !InTaskRange(currentTask)) return 0;
  // A task other than the current one may only end it through kIpcTaskAny or while a cancel is
  // running.
  if (task != currentTask && task != kIpcTaskAny && currentTask != kIpcTaskCancel) return 0;
  if (!TakeHeaderLock(headerTimeout)) return kStatusFailed;
  // The header now names another task, so no result is written into it and the done event stays
  // unset.
  if (pHeader->task != currentTask) {
    lwos::SetEvent(headerLockEvent);
    EndTask();
    return kStatusFailed;
  }
  bool writtenBack = true;
  if (answerChanged != 0 && !payload.empty()) {
    size_t done = 0;
    // The host's buffer must still have the size that was copied. The write comes before
    // AnswerHost, so the bytes are in place when the done event wakes the host.
    writtenBack = pHeader->bufferAddress != 0 && pHeader->bufferSize == payload.size() &&
                  lwos::WriteProcessMemory(hostProcessId, pHeader->bufferAddress, payload.data(),
                                           payload.size(), &done);
  }
  // A result of -2 is reported as 0 and one of 200 as 113; a failed write-back replaces the task's
  // own result.
  AnswerHost(writtenBack ? std::clamp(result, 0, kLastResult) : kErrDataSetWriteFailed);
  EndTask();
  return kStatusDone;
}

}  // namespace lw
