#pragma once
// The root scheduler "IDLE" (CLWSA_IdleScheduler): the first agent of the core and the root of
// its agent tree. It owns the shared data sets of the core, runs its mailbox worker
// (manage_idle_agent.h), serves what the worker puts into its mailbox one batch per wake-up,
// cleans up every scheduler and interface agent that ends, and on its halt stops the rest of the
// tree: the registered schedulers first, the shared device agents last.
//
// Everything below runs on the root scheduler's own agent thread, one message at a time, except
// the creation (OnPreCreate, OnCreate, on the thread that creates it) and the start and stop
// entries at the end of this file (on the thread of LWInit and LWTerminate). Every lock and
// synchronous message uses the root scheduler's own time-out.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/agents/agent_registry.h"
#include "core/agents/data_sets/behaviour_request.h"
#include "core/agents/data_sets/content_board.h"
#include "core/agents/data_sets/content_selection.h"
#include "core/agents/data_sets/idle_mailbox.h"
#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/process_kinds.h"
#include "core/agents/scheduler_agent.h"
#include "core/agents/subscription_link.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/files/bin_section_map.h"
#include "core/runtime/records/display_enumeration.h"
#include "core/runtime/records/resource_param.h"
#include "platform/os/win_values.h"

namespace lwos::xml {
class Document;
}  // namespace lwos::xml

namespace lw {
struct SLWCoreRuntime;
struct SLWCalibSetList;
struct SLWUMA_GUICtrlData;
}  // namespace lw

namespace LWRunTimeEnvironement {

// Window messages the root scheduler posts to the core's hidden network window only.
using lw::WM_LW_AGENT_ENDED;
using lw::WM_LW_AGENT_STARTED;

// Agent messages of the root scheduler beyond those of the agent base.
inline constexpr int32_t AM_CUSTOM_NAMES_CHANGED = 73;
inline constexpr int32_t AM_DEVICES_CHANGED = 83;
// A dispatch result: the request is served later, not answered now.
inline constexpr int kRequestDeferred = 2;
inline constexpr int32_t AM_DISPLAYS_CHANGED = 84;
// Answers to a link request: refused (59) and queued (61), both with the resource id.
inline constexpr int32_t AM_LINK_REFUSED = 59;
inline constexpr int32_t AM_LINK_QUEUED = 61;
// A device agent is asked to produce (81) or may stop producing (82) a content of the board;
// parameter the entity id of CURRENT_IMGCNTBOARD.
inline constexpr int32_t AM_CONTENT_WANTED = 81;
inline constexpr int32_t AM_CONTENT_UNWANTED = 82;

// The process kind of a scheduler's entity type; 39 for a type without one.
int32_t ProcessKindOfAgentType(int32_t agentType);
// The inverse: the entity type of a process kind; 53 for a kind without scheduler.
int32_t AgentTypeOfProcessKind(int32_t processKind);

struct CalibContentStream;
struct CalibContentParts;
struct SLWCustomResourceList;
struct SLWExportEntry;

// Sent synchronously to every other started agent before calibration content is read out, so
// that the device agents store their current parameters first.
inline constexpr int32_t AM_STORE_DEVICE_PARAMS = 33;
inline constexpr int32_t AM_DISPLAYS_CHANGED_WAIT = 36;
inline constexpr int32_t AM_PRESENT_RESOURCES_RESET = 78;
inline constexpr int32_t AM_PRESENT_RESOURCES_CHANGED = 85;
// The entity type of the presenters.
inline constexpr int32_t kPresenterEntityType = 12;
// One running presenter of a load and the stored presenter id it was given, if any.
inline constexpr int32_t kPresenterUnassigned = INT32_MIN;
struct PresenterSlot {
  int32_t running = -1;
  int32_t stored = kPresenterUnassigned;
};
// A stored presenter id already assigned keeps its presenter; a new one takes the first running
// presenter not yet assigned. 1 with *mapped; 0 when none is left.
int MapPresenterId(std::vector<PresenterSlot>* presenters, int32_t stored, int32_t* mapped);

// What the dispatcher adds to the content size it reports (category 17).
inline constexpr int64_t kCalibContentSizeMargin = 10000000;

using IdleLinkRequestArray = lw::SLWArray<SLWHandOverRequest>;
using IdPairArray = lw::SLWArray<lw::ValueIdPair>;

class DisplayFileListReader;
struct DisplayFileEntry;

class CLWSA_IdleScheduler : public CLWSchedulerAgent {
 public:
  // The ten data sets, in this order, by link and id.
  enum DataSetSlot : int {
    kApp = 0,
    kResources,
    kAbsResources,
    kIntern,
    kMailbox,
    kImgCntBoard,
    kContentCache,
    kDevInfoIn,
    kDevInfoOut,
    kProcDesc,
    kDataSetSlots
  };

  ChangeCodeArray vChangeWords;            // mailbox channel 137
  BehaviourRequestArray vPendingRequests;  // mailbox channel 116
  // Requests put off until the end reports queued before them are handled (kRequestDeferred).
  BehaviourRequestArray vDeferredRequests;
  IdleLinkRequestArray vPendingLinkRequests;  // mailbox channel 123
  ContentSelectionList pendingSelections;     // mailbox channel 134
  SLWContentBoard contentBoard;               // the root scheduler's own record of the board
  IdPairArray vIdPairs;                       // transfer numbers of the calibration content
  // The schedulers this root scheduler posted its own end report for (a stop), by entity id,
  // until they are gone: with those that reported their own end, the only ones a report ends.
  std::vector<int32_t> vStopsPosted;
  CLWInterOb* pLinks[kDataSetSlots];          // empty for a missing device data set
  int32_t idDataSets[kDataSetSlots];          // -1 for a missing device data set
  CLWAgent* pGuiService;                      // SA_GUIService, or null
  int32_t tOperatingMode;  // 0 none, 1 presentation, 2 direct rendering, 3 script
  int32_t tPresenterMode;  // 1 or 2
  int32_t bFrontendFlag;   // from the start record

  CLWSA_IdleScheduler();
  ~CLWSA_IdleScheduler() override;

  static CLWAgent* Make();

  // Ids -1, links, GUI service and operating mode cleared, presenter mode 2, front-end flag 0.
  // The containers are emptied by the workflow, not here.
  void ResetMembers();

  // --- hooks ---------------------------------------------------------------------------------
  // Creates the OS-information agent "IA_OS_INFO" (an older one is replaced). 1, or -1 with the
  // factory's error: the root scheduler is then not created.
  int OnPreCreate(CLWParam* param) override;
  // Creates, names, registers and links the eight shared data sets in order, then links
  // "DEVINFO_IN" and "DEVINFO_OUT" when they exist. 1, or -1 with error 30 (no memory or no
  // constructor for the class), 13 (parameters) or the creation's or link's error; the data set
  // in hand is deleted.
  int OnCreate(CLWParam* param) override;
  // Stops every registered agent but IDLE, then every device agent, and clears the run state.
  // The lower of the two stop results.
  int OnHalt(uint32_t timeout) override;
  // ResetMembers; 1.
  int OnRelease() override;
  // Releases every caller still waiting on a behaviour request, with result 0: the one in "APP"
  // and those in the mailbox. The read result, -1 when the mailbox could not be locked.
  int OnDeactivate(int* error) override;
  int OnActivate(int* error) override;
  int OnStart(int* error) override;
  int RegisterGuiControls(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // --- workflow ------------------------------------------------------------------------------
  // Creates the mailbox worker and starts the process list; step 1. 1, -1 on failure.
  int RunFirstStep(int* error);
  // Message 66: takes every part of the mailbox in one locked access and serves it after the
  // unlock, in this order: change words, behaviour requests, link requests, content selections.
  // 1, or the lowest read result; -1 when the mailbox could not be locked.
  int DrainMailbox();
  // Messages 8, 10, 13: the scheduler is taken out of the registry and stopped, its traces are
  // wiped, it is detached everywhere and deleted, and WM_LW_AGENT_ENDED goes to the hidden
  // window (not for kind 39). Nothing happens for a scheduler that is not registered, nor for
  // one that neither reported its end nor was stopped here: the report is then a stale one of
  // an agent made earlier at the same address.
  void EndScheduler(CLWAgent* agent);
  // Stops and deletes every scheduler but this one; each is wiped and detached everywhere
  // after it stopped and before it is deleted, so that no device agent keeps it as parent.
  // The registry's StopAllButIdle result.
  int StopAllSchedulers(uint32_t stopTimeout);
  // The part of EndScheduler between the stop and the delete.
  void ForgetStoppedScheduler(CLWAgent* agent, uint32_t detachTimeout);
  // Messages 9, 11, 14: the same for a device agent, without window message.
  void EndInterfaceAgent(CLWAgent* agent);
  // Message 15: one of the root scheduler's own process agents.
  void EndProcessAgent(CLWAgent* agent);
  // Channel 121 with the agent into "MANAGE_INTERN", the mailbox, "MANAGE_INTERN_PROCDESC" and
  // "CURRENT_CONTENTCACHE", each under its write lock and without waking its readers; a data
  // set that cannot be locked is skipped. Clears the GUI-service pointer for that agent.
  void PurgeEndedScheduler(CLWAgent* agent);

  // --- what the mailbox entries are served with -----------------------------------------------
  // The request dispatcher (request_dispatcher.cpp): serves one behaviour request on this
  // thread, answers its origin, remembers the current calibration set and posts the window
  // messages. The request's result: 1 done, 0 nothing to do, -1 failure; -1 at once (nothing
  // else happens) for a null request or a category outside 1..28.
  // Whatever the serving throws ends there: the request answers -1, the holds it took are let
  // go of by their scopes.
  virtual int DispatchRequest(SLWUMA_BehaviourRequest* request);
  // Why the request DispatchRequest served last failed, where that is known: an error number
  // (missing, refused or damaged file, memory, an exception), 0 otherwise. A waited request's
  // sender gets it with the answer.
  int32_t RequestError() const { return requestError; }

  // A scheduler the dispatcher started for the reply: its process kind and entity id (-1 when
  // its creator handed back none).
  struct StartedScheduler {
    int32_t kind = 0;
    int32_t id = -1;
  };  // A request a controller sent: what became of it goes back to that controller.
  void ReportToController(const SLWUMA_BehaviourRequest& request,
                          const std::vector<StartedScheduler>& started, int result);

  // The creators of the schedulers this root scheduler starts from requests: each fills its
  // class's parameter from the request and this scheduler's state and creates it through the
  // agent factory (which registers it and posts it activate and tick). 1 with *agent the running
  // scheduler; -1 with a null agent (a class not built yet is refused by the factory).
  int CreateSingleCalibScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateScatterCalibScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateMultiCalibScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int Create3DModelCalibScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateRoundCaveCalibScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateNetCalibScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreatePresenterScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateNetPresenterScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateNetworkControllerScheduler(CLWAgent** agent);
  int CreateDirectRendererScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int Create3DModelTreatingScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);
  int CreateScriptHostScheduler(const SLWUMA_BehaviourRequest& request, CLWAgent** agent);

  // After a successful file request of categories 8 to 16 with a path: the path and the flags
  // become the current calibration set of the core file record (under its lock).
  void RememberCurrentCalibSet(const SLWUMA_BehaviourRequest& request);
  // Finishes the process-interface task a request of origin 3 stood for, with the answer
  // value (SLWProcessInterface::FinishTask).
  virtual void FinishProcessInterfaceTask(int32_t task, int32_t value);
  // Category 24 (device_requests.cpp): codes 28 and 29 store and fetch a camera's intrinsic
  // parameters in the front end's adjustment form, 30 writes and 31 reads the devices file.
  int ServeDeviceRequest(SLWUMA_BehaviourRequest* request);
  // Categories 26 and 27 (desktop_warp_settings.cpp): the desktop-warp settings block read from
  // or written to the file at path. 0 for an empty path or no block; -1 when the file does not
  // open; else the reader's or writer's result.
  int TransferDesktopWarpFile(const char* path, lw::SLWUMA_GUICtrlData* block, bool write);
  // The input resources (channel 17 of "MANAGE_RESOURCE") rebuilt from the capture devices of
  // "DEVINFO_IN", named as the front end named them; the GUI service's input resources follow
  // (device_resources.cpp). 1 when channel 17 was written, else -1.
  virtual int RefreshInputResources();
  // The names the front end gave resources, into the device resources (then 83 to every other
  // agent), the calibrations of compounds and displays (then 84 with broadcast, else *changed
  // 1) and to the agents it named (73). 1; 0 without GUI service or names; -1 when
  // "MANAGE_RESOURCE" cannot be locked.
  int ApplyCustomNames(int32_t* changed, int broadcast);
  // The display set-up (immediate on activation, deferred for a change word) and the content
  // producers' resynchronisation.
  virtual int SetUpDisplays(bool immediate);
  // The display set-up (display_setup.cpp): the displays of "DEVINFO_OUT", split, into channel
  // 16 of "MANAGE_RESOURCE" with the layout code in channel 5. 1 when both writes took, else -1.
  int SetUpDisplays(int32_t* changeWord, int postFlag);
  // The front end's display identification list (control type 58, display_setup.cpp): each
  // entry learns the monitor its identification text resolves to. 1 with error 0; 0 with 13
  // (not a type-58 block with a work buffer), 81 (no entry), 43 (memory), 21 (nothing
  // resolved) or 37 (the device list could not be read).
  int ResolveDisplayIdList(lw::SLWUMA_GUICtrlData* block, int sizeCheck, int scale, int* error);
  virtual int ResyncContentProducers();
  // The compound rebuild of a change word (display_compounds.cpp): SyncCompoundDataSets with
  // the lock flag; a change sets bDisplaysChanged.
  virtual int SyncCompoundDataSets();
  // Brings the compound data sets, the compound records of "MANAGE_ABSRESOURCE" and the GUI
  // service's compound resources into line. With lockFlag it takes "MANAGE_ABSRESOURCE"
  // exclusively itself, else the caller holds it so. 1 done (also without records), -1 on
  // failure; *changeWord becomes 1 whenever records were examined.
  int SyncCompoundDataSets(int32_t* changeWord, bool lockFlag);
  // One link request of a batch, with the batch's completion: the other agents are asked in
  // turn (message 30), then the device agent itself; a grant goes to the requester (31). 1
  // granted, 0 queued (the requester hears 61), -1 refused (59) or failed.
  virtual int ArbitrateLink(SLWHandOverRequest* request, lw::SLWCompletion* completion);
  // One content selection into the board copy: subscribe (holders of unproduced slots hear 81),
  // claim, unsubscribe (owners of slots nobody wants hear 82, the slots go) or release. 1 done,
  // the subscription's result, or -1.
  virtual int ApplyContentSelection(SLWContentSelection* selection);
  // Every trace of an ended interface or process agent: channel 121 into the shared data sets
  // and the owned compound data sets, its slot and subscriptions out of the board copy.
  void PurgeEndedAgent(CLWAgent* agent);

  // --- calibration content (calib_content_transfer.cpp) ---------------------------------------
  // Selections are a request's extra block (kind in extra 2, number in extra 3), or null.
  // The stream into an open file from where it stands: 1 written, 0 no file or flags, -1.
  int WriteCalibContentFile(FILE* file, uint32_t flags, const int32_t* selection);
  // The memory form (sections 0x01, 0x02, 0x10): 1, 0 refused, -1 on failure or when the block
  // is smaller than the stream.
  int WriteCalibContentMemory(void* block, int32_t size, uint32_t flags, const int32_t* selection);
  // The byte size of the memory form; 1, 0 refused, -1.
  int GetCalibContentSize(int32_t* size, uint32_t flags, const int32_t* selection);
  // Reads the whole stream (from the file's position to its end) before anything is applied: 1
  // records applied, 0 nothing, -1 with the error word in the change information (type 21).
  int ReadCalibContentFile(FILE* file, uint32_t flags, lw::SLWUMA_GUICtrlData* changes);
  int ReadCalibContentMemory(const void* block, int32_t size, uint32_t flags,
                             lw::SLWUMA_GUICtrlData* changes);
  // 1 something cleared, 0 nothing, -1.
  int ClearCalibContent(uint32_t flags, const int32_t* selection);
  // The current capture parameters of every input resource the custom resources name (kind 0
  // with an id) into those resources, which then carry them (flag 0x2). 1; 0 when
  // "MANAGE_RESOURCE" cannot be read.
  int FetchCaptureParams(SLWCustomResourceList* resources);
  // By path: a write goes to a temporary file beside path that replaces it only when complete.
  // 0 for an empty path or no flags, -1 when the file cannot be opened.
  int TransferCalibContentFile(const char* path, bool write, uint32_t flags,
                               const int32_t* selection, lw::SLWUMA_GUICtrlData* changes);
  // Places loaded records on this PC's displays (renumbered first); marks the ones not loaded
  // and adds a change entry per record. 1, -1 when the renumbering or a placeholder failed.
  int PlaceLoadedCalibData(CalibContentStream* stream, SLWDeviceInfoArray* displays,
                           const SLWDeviceInfoArray* inputs, const SLWCalibCompoundArray* current,
                           bool loadOnError, lw::SLWCalibSetList* changes,
                           const lw::DisplayAdapterDefArray* definitions);
  // Maps a loaded resource list onto the running presenters and this PC's devices: pipes of no
  // presenter go, each kept pipe is started 200 ms after the one before it; an entry that
  // cannot be mapped drops its pipe when it is required, else only itself (error 0x1000 when
  // pipes went). 1; 0 with no running presenter (nothing mapped).
  int MapResourceList(lw::SLWPresentStartList* list, std::vector<PresenterSlot>* presenters,
                      const SLWDeviceInfoArray& displays, const SLWDeviceInfoArray& inputs,
                      const CalibContentStream& stream, uint32_t flags,
                      lw::SLWCalibSetList* changes);
  // Transfer numbers of the loaded records to local numbers (new ones from the entity counter).
  int RemapCompoundNumbers(CalibContentStream* stream);
  // Loaded custom resources onto the current list, each found again on this PC: inputs by class
  // and description (when only one input has them) else by identification string, displays by
  // identification string, compounds through the id map, presenters through the presenter map.
  // True when something was taken.
  bool MergeCustomResources(SLWCustomResourceList* current,
                            const std::vector<SLWCustomResource>& loaded,
                            const SLWDeviceInfoArray& displays, const SLWDeviceInfoArray& inputs,
                            std::vector<PresenterSlot>* presenters);

  // --- calibration-set file (calib_set_file.cpp) ----------------------------------------------
  // The set file (records and feature word) into an open file from where it stands: 1 written,
  // 0 no file or flags, -1. The caller's stream is written only once the whole file is ready (in
  // a temporary), so a save that fails part way leaves it as it was.
  int WriteCalibSetFile(FILE* file, uint32_t flags, const int32_t* selection);
  // The same straight into a stream the core owns and drops on failure (a save's temporary).
  int WriteCalibSetFileDirect(FILE* file, uint32_t flags, const int32_t* selection);
  // Reads a whole set file before anything is applied: 1 records applied, 0 nothing, -1 with the
  // error word in the change information (type 21).
  int ReadCalibSetFile(FILE* file, uint32_t flags, lw::SLWUMA_GUICtrlData* changes);
  // By path; a write replaces path only when complete. 0 empty path or no flags, -1.
  int TransferCalibSetFile(const char* path, bool write, uint32_t flags, const int32_t* selection,
                           lw::SLWUMA_GUICtrlData* changes);
  // Category 16: the set's document text (UTF-16, no terminator) into buffer, whose capacity in
  // bytes is extra[0]. 1; 0 no buffer, extra[0] 0 or no flags; -1 a failed build or a text that
  // does not fit.
  int GetCalibSetXmlText(void* buffer, const int32_t* extra, uint32_t flags);
  // Category 15: loads a document from block (a 32-bit length of the text in code units, then
  // the text) without binary blocks. length must repeat the block's word. 1, 0 or -1 as a file.
  int ReadCalibSetXmlText(const void* block, int32_t length, uint32_t flags,
                          lw::SLWUMA_GUICtrlData* changes);
  // Categories 20 and 21: an export or conversion task (codes 24 to 27, 32, 33) into the export
  // scheduler's data set, which is created when none runs, then run by it (*exporter: the export
  // scheduler, also when the task failed). The task's answer; 0 refused; -1; kRequestDeferred
  // while the export scheduler found has reported its end (its report is queued here: the
  // request is served once it was handled, by a fresh scheduler).
  int BuildExportTask(const SLWUMA_BehaviourRequest& request, CLWAgent** exporter);
  // The export entry of a presenter (code 25) from the resource record of its data set, read
  // under the data set's shared lock: 1; else the look-up's, lock's or read's result.
  int ReadPresenterExportEntry(int32_t presenter, SLWExportEntry* entry);
  // Applies a parsed set document with its blocks: feature word, then the records placed on
  // this PC's displays. 1, 0 or -1 with the error word in changes.
  int ApplyCalibSetXml(const lwos::xml::Document& document, lw::BinSectionMap* blocks,
                       uint32_t flags, lw::SLWCalibSetList* changes);

  // --- display-file import (display_file_import.cpp) -----------------------------------------
  // Category 12 code 15: a display-file list read from the file's position, each listed display
  // stored as a map calibration and each assignment as a presentation pipe of the running
  // presenters. 1 records or pipes stored, 0 nothing (no file or flags 0), -1 on failure or an
  // incomplete entry section, with the error word and one change entry per display in changes.
  // notOpened: the file of a path did not open (-1).
  int ImportDisplayFiles(FILE* file, uint32_t flags, lw::SLWUMA_GUICtrlData* changes,
                         bool notOpened = false);
  // The same by path (opened "rb"): 0 for an empty path or flags 0, -1 when it does not open.
  int ImportDisplayFilesByName(const char* path, uint32_t flags, lw::SLWUMA_GUICtrlData* changes);

  // Set by the display set-up and the compound rebuild when the display list changed: the drain
  // then tells every other registered agent (84).
  bool bDisplaysChanged = false;
  // The GUI service is made at the first first step only, also when it has ended since.
  bool bGuiServiceMade = false;
  // What RequestError() answers; the request's parts set it where they know the cause.
  int32_t requestError = 0;

 private:
  // The content operations' parts (calib_content_transfer.cpp).
  // Categories 8, 9, 13, 14, 17 (code 15) and 18 (code 18) of the dispatcher.
  int ServeCalibContent(SLWUMA_BehaviourRequest* request, bool* report);
  int CollectCalibContent(uint32_t flags, const int32_t* selection, bool build,
                          std::vector<uint8_t>* bytes, uint64_t* size);
  int StoreDeviceParams();
  // The display-file import's parts (display_file_import.cpp). The entry section under the
  // exclusive hold of the abstract resources: the number of records stored, -1 when the data
  // set cannot be had or the section ends early (what was stored stays).
  int ImportDisplayEntries(DisplayFileListReader* lines, int32_t count,
                           const SLWDeviceInfoArray& displays, const char* folder,
                           lw::SLWCalibSetList* list);
  // One entry's record made and written; its change-entry state (0 stored).
  int32_t StoreMapRecord(CLWDataSet* abs, const DisplayFileEntry& entry,
                         const SLWDeviceInfoArray& displays, const SLWCalibCompoundArray& current,
                         lw::SLWCalibData* record);
  // The assignment section: up to count lines, one pipe per valid one, written for the running
  // presenters. 1 when pipes were stored, else 0.
  int ImportAssignments(DisplayFileListReader* lines, int32_t count,
                        const SLWDeviceInfoArray& displays, const SLWDeviceInfoArray& inputs,
                        const AgentIdArray& running);
  // The live record at that position of a locked abstract-resources data set; null when the
  // data set does not give it.
  lw::SLWCalibData* LiveCalibRecord(CLWDataSet* abs, int32_t position);
  int ApplyCalibContent(const uint8_t* data, size_t size, uint32_t flags, bool memoryForm,
                        lw::SLWUMA_GUICtrlData* changes);
  // Gathers the parts of a save (numbers in their transfer form) and hands them to use while
  // the live records are held; use's result is the answer.
  using CalibContentSink = std::function<int(const CalibContentParts&)>;
  int GatherCalibContent(uint32_t flags, const int32_t* selection, const CalibContentSink& use);
  // Applies a source read whole: feature word, splits, records (placed, then every payload read
  // through readPayload before the first is stored), resource list. 1, 0 or -1.
  using CalibPayloadReader = std::function<int(size_t, lw::SLWCalibData*)>;
  int ApplyLoadedCalibContent(CalibContentStream* stream, uint32_t flags, bool loadOnError,
                              const CalibPayloadReader& readPayload, lw::SLWCalibSetList* changes);
  int CreateDataSet(DataSetSlot slot, int32_t type, const char* dataSetName,
                    CLWDataSetCreateParam* param);
  void LinkDeviceDataSet(DataSetSlot slot, const char* dataSetName);
  void ServeChangeWords();
  void ServeRequests();
  // The deferred requests, dispatched again (AM_MAILBOX, posted to itself behind the reports).
  void ServeDeferredRequests();
  void ServeLinkRequests();
  void ServeContentSelections();
  void ClearRunState();
  // The dispatcher's parts (request_dispatcher.cpp).
  int ServeStartMode(SLWUMA_BehaviourRequest* request, std::vector<StartedScheduler>* started);
  int ServeStart(SLWUMA_BehaviourRequest* request, std::vector<StartedScheduler>* started);
  int ServeStop(SLWUMA_BehaviourRequest* request, std::vector<StartedScheduler>* started);
  int ServeStep(SLWUMA_BehaviourRequest* request);
  int ServeMessageRelay(SLWUMA_BehaviourRequest* request);
  int CreateScheduler(const char* className, CLWAgentCreateParam* param, CLWAgent** agent);
  void AnswerOrigin(SLWUMA_BehaviourRequest* request, const std::vector<StartedScheduler>& started,
                    int result);
  void PostDispatchMessages(const SLWUMA_BehaviourRequest& request,
                            const std::vector<StartedScheduler>& started, bool report, int result);
  lwos::HWND FrontendWindow();
  // Posts to the core's hidden network window, when there is one.
  static void PostToHiddenWindow(uint32_t message, uint32_t wParam, int32_t lParam);
};

// The process-interface task a request of origin 3 finishes, and with what: false when it
// finishes none (a request with a completion finishes only with code 15 or 18; a session's start
// or stop that succeeded leaves the task to the session).
struct SLWInterfaceTaskAnswer {
  int32_t task = 0;
  int32_t value = 0;
};
bool ProcessInterfaceTaskAnswer(const SLWUMA_BehaviourRequest& request, int result,
                                SLWInterfaceTaskAnswer* answer);

// Registers the agent classes of this file and the mailbox worker with the agent factory, and
// the data-set classes of the root scheduler that this folder can reach. 1 when all took (an
// existing registration counts).
int RegisterRootSchedulerClasses();

// Errors of the root scheduler's start beyond the common ones.
inline constexpr int kErrNoEntityIdForRoot = 34;
inline constexpr int kErrNoRootScheduler = 35;
inline constexpr int kErrNoCompletionEvent = 25;
inline constexpr int kErrFirstStepNotConfirmed = 53;

// LWInit's part: allocates "IDLE" (AllocateRootScheduler, root_scheduler_seam.h), creates it
// from the start record (which creates the OS-information agent and the shared data sets),
// registers it as the only agent (which starts its thread) and sends it messages 19 (activate)
// and 23 (first step), waiting for each. 1 with *root the running root scheduler; -1 with the
// error number: 34 no entity id, 35 no root scheduler, 25 no completion event, 77 one is
// registered already (nothing of it is touched), the creation's or the registry's error, 52
// the activation or 53 the first step did not answer 1. A failed start leaves no root
// scheduler and no device agent behind.
int StartRootScheduler(lw::SLWCoreRuntime* runtime, const SLWAppFrontendData* start,
                       uint32_t timeout, CLWSA_IdleScheduler** root, int* error);
// LWTerminate's part: takes "IDLE" out of the registry and stops it (which halts the whole
// tree on its thread), then deletes it. 1; 0 with 22 when no root scheduler is registered; -1
// when removing or stopping failed, 76 when its thread did not end within the time-out (the
// root scheduler is deleted all the same).
int StopRootScheduler(lw::SLWCoreRuntime* runtime, uint32_t timeout, int* error);

}  // namespace LWRunTimeEnvironement
