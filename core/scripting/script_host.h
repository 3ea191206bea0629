#pragma once
// The script host "SA_SCRIPTHOST" (CLWSA_ScriptHost): runs an XML script inside the core, one
// task after another in document order, so that calibrations, presentations, exports and file
// work run without a user. The root scheduler creates it for a start-mode request (category 1,
// code 3). It loads the script its parameter names, drives the schedulers the script creates
// through behaviour requests and their interactions, waits for their answers (messages 41, 100,
// 101, 102) without a time-out, publishes its progress in its data set (channel 200), logs the
// load and the end of each script and then stays: a start command (message 42 or the front end's
// command member) runs another script, an abort command ends the running one.
//
// Workflow steps: 0 prepare, 1 idle, 2 load, 3 run task, 4 check task, 5 advance, 6 finish.
// Every member is touched on the host's own thread only.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "core/agents/agent_status.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/script_host_command.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/interaction_desc.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/runtime/records/script_progress.h"
#include "core/scripting/quav_file_parser.h"
#include "core/scripting/script_objects.h"
#include "core/scripting/script_params.h"
#include "core/scripting/xml_script_parser.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;
class CLWInterOb;
struct SLWUMA_BehaviourRequest;

// The workflow steps.
enum ELWScriptHostStep : int32_t {
  kScriptStepPrepare = 0,
  kScriptStepIdle = 1,
  kScriptStepLoad = 2,
  kScriptStepRun = 3,
  kScriptStepCheck = 4,
  kScriptStepAdvance = 5,
  kScriptStepFinish = 6,
};

// Messages the host handles beyond the framework's.
inline constexpr int32_t AM_SCRIPT_REQUEST_ANSWER = 41;  // the root scheduler served a request
inline constexpr int32_t AM_SCRIPT_COMMAND =
    kScriptHostCommandMessage;                           // a start or abort command (synchronous)
inline constexpr int32_t AM_SCRIPT_ABORT = 50;           // posted to itself by the abort command
inline constexpr int32_t AM_SCRIPT_CONTINUE = 65;        // posted to itself after a check
inline constexpr int32_t AM_SCRIPT_REMOTE_ANSWER = 103;  // a remote core's report
// Posted by the host's timer when a sleep or a wait's settling time is over; the parameter is
// the timer's generation.
inline constexpr int32_t AM_SCRIPT_TIMER = 104;

// Script commands (SLWSWS_ScriptCommand::command).
inline constexpr int32_t kScriptCommandStart = 1;
inline constexpr int32_t kScriptCommandAbort = 2;

// End codes of a script.
inline constexpr int32_t kScriptEndAborted = 76;
inline constexpr int32_t kScriptEndFailed = 112;
inline constexpr int32_t kScriptEndStatusLost = 113;

// A task function's results.
inline constexpr int kTaskWait = 1;
inline constexpr int kTaskDone = 0;
inline constexpr int kTaskFailed = -1;

// A core the script linked to through the network controller (connect tasks), with the
// scheduler kinds its control tasks claimed there.
struct SLWScriptRemoteCore {
  int32_t bActive = 0;            // a connection was asked for and not lost
  int32_t idFeatureDataSet = -1;  // the core's "<name>_RCFEAT" data set, -1 until connected
  int32_t bSelf = 0;              // the name is this core's own address
  int32_t flags = 0;              // the host's flags at connect time
  int32_t bRegistered = 0;        // the host's watcher is registered in the feature data set
  int32_t interactionNumber = -1;
  std::vector<int32_t> controlledKinds;
  // The agents the script's requests started there, as the core reported them; an entry's
  // secondId is the number this core gave the agent (a remote object's id).
  std::vector<lw::SLWTaskEntry> tasks;
  char name[72] = {};
};

// A task or object whose header names a core is remote work, also when the name is this core's
// own address.
inline bool IsRemoteHeader(const lw::SLWSWS_ScriptNodeHeader& header) {
  return (header.fPresent & lw::kScriptHasCore) != 0 && header.core[0] != '\0';
}

class CLWSA_ScriptHost : public CLWSchedulerAgent {
 public:
  static constexpr int32_t kAgentType = kScriptHostAgentType;
  static constexpr const char* kRelayName = "GUICTRLSTD_SCRIPTHOSTINTERACT";

  int32_t fFlags = 0;  // the low five bits of the creation word, passed on in requests
  char szScriptPath[260] = {};
  lw::ScriptObjectList objects;
  // The number of objects, for other threads (a status page, a test): the list itself is the
  // agent thread's alone. Kept by NoteObjectsChanged after each change of the list.
  std::atomic<int32_t> qObjectsKnown{0};
  void NoteObjectsChanged() { qObjectsKnown.store(objects.count, std::memory_order_release); }
  std::vector<std::unique_ptr<CLWSWS_QUAV_FileParser>> installationFiles;
  CLWInterOb* pOwnLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;  // MANAGE_RESOURCE
  CLWDataSet* pNetworkSet = nullptr;    // NETWORK_CONFIG; null: no remote task can run
  int32_t bGuiRegistered = 0;
  // The relay was asked to open the interaction and has not answered yet: until it follows the
  // progress records, a record published would be missing from the front end's history.
  int32_t bRelayOpening = 0;
  int32_t fCreation = 0;  // bit 0: a front-end relay is wanted
  CLWAgent* relay = nullptr;
  CLWInterOb* pRelayLink = nullptr;
  lw::SLWUMA_GUICtrlData commandBlock;
  int32_t bCoInit = 0;
  SLWSWS_XmlScriptParser parser;
  lw::SLWSWS_ScriptProgress progress;
  int32_t bOwnAddress = 0;
  char ownAddress[72] = {};
  int32_t taskIndex = 0;
  std::vector<std::unique_ptr<SLWScriptRemoteCore>> remoteCores;

  CLWSA_ScriptHost();
  ~CLWSA_ScriptHost() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWSA_ScriptHost; }

  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  // The parameter must be a CLWSAP_ScriptHost (3). Resolves its path (an unresolvable one is no
  // error: the host waits for a start command), creates and links its data set (30, 13 or the
  // data set's error) and links MANAGE_RESOURCE (18). -1 on failure (the data set destroyed).
  int OnCreate(CLWParam* param) override;
  int OnStart(int* error) override;
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int OnLinkedAgentEnded(CLWAgent* agent) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;
  int RegisterGuiControls(int* error) override;

  // The step machine with the message that woke it. 1 keeps the host, -1 ends it.
  int RunMachine(int* error, int32_t code, intptr_t parameter);
  // A start or abort command: 1 done, 0 refused in this state, -1 failed.
  int ExecuteCommand(const lw::SLWSWS_ScriptCommand& command, int* error);
  // The current task, or null past the last one.
  CLWSWS_XmlScriptTask* CurrentTask();
  // The script's log line for the progress record's state (nothing while it is inactive).
  void LogScriptState();

  // --- tasks (script_host_tasks.cpp) ----------------------------------------------------------
  // Runs the current task: kTaskWait, kTaskDone or kTaskFailed, the error in *error.
  int RunTask(CLWSWS_XmlScriptTask* task, int* error);
  // Checks the current task's answer with the message that moved the host out of step 3:
  // 1 (or 0) goes on, -1 ends the script.
  int CheckTask(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter, int* error);
  // The agent registry's reports about the script's objects (100, 101, 102).
  int OnObjectStatus(int32_t code, int32_t agentId, int* error);

  // Releases what earlier scripts left: status watches and objects (0 when a watch could not be
  // removed), installation files and remote cores.
  int ReleaseObjects();
  void ReleaseInstallationFiles();
  // -1 when a request or an unregistration could not be handed over (the release goes on).
  int ReleaseRemoteCores();
  // --- remote cores (script_host_remote.cpp) ---------------------------------------------------
  SLWScriptRemoteCore* FindRemoteCore(const char* name) const;
  // Hands a request to the network controller through "NETWORK_CONFIG": 1 handed over, 0 not
  // (no network data set, no lock, the write refused).
  int SendToController(int32_t command, int32_t wantsResult, const char* coreName,
                       const void* payload, uint32_t size);
  // Message 89: takes every answer the controller left for the host and acts on each.
  int OnNetworkReplies(int* error);
  // Message 55: the feature data set of a remote core collected reports about agents the host's
  // requests started there. 1; -1 ends a running script.
  int OnRemoteRegistration(int32_t featureId, int* error);
  // Message 103 in step 3: a remote report about the current task's object.
  int OnRemoteAnswer(int32_t code, intptr_t parameter, int* error);
  // A behaviour request to the task's core through the controller (command 2 or 3): kTaskWait,
  // or kTaskFailed with 49 when it could not be handed over.
  int SendRemoteRequest(SLWUMA_BehaviourRequest* request, const char* coreName, int32_t command,
                        int* error);
  // Start (48) or stop (50) of a remote object through the controller: kTaskWait or kTaskFailed.
  int SignalRemoteObject(const lw::SLWSWS_ScriptObject& object, int32_t message, int* error);
  // The interactions a remote object has open on its core: 1 (records filled); 0 with the error
  // (7 unknown object, 81 none open); -1 (18 no lock, 49 or 75 a query failed).
  int RemoteInteractions(const lw::SLWSWS_ScriptObject& object,
                         std::vector<lw::SLWInteractionDesc>* records, int* error);
  // The first of them of the type: 1; 0 with 13 (no such type), 21 (none of it) or the list's
  // error; -1 as the list.
  int RemoteInteractionOfType(const lw::SLWSWS_ScriptObject& object, int32_t type,
                              lw::SLWInteractionDesc* found, int* error);
  // This core's mirror of a remote interaction ("<core>_GUIDATA_<number>"), or null.
  CLWDataSet* RemoteInteractionMirror(const lw::SLWSWS_ScriptObject& object,
                                      const lw::SLWInteractionDesc& record);
  // The check of a remote create: the object from the task entry message 103 names.
  int CheckRemoteCreate(CLWSWS_XmlScriptTask* task, intptr_t parameter, int* error);
  void ReleaseRelay();
  // Stops the timer and the parser and releases the remote cores, objects and installation files
  // (the end of a run on deactivation and halt).
  void StopRun();

 private:
  int Prepare(int* error);
  int Load(int* error);
  int RelayNotification(CLWInterOb* link, int* error);
  // The machine's step 1 after a script ended: the progress finished with 112 when it is still
  // open, and logged.
  void FinishOpenProgress();
  // Sets the step (reported to the registry); previous keeps where the machine came from.
  void GoToStep(int32_t next, int32_t previous);

  // Task helpers (script_host_tasks.cpp).
  int SendRequest(SLWUMA_BehaviourRequest* request, const CLWSWS_XmlScriptTask& task, int* error);
  const CLWSWS_XmlScriptNode* ParamNode(const CLWSWS_XmlScriptTask& task) const;
  bool RefersTo(const lw::SLWSWS_ScriptObject& object) const;
  int ObjectAtStep(const lw::SLWSWS_ScriptObject& object, int32_t wantedStep) const;
  int HasOpenInteraction(const lw::SLWSWS_ScriptObject& object, int32_t type, int* error);
  int TaskCreate(CLWSWS_XmlScriptTask* task, int* error);
  // The display ids of a calibration's display references, from the core's displays and
  // compounds; false when they do not all resolve.
  bool ResolveDisplayReferences(const lw::ScriptDeviceList& references, std::vector<int32_t>* ids);
  int TaskDestroy(CLWSWS_XmlScriptTask* task, int* error);
  int TaskStartStop(CLWSWS_XmlScriptTask* task, int* error);
  int TaskStartStopOne(lw::SLWSWS_ScriptObject* object, bool start, int* error);
  int TaskWait(CLWSWS_XmlScriptTask* task, int* error);
  // Configure (script_host_configure.cpp): fills the open interaction of the object the task
  // names.
  int TaskConfigure(CLWSWS_XmlScriptTask* task, int* error);
  int ConfigureDeviceSelection(CLWSWS_XmlScriptTask* task, const lw::SLWSWS_ScriptObject& object,
                               int* error);
  // A remote object's interaction of the type, its mirror here locked for writing: 1; otherwise
  // the task's result (notOpen with 9 when the object has none open; -1 with 7 without a mirror,
  // 18 the lock failed, or the list's error).
  int LockRemoteInteraction(const lw::SLWSWS_ScriptObject& object, int32_t type, int notOpen,
                            CLWDataSet** dataSet, int* error);
  // The presenter's interaction, locked for writing and given to hold: 1; otherwise the task's
  // result (a remote presenter done with 9; 7 without a relay, 18 the lock failed).
  int LockPresenterInteraction(const lw::SLWSWS_ScriptObject& object, SLWDataSetHold* hold,
                               CLWDataSet** dataSet, int* error);
  int ConfigurePresenter(CLWSWS_XmlScriptTask* task, lw::SLWSWS_ScriptObject* object, int* error);
  // The export's open interaction (type 5), locked for writing: 1; otherwise the task's result
  // (none open, or a remote export: done with 7 or 9; 18 the lock failed).
  int LockExportInteraction(const lw::SLWSWS_ScriptObject& object, CLWDataSet** dataSet,
                            int* error);
  int ConfigureExport(CLWSWS_XmlScriptTask* task, const lw::SLWSWS_ScriptObject& object,
                      int* error);
  // The treatment's parameters and view assignments from the script's 3D-model parameters.
  int ConfigureModelTreatment(CLWSWS_XmlScriptTask* task, const lw::SLWSWS_ScriptObject& object,
                              int* error);
  // The view assignments an installation file's variable names ($assigns$: all of them): 1, or
  // 0 with error 5.
  int ResolveViewAssignments(const char* variable, std::vector<lw::SLWViewAssignment>* views,
                             int* error);
  // Start of an export: its waiting task is set running.
  int StartExport(const lw::SLWSWS_ScriptObject& object, int* error);
  // Refresh of one presenter: the playlist entry it shows is read again.
  int RefreshPresenter(lw::SLWSWS_ScriptObject* object, int* error);
  int TaskRefresh(CLWSWS_XmlScriptTask* task, int* error);
  // Startall, stopall and refreshall: the operation on each object of the task's kind in turn.
  int TaskForAll(CLWSWS_XmlScriptTask* task,
                 const std::function<int(lw::SLWSWS_ScriptObject*)>& one, int* error);
  int TaskProgress(CLWSWS_XmlScriptTask* task, int* error);
  int TaskTimer(CLWSWS_XmlScriptTask* task, int* error);
  int TaskLoadSave(CLWSWS_XmlScriptTask* task, bool save, int* error);
  int TaskTransfer(CLWSWS_XmlScriptTask* task, int* error);
  // Warp grids (script_host_grids.cpp): the grid file into, or out of, the calibrations of the
  // displays the task names.
  int TaskWarpGrids(CLWSWS_XmlScriptTask* task, bool save, int* error);
  // Content spaces (script_host_spaces.cpp).
  int TaskCreateContentSpace(CLWSWS_XmlScriptTask* task, int* error);
  // The installation file a script loaded under name (the first of that name), or null.
  CLWSWS_INI_FileParserBase* FindInstallationFile(const char* name) const;
  // A file of a content-space task: a variable through the installation files, any other text
  // as it stands. 1 with the path; 0 with the error (21 unresolved, or empty where that is not
  // allowed; 5 a bad or too long text).
  int ResolveModelFile(const char* text, bool emptyAllowed, char (&out)[260], int* error);
  int TaskConnect(CLWSWS_XmlScriptTask* task, int* error);
  int TaskControl(CLWSWS_XmlScriptTask* task, int* error);
  int CheckConnect(CLWSWS_XmlScriptTask* task, int* error);
  // One answer of the controller as the event it stands for (kind 0 connection, 4 control).
  int OnNetworkEvent(int32_t kind, int32_t value, const char* coreName, int32_t controlledKind,
                     int* error);
  // The controller's answer to a forwarded request (create, destroy) or an agent message.
  int OnForwardAnswer(int32_t command, int32_t value, const char* coreName, int* error);
  // A running script (steps 2 to 6) ends with value as its task's error; 1 otherwise.
  int EndScriptWith(int32_t value, int* error);
  // The current task is of action and, with a core name, names that core.
  bool CurrentTaskIs(int32_t action, const char* coreName);
  int CheckCreate(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter, int* error);
  int CheckDestroy(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter, int* error);
  int CheckLoadSave(CLWSWS_XmlScriptTask* task, int32_t code, intptr_t parameter, int* error);
  // The path of a file to write: absolute unchanged, any other behind the core's data folder.
  // False (error 108) when it does not fit or the folder cannot be read.
  bool PathForWriting(const char* file, char (&out)[260]);

  // The timer of sleeps and settling times. A sleeping script keeps the host's loop free, so
  // that an abort or the core's stop is taken while it sleeps. Started and stopped on the host's
  // thread; the timer's thread only posts AM_SCRIPT_TIMER.
  void StartTimer(uint32_t milliseconds);
  void StopTimer();
  bool TimerRunning() const { return timerGeneration_ == timerArmed_; }

  int32_t fromStep_ = 0;  // the step the machine came from into step 1
  int taskError_ = 0;     // the error of the current task's last run, for its check
  // The error of the last failed run of an export this host started, until its scheduler's end
  // completes a wait for it (the scheduler ends after the answer: the answer comes first).
  int exportRunError_ = 0;
  std::thread timer_;
  std::mutex timerMutex_;
  std::condition_variable timerChanged_;
  bool timerStop_ = false;
  intptr_t timerGeneration_ = 0;  // of the last timer started
  intptr_t timerArmed_ = -1;      // the generation still to come; -1 none
};

// Gives the agent factory the script host's class. 1, also when it is there already.
int RegisterScriptingClasses();

}  // namespace LWRunTimeEnvironement
