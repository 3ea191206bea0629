#pragma once
// The core's side of the process interface: an outside host program drives the core through a
// shared header that it maps into both processes, guarded by the host's header-lock event (auto
// reset, taken before the header is touched and set afterwards). The host writes a task into the
// header and sets its request event; the core's worker thread turns the task into a behaviour
// request, the core reports progress into the header, and the task's end writes the result (and
// any answer into the host's task buffer) and sets the done event. The core only opens what the
// host made (platform/ipc); everything it reads there is the host's and is checked before use.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/agents/agent_status.h"

#include "core/runtime/base/rw_lock.h"
#include "platform/ipc/shared_mapping.h"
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
// The worker's end code when the host process ended.
inline constexpr uint32_t kIpcEndHostGone = 7;

struct SLWCoreRuntime;
struct SLWUMA_GUICtrlData;

// The payload types the tasks read (control types of the task buffer's members).
inline constexpr int32_t kIpcMemberOutputRequest = 49;
inline constexpr int32_t kIpcMemberCalibSetFile = 51;
inline constexpr int32_t kIpcMemberSettingsRequest = 52;
inline constexpr int32_t kIpcMemberPlaylist = 53;
inline constexpr int32_t kIpcMemberContentReference = 54;
inline constexpr int32_t kIpcMemberFileList = 55;

// Where a member of the payload lies: its control type and its bytes in the payload copy.
struct SLWIpcMember {
  int32_t type = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

struct SLWProcessInterface {
  SLWRWLock lock;           // guards the members below; see the methods for how it is held
  int32_t initialised = 0;  // 1 when the lock was created at construction
  SLWCoreRuntime* runtime = nullptr;
  int32_t bConnected = 0;
  ProcessInterfaceHeader* pHeader = nullptr;  // the host's header, mapped (view below)
  lwos::SharedView view;
  lwos::HANDLE headerLockEvent = nullptr;  // the host's, auto reset
  lwos::HANDLE requestEvent = nullptr;     // set by the host after writing a task
  lwos::HANDLE doneEvent = nullptr;        // set by the core when a task is answered or finished
  lwos::HANDLE progressEvent = nullptr;    // set by the core when step or percent changed
  lwos::HANDLE stopEvent = nullptr;        // ends the worker thread
  lwos::HANDLE workerThread = nullptr;
  uint32_t workerThreadId = 0;
  lwos::HANDLE hostProcess = nullptr;  // signalled when the host ends
  uint32_t hostProcessId = 0;
  lwos::HWND frontendWindow = nullptr;
  int32_t usingType = 0;
  int32_t currentTask = 0;  // 0 none
  int32_t answerChanged = 0;
  std::vector<uint8_t> payload;  // the copy of the host's task buffer
  SLWTaskArray tasks;            // started presentations: {presenter id, process kind 14, origin 3}
  // Guards the connected flag, the stop event and the worker's handle for a stop that must not
  // wait for the lock (which the worker holds while it waits for the host); taken inside it.
  std::mutex stopGuard;

  SLWProcessInterface();
  ~SLWProcessInterface();
  SLWProcessInterface(const SLWProcessInterface&) = delete;
  SLWProcessInterface& operator=(const SLWProcessInterface&) = delete;

  // --- connection (process_interface_connect.cpp) --------------------------------------------
  // Opens the host's mapping (mappingName, UTF-8), its process and its five events and starts
  // the worker thread. 1; -2 with *err 5 (no name), 48 (connected already), 37 (an object
  // missing or a bad event name: nothing stays open), 13 (header size not 208), 12 (not
  // initialised); a lock failure gives the lock's result with 17.
  int Connect(const char* mappingName, lwos::HWND window, int* err, uint32_t timeout);
  // Stops the worker (stop event, 2,000 ms, then abandoned with exit code 76), unmaps the
  // header and closes every handle; nothing is told to the host. 1; lock failures as Connect.
  int Close(uint32_t timeout);
  // Sets the stop event and waits (at most 2,000 ms) for the worker to end, which tells the front
  // end; the connection stays open, so a running task can still be finished. The core's stop does
  // this first: a worker waiting for a host that keeps its header lock holds the interface's lock.
  // 1; 0 when not connected; lock failures as Connect.
  int StopWorker(uint32_t timeout);
  bool IsConnected() const { return bConnected != 0; }
  // The current task (0 when not connected) and the using type, under the shared lock.
  int GetCurrentTask(int32_t* task, int* err, uint32_t timeout);
  int GetUsingType(int32_t* type, int* err, uint32_t timeout);

  // --- progress (process_interface.cpp) ------------------------------------------------------
  // Step clamped to 0..9, percent to at most 100, step value -1; written and the progress event
  // set only when one of the three differs from the header. 1; -2 when not connected or the
  // header-lock event is not obtained within the time-out; the lock result when the lock is not.
  int SetProgress(uint32_t timeout, int32_t step, int32_t percent);
  // Step limited to at most 9, the value as given; written and signalled only on change.
  int SetStepValue(int32_t step, int32_t value, uint32_t timeout);
  // Percent clamped to 0..100; written and signalled only on change.
  int SetPercent(int32_t percent, uint32_t timeout);
  // Moves the percent by step: for a step of 1 or more to at most limit, for a smaller step to at
  // least limit (a negative limit counts as 0); then clamped to 0..100, written and signalled
  // when it changed. Results as SetProgress.
  int StepPercent(int32_t limit, int32_t step, uint32_t timeout);

  // --- tasks (process_interface_tasks.cpp) ---------------------------------------------------
  // Serves the host's request on the worker thread. 0 served; else the error that ends the
  // worker (9 not connected, 20 header lock, or -1 when the stop event came first).
  int ServeRequest();
  // Finishes the current task (task, 11 for any, or any while a cancel runs) with result
  // (clamped to 0..113; 74 when the answer could not be written back). 1 finished; 0 nothing to
  // finish; -2 when the host changed the task meanwhile, not connected or no header lock.
  int FinishTask(int32_t task, int32_t result, uint32_t timeout);
  // FinishTask of any task for the core's stop: the host's header lock is waited for at most
  // 2,000 ms (within the time-out), so a host that keeps it does not hold the stop.
  int FinishTaskForStop(int32_t result, uint32_t timeout);

  // --- payload (process_interface_payload.cpp) -----------------------------------------------
  // Copies member index into a new control-data block of its type (init part, the rest as work
  // buffer). 1 with *task the current task; -2 with *err 9, 21, 7, 13 or 37.
  int GetTaskMember(int32_t index, SLWUMA_GUICtrlData* block, int32_t* task, int* err,
                    uint32_t timeout);
  // The control type of every member in order; *task the current task. 1; -2 with *err.
  int ListMemberTypes(std::vector<int32_t>* types, int32_t* task, int* err, uint32_t timeout);
  // Overwrites the first member of the block's type whose size is the block's init plus work
  // size, for the current task only. 1; 0 no such member or another task; -2 with *err.
  int WriteAnswerMember(const SLWUMA_GUICtrlData& block, int32_t task, int* err, uint32_t timeout);
  // Width and height of the first type-49 member (else type 53) when both are at least 1: 1;
  // 0 otherwise; -2 not connected or lock failure.
  int GetTaskResolution(int32_t* width, int32_t* height, uint32_t timeout);

  // Finds member number index (index >= 0) or the first member of type (index < 0) in the
  // payload copy: 1; else the error number (21 none or no payload, 7 past the payload).
  int FindMember(int32_t type, int32_t index, SLWIpcMember* member) const;

 private:
  // Takes the lock exclusively and the header-lock event: 1, or the failure result with both
  // left as they were.
  int EnterHeader(uint32_t timeout);
  // Sets the progress event when changed, gives the header-lock event back, unlocks. 1.
  int LeaveHeader(bool changed);
  // A member read under the shared lock (0 when connectedOnly and not connected).
  int ReadShared(int32_t SLWProcessInterface::*member, bool connectedOnly, int32_t* value, int* err,
                 uint32_t timeout);
  // Closes what Connect opened, under the lock held exclusively; the worker has ended.
  void ReleaseConnection();
  // A failed connection after the mapping opened: sets the done, header-lock and stop events
  // that were opened, then closes everything.
  void FailAfterOpening();
  // Sets the stop event for a worker that still runs, under stopGuard only: 1 with *connected
  // and *worker the worker's handle (to wait for without any lock); -2 when not initialised.
  int SignalWorkerStop(lwos::HANDLE* worker, bool* connected);
  // The worker's wait for the header-lock event, which the stop event and the host's end also
  // end: 1 taken, 0 the stop event came, kIpcEndHostGone the host ended, -1 the wait failed.
  int TakeHeaderLockOrStop();
  // Takes the header-lock event within the time-out: true; false when it did not come or the host
  // ended (a host that is gone never gives it back).
  bool TakeHeaderLock(uint32_t timeout);
  int FinishTaskWithin(int32_t task, int32_t result, uint32_t timeout, uint32_t headerTimeout);
  int ReadHostPayload();
  int StartTask(int32_t task);
  int StartLoadCalibSet();
  int StartDeleteSettings();
  int StartPresentFileList();
  int CancelTask();
  void EndTask();
  // Writes result into the header, sets the done and header-lock events.
  void AnswerHost(int32_t result);
  int PostTaskRequest(int32_t category, int32_t code, int32_t target, int32_t second,
                      int32_t fourth, uint32_t flags, const char* path);
};

class SLWRWLockHold;
// A method's answer when the interface lock was not obtained: the lock's result, error 17.
int LockFailed(const SLWRWLockHold& hold, int* err);

// The worker thread of a connection (parameter: the interface).
uint32_t RunProcessInterfaceThread(void* parameter);

}  // namespace lw
