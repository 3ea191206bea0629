#pragma once
// The export task agent "PA_CALIBCOMMERCE_TASK_<id>" (CLWPA_CalibCommerceTask): carries out one
// export or conversion of the export scheduler. It gets the request (a type-35 block with the
// task record and its targets), the GUI relay the scheduler made for it and the display output
// the scheduler's tasks share. A silent task runs at once; any other asks the front end for its
// settings through the relay (interaction 5 "export", 6 "convert") and runs each time the
// dialog hands it a task. The run is a numbered step machine: select the compounds, prepare each
// compound's export displays and their maps, write them in the task's format (or run the
// conversion's steps), then the next compound. Its progress goes to its helper data set (and to
// the process interface when asked); its end to the scheduler (44 done, 45 failed with the error
// number).
//
// Step workers return 1 (done: the machine goes straight on), 0 (wait: AM_CONTINUE was posted,
// or the dialog is open) or -1 (failed, error set). A silent task that fails falls back to the
// dialog instead of failing; a dialog run that an agent started (a script) fails the task.
#include <cstdint>
#include <functional>
#include <memory>
#include <new>

#include "core/agents/agent_kinds.h"
#include "core/export/task/commerce_task_state.h"
#include "core/export/task/remote_export_steps.h"
#include "core/export/writers/export_writers.h"
#include "core/export/writers/warp_blend_file.h"
#include "core/formats/file_lists.h"
#include "core/imaging/model3d/content_space.h"
#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_set_list.h"
#include "core/imaging/records/export_calib.h"
#include "core/imaging/records/export_task_def.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/export_records.h"
#include "core/runtime/records/interaction_desc.h"

namespace LWRunTimeEnvironement {

class CLWDataSet;

inline constexpr int32_t kExportTaskAgentType = 48;

// Task kinds.
inline constexpr int32_t kExportKindNone = 0;
inline constexpr int32_t kExportKindExport = 1;
inline constexpr int32_t kExportKindImport = 2;
inline constexpr int32_t kExportKindConvert = 3;
inline constexpr int32_t kExportKindManual = 4;

// Task flags.
inline constexpr uint32_t kExportSilent = 0x1;
inline constexpr uint32_t kExportNoVC = 0x2;
inline constexpr uint32_t kExportToProcessInterface = 0x200;
inline constexpr uint32_t kExportAllToMaster = 0x1000;  // the displays of the other cores too

// Error numbers of the task.
inline constexpr int kErrTaskNoBlock = 5;
inline constexpr int kErrTaskNoDisplayAgent = 7;
inline constexpr int kErrTaskBadBlock = 13;
inline constexpr int kErrTaskNoResources = 18;
inline constexpr int kErrTaskLock = 19;
inline constexpr int kErrTaskCalibNotFound = 21;
inline constexpr int kErrTaskEvent = 25;
inline constexpr int kErrTaskDataSetMemory = 30;
inline constexpr int kErrTaskLink = 33;
inline constexpr int kErrTaskCopy = 37;
inline constexpr int kErrTaskListMemory = 43;
inline constexpr int kErrTaskContinue = 59;
inline constexpr int kErrTaskWrite = 74;
inline constexpr int kErrTaskRead = 75;
inline constexpr int kErrTaskUnknownStep = 79;
inline constexpr int kErrTaskNothing = 81;
inline constexpr int kErrTaskDialogOpen = 84;
inline constexpr int kErrTaskDialogBack = 86;
inline constexpr int kErrTaskRender = 89;

class CLWPA_CalibCommerceTask : public CLWProcessAgent {
 public:
  int32_t idDisplayAgent = -1;
  CLWAgent* displayAgent = nullptr;
  CLWDataSet* pOwnSet = nullptr;
  CLWInterOb* pOwnLink = nullptr;
  CLWDataSet* pHelpSet = nullptr;
  CLWInterOb* pProgressLink = nullptr;
  CLWInterOb* pResourceLink = nullptr;  // MANAGE_ABSRESOURCE
  CLWInterOb* pNetworkLink = nullptr;   // NETWORK_CONFIG, when there is one
  CLWAgent* relay = nullptr;
  CLWDataSet* pRelaySet = nullptr;
  CLWInterOb* pRelayLink = nullptr;
  lw::SLWUMA_GUICtrlData taskBlock;
  lw::SLWUMA_GUICtrlData listBlock;
  lw::SLWArray<lw::SLWCalibCompound> vAvailable;
  lw::SLWArray<lw::SLWCalibCompound> vSelected;
  lw::SLWExportCalib exportCalib;
  // The content size of the compound being exported (0 where it has none): the canvas that a
  // display adjusted by hand is composed on.
  int32_t compoundContent[2] = {0, 0};
  lw::SLWExportFileEntries vExported;
  SLWCalibCommerceTaskState state;
  // The operation definitions of a task that takes them from the file (flag 0x8000), the files
  // written for the definitions' transfers, and what the transfer step needs besides: this core's
  // name and the transfer index.
  lw::SLWCalibCommerceTaskDef taskDef;
  lw::SLWArray<lw::SLWExportTransferTask> vTransfers;
  lw::SLWRemoteExportState remote;
  // The custom content space of a conversion that maps into one (fetched when it starts).
  std::unique_ptr<lw::SLWContentSpace> contentSpace;
  int32_t iCompound = 0;
  int32_t iDisplay = 0;
  int32_t qProgressIncrement = 0;
  int32_t iBranding = 0;
  int32_t iKindAtSetup = 0;
  int32_t bInteractionPending = 0;
  // The agent that started the run which ended this task failed, when an agent rather than a
  // user started it: set before the task's end is reported, read by the scheduler afterwards.
  int32_t idUnattendedRequester = -1;

  CLWPA_CalibCommerceTask();
  ~CLWPA_CalibCommerceTask() override;
  static CLWAgent* Make() { return new (std::nothrow) CLWPA_CalibCommerceTask; }

  int OnCreate(CLWParam* param) override;
  int OnRelease() override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // The task record of the task block; null when the block is missing or not of type 35.
  lw::SLWExportOpDef* Task() const;

  // --- the step machine (export_task_agent.cpp) ----------------------------------------------
  // Runs from the current step until a step waits (0: the task waits, or ends done) or fails
  // for good (-1). 1 keeps the agent waiting for its next message.
  int RunSteps(int* error);
  int Setup(int* error);
  // Steps 1, 20 and 22 (the entity's Start is the agent's own life step).
  int StartRun(int* error);
  int OpenDialog(int* error);
  int OnDialogChanged(CLWInterOb* link, int* error);
  int RefreshCompounds(int* error);
  // Rebuilds the calibration-set list (held by the caller through the own link) from the task's
  // targets (fromTask) or keeping its selection. 1, or -1.
  int BuildCalibSetList(lw::SLWCalibSetList* list, bool fromTask);
  // The selected compounds of the list, in order: their number; -1 with error.
  int CollectSelected(int* error);
  // AM_CONTINUE to the task itself. 1, or -1 with error 59.
  int Continue(int* error);
  void AddProgress(int32_t amount, int32_t cap);

  // --- compounds and maps (export_task_maps.cpp) ---------------------------------------------
  // The export calibration of the compound at iCompound. 1 nothing left; 0 prepared (AM_CONTINUE
  // posted for every kind but conversions); -1 with error.
  int PrepareCompound(int* error);
  // The maps of export display iDisplay through the shared display output. 1 nothing to do;
  // 0 prepared (AM_CONTINUE posted); -1 with error.
  // Sends the display output a job that renders the grid (compose: composes it with the map's
  // warp plane on a canvas of canvas[0] x canvas[1], or of the map's size where canvas is null)
  // into the warp plane of map. 1 served; 0 otherwise.
  int RenderIntoWarpPlane(int32_t job, lw::SLWImage* map, const lw::SLWWarpGrid& grid, bool compose,
                          const int32_t* canvas = nullptr);
  // Draws the blend plane of map through the grid onto the display's pixels (the output's
  // warped-image job at the map's size). 1 served; 0 otherwise.
  int WarpBlendPlane(lw::SLWImage* map, const lw::SLWWarpGrid& grid);
  int PrepareDisplayMaps(int* error);
  // The same maps without the continuation, for the conversions that build them for every
  // display at once. 1 nothing to do; 0 built; -1 with error.
  int BuildDisplayMaps(int* error);
  // The displays of the compound written in the task's format. 1 nothing to export; 0 written
  // (AM_CONTINUE posted); -1 with error.
  int ExportCore(int* error);
  // Step 17: delivers transfer record remote.transferIndex. 1 nothing to deliver; 0 delivered
  // (AM_CONTINUE posted) or sent to another core (its result awaited); -1 with error.
  int TransferFile(int* error);

  // --- other cores (export_task_remote.cpp) ----------------------------------------------------
  // Steps 3 to 11: the remote cores linked, their compounds listed, the super compound's
  // displays on them added and their maps asked for. 2 to run the step now set, 1 to wait for
  // the network controller's result, else the machine's result.
  int RunRemoteStep(int32_t step, int* error);
  // Agent message 89: the controller's next result for the task taken into its state; the step
  // machine goes on, falls back (a refusal), or the result is dropped (not expected now).
  int OnNetworkResult(int* error);
  // The remote cores of the compound being exported: for a super compound with the task's
  // flag 0x1000 those its display table names, none otherwise (a list from before released
  // first). 1, or -1 with error.
  int CollectCompoundRemoteCores(const lw::SLWCalibData& record, int* error);
  // Steps 7 to 10: the item of the step asked for the next remote display. 1 none (left) to
  // ask, 0 sent, -1 with error.
  int RequestRemoteItem(int32_t step, int* error);
  // Ends the task's use of its remote cores and empties their list.
  void ReleaseRemote();

  // --- conversions (export_task_conversions.cpp) ---------------------------------------------
  // Step 23: keeps the selected compounds the task's format converts and sets the progress
  // increment. 1 started; 0 a format no conversion handles (error 79); -1 with error (5 nothing
  // kept or selected, 13 bad parameters, 75 no such content space).
  int StartConversion(int32_t* format, int* error);
  // Among the selected compounds the first display compound (kind 3) or super compound (kind 4)
  // that is not removed, and every later one of its kind whose camera image has its size. 1
  // found, 0 none (kind 5), -1 when the group cannot grow.
  int CollectGroup(lw::SLWArray<lw::SLWCalibCompound>* group, int32_t* kind);
  // Step 21: the first display compound whose geometry is a map, converted into a manual
  // calibration. 1 done (error 1: nothing to convert); -1 with error.
  int ManualConversion(int* error);

  // --- the definitions' extended tasks (export_task_definitions.cpp) -------------------------
  // Steps 13 to 15 for export display iDisplay: every extended task of the definitions that is
  // for this display runs its conversion on the display's maps with the task record replaced by
  // the extended task's; the maps and the task record are put back afterwards. 1, or -1 with
  // error.
  int RunDefinitionTasks(int* error);
  // The display's export image copied aside and the task record kept. 1; 0 with error 1 (no
  // task, display or calibration); -1 with error 75.
  int BackupDisplayMaps(int* error);
  // Extended task i for the current display: 1 with error 0 when it applies (its task is now
  // the task record), 1 with error 1 when it is skipped; -1 with error.
  int RunDefinitionTask(int32_t i, int* error);
  // The conversion of the extended task now in the task record, on the current display. 1
  // (error 1: no conversion of the definitions); -1 with error.
  int RunExtendedConversion(int* error);
  // The kept task record back, and the kept export image when there is one. 1 restored, 0
  // nothing kept, -1 when the image cannot be copied back.
  int RestoreDisplayMaps(int* error);
  // 0 when the task holds definitions and its record is a conversion, else 1.
  int IsDefinitionConversion() const;

 private:
  lw::SLWExportOpDef keptTask{};
  bool bTaskKept = false;
  int32_t iDefTask = 0;  // the definition task whose record is the task record
  // An extended task's folder and file name, each taken from the definitions' main task when
  // empty (the folder, when both are empty, from the core's export folder). 1; -1 with error 5
  // when neither names a file.
  int ResolveExtendedFile(lw::SLWExportOpDef* task, int* error);
  // The "apply vc" extended task: the WarpGrid file it names composed into the current
  // display's map when the task's device and core name that display. 1; -1 with error.
  int ApplyExtendedVc(lw::SLWExportConversionStep* work, int* error);
  using ConversionWork = std::function<int(lw::SLWExportConversionStep*, int32_t*)>;
  // The conversion's steps for every selected compound from iCompound on. 1 done; -1 with error.
  int RunConversion(const lw::SLWExportFormatEntry& entry, int* error);
  // A conversion done on the store as a whole (its only step), then the compounds re-read and
  // the selection emptied when it changed anything. 1 done; -1 with error.
  int RunWholeConversion(const lw::SLWExportFormatEntry& entry, int* error);
  // Runs a write-back with the store held for writing; its notification is dropped when nothing
  // changed. 1, or -1 with error.
  int WriteBack(const ConversionWork& step, lw::SLWExportConversionStep* work, int* error);
  // Setup of a conversion: the core's custom content spaces into the list the dialog shows (its
  // first word 1 when there are any), and the task's content space, when it names none, the
  // first the format can use.
  void ListContentSpaces(lw::SLWExportOpDef* task);
  // Every entry of the calibration-set list unselected.
  void ClearSelection();
  // The machine's failure route: a silent task opens the dialog instead; any other run ends.
  int FallBack(int* error);
  int FallBack(int* error, int number);
  void LogFailedRun(const lw::SLWExportOpDef& task, int number);
  int Done(int* error);
  int RunExportStep(int32_t step, int* error);
  int RunConversionStep(int32_t step, int* error);
  int WriteTaskBlock(int* error);
  int ApplyDialogTask(const lw::SLWUMA_GUICtrlData& block);
  int32_t ExportDisplayCount() const;
  // The definitions' transfers of the displays just written (those of targetCore, in source):
  // each transfer's displays moved out of source and written again into the data exchange
  // folder under a generated name, one transfer record per file. 1, or -1 with error.
  int WriteTransferFiles(const lw::SLWExportOpDef& task, const lw::SLWWarpBlendWriter& writer,
                         lw::SLWExportCalib* source, const char* targetCore, int* error);
  // The definitions of a task with flag 0x8000 loaded into the task record (false and kind 5,
  // which ends the run, when they cannot be); those of any other task cleared.
  bool LoadTaskDefinition(lw::SLWExportOpDef* task);
};

}  // namespace LWRunTimeEnvironement
