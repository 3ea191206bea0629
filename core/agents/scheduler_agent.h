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

namespace lw {
struct SLWUMA_GUICtrlData;
}

namespace LWRunTimeEnvironement {

class CLWPAP_3DModelComputation;
class CLWPAP_3DModelMeasure;
class CLWPAP_BubbleInspect;
class CLWPAP_CalibDevConc;
class CLWPAP_CalibHelper;
class CLWPAP_Clearfit;
class CLWPAP_CalibRoundCaveMeasure;
class CLWPAP_IntrinsicPrjCalib;
class CLWPAP_LWCorrection;
class CLWPAP_LWNetCorrection;
class CLWPAP_ManageIdleDS;
class CLWPAP_ManualMPAdjust;
class CLWPAP_NetManualMPAdjust;

class CLWSchedulerAgent : public CLWAgent {
 public:
  SLWProcessAgentList processAgents;
  // The type number of the scheduler's own create parameter class (CLWSAP_...), set by the
  // concrete scheduler's constructor; -1 accepts a parameter of any class.
  int32_t ownParamType = -1;
  // The waiting word: set while a request of this scheduler waits for a peer's answer (59
  // refused, 60 linked, 61 lost), which clears it.
  int32_t bWaiting = 0;

  CLWSchedulerAgent();
  ~CLWSchedulerAgent() override;

  // -1 without parameter; 0 with 10 unless empty; -1 with 5 without core object; -1 with 3 for
  // a parameter of another class than ownParamType (nothing created); CLWAgent::Create, the
  // process list (31), OnPreCreate and OnCreate (113). Failure releases.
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

  // --- process-agent creators (agent_creators.cpp) --------------------------------------------
  // Each creates a process agent of its class through the agent factory and adds it, started
  // with its thread, to processAgents; *agent receives it (null at first). The base name is the
  // class's own or, where the method takes one, the caller's; an older process agent of exactly
  // the base name is stopped and deleted first. Agents of the instance classes are named
  // "<base>_<id>", the others keep the base name. The creators that take values a to e build
  // their parameter from them; the others take the caller's, whose base part the factory fills.
  //
  // 1 created; 0 refused with error 13 (name missing, or values or fields the class refuses),
  // nothing created; -1 failure with error 29 (the class cannot be allocated: its constructor is
  // not registered yet), 3 (parameter of another class), 12 (no placement installed) or the
  // error of the creation or the process list, nothing left behind.
  int CreateManageIdleAgent(CLWPAP_ManageIdleDS* param, CLWAgent** agent, int* error);
  int CreateModelComputationAgent(const char* name, CLWPAP_3DModelComputation* param,
                                  CLWAgent** agent, int* error);
  int CreateModelMeasureAgent(CLWPAP_3DModelMeasure* param, CLWAgent** agent, int* error);
  int CreateBubbleInspectAgent(CLWPAP_BubbleInspect* param, CLWAgent** agent, int* error);
  // Camera set a, display set b, session set c, GUI set d.
  int CreateEstimateColorAgent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                               CLWAgent** agent, int* error);
  // As the colour estimation, with the geometry option e.
  int CreateEstimateGeomAgent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                              int32_t e, CLWAgent** agent, int* error);
  int CreateRoundCaveAdjustAgent(CLWPAP_CalibRoundCaveMeasure* param, CLWAgent** agent, int* error);
  int CreateRoundCaveMeasureAgent(CLWPAP_CalibRoundCaveMeasure* param, CLWAgent** agent,
                                  int* error);
  int CreateNetManualMPAdjustAgent(const char* name, CLWPAP_NetManualMPAdjust* param,
                                   CLWAgent** agent, int* error);
  int CreateCalibDevConcAgent(const char* name, CLWPAP_CalibDevConc* param, CLWAgent** agent,
                              int* error);
  int CreateClearfitAgent(const char* name, CLWPAP_Clearfit* param, CLWAgent** agent, int* error);
  int CreateCalibHelperAgent(const char* name, CLWPAP_CalibHelper* param, CLWAgent** agent,
                             int* error);
  // Second set a, first set b, GUI set c, selection kind d, selection parameter e.
  int CreateRemoteCoreSelAgent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                               int32_t e, CLWAgent** agent, int* error);
  // Selection mode a, resource set b, session set c, GUI set d.
  int Create3DCalibDevSelAgent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                               CLWAgent** agent, int* error);
  // Resource set a, session set b, GUI set c.
  int CreateCalibDevSelAgent(const char* name, int32_t a, int32_t b, int32_t c, CLWAgent** agent,
                             int* error);
  // Camera set a, display set b, session set c, GUI set d.
  int CreateAutoThresholdAgent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                               CLWAgent** agent, int* error);
  int CreateAutoBrightAgent(const char* name, int32_t a, int32_t b, int32_t c, int32_t d,
                            CLWAgent** agent, int* error);
  int CreateNetCorrectionAgent(const char* name, CLWPAP_LWNetCorrection* param, CLWAgent** agent,
                               int* error);
  int CreateCorrectionAgent(const char* name, CLWPAP_LWCorrection* param, CLWAgent** agent,
                            int* error);
  int CreateManualMPAdjustAgent(const char* name, CLWPAP_ManualMPAdjust* param, CLWAgent** agent,
                                int* error);
  int CreateIntrinsicCalibAgent(CLWPAP_IntrinsicPrjCalib* param, CLWAgent** agent, int* error);
  // The GUI relay a and the owner b of the task, and a deep copy of the caller's task block
  // (refused without one; -1 when the copy fails).
  int CreateCalibCommerceTaskAgent(int32_t a, int32_t b, const lw::SLWUMA_GUICtrlData* taskData,
                                   CLWAgent** agent, int* error);

  // --- interface-agent creators of schedulers (agent_creators.cpp) ----------------------------
  // As the creators of CLWAgent (agent.h). The device agent of exactly the base name is removed,
  // stopped and deleted first; the parameter is built here. The OS-information agent is
  // activated and then sent its first step, waited for (error 53 unless answered 1); the GUI
  // relay, named "<name>_<id>" and made without front-end window or interaction (its requests
  // open those later), is activated and waited for.
  int CreateOSInfoAgent(int32_t* agentId, int* error);
  int CreateGuiTransceiver(const char* name, int32_t* agentId, int* error);
  // The GUI relay of that name made as above (into *relay, null when it cannot be found after)
  // and a started link to its data set with the change mask (into *link). 1 linked; 0 when the
  // relay's data set is not found (error untouched: the caller names its own); -1 with the error
  // number when the relay or the link cannot be made.
  int LinkGuiTransceiver(const char* name, uint32_t mask, CLWAgent** relay, CLWInterOb** link,
                         int* error);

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
