/*
 * Runs an agent's thread loop until AM_QUIT or a failed wait. Run takes a message, or makes an
 * idle tick when the wait times out, and hands it to Handle. Stage one serves control messages
 * whether or not the agent is active and can replace a message with a follow-up; stage two needs
 * an active agent and leads to its HandleMessage, inside a cycle when the links are ready. A
 * handler result other than 1 becomes a report, while the loop runs on. A completion must be
 * answered once along the way, or its poster keeps waiting.
 */
#include "core/agents/agent_loop.h"

#include <algorithm>
#include <cstring>

#include "core/agents/agent_kinds.h"
#include "core/agents/controller_stack.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/subscription_link.h"
#include "platform/os/clock.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {

namespace {

// How long a deferred step or tick waits before it is queued again.
constexpr uint32_t kDeferDelay = 5;

// Codes the loop makes itself: stage one puts them in place of AM_DETACH_AGENT and AM_CHECK_PEER,
// so that the handler learns the outcome.
constexpr int32_t kDetachContinued = 62;
constexpr int32_t kPeerInUse = 60;
constexpr int32_t kPeerNotInUse = 59;

// Status words a scheduler or an active agent writes into the payload of 34 and 35 when it cannot
// serve them.
constexpr int32_t kStatusSchedulerInactive = 10;
constexpr int32_t kStatusAgentInactive = 9;

enum class StageOne { kDone, kQuit, kStageTwo };

// Null stands for a message posted without a completion. Once signalled, the poster may release
// the completion and its payload, so neither may be touched after this call.
void Answer(lw::SLWCompletion* completion, int32_t value) {
  if (completion != nullptr) completion->Signal(value);
}

// One run of the loop on the agent's own thread. error_ is written without a check and must not be
// null, while idleInterval_ may be; it is read anew on each pass, so a changed interval takes
// effect at the next wait. kind_ must match the agent's real class, as the casts rely on it.
class AgentLoop {
 public:
  AgentLoop(CLWAgent* agent, AgentLoopKind kind, const int32_t* idleInterval, int* error)
      : agent_(agent), kind_(kind), idleInterval_(idleInterval), error_(error) {}

  int Run();

 private:
  bool IsActive() const { return agent_->LoadActivity() == kActivityActive; }
  bool IsScheduler() const { return kind_ == AgentLoopKind::kScheduler; }
  bool IsInterface() const {
    return kind_ == AgentLoopKind::kActive || kind_ == AgentLoopKind::kPassive;
  }
  bool IsRoot() const { return IsScheduler() && agent_->type == kRootSchedulerType; }
  CLWSchedulerAgent* Scheduler() const { return static_cast<CLWSchedulerAgent*>(agent_); }
  intptr_t Self() const { return reinterpret_cast<intptr_t>(agent_); }

  void Handle(SLWAgentMessage message);
  StageOne RunStageOne(int32_t* code, intptr_t* parameter, lw::SLWCompletion** completion);
  void RunStageTwo(int32_t code, intptr_t parameter, lw::SLWCompletion* completion,
                   uint32_t cycleWord);
  // Runs the cycle check and the handler; false when the cycle could not start.
  void CheckCycleAndHandle(int32_t code, intptr_t parameter, lw::SLWCompletion* completion);
  void CallHandler(int32_t code, intptr_t parameter, lw::SLWCompletion* completion, bool newCycle);
  bool Defer(int32_t code, intptr_t parameter);
  void Requeue(int32_t code, intptr_t parameter);
  CLWInterOb* OwnLink(intptr_t parameter) const;
  bool LinksReadyForCycle() const;
  void HandleDataSetClosed(int32_t code, intptr_t parameter, lw::SLWCompletion* completion);

  // The reports of the kinds: a failure with its exit code, the end with exit code 0 (after a
  // detach), and the end after a handler result other than 1.
  void ReportFailure(int32_t exit, bool deactivate);
  void ReportDetachedEnd();
  void ReportHandlerEnd(int result);
  void ReportSchedulerToIdle(int32_t code, bool deactivate, int32_t exit);

  CLWAgent* agent_;
  AgentLoopKind kind_;
  const int32_t* idleInterval_;
  int* error_;
};

// Gives 1 after AM_QUIT or a wait result of -1, 0 when the agent is not started and -1 for a wait
// result it does not know.
int AgentLoop::Run() {
  if (agent_->LoadLifeState() != kLifeStarted) {
    *error_ = lw::kErrAgentNotStarted;
    return 0;
  }
  // A state left from an earlier run is reset, so stage two stays closed until an activation
  // message comes.
  if (agent_->LoadActivity() != kActivityInactive) agent_->SetActivity(kActivityInactive);
  const bool pumping = kind_ == AgentLoopKind::kActive;
  for (;;) {
    uint32_t waitTimeout = lw::kInfiniteTimeout;
    // A missing or negative interval keeps the endless wait. An interval of 0 or 20 replaces it,
    // and the time-out then becomes a tick.
    if (pumping && idleInterval_ != nullptr && *idleInterval_ >= 0) {
      waitTimeout = static_cast<uint32_t>(*idleInterval_);
    }
    SLWAgentMessage message;
    const int waited = agent_->WaitForMessage(pumping, waitTimeout, &message, error_);
    if (waited == 0) {
      if (!pumping) continue;
      // The time-out stands in for a message. Taking cycleWord from the current flags lets the
      // tick pass the comparison in RunStageTwo.
      const bool fileLoader = agent_->type == 8;
      message.code = fileLoader ? 52 : AM_TICK;
      message.parameter = fileLoader ? -1 : 0;
      message.cycleWord = agent_->cycle.flags;
    } else if (waited == -3) {
      ReportFailure(lw::kErrQueueLockNotObtained, true);
      continue;
    } else if (waited == -1) {
      return 1;
    } else if (waited != 1) {
      *error_ = lw::kErrWaitFailed;
      return -1;
    }
    if (message.code == AM_QUIT) {
      *error_ = 0;
      return 1;
    }
    Handle(message);
    *error_ = 0;
  }
}

void AgentLoop::Handle(SLWAgentMessage message) {
  int32_t code = message.code;
  intptr_t parameter = message.parameter;
  if (code < 0) return;
  // For a synchronous code the parameter is the address of the poster's completion; 0 means that
  // nobody waits for an answer.
  lw::SLWCompletion* completion = IsSynchronousCode(code) && parameter != 0
                                      ? reinterpret_cast<lw::SLWCompletion*>(parameter)
                                      : nullptr;
  const int32_t received = code;
  const intptr_t receivedParameter = parameter;
  bool toStageTwo = true;
  if (code <= kLastSynchronousCode)
    toStageTwo = RunStageOne(&code, &parameter, &completion) == StageOne::kStageTwo;
  if (toStageTwo) {
    // Read again, since stage one can change the activity. An inactive agent still gives back what
    // the message brought: a granted access or a poster's wait.
    if (IsActive()) {
      RunStageTwo(code, parameter, completion, message.cycleWord);
    } else if (code == AM_DATASET_CHANGED) {
      // The access granted with the notification is given back unread.
      CLWInterOb* link = OwnLink(parameter);
      if (link != nullptr && link->IsLocked()) link->Unlock();
    } else if (code == AM_MARK_PEER && IsScheduler()) {
      Scheduler()->MarkPeer(static_cast<int32_t>(parameter));
    } else {
      Answer(completion, 0);
    }
  }
  if (received == AM_CHILD_EXCEPTION && IsScheduler() && !IsRoot()) {
    CLWAgent::ReportToIdle(kReportChildException, receivedParameter, false, 0, agent_);
  }
}

// Serves the control part of a message. Where a case replaces the message, it changes all three
// arguments together: the completion is answered by then and has to become null, or stage two
// would signal it a second time.
StageOne AgentLoop::RunStageOne(int32_t* code, intptr_t* parameter,
                                lw::SLWCompletion** completionInOut) {
  lw::SLWCompletion* completion = *completionInOut;
  const bool active = IsActive();
  auto drop = [&] {
    // An agent that serves every synchronous message gets the ones the loop would refuse.
    if (agent_->bServesAnySynchronousMessage && completion != nullptr && active) {
      return StageOne::kStageTwo;
    }
    Answer(completion, -1);
    return StageOne::kDone;
  };
  // value is the answer of an inactive agent: 1 for codes 33 and 36, 0 for the others that come
  // here. An active agent's answer is left to stage two.
  auto answerUnlessActive = [&](int32_t value) {
    if (active) return StageOne::kStageTwo;
    Answer(completion, value);
    return StageOne::kDone;
  };
  switch (*code) {
    case AM_QUIT:
      return StageOne::kQuit;
    case AM_END_IF_ORPHANED:
      if (IsInterface() && agent_->parent == nullptr) {
        CLWAgent::ReportToIdle(kReportInterfaceEnded, Self(), true, 0, agent_);
      }
      return StageOne::kDone;
    case AM_DEACTIVATE:
    case AM_DEACTIVATE_WAIT: {
      if (!active) {
        Answer(completion, 1);
        return StageOne::kDone;
      }
      const int result = agent_->Deactivate(error_);
      Answer(completion, result);
      // The poster is answered first and does not wait for the report. Only -1 is reported, and
      // without a request to deactivate, which has just failed.
      if (result == -1) ReportFailure(lw::kErrDeactivationFailed, false);
      return StageOne::kDone;
    }
    case AM_ACTIVATE:
    case AM_ACTIVATE_WAIT: {
      if (agent_->LoadActivity() != kActivityInactive) {
        Answer(completion, 1);
        return StageOne::kDone;
      }
      const int result = agent_->Activate(error_);
      Answer(completion, result);
      if (result != 1) ReportFailure(lw::kErrActivationFailed, true);
      return StageOne::kDone;
    }
    case 4:
      return StageOne::kDone;
    case AM_CLIENT_LINKED:
      if (IsScheduler()) Scheduler()->HandleClientLinked(static_cast<int32_t>(*parameter));
      return StageOne::kDone;
    case AM_CLIENT_UNLINKED:
      if (IsScheduler()) Scheduler()->HandleClientUnlinked(static_cast<int32_t>(*parameter));
      return StageOne::kDone;
    case AM_DETACH_AGENT: {
      CLWAgent* leaving = completion != nullptr ? static_cast<CLWAgent*>(completion->tag) : nullptr;
      const int result = agent_->DetachAgent(leaving);
      Answer(completion, result);
      // The order of the tests matters: an interface agent without a parent is reported as ended
      // even when the result is -1. Otherwise 0 is an end and -1 a failure; after another result
      // an active agent that still serves an entity gets code 62.
      if ((IsInterface() && agent_->parent == nullptr) || result == 0) {
        ReportDetachedEnd();
      } else if (result == -1) {
        ReportFailure(lw::kErrDetachFailed, true);
      } else if (agent_->servedEntity.state != 0 && IsActive()) {
        *code = kDetachContinued;
        *parameter = 0;
        *completionInOut = nullptr;
        return StageOne::kStageTwo;
      }
      return StageOne::kDone;
    }
    case AM_SUBSCRIBE:
      Answer(completion, agent_->Subscribe(completion));
      return StageOne::kDone;
    case AM_UNSUBSCRIBE:
      if (completion == nullptr) return StageOne::kDone;
      Answer(completion, agent_->links.Unsubscribe(static_cast<CLWAgent*>(completion->tag),
                                                   completion->timeout));
      return StageOne::kDone;
    case AM_TOGGLE_NOTIFY_LINK:
      Answer(completion, agent_->ToggleNotifyLink(completion));
      return StageOne::kDone;
    case AM_STEP:
    case 24:
    case 25:
      return answerUnlessActive(0);
    case AM_SET_TIMEOUT:
      if (!IsInterface()) return drop();
      if (completion != nullptr && completion->payload != nullptr) {
        std::memcpy(&agent_->waitValue, completion->payload, sizeof(agent_->waitValue));
      }
      Answer(completion, 1);
      return StageOne::kDone;
    case 27:
      return IsInterface() ? answerUnlessActive(0) : drop();
    case 28:
    case 29:
    case 32:
    case 38:
      return kind_ == AgentLoopKind::kActive ? answerUnlessActive(0) : drop();
    case AM_CLIENT_LINK_REQUEST: {
      if (completion == nullptr || completion->payload == nullptr) return drop();
      auto* request = static_cast<SLWClientLinkRequest*>(completion->payload);
      if (IsScheduler()) {
        Answer(completion, Scheduler()->HandleClientLinkRequest(request, error_));
        return StageOne::kDone;
      }
      if (!IsInterface()) return drop();
      SLWControllerStack* stack = kind_ == AgentLoopKind::kActive
                                      ? &static_cast<CLWActiveAgent*>(agent_)->controllerStack
                                      : &static_cast<CLWPassiveAgent*>(agent_)->controllerStack;
      // The parent is passed by address, so that the test after the answer sees what the hand-over
      // made of it; null then means that the interface agent has ended.
      const int handed = stack->HandOver(
          request, &agent_->parent, static_cast<CLWAgent*>(completion->tag), completion->timeout);
      const int32_t handOverError = request->error;
      Answer(completion, handed);  // the request belongs to the poster again
      if (agent_->parent == nullptr) {
        CLWAgent::ReportToIdle(kReportInterfaceEnded, Self(), true, handOverError, agent_);
      }
      return StageOne::kDone;
    }
    case AM_CHECK_PEER: {
      if (!IsScheduler() || completion == nullptr || completion->payload == nullptr) return drop();
      int32_t agentId = -1;
      std::memcpy(&agentId, completion->payload, sizeof(agentId));
      const int inUse = agent_->peers.UpdateInUse(agentId);
      // The poster has its answer before the handler runs. An answer of 1 becomes code 60 for the
      // handler, 0 becomes 59, and the agent id goes along as parameter.
      Answer(completion, inUse);
      if (inUse == -1) return StageOne::kDone;
      *code = inUse == 1 ? kPeerInUse : kPeerNotInUse;
      *parameter = agentId;
      *completionInOut = nullptr;
      return StageOne::kStageTwo;
    }
    case 33:
      return answerUnlessActive(1);
    case 34:
      if (!IsScheduler()) return drop();
      if (active) return StageOne::kStageTwo;
      if (completion != nullptr) {
        // The status is written before the signal, after which the payload is the poster's again.
        // An inactive scheduler gives status 10 and answer 0; code 35 below gives status 9 and
        // answer -1.
        if (completion->payload != nullptr) {
          std::memcpy(completion->payload, &kStatusSchedulerInactive, sizeof(int32_t));
        }
        Answer(completion, 0);
      }
      return StageOne::kDone;
    case 35:
      if (kind_ != AgentLoopKind::kActive) return drop();
      if (active) return StageOne::kStageTwo;
      if (completion != nullptr) {
        if (completion->payload != nullptr) {
          std::memcpy(completion->payload, &kStatusAgentInactive, sizeof(int32_t));
        }
        Answer(completion, -1);
      }
      return StageOne::kDone;
    case 36:
      return IsScheduler() ? answerUnlessActive(1) : drop();
    case 37:
    case 39:
    case 41:
    case 42:
      return IsScheduler() ? answerUnlessActive(0) : drop();
    case 40:
      return IsScheduler() ? drop() : answerUnlessActive(0);
    case kReportSchedulerEnded:
    case kReportInterfaceEnded:
    case kReportSchedulerFailed:
    case kReportInterfaceFailed:
    case kReportSchedulerException:
    case kReportInterfaceException:
    case kReportChildException:
      if (IsScheduler() && std::strcmp(agent_->name, kRootSchedulerName) == 0) {
        return StageOne::kStageTwo;
      }
      return StageOne::kDone;
    default:
      return drop();
  }
}

// Entered with an active agent. Steps and ticks can open a cycle, as can a changed data set on a
// trigger link; other codes that reach the handler do so outside one.
void AgentLoop::RunStageTwo(int32_t code, intptr_t parameter, lw::SLWCompletion* completion,
                            uint32_t cycleWord) {
  switch (code) {
    case AM_STEP:
    case AM_TICK:
      if (Defer(code, parameter)) return;
      // A step whose cycleWord differs from the current flags was posted for an earlier state of
      // the cycle; it is answered 0 and starts nothing.
      if (cycleWord == agent_->cycle.flags && agent_->cycle.Begin(&parameter, &code) == 1) {
        // The cycle holds the step's completion now and answers it when it ends.
        CheckCycleAndHandle(code, parameter, nullptr);
        return;
      }
      Answer(completion, 0);
      return;
    case 24:
    case 25:
    case 49:
    case 50:
    case 51:
    case 52:
      if (Defer(code, parameter)) return;
      CallHandler(code, parameter, completion, false);
      return;
    case 36:
    case 83:
    case 84:
    case 85:
      if (IsScheduler() && Defer(code, parameter)) return;
      CallHandler(code, parameter, completion, false);
      return;
    case AM_DATASET_CHANGED: {
      CLWInterOb* link = OwnLink(parameter);
      if (link == nullptr) return;
      int32_t isTrigger = 0;
      if (link->CheckNotified(&isTrigger) != 1 || link->RequestRenotify() != 0) return;
      if (isTrigger != 0) {
        CheckCycleAndHandle(code, parameter, completion);
      } else {
        CallHandler(code, parameter, completion, false);
      }
      return;
    }
    case AM_DATASET_CLOSED:
      HandleDataSetClosed(code, parameter, completion);
      return;
    default:
      CallHandler(code, parameter, completion, false);
      return;
  }
}

void AgentLoop::HandleDataSetClosed(int32_t code, intptr_t parameter,
                                    lw::SLWCompletion* completion) {
  // The parameter is an entity id here, not a link address as for AM_DATASET_CHANGED. A link
  // dropped in the meantime is not found, and the message lapses.
  CLWInterOb* link = agent_->links.FindLinkById(static_cast<int32_t>(parameter));
  if (link == nullptr) return;
  switch (kind_) {
    case AgentLoopKind::kProcess:
      *error_ = lw::kErrLinkedDataSetClosed;
      CLWAgent::ReportToParent(agent_, kReportProcessFailed, lw::kErrLinkedDataSetClosed, false);
      return;
    case AgentLoopKind::kScheduler:
      if (IsRoot()) {
        CallHandler(code, reinterpret_cast<intptr_t>(link), completion, false);
        return;
      }
      *error_ = lw::kErrLinkedDataSetClosed;
      ReportFailure(lw::kErrLinkedDataSetClosed, true);
      return;
    case AgentLoopKind::kPassive:
      if (agent_->type == 6) return;  // the GUI relay outlives its data sets
      break;
    case AgentLoopKind::kActive:
      if (agent_->type == 4) {  // the output agent rebinds its data sets itself
        CallHandler(code, reinterpret_cast<intptr_t>(link), completion, false);
        return;
      }
      break;
  }
  *error_ = lw::kErrLinkedDataSetClosed;
  // An agent with a parent announces its end first; the failure report follows when there is no
  // parent or the announcement does not give 1.
  if (agent_->parent != nullptr &&
      CLWAgent::AnnounceEnd(agent_, lw::kErrLinkedDataSetClosed, true) == 1) {
    return;
  }
  ReportFailure(lw::kErrLinkedDataSetClosed, true);
}

void AgentLoop::CheckCycleAndHandle(int32_t code, intptr_t parameter,
                                    lw::SLWCompletion* completion) {
  if (!LinksReadyForCycle() || !agent_->cycle.IsComplete()) {
    CallHandler(code, parameter, completion, false);
    return;
  }
  // The accesses the cycle starts with are the ones its end gives back; a notification that
  // comes during the cycle starts the next one.
  for (CLWInterOb* link = agent_->links.links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    link->MarkCycleAccess();
  }
  // Unsigned arithmetic wraps together with the tick count: 0xFFFFFFF0 plus an interval of 32
  // gives 16.
  const uint32_t due = static_cast<uint32_t>(agent_->GetIdleInterval()) + lwos::GetTickCount();
  const bool armed = agent_->links.ArmTimedLinks(due) == 1;
  if (!armed || agent_->notifyLinks.Notify(kNotifyAtCycleStart, agent_->timeout) != 1) {
    *error_ = lw::kErrCycleStartFailed;
    Answer(completion, -1);
    ReportFailure(lw::kErrCycleStartFailed, true);
    return;
  }
  CallHandler(code, parameter, completion, true);
}

// Calls the agent's handler, answers the poster and closes the cycle when one was open. The poster
// is answered before the cycle ends, so a failure at the end shows in the report and not in that
// answer.
void AgentLoop::CallHandler(int32_t code, intptr_t parameter, lw::SLWCompletion* completion,
                            bool newCycle) {
  *error_ = 0;
  int32_t answer = 1;
  int handled = 1;
  // An exception must not leave the thread's loop; as result 2 it is reported as a failure.
  try {
    handled = agent_->HandleMessage(error_, &answer, newCycle ? 1 : 0, code, parameter);
  } catch (...) {
    *error_ = lw::kErrExceptionCaught;
    handled = 2;
  }
  const bool keepsAnswer = code == 24 || code == 25 || code == 50 || code == 51;
  // The answer is capped by the handler's result: answer 1 with result 0 gives 0. For codes 24,
  // 25, 50 and 51 the handler's own answer stands, say 5 with result 1, unless the result is
  // negative.
  if (!(keepsAnswer && handled >= 0)) answer = std::min(answer, static_cast<int32_t>(handled));
  Answer(completion, answer);
  int result = handled;
  if (newCycle) {
    for (CLWInterOb* link = agent_->links.links.head; link != nullptr;
         link = static_cast<CLWInterOb*>(link->next)) {
      if (link->EndCycle(0) == -1) {
        *error_ = lw::kErrCycleEndFailed;
        result = -1;
      }
    }
    agent_->cycle.End(answer);
    // Skipped after a -1 from the handler or from a link; a handler result of 0 still counts as a
    // finished cycle here.
    if (result != -1 && agent_->notifyLinks.Notify(kNotifyAtCycleEnd, agent_->timeout) != 1) {
      *error_ = lw::kErrCycleEndFailed;
      result = -1;
    }
  }
  if (result != 1) ReportHandlerEnd(result);
}

// On true the message has been dealt with and the caller must not answer it. The sleep keeps the
// thread from spinning on a message it queues for itself.
bool AgentLoop::Defer(int32_t code, intptr_t parameter) {
  if (agent_->bDefer == 0) return false;
  lwos::Sleep(kDeferDelay);
  Requeue(code, parameter);
  return true;
}

// Queues a deferred message again. A synchronous one keeps its poster waiting, so it must not be
// posted through CLWAgent::PostMessage, which would make this thread wait for its own answer.
void AgentLoop::Requeue(int32_t code, intptr_t parameter) {
  if (!IsSynchronousCode(code) || parameter == 0) {
    CLWAgent::PostMessage(agent_, code, parameter, nullptr, agent_->timeout);
    return;
  }
  if (agent_->queueLock.Wait(agent_->timeout) != 1) {
    reinterpret_cast<lw::SLWCompletion*>(parameter)->Signal(0);
    return;
  }
  AgentMessageQueue& queue = agent_->queue;
  // Has to be read before Push: the wake-up event is set when the queue turns from empty to
  // filled.
  const bool wasEmpty = queue.IsEmpty();
  SLWAgentMessage* slot = nullptr;
  // A throwing Push must not skip the release of queueLock below; the poster then gets 0 instead
  // of waiting on.
  try {
    slot = queue.Push();
  } catch (...) {
    slot = nullptr;
  }
  if (slot != nullptr) {
    slot->code = code;
    slot->parameter = parameter;
    // The current flags make the message count as new when its turn comes, unless the cycle moves
    // on before then.
    slot->cycleWord = agent_->cycle.LoadFlags();
    if (wasEmpty) agent_->wakeUpEvent.Set();
  }
  agent_->queueLock.Set();
  if (slot == nullptr) reinterpret_cast<lw::SLWCompletion*>(parameter)->Signal(0);
}

// Compares addresses without following parameter, since the link may have been deleted while the
// message was queued. Null means the message is void.
CLWInterOb* AgentLoop::OwnLink(intptr_t parameter) const {
  if (parameter == 0) return nullptr;
  for (CLWInterOb* link = agent_->links.links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    if (reinterpret_cast<intptr_t>(link) == parameter) return link;
  }
  return nullptr;
}

// One unready link is enough to hold back a cycle. Without links the answer is true and
// cycle.IsComplete decides alone.
bool AgentLoop::LinksReadyForCycle() const {
  for (CLWInterOb* link = agent_->links.links.head; link != nullptr;
       link = static_cast<CLWInterOb*>(link->next)) {
    if (!link->IsReadyForCycle()) return false;
  }
  return true;
}

void AgentLoop::ReportSchedulerToIdle(int32_t code, bool deactivate, int32_t exit) {
  if (IsRoot()) {
    // The root scheduler has nobody to report to: it keeps the error and ends its loop.
    if (deactivate && IsActive()) agent_->Deactivate(nullptr);
    agent_->exitCode = exit;
    CLWAgent::PostMessage(agent_, AM_QUIT, 0, nullptr, agent_->timeout);
    return;
  }
  CLWAgent::ReportToIdle(code, Self(), deactivate, exit, agent_);
}

void AgentLoop::ReportFailure(int32_t exit, bool deactivate) {
  switch (kind_) {
    case AgentLoopKind::kActive:
    case AgentLoopKind::kPassive:
      CLWAgent::ReportToIdle(kReportInterfaceFailed, Self(), deactivate, exit, agent_);
      return;
    case AgentLoopKind::kProcess:
      CLWAgent::ReportToParent(agent_, kReportProcessFailed, exit, deactivate);
      return;
    case AgentLoopKind::kScheduler:
      ReportSchedulerToIdle(kReportSchedulerFailed, deactivate, exit);
      return;
  }
}

void AgentLoop::ReportDetachedEnd() {
  switch (kind_) {
    case AgentLoopKind::kActive:
    case AgentLoopKind::kPassive:
      CLWAgent::ReportToIdle(kReportInterfaceEnded, Self(), true, 0, agent_);
      return;
    case AgentLoopKind::kProcess:
      CLWAgent::ReportToParent(agent_, kReportProcessEnded, 0, false);
      return;
    case AgentLoopKind::kScheduler:
      ReportSchedulerToIdle(kReportSchedulerEnded, true, 0);
      return;
  }
}

void AgentLoop::ReportHandlerEnd(int result) {
  // 0 is an ordinary end; -1 and the 2 of an exception are failures. *error_ serves as exit code,
  // so it has to keep the handler's value until Handle returns and Run clears it.
  const bool ended = result == 0;
  switch (kind_) {
    case AgentLoopKind::kActive:
    case AgentLoopKind::kPassive:
      agent_->StoreStep(0);
      agent_->previousStep = 0;
      CLWAgent::ReportToIdle(ended ? kReportInterfaceEnded : kReportInterfaceFailed, Self(), true,
                             *error_, agent_);
      return;
    case AgentLoopKind::kProcess:
      CLWAgent::ReportToParent(agent_, ended ? kReportProcessEnded : kReportProcessFailed, *error_,
                               false);
      return;
    case AgentLoopKind::kScheduler:
      agent_->ResetStep();
      ReportSchedulerToIdle(ended ? kReportSchedulerEnded : kReportSchedulerFailed, true, *error_);
      return;
  }
}

}  // namespace

int RunAgentLoop(CLWAgent* agent, AgentLoopKind kind, const int32_t* idleInterval,
                 int32_t* loopResult, int* error) {
  int localError = 0;
  // AgentLoop writes through the pointer without a check, so a missing error argument is replaced
  // by a local one.
  int* errorOut = error != nullptr ? error : &localError;
  // Stays -2 for a null agent and while the loop runs; afterwards it equals the return value.
  if (loopResult != nullptr) *loopResult = -2;
  if (agent == nullptr) {
    *errorOut = lw::kErrBadArgument;
    return 0;
  }
  const int result = AgentLoop(agent, kind, idleInterval, errorOut).Run();
  if (loopResult != nullptr) *loopResult = result;
  return result;
}

}  // namespace LWRunTimeEnvironement
