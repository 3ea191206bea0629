#pragma once
// The process agents of one workflow step of a scheduler: it starts them (with their threads),
// activates them and posts their start messages, deactivates, detaches and stops them, and tells
// the scheduler's message window what happened (WM_LW_PROCESSES_STOPPED, _DEACTIVATED,
// _STARTED with wParam 1 success or 0 failure and lParam the scheduler's entity id).
//
// The list lock is taken shared to walk the list and exclusive to change it. Activation, start,
// deactivation, detach and link messages are posted (and the synchronous ones waited for) while
// the lock is held; agents are stopped only after it was released. Errors: 5 argument missing,
// 12 not initialised, 13 agent not created, 22 not listed, 49 agent start failed, 51 thread start
// failed, 77 name empty or taken.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/notification_link.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"
#include "platform/os/types.h"
#include "platform/os/win_values.h"

namespace LWRunTimeEnvironement {

inline constexpr uint32_t WM_LW_PROCESSES_STOPPED = lwos::WM_USER + 13;
inline constexpr uint32_t WM_LW_PROCESSES_DEACTIVATED = lwos::WM_USER + 14;
inline constexpr uint32_t WM_LW_PROCESSES_STARTED = lwos::WM_USER + 15;

using ProcessAgentChain = lw::SLWList<CLWAgent>;

struct SLWProcessAgentList {
  int32_t bInitialised = 0;
  CLWAgent* pOwner = nullptr;  // the scheduler
  lw::SLWRWLock lock;
  lwos::HWND messageWindow = nullptr;  // null: no window messages
  ProcessAgentChain agents;            // owned, oldest first
  // Notification links the step's agents set up among each other: keepingAgent holds the entry,
  // flag records whether it is registered.
  SLWAgentLinkEntryArray linkRequests;
  // Posted when the step starts: notifiedAgent is the target, flag enables the entry.
  SLWAgentLinkEntryArray startMessages;

  SLWProcessAgentList();
  SLWProcessAgentList(const SLWProcessAgentList&) = delete;
  SLWProcessAgentList& operator=(const SLWProcessAgentList&) = delete;
  // Frees both arrays, deletes every listed agent (stopping it first, within
  // kTeardownStopTimeout) and closes the lock.
  ~SLWProcessAgentList();

  // 0 for a null owner or when initialised; -1 when the lock cannot be created; 1.
  int Init(CLWAgent* owner);
  // Starts a created agent and its thread and appends it. 1; 0 with 12 (not initialised), 13
  // (not created) or 77 (name empty or listed); -1 with 49 (start failed, agent halted) or 51
  // (thread not started).
  int AddAndStart(int* error, CLWAgent* agent);
  // Unlinks a listed agent and, after the lock, stops it (CLWAgent::Stop: error 76 when its
  // thread had to be terminated). Its result; -1 with 22 when not listed; 0 with 12. The caller
  // deletes the agent (CLWAgent::Destroy, which leaves it to a terminated thread still inside).
  int StopAgent(CLWAgent* agent, uint32_t timeout, int* error);
  // Unregisters the link requests and frees both arrays, then stops and deletes every agent,
  // newest first; posts WM_LW_PROCESSES_STOPPED. 1, or -1 when a step failed.
  int StopAll(uint32_t timeout);
  // Registers the link requests, activates every started agent (message 19, waited for) and
  // posts the enabled start messages in order, stopping at the first failure; posts
  // WM_LW_PROCESSES_STARTED. 1, -1 on failure, 0 when not initialised.
  int StartAll(uint32_t timeout);
  // Sends message 18 to every started agent; posts WM_LW_PROCESSES_DEACTIVATED (wParam 1 when
  // all answered 1). The lowest answer; -1 when the completion cannot be created.
  int DeactivateAll(uint32_t timeout);
  // Posts a message to the started agents (synchronous codes: only to those whose loop runs,
  // after the lock, with completion, which is reset after each). Synchronous: the lowest answer
  // (at most 1); otherwise 1. -1 when a post failed; 0 for a synchronous code without completion
  // or when not initialised.
  int SendToActive(int32_t code, lw::SLWCompletion* completion, uint32_t timeout);
  // Under the caller's hold of the lock: posts to every started agent; with a completion the
  // lowest of the post results and the answers (the completion is reset after each). 1, or -1
  // when a post failed. skip, when given, gets nothing.
  int SendToStarted(int32_t code, lw::SLWCompletion* completion, uint32_t timeout,
                    const CLWAgent* skip = nullptr);
  // An agent leaves the step: its start messages and link requests (and those naming no agent)
  // are removed, then every other started agent gets message 17 (completion tagged with the
  // leaving agent). The lowest answer; 1 when there is nobody to tell.
  int DetachAgent(CLWAgent* agent);
  // Unregister the link requests and free the named array. 1 or -1.
  int ClearStartMessages(uint32_t timeout);
  int UndoLinkRequests(uint32_t timeout);
  // Under the caller's hold of the lock: sends message 22 for every link request whose
  // registered flag differs from value to its keeping agent. Registering stops at the first
  // failure (-1); unregistering tries every entry. The lowest answer, 1 when nothing to do.
  int ToggleLinkEntries(int32_t value, uint32_t timeout);
  // Look-ups under the shared lock: 1 found; -1 with 22 not found; 0 with 12 (not initialised)
  // or 5 (id negative, argument missing).
  int GetAgentName(char (&name)[kEntityNameSize], int32_t id, int* error = nullptr);
  int FindById(CLWAgent** agent, int32_t id, int* error = nullptr);
  int FindByName(const char* name, CLWAgent** agent, int* error);
  // 1; 0 when not initialised, -1 when the lock was not obtained.
  int SetMessageWindow(lwos::HWND window, uint32_t timeout);
  // StopAll, closes the lock, clears flag, owner and window. 1, -1 when a step failed.
  int Close(uint32_t timeout);

 private:
  // Stops and deletes every listed agent, newest first; the lowest stop result (1 when empty).
  int StopAndDeleteAll(uint32_t timeout);
  void PostToWindow(uint32_t message, bool success);
  // Removes the entries whose target or keeping agent is null or agent.
  void RemoveEntriesOf(const CLWAgent* agent);
};

}  // namespace LWRunTimeEnvironement
