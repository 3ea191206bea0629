#pragma once
// The base of every workflow agent (the root scheduler IDLE, the sessions, the GUI service, the
// network controller). A scheduler runs its workflow as a sequence of steps carried out by the
// process agents of its process list, controls the shared interface agents it uses through the
// client-link messages and reports its end to IDLE (8 ended, 10 failed). After every exception
// report of a process agent (46) it forwards report 15 with that agent to IDLE.
//
// Results: the lowest of the step results, capped at 1.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/controller_stack.h"
#include "core/agents/process_agent_list.h"

namespace LWRunTimeEnvironement {

class CLWSchedulerAgent : public CLWAgent {
 public:
  SLWProcessAgentList processAgents;

  CLWSchedulerAgent();
  ~CLWSchedulerAgent() override;

  // -1 without parameter; 0 with 10 unless empty; -1 with 5 without core object;
  // CLWAgent::Create, the process list (31), OnPreCreate and OnCreate (113). Failure releases.
  int Create(CLWParam* param) override;
  // CLWAgent::Start, OnStart and RegisterGuiControls (113); success: activity 0, life state 2;
  // a failure halts the scheduler and returns -1.
  int Start(int* error) override;
  // Stops every process agent first, then deactivates when active, OnHalt, CLWAgent::Halt.
  int Halt(uint32_t timeout) override;
  // Life state 0, OnRelease, closes the process list, CLWAgent::Release.
  int Release() override;
  // CLWAgent::Deactivate, then deactivates every process agent.
  int Deactivate(int* error) override;
  // The process list forgets the agent first, then CLWAgent::DetachAgent.
  int DetachAgent(CLWAgent* agent) override;
  int Run(int32_t* loopResult, int* error) override;

  // --- hooks of the concrete schedulers --------------------------------------------------------
  // Called by Create before OnCreate; base 1.
  virtual int OnPreCreate(CLWParam* param);
  // Called by Start after OnStart; base 1.
  virtual int RegisterGuiControls(int* error);
  // May another scheduler take over this interface agent? 1 accepts; base error 0, -1.
  virtual int OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId, int* error);
  // Control of the peer's interface agent came (back) to this scheduler; base -1.
  virtual int OnClientLinked(int32_t peerIndex, int32_t reserved);
  // The peer's interface agent dropped this scheduler; base -1.
  virtual int OnClientUnlinked(int32_t peerIndex, int32_t reserved);

  // The name of the process agent with that id. 1 found, -1 not found; 0 when not started.
  int GetProcessAgentName(char (&nameOut)[kEntityNameSize], int32_t id);

  // Message 30 from another scheduler that wants an interface agent this one controls: with
  // the peer's caller value bit 0 the concrete class decides (OnClientLinkRequest) and the
  // request goes on to the interface agent; with bit 1 a waiting request is queued there. 1 when
  // control passed; 0 refused (request error 49); -1 with 22 when no peer in use has that id.
  int HandleClientLinkRequest(SLWClientLinkRequest* request, int* error);
  // Message 5: control of that interface agent came (back); the concrete class decides whether
  // to keep it (OnClientLinked) or to give it back. 1 kept, 0 given back or not a peer, -1 the
  // peer was dropped.
  int HandleClientLinked(int32_t interfaceAgentId);
  // Message 6: OnClientUnlinked for the peer of that id (an exception counts as -1), then the
  // entry is removed (-1 when that fails). The hook's result; 0 without entry; -1 for a
  // negative id.
  int HandleClientUnlinked(int32_t interfaceAgentId);
  // Message 61 while not active: marks the peer entry of that agent id.
  void MarkPeer(int32_t agentId);
  bool IsRootScheduler() const;
};

}  // namespace LWRunTimeEnvironement
