/*
 * Moves control of an interface agent between schedulers. SendClientLinkRequest posts a
 * scheduler's request to the agent; HandOver settles it by changing the caller's controller field,
 * stacking an entry or refusing. Pop refills that field from the stack when the controller gives
 * up control, and RemoveAgent does so when it detaches. Init has to bind the stack first, because
 * the owner's id goes along with the notifications and its core object leads to the registry;
 * Release undoes the binding.
 */
#include "core/agents/controller_stack.h"

#include "core/agents/agent.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_registry.h"
#include "core/agents/agent_status.h"
#include "core/agents/runtime_services.h"
#include "core/runtime/base/error_numbers.h"

namespace LWRunTimeEnvironement {

namespace {

using lw::SetError;

// Null when the stack is unbound or its owner has no core object; callers then have nobody to
// notify or look up.
SLWAgentRegistry* RegistryOf(const CLWAgent* owner) {
  return owner != nullptr && owner->core != nullptr ? &AgentRegistryOf(owner->core) : nullptr;
}

}  // namespace

SLWControllerStack::SLWControllerStack() {
  entries.Init();
}

int SendClientLinkRequest(CLWAgent* sender, CLWAgent* target, SLWClientLinkRequest* request) {
  lw::SLWCompletion completion;
  if (sender == nullptr || target == nullptr || completion.Create(sender) != 1) return -1;
  completion.payload = request;
  completion.timeout = sender->timeout;
  const int posted =
      CLWAgent::PostMessage(target, AM_CLIENT_LINK_REQUEST, reinterpret_cast<intptr_t>(&completion),
                            nullptr, sender->timeout);
  // The completion's result counts only after a successful post; otherwise the caller gets -1 and
  // request->error may be unchanged.
  return posted == 1 ? completion.result : -1;
}

int SLWControllerStack::Init(CLWAgent* owner) {
  if (owner == nullptr || bInitialised == 1) return 0;
  pOwner = owner;
  ownerId = owner->entityId;
  // Needed when the stack is bound again after Release, which gives up the array's room.
  if (entries.data == nullptr) entries.Init();
  entries.count = 0;
  bInitialised = 1;
  return 1;
}

int SLWControllerStack::Push(CLWAgent* agent, int32_t flags) {
  SLWEntityRef* entry = entries.AddNew();
  if (entry == nullptr) return 0;
  lw::InitAgentEntry(entry, agent, flags);
  return 1;
}

void SLWControllerStack::UnlinkAll(uint32_t timeout) {
  if (entries.count <= 0) return;
  // Without a registry the entries are dropped with no notification.
  if (SLWAgentRegistry* registry = RegistryOf(pOwner)) {
    registry->NotifyStacked(entries, ownerId, timeout);
  }
  entries.count = 0;
}

int SLWControllerStack::HandOver(SLWClientLinkRequest* request, std::atomic<CLWAgent*>* controller,
                                 CLWAgent* sender, uint32_t timeout) {
  if (request == nullptr || controller == nullptr) return -1;
  if (bInitialised != 1) {
    request->error = lw::kErrNotInitialised;
    return -1;
  }
  request->error = lw::kErrNone;
  CLWAgent* current = *controller;
  // With no controller set, any sender may install one, and the sender check below does not apply.
  // Only a request that names nobody is refused.
  if (current == nullptr) {
    if (request->pController == nullptr) {
      request->error = lw::kErrBadRequest;
      return -1;
    }
    *controller = request->pController;
    fControllerFlags = request->fFlags;
    return 1;
  }
  if (sender != current) {
    request->error = lw::kErrBadRequest;
    return -1;
  }
  // The controller renews its own request, which just changes its flags. Going from flags 3 to 1
  // clears kControllerKeepsStack, so the waiting entries are unlinked at once.
  if (request->pController == current) {
    fControllerFlags = request->fFlags;
    if ((fControllerFlags & kControllerKeepsStack) == 0) UnlinkAll(timeout);
    return 1;
  }
  if (request->pController == nullptr) {
    int error = 0;
    const int popped = Pop(controller, timeout, &error);
    request->error = error;
    return popped;
  }
  // The current controller does not allow a take-over. The request can then only wait, and only if
  // the controller keeps its stack and the request asks for it; the controller field stays as it
  // is.
  if ((fControllerFlags & kControllerLetsTakeOver) == 0) {
    if ((fControllerFlags & kControllerKeepsStack) != 0 && request->bWait != 0) {
      if (Push(request->pController, request->fFlags) != 1) {
        request->error = lw::kErrArrayGrowFailed;
        return -1;
      }
      return 0;
    }
    request->error = lw::kErrStartFailed;
    return -1;
  }
  bool keep = request->bKeep != 0;
  // The new controller's flags decide about the stack: without kControllerKeepsStack the old
  // entries go, and the outgoing controller is not stacked even when bKeep is set.
  if ((request->fFlags & kControllerKeepsStack) == 0) {
    UnlinkAll(timeout);
    keep = false;
  }
  // Stacked before the controller field changes, so a failed push leaves control and flags as they
  // were.
  if (keep && Push(current, fControllerFlags) != 1) {
    request->error = lw::kErrArrayGrowFailed;
    return -1;
  }
  *controller = request->pController;
  fControllerFlags = request->fFlags;
  return 1;
}

int SLWControllerStack::Pop(std::atomic<CLWAgent*>* controller, uint32_t timeout, int* error) {
  if (bInitialised != 1 || controller == nullptr) {
    SetError(error, lw::kErrNotInitialised);
    return -1;
  }
  SLWAgentRegistry* registry = RegistryOf(pOwner);
  if (registry == nullptr) {
    SetError(error, lw::kErrBadArgument);
    return -1;
  }
  if (entries.count > 0) {
    int32_t top = -1;
    int32_t chosen = -1;
    int lookupError = 0;
    if (registry->FindTopClient(entries, &top, &chosen, timeout, &lookupError) == 1) {
      // Brings the chosen entry to the top, so that cutting the array there removes exactly that
      // one of the two. With top 3 and chosen 1, the entries swap, the count becomes 3 and the
      // former top waits on at index 1.
      if (chosen != top) entries.SwapElements(chosen, top);
      // A copy, taken while the index is still within the count.
      const SLWEntityRef next = entries[top];
      entries.count = top;
      *controller = static_cast<CLWAgent*>(next.entity);
      // The new controller starts with this flag alone, whatever flags its entry was pushed with.
      fControllerFlags = kControllerKeepsStack;
      int postError = 0;
      // The controller field is already set here, so the receiver is in control by the time it
      // handles the message. When the post fails the field is cleared again, but the entry is
      // already off the stack.
      if (registry->PostById(next.entityId, AM_CLIENT_LINKED, ownerId, timeout, &postError) != 1) {
        *controller = nullptr;
        fControllerFlags = 0;
        SetError(error, lw::kErrPostFailed);
        return -1;
      }
      SetError(error, lw::kErrNone);
      return 1;
    }
    // Only "not found" means that nobody suitable waits. Other look-up errors leave the stack and
    // the controller untouched.
    if (lookupError != lw::kErrNotFound) {
      SetError(error, lookupError);
      return -1;
    }
    entries.count = 0;
  }
  *controller = nullptr;
  fControllerFlags = 0;
  // Ending without a controller counts as success: the result is 1 and the error word carries 81.
  SetError(error, kErrNoControllerLeft);
  return 1;
}

int SLWControllerStack::RemoveAgent(std::atomic<CLWAgent*>* controller, CLWAgent* agent,
                                    uint32_t timeout) {
  if (bInitialised != 1 || agent == nullptr || controller == nullptr) return 0;
  // Runs downwards so that a removal does not shift the entries still to be visited. The agent's
  // entries must be gone before Pop below, which could otherwise hand control back to the agent
  // that is leaving.
  for (int32_t i = entries.count - 1; i >= 0; --i) {
    if (entries[i].entity != agent) continue;
    if (entries.RemoveAt(i) != 1) entries[i].Clear();
  }
  if (*controller != agent) return 1;
  int error = 0;
  return Pop(controller, timeout, &error) == 1 ? 1 : -1;
}

void SLWControllerStack::Release(uint32_t timeout) {
  // Must come before the owner and its id are reset, since the notification uses both.
  if (bInitialised == 1) UnlinkAll(timeout);
  entries.Reserve(0, false);
  fControllerFlags = 0;
  pOwner = nullptr;
  ownerId = -1;
  bInitialised = 0;
}

}  // namespace LWRunTimeEnvironement
