#pragma once
// The presenter scheduler "SA_PRESENTER" (CLWSA_Presenter): plays content through the
// calibration. One instance drives one presentation channel: it offers its sources (the
// playlist, live inputs, the desktops of the displays) and its outputs (single displays and
// display compounds), creates the input agent of the selected source, one display output per
// display of the selected output and the correction agent that renders the displays through
// their calibration, and publishes its state through its data sets and its GUI relays.
//
// A presentation is set up, run and taken down by one step machine (RunSteps) whose state is the
// agent's workflow step: 0 begin, 1 evaluate (the resting state between runs), 2-8 and 12 the
// other cores of a super compound (linked, listed, watched, given the set and a network
// presenter), 15-16 display outputs, 17-18 inputs, 20 correction, 21-25 the end actions, 26
// presenting. A step that waits for an agent returns and continues when the agent's answer
// arrives as a message.
//
// The code is split by concern:
//   presenter.cpp          creation, data sets, relays, activation, message dispatch;
//   presenter_steps.cpp    the step machine, the beginning of a run, the stop path;
//   presenter_devices.cpp  input agents, display outputs, the correction agent;
//   presenter_gui.cpp      the presenter interaction and the front end's changes;
//   presenter_cores.cpp    the other cores a super compound spans, through the network
//                          controller; presenter_core_sets.cpp the run's set on them,
//                          presenter_core_agents.cpp their network presenters.
// Everything runs on the presenter's thread except construction, OnCreate, OnStart and
// RegisterGuiControls (the creating root scheduler's thread, before the presenter's starts).
#include <cstdint>
#include <new>
#include <vector>

#include "core/agents/data_sets/resource_records.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/scheduler_agent.h"
#include "core/formats/file_lists.h"
#include "core/imaging/records/presenter_data_sets.h"
#include "core/presentation/presenter_cores.h"
#include "core/presentation/presenter_lists.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/display/display_content_info.h"
#include "core/runtime/records/resource_param.h"
#include "platform/os/clock.h"
#include "platform/os/directory_listing.h"
#include "platform/os/types.h"

namespace lw {
struct SLWRemoteCoreDisplays;
}

namespace LWRunTimeEnvironement {

class CLWDataSet;
class CLWInterOb;
class CLWDS_PresenterInOut;
class CLWDS_PresenterFiles;
class CLWDS_ImgMediaCtrl;
struct SLWUMA_BehaviourRequest;
struct SLWFeatureRequest;

inline constexpr int32_t kPresenterAgentType = 12;
inline constexpr const char* kPresenterStdRelayName = "IA_GUICTRLSTD_PRESENT";
inline constexpr const char* kPresenterRelayName = "PA_GUICTRL_PRESENT";
inline constexpr const char* kPresenterCorrectionName = "PA_LWCORR_PRESENT";
// The correction of a super compound spread over several cores.
inline constexpr const char* kPresenterNetCorrectionName = "PA_LWNETCORR_PRESENT";

// Messages of the presenter beyond the framework's.
inline constexpr int32_t kPresenterMsgStop = 50;  // take the run down (also 24, 25, 51)
inline constexpr int32_t kPresenterMsgApplySelection = 49;
inline constexpr int32_t kPresenterMsgRestart = 44;      // also 45
inline constexpr int32_t kPresenterMsgAgentFailed = 59;  // an awaited device agent failed
inline constexpr int32_t kPresenterMsgAgentCreated = 60;
inline constexpr int32_t kPresenterMsgAgentReady = 61;
inline constexpr int32_t kPresenterMsgAgentEnded = 62;  // a linked device agent ended
inline constexpr int32_t kPresenterMsgContentInfo = 39;
inline constexpr int32_t kPresenterMsgPublishContentInfo = 99;
inline constexpr int32_t kPresenterMsgSaveSnapshots = 98;
inline constexpr int32_t kPresenterMsgReadStartParams = 74;
inline constexpr int32_t kPresenterMsgDevicesChanged = 83;
inline constexpr int32_t kPresenterMsgCompoundsChanged = 36;    // also 84
inline constexpr int32_t kPresenterMsgStoreParams = 33;         // synchronous
inline constexpr int32_t kPresenterMsgStartParamsChanged = 85;  // MANAGE_INTERN_PROCDESC, ch. 149
inline constexpr int32_t kPresenterMsgStartParamsToInputs = 71;
inline constexpr int32_t kPresenterMsgNamesChanged = 73;
inline constexpr int32_t kPresenterMsgResetChangeMarks = 78;  // the present resources reset
inline constexpr int32_t kPresenterMsgSetSaved = 91;         // the root scheduler's answers to
inline constexpr int32_t kPresenterMsgFinalActionDone = 96;  // the end actions (-1 failed)
// Marks the correction parameters a run's end saves with the calibration set (bit 7 of word 0
// cleared and of word 1 set while the end actions are on).
inline constexpr uint32_t kCorrectionSaveMark = 0x80;

// Steps of the step machine.
enum ELWPresenterStep : int32_t {
  kStepBegin = 0,
  kStepEvaluate = 1,
  kStepCoreNodes = 2,  // with steps 3 and 4: each core of a super compound connected and listed
  kStepCoreCompounds = 3,
  kStepNextCore = 4,
  kStepRegister = 5,  // the presenter's record in each linked core's mirror
  kStepLoadSets = 6,  // the run's set loaded on each core that lacks it; step 7 waits
  kStepSetsLoading = 7,
  kStepNetPresenters = 8,  // per core: its network presenter found or started, and linked
  kStepRemoteDisplays = 9,  // its displays of the compound
  kStepCalibItem = 10,      // with step 11: each display's calibration item read
  kStepNextCalibItem = 11,
  kStepNextCorePresenter = 12,
  kStepAssign = 13,  // every core's displays assigned to its network presenter; step 14 waits
  kStepAssigning = 14,
  kStepDisplays = 15,
  kStepNextDisplay = 16,
  kStepInputs = 17,
  kStepNextInput = 18,
  kStepReserved = 19,
  kStepCorrection = 20,
  kStepSaveSet = 21,
  kStepSetSaving = 22,
  kStepFinalAction = 23,
  kStepFinalActing = 24,
  kStepFinish = 25,
  kStepPresenting = 26,
  kStepDevicesLent = 27,
  kStepReconfiguring = 28,
};

// End codes of the end report.
inline constexpr int32_t kPresenterEndStopFailed = 13;
inline constexpr int32_t kPresenterEndBeginFailed = 14;

// Progress kinds posted to the front end as WM_LW_PROGRESS (wParam id << 16 | kind).
inline constexpr int32_t kProgressPresentationStarted = 2;
inline constexpr int32_t kProgressPresentationStopped = 3;

// Error numbers of the presenter.
inline constexpr int kErrPresenterChildFailed = 55;
inline constexpr int kErrPresenterGuiAborted = 84;
inline constexpr int kErrPresenterGuiBack = 86;
inline constexpr int kErrPresenterNotLocked = 19;
inline constexpr int kErrPresenterLinkRefused = 49;
inline constexpr int kErrPresenterNoNetwork = 7;

// What the end of a run does besides stopping (set-save block).
inline constexpr uint32_t kSetSaveSet = 0x1;
inline constexpr uint32_t kSetSaveFinalAction = 0x2;
inline constexpr uint32_t kSetSaveRestoreCorrection = 0x4;
inline constexpr uint32_t kSetSaveHostTask = 0x10;
inline constexpr uint32_t kEndSetSaveFailed = 0x1;
inline constexpr uint32_t kEndFinalActionFailed = 0x2;
inline constexpr uint32_t kEndHostTaskFailed = 0x10;

struct SLWPresenterSetSave {
  uint32_t fFlags = 0;
  uint32_t fEndStatus = 0;
  int32_t tOutputKind = 5;  // of the output selected at the stop
  int32_t idOutput = -1;
  lw::SLWCorrectionRenderParam savedCorrection;
  char setFolder[260] = {};
  char setFile[260] = {};
  int32_t bProgressTracked = 0;
  int32_t bAwaitingAnswer = 0;  // a request of this core was posted and is not answered yet
  double progress = 0.0;
  double progressStep = 0.0;
};

// "LWSet_XML_yymmdd_hhmmss_mmm.lws" of a local time.
void FormatSetFileName(char (&target)[260], const lwos::SYSTEMTIME& now);

// One bound input or display agent.
struct SLWPresenterSlot {
  CLWAgent* agent = nullptr;
  int32_t id = -1;
  CLWDataSet* dataSet = nullptr;
  int32_t key = -1;      // the source's or the display's resID
  bool created = false;  // made by the presenter (not reused through the content cache)
};

class CLWSA_Presenter : public CLWSchedulerAgent {
 public:
  // --- data sets ---------------------------------------------------------------------------
  CLWDS_PresenterInOut* pInOut = nullptr;
  CLWDS_PresenterFiles* pFiles = nullptr;
  CLWDS_ImgMediaCtrl* pMediaCtrl = nullptr;
  CLWInterOb* linkInOut = nullptr;
  CLWInterOb* linkFiles = nullptr;
  CLWInterOb* linkMediaCtrl = nullptr;
  CLWInterOb* linkResource = nullptr;     // MANAGE_RESOURCE
  CLWInterOb* linkAbsResource = nullptr;  // MANAGE_ABSRESOURCE
  CLWInterOb* linkGuiService = nullptr;   // SA_GUIService
  CLWDataSet* dsManageIntern = nullptr;
  CLWDataSet* dsProcDesc = nullptr;
  CLWDataSet* dsNetworkConfig = nullptr;
  CLWDataSet* dsContentCache = nullptr;

  // --- agents ----------------------------------------------------------------------------------
  std::vector<SLWPresenterSlot> inputSlots;
  std::vector<int32_t> inputAgentIds;  // each input agent once
  PresenterSourceList boundSources;
  int32_t contentSizeIndex = -1;  // the first display's content-size id in single-display mode
  std::vector<SLWPresenterSlot> outputSlots;
  std::vector<int32_t> outputAgentIds;
  int32_t tOutputMode = kOutputNone;
  DeviceInfoArray vOutputDisplays;  // the displays of the selected output
  int32_t idCorrection = -1;
  int32_t iLoopIndex = 0;  // the display or source index of the step loops
  // The device agents the last stops let go. They go down on their own threads and may still
  // hold their display or input when the next run asks for it: that run waits for them to go
  // instead of sharing an agent that is ending.
  std::vector<int32_t> releasedAgentIds;
  int32_t iReleaseWaits = 0;

  // --- relays ----------------------------------------------------------------------------------
  int32_t bInteractionOpen = 0;
  CLWAgent* agentGuiStd = nullptr;
  CLWInterOb* linkGuiStd = nullptr;
  CLWAgent* agentGui = nullptr;
  CLWDataSet* dsGui = nullptr;

  // --- selection and parameters -------------------------------------------------------------
  lw::SLWDxDisplayParam dxParam;
  SLWDisplayViewRecord viewRecord;
  PresenterSourceList vSources;
  PresenterOutputList vOutputs;
  PresenterSourceList vPendingSources;
  PresenterOutputList vPendingOutputs;
  int32_t bPendingInUse = 0;
  CalibCompoundArray vCompounds;
  lw::SLWCorrectionRenderParam correction;
  DeviceInfoArray vDisplays;
  DeviceInfoArray vInputs;
  lw::SLWUMA_GUICtrlData vMembers[8];
  lw::SLWResourceParam startParams;
  char16_t contentFolder[260] = {};
  int32_t bContentFolder = 0;
  char coreName[72] = {};
  int32_t bCoreName = 0;
  // The file-browse block (control type 28) offered as member 7 while the core has a name.
  lw::SLWUMA_GUICtrlData fileBrowse;
  uint32_t fGuiFlags = 0;
  int32_t tOutputKind = 2;  // 2 display outputs; 1 the other kind, which cannot present here
  int32_t iCompoundOption = 0;
  int32_t iRetries = 0;
  int32_t bUseContentCache = 0;
  char16_t label[128] = {};
  lwos::HWND hwndFrontend = nullptr;
  uint32_t preferredMonitor = 0;
  SLWPresenterSetSave setSave;
  // The cores of a run on a super compound (none in the other output modes).
  std::vector<SLWPresenterCoreNode> coreNodes;
  // The other cores' displays of the run (node index, display id), and the one step 10 reads.
  std::vector<std::pair<int32_t, int32_t>> remoteDisplayIds;
  int32_t iDisplayLoop = 0;

  CLWSA_Presenter();
  ~CLWSA_Presenter() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWSA_Presenter; }

  // --- life (presenter.cpp) ----------------------------------------------------------------
  // The parameter must be a CLWSAP_Presenter (3). Creates and links the three own data sets
  // (30, 13), links MANAGE_RESOURCE, MANAGE_ABSRESOURCE and SA_GUIService (23), finds
  // MANAGE_INTERN and MANAGE_INTERN_PROCDESC (18). -1 on failure, nothing left registered.
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int RegisterGuiControls(int* error) override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int OnClientLinkRequest(int32_t* keepValue, int32_t interfaceAgentId, int* error) override;
  int OnClientLinked(int32_t peerIndex, int32_t reserved) override;
  int OnClientUnlinked(int32_t peerIndex, int32_t reserved) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // --- the step machine (presenter_steps.cpp) ----------------------------------------------
  // 1 waiting or presenting; the end report's result when the presenter gives up.
  int RunSteps(int32_t code, int* error);
  int BeginPresentation(int* error);
  int EvaluateStart(int32_t code, bool outputs, bool inputs, bool withCorrection, int* error);
  int ApplyReconfiguration(int32_t code, int* error);
  int FinishPresentation();
  // Takes the run down from a running step: step 1 and the stop path.
  int StopRun(int32_t code, int* error);
  void PostProgress(int32_t kind);
  // 1 when the selection is complete and the correction set up (the start check's conditions).
  bool ReadyToStart() const;
  // Writes the lists, start parameters and correction into the in/out data set.
  int PublishSelection(bool sources, bool outputs, bool withCorrection);

  // --- devices (presenter_devices.cpp) -------------------------------------------------------
  int PrepareOutputs();
  int CreateOutputAgent(int32_t displayIndex, int* error);
  int ConfigureOutput(CLWAgent* display);
  // The calibration content the run's display outputs show: a member of a display compound its
  // part of the compound's content (which the correction draws into the compound's data set), a
  // single display its own.
  int32_t CalibContentShown() const;
  // A device agent made but not found: kept in ids and tried again a moment later. 0, or -1 when
  // the retry cannot be posted.
  int RetryVanished(std::vector<int32_t>* ids, int32_t agentId);
  // A device another agent holds: the root scheduler arbitrates. 0 with the hand-over asked for,
  // -1 when it cannot be asked.
  int RequestHandOver(int32_t agentId, int32_t role);
  // Several bound sources are composed into one picture when the content cache is in use and
  // the start parameters' composition word gives a layer mode; else the first shows alone.
  bool InCompositionMode() const;
  // The start parameters' mode entry of a source (its z order, its rectangle); null none.
  const lw::ResourceParam* SourceModeEntry(const SLWPresenterSource& source) const;
  // Step 17 for the source at iLoopIndex: 1 bound or nothing to bind, 0 waiting, -1 failure.
  int BindInput(int* error);
  // The input agent of bound source index made; a class-1 capture input of a composition takes
  // the later class-1 sources into the same camera agent. 1 ready, 0 waiting, -1 failure.
  int CreateInputAgent(size_t index, bool composed, int* error);
  // With the content cache in use, the agent that already feeds the source into the cache
  // (another presenter's, say) is bound into the slot instead of a new one. 1 bound; 0 waiting
  // for that agent to be registered; 2 when no agent feeds the source; -1 on failure.
  int BindCachedInput(SLWPresenterSource* source, size_t slot = 0);
  // True when an input slot holds the agent as one the presenter made (not one it reuses).
  bool MadeInput(int32_t agentId) const;
  // An input the presenter made told its options (and, with mediaControl, the media-control
  // data set); 1, also for agents it did not make; 0 when a write fails.
  int ConfigureInput(const SLWPresenterSlot& slot, bool mediaControl);
  // The composition layer of a bound source: its agent, source index, the layer mode, and from
  // its mode entry the z order and rectangle.
  SLWPresenterLayer LayerOf(const SLWPresenterSlot& slot, const SLWPresenterSource& source) const;
  // Step 18's end: the inputs configured, the content source (the content cache for a
  // composition, else the input's data set) and the layers (sorted by z order) published. 1, 0.
  int ConnectInputs();
  int StopDevices(bool outputs, bool inputs, bool synchronous);
  int StartCorrection(int* error);
  // The inputs start with the correction: a camera captures on its tick, the others play once
  // activated; an agent reused through the content cache runs already for whoever made it. With
  // the correction running they are told at once, else their messages join the process agents'
  // start. 1; 0 when a message was not posted or queued.
  int StartInputs(bool correctionRuns);
  int ResumeAfterLink();
  // Message 39: an entry of each output's display agent appended to target (the payload of the
  // message's completion). 1 entries collected, 0 none (not presenting, no target), -1 when an
  // agent did not answer.
  int CollectContentInfo(lw::SLWDisplayContentEntryArray* target);
  // Message 99: this core's entries handed to the front end, or each other core asked for its
  // network presenter's (command 23). 1 asked, 0 an empty list handed over, -1 a failed
  // collection.
  int PublishContentInfo();
  // Message 98 while presenting: every input's current picture saved as a bitmap in the core's
  // data folder, "Current_Input_No<n>.bmp" for the process's first snapshot and
  // "Current_Input_No<n>_<count>.bmp" after it (n counts the pictures of this request, count
  // the snapshots of the process before it). 1 when at least one was saved and none failed.
  int SaveInputSnapshots();
  // The run's changes of the super compound's set sent to every linked core (command 14, no
  // answer): a 48-byte header {4, 0, 0, the compound that core holds for the set, 16, the parts
  // sent, ..., 1, the size of the rest}, the super compound and the changed parts. 1 (also when
  // nothing changed), -1 when the structure cannot be read, memory runs out or a request is not
  // taken.
  int SendSetToCores();
  // Reply 23: the entries of a core's network presenter added to the front end's list of this
  // presenter (told once no other core is still asked). 1; -1 with 21 (no such node) or 5 (an
  // answer too short).
  int OnContentInfo(SLWPresenterCoreNode* node, int32_t status, const uint8_t* payload,
                    uint32_t size, int* error);
  int OnAgentMessage(int32_t code, int32_t agentId, int* error);
  int OnAgentEnded(int* error);
  // One of the presenter's device agents ends while a run is up: the run is taken down and,
  // at most twice in a row, set up again.
  int OnDeviceLeft(int32_t code, int* error);
  // Sets the run up again after a loss (a tick), at most twice in a row; -1 when not posted.
  int RetryRun();
  bool IsDeviceAgentId(int32_t id) const;
  // Remembers a device agent a stop let go (the oldest fall out: some never end).
  void RememberReleased(int32_t id);
  // True while the holder of a device this run asks for is an agent a stop let go, which the run
  // waits for; after a bounded wait such a holder counts as kept by someone else and is shared.
  bool StillGoingDown(int32_t id);
  // The correction parameters of the selected output of list (width and height from its
  // display or compound); 1, also when no compound exists; 0 when a display lacks a name or size.
  int SetupCorrection(const SLWPresenterOutput& output, int32_t width, int32_t height);
  void ResetCorrection();

  // --- selection updates (presenter_selection.cpp) -----------------------------------------
  // New device lists (read already): the sources and outputs rebuilt keeping what is still
  // there; a lost output selects another and takes a run down (message 50). 1, -1 on failure.
  int OnDevicesChanged();
  // New compounds: the output list follows; at rest a newly stored compound becomes the selected
  // output; a changed calibration of the shown output recomputes the correction and restarts a
  // run. 1, -1 on failure.
  int OnCompoundsChanged();
  // Message 85: the start parameters posted for this presenter (MANAGE_INTERN_PROCDESC, channel
  // 149) replace its own and select its sources and output. 1 (also with *error 18 or 21 when
  // nothing could be read, nothing changed), -1 with 43 when memory runs out.
  int OnStartParamsChanged(int* error);
  // Message 33: the start parameters of the current selection stored under the presenter's id
  // (channel 151); a presenting one first has its process and input agents store theirs. 1, -1
  // when one of them failed.
  int SaveStartParams();
  // Message 73: the names the front end gave the presenter (its label) and the sources and
  // outputs of its mode entries, from the GUI service's records; channel 23 when any changed.
  int RefreshLabels();
  int FillSourceModeEntries(const PresenterSourceList& sources, bool order);
  int FillOutputModeEntries(const PresenterOutputList& outputs);
  // Selects the sources and the output the used mode entries name.
  void SelectFromModeEntries(PresenterSourceList* sources, PresenterOutputList* outputs);
  // The correction of the list's selected output; none: output kind 5 and reset parameters (0).
  int SetupSelectedCorrection(const PresenterOutputList& outputs);
  // SetupCorrection with the output's size (720 x 576 for compounds).
  int SetupCorrectionFor(const SLWPresenterOutput& output);
  // The start parameters' three view words (stereo kind, eye swap, full-screen 3D) into the
  // display outputs' parameters.
  void ApplyViewWords();
  int SendStoreToDevices();
  int32_t FindOutputCompoundOf(int32_t kind, int32_t id) const;
  // The newest compound (time stamp, then the compound flags), hidden ones skipped; -1 none.
  int32_t NewestCompound() const;
  uint64_t NewestCompoundStamp() const;

  // --- end actions (presenter_set_save.cpp) ------------------------------------------------
  // At the stop: which end actions run (network 0 for stops with codes 25, 51 and 58) and under
  // which set file (the last set's name, else one from the local time; its folder, else the
  // data folder). 1.
  int PrepareSetSave(bool network);
  // With end actions: the correction is kept aside for the save's duration and reset.
  void KeepCorrectionForSave();
  // Step 21, 23 or 1 (none) after the stop.
  int32_t EndActionStep() const;
  // Steps 21 and 23: 0 posted (steps 22 and 24 wait for messages 91 and 96), 1 nothing to wait
  // for (failures are marked in the end status).
  int RequestSetSave();
  int RequestFinalAction();
  // This core's own set save and final action (the output kind word given) as behaviour
  // requests to the root scheduler, answered with messages 91 and 96. 1 posted, 0 not.
  int PostLocalSetSave();
  int PostLocalFinalAction(int32_t outputKind);
  int OnEndActionDone(int32_t code, intptr_t parameter, int* error);
  // A stop while the end actions run: the one awaited counts as failed, the rest is skipped.
  int AbandonEndActions(int32_t code, int* error);
  // In FinishPresentation: the correction back, the host's task finished, the block cleared.
  void FinishEndActions();
  void EndHostTaskOnDeactivation();
  int CurrentHostTask();
  int PostEndRequest(SLWUMA_BehaviourRequest* request);
  // Steps 21 and 23 on a super compound: the set save (command 9) or the final action (command
  // 6) sent to each linked core, which is then awaited; progress step 5 or 6 begins. 1.
  int SendEndActionToCores(int32_t step);
  // The compound a core holds for the run's set (its time stamp); the output's id without one.
  int32_t CoreCompoundId(const SLWPresenterCoreNode& node) const;
  // A core's end action finished (or failed): the progress grows; once no core is busy the
  // machine moves to the next step (1, the caller runs it), else 0.
  int EndCoreAction(SLWPresenterCoreNode* node, bool failed);
  // A core's mirror announced what its watcher collected (parameter: the mirror's id): the
  // completions of the end actions the core was sent. 1, 0 for a negative id.
  int OnRemoteNotify(intptr_t featureId, int* error);

  // --- the cores of a super compound (presenter_cores.cpp) ----------------------------------
  // A request for the core named, through the network controller; 1 queued, 0 not.
  int SendCoreRequest(int32_t command, const char* coreName, int32_t wantsAnswer,
                      const void* payload, uint32_t size);
  // Step 2: the old nodes taken down, then in super-compound mode one node per used row of the
  // compound's display table, this core's own added when no row names it. 1 (also with no
  // nodes outside that mode), -1 with the error word set.
  int BuildCoreNodes(int* error);
  // Steps 2 and 3 for node iLoopIndex: 0 waiting for the core's answer, 1 go on, -1 failure.
  int ConnectCore(int* error);
  int ListCoreCompounds(int* error);
  // Step 5: the presenter's record in each linked core's mirror (its feature data set), made or
  // widened, so that the requests served there reach the presenter. 1, -1 with the error word
  // set (7 no mirror known, 23 mirror gone, 18 busy, 49 refused, 43 memory).
  int RegisterAtCores(int* error);
  // The record taken out again; 1 (also when the mirror went with its link), -1 refused.
  int UnregisterAtCore(const SLWPresenterCoreNode& node);
  // The super compound a core's compound list holds for the run's set (its time stamp); -1 none.
  int32_t CoreSetCompound(const SLWPresenterCoreNode& node) const;
  // Step 6: each linked core that does not hold the run's set is asked to load it (command 10)
  // and counts as loading. 1, -1 with 5 (no set to name) or 74 (not sent).
  int LoadSetsAtCores(int* error);
  int SendSetLoad(SLWPresenterCoreNode* node);
  bool AnyCoreLoading() const;
  // The core's answer to its load (waited for there): its loading ends, its compounds are asked
  // for again, and step 7 moves on once no core loads. 1, -1 with 49 when the list is not asked.
  int OnCoreSetLoaded(SLWPresenterCoreNode* node, int* error);
  // The requests a core reports served: the peer's load of the core's set ends its loading; a
  // failed one is tried once more under the set's path there; anything loaded has the core's
  // compounds asked for again. *moved when step 7 has no core left loading. 1, -1 with 7 (the
  // load failed for good) or 49 (the list not asked for).
  int ApplyCoreLoadReports(SLWPresenterCoreNode* node, const std::vector<SLWFeatureRequest>& served,
                           bool* moved, int* error);
  // Step 8 for node iLoopIndex: the network presenter started on that core for this presenter,
  // found among the core's agents or asked for (command 2), and its display list read (command
  // 18). 1 linked, 0 waiting for the core's reports or the list, -1 with 105 when a request
  // cannot be sent.
  int FindNetPresenter(int* error);
  // The remote id of the network presenter the core runs for this presenter; -1 none.
  int32_t LookUpNetPresenter(const SLWPresenterCoreNode& node);
  // Started by the core at this presenter's request (a network peer's, this core's name).
  bool StartedForThisPresenter(int32_t startWord, const char* name, int32_t requester) const;
  // An agent of the node's core that the teardown stops; a network presenter becomes the node's.
  void KeepRemoteAgent(SLWPresenterCoreNode* node, int32_t id, int32_t kind);
  // The agents the core reports started and ended for this presenter kept in the node, and the
  // network presenter's display list read again when it changed; true when step 8 waits for
  // this node (the machine is run again).
  bool ApplyCoreAgentEvents(SLWPresenterCoreNode* node,
                            const std::vector<SLWCoreAgentEvent>& events);
  // Command 2 for the node (sent once): 0 waiting, -1 with 105 when it cannot be sent.
  int StartNetPresenter(SLWPresenterCoreNode* node, int* error);
  // The node's network presenter's interaction from the core's mirror; 1 found, 0 not (yet).
  int ReadNetPresenterEntry(SLWPresenterCoreNode* node);
  // Command 18: member 1 of that interaction, the presenter's display list; 1 sent, 0 not.
  int AskNetPresenterDisplays(SLWPresenterCoreNode* node);
  // Reply 18: the display list kept and the network presenter linked, step 8 moving on; a read
  // that fails while step 8 waits for it fails the set-up (-1).
  int OnNetPresenterDisplays(SLWPresenterCoreNode* node, int32_t status, const uint8_t* payload,
                             uint32_t size, int* error);
  void ForgetNetPresenter(SLWPresenterCoreNode* node);
  // Step 9 for node iLoopIndex: its displays from its compounds (the run's super compound, its
  // member display compounds' displays, at most 32 each, then the super compound's own entry),
  // their ids added to remoteDisplayIds. 1, -1 with 21 (no such compound there) or 43.
  int CollectCoreDisplays(int* error);
  // Step 10 for remoteDisplayIds[iDisplayLoop]: the display's calibration item asked for
  // (command 13) when that core calibrated the display and the item is not here; 1 skipped, 0
  // waiting for reply 13, -1 with 75 when the request cannot be sent.
  int ReadCalibItem(int* error);
  // Reply 13: the item kept (the selector stripped) and the next display read.
  int OnCalibItem(SLWPresenterCoreNode* node, int32_t status, const uint8_t* payload,
                  uint32_t size, int* error);
  // Step 13: each core's unassigned displays linked to its network presenter in one
  // presentation message of link requests (command 20). 1, -1 with 74 when it cannot be sent.
  int AssignCoreDisplays(int* error);
  bool AllDisplaysAssigned() const;
  // Reply 20: the core's displays assigned (step 14 moving on once all are), or -1 with 48 when
  // refused.
  int OnDisplaysAssigned(SLWPresenterCoreNode* node, int32_t status, int* error);
  // Step 20 on a super compound: each core's display list of the network presentation
  // structure kept with its node (-1 with 19, 75 without the structure, 21 for a core without a
  // node, 43), the network correction agent created once (29) and started with the inputs (62
  // or 43 when a start cannot be queued, 52 when starting fails). 1 or -1.
  int StartNetCorrection(int* error);
  int TakeRemoteDisplayLists(int* error);
  // The structure's entries of the core's displays that were assigned marked linked and active,
  // which the correction's open and close messages go by.
  // Reply 13's item (behind its selector): the display's mapping record on that core (its memory
  // form, exactly the bytes), which becomes the mask of the structure's correction entry of that
  // display and core (added when there is none). 1, or -1 with 5 (no item), 13 (unreadable, or
  // bytes behind it), 19, 75 or 43.
  int StoreCalibItem(const SLWPresenterCoreNode& node, int32_t displayId, const uint8_t* item,
                     uint32_t size, int* error);
  static void MarkAssignedDisplays(const SLWPresenterCoreNode& node,
                                   lw::SLWRemoteCoreDisplays* remote);
  // Step 2 on a super compound: the network presentation structure of the in/out data set
  // started afresh for the run: the super compound, its correction parameters and a blank
  // 256 x 256 preview. 1, or -1 with 19 (no in/out data set), 75 (no structure) or 37.
  int FillNetPresentation(const lw::SLWCalibCompound& compound, int* error);
  // Step 9: the node's display list (without the super compound's closing entry) as that core's
  // entry of the structure, added once per core. 1 (also for an empty list), or -1 with 19, 75
  // or 43.
  int AddRemoteCoreDisplays(const SLWPresenterCoreNode& node, int* error);
  // Reply 20 to a request of one of the presenter's process agents: the request's value goes
  // back to that agent (message 90); -1 with 48 when the request was refused.
  int OnProcessAgentDelivery(int32_t agentId, int32_t value, int32_t status, int* error);
  // The controller's answers in the reply queue, each applied; 1, -1 when the run failed.
  int OnNetworkReply(int* error);
  int ApplyCoreReply(int32_t command, int32_t status, const char* coreName, const uint8_t* payload,
                     uint32_t size, int* error);
  // Every connected core let go: its agents of this presenter stopped, the agent kinds
  // unfollowed, the link closed; the nodes cleared. 1, -1 when a request could not be sent (the
  // rest still goes out).
  int EndRemoteParts();
  SLWPresenterCoreNode* FindCoreNode(const char* name);

  // --- the interaction (presenter_gui.cpp) ---------------------------------------------------
  int OpenInteraction();
  int OnGuiDataChanged(CLWInterOb* link, int* error);
  int CloseInteraction();
  int ReleaseGuiRelays();
  int ReportEnd(int32_t code);

  // --- the file browse (presenter_browse.cpp) -------------------------------------------------
  // The core's name (the front-end object's network name) and, with one, a fresh file-browse
  // block {command 25, the name, status 0, 14, no list}; without one the block is freed.
  void PrepareFileBrowse();
  // Member 7 as the front end changed it: the own core's content folder listed into the block
  // (command 15), another core's asked for through the network controller (its answer comes
  // later). 1 done; 0 with the error word set and, in a block with its init buffer, the error
  // in the block's status word.
  int BrowseFiles(lw::SLWUMA_GUICtrlData* block, int* error);
  // The block into the files data set's channel 80, its readers notified; 1, -1 when the data
  // set cannot be had or refuses the block.
  int WriteFileBrowse(const lw::SLWUMA_GUICtrlData& block);
  // Found files into the block: folders dropped, the media listed (1; 0 with the error word set).
  int ListMedia(lw::SLWUMA_GUICtrlData* block, lw::SLWArray<lwos::FindDataA>* found, int* error);
  // The controller's answer to another core's listing: the block names that core, holds its
  // media (or the failure in its status word) and goes to the files data set. 1, -1 not written.
  int OnBrowseReply(int32_t command, int32_t status, const char* coreName, const uint8_t* payload,
                    uint32_t size);

  // The lists a change edits: the pending ones while a run is up.
  PresenterSourceList& EditedSources() { return bPendingInUse != 0 ? vPendingSources : vSources; }
  PresenterOutputList& EditedOutputs() { return bPendingInUse != 0 ? vPendingOutputs : vOutputs; }

 private:
  // The presenter's record among the GUI service's resources (kind 3, its id): marked used
  // while the presenter is active (made when missing); its name, when it has one, is the
  // presenter's label. 1 when the record changed.
  int MarkGuiServiceRecord(bool used);
  int CreateOwnDataSet(CLWDataSet* made, const char* dataSetName, CLWParam* param,
                       CLWInterOb** link);
  int LinkShared(const char* dataSetName, CLWInterOb** link, CLWParam* param);
  int ReadDeviceLists();
  int ReadCompounds();
  // Selects the source and the output a run begins with.
  void SelectDefaults();
  int SelectOutputFor(PresenterOutputList* outputs, const PresenterSourceList& selected,
                      int32_t previousKind, int32_t previousId);
  int WriteInOut(const std::vector<LWDataSetChannel>& channels);
  int ApplyPlaylistMember(lw::SLWUMA_GUICtrlData* member);
  int ApplySourceMember(lw::SLWUMA_GUICtrlData* member, bool runUp);
  int ApplyOutputMember(lw::SLWUMA_GUICtrlData* member, bool runUp);
  // The correction settings (1 changed), a camera command for the input (1 written into the
  // media-control data set) and the start parameters (1 applied).
  int ApplyCorrectionMember(const lw::SLWUMA_GUICtrlData* member);
  int ApplyCameraCommandMember(const lw::SLWUMA_GUICtrlData* member);
  int ApplyStartParamsMember(lw::SLWUMA_GUICtrlData* member);
  CLWAgent* FindAgent(int32_t id);
  CLWDataSet* FindDataSetOf(const CLWAgent* agent);
  bool IsOutputAgent(const CLWAgent* agent) const;
  bool IsInputAgent(const CLWAgent* agent) const;
};

// Gives the agent factory the presenter's class. 1, also when it is there already.
int RegisterPresenterClass();

}  // namespace LWRunTimeEnvironement
