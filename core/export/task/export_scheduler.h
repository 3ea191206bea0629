#pragma once
// The export scheduler "SA_CalibCommerce" (CLWSA_CalibCommerce): runs the calibration exports,
// imports and conversions the root scheduler hands it. It does no calibration work itself: for
// each request IDLE writes into its data set (channel 81) and steps it with, it starts one task
// agent (CLWPA_CalibCommerceTask) with a copy of the request, a GUI relay of the task's own and
// the display output that all its tasks share, and keeps one slot per running task. When a task
// ends, its slot goes and whoever asked for the task is told (AM_EXPORT_DONE). The scheduler
// ends by itself once its last slot is gone, and IDLE then deletes it; there is at most one.
//
// All members are touched on the scheduler's own thread only.
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/scheduler_agent.h"
#include "core/api/exports/export_task.h"
#include "core/runtime/base/array.h"
#include "core/runtime/records/export_records.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;

using lw::AM_EXPORT_DONE;

inline constexpr int32_t kExportSchedulerAgentType = 16;
inline constexpr const char* kExportTaskRelayName = "IA_GUICTRL_CALIBCOMMERCE";

// Error numbers of the scheduler.
inline constexpr int kErrExportUnknownKind = 1;
inline constexpr int kErrExportParamKind = 3;
inline constexpr int kErrExportBadRequest = 13;
inline constexpr int kErrExportLink = 18;
inline constexpr int kErrExportTaskNotStarted = 29;
inline constexpr int kErrExportNoMemory = 30;
inline constexpr int kErrExportNoSlot = 37;

// Reply modes of a request (its content-space reference's version word).
inline constexpr int32_t kExportReplyToAgent = 0;
inline constexpr int32_t kExportReplyToController = 2;
inline constexpr int32_t kExportReplyNone = 4;

// One running task.
struct SLWExportTaskSlot {
  int32_t idDisplayAgent = -1;
  int32_t idRelay = -1;
  CLWAgent* task = nullptr;
  CLWAgent* display = nullptr;
  CLWAgent* relay = nullptr;
  lw::SLWExportOpDef request;
  SLWExportEntry target;  // only when the request names exactly one

  // Ids -1, pointers null, the request reset, the target empty.
  void Clear();
};

class CLWSA_CalibCommerce : public CLWSchedulerAgent {
 public:
  lw::SLWArray<SLWExportTaskSlot> vSlots;
  SLWDeviceInfoArray vDisplays;
  // The display output all tasks share: the agent, its id, the display it shows on and the
  // number of slots that hold it.
  CLWAgent* sharedDisplay = nullptr;
  int32_t idSharedDisplay = -1;
  int32_t idSharedDisplayResource = -1;
  CLWDataSet* sharedDisplaySet = nullptr;
  int32_t qSharedDisplayUses = 0;
  lw::SLWDxDisplayParam dxParam;
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;  // MANAGE_RESOURCE

  CLWSA_CalibCommerce();
  ~CLWSA_CalibCommerce() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWSA_CalibCommerce; }

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  // The parameter must be a CLWSAP_CalibCommerce (3). Creates and links its data set (30, 13),
  // links MANAGE_RESOURCE (18). -1 on failure (the data set destroyed).
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  // Every slot removed, the last first, with reply 0; back to step 0.
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  int RegisterGuiControls(int* error) override;

  // The cycle IDLE's step starts: step 0 prepares and goes on with step 1, which starts the
  // task of the request channel 81 holds. 1 started (or nothing to start), -1.
  int Step(int* error);
  int PrepareRun();
  int ReloadDisplays(int* error);
  // 1 a task was started, or the request was no task (errors 13, 1); -1 when no task could be
  // started for it (37, 29, 18): no slot is left behind.
  int StartTask(int* error);
  // 1 when a shared display output is held afterwards, 0 when none can be had.
  int EnsureSharedDisplay();
  int ReleaseSharedDisplay();
  // Stops the slot's task, lets its relay and its hold of the shared display go and answers
  // its requester with reply. 1 removed; 0 for an index beyond the slots, or when something
  // could not be released (the slot stays with what is left, for a later try).
  int RemoveTask(int32_t index, int32_t reply);
  int RemoveAllTasks(int32_t reply);
  int RemoveTasksOfDisplay(const CLWAgent* display);

 private:
  // The answer for the slot's requester, kept until Settle sends it.
  void Reply(SLWExportTaskSlot* slot, int32_t reply);
  // A handler's result with the answers kept meanwhile: a scheduler that ends (0 or -1) tells
  // IDLE first and its requesters after, so that a requester's next request reaches IDLE only
  // once IDLE knows that this scheduler is gone (it then starts a fresh one).
  int Settle(int result);

  // The agent that started the failed task's run unattended hears its error.
  void ReplyUnattendedFailure(const CLWAgent* task);

  std::vector<std::pair<int32_t, int32_t>> vReplies;  // requester id, answer
};

// Gives the agent factory the classes of the export: the scheduler and its task agent. 1, also
// when they are there already.
int RegisterExportClasses();

}  // namespace LWRunTimeEnvironement
