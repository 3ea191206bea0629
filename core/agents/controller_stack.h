#pragma once
// Control of a shared interface agent. At any moment one scheduler controls it (the agent's
// parent field); earlier controllers and waiting requests are kept on the agent's controller
// stack. Control passes with AM_CLIENT_LINK_REQUEST from the current controller, comes back with
// AM_CLIENT_LINKED and is lost with AM_CLIENT_UNLINKED.
//
// The stack has no lock: only its agent's thread uses it, from its message loop. It reads the
// agent registry of the owner's runtime object under that registry's shared lock.
#include <atomic>
#include <cstdint>

#include "core/agents/entity.h"
#include "core/runtime/base/array.h"

namespace LWRunTimeEnvironement {

class CLWAgent;

// fControllerFlags bits.
inline constexpr int32_t kControllerLetsTakeOver = 1;  // another scheduler may take over
inline constexpr int32_t kControllerKeepsStack = 2;    // waiting entries survive a hand-over

// Error numbers in the request's error word.
inline constexpr int kErrNoControllerLeft = 81;

// The payload of AM_CLIENT_LINK_REQUEST, carried by an lw::SLWCompletion whose tag is the
// sender.
struct SLWClientLinkRequest {
  int32_t word0 = 0;                // not read by the hand-over
  CLWAgent* pController = nullptr;  // requested controller; null gives control back
  int32_t error = 0;                // out
  int32_t fFlags = 0;               // flags for the requested controller
  int32_t bWait = 0;                // queue the request when the controller does not hand over
  int32_t bKeep = 0;                // stack the current controller so that it regains control
};

// Sends AM_CLIENT_LINK_REQUEST from sender (the request's tag) to an interface agent and waits
// for its answer, with the sender's time-out: the answer, or -1 when it could not be posted.
int SendClientLinkRequest(CLWAgent* sender, CLWAgent* target, SLWClientLinkRequest* request);

struct SLWControllerStack {
  int32_t bInitialised = 0;
  int32_t ownerId = -1;
  CLWAgent* pOwner = nullptr;
  int32_t fControllerFlags = 0;
  lw::SLWArray<SLWEntityRef> entries;  // earlier controllers and waiting schedulers, newest last

  SLWControllerStack();
  SLWControllerStack(const SLWControllerStack&) = delete;
  SLWControllerStack& operator=(const SLWControllerStack&) = delete;

  // Binds the stack to its agent. 0 for a null agent or when already bound; 1.
  int Init(CLWAgent* owner);
  // AM_CLIENT_LINK_REQUEST from sender. 1 control changed or flags updated, 0 request queued,
  // -1 refused; the request's error word tells why (12, 13, 43, 49, or Pop's errors).
  int HandOver(SLWClientLinkRequest* request, std::atomic<CLWAgent*>* controller, CLWAgent* sender,
               uint32_t timeout);
  // Gives control to the newest suitable waiting scheduler, which receives AM_CLIENT_LINKED with
  // the owner's id. 1 (error 81 when none is left: no controller); -1 with 12, 5, 59 or the
  // registry's look-up error.
  int Pop(std::atomic<CLWAgent*>* controller, uint32_t timeout, int* error);
  // A scheduler detaches: every entry of it goes, and control is popped when it was the
  // controller. 1, -1 when the pop failed, 0 when unbound or no agent given.
  int RemoveAgent(std::atomic<CLWAgent*>* controller, CLWAgent* agent, uint32_t timeout);
  // The agent is released: every stacked agent still registered and started receives
  // AM_CLIENT_UNLINKED; the entries are freed and the stack unbound.
  void Release(uint32_t timeout);

 private:
  // AM_CLIENT_UNLINKED to every stacked agent, then the stack is emptied.
  void UnlinkAll(uint32_t timeout);
  int Push(CLWAgent* agent, int32_t flags);
};

}  // namespace LWRunTimeEnvironement
