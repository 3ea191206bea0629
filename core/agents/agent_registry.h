#pragma once
// The process-wide list of live scheduler agents: the root scheduler IDLE and every scheduler it
// creates (agent types 11 to 27). It finds them by id, name or type, posts agent messages to
// them and keeps a status record for each (life state, activity, workflow step, open
// interactions, watchers), reporting every change to the core's hidden network window with
// WM_LW_AGENT_REGISTRY and to watching agents with the agent messages 100, 101 and 102.
//
// The registry releases its lock before it starts, halts, stops or messages (synchronously) an
// agent, so an agent thread that calls back into the registry never meets a lock held by the
// thread that starts or stops it; it never holds a lock of an agent.
//
// Results: 1 done, -2 failure, or the lock result (0 time-out, -1 released by the close event)
// with error 17 when `lock` was not obtained; error numbers go to the optional out-parameter.
// Every operation takes the caller's lock time-out (milliseconds, 0xFFFFFFFF infinite).
#include <cstdint>
#include <functional>

#include "core/agents/agent.h"
#include "core/agents/agent_list_registry.h"
#include "core/agents/agent_status.h"
#include "core/agents/entity.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"
#include "platform/os/types.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {

// Posted to the notification window: wParam one of the codes below, lParam the agent id.
inline constexpr uint32_t WM_LW_AGENT_REGISTRY = lwos::WM_USER + 46;
// The same numbers reach watching agents as agent messages, the watched agent's id as parameter.
inline constexpr int32_t AM_WATCHED_AGENT_CHANGED = 100;  // life state, activity or step
inline constexpr int32_t AM_WATCHED_AGENT_REMOVED = 101;
inline constexpr int32_t AM_WATCHED_INTERACTION = 102;  // an interaction was opened

// Event-mask bits of a status watcher.
inline constexpr int32_t kWatchLifeState = 1;
inline constexpr int32_t kWatchActivity = 2;
inline constexpr int32_t kWatchStep = 4;
inline constexpr int32_t kWatchRemoved = 8;
inline constexpr int32_t kWatchInteraction = 16;

// Flags of SLWAgentRegistry::Add.
inline constexpr int32_t kRegisterOnlyIntoEmpty = 1;
inline constexpr int32_t kRegisterAtFront = 2;

inline constexpr int32_t kPresenterType = 12;
inline constexpr int32_t kInterfaceStorageType = 17;
inline constexpr int32_t kNoInteractionType = 44;

// A watcher that could not be taken off its status record.
inline constexpr int kErrWatcherNotRemoved = 50;

// An open interaction as the registry keeps it: interactionType, then in `value` the
// interaction id, in `word0` the agent id and in `word1` the caller's value.
using SLWOpenInteraction = lw::SLWOpenInteraction;
using AgentList = lw::SLWList<CLWAgent>;
using AgentStatusList = lw::SLWList<lw::SLWAgentStatus>;
using AgentIdArray = lw::SLWArray<int32_t, lw::ZeroFilledValues<int32_t>>;
using InteractionArray = lw::SLWArray<lw::SLWOpenInteraction>;
using WatcherArray = lw::SLWArray<lw::SLWStatusWatcher>;
using EntityRefEntries = lw::SLWArray<SLWEntityRef>;

struct SLWAgentRegistry {
  lw::SLWRWLock lock;
  int32_t bInitialised = 0;
  lwos::HWND hNotifyWindow = nullptr;  // receives WM_LW_AGENT_REGISTRY; null until set
  AgentList agents;                    // in order, the root scheduler first
  AgentStatusList statuses;            // one per registered agent, in registration order

  SLWAgentRegistry();
  SLWAgentRegistry(const SLWAgentRegistry&) = delete;
  SLWAgentRegistry& operator=(const SLWAgentRegistry&) = delete;
  // Stops and deletes every agent still registered (newest first), frees the status records
  // and closes `lock`.
  ~SLWAgentRegistry();

  // --- registering ---------------------------------------------------------------------------
  // Registers a created agent and starts it and its thread. Errors 12, 5 (missing or not
  // created), 77 (name registered), 49 (kRegisterOnlyIntoEmpty and not empty, or the start
  // failed), 51 (thread start failed), 17 (the agent is stopped again and stays unregistered).
  int Add(CLWAgent* agent, int32_t flags, uint32_t timeout, int* error);
  // Unlinks the agent and its status record, stops it after the lock was released and tells
  // the watchers (101). 1, with error 76 when its thread did not end within the time-out (it
  // was abandoned); errors 5, 22 (the agent is not stopped then). The caller deletes it.
  int Remove(CLWAgent* agent, uint32_t timeout, int* error);
  // The same for the agent named "IDLE", handing it back.
  int RemoveIdle(CLWAgent** agent, uint32_t timeout, int* error);
  // Stops and deletes every agent but IDLE, newest first, one per pass of the lock. 1 when
  // done, 0 when not initialised or empty, -1 when the lock was not obtained. error receives the
  // first stop error (76 for a thread that had to be terminated). beforeDelete, when given,
  // is called with each agent once it stopped and before it is deleted.
  int StopAllButIdle(uint32_t timeout, int* error,
                     const std::function<void(CLWAgent*)>& beforeDelete = {});

  // --- look-ups (shared) ---------------------------------------------------------------------
  // Whether the agent is registered now; its pointer is only compared, so it may be stale.
  bool Lists(const CLWAgent* agent, uint32_t timeout);
  // Null when absent (error 22); error 13 for a negative id or a type outside 11..27 or 21.
  CLWAgent* FindById(int32_t id, uint32_t timeout, int* error);
  CLWAgent* FindByName(const char* name, uint32_t timeout, int* error);
  CLWAgent* FindByType(int32_t type, uint32_t timeout, int* error);
  // Ids of the agents of that type in list order; errors 13, 43, 22 (none).
  int ListByType(int32_t type, AgentIdArray* ids, uint32_t timeout, int* error);
  // *count = number of presenters (type 12); 1 when at least one, else -2.
  int CountPresenters(int32_t* count, uint32_t timeout, int* error);
  // Position (from 0) among the registered agents of its type; -2 when not registered.
  int GetIndexInType(const CLWAgent* agent, uint32_t timeout, int* error);
  // *ordinal = GetIndexInType (0 for the first of its type): 1, or -1 in *ordinal and a
  // negative result when the registry is not ready or the agent is not registered.
  int GetTypeOrdinal(int32_t* ordinal, const CLWAgent* agent, uint32_t timeout) {
    int error = 0;
    const int index = GetIndexInType(agent, timeout, &error);
    if (ordinal != nullptr) *ordinal = index >= 0 ? index : -1;
    return index >= 0 ? 1 : -2;
  }
  // Copies into a 72-character buffer the name of the registered agent with that id, or else of
  // the process agent with that id in the process list of a started registered scheduler.
  // Errors 13, 22.
  int GetAgentName(int32_t id, char* buffer, uint32_t timeout, int* error);

  // --- messages -------------------------------------------------------------------------------
  // Posts after the shared lock was released. Errors 5 (negative id, missing name), 22, 59 (the
  // post failed), or the post's own error when it returned -2.
  int PostById(int32_t id, int32_t code, intptr_t parameter, uint32_t timeout, int* error);
  int PostByName(const char* name, int32_t code, intptr_t parameter, uint32_t timeout, int* error);
  // Synchronous codes (17..42, parameter an lw::SLWCompletion, else -2): the started agents
  // concerned whose loop runs are collected under the lock and sent the message one after the
  // other after it, the completion being reset after each; its result is then the lowest
  // negative answer, or 0. Other codes are posted under the
  // shared lock to every started agent concerned. 1.
  int PostToAgents(int32_t code, const AgentIdArray& ids, intptr_t parameter, uint32_t timeout,
                   int* error);
  int PostToAllExcept(int32_t code, intptr_t parameter, const CLWAgent* skip, uint32_t timeout,
                      int* error);
  // Sends AM_CLIENT_LINK_REQUEST to the started agents whose loop runs, except skip, one at a
  // time in list order (the completion reset before each), until one answers with a result
  // other than -1. 1; -2 when not initialised, without completion or when collecting fails.
  int OfferClientLink(lw::SLWCompletion* completion, const CLWAgent* skip, uint32_t timeout,
                      int* error);

  // --- status ---------------------------------------------------------------------------------
  // Exclusive without time-out.
  int SetWindow(lwos::HWND window);
  // Errors 13 (negative id), 21 (no status record: the summary reads {-1, 53, 3, 3, 3, 0}).
  int GetStatus(int32_t id, lw::SLWAgentStatusSummary* summary, uint32_t timeout, int* error);
  // Store the value and tell the watchers of that event (code 100). -2 for a negative id, an
  // uninitialised registry or an agent without status record.
  int ReportLifeState(int32_t value, int32_t id, uint32_t timeout);
  int ReportActivity(int32_t value, int32_t id, uint32_t timeout);
  int ReportStep(int32_t step, int32_t id, uint32_t timeout);
  // Opens (adds or updates, then code 102) or closes (no notification) an interaction of the
  // agent. 1, or -2 for bad arguments, an agent without status record or no change (an entry
  // re-opened as it stands, or closing one that is not open): nobody is told then.
  int SetInteraction(int32_t id, int32_t interactionType, int32_t interactionId, int32_t value,
                     bool open, uint32_t timeout);
  // The GUI relay's record of the interaction it opened or closed for its requester: the entry
  // holds the member count. Results as SetInteraction.
  int SetInteractionState(bool open, int32_t requesterId, int32_t interactionType,
                          int32_t interactionId, int32_t memberCount, uint32_t timeout) {
    return SetInteraction(requesterId, interactionType, interactionId, memberCount, open, timeout);
  }
  // The agent's entry of that type; {44, -1, -1, 0} with error 21 when there is none. Error 13
  // for a negative id or a type above 43.
  int GetInteraction(int32_t id, int32_t interactionType, SLWOpenInteraction* entry,
                     uint32_t timeout, int* error);
  // Copies every interaction entry of the agent. Errors 13, 21, 43.
  int GetInteractions(int32_t id, InteractionArray* entries, uint32_t timeout, int* error);
  // Adds (or updates the mask of) a watcher and hands back the watched agent's summary ({-1, 53,
  // 3, 3, 3, 0} on failure). Errors 13, 21, 49.
  int AddWatcher(const lw::SLWStatusWatcher& watcher, lw::SLWAgentStatusSummary* summary,
                 uint32_t timeout, int* error);
  // Errors 13, 21, 50.
  int RemoveWatcher(const lw::SLWNotifyTarget& target, int32_t id, uint32_t timeout, int* error);

  // --- helpers of the controller stack ---------------------------------------------------------
  // Walks the entries from the newest: the first with an agent, role scheduler and an id of a
  // registered agent is the top; it is also the chosen one unless it is an interface-storage
  // scheduler (type 17), when the chosen one is the newest earlier entry of a registered agent of
  // another type (the top itself when there is none). 1; -2 with 21 when no entry qualifies.
  int FindTopClient(const EntityRefEntries& entries, int32_t* top, int32_t* chosen,
                    uint32_t timeout, int* error);
  // Posts AM_CLIENT_UNLINKED with the parameter to the agent of every entry that is registered
  // and started. 1 (also for no entries), -2 when not initialised, or the lock result.
  int NotifyStacked(const EntityRefEntries& entries, intptr_t parameter, uint32_t timeout);

 private:
  int CheckInitialised(int* error) const;
  int TakeLock(bool exclusive, uint32_t timeout, int* error);
  CLWAgent* FindIdLocked(int32_t id) const;
  lw::SLWAgentStatus* FindStatusLocked(int32_t id) const;
  // Unlinks agent and deletes its status record; with watchers, first collects those that
  // watch for removal.
  void UnlinkLocked(CLWAgent* agent, WatcherArray* watchers);
  // Stores a status word under the exclusive lock and notifies with code 100.
  int ReportValue(int32_t id, int32_t eventBit, int32_t value, uint32_t timeout);
  // After the lock: the window message, and the agent message to every collected watcher whose
  // target names an agent by id (form 0) or name (form 2); a watcher that is gone is skipped.
  void Notify(int32_t code, int32_t agentId, lwos::HWND window, const WatcherArray& watchers,
              uint32_t timeout);
  // Collects the ids of the started agents whose loop runs (ids null: all but skip) under the
  // shared lock.
  int CollectRunning(const AgentIdArray* ids, const CLWAgent* skip, AgentIdArray* out,
                     uint32_t timeout, int* error);
  // The registered agent with id whose loop runs, else null; under the lock.
  CLWAgent* FindRunningLocked(int32_t id) const;
  auto RunningById() const {
    return [this](int32_t id) { return FindRunningLocked(id); };
  }
  int PostToSet(int32_t code, const AgentIdArray* ids, intptr_t parameter, const CLWAgent* skip,
                uint32_t timeout, int* error);
};

// True for the agent types the registry holds (11..27 without 21).
bool IsSchedulerType(int32_t type);

}  // namespace LWRunTimeEnvironement
