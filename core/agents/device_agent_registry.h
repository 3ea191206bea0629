#pragma once
// The process-wide list of the interface agents that sessions share (display outputs, cameras,
// image windows, desktop grabbers, file loaders, GUI relays). They outlive the sessions that use
// them and are stopped all together when the root scheduler ends. The controller stack with
// which such an agent passes control from one scheduler to the next is in controller_stack.h.
//
// The lock is released before an agent is started, stopped or sent a synchronous message.
// Results: 1 done, -2 failure, or the lock result with error 17; error numbers go to the
// optional out-parameter. Every operation takes the caller's lock time-out.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/agent_list_registry.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"

namespace LWRunTimeEnvironement {

// The Direct3D output agent's type and the message that the root scheduler sends it for the
// behaviour request with code 35.
inline constexpr int32_t kDisplayOutputType = 4;
inline constexpr int32_t AM_DISPLAY_REQUEST = 97;

struct SLWDeviceAgentRegistry {
  lw::SLWRWLock lock;
  int32_t bInitialised = 0;
  lw::SLWList<CLWAgent> agents;  // in registration order

  SLWDeviceAgentRegistry();
  SLWDeviceAgentRegistry(const SLWDeviceAgentRegistry&) = delete;
  SLWDeviceAgentRegistry& operator=(const SLWDeviceAgentRegistry&) = delete;
  // Stops and deletes every agent still registered, each within kTeardownStopTimeout (one that
  // does not stop is abandoned), and closes `lock`.
  ~SLWDeviceAgentRegistry();

  // Starts a created agent and its thread and appends it. Errors 12, 13 (missing or not
  // created), 77 (name registered), 49 (start failed: halted), 51 (thread start failed), 17
  // (stopped again).
  int AddAndStart(CLWAgent* agent, uint32_t timeout, int* error);
  // Unlinks the agent and stops it after the lock. 1; -2 with 22 when not registered, 5 for a
  // missing agent. The caller deletes it (CLWAgent::Destroy).
  int RemoveAndStop(CLWAgent* agent, uint32_t timeout, int* error);
  // Takes out, stops and deletes every agent, first to last, one per pass of the lock. 1 when
  // done, 0 when not initialised, -1 when the lock was not obtained. error receives the first
  // stop error (76 for a thread that had to be terminated).
  int StopAll(uint32_t timeout, int* error);

  // Shared look-ups; null when absent (22). Error 13 for a negative id, 5 for a missing name.
  CLWAgent* FindById(int32_t id, uint32_t timeout, int* error);
  CLWAgent* FindByName(const char* name, uint32_t timeout, int* error);
  // Copies the name into a 72-character buffer. Errors 13, 22.
  int GetNameById(int32_t id, char* buffer, uint32_t timeout, int* error);
  // The first agent whose name begins with prefix (and whose controller is controller, when
  // given): its full name into buffer (at most bufferLength characters, terminated). Errors 13
  // (missing buffer or empty prefix), 22.
  int FindNameByPrefix(char* buffer, int32_t bufferLength, const char* prefix,
                       const CLWAgent* controller, uint32_t timeout, int* error);
  // Posts after the shared lock; 1, or -2 when absent or the post failed.
  int PostByName(const char* name, int32_t code, intptr_t parameter, uint32_t timeout, int* error);
  // Sends AM_DETACH_AGENT with the completion to every started agent (but skip) whose loop runs
  // and that has a controller, one after the other after the lock, resetting the completion
  // after each. 1, or -2 when not initialised, without completion or when collecting fails.
  int DetachFromAll(lw::SLWCompletion* completion, const CLWAgent* skip, uint32_t timeout,
                    int* error);
  // Posts AM_DISPLAY_REQUEST to every started display output under the shared lock. 1.
  int PostToDisplays(uint32_t timeout, int* error);

 private:
  int CheckInitialised(int* error) const;
  int TakeLock(bool exclusive, uint32_t timeout, int* error);
};

}  // namespace LWRunTimeEnvironement
