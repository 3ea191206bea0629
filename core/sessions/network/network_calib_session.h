#pragma once
// The network calibration: this core, as master, calibrates the displays of several PCs, each
// with its own core, through the network controller. Every request to another core goes through
// SendRemoteRequest (channel 166 of NETWORK_CONFIG); the controller's answers come back on
// channel 167 and wake the session with AM_NETQUEUE.
//
// Workflow steps (the run's order, network_calib_sequence.h): 0 start (the parameters on
// channel 164 get the method's validity word, the start time and the super set's name; without
// named cores, those of the process-interface task or of the last stored super compound with
// this core first (the network controller links this core to itself as to the others), and a
// front-end run that still names none becomes interactive), 1 the remote-core selection (an
// interactive run asks the user through PA_REMOTECORESEL_NC, which writes the session's
// network-calibration parameters), 2 the taking-part cores taken from those parameters (a run
// without the user that names none takes the cores the network controller is linked to) and
// connected, 6 each core's calibration compounds listed, 8 the session registered at each core
// (the core's other calibration sessions stopped, a network presenter of the session started
// there), 10 each core's display list read from its presenter and the display choice made and
// told to the cores, 13 an interactive run's display choice (PA_MULTICALIBSEL_NC, which tells
// the cores each change), 14 the displays the cores then hold selected read back as the run's,
// 17-20 each core's calibration runs (17 its calibrations checked, 18 a run asked for, 19 its
// session runs, 20 the next run or the next core), 44-82 the results collected (the progress
// window on this PC's outputs), 83-86 the cores save their calibration sets (only when the
// method saves the result as a super set, as a new session does), 87 end (the cores released);
// 88-90 the end states a failure leaves the run in. Steps without work here fall through.
// A core that refuses, does not answer within the controller's network time-out or vanishes
// ends the run: the other cores are released (what the session started there stopped first)
// and the error is shown.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/agents/interface_agent_params.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/records/export_calib.h"
#include "core/runtime/records/net_ctrl_records.h"
#include "core/runtime/records/session_records.h"
#include "core/sessions/frame/calib_task_answer.h"
#include "core/sessions/frame/session_agent.h"
#include "core/sessions/network/compound/network_compound_collect.h"
#include "core/sessions/network/compound/network_compound_super.h"
#include "core/sessions/network/network_calib_displays.h"
#include "core/sessions/network/network_calib_lost_cores.h"
#include "core/sessions/network/network_calib_prepare.h"

namespace LWRunTimeEnvironement {

struct SLWFeatureAgentEvent;
struct SLWFeatureRequest;
struct SLWNetStepEnd;

// The 48-byte header of every command (request 13) and data block (request 14) to a core.
struct SLWRemoteEntry {
  int32_t tAddressing = 0;  // 0 display index, 3 compound id and display, 4 time-stamp entry
  int32_t iDisplay = -1;
  int32_t iCompound = -1;
  int32_t iEntry = -1;
  int32_t iKind = 20;
  int32_t iZero = 0;
  int64_t reserved[2] = {};
  int32_t bPayload = 0;
  int32_t qPayloadSize = 0;
};
static_assert(sizeof(SLWRemoteEntry) == 48);

// The network calibration's state record (channel 180).
struct SLWNetCalibState {
  int32_t agentId = -1;
  int32_t kind = 39;
  int32_t startMode = 0;
  int32_t word = 3;
  int32_t fRunFlags = 0;
  int32_t displayChanged = 0;
};
static_assert(sizeof(SLWNetCalibState) == 24);

// Kinds of the state pair (channel 2 of the own data set).
inline constexpr int32_t kNetStateGuiMode = 2;
inline constexpr int32_t kNetStateUserEnd = 3;
inline constexpr int32_t kNetStateErrorEnd = 5;
// GUI modes of the wizard.
inline constexpr int32_t kNetGuiChoosing = 0;
inline constexpr int32_t kNetGuiRunStart = 1;
inline constexpr int32_t kNetGuiConnecting = 14;
inline constexpr int32_t kNetGuiOutput = 15;
inline constexpr int32_t kNetGuiDataProcessing = 16;
inline constexpr int32_t kNetGuiRunning = 18;
// Errors of the network calibration.
inline constexpr int kErrNetNoCore = 5;          // no core takes part
inline constexpr int kErrNetNotWritten = 74;     // a request did not reach the controller
inline constexpr int kErrNetNoAnswer = 75;       // an answer without data
inline constexpr int kErrNetDeclined = 84;       // the front end declined the session's dialog
inline constexpr int kErrNetNoTaskMember = 9;    // a process-interface task without its member
inline constexpr int kErrNoLocalDisplay = 21;     // this PC has no output display to show on
inline constexpr int kErrNetOutputNotLet = 24;    // the progress window's outputs not let go
// Task states a process-interface task (start mode 3) is told.
inline constexpr int32_t kTaskStateRunning = 1;
inline constexpr int32_t kTaskStateWaitingForUser = 2;
inline constexpr int32_t kTaskStateSuperCompound = 5;
inline constexpr int32_t kTaskStateFinished = 7;
inline constexpr int32_t kTaskStateFailed = 8;
// Messages: a linked agent went away, a client link dropped (posted to itself), the front end
// asks what the cores show.
inline constexpr int32_t kNetMsgLinkedAgentGone = 24;
inline constexpr int32_t kNetMsgClientDropped = 50;
inline constexpr int32_t kNetMsgDisplayContent = 99;
// The watch's message: a wait for the cores lasted its pause.
inline constexpr int32_t kNetMsgWatchCores = 98;
// The device-parameter block of request 23: its size, the kind asking a presenter what it shows
// and the word naming the remote agent asked.
inline constexpr size_t kDeviceParamBlockSize = 296;
inline constexpr int32_t kDeviceParamContent = 8;
inline constexpr int32_t kDeviceParamDeviceList = 6;
inline constexpr size_t kDeviceParamAgentAt = 264;
inline constexpr size_t kDeviceParamLengthAt = 292;
// A presenter's content answer: the count of its 512-byte entries and where they start.
inline constexpr size_t kContentCountAt = 396;
inline constexpr size_t kContentEntriesAt = 400;

// The progress-log row of a step for log kinds 2 and 3; -1 for any other kind or a step that
// has no row.
int32_t MapStepToProgressRow(int32_t step, int32_t logKind);

// Rows of the progress log.
inline constexpr int32_t kProgressRowCore = 3;
inline constexpr int32_t kProgressRowResults = 6;
inline constexpr int32_t kProgressRowLast = 11;

// One remote core that takes part in the run.
struct SLWNetCalibCoreNode {
  std::string name;
  int32_t bConnected = 0;
  int32_t bPending = 0;   // an answer of the controller is outstanding
  int32_t qCompounds = -1;
  std::vector<uint8_t> compounds;    // the calibration compounds the core sent (request 12)
  // The calibration sets its chosen displays make up of those compounds (RebuildCoreCalibSets);
  // null until built. Rebuilt as a new list, never changed in place.
  std::shared_ptr<const lw::SLWList<lw::SLWExportCalib>> calibSets;
  std::vector<int32_t> vDisplays;    // the core's displays that take part
  std::vector<int32_t> vRemoteIndices;  // displays still to calibrate, -1 done
  int32_t bChecked = 0;     // its calibrations were checked for this run
  int32_t bFollowing = 0;   // the core's calibration sessions are followed
  int32_t bRunActive = 0;   // a run was asked for and has not ended
  int32_t bRunStarted = 0;  // the core reported its calibration session started
  int32_t bRunAsked = 0;    // the last visit of the run step asked the core for a run
  int32_t qRuns = 0;        // the runs asked of it for the current run's displays
  int32_t pendingCommand = -1;  // the command whose answer is outstanding
  std::string strSetFile;  // the set file the core saves under (empty: the super set's name)
  int32_t bSaving = 0;     // a save asked of the core has not been reported done
  int32_t bContentSent = 0;  // the last display-content request reached the core
  // The save is done only once the core reports it served through its mirror (the answer comes
  // before the file is written); without a mirror the answer stands for it.
  int32_t bSaveWatched = 0;
  std::string strSavedName;  // the file name the core was asked to save under
  // The mirror of the core's agents (name + "_RCFEAT") the session watches; -1 none. The
  // controller may drop the mirror with the link: it is only reached through the registry.
  int32_t idFeature = -1;
  // The session's record in the mirror is registered (it hears of the agents it started there).
  int32_t bRegistered = 0;
  // The core's network presenter this session started (its remote number, -1 not yet), whether
  // it was asked for, and the 108-byte query that reads its display list (empty until the
  // presenter's interaction is known).
  int32_t idPresenter = -1;
  int32_t bPresenterAsked = 0;
  std::vector<uint8_t> displayQuery;
  // The core's display list as its presenter answered it, and the entries chosen for the run.
  int32_t bListAnswered = 0;
  std::vector<lw::SLWRemoteDisplayEntry> displayList;
  std::vector<lw::SLWRemoteDisplayEntry> selected;
  // The entries chosen for the run while the preview's super-compound entry stands in for them
  // in selected (empty otherwise).
  std::vector<lw::SLWRemoteDisplayEntry> chosenBeforePreview;
  // The presenter's list changed while a read of it was out: it is read again after the answer.
  int32_t bListStale = 0;
  // The compounds chosen for the core's displays (their ids and creation times): its results
  // take these before its other compounds.
  std::vector<std::pair<int32_t, lwos::SYSTEMTIME>> chosenKeys;
  // The ids of the core's display compounds the manual adjustment across cores takes up.
  std::vector<int32_t> receivedIds;
  // The agents the session's requests started on the core {remote number, kind}: stopped when
  // the core is let go.
  std::vector<std::pair<int32_t, int32_t>> startedAgents;
  // The core's resource entries (its presentation pipes) in their memory form
  // (WriteResourceList), as the core reported them; empty when it reported none.
  std::vector<uint8_t> resourceList;
  // The core's front end was hidden for the run (shown again when the core is let go).
  int32_t bFrontendHidden = 0;
};

class CLWSA_NetCalib : public CLWSessionAgent {
 public:
  static constexpr int32_t kAgentType = 27;
  static constexpr int32_t kLastWorkflowStep = 91;
  static constexpr int32_t kConnectStep = 2;
  static constexpr int32_t kCompoundsStep = 6;
  static constexpr int32_t kRegisterStep = 8;
  static constexpr int32_t kDisplayStep = 10;
  static constexpr int32_t kConfirmStep = 12;
  static constexpr int32_t kChoiceStep = 13;
  static constexpr int32_t kChosenStep = 14;
  static constexpr int32_t kCheckStep = 17;
  static constexpr int32_t kRunStep = 18;
  static constexpr int32_t kRunWaitStep = 19;
  static constexpr int32_t kCoreDoneStep = 20;
  static constexpr int32_t kExternParamStep = 22;
  static constexpr int32_t kExternCompoundStep = 28;
  static constexpr int32_t kExternDevicesStep = 30;
  static constexpr int32_t kCollectStep = 44;
  static constexpr int32_t kOutputAgainStep = 81;
  static constexpr int32_t kSaveStep = 83;
  static constexpr int32_t kSaveLoopStep = 84;
  static constexpr int32_t kSaveDoneStep = 85;
  static constexpr int32_t kFinishStep = 87;

  SLWNetCalibState netState;
  std::vector<SLWNetCalibCoreNode> remoteCores;
  CLWDataSet* dsNetworkConfig = nullptr;
  CLWDataSet* dsProgressLog = nullptr;
  CLWInterOb* linkProgressLog = nullptr;
  int32_t tProgressLog = 2;
  int32_t qPending = 0;
  // The core whose calibration runs (workflow step 4) and the run's position in its displays.
  size_t qCoreIndex = 0;
  size_t qPartIndex = 0;
  // The remote compounds chosen for the run, and the displays the later steps work on (they
  // point into the compounds); rebuilt at each collection.
  std::list<SLWNetCompoundNode> receivedSets;
  SLWNetWorkingSet workingSet;
  // Each run calibrates one display (otherwise every display still to calibrate at once).
  int32_t bSingleDisplayCompounds = 0;
  // After a core's last run, before the next core's (ms; only without the user).
  uint32_t tmWaitReleaseCamera = 0;
  // The first refusal of the current exchange (0 none) and the core that gave it.
  int32_t iCoreError = 0;
  // The error a core's calibration sets could not be rebuilt with (0 none).
  int32_t iSetsError = 0;
  std::string strFailedCore;
  // The result is saved as a super set on every core (the parameters' path flag), under the
  // super set's name unless a core's descriptor names its own file.
  int32_t bSaveSuperSet = 0;
  std::string strSuperSetFile;
  // While saves are not reported done, the saving cores are asked after each pause whether they
  // still answer (a core ended in the middle of its save never reports); a save not reported
  // within the bound fails (ms). Saving a large set takes minutes.
  uint32_t tmSaveProbePause = 1000;
  uint32_t tmWaitSaveReport = 900000;
  std::chrono::steady_clock::time_point saveStart{};
  // What a process-interface task gets back: the set this core saved and the warp/blend files'
  // base name made from it.
  SLWMultiCalibTaskAnswer ipcResult;
  // A core that took a run's request but whose calibration session has not begun within the
  // bound (ms) fails the run (a core that cannot make the session never says so); it is asked
  // after each probe pause whether it still answers.
  uint32_t tmWaitRunStart = 30000;
  std::chrono::steady_clock::time_point runAsked{};
  // The preview's selections a core does not confirm within the bound (ms) fail the run: a
  // core's presenter that cannot show the super compound never says so. The display lists were
  // read for the current wait (steps 74 and 77) at previewAsked.
  uint32_t tmWaitPreviewSelection = 30000;
  int32_t bPreviewListsAsked = 0;
  std::chrono::steady_clock::time_point previewAsked{};
  // While the run waits for the cores themselves (their calibration session, their lists or
  // selections) with nothing asked of them, they are asked after this pause (ms) whether they
  // still answer, and after each answer again.
  std::atomic<uint32_t> tmWatchCores{10000};
  // The geometric-correction method of the run; the parameters on channel 164 carry what of it
  // the front end may change (their validity word), the run's start time and the super set's
  // name.
  SLWNetGeoMethod geoParam;
  lwos::SYSTEMTIME startTime{};
  // The compounds the front end chose (a type-6 block) before the displays were offered over
  // the same channel.
  lw::SLWUMA_GUICtrlData chosenCompounds;
  // The end state (88-90) the run's last failure left it in, for the user's answer to its end
  // report, and that failure's error; -1 none.
  int32_t endState = -1;
  int32_t iEndError = 0;
  // The display-parameter list of step 26 could not be offered: its failure ends in the end
  // state that resumes at the display choice.
  int32_t bParamListUnpublished = 0;
  // The front end's output devices as the cores are sent them (step 27).
  std::vector<uint8_t> auxBuffer;
  // The display lists were asked for again after the user's display choice.
  int32_t bChosenAsked = 0;
  // The chosen displays were let go by the cores' presenters for the runs.
  int32_t bChosenReleased = 0;
  // The previous super compound the run continues (a copy of the stored record, its display
  // nodes one per core for that core's part); cleared when there is none.
  lw::SLWCalibData extCompound;
  // The run's result: the cores as its super compound names them (in use once their compounds
  // were collected), the super compound built over the received sets, its message for the cores
  // and its stamp. The display lists were read again after the super compound was sent.
  std::vector<SLWNetCoreDescriptor> vCoreDescriptors;
  lw::SLWCalibData superCompound;
  std::vector<uint8_t> sendBuffer;
  SLWNetSuperStamp superStamp;
  int32_t bStampListsAsked = 0;
  // The session's own output on this PC (network_calib_outputs.cpp): the display output agents,
  // their data sets and the displays they show on (same index), the progress picture of each
  // and those kept from agents let go while their pictures stay; the window's placement and its
  // render parameters.
  std::vector<CLWAgent*> vDisplayAgents;
  std::vector<CLWDataSet*> vDisplayDataSets;
  std::vector<lw::SLWDeviceInfo> vDisplayRecords;
  std::vector<lw::SLWProgressState> vProgressImages;
  std::vector<lw::SLWProgressState> vProgressAux;
  SLWInitialView outputRect;
  lw::SLWDxDisplayParam dxParam;

  // At a run's start: the progress window's placement over this PC's output displays and its
  // render parameters (the front end's defaults showing pictures as they are).
  void PlaceLocalOutput();
  // An output another agent held, granted to the session (message 60 at steps 44 and 81): the
  // window's placement bits and the render parameters handed to it. 1 configured, 0 not.
  int ConfigureLocalOutput();
  // The progress window on one of this PC's output displays (the first in use that does not show
  // the front end, else the last): 1 made, 0 an output another agent holds is asked for
  // (AM_DEVICE_GRANTED follows), -1 (18 resources not read, 21 no display, or the creation's).
  int CreateLocalOutput(int* error);
  // The progress picture with text drawn anew on every output, for the run's stages (its road:
  // display poses or not, and its display nodes); a picture kept from an output let go goes on
  // from its stage. 1 when every output shows it; 0 (none drawn without outputs).
  int ShowProgressImages(const char* text, bool displayPoses, int32_t displayNodes);
  // Every picture one stage on, with text or without. 1 when every one moved.
  int AdvanceProgressImages(const char* text);
  // Every output shows black. 1 when every one does.
  int BlankDisplayOutputs();
  // The outputs let go; with keepImages their pictures are kept for the next outputs. 1 when
  // every agent was detached.
  int ReleaseDisplayAgents(bool keepImages);

 private:
  // Runs change on the progress log under linkProgressLog's exclusive hold; a change that
  // changed nothing discards the notification.
  template <typename Change>
  int ChangeProgressLog(Change change);

 public:

  CLWSA_NetCalib();
  ~CLWSA_NetCalib() override;

  // The run's steps from the current one on: 1 the session stays (a step waits, or an end
  // state waits for the user), 0 it ends normally, -1 it ends on failure.
  int RunSequence(int* error) { return RunStepMachine(error); }
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnDeactivate(int* error) override;
  // The session's messages (network_calib_lost_cores.cpp: a core lost, the watch over the cores
  // waited for) and HandleNetMessage's.
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  int HandleNetMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                       intptr_t parameter);

  // A core's answer to a device-parameter request (request 23): what its presenter shows
  // (kind 8) handed to the front end's content list, the last waited-for answer telling the
  // front end. 1 handled (other kinds too), 0 nothing to do (error 1), -1 (5 shorter than it
  // claims, 21 no such core).
  int ApplyDeviceAnswer(const std::string& coreName, const uint8_t* payload, uint32_t size,
                        int32_t result, int* error);
  // The network-correction state (0..8) told to the network presenter this session started on
  // the core (request 20): 1 handed over; 0 for a state out of range, a core not connected or
  // without a presenter, or a request not handed over.
  int SendCorrectionState(int32_t state, SLWNetCalibCoreNode* node);
  // The state told to every core in order, going on after a failure: 1 when every core was
  // told, else 0.
  int BroadcastCorrectionState(int32_t state);
  // A core's output-device list (a device answer of kind 6) into the front end's list: its
  // displays tagged with the core's name, merged, or with the replace word taking the place of
  // that core's displays; with the devices-file word the devices file is written. 1; 0 nothing
  // to take (error 1); -1 (75 unreadable, or the front end's error).
  int ApplyCoreDeviceList(const std::string& coreName, const SLWDeviceAnswer& read, int* error);
  // The cores whose save has not been reported done.
  int32_t CountSavingCores() const;
  void ClearSavingFlags();
  // Hands one request to the network controller: 1 handed over (the request is the
  // controller's), 0 not (nothing reached the controller). A payload size of 0 sends none.
  int SendRemoteRequest(int32_t code, const char* core, int32_t answer, uint32_t size,
                        const void* payload);
  // The progress log the front end shows (the progress-log data set, built from the log kind's
  // row table), each on linkProgressLog: 1 changed, 0 not.
  // Rows 0-2, a row for every connected core (its name; the first becomes current), rows 6-11.
  int BuildProgressLog();
  // Every row of the kind's table (kind 3 nested), the step's row current; kinds 2 and 3 only.
  int BuildFixedProgressLog(int32_t kind, int32_t step);
  int SetProgressRowForStep(int32_t step);
  int SetProgressRowForCore(const SLWNetCalibCoreNode* node);
  // The core a failure names (strFailedCore) made the progress log's current row.
  int ShowFailedCore();
  int NextProgressRow();
  int NextMajorProgressRow();

  // A step agent that ended other than done (AM_CHILD_FAILED): its "back" leads where the run's
  // order says (network_calib_sequence.h), moving the core worked on with it; any other end, or
  // a back from a step without a way back, ends the run with the agent's code.
  int OnStepBack(CLWAgent* sender, int* error);
  // The run's start time taken again (local time) into the parameters on channel 164.
  void RestampRunStart();

  // The run's percentage (channel 98) grows by step up to limit, and so does a
  // process-interface task's; ResetProgress sets both to 0 (the run's rule of progress).
  void AdvanceProgress(int32_t step, int32_t limit);
  void ResetProgress();

  // The state pair {mode, 2} / {value, kind} and the state record, only with a front end.
  int WriteGuiMode(int32_t mode);
  int WriteEndReport(int32_t kind, int32_t value);
  int WriteNetState();

 protected:
  CLWDataSet* MakeOwnDataSet() override;
  int RunStepAction(int32_t workflowStep, int* error) override;
  int32_t LastStep() const override { return kLastWorkflowStep; }
  int OnActionFailed(int32_t workflowStep, int* error) override;
  // The run ends as end says (its end state, or a further step for a failure that does not stop
  // it), with its end report {end.code, end.kind} (network_calib_end_states.cpp); the failing
  // step's error (*error) is the exit code the user's finish gives: with the front end's dialog
  // open the session then rests there for the user's answer (1), else it ends (-1).
  int EndRun(const SLWNetStepEnd& end, int32_t workflowStep, int* error);
  // Step 87's end of a run that went well: the step back to 0; a run without dialogs of its own
  // ends the session (kStepEndsSession), an interactive one shows its end report (kind 3, word
  // kNetEndCodeFinished) and rests there for a further run (0); -1 when the report cannot be
  // written.
  int EndFinishedRun(int* error);
  // The end report {value, kind} written and the session resting at step for the user's answer,
  // exit the exit code a finish gives: 1 waiting, 0 written but no dialog open to answer it, -1
  // not written.
  int RestAtEndReport(int32_t step, int32_t kind, int32_t value, int32_t exit);
  // A step agent that failed other than by going back ends the run with its code.
  int OnStepAgentFailed(int32_t exitCode, int* error) override;
  // The borrowed output of steps 44 and 81 configured: the run goes on; -1 at any other step or
  // when it cannot be configured.
  int OnDeviceGranted(int* error) override;
  // A client link dropped while a run goes on: the run starts again at the choice of the cores.
  int OnClientUnlinked(int32_t peerIndex, int32_t reserved) override;
  // The progress window's agents: one that ends lets the others go too.
  bool IsDeviceAgent(const CLWAgent* agent) const override;
  bool ReleaseDeviceAgents() override;

 private:
  // Workflow step 0: the state record out, the session's dialog asked for; 0 while the relay
  // has not told whether it opened.
  int StartRun(int* error);
  // AM_RELAY_OPENED at workflow step 0: 1 opened (the run goes on), anything else ends the
  // session (error 84).
  int OnRelayOpened(intptr_t parameter, int* error);
  // In start mode 3: the process-interface task's state.
  void SetTaskState(int32_t state, int32_t value);
  // In start mode 3: a network-calibration task still running is finished with 113.
  void FinishProcessTask();
  bool TaskHasNetMember();
  // Workflow step 1: the remote-core selection (PA_REMOTECORESEL_NC) when the run is
  // interactive; 0 waiting for it, 1 no choice needed, -1.
  int StartRemoteCoreSel(int* error);
  int32_t SelectedCoreCount();
  int TakeCores(int* error);
  // At the run's start: the parameters on channel 164 get the start time, the method's fields
  // and validity word and, when the result is saved as a super set and they name no usable set,
  // a super-set name made from the start time; the descriptors written before are kept. 1, -1.
  int PublishNetParam(int* error);
  // The other cores a stored super compound names (this core left out): the one created at
  // *stamp, or without a stamp the newest.
  std::vector<std::string> StoredSuperCompoundCores(const lwos::FILETIME* stamp);
  // The process-interface task's network-calibration member (control type 49); false without.
  bool ReadTaskMember(lw::SLWUMA_GUICtrlData* member);
  // The other cores the process-interface task's member lists, or those of the stored super
  // compound it names by its time.
  std::vector<std::string> TaskCores();
  // This core's name as the other cores know it.
  std::string OwnCoreName();
  // The set names of a run about to save: the super set's made usable (else one made from the
  // start time), each descriptor's reduced to its file name or cleared. 1; -1 with 77.
  int TakeSetFileNames(lw::SLWNetCalibParam* param, int* error);
  // Without a selection: the remote cores the network controller is linked to.
  void TakeLinkedCores();
  // The network controller's list of the remote cores it knows: false (list empty) without the
  // controller or when the list cannot be read.
  bool ReadControllerCores(lw::SLWRemoteCoreList* list);
  // Message 99: before the run reaches the cores, each core's presenter is asked what its
  // displays show (request 23, kind 8); the front end is always told of the session's content
  // (WM_LW_PROGRESS kind 6). 1 when a core was reached.
  int SendDisplayContentRequest();
  // Sends code to every taking-part core with an answer: 0 waiting, -1 (error 74).
  int SendToAllCores(int32_t code, int* error);
  // Message 89: every answer waiting for the session taken. 1 stay, 0/-1 the handler's end.
  int OnControllerAnswer(int* error);
  int TakeAnswer(lw::SLWNetCtrlRequest** answer);
  // True when the answer was one the session waited for (an unexpected answer is dropped).
  bool ApplyAnswer(const lw::SLWNetCtrlRequest& answer);
  // --- saving on the remote cores (workflow steps 83-84) ---
  // Step 83, the loop's first step: entered from before the loop, the saving starts afresh
  // (the first core, no core saving; without saving as a super set the run goes to step 87);
  // then the current core is asked to save. 0 waiting for its answer, 1 no core left, -1.
  int RunSaveStep(int* error);
  // Step 84: the loop over the cores; after the last, the saves not yet reported are waited
  // for (the progress pictures tell so). 1 every save reported written, 0 waiting, -1.
  int RunSaveLoopStep(int* error);
  // The core at qCoreIndex (cores not connected passed over) asked to save its calibration set
  // under its descriptor's file name, else the super set's; in start mode 3 the name this core
  // saves under and the warp/blend base name made from it go into ipcResult. 0 asked (the
  // core's saving word set); 1 with error 1 not saving as a super set or 21 no core left; -1
  // with 81 (no name to save under) or 74 (not handed over).
  int SaveSuperSetOnCore(int* error);
  // The end of a run a process-interface task started (start mode 3; otherwise 1 at once): task
  // state 7; ipcResult, when it names the set this core saved, handed to the task as its member
  // of control type 50; the task finished with 0 (a super compound made in this run and the
  // record handed over), 77 (made, not handed over) or 7 (none made). 1; -1 with err 74 when
  // the task could not be finished.
  int FinishCalibrationTask(int* error);
  // The session's record in the core's mirror taken out again.
  void UnregisterAtCore(SLWNetCalibCoreNode* node);
  // The session's record in the core's mirror collects the core's served-request reports while
  // it saves (watch), or is taken out. 1; -1 the record could not be registered.
  int WatchCoreSave(SLWNetCalibCoreNode* node, bool watch);
  // Every save answered, some not yet reported: after a pause the saving cores are asked
  // whether they still answer. 1 waiting, 0/-1 the handler's end.
  int AwaitSaveReports(int* error);
  // The wait itself: 1 nothing is left to wait for (all reported, or a failure: iCoreError),
  // 0 a saving core's answer to whether it still answers is awaited. A save not reported
  // within tmWaitSaveReport fails with 137.
  int WaitForSaveReports();
  // Each saving core whose answer is not awaited asked whether it still answers; one that
  // cannot be asked fails its save (74).
  void ProbeSavingCores();
  // Asks the core whether it still answers (the exchange folder's list: it changes nothing); its
  // answer is then pending. False when the request cannot be sent.
  bool ProbeCore(SLWNetCalibCoreNode* node);
  // The save reports the core's mirror collected: a reported save is done (failed unless its
  // result is 1).
  void TakeSaveReports(SLWNetCalibCoreNode* node);
  // Every saving core's: 1 nothing is left to wait for (all done, or one failed), 0.
  int TakeAllSaveReports();
  // The save reports served reports a core's mirror collected, applied to its node: a
  // reported save is done (failed unless its result is 1).
  void ApplySaveReports(SLWNetCalibCoreNode* node, std::vector<SLWFeatureRequest>* served);
  // After a core's reports were applied in the save step: the step ends once no core it was
  // waiting for (wasSaving: this one was) is left. 1 waiting, 0/-1 the handler's end.
  int SaveStepAfterReports(bool wasSaving, int* error);
  // The saves once nothing is outstanding: 1 every one written; -1 with the first failure
  // (a refused save ends at 89, a save that failed or was never reported at 88).
  int SaveOutcome(int* error);
  // The save step once nothing is outstanding: the next step, or the run's failure.
  int EndSaveStep(int* error);
  // Disconnects every connected core (no answer is waited for).
  void ReleaseRemoteCores();

  // --- the displays of the remote cores (workflow steps 8-14) ---
  // Step 8: registers the session at every connected core: 1 done, 0 waiting (a presenter or an
  // answer), -1.
  int RegisterAtCores(int* error);
  // Step 10: reads each core's display list from the network presenter the session started
  // there, then offers the displays and chooses them: 1 done, 0 waiting for the lists, -1.
  int ReadDisplayLists(int* error);
  // The session's record in the core's mirror; the core's other calibration sessions stopped;
  // the network presenter this session started there found, or asked for. 1 its display list
  // can be read, 0 waiting for the presenter, -1 (23 no mirror, 18 not locked, 49 the record).
  int RegisterAtCore(SLWNetCalibCoreNode* node, int* error);
  // The request that reads the core's display list (18) with the node's query: 1 sent.
  int SendDisplayQuery(SLWNetCalibCoreNode* node);
  // Asks the core's presenter for its display list (request 18): 0 sent, -1 (74).
  int RequestDisplayList(SLWNetCalibCoreNode* node, int* error);
  // The core's display list read again, the choice made over it kept (1 sent).
  int RereadDisplayList(SLWNetCalibCoreNode* node);
  // A display list read while the presenters take the chosen displays (step 12).
  int OnConfirmAnswer(int* error);
  // The usable displays of every core offered to the front end (channel 81, type 34), the
  // choice made and each core told its selection changes (request 20): 1, -1.
  int PublishDisplayList(int* error);
  // After the display choice, the parameters on channel 164 show the run as it goes on: the
  // descriptors of the taking-part cores marked (the others not) and the method's fields as the
  // choice left them; the cores' set names stay as the run takes them. When the result is saved
  // as a super set and the choice changed the cores' selections, the super set takes the name of
  // the set this core last loaded or saved; an unusable name becomes one made from the run's
  // start. 1; -1 (19 busy, 74 refused, 77 no name).
  int PublishRunParam(bool selectionChanged, int* error);
  // The path of the set this core last loaded or saved (the root scheduler notes it), taken
  // under its lock into superSet; false (superSet unchanged) when none is noted.
  bool TakeNotedSetName(char (&superSet)[kSetFileNameSize]);
  // The names a display choice gave the cores' displays, written into each core's display
  // names (its GUI service's interaction, request 19). 1; -1 (49) when one is not handed over.
  int SendDisplayTitles(int* error);
  // The query of the core's GUI-service interaction that holds its display names, with that
  // interaction's number and the service's; false when the core's mirror shows none.
  bool ReadTitleQuery(const SLWNetCalibCoreNode& node, std::vector<uint8_t>* query,
                      int32_t* value, int32_t* entryId);
  // An interactive run's display choice over the offered displays: 1 none (a run without the
  // user), 0 waiting for it, -1.
  int StartDisplayChoice(int* error);
  // The stages' step agents: the choice of the cores' displays (role 4) or their correction
  // parameters (role 6), the external display parameters (role 5). 1 done without an agent (not
  // interactive: *error 1); 0 the agent runs; -1 with the stage's error (SLWStepAgentErrors).
  int StartMultiCalibSel(int32_t role, int* error);
  int StartExternDispParamSel(int* error);
  // A choice agent (the remote-core selection class) of that name and role.
  int StartChoiceAgent(const char* name, int32_t role, int* error);
  // The manual adjustment across cores (PA_MANUALMPADJUST_NC), started in every run: its state
  // must be valid (5; 19 the own data set not held, 74 the state pair not written). 0 the agent
  // runs; -1 with the stage's error.
  int StartManualMPAdjust(int* error);
  // The manual adjustment's preset (PA_MANUALMP_NC): its old state, command words and picture
  // cleared, the preset reset to one entry per chosen display of every core (its presenter the
  // entry's agent), the previous super compound's arrangement taken (a previous one adjusted by
  // hand is let go instead) or the method's blend value's. Interactive unless a previous super
  // compound stays: 1 then (*error 1). 0 the agent runs; -1 (54, 19, 75 no preset, 13 no display
  // chosen, 43 memory, 74 the state pair, or the start's).
  int StartManualMP(int* error);
  // The choice of the calibration of the core at qCoreIndex (PA_MULTICALIBSEL_NC, role 3): the
  // core's record and a remote-core member written, its compounds offered (DescribeCompounds).
  // 1 with *error 1 for a core not taking part, without chosen displays, or a run without the
  // user; 0 the agent runs; -1 (19, 37, 74, 5 or 43 the offer's, or the start's).
  int SelectCoreCalibration(int* error);
  // The correction preview of the run's super compound (PA_LWCORR_SC): the display-correction
  // record filled from it (its compound, render parameters, colour factors, grid and picture) with
  // one entry per core that lists it (the core's presenter, its number of the super compound, its
  // chosen displays), then the network correction agent started. 1 with *error 1 without the
  // user; 0 the agent runs; -1 (5 no start time, 65, 19, 75 no record, 37, 43, or the start's).
  int StartNetCorrection(const lw::SLWCalibData& superCompound, int* error);
  // A core's calibration data at the session: its compounds asked for (request 12, the step and
  // the step before it as the sequence has them), the manual adjustment's display calibrations
  // sent to it (its state read under the own data set's lock: 19 when not held), and the chosen
  // displays of every core written into the display-correction record (19 not held, 75 no
  // record, 43 memory). The results of the functions of the same names.
  int RequestCoreData(int32_t step, int32_t previousStep, int* error);
  int SendDisplayCalibrations(int* error);
  int CollectRemoteDisplays(int* error);
  // Steps 22-24 of the external-3D-model road (network_extern_params.cpp): each core that takes
  // part is asked for each chosen display's external parameters, one at a time; the answer
  // marks the display's entry of the display-correction record. RequestExternParams: 0 asked
  // (the answer is pending), 1 (err 0 nothing to ask here, 21 no core left), -1 (19, 75, 5, 43).
  int RequestExternParams(int* error);
  // The core's answer stored: 0, or the error it could not be stored with (the display then
  // goes without its mask: the run goes on).
  int TakeExternParamAnswer(const lw::SLWNetCtrlRequest& answer);
  int RunExternParamStep(int32_t step, int* error);
  // Steps 28-34 (network_extern_params.cpp), for the core at qCoreIndex and its display at
  // qPartIndex: the next core that takes part with its chosen displays (28), the compounds it
  // makes of them (28), the output-device list (30), each display's displacement image (31) and
  // mapping (32); loops at 29, 33 and 34, after the last core on to step 44. The results of the
  // functions of the same names (0 sent, the answer pending).
  int CollectCoreDisplayIndices(int* error);
  int SendExternCompound(int* error);
  int SendOutputDevices(int* error);
  int SendDisplacementMap(int* error);
  int SendDisplayMapping(int* error);
  int RunExternSendStep(int32_t step, int* error);
  // A request of these steps to a core of the run, its answer then pending: 1; 0 not handed over.
  int SendExternRequest(int32_t request, const std::string& coreName,
                        const std::vector<uint8_t>& payload);
  // The core's answer to a compound: the compound it made among its received ids, or the
  // failure (and its end state) noted.
  void TakeExternCompoundAnswer(const lw::SLWNetCtrlRequest& answer);
  // The answers of steps 28-32 taken: the next step, or the run ended.
  int OnExternRoadAnswer(int* error);
  // The end state an answer's failure leads to (-1: the failing step's own) and its report's
  // code (NoteAnswerEnd).
  int32_t iAnswerEndStep = -1;
  int32_t iAnswerEndCode = 0;
  void NoteAnswerEnd(const SLWNetStepEnd& end);
  // Step 26: the chosen displays with their device information offered to the front end (the
  // member block, control type 59); in an interactive run the cores' presenters are told first
  // that the calibration is prepared. 1; -1 (19, 37, 75).
  int PublishDisplayParamList(int* error);
  // Step 27: the front end's output-device list packed into auxBuffer for the cores. 1; -1 (43).
  int PackOutputDeviceList(int* error);
  // The correction preview's result packed into *buffer (the process agents stopped first, 65;
  // the display-correction record read under the own data set's lock, 19) and sent to the next
  // core from qCoreIndex on. The results of the functions of the same names.
  int PackCorrectionResult(std::vector<uint8_t>* buffer, int* error);
  int SendCorrectionRecord(std::vector<uint8_t>* buffer, int* error);
  // The manual adjustment's preset made ready for the cores (read under the own data set's
  // lock, 19), sent to the next core from qCoreIndex on, and that core asked to take up the
  // compound chosen for it. The results of the functions of the same names.
  int PrepareManualPreset(std::vector<uint8_t>* buffer, int* error);
  int SendManualPreset(const std::vector<uint8_t>& buffer, int* error);
  int FinishManualPreset(int* error);
  // After the user's display choice: each core's display list read again, its selected displays
  // the run's. 1 done (or a run without the user), 0 waiting for the lists, -1.
  int TakeChosenDisplays(int* error);
  // The chosen displays let go by the cores' presenters that hold them since the choice, waited
  // for through an answered message to each: 1 none held, 0 waiting, -1 failed.
  int ReleaseChosenDisplays(int* error);
  // The display choice over the offered entries: a process-interface task's, else that of the
  // newest stored super compound over these cores; without either every offered display. Each
  // core's chosen entries become its selected displays. 1; 0 with 5, 7, 18 or 43.
  // owners[i] is the position in remoteCores of the core that offered entries[i].
  int ApplyDisplaySelection(const std::vector<lw::SLWRemoteDisplayEntry>& entries,
                            const std::vector<size_t>& owners, SLWDisplayChoice* choice,
                            int* error);
  // The previous super compound the run's cores still hold their parts of (the newest fitting
  // the cores and the calibration type): its creation time into *created and, in a run without
  // the user, its method applied to geoParam. 1 found, 0 none.
  int FindPreviousSuperCompound(lwos::SYSTEMTIME* created);
  // The query of the presenter's display list from its interaction in the locked mirror; true
  // when found.
  bool ReadPresenterQuery(CLWDataSet* feature, SLWNetCalibCoreNode* node);

  // --- the calibration runs on the remote cores (workflow steps 17-20) ---
  // The cores one after the other (qCoreIndex), each run after the other: step 17 the core's
  // calibrations checked, 18 a run asked for (0 waiting for the core; 1 nothing left, at step
  // 20), 19 waiting while the core's session runs, 20 the core's next run (at 18) or the next
  // core (at 15) or, after the last, the results (44). 1 go on, 0 waiting, -1.
  int CheckCoreStep(int* error);
  int RunCoreStep(int* error);
  int RunWaitStep();
  int CoreDoneStep(int* error);
  // The current core's session began while step 18 waited: the run is at step 19.
  void NoteRunBegun();

  // --- the external-3D-model road (steps 21-34, network_calib_sequence.cpp) ---
  // The displays of the cores collected (21), the correction chosen (25), the displays' external
  // parameters given (26, an interactive run's presenters told first that the calibration is
  // prepared), the output devices packed (27), then each core sent what its displays need
  // (28-34) before the results are collected. 1 go on, 0 waiting for a step agent or an answer,
  // -1.
  int RunExternalRoadStep(int32_t step, int* error);

  // --- the results collected and distributed (steps 44-82, network_calib_sequence.cpp) ---
  // A step of the results: the progress window made (44, again at 81: 0 waiting for a borrowed
  // output; a PC without an output display goes on without it), its pictures blanked (47),
  // drawn anew with the run's road (48, 82) and moved on a stage at each stage's end, let go
  // keeping its pictures before an interactive run's preview (71). 1 go on, 0 waiting, -1.
  int RunResultStep(int32_t step, int* error);

  // --- the correction preview of the super compound (steps 72-80, network_calib_preview.cpp) ---
  // Each core asked to select its entry of the super compound (72-73), waited for until every
  // core lists it selected (74), the preview shown (75), the entries deselected (76) and waited
  // for (77), the preview's changes packed (78) and sent to every core (79-80). A run that built
  // no super compound goes on at 81. 1 go on, 0 waiting, -1.
  int RunPreviewStep(int32_t step, int* error);
  // The next core from qCoreIndex on asked to select its entry of the super compound (request
  // 20, its answer awaited): 0 asked; 1 nothing to ask (*error 1 selected already or a run
  // without the user, 21 no core left); -1 (21 no display list, 5 no stamped entry, 74).
  int SendStampSelection(int* error);
  // The cores' display lists read again until every selected entry is selected (All...) or none
  // is (No...) on its core: 1 confirmed, 0 waiting for the lists (read again after each pause),
  // -1 with error 9 when not confirmed within tmWaitPreviewSelection.
  int AllSelectedConfirmed(int* error);
  int NoSelectedConfirmed(int* error);
  int WaitPreviewSelection(bool selected, int* error);
  // Each core asked to deselect its selected entries (request 20, no answer): 1; -1 (74).
  int SendDisplaySelections(int* error);
  // An answer the preview's steps wait for: the selection's (72) and the correction record's
  // (79) go on to the next step, a refusal ends the run (89, the run may start again at the
  // choice of the cores); the display lists (74, 77) let their step look again.
  int OnPreviewAnswer(int32_t step, int* error);
  // The preview given up (its step agent went back): the cores let the super compound's entry
  // go, without answers awaited.
  void LetPreviewGo();

 public:
  // --- the two roads after the collection (steps 49-63, network_calib_roads.cpp) ---
  // The display pose files (49-52): each display's pose record asked for (49), its blend image
  // asked for again (50), both written with its mapping as its display pose file and its colour
  // values sent (51), the next display (52). The blend across cores (53-63): each received
  // compound's display boundaries (53-54); per display its overlapping displays' blend data
  // (55-57) and its blend images sent (57-58); per display its blend image and its parts' kept
  // blend data (59-61) merged and sent (62-63). After the last display the super compound (64).
  // 1 go on, 0 waiting for a core's answer, -1.
  int RunPoseRoadStep(int32_t step, int* error);
  int RunBlendRoadStep(int32_t step, int* error);
  // A core's data answer (request 13) at the roads' steps stored into the run's displays and
  // compounds; one that cannot be stored fails the exchange (except a blend image at 50: only
  // the pose file's step then fails). False at any other step.
  bool TakeRoadAnswer(const lw::SLWNetCtrlRequest& answer);
  // Every awaited answer of a road's step came: the next step, or a refusal's end (89, the
  // run may start again at the choice of the cores). The handler's result.
  int OnRoadAnswer(int* error);
  // A request of a road to one core of the run, its answer awaited: 1 handed over; 0 (a core
  // not connected in the run, or not handed over).
  int SendRoadRequest(int32_t code, const char* coreName, const void* payload, uint32_t size);
  // The folder the display pose files go into (ends in '/'): in a run that saves its result as
  // a super set, the data folder and the name of this core's set (else the super set's) without
  // its extension; empty otherwise. 1 made (or none to make); -1 (16 not created).
  int PreparePoseFolder(int* error);
  // A road's start without display nodes: on to the super compound. 1.
  int NoDisplayNodes();
  std::string strPoseFolder;

  // --- each core's calibration data before its runs (steps 15-16, network_calib_core_data.cpp)
  // The core at qCoreIndex (the next that takes part with chosen displays) asked for its
  // compounds (15: 0 waiting for its answer; none left: on to 16 at once), then the choice of its
  // calibration offered to the user (16: 0 waiting for the choice; without the user nothing is
  // offered). 1 go on, 0 waiting, -1. The core's answer at 15 goes on as a road's (OnRoadAnswer).
  int RunCoreDataStep(int32_t step, int* error);
  // At step 16, a core's answers to what the choice asked of it for the user: its file list
  // (request 15) offered as its calibration files only (channel 80; a refusal changes nothing),
  // a file it loaded (10) followed by its compounds asked for again, its compounds (12) kept and
  // offered anew (channel 82). True when the answer was one of these;
  // a refused compound list, or one of a core not in the run, is noted as the exchange's refusal.
  bool TakeCoreChoiceAnswer(const lw::SLWNetCtrlRequest& answer);
  // A refusal noted at step 16 ends the run (89); otherwise the choice goes on. The handler's
  // result.
  int OnCoreChoiceAnswer(int* error);
  // The offers of a core's files and compounds to the choice: 1 offered, 0 not.
  int OfferCoreFiles(const SLWNetCalibCoreNode& node, const lw::SLWNetCtrlRequest& answer);
  int OfferCoreCompounds(const SLWNetCalibCoreNode& node);
  // The compounds of a core's answer (request 12) kept as the core's.
  static void KeepCompounds(SLWNetCalibCoreNode* node, const lw::SLWNetCtrlRequest& answer);
  // The same, and at the steps that read them (15, 16, 45) the core's calibration sets rebuilt
  // from them; a rebuild that fails is noted in iSetsError.
  void KeepCoreCompounds(SLWNetCalibCoreNode* node, const lw::SLWNetCtrlRequest& answer);
  // A core's compounds answered where no step waits for them: kept when the core is in the run
  // and gave them; nothing else changes.
  void KeepUnaskedCompounds(const lw::SLWNetCtrlRequest& answer);
  // The run ends at step 90 with the rebuild's error (iSetsError, cleared). The handler's result.
  int OnCalibSetsLost(int32_t step, int* error);

  // --- the manual adjustment across cores (steps 35-43, network_calib_manual_road.cpp) ---
  // The preset chosen (35), made ready (36), sent to each core, which makes a compound of it
  // (37-38), each core asked to take up its compound, whose displays join the adjustment's state
  // (39-40), the adjustment itself (41) and its display calibrations sent to each core (42-43).
  // 1 go on, 0 waiting for a step agent or an answer, -1.
  int RunManualRoadStep(int32_t step, int* error);
  // A core's answer at steps 37 and 39 taken (the compound it made, the displays it sent);
  // false at any other step or for another command.
  bool TakeManualRoadAnswer(const lw::SLWNetCtrlRequest& answer);
  // Every awaited answer of a step of the road came: the next step, or the run ended.
  int OnManualRoadAnswer(int* error);

 private:
  // The main line of the results: each core asked for its compounds again (45; 0 waiting, 1
  // no core left with *error 21), the chosen ones gathered into receivedSets (mode 0, 47; -1
  // with 5 a chosen display no compound takes, 43), their displays into workingSet (48, the
  // results of CollectCompoundDisplays), the super compound built (64; BuildSuperCompound's) and
  // sent to the next core from qCoreIndex on (65: 0 sent, 1 no core left, -1 with 81 nothing
  // packed or 74), the cores' display lists read until every one lists it (67: 1, 0 waiting, -1
  // with 5 or 81), the previous super compound set aside (68: 1; -1 with 1 none or 74) and waited
  // for until no core lists it (69), and each core's compounds asked for again (70: 0 sent, 1 no
  // core left).
  int SelectCoreCalibration(int32_t mode, int* error);
  int CollectCompoundDisplays(int* error);
  int BuildSuperCompound(int* error);
  int SendSuperCompound(int* error);
  int MatchStampedCompounds(int* error);
  int ReleasePreviousSuperCompound(int* error);
  int WaitPreviousStampGone(int* error);
  int RefreshCoreCompounds(int* error);
  // The display lists of every connected core whose presenter is known asked for again (request
  // 18), the selection the run keeps: 0 waiting for their answers, 1 none asked; -1 (74).
  int AskDisplayListsAgain(int* error);
  // An answer the main line of the results waits for (steps 45, 65, 67, 69, 70, 86) taken once
  // none is outstanding: the run goes on, or fails with the core's error.
  int OnResultAnswer(int32_t step, int* error);
  // The core's answer to code is waited for (NotePending: counted in qPending); AwaitAnswerOf
  // also clears the exchange's first refusal.
  void NotePending(SLWNetCalibCoreNode* node, int32_t code);
  void AwaitAnswerOf(SLWNetCalibCoreNode* node, int32_t code);
  // Step 85: in start mode 3 every core that lists the super compound is asked to present its
  // warp/blend files (request 6) and is saving until it answered. 1 (*error 1 outside start
  // mode 3, 0 asked); -1 with 5 (no base name, a start time that does not convert) or 74.
  int RequestPresentWarpFiles(int* error);
  // Whether the run writes display pose files instead of blending across cores: display poses
  // from an external model asked for, or the external-3D-model type.
  bool UsesDisplayPoses() const;
  // The connected cores with displays that take part.
  int32_t CoresInUse() const;
  // The core's displays not covered by the compounds chosen for it (channel 82). 1, -1.
  int CheckCoreCalibrations(SLWNetCalibCoreNode* node, int* error);
  // 1 nothing left; 0 a run was asked for; -1.
  int StartCoreCalibration(SLWNetCalibCoreNode* node, int* error);
  // The core's calibration sessions no longer followed. 1, -1.
  int EndCoreCalibration(SLWNetCalibCoreNode* node);
  int FollowCoreRuns(SLWNetCalibCoreNode* node, bool follow);
  // Whether the core's mirror shows a calibration session running there.
  bool CoreRunsCalibration(const SLWNetCalibCoreNode& node);
  // An agent start the mirror (locked) reports: noted when this session's request started it
  // (its task entry names this session and this core as the network peer that asked), the
  // presenter's number kept. True when noted.
  bool NoteStartedAgent(CLWDataSet* feature, SLWNetCalibCoreNode* node,
                        const SLWFeatureAgentEvent& event);
  // AM_FEATURE_EVENT of a core's mirror: the agents the session started there began or ended,
  // its presenter's interaction opened.
  int OnFeatureEvent(int32_t featureId, int* error);
  int OnRunAnswer(int* error);
  // The core's answer to a run's request came and the run has not ended: 1 waiting for its
  // session's start or end; -1 (error 14) when no session began within tmWaitRunStart.
  int AwaitRunStart(int* error);
  // Whether the core's calibration session runs or its start or end waits in the mirror.
  bool CoreReportedRun(const SLWNetCalibCoreNode& node);

  // --- the front end's answers (network_calib_gui_answer.cpp) ---
  // The standard interaction: progress, state pair, the network-calibration state, the progress
  // log and the user's decision (interaction type 28).
  int32_t StandardMembers(std::vector<SLWGuiDataEntry>* members) override;
  // AM_DATASET_CHANGED on the standard relay's link (held): a dialog the front end closed ends
  // the session normally (0); the user's options (member 2) taken into netState and published;
  // the user's decision (member 4): finish ends the session normally (0), back runs from where
  // NetStepAfterBack says, at 90 the session ends (-1). 1 otherwise.
  int OnGuiAnswer(CLWInterOb* link, int* error);
  // The user's options of a type-37 member: the run flags' low five bits as the member grants
  // them. True when they changed.
  bool TakeStateAnswer(const lw::SLWUMA_GUICtrlData& member);
  int RunAfterBack(int* error);

  // --- resting in an end state (network_calib_end_states.cpp) ---
  // A message NetEndStateTakes names while the run rests in its end state: the front end's
  // answer on the standard interaction, a step agent's end (at 90 its done ends the session),
  // an output granted late (let go), a lost link (only a front end gone ends the session). The
  // session ends from there with the run's error as its exit code.
  int OnEndStateMessage(int32_t code, intptr_t parameter, int* error);
  // The user's decision on the end report: finish ends the session (0), back runs from where
  // NetStepAfterEndBack says (-1 at 90: the session ends); 1 without a decision.
  int AnswerEndReport(int32_t decision, int* error);

  // --- a core of the run lost (network_calib_lost_cores.cpp) ---
  // The mirror of that id is no longer registered (the controller closed the core's link).
  bool MirrorGone(int32_t featureId);
  // The core whose mirror that is went away (the controller's broadcast as it closes the link,
  // or the mirror gone): from step 2 until the run finished the run ends as for a refused answer
  // (89, the error the controller gives a core without link), the core named, the others let go.
  // 1 when no core of the run is concerned, else the end's result.
  int OnCoreMirrorLost(int32_t featureId, int* error);
  // The run ends for the lost core with the controller's error.
  int EndForLostCore(SLWNetCalibCoreNode* node, int code, int* error);
  // Whether the run waits at step for the cores themselves (their calibration session, their
  // lists or selections), with nothing asked of them outstanding.
  bool WaitsForCores(int32_t step) const;
  // After each message: the watch armed while the run waits for the cores, else disarmed.
  void WatchWaitedCores();
  // The watch's pause passed: every connected core is asked whether it still answers (its
  // display list read again where the step waits for it, else a question that costs nothing).
  // 1.
  int AskWaitedCores();
  // Every answer to those questions came: a core that did not answer ends the run, the others
  // have the step look again. The handler's result.
  int OnWaitedCoresAnswer(int* error);
  CLWCoreWatch coreWatch;
  int32_t bCoresAsked = 0;  // the outstanding answers are the watch's questions
};

// Registers CLWSA_NetCalib with the agent factory. 1 when registered.
int RegisterNetCalibClass();

}  // namespace LWRunTimeEnvironement
