#pragma once
// The three agent kinds below the schedulers, each with its create, start, halt and release steps
// around the concrete class's hooks and its message loop:
// - CLWActiveAgent: interface agents that own a device, a file or a window. The loop waits with
//   the idle interval as time-out while dispatching the thread's window messages, and a time-out
//   becomes the tick message (48; 52 with parameter -1 for the file loader).
// - CLWPassiveAgent: interface agents driven only by messages (the GUI relays).
// - CLWProcessAgent: the work steps of a workflow, children of a scheduler's process list; they
//   report their end to their parent instead of to IDLE.
// Active and passive agents are shared by schedulers: the current controller is their parent,
// earlier controllers wait on their controller stack.
//
// The loops share one skeleton (agent_loop.h). Results: the lowest result of the steps, capped
// at 1; errors into the parameter's error word or the error out-parameter.
#include <cstdint>

#include "core/agents/agent.h"
#include "core/agents/controller_stack.h"

namespace LWRunTimeEnvironement {

// Agent type of the file loader, whose idle ticks arrive as message 52 with parameter -1.
inline constexpr int32_t kFileLoaderType = 8;
inline constexpr int32_t kFileLoaderTick = 52;

class CLWActiveAgent : public CLWAgent {
 public:
  SLWControllerStack controllerStack;  // bound at create
  // Milliseconds the loop waits for a message before it generates a tick; -1 waits for ever.
  int32_t idleInterval = -1;
  int32_t concreteWord = 1;  // a word of the concrete agent

  CLWActiveAgent();
  ~CLWActiveAgent() override;

  // CLWAgent::Create, binds the controller stack with the parameter's controller flags (error
  // 28 when already bound), then OnCreate (an exception gives error 113); failure releases the
  // agent and returns -1; success sets life state 1.
  int Create(CLWParam* param) override;
  // CLWAgent::Start, then OnStart (error 113); success sets activity 0 and life state 2.
  int Start(int* error) override;
  // When started: deactivates an active agent, activity 1, OnHalt, life state 1; the schedulers
  // waiting on the controller stack hear that the agent stops (AM_CLIENT_UNLINKED with its id);
  // the idle interval goes back to -1; last CLWAgent::Halt.
  int Halt(uint32_t timeout) override;
  // Life state 0, OnRelease, the controller stack released, CLWAgent::Release.
  int Release() override;
  // The controller stack forgets the agent (passing control on when it was the controller),
  // then CLWAgent::DetachAgent.
  int DetachAgent(CLWAgent* agent) override;
  int Run(int32_t* loopResult, int* error) override;
};

class CLWPassiveAgent : public CLWAgent {
 public:
  SLWControllerStack controllerStack;  // bound at create

  CLWPassiveAgent();
  ~CLWPassiveAgent() override;

  int Create(CLWParam* param) override;
  int Start(int* error) override;
  int Halt(uint32_t timeout) override;
  int Release() override;
  int DetachAgent(CLWAgent* agent) override;
  int Run(int32_t* loopResult, int* error) override;
};

class CLWProcessAgent : public CLWAgent {
 public:
  CLWProcessAgent();
  ~CLWProcessAgent() override;

  int Create(CLWParam* param) override;
  int Start(int* error) override;
  int Halt(uint32_t timeout) override;
  int Release() override;
  int Run(int32_t* loopResult, int* error) override;
};

}  // namespace LWRunTimeEnvironement

namespace lw {

// The steps the three kinds and the schedulers share.
namespace agent_kind_steps {
// CLWAgent::Create, then OnCreate inside the guard; a failure releases the agent.
int CreateWithHook(LWRunTimeEnvironement::CLWAgent* agent, LWRunTimeEnvironement::CLWParam* param);
// CLWAgent::Start, then OnStart inside the guard; success: activity 0, life state 2.
int StartWithHook(LWRunTimeEnvironement::CLWAgent* agent, int* error);
// The started part of a halt: an active agent is deactivated, activity 1, OnHalt (guarded),
// life state 1. 1 when not started.
int HaltStarted(LWRunTimeEnvironement::CLWAgent* agent);
// Life state 0 and OnRelease (guarded).
int ReleaseHook(LWRunTimeEnvironement::CLWAgent* agent);
// Create of the shared interface agents: CreateWithHook with the controller stack bound.
int CreateShared(LWRunTimeEnvironement::CLWAgent* agent,
                 LWRunTimeEnvironement::SLWControllerStack* stack,
                 LWRunTimeEnvironement::CLWParam* param);
// Halt of the shared interface agents: the started part, then the schedulers waiting on the
// stack are told. 1 also when none waits.
int HaltShared(LWRunTimeEnvironement::CLWAgent* agent,
               LWRunTimeEnvironement::SLWControllerStack* stack);
// Before an agent object goes: halts it when started, lets a loop still on its way out finish
// and releases it.
void Dispose(LWRunTimeEnvironement::CLWAgent* agent);
}  // namespace agent_kind_steps

}  // namespace lw
