/*
 * Keeps a lock-guarded list of running agents and starts, stops, finds and messages them for
 * callers. An agent enters the list only after its start succeeded, and it is unlinked before it
 * is stopped, so the lock is not held while its thread starts or ends. Look-ups share the lock,
 * while changes to the list take it exclusively. Most of the locking, starting and posting steps
 * are done by the agent_list helpers, to which the methods here pass the lock, the list and the
 * caller's time-out.
 */
#include "core/agents/device_agent_registry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SetError;

}  // namespace

// The flag is set only when the lock could be created; without it the other operations give up
// before they touch the lock.
SLWDeviceAgentRegistry::SLWDeviceAgentRegistry() {
  bInitialised = lock.Init(nullptr) == 1 ? 1 : 0;
}

SLWDeviceAgentRegistry::~SLWDeviceAgentRegistry() {
  // Runs without the lock, so no other thread may still use the registry. Unlinking first moves
  // head on to the next agent and keeps a deleted one out of the list.
  while (CLWAgent* agent = agents.head) {
    agents.Unlink(agent);
    StopAndDeleteAgent(agent, kTeardownStopTimeout, nullptr);
  }
  lock.Close();
  bInitialised = 0;
}

int SLWDeviceAgentRegistry::CheckInitialised(int* error) const {
  return agent_list::CheckInitialised(bInitialised, error);
}

int SLWDeviceAgentRegistry::TakeLock(bool exclusive, uint32_t timeout, int* error) {
  return agent_list::TakeLock(lock, exclusive, timeout, error);
}

int SLWDeviceAgentRegistry::AddAndStart(CLWAgent* agent, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  // Only a freshly created agent is accepted, so one that was already started cannot be started a
  // second time here.
  if (agent == nullptr || agent->lifeState != kLifeCreated) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  // Refuses a second agent of the same name as well as the same object; linking a node twice would
  // corrupt the list.
  const bool taken = agents.FindByName(agent->name) != nullptr || agents.Contains(agent);
  lock.Unlock();
  if (taken) {
    SetError(error, lw::kErrAlreadyRegistered);
    return -2;
  }
  if (agent_list::StartAgentAndThread(agent, timeout, error) != 1) return -2;
  locked = TakeLock(true, timeout, error);
  if (locked != 1) {
    // The agent runs but is not listed, so StopAll and the destructor would never reach it; it has
    // to be stopped here.
    CLWAgent::Stop(agent, timeout, nullptr);
    SetError(error, lw::kErrLockTimeout);
    return locked;
  }
  agents.PushBack(agent);
  lock.Unlock();
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWDeviceAgentRegistry::RemoveAndStop(CLWAgent* agent, uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (agent == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  const int locked = TakeLock(true, timeout, error);
  if (locked != 1) return locked;
  // The unlink under the exclusive lock decides who stops the agent: of two concurrent callers one
  // finds it, the other gets kErrAgentNotFound.
  const bool found = agents.FindAndUnlink(agent);
  lock.Unlock();
  if (!found) {
    SetError(error, lw::kErrAgentNotFound);
    return -2;
  }
  int stopError = 0;
  CLWAgent::Stop(agent, timeout, &stopError);
  // Comes after the unlink, when look-ups in this list can no longer yield the agent for a new
  // post.
  agent_list::WaitForRegistryPosts(agent);
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWDeviceAgentRegistry::StopAll(uint32_t timeout, int* error) {
  SetError(error, lw::kErrNone);
  if (bInitialised != 1) return 0;
  // First to last, in registration order.
  return agent_list::StopEach(lock, timeout, error, [this]() -> CLWAgent* {
    // Each call unlinks the agent it hands out, so the next call yields the following one; null
    // means the list is empty.
    CLWAgent* agent = agents.head;
    if (agent != nullptr) agents.Unlink(agent);
    return agent;
  });
}

CLWAgent* SLWDeviceAgentRegistry::FindById(int32_t id, uint32_t timeout, int* error) {
  return agent_list::FindById(lock, bInitialised, agents, id, timeout, error);
}

CLWAgent* SLWDeviceAgentRegistry::FindByName(const char* name, uint32_t timeout, int* error) {
  return agent_list::FindByName(lock, bInitialised, agents, name, timeout, error);
}

int SLWDeviceAgentRegistry::GetNameById(int32_t id, char* buffer, uint32_t timeout, int* error) {
  return agent_list::CopyNameById(lock, bInitialised, agents, id, buffer, timeout, error);
}

int SLWDeviceAgentRegistry::FindNameByPrefix(char* buffer, int32_t bufferLength, const char* prefix,
                                             const CLWAgent* controller, uint32_t timeout,
                                             int* error) {
  if (!CheckInitialised(error)) return -2;
  if (buffer == nullptr || bufferLength <= 0 || prefix == nullptr || prefix[0] == 0) {
    SetError(error, lw::kErrBadRequest);
    return -2;
  }
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  const size_t prefixLength = strnlen(prefix, kEntityNameSize);
  const CLWAgent* found = nullptr;
  for (const CLWAgent* a = agents.head; a != nullptr && found == nullptr;
       a = static_cast<const CLWAgent*>(a->next)) {
    if (std::strncmp(a->name, prefix, prefixLength) != 0) continue;
    if (controller != nullptr && a->parent != controller) continue;
    found = a;
  }
  if (found != nullptr) {
    // Leaves room for the terminator: with bufferLength 8 a name of 12 characters gives 7
    // characters and a zero at index 7. The copy is made under the lock because the agent may be
    // removed once it is released.
    const size_t length =
        std::min(strnlen(found->name, kEntityNameSize), static_cast<size_t>(bufferLength) - 1);
    std::memcpy(buffer, found->name, length);
    buffer[length] = 0;
  }
  lock.Unlock();
  SetError(error, found != nullptr ? lw::kErrNone : lw::kErrAgentNotFound);
  return found != nullptr ? 1 : -2;
}

int SLWDeviceAgentRegistry::PostByName(const char* name, int32_t code, intptr_t parameter,
                                       uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  if (name == nullptr || name[0] == 0) {
    SetError(error, lw::kErrBadArgument);
    return -2;
  }
  return agent_list::PostCounted(
      lock, timeout, error, [&] { return agents.FindByName(name); },
      [&](CLWAgent* agent) {
        return agent_list::PostTo(agent, code, parameter, timeout, error) == 1 ? 1 : -2;
      });
}

int SLWDeviceAgentRegistry::DetachFromAll(lw::SLWCompletion* completion, const CLWAgent* skip,
                                          uint32_t timeout, int* error) {
  if (!CheckInitialised(error) || completion == nullptr) return -2;
  // Ids are collected instead of pointers, since an agent may be unlinked and deleted after the
  // lock is released.
  agent_list::IdArray targets;
  if (TakeLock(false, timeout, error) != 1) return -2;
  bool grown = true;
  for (CLWAgent* a = agents.head; a != nullptr && grown; a = static_cast<CLWAgent*>(a->next)) {
    if (a == skip || a->LoadLifeState() != kLifeStarted ||
        a->LoadActivity() == kActivityNotRunning || a->parent == nullptr) {
      continue;
    }
    // An exception must not leave this loop: the shared lock is released by an explicit call and
    // would stay held.
    try {
      grown = targets.PushBack(a->entityId) == 1;
    } catch (const std::bad_alloc&) {
      grown = false;  // answered with 43 below, after the lock was released
    }
  }
  lock.Unlock();
  if (!grown) {
    SetError(error, lw::kErrArrayGrowFailed);
    return -2;
  }
  // Looks the agent up again by its id and checks its state once more, as it may have gone or
  // stopped since the ids were collected.
  const auto startedById = [this](int32_t id) {
    CLWAgent* agent = agent_list::FindIdLocked(agents, id);
    return agent != nullptr && agent->LoadLifeState() == kLifeStarted ? agent : nullptr;
  };
  agent_list::PostToEachCounted(lock, targets, timeout, startedById, [&](CLWAgent* agent) {
    CLWAgent::PostMessage(agent, AM_DETACH_AGENT, reinterpret_cast<intptr_t>(completion), nullptr,
                          timeout);
    // One completion serves the targets in turn; a signal left from this agent would otherwise
    // count for the next.
    completion->Reset();
    return false;
  });
  SetError(error, lw::kErrNone);
  return 1;
}

int SLWDeviceAgentRegistry::PostToDisplays(uint32_t timeout, int* error) {
  if (!CheckInitialised(error)) return -2;
  const int locked = TakeLock(false, timeout, error);
  if (locked != 1) return locked;
  for (CLWAgent* a = agents.head; a != nullptr; a = static_cast<CLWAgent*>(a->next)) {
    if (a->type == kDisplayOutputType && a->LoadLifeState() == kLifeStarted) {
      // The results of the posts are not collected, so the method returns 1 even when no display
      // output is registered.
      CLWAgent::PostMessage(a, AM_DISPLAY_REQUEST, 0, nullptr, timeout);
    }
  }
  lock.Unlock();
  SetError(error, lw::kErrNone);
  return 1;
}

}  // namespace LWRunTimeEnvironement
