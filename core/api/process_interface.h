#pragma once
// The core's side of the process interface: an outside host program drives the core through a
// shared header that it maps into both processes, guarded by the host's header-lock event (auto
// reset, taken before the header is touched and set afterwards). The core reports the progress
// of a running task into the header and sets the host's progress event when it changed.
//
// Only the progress reporting is here so far; connecting to the host's mapping and events,
// serving its requests and finishing tasks join this object with the interface's own code. Until
// then the object stays disconnected unless its members are bound directly, and every progress
// call answers -2.
#include <cstddef>
#include <cstdint>

#include "core/runtime/rw_lock.h"
#include "platform/os/types.h"

namespace lw {

// The task a host requests in the header (0..10; 11 stands for any task when one is finished).
enum ELWIPC_TaskTyp : int32_t {
  kIpcTaskNone = 0,  // 0, 5 and 6 are no task
  kIpcTaskConnect = 1,
  kIpcTaskDisconnect = 2,
  kIpcTaskCalibrateOnePc = 3,
  kIpcTaskCalibrateSeveralPcs = 4,
  kIpcTaskLoadCalibSet = 7,
  kIpcTaskDeleteSettings = 8,
  kIpcTaskPresentFileList = 9,
  kIpcTaskCancel = 10,
  kIpcTaskAny = 11,
};

// The host's using type, 0..2 (other values read as 0), handed to the front end unchanged.
enum ELWIPC_UsingTyp : int32_t {
  kIpcUsingType0 = 0,
  kIpcUsingType1 = 1,
  kIpcUsingType2 = 2,
};

// The first 208 bytes of the host's mapping (little-endian; the host may be a 64-bit program, so
// the 64-bit buffer address sits at offset 196 without padding).
#pragma pack(push, 4)
struct ProcessInterfaceHeader {
  int32_t size;           // host: must be 208
  int32_t hostProcessId;  // host
  int32_t task;           // host: the task requested
  int32_t taskValue;      // host: parameter of the task
  int32_t step;           // core: progress step of the running task, 0..9
  int32_t stepValue;      // core: value belonging to the step; -1 when set with the percent
  int32_t percent;        // core: progress of the running task
  int32_t result;         // core: result of the last task
  int32_t usingType;      // host
  char headerLockEventName[32];
  char requestEventName[32];
  char doneEventName[32];
  char progressEventName[32];
  char stopEventName[32];
  uint64_t bufferAddress;  // host: the task's buffer in the host process; 0 none
  uint32_t bufferSize;
};
#pragma pack(pop)
static_assert(sizeof(ProcessInterfaceHeader) == 208);
static_assert(offsetof(ProcessInterfaceHeader, step) == 16);
static_assert(offsetof(ProcessInterfaceHeader, percent) == 24);
static_assert(offsetof(ProcessInterfaceHeader, headerLockEventName) == 36);
static_assert(offsetof(ProcessInterfaceHeader, stopEventName) == 164);
static_assert(offsetof(ProcessInterfaceHeader, bufferAddress) == 196);
static_assert(offsetof(ProcessInterfaceHeader, bufferSize) == 204);

inline constexpr int32_t kProcessInterfaceHeaderSize = 208;

struct SLWProcessInterface {
  SLWRWLock lock;           // guards the members below; the progress calls hold it exclusively
  int32_t initialised = 0;  // 1 when the lock was created at construction
  int32_t bConnected = 0;
  ProcessInterfaceHeader* pHeader = nullptr;  // the host's header, mapped
  lwos::HANDLE headerLockEvent = nullptr;     // the host's, auto reset
  lwos::HANDLE progressEvent = nullptr;       // the host's, set when step or percent changed

  SLWProcessInterface();
  ~SLWProcessInterface();
  SLWProcessInterface(const SLWProcessInterface&) = delete;
  SLWProcessInterface& operator=(const SLWProcessInterface&) = delete;

  // Step clamped to 0..9, percent to at most 100, step value -1; written and the progress event
  // set only when one of the three differs from the header. 1; -2 when not connected or the
  // header-lock event is not obtained within the time-out; the lock result when the lock is not.
  int SetProgress(uint32_t timeout, int32_t step, int32_t percent);
  // Moves the percent by step: for a step of 1 or more to at most limit, for a smaller step to at
  // least limit (a negative limit counts as 0); then clamped to 0..100, written and signalled
  // when it changed. Results as SetProgress.
  int AddPercent(int32_t limit, int32_t step, uint32_t timeout);
  // Width and height the current task asks the outputs for: 1 with both when a task is
  // connected and names a size of at least 1 x 1, else 0 with nothing written. The task's
  // members are not served yet, so no task names a size so far.
  int GetTaskResolution(int32_t* width, int32_t* height);

 private:
  // Takes the lock exclusively and the header-lock event: 1, or the failure result with both
  // left as they were.
  int EnterHeader(uint32_t timeout);
  // Sets the progress event when changed, gives the header-lock event back, unlocks. 1.
  int LeaveHeader(bool changed);
};

}  // namespace lw
