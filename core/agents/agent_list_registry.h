#pragma once
// What the scheduler-agent registry and the device-agent registry have in common: a list of
// agents guarded by a reader/writer lock and an initialised flag. The look-ups by id and name,
// the copying of a name, the taking of the lock and the stop-all loop behave the same in both,
// so they live here once; each registry keeps its own checks, error numbers and choice of which
// agent to take out next.
//
// Results follow the registries: 1 done, -2 failure, or the lock result (0 time-out, -1
// released by the close event) with error 17 when the lock was not obtained.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/base/list.h"
#include "core/runtime/base/rw_lock.h"

namespace LWRunTimeEnvironement {

// How long every teardown (a registry, a process list or the runtime object destroyed, the
// library unloaded) gives each leftover agent or thread to stop before it abandons it.
inline constexpr uint32_t kTeardownStopTimeout = 3000;

// Stops an agent whose thread may run and deletes it: AM_QUIT and a wait within timeout when
// its loop runs, else (or when that fails) a halt; a thread still running then is terminated.
// The stop error (76 for a terminated thread) goes to error. A terminated thread that is still
// inside the agent's code deletes the agent itself when it leaves (CLWAgent::Destroy).
int StopAndDeleteAgent(CLWAgent* agent, uint32_t timeout, int* error);

namespace agent_list {

// 1 when bInitialised is 1, else 0 with error 12.
int CheckInitialised(int32_t bInitialised, int* error);
// The lock's result; error 17 when it was not obtained.
int TakeLock(lw::SLWRWLock& lock, bool exclusive, uint32_t timeout, int* error);
// The agent with that id; the caller holds the lock.
CLWAgent* FindIdLocked(const lw::SLWList<CLWAgent>& agents, int32_t id);

// Under the shared lock; null when absent (22). Error 13 for a negative id, 5 for a missing
// or empty name.
CLWAgent* FindById(lw::SLWRWLock& lock, int32_t bInitialised, const lw::SLWList<CLWAgent>& agents,
                   int32_t id, uint32_t timeout, int* error);
CLWAgent* FindByName(lw::SLWRWLock& lock, int32_t bInitialised, const lw::SLWList<CLWAgent>& agents,
                     const char* name, uint32_t timeout, int* error);
// Copies the name of the agent with that id into a 72-character buffer. Errors 13 (negative
// id, missing buffer), 22.
int CopyNameById(lw::SLWRWLock& lock, int32_t bInitialised, const lw::SLWList<CLWAgent>& agents,
                 int32_t id, char* buffer, uint32_t timeout, int* error);

// Starts an agent that is about to be listed, and its thread: -2 with error 49 when the start
// fails (the agent is halted again) or 51 when the thread does not start; 1.
int StartAgentAndThread(CLWAgent* agent, uint32_t timeout, int* error);

// Posts to agent; error receives 0, the post's own error (result -2) or 59.
int PostTo(CLWAgent* agent, int32_t code, intptr_t parameter, uint32_t timeout, int* error);

// Posts to the agent findLocked gives under the shared lock with post(agent), outside the lock,
// the agent's registryPosts counted while it runs (so that it is not deleted meanwhile). post's
// result, or -2 with 22 when none is found and 17 when the lock was not obtained.
template <typename FindLocked, typename Post>
int PostCounted(lw::SLWRWLock& lock, uint32_t timeout, int* error, FindLocked findLocked,
                Post post) {
  if (TakeLock(lock, false, timeout, error) != 1) return -2;
  CLWAgent* agent = findLocked();
  if (agent != nullptr) agent->registryPosts.fetch_add(1, std::memory_order_acq_rel);
  lock.Unlock();
  if (agent == nullptr) {
    lw::SetError(error, lw::kErrAgentNotFound);
    return -2;
  }
  const int posted = post(agent);
  agent->registryPosts.fetch_sub(1, std::memory_order_acq_rel);
  return posted;
}

// Posts with postOne(agent) -> true to stop to each agent of ids that findLocked(id) still
// gives, one after the other outside the lock: an agent taken out since the ids were collected
// is skipped, one posted to stays until its post is over.
using IdArray = lw::SLWArray<int32_t, lw::ZeroFilledValues<int32_t>>;

template <typename FindLocked, typename PostOne>
void PostToEachCounted(lw::SLWRWLock& lock, const IdArray& ids, uint32_t timeout,
                       FindLocked findLocked, PostOne postOne) {
  for (int32_t i = 0; i < ids.count; ++i) {
    bool done = false;
    PostCounted(lock, timeout, nullptr, [&] { return findLocked(ids[i]); },
                [&](CLWAgent* agent) {
                  done = postOne(agent);
                  return 1;
                });
    if (done) break;
  }
}

// Waits until the registry's posts to agent have ended; for an agent already taken out of its
// registry (no new post can reach it), before it is deleted.
void WaitForRegistryPosts(CLWAgent* agent);

// Takes out one agent per pass of the exclusive lock with takeNext (which unlinks it, or gives
// null when none is left) and stops and deletes it after the lock was released, so that an
// agent thread calling back into the registry while it ends never meets the lock. 1 when done,
// -1 when the lock was not obtained. error receives the first stop error, else 17 for a lock
// that was not obtained. beforeDelete sees each stopped agent while it still exists, so that
// agents that keep a pointer to it can let go first.
template <typename TakeNext, typename BeforeDelete>
int StopEach(lw::SLWRWLock& lock, uint32_t timeout, int* error, TakeNext takeNext,
             BeforeDelete beforeDelete) {
  int firstError = lw::kErrNone;
  for (;;) {
    if (lock.Lock(true, timeout) != 1) {
      lw::SetError(error, firstError != lw::kErrNone ? firstError : lw::kErrLockTimeout);
      return -1;
    }
    CLWAgent* agent = takeNext();
    lock.Unlock();
    if (agent == nullptr) break;
    int stopError = 0;
    CLWAgent::Stop(agent, timeout, &stopError);
    WaitForRegistryPosts(agent);
    beforeDelete(agent);
    CLWAgent::Destroy(agent);
    if (firstError == lw::kErrNone && stopError != lw::kErrNone) firstError = stopError;
  }
  lw::SetError(error, firstError);
  return 1;
}

template <typename TakeNext>
int StopEach(lw::SLWRWLock& lock, uint32_t timeout, int* error, TakeNext takeNext) {
  return StopEach(lock, timeout, error, takeNext, [](CLWAgent*) {});
}

}  // namespace agent_list

}  // namespace LWRunTimeEnvironement
