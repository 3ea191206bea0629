#pragma once
// The agent base: an entity with its own thread running a message loop, a message queue with
// its lock and wake-up event, its links to data sets and to other agents, a parent, a workflow
// step, a cycle record and an exit code.
//
// Create, Start, StartThread, Stop, Release and the destructor run on the owner's thread (its
// scheduler, a registry or LWInit); Activate, Deactivate, DetachAgent, HandleMessage and the
// hooks of slots 9 to 12 on the agent's own thread. PostMessage may be called from any thread.
// An agent is halted before it is released, and released (or destroyed) after its thread ended.
//
// Results follow the status convention (1 done, 0 refused or time-out, -1 refused or released by
// the halt or close event, -2 failure) with error numbers in the optional out-parameters.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/agents/agent_links.h"
#include "core/agents/agent_messages.h"
#include "core/agents/agent_status.h"
#include "core/agents/entity.h"
#include "core/agents/notification_link.h"
#include "core/agents/peer_list.h"
#include "core/runtime/base/events.h"
#include "core/runtime/base/queue.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

class CLWAgent;
class CLWAgentCreateParam;
class CLWDataSetCreateParam;
struct AgentThreadLife;
class CLWIAP_DSHCamera;
class CLWIAP_DxDisplay;
class CLWIAP_FileLoader;
class CLWIAP_ImgDesktopGrab;
class CLWIAP_ImgDisplay;

using AgentMessageQueue = lw::SLWQueue<SLWAgentMessage>;

class CLWAgent : public CLWEntity {
 public:
  lwos::HANDLE threadHandle = nullptr;
  uint32_t threadId = 0;
  lw::SLWWaitEvent queueLock;  // with the halt event as extra handle; innermost lock
  AgentMessageQueue queue;
  int32_t step = 0;
  int32_t previousStep = 0;
  int32_t stepWord = 0;       // cleared at start
  uint32_t waitValue = 3000;  // milliseconds; set by AM_SET_TIMEOUT, read by concrete agents
  // The creating scheduler, or an interface agent's controller. The agent's own thread changes
  // it as control passes; other threads (the registries' walks) read it without its lock.
  std::atomic<CLWAgent*> parent{nullptr};
  int32_t exitCode = 0;          // error number with which the agent last ended, halted, released
  lw::SLWWaitEvent wakeUpEvent;  // with the halt event as extra handle
  SLWAgentLinks links;           // subscription links, own data sets, owners of linked sets
  SLWAgentPeers peers;           // interface agents used, schedulers served
  SLWAgentNotifyList notifyLinks;
  lw::SLWAgentCycle cycle;
  int32_t bDefer = 0;             // tick and step messages are re-posted instead of handled
  int32_t bEndReported = 0;       // the end was reported to the parent or to IDLE
  SLWEntityRefSlot servedEntity;  // state 1 makes a detach continue as message 62
  int32_t lastWord = 0;
  // Set while Activate runs, until the links are switched on: a change that a blocked link hears
  // meanwhile (a peer answering something the activation hook did) is kept as missed and
  // delivered once the link is on, not lost. Read by notifying threads.
  std::atomic<int32_t> bActivating{0};
  // The registry's posts to the agent under way. They post after the registry's lock was let go
  // (a receiver may call back into the registry), so whoever takes the agent out waits for them
  // to end before it deletes the agent.
  std::atomic<int32_t> registryPosts{0};
  // An active agent that serves every synchronous message itself (its handler answers the codes
  // that the loop would otherwise refuse).
  bool bServesAnySynchronousMessage = false;
  // Serialises the halts of the agent thread's end and of the owner (stop, terminate, release),
  // which can overlap. A concrete halt takes it around its own steps; CLWAgent::Halt takes it
  // too.
  std::recursive_mutex lifeMutex;

  CLWAgent();
  // Terminates a thread that still runs (exit code 76), halts, releases the held completion and
  // frees the queue, the lists and the events. Owners delete agents through Destroy: a direct
  // delete while an abandoned thread is still inside the agent's code can only wait a while for
  // it.
  ~CLWAgent() override;

  // The one way an owner deletes an agent (null does nothing). When the agent's thread is still
  // inside the agent's code (abandoned after its time-out, or never stopped), the thread is
  // terminated (exit code 76) and asked to halt, and the agent passes to it: the thread halts,
  // releases and deletes the agent on its way out, so that it never runs in freed memory.
  // Otherwise the agent is deleted at once. The caller must not touch the agent afterwards.
  static void Destroy(CLWAgent* agent);

  // --- life (slots 5 to 8) ------------------------------------------------------------------
  // The agent part of the halt that every concrete halt calls last: halts links, detaches
  // peers, empties the notification lists, unregisters its own data sets, releases the held
  // completion, halts the entity and flushes the queue (waiting posters get 0). The lowest step
  // result (at most 1); exit code 0 on success, else 44.
  int Halt(uint32_t timeout) override;
  // The agent part of the release: terminates a thread that still runs (76), clears links,
  // peers, notification links and cycle, frees the queue and closes its events, resets the run
  // state and releases the entity. Exit code 0 on success, else 45.
  int Release() override;
  // Creates the entity, resets the run state, checks the parameter (kind 0, error 3; valid,
  // error 13), sets up queue lock and wake-up event (errors 25, 26), binds the lists (31) and
  // connects to the parameter's data sets. Failure releases the agent and returns -1; 1. The
  // life state is left to the concrete kind.
  int Create(CLWParam* param) override;
  // Starts the entity and the links, registers the own data sets, empties the queue and resets
  // cycle (keeping its flags), steps, defer flag and wait value. -1 when the links fail; 1.
  int Start(int* error) override;

  // --- slots 9 to 18 -------------------------------------------------------------------------
  virtual int OnDeactivate(int* error);
  virtual int OnActivate(int* error);
  // Before a linked agent is detached while active, and after.
  virtual int OnBeforeDetach(CLWAgent* agent);
  virtual int OnLinkedAgentEnded(CLWAgent* agent);
  // The concrete agent's message handler. result is the answer value of the message's
  // completion (in/out). The base sets error 8 and returns -1.
  virtual int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                            intptr_t parameter);
  // Activity 1, links deactivated, OnDeactivate (guarded), defer flag cleared, cycle reset
  // keeping its flags. The lower of the two results.
  virtual int Deactivate(int* error);
  // Clears served entity, end-reported and defer flags; OnActivate (guarded, error 113);
  // activates the links (error 58); activity 2; 1, or -1.
  virtual int Activate(int* error);
  // Removes another agent from everything this agent keeps about it. 0 for a null agent; else
  // the lowest step result (at most 1).
  virtual int DetachAgent(CLWAgent* agent);
  // The message loop of the concrete kind. The base writes -2 and error 8 and returns -1.
  virtual int Run(int32_t* loopResult, int* error);
  // Milliseconds until the next idle tick; base 0.
  virtual int32_t GetIdleInterval();

  // --- thread ---------------------------------------------------------------------------------
  // 0 unless started; closes a stale thread handle, clears the exit code and starts the agent
  // thread; -1 (agent halted) when it cannot be started; 1.
  int StartThread();
  // Ends agent's thread: quit message and a wait within timeout, else halt; then CloseThread.
  // 0 with error 5 for a null agent; otherwise the result of CloseThread, error out receiving
  // 76 when the thread was terminated, 44 when the halt failed, else the thread's exit code.
  static int Stop(CLWAgent* agent, uint32_t timeout, int* error);
  // A thread that still runs is terminated (exit code 76, error 76) and the agent halted (-1
  // when the termination failed); otherwise error receives the thread's exit code. Closes the
  // handle; 1.
  static int CloseThread(int* error, CLWAgent* agent);
  // 1 when the thread has ended or none exists, 0 on time-out, -2 on failure.
  static int WaitForThread(CLWAgent* agent, uint32_t timeout);
  // A terminated thread is abandoned, not killed: it may still run the agent's code until it
  // notices the halt. 1 once every thread that ran this agent has left the agent's code (its own
  // halt done), or none ran; 0 on time-out.
  int WaitForThreadsGone(uint32_t timeout);
  bool IsThreadRunning() const;
  // True while a thread started for this agent has not yet left the agent's code (its own halt
  // at the end of the loop included), also after it was terminated.
  bool IsThreadInAgentCode() const;
  // The virtual halt with the agent's time-out, under lifeMutex.
  int HaltSerialised();
  // What another thread may do towards a halt while the agent's thread is still inside its
  // code: the halt event is signalled (the loop leaves at its next wait, every wait on the queue
  // lock and the wake-up event ends) and the queue flushed (waiting posters get 0). The halt
  // itself then runs on the agent's thread when it leaves its loop.
  void RequestHalt();
  // The owner's halt: the full virtual halt when no thread is inside the agent's code (or on the
  // agent's own thread), else only RequestHalt (1).
  int HaltFromOwner();

  // Signalled when an owner asks the agent's thread to end (Stop, RequestHalt) and reset when a
  // thread starts: long waits of the agent's own I/O (a link to a remote core that does not
  // answer) include it, so that a stop ends them instead of waiting out their time-outs. Null
  // when it could not be created.
  lwos::HANDLE StopRequestEvent() const { return stopRequest_; }

  // --- steps and states ----------------------------------------------------------------------
  // Keep the old step as the previous one; schedulers report the new step.
  void SetStep(int32_t newStep);
  // The step is also read by the registries on other threads.
  int32_t LoadStep() const {
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(step)).load(std::memory_order_acquire);
  }
  void StoreStep(int32_t value) {
    std::atomic_ref<int32_t>(step).store(value, std::memory_order_release);
  }
  void NextStep();
  void ResetStep();
  // The parent's entity id, -1 without a parent.
  int32_t ParentId() const {
    const CLWAgent* current = parent.load();
    return current != nullptr ? current->entityId : -1;
  }
  // 0 when unchanged; sets it (schedulers report it); 1.
  int SetLifeState(int32_t state);
  int SetActivity(int32_t state);
  // The cycle's requested flag change made now, outside a cycle. An agent that stops running on
  // ticks has its trigger links' held notifications posted again: one that came while no cycle
  // was open waits for the next tick's cycle, which would never come.
  void CommitCycleFlags();

  // --- parameters of children -----------------------------------------------------------------
  // Prepares the create parameter of a child of agent: time-out and core object from the agent,
  // the name, a new entity id and the agent as parent (owner for a data set). 1; 0 for a missing
  // name or parameter or an agent without core object; -1 when the name does not fit or no id
  // can be had.
  static int InitAgentParam(const char* name, CLWAgentCreateParam* param, CLWAgent* agent);
  static int InitDataSetParam(const char* name, CLWDataSetCreateParam* param, CLWAgent* agent);

  // --- interface-agent creators (agent_creators.cpp) ------------------------------------------
  // Each creates an interface agent of its class through the agent factory, named "<base>_<id>",
  // and adds it as this agent's peer with the parameter's controller flags (which registers and
  // starts it in the device-agent registry); the display, camera and output agents are then
  // activated and waited for. *agentId: the new or reused agent's id, -1 at first.
  //
  // With reuse asked, resources (the "MANAGE_RESOURCE" data set, or a link to it) is first asked
  // who holds the parameter's resource: a holder that may be shared is added as peer instead and
  // its id returned with 0; a free resource goes on to the creation.
  //
  // 1 created; 0 reused; -1 failure with error 5 (no resources given, or a camera without
  // device), 13 (resources neither data set nor link), 18 (resource data set not locked), 49
  // (the resource cannot be served), 29 (the class cannot be allocated: its constructor is not
  // registered yet), 52 (activation not answered 1: the agent stays attached), or the error of
  // the creation, the peer list or the registry. A failure leaves no agent behind otherwise.
  int CreateFileLoaderAgent(CLWIAP_FileLoader* param, int32_t* agentId, int* error);
  // Reuse with bReuseExisting; a holder is shared.
  int CreateDesktopGrabAgent(CLWIAP_ImgDesktopGrab* param, CLWEntity* resources, int32_t* agentId,
                             int* error);
  // Reuse with bReuseExisting and the view's reuse flag; a display in use is not shared (49).
  int CreateImgDisplayAgent(CLWIAP_ImgDisplay* param, CLWEntity* resources, int32_t* agentId,
                            int* error);
  // Reuse with bReuseExisting, decided on the first listed device; a holder is shared.
  int CreateDSHCameraAgent(CLWIAP_DSHCamera* param, CLWEntity* resources, int32_t* agentId,
                           int* error);
  // Reuse with bReuseExisting and the view's reuse flag; shareHolder: whether a display output
  // that already serves the display is shared (else 49).
  int CreateDxDisplayAgent(CLWIAP_DxDisplay* param, CLWEntity* resources, bool shareHolder,
                           int32_t* agentId, int* error);

  // --- messages (agent_messages.cpp) ----------------------------------------------------------
  // Queues a message; drops it when the newest queued entry has the same code and parameter.
  // For a synchronous code with a completion that has an event, waits for the answer: its wait
  // result (1 answered, 0 the completion's time-out passed, -2 failure). 1 queued or dropped;
  // -2 with error 10 when the agent is not started (5 for no agent); the lock result with error
  // 56 when the queue lock was not obtained; -2 with 61 (queue not grown) or 57 (wake-up event
  // not signalled). error is 0 on success.
  static int PostMessage(CLWAgent* agent, int32_t code, intptr_t parameter, int* error,
                         uint32_t timeout);
  // Every agent object of the process carries a life number while it exists (from its
  // construction to the start of its destruction), never 0 and never given twice. Whoever keeps
  // an agent's address beyond the agent's own call (a queued request that names its requester)
  // keeps the number with it and reaches the agent through these, which never touch an agent
  // that is gone, even when a new agent has taken its address.
  // The life number of the agent at that address, 0 when none lives there.
  static uint64_t LifeNumberOf(const CLWAgent* agent);
  // PostMessage of an asynchronous code to the agent that had that life number, under the
  // table's lock, so that the agent cannot be destroyed meanwhile. -2 with error 22 when it is
  // gone, with 5 for a synchronous code; else PostMessage's.
  static int PostToLiving(CLWAgent* agent, uint64_t lifeNumber, int32_t code, intptr_t parameter,
                          int* error, uint32_t timeout);
  // A synchronous request with a request block, waited for up to timeout: 1 when the agent
  // answered 1, else 0 (no agent, not posted, not answered in time or answered otherwise).
  static int SendRequest(CLWAgent* agent, int32_t code, void* payload, uint32_t timeout);
  // Takes the oldest entry (discarding leading entries with code 105) under the queue lock. 1
  // taken, 0 queue empty, -1 lock not obtained.
  static int Dequeue(CLWAgent* agent, int32_t* code, intptr_t* parameter, uint32_t* cycleWord);
  // Empties the queue; every synchronous entry's completion gets 0 (-1 without event); with
  // freeStorage the storage is freed. 1; -1 when the queue lock was not obtained.
  static int FlushQueue(CLWAgent* agent, uint32_t timeout, bool freeStorage);
  // Removes every queued message 53 whose parameter is link. 1 one removed, 0 none, -1 lock not
  // obtained.
  static int RemoveNotifyMessages(CLWAgent* agent, const void* link);
  // Removes every queued message 64 together with a message 63 right behind it. 1 when one was
  // removed, 0 none, -1 lock not obtained.
  static int PurgeMessages64(CLWAgent* agent);
  // End and failure reports of interface, passive and scheduler agents to IDLE.
  static int ReportToIdle(int32_t code, intptr_t parameter, bool deactivate, int32_t exit,
                          CLWAgent* agent);
  // End and failure reports of process agents to their parent.
  static int ReportToParent(CLWAgent* agent, int32_t code, int32_t exit, bool deactivate);
  // The same report under the name the step frame's summary gives it.
  static int ReportEndToParent(CLWAgent* agent, int32_t code, int32_t exit, bool deactivate) {
    return ReportToParent(agent, code, exit, deactivate);
  }
  // Tells every agent linked to this one that it ends (message 58 with its id).
  static int AnnounceEnd(CLWAgent* agent, int32_t exit, bool deactivate);

  // --- notification links and subscriptions --------------------------------------------------
  // Message 22: toggles the completion's payload entry in the notification list.
  int ToggleNotifyLink(lw::SLWCompletion* completion);
  // Message 20: links the agent to the data sets of the completion's payload (an agent create
  // parameter: data sets with one notification record each, errors into its error word), starts
  // the new links and, while active, activates them (error 69). At the first failure every link
  // added here is undone, newest first, and -1 returned. 0 without completion; -1 for a missing
  // payload or one of another kind; 1.
  int Subscribe(lw::SLWCompletion* completion);
  // Lock a subscription link for reading or writing with the agent's time-out; a notification
  // still queued for an access the notification already granted is removed. 0 for a missing or
  // not started link; 1, or -1 when the link is not locked afterwards (read) or the lock failed
  // (write).
  int LockLinkForRead(CLWInterOb* link);
  int LockLinkForWrite(CLWInterOb* link);

  // The wait at the heart of every message loop: waits for the wake-up event (pumping window
  // messages when pumping is set) and takes the next message. 1 a message was taken; 0 time-out;
  // -1 the halt event or the close event released the wait (leave the loop, error unchanged); -2
  // the wait failed (error 57); -3 the queue lock was not obtained (error 56: the kind reports
  // the failure and waits again). An empty queue makes it wait again.
  int WaitForMessage(bool pumping, uint32_t timeout, SLWAgentMessage* message, int* error);

 private:
  // The life number given at construction and taken back at destruction.
  static void EnterLife(const CLWAgent* agent);
  static void LeaveLife(const CLWAgent* agent);
  // Create step 2 (also used by Release).
  void ResetRunState(bool reportStep);
  // Takes the queue lock even while the halt event is signalled (halting and releasing flush
  // the queue after the halt event was set). 1 taken, 0 time-out, -2 failure.
  int LockQueueForFlush(uint32_t timeout);
  void UnlockQueue();
  // After a synchronous post's wait ended unanswered: discards the message while it is still
  // queued, else waits for the loop that took it to answer, so that no queue entry and no
  // handler keeps the poster's completion once PostMessage returns.
  void WithdrawSynchronous(int32_t code, intptr_t parameter);
  // True when link is one of this agent's links and started.
  bool HasLiveLink(intptr_t link) const;
  // Removes every queued message 53 whose link is null, gone or no longer started.
  void RemoveDeadNotifications();
  // Reports the life state and activity of a scheduler that changed since the given values.
  void ReportStateChange(int32_t lifeBefore, int32_t activityBefore);
  static uint32_t ThreadMain(void* parameter);
  // The end of ThreadMain: the thread leaves the agent's code, deleting the agent when it was
  // handed over.
  static void LeaveAgentCode(CLWAgent* agent, AgentThreadLife* life);
  bool OnOwnThread() const;
  // Terminates a thread that is still active (exit code 76; the thread is abandoned, not
  // killed). False when the termination failed.
  bool AbandonThread();
  void DropThreadLife();

  // Shared with the last started thread: whether it has left the agent's code, and the hand-over
  // of the agent to it. A terminated thread goes on until it notices the halt, and the agent
  // must outlive it.
  AgentThreadLife* threadLife = nullptr;
  // Set when the thread was terminated: it no longer reports its end to anyone, who already heard
  // exit code 76.
  std::atomic<bool> threadAbandoned{false};
  lwos::HANDLE stopRequest_ = nullptr;  // manual reset
};

}  // namespace LWRunTimeEnvironement

namespace lw {

// What the agent base uses of the agent registry: finding an agent by name (IDLE, for the end
// reports) and the reports of a scheduler's life state, activity and step. The registry installs
// itself here; without one, look-ups find nothing and reports go nowhere.
class AgentRegistryAccess {
 public:
  virtual ~AgentRegistryAccess() = default;
  virtual LWRunTimeEnvironement::CLWAgent* FindByName(const char* name) = 0;
  virtual int ReportLifeState(int32_t value, int32_t id) = 0;
  virtual int ReportActivity(int32_t value, int32_t id) = 0;
  virtual int ReportStep(int32_t step, int32_t id) = 0;
};

// Installs (or, with null, removes) the registry access; returns the previous one.
AgentRegistryAccess* SetAgentRegistryAccess(AgentRegistryAccess* access);
AgentRegistryAccess* GetAgentRegistryAccess();

}  // namespace lw
