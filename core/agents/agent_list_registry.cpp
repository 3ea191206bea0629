/*
 * Carries out the steps an agent registry needs around its locked list: look-ups, starting an
 * agent with its thread, posting, and stopping and deleting. A look-up checks the initialised
 * flag, then its arguments, and holds the shared lock for the search alone. Posts run outside that
 * lock, so registryPosts counts them and deletion waits until the count is back at 0. Error
 * numbers go through SetError to the caller's error argument.
 */
#include "core/agents/agent_list_registry.h"

#include <cstring>

#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {

using lw::SetError;

int StopAndDeleteAgent(CLWAgent* agent, uint32_t timeout, int* error) {
  if (agent == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return 0;
  }
  const int stopped = CLWAgent::Stop(agent, timeout, error);
  // Waiting after the stop keeps the wait short, and deleting before the count is 0 would free the
  // agent under a running post. The agent must already be out of its registry, or new posts could
  // follow.
  agent_list::WaitForRegistryPosts(agent);
  CLWAgent::Destroy(agent);
  // The agent is gone whatever this value says.
  return stopped;
}

namespace agent_list {

int PostTo(CLWAgent* agent, int32_t code, intptr_t parameter, uint32_t timeout, int* error) {
  int postError = 0;
  const int posted = CLWAgent::PostMessage(agent, code, parameter, &postError, timeout);
  if (posted == 1) {
    SetError(error, lw::kErrNone);
  } else {
    SetError(error, posted == -2 ? postError : lw::kErrPostFailed);
  }
  return posted;
}

// The acquire load pairs with the decrement in PostCounted, so the post's last accesses to the
// agent come before its deletion.
void WaitForRegistryPosts(CLWAgent* agent) {
  // A post counts only while it posts to this one stopped agent, which refuses it or answers
  // what it drops: the wait is short.
  while (agent->registryPosts.load(std::memory_order_acquire) > 0) lwos::Sleep(1);
}

int CheckInitialised(int32_t bInitialised, int* error) {
  if (bInitialised == 1) return 1;
  SetError(error, lw::kErrNotInitialised);
  return 0;
}

int TakeLock(lw::SLWRWLock& lock, bool exclusive, uint32_t timeout, int* error) {
  const int locked = lock.Lock(exclusive, timeout);
  if (locked != 1) SetError(error, lw::kErrLockTimeout);
  return locked;
}

CLWAgent* FindIdLocked(const lw::SLWList<CLWAgent>& agents, int32_t id) {
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a->entityId == id) return a;
  }
  return nullptr;
}

CLWAgent* FindById(lw::SLWRWLock& lock, int32_t bInitialised, const lw::SLWList<CLWAgent>& agents,
                   int32_t id, uint32_t timeout, int* error) {
  if (!CheckInitialised(bInitialised, error)) return nullptr;
  if (id < 0) {
    SetError(error, lw::kErrBadRequest);
    return nullptr;
  }
  if (TakeLock(lock, false, timeout, error) != 1) return nullptr;
  CLWAgent* found = FindIdLocked(agents, id);
  lock.Unlock();
  SetError(error, found != nullptr ? lw::kErrNone : lw::kErrAgentNotFound);
  return found;
}

CLWAgent* FindByName(lw::SLWRWLock& lock, int32_t bInitialised, const lw::SLWList<CLWAgent>& agents,
                     const char* name, uint32_t timeout, int* error) {
  if (!CheckInitialised(bInitialised, error)) return nullptr;
  if (name == nullptr || name[0] == 0) {
    SetError(error, lw::kErrBadArgument);
    return nullptr;
  }
  if (TakeLock(lock, false, timeout, error) != 1) return nullptr;
  CLWAgent* found = agents.FindByName(name);
  lock.Unlock();
  SetError(error, found != nullptr ? lw::kErrNone : lw::kErrAgentNotFound);
  return found;
}

int CopyNameById(lw::SLWRWLock& lock, int32_t bInitialised, const lw::SLWList<CLWAgent>& agents,
                 int32_t id, char* buffer, uint32_t timeout, int* error) {
  if (!CheckInitialised(bInitialised, error)) return -2;
  if (id < 0 || buffer == nullptr) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(lock, false, timeout, error);
  // A lock result of 0 or -1 is passed on as it is, while the other failures give -2.
  if (locked != 1) return locked;
  const CLWAgent* found = FindIdLocked(agents, id);
  // Copied under the lock, while the agent is still listed; the full kEntityNameSize bytes are
  // written whatever the length of the name.
  if (found != nullptr) std::memcpy(buffer, found->name, kEntityNameSize);
  lock.Unlock();
  SetError(error, found != nullptr ? lw::kErrNone : lw::kErrAgentNotFound);
  return found != nullptr ? 1 : -2;
}

int StartAgentAndThread(CLWAgent* agent, uint32_t timeout, int* error) {
  int startError = 0;
  if (agent->Start(&startError) != 1) {
    agent->Halt(timeout);
    lw::SetError(error, lw::kErrStartFailed);
    return -2;
  }
  // The thread comes second because RunAgentLoop refuses an agent that is not started.
  if (agent->StartThread() != 1) {
    lw::SetError(error, lw::kErrThreadStartFailed);
    return -2;
  }
  return 1;
}

}  // namespace agent_list

}  // namespace LWRunTimeEnvironement
