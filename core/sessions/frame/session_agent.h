#pragma once
// The frame of the calibration sessions: a scheduler that runs one whole calibration as a
// numbered step machine. It owns a data set of its own and two GUI relays (the standard relay,
// which shows the session's progress, state and session record, and the step relay, through
// which its steps and its messages talk to the user), starts one step agent at a time in its
// process list, borrows shared device agents through a device request to IDLE and ends by the
// scheduler loop's report to IDLE (8 done, 10 failed).
//
// A concrete session names its identity (create-parameter type, relay names, session-info kind,
// own data-set class) and gives its step table: the action of each workflow step, where back
// leads and what a failed action does.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/agents/agent_status.h"
#include "core/agents/data_set.h"
#include "core/agents/gui_data_entry.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/subscription_link.h"
#include "core/runtime/records/calibration_defaults.h"

namespace LWRunTimeEnvironement {

// Messages of the sessions.
inline constexpr int32_t AM_DEVICE_REFUSED = 59;
inline constexpr int32_t AM_DEVICE_GRANTED = 60;
inline constexpr int32_t AM_DEVICE_BUSY = 61;
inline constexpr int32_t AM_AGENT_LOST = 62;
inline constexpr int32_t AM_UPDATE_DEVICE_LISTS = 83;

// Run flags of a session (the low five bits of its create words).
inline constexpr int32_t kRunFrontend = 0x1;     // a front end takes part
inline constexpr int32_t kRunInteractive = 0x2;  // the steps open their own dialogs
inline constexpr int32_t kRunManualFine = 0x4;   // brightness and threshold set by hand
inline constexpr int32_t kRunFlagsMask = 0x1F;
// The start mode of a session a process-interface task started.
inline constexpr int32_t kStartModeProcessInterface = 3;

// Errors of the sessions.
inline constexpr int kErrSessionChildFailed = 55;
inline constexpr int kErrSessionUnknownStep = 53;

// Interaction types of the sessions.
inline constexpr int32_t kInteractionSessionStandard = 8;
inline constexpr int32_t kInteractionMessage = 9;
// Highest dialog page of the session dialog.
inline constexpr int32_t kLastDialogPage = 21;
// Lost-agent bits of the served-entity state.
inline constexpr int32_t kLostDeviceAgent = 0x1;
inline constexpr int32_t kLostRelay = 0x2;

struct SLWSessionIdentity {
  int32_t paramType;          // 3, 7, 8
  int32_t agentType;          // 22, 25, 27
  int32_t sessionInfoKind;    // 6, 7, 9
  const char* standardRelay;  // "GUICTRLSTD_SC"
  const char* stepRelay;      // "GUICTRL_SC"
  int32_t stepCounters;       // 16 single calibration, 8 round cave
};

class CLWSessionAgent : public CLWSchedulerAgent {
 public:
  static constexpr int kMaxStepCounters = 32;
  // A step action's result that ends the session well at once.
  static constexpr int kStepEndsSession = 2;

  const SLWSessionIdentity& identity;
  CLWDataSet* pOwnDs = nullptr;
  CLWInterOb* linkOwnDs = nullptr;
  CLWDataSet* dsManageResource = nullptr;
  CLWDataSet* dsManageAbsResource = nullptr;
  CLWDataSet* dsManageIntern = nullptr;
  CLWAgent* agentGuiStd = nullptr;
  CLWAgent* agentGui = nullptr;
  CLWInterOb* linkGuiStd = nullptr;
  CLWDataSet* dsGui = nullptr;
  int32_t bGuiRequestPending = 0;
  int32_t fRunFlags = 0;
  int32_t tOutputMode = 2;
  int32_t bShowStream = 0;
  int32_t iInterpolation = 0;
  lw::SLWSessionStart sessionInfo;
  lw::SLWMethDesc methDesc;
  int32_t stepCounters[kMaxStepCounters] = {};
  // Set by a step action that finished (1) to go on at this step instead of the next; -1 none.
  int32_t iJumpStep = -1;

  explicit CLWSessionAgent(const SLWSessionIdentity& sessionIdentity);
  ~CLWSessionAgent() override;

  int OnCreate(CLWParam* param) override;
  int RegisterGuiControls(int* error) override;
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnDeactivate(int* error) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // The device-request mark: set while IDLE has not answered a request for a shared agent.
  bool DeviceRequestOpen() const { return bDefer != 0; }
  int32_t OwnDataSetId() const { return pOwnDs != nullptr ? pOwnDs->entityId : -1; }
  int32_t GuiDataSetId() const;
  // Whether the user takes part: interactive, or brightness and threshold set by hand.
  bool Interactive() const { return (fRunFlags & (kRunInteractive | kRunManualFine)) != 0; }

 protected:
  // --- what each session provides ---------------------------------------------------------
  // Its own data set, created empty (null when it cannot be allocated).
  virtual CLWDataSet* MakeOwnDataSet() = 0;
  // The action of a workflow step: 1 finished (go on, at iJumpStep when it is set), 0 waits
  // (step agents or a device request), -1 failed (error set), kStepEndsSession done.
  virtual int RunStepAction(int32_t workflowStep, int* error) = 0;
  virtual int32_t LastStep() const = 0;
  // A failed action: base shows its message (the error number) and waits for the front end.
  virtual int OnActionFailed(int32_t workflowStep, int* error);
  // Where back (86) from a workflow step leads; base one step earlier, at least 1. Negative: no
  // way back from there, the end counts as a failure (OnStepAgentFailed).
  virtual int32_t BackStep(int32_t workflowStep) const;
  // A step agent failed with another code than back: base shows the code as message.
  virtual int OnStepAgentFailed(int32_t exitCode, int* error);
  // IDLE granted the shared agent asked for: base as refused.
  virtual int OnDeviceGranted(int* error);
  // Rebuilds the display and camera lists in the own data set (held exclusively). Base 1.
  virtual int RebuildDeviceLists(int* error);
  // The session's device agents: whether agent is one, and releasing them all (true when every
  // release succeeded). Base: none.
  virtual bool IsDeviceAgent(const CLWAgent* agent) const;
  virtual bool ReleaseDeviceAgents();
  // Whether the current workflow step needs the device agents. Base: step 2 and above.
  virtual bool StepNeedsDevices(int32_t workflowStep) const;

  // --- the step machine ----------------------------------------------------------------------
  // Runs the actions from the current workflow step on: 1 stay, 0 done, -1 failed.
  int RunStepMachine(int* error);
  // The common part of workflow step 0: counters cleared, session record (180) and method (95)
  // written, the standard interaction opened. 1 or -1.
  int RunFirstStep(int* error);
  // Stops the agents of the previous workflow step, creates the new one, queues a link request
  // (camera ticked after every cycle of the display output) when both are given, queues its
  // first tick and starts the list. 0 (waiting for it) or -1.
  int StartStepAgent(const std::function<int(CLWAgent** agent, int* error)>& create,
                     CLWAgent* camera, CLWAgent* display, int* error);
  // Whether the step relay (dsGui) still shows a dialog (notify word LW_NOTIFY_OPEN).
  bool StepRelayShowsDialog();
  // With every step agent stopped, waits (bounded) until the step relay shows no dialog: the
  // next step's dialog cannot open while the relay still shows a stopped step's.
  void AwaitStepDialogEnd();
  // The 3D-model device selection (of kind 0 the calibration's, 1 the treating's) under
  // agentName over MANAGE_RESOURCE and the own data set, the mode word 0 written first. 0
  // (waiting for it) or -1.
  int StartModelDevSelStep(const char* agentName, int32_t kind, int* error);
  // Asks IDLE for a shared agent through MANAGE_INTERN: 0 (waiting, mark set) or -1.
  int RequestSharedDevice(int32_t agentId, int* error);
  // WM_LW_PROGRESS to the front end: kind 4 (a run starts, lParam 0) or 5 (the session ends,
  // value its exit code), wParam the agent id << 16 | kind. 1 posted, 0 not (other kinds, no
  // window).
  int PostProgressNotice(int32_t kind, int32_t value);
  // The message interaction with that code: 1 shown, -1 when it cannot be.
  int ShowMessage(int32_t messageCode);
  // Sets the workflow step and runs the step machine from there.
  int RunFrom(int32_t workflowStep, int* error);
  // The relay's answer (AM_RELAY_OPENED) to the dialog workflow step 0 opened: shown, the run
  // goes on at step 1; not shown, the session ends (84) before anything was touched. 1 at any
  // other step.
  int OnInteractionOpened(intptr_t parameter, int* error);
  // A message that failed (neither 0 nor 1) in a session a process-interface task started
  // (origin 3) sets the task's error step. handled comes back as it is.
  int NoteTaskFailure(int32_t origin, int handled);
  // A run the front end follows becomes interactive: the user takes over from here (the
  // session record, channel 180, written again with the new flags).
  void MakeRunInteractive();
  // The mode word of the command-kind channel, written only when the front end follows.
  void WriteModeWord(int32_t word, int32_t kind = 2);

  // --- the front end -------------------------------------------------------------------------
  // Opens the standard interaction; with answered, the relay tells the session whether it
  // opened (AM_RELAY_OPENED).
  int OpenStandardInteraction(int* error, bool answered = false);
  // The standard interaction's members and its interaction type: progress, state pair, session
  // record and an empty member (type 8); a session may offer its own.
  virtual int32_t StandardMembers(std::vector<SLWGuiDataEntry>* members);
  void CloseStandardInteraction();
  void SetProgress(int32_t target);
  void ResetProgress();
  void SetDialogPage(int32_t page);
  // Writes a record to the own data set through its link (exclusive, notifying). 1 or -1.
  int WriteOwn(LWDataSetChannel channel, const void* record);
  // Creates made under dataSetName, owned by the session and linked plainly (it hears nothing of
  // its own writes). 1; -1 with the parameter's error 30 (made is null), 13 (the name) or the
  // data set's or the link's error, nothing left behind.
  int CreateLinkedDataSet(CLWDataSet* made, const char* dataSetName, CLWParam* param,
                          CLWDataSet** dataSet, CLWInterOb** link);

 private:
  int CreateOwnDataSet(CLWParam* param);
  int FindSharedDataSets(CLWParam* param);
  int HandleChildFailed(CLWAgent* child, int* error);
  int HandleStandardAnswer(CLWInterOb* link);
  int HandleDeviceAnswer(int32_t code, int* error);
  int UpdateDeviceLists(int* error);
  void ReleaseRelays();
  lwos::HWND FrontendWindow();
};

}  // namespace LWRunTimeEnvironement
