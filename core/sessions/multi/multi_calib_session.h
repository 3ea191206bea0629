#pragma once
// The multi-projector calibration: several displays of this PC measured one after the other
// with one camera. The session prepares its defaults and file names, lets the user choose the
// displays and the camera, creates one display output per display, the camera view and the
// camera, checks that camera and displays see each other, and then for each display sets it up
// and runs brightness, threshold, bubble inspection, geometry and colour on it; each display's
// result is stored in MANAGE_ABSRESOURCE, optionally saved as a set of its own and previewed,
// and after the last display the compound is post-processed and stored. With a front-end origin
// the front end then offers to save the set; a process-interface task saves it and exports the
// warp/blend file itself.
//
// Workflow steps 0..28 (see RunStepAction). The device lists, the selection and the display
// set-up live in multi_calib_devices.cpp, the feedback and the file requests in
// multi_calib_outputs.cpp. The results (a display's record, the compound's post-process, the
// manual compound, blending, continuing from a stored compound) are the members of the
// results section below, defined in multi_calib_results.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/agents/data_sets/custom_resource_list.h"
#include "core/agents/process_agent_params.h"
#include "core/agents/scheduler_params.h"
#include "core/formats/camera_space_convert.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/records/transfer_records.h"
#include "core/output/display/dx_display_requests.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/manual_mp_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/frame/calib_task_answer.h"
#include "core/sessions/frame/camera_session.h"
#include "core/sessions/multi/continue_calibration.h"
#include "platform/os/clock.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

struct SLWPosePassRequest;

// One display to calibrate: its device, the camera that measures it, a second input, the
// selection's option word, and what its calibration left.
struct SLWCalibTargetNode {
  lw::SLWDeviceInfo display;
  lw::SLWDeviceInfo cameraInfo;
  lw::SLWDeviceInfo secondInput;
  int32_t iOption = 0;
  // The local time its record was made, and its position in MANAGE_ABSRESOURCE (-1 none).
  lwos::SYSTEMTIME tmCreated{};
  int32_t iStoredIndex = -1;
  uint32_t fResult = 0;
  // The per-display set file the session asked to be saved (empty: none).
  char setPath[260] = {};
  // What its measurement left for the compound: the camera-side and display-side maps and the
  // brightness parameters (null until its record is stored).
  std::shared_ptr<lw::SLWDisplayCalibTemp> result;
};

// A display output of the session: the agent, its data set and the display device id.
struct SLWDisplayAgentEntry {
  CLWAgent* agent = nullptr;
  CLWDataSet* dataSet = nullptr;
  int32_t displayId = -1;
  int32_t agentId = -1;  // by which the output is found again: it may leave at any time
  int32_t dataSetId = -1;
};

// The display outputs that have a data set, as the steps take them (into entries): their count,
// or -1 when there is no memory.
int DisplayEntriesWithDataSet(const std::vector<SLWDisplayAgentEntry>& displays,
                              StepDeviceArray* entries);

// The measurement image of a scaled measurement with this many display outputs and a camera of
// cameraWidth x cameraHeight: 1500 pixels wide per output, at least 2000 and at most 3072, its
// height in the camera's proportion rounded up to even. false (sizes untouched) when the camera
// is at least that wide: it measures at its own size.
bool ScaledMeasuringSize(int32_t outputs, int32_t cameraWidth, int32_t cameraHeight, int32_t* width,
                         int32_t* height);

// The usable displays the task's entries name (a whole monitor, or the split part at the named
// position) appended to chosen once each; names receives the host's name for each display whose
// own description differs, a split part's with its position ("name  [ row,column ]"). false
// when an entry matches no display.
bool MatchTaskDisplays(const std::vector<SLWTaskDisplay>& named,
                       const SLWDeviceInfoArray& displays, std::vector<int32_t>* chosen,
                       std::vector<SLWDisplayNameItem>* names);
SLWDisplayNameItem TaskDisplayName(const SLWTaskDisplay& entry, const lw::SLWDeviceInfo& device);

// The stencil entry of a display whose mask is the display's own (its mask flag and a bitmap
// with a plane) in the session's stencil list; null when there is none.
const lw::SLWMaskLayer* DisplayStencil(const lw::SLWMaskLayerList* list, int32_t displayId);

// Rewrites a set file name in place to a bare name ending in ".lws": the part after the last
// backslash, ".lws" appended unless it ends so (in any case). 1 when the buffer holds such a
// name, 0 for an empty name, one ending in a backslash or one that would not fit.
int NormaliseSetFileName(char (&name)[260]);

// The values of a request's option block that its flag bits name (only the bits of mask count)
// laid over the method description; fFixParam records the bits applied. false when the method
// class was refused (the other values are still applied).
// The front end's manual-preset defaults laid into a preset.
void PresetFromDefaults(const lw::SLWManualMPPresetParam& defaults, lw::SLWManualMPPreset* preset);

bool ApplyCalibRequestOptions(const SLWCalibRequestOptions& block, uint32_t mask,
                              lw::SLWMethDesc* method);

class CLWSA_MultiCalib : public CLWCameraSessionAgent {
 public:
  static constexpr int32_t kAgentType = 23;
  static constexpr int32_t kLastWorkflowStep = 28;
  // Camera ids from here on name no device.
  static constexpr int32_t kFirstInvalidCamera = 0x7FFFFFF0;
  static constexpr int32_t kNoCamera = 0x7FFFFFFD;
  static constexpr int32_t kFirstDummyDisplay = 0x7FFFFF00;
  // Origins of the request.
  static constexpr int32_t kOriginFrontend = 1;
  static constexpr int32_t kOriginTask = 3;
  static constexpr int32_t kOriginRemote = 2;
  // Mode bits beyond the frame's.
  static constexpr int32_t kModeAllBeforePreview = 0x8;
  static constexpr int32_t kModeSkipPreview = 0x10;

  SLWCalibRequestOptions options;
  std::vector<int32_t> vPreselected;
  int32_t tOrigin = 0;
  int32_t bHideFrontend = 0;
  int32_t bFrontendHidden = 0;
  int32_t bFrontendOnCalibrated = 0;
  std::vector<SLWCalibTargetNode> vTargets;
  std::vector<SLWDisplayAgentEntry> vDisplays;
  std::vector<int32_t> vFrontendDisplays;
  int32_t iDisplay = 0;
  int32_t qDone = 0;
  int32_t compoundId = -1;
  int32_t iStoredSet = -1;
  lw::SLWFileNameSel fileInfo;
  char displaySetPrefix[260] = {};
  char lastSave[260] = {};
  SLWMultiCalibTaskAnswer answer;
  // The display data of the current display (its output rectangle).
  int32_t displayRect[4] = {};

  CLWSA_MultiCalib();
  ~CLWSA_MultiCalib() override;

  // Whether the entry's display output is still the registered agent with its data set; an
  // output that left is forgotten (its agent and data set null), never read again.
  bool KeepLiveDisplay(SLWDisplayAgentEntry* entry);
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int OnActivate(int* error) override;
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // A run the front end follows becomes interactive (its mode block republished).
  void MakeInteractive();
  bool AllDisplaysDone() const { return qDone >= static_cast<int32_t>(vTargets.size()); }
  SLWCalibTargetNode* CurrentTarget();
  SLWDisplayAgentEntry* EntryOf(int32_t displayId);
  int32_t CurrentDisplaySetId();

  // --- preparation and devices (multi_calib_devices.cpp) -------------------------------------
  int PrepareSession(int* error);
  // The display and camera lists in the own data set, held exclusively by the caller. 1, or -1
  // with 18, 75 or 43.
  int BuildDeviceLists(int* error, bool preparation);
  // The displays the lists offer selected: those the task names (or its compound's), else the
  // preselected ids, the continued compound's displays, the first display off the front end's
  // monitor, or the first one. 1, or -1 with 7 (a task entry matching nothing).
  int PreselectDisplays(const SLWDeviceInfoArray& displays, std::vector<int32_t>* chosen,
                        std::vector<SLWDisplayNameItem>* names, int* error);
  // The camera the lists offer first: the continued compound's, one of class 3, one not on the
  // PCI bus, the first usable one (null: none).
  const lw::SLWDeviceInfo* PreselectedCamera(const SLWDeviceInfoArray& inputs);
  // The displays of stored single-display records that name no device (adjusted by hand),
  // appended to the display list, selected when chosen. 1, or -1 with 18 or 43.
  int AddStoredDummyDisplays(const std::vector<int32_t>& chosen, int32_t first,
                             lw::SLWSessionDeviceArray* displayList, int* error);
  // Step 2: the selection into the displays to calibrate. 1 or -1 with 5, 7, 18, 19, 43, 48 or
  // 74.
  int ApplyDeviceSelection(int* error);
  // With the reuse option: the stored compound of exactly the displays to calibrate becomes the
  // previous calibration (when its method class is the session's), its position the stored
  // set's; without one the previous calibration is dropped. 1, or -1 when a found compound could
  // not be taken over.
  int MatchExistingSet();
  // The stencil form: camera geometry measured over the external grid with the geometry's
  // validity hypothesis (the set-up lays out five projector-map planes then).
  bool StencilForm() const;
  // In the stencil form a complete validity plane of the measurement becomes the display-side
  // map's second plane. 1 added, 0 none (or not complete: the map stays as it is), -1 no memory.
  int AddValidityPlane(lw::SLWImage* displaySide);
  // The continued compound's camera image, when the run measures with its camera, as the camera
  // still image (slot 6, one float channel). 1, or -1 with 19 or 74.
  int KeepPreviousCameraImage(int* error);
  // The correction entries the pre-calibration step edits (channels 142 and 143): one per
  // display to calibrate, its mask from the display's stored record. 1, or -1 with 19, 43 or 74.
  int FillCorrectionEntries(int* error);
  // The names into the GUI service's standing interaction (member 2), which renames the
  // displays' resources. 1 sent, 0 no GUI service, -1.
  int SendDisplayNames(const std::vector<SLWDisplayNameItem>& names);
  // Set when the process-interface task named the adopted compound by its creation time.
  int32_t bTaskNamedCompound = 0;
  // Display loop: 1 created (or a dummy display), 0 borrowed, -1.
  int CreateDisplayAgent(int* error);
  // At IDLE's grant for a display: the session's output settings into it. 1 or 0.
  int ConfigureDisplayOutput();
  // Step 9: 1 set up, -1.
  int SetupDisplayStep(int* error);
  // The current display's mask image (slot 8, width x height) from its stencil entry when that
  // holds the display's mask, else slot 8 emptied; the own data set is held exclusively by the
  // caller. 1, or -1.
  int WriteDisplayMask(int32_t width, int32_t height);
  // Releases every display output, the camera view and the camera; true when all detached.
  bool ReleaseDeviceAgents() override;

  // --- feedback (multi_calib_outputs.cpp) -------------------------------------------------
  void PostStage(int32_t stage);
  void PostStageDone();
  int WriteSessionMode(bool takeLock);
  int ShowFrontend(bool show);
  // Black on one display (by its index in the display entries) or, with -1, on all. 1 when
  // every display was set.
  int ShowBlack(int32_t entry);
  // The progress picture with the text on one display (by its index in the displays to
  // calibrate) or, with -1, on all, each with steps steps to go (progressStates). 1 when every
  // display shows it.
  int ShowProgressPicture(int32_t index, int32_t steps, const char* text);
  lw::SLWArray<lw::SLWProgressState> progressStates;
  // The content information of every display output (asked of each synchronously) into infos,
  // emptied first. 1 collected, 0 none (no output yet), -1 an output did not answer.
  int CollectDisplayContentInfo(lw::SLWArray<SLWDisplayContentInfo>* infos);
  // The end notices of a handler result other than 1 (0 success).
  void ReportTaskResult(int result);
  bool IsFrontendDisplay(int32_t displayId) const;
  // Forgets what the current display's measurement left (to measure it again). 1, 0 when no
  // display is current.
  int ResetCurrentDisplayNode();
  // The error dialog of category c: 1 shown (the session waits), -1.
  int ReportError(int32_t category);
  // The front end's answer on the session interaction (link: the standard relay's, held for
  // reading; given back here): 0 when the interaction was closed (the session ends), 1 after
  // taking over the mode bits the front end chose in member 2, -1 when the own data set could
  // not be written.
  int ReadInteractionChanges(CLWInterOb* link);

  // --- results (multi_calib_results.cpp) -------------------------------------------------
  // The stored compound the run continues from (adopted by SelectStoredCompound).
  SLWContinuation previousCalibration;
  // The current display's measured maps and brightness kept in its node for the compound. 1, or
  // -1 with 18 or 21 (no measured map).
  int KeepMeasuredResult(SLWCalibTargetNode* node, int* error);
  // Step 16: the current display's record into MANAGE_ABSRESOURCE. 0 stored (the session waits
  // for the store to take it up), -1 failed.
  int AssembleDisplayResult(int* error);
  // The camera frame the concordance left (lit displays), as an 8-bit colour image, when it has
  // the given size. 1 made; 0 none.
  int KeepCameraView(int32_t width, int32_t height, lw::SLWImage* view);
  // The mask of the display's stored record into kept, when it holds mask data.
  void KeepDisplayMask(int32_t displayId, lw::SLWMask* kept);
  // The display's new stored record (at index) takes the threshold's pattern values, the
  // camera's capture record, the kept mask and its reduced camera image. 1, or -1 with 21 or
  // 43.
  int CompleteStoredRecord(int32_t index, int* error) override;
  // The mask of the display's earlier record while its new one is stored.
  lw::SLWMask keptMask;
  // The prefix of the per-display cache files ("<temp folder>DC_<ticks>_"), made on first use;
  // empty when there is no temporary folder.
  const char* CachePrefix();
  char cachePrefix[260] = {};
  // Step 19: the compound of the displays done post-processed and stored. 0 stored (the session
  // waits), 1 nothing to store, -1 failed.
  int PostProcess(int* error);
  // Step 19 in pose mode, under the store's exclusive hold after the compound was written: each
  // display's pose, intrinsics and displacement image (the request holds the camera's pose). 1,
  // or -1 with the pass's error.
  int RunCompoundPosePass(SLWPosePassRequest* request, int* error);
  // The finish: the results copied into the other stored sets of the same displays. 1 ran, 0.
  int CloneResultsIntoSets(int32_t compound);
  // Steps 23..27: the manual compound (method kind 5) and blending only (kind 6); the step
  // machine's answer for that step.
  int ManualAndBlendingStep(int32_t workflowStep, int* error);
  // --- the manual method (multi_calib_manual.cpp) ---------------------------------------------
  // Steps 23..25: the preset, the compound built from it, its adjustment; the step machine's
  // answer for that step.
  int ManualMethodStep(int32_t workflowStep, int* error);
  // The preset (interactive only, else 1) and the adjustment of the session's compound: 0
  // started, -1 failed.
  int StartManualPresetStep(int* error);
  int StartManualAdjustStep(int* error);
  // The compound of regular grids over the displays arranged by the preset, stored with one
  // record per display: 1 written (the store's index follows its notice) or a stored compound
  // kept (iStoredSet known), 0 the store refused the compound, -1 failed.
  int BuildManualCompound(int* error);
  // The stored compound the adjustment takes as it is: the continued compound's number and
  // position become the session's. 1.
  int KeepStoredCompound();
  // The manual preset of the own data set (channel 160). 1 or -1.
  int ReadManualPreset(lw::SLWManualMPPreset* preset);
  // The preparation: the stored compound to continue from. 1 adopted (its method replaces the
  // session's), 0 none.
  int SelectStoredCompound();
  // What a process-interface task asks to continue: its block's creation time and the displays
  // its entries name.
  void FillTaskRequest(SLWContinueRequest* request);

  // --- files (multi_calib_outputs.cpp) -----------------------------------------------------
  int RequestDisplaySetSave();
  int RequestSessionSetSave();
  int RequestWarpBlendExport();
  // The session's set (folder and file name) loaded into MANAGE_ABSRESOURCE, answered by
  // AM_SET_LOADED: 0 asked, 1 no set file name, -1 refused.
  int RequestSetLoad();

  // --- camera-space conversion (multi_calib_conversion.cpp) -------------------------------
  // The conversion the run's display maps go through: with conversion kind 1 the map being
  // built for a changed camera, otherwise the conversion stored for this camera and capture
  // size (cleared when there is none).
  lw::SLWCameraSpaceConversion cameraSpace;
  // With conversion kind 1: per display measured with the current camera, its earlier map.
  std::vector<SLWReferenceTarget> vReferenceMaps;
  // Set while step 9 runs again after the set it asked for was loaded.
  int32_t bSetLoadAnswered = 0;
  // Step 9 for the first display of the run (camera image of cameraImage's size): the
  // conversion found. 1 (also when none applies), 0 waiting for the set to be loaded, -1 with 19
  // (the store), 21 (no earlier map of the current display, also after the load) or 43.
  int FindCameraSpaceConversion(const lw::SLWImageDesc& cameraImage, int* error);
  // The conversion record holds the map being built for a changed camera (kind 1): the maps
  // stay in the camera's space and each display adds its earlier map to the conversion.
  bool StoredConversion() const;
  // The conversion record holds a usable map of another kind: the maps are converted into its
  // destination space.
  bool ComputedConversion() const;
  // The previous compound's result is merged (fExtCalib 0x100000 with an adopted compound whose
  // content-space conversion has a size).
  bool MergesPreviousResult() const;
  // The display output the render requests go to: the first display entry with an agent.
  CLWAgent* FirstDisplayAgent() const;
  // The measured result of the node through the run's conversion and merge: its earlier map
  // added to the conversion being built, or its maps converted; then the previous compound's
  // result merged (on failure its maps are read again as measured). 1, or -1 with 21 (no
  // earlier map of the display, a failed conversion) or 43.
  int ConvertDisplayResult(SLWCalibTargetNode* node, int* error);
  // The space the current display's result is in after ConvertDisplayResult: as measured, the
  // computed conversion's destination, or the previous compound's content space (merged).
  enum class ResultSpace { kMeasured, kConverted, kMerged };
  ResultSpace tResultSpace = ResultSpace::kMeasured;
  // The record the store is given takes the converted result's maps: the display-side map (and
  // its validity plane), and the camera side in the destination's size with its overlap
  // picture. Nothing for a result as measured. 1, or -1 with 43.
  int TakeRecordMaps(lw::SLWCalibData* record, int* error) override;
  // A converted result's dot grid is the mask-side map kept (and converted) with it; a merged
  // one has none. As measured, the geometry's.
  int ReadExternalGrid(lw::SLWImageDesc* desc, lw::SLWImageBuffer** grid) override;
  // The post-process's end of a stored conversion: the map finished, saved and registered
  // with the camera. 1 done or nothing to do, 0 failed.
  int FinishStoredConversion();
  // The compound's camera view over the converted (or merged) maps: per camera pixel the
  // share of displays that reach it. 1 made, 0 not asked or not made.
  int ConvertedCameraView(lw::SLWImage* view);

  // --- the forms of a display's result (multi_calib_forms.cpp) -----------------------------
  // The scaled form: camera geometry over the dot grid (fExtCalib 0x4 or 0x8000), whose
  // homography comes from the grid and whose mask-side map goes with the result.
  bool ScaledForm() const;
  // The smoothing form: camera geometry with the extra hypothesis, not scaled, and fExtCalib
  // 0x4000: the displacement field is smoothed over the pattern's line width.
  bool SmoothingForm() const;
  bool ExternalGridForm() const override { return ScaledForm(); }
  bool HomographyFromMapWithoutGrid() const override { return true; }
  int RefineDisplacementField(lw::SLWImage* work) override;
  // The scaled map (with a scaled measurement) and the mask-side map (in the scaled form) into
  // the display's result, the session's data set held; a map the geometry did not leave whole
  // is not kept. 1.
  int KeepScaledFormMaps(lw::SLWDisplayCalibTemp* result);
  // Set by the display set-up when the display is measured in the scaled image.
  int32_t bScaledMeasurement = 0;

 protected:
  CLWDataSet* MakeOwnDataSet() override;
  int RunStepAction(int32_t workflowStep, int* error) override;
  int32_t LastStep() const override { return kLastWorkflowStep; }
  int OnActionFailed(int32_t workflowStep, int* error) override;
  int32_t BackStep(int32_t) const override { return -1; }
  int OnStepAgentFailed(int32_t exitCode, int* error) override;
  int OnDeviceGranted(int* error) override;
  int RebuildDeviceLists(int* error) override;
  bool IsDeviceAgent(const CLWAgent* agent) const override;
  bool StepNeedsDevices(int32_t workflowStep) const override { return workflowStep > 1; }
  // A run without the user keeps a measured grid of more than 3 points; an interactive one
  // starts from a regular grid.
  bool KeepsMeasuredWarpGrid(const lw::SLWWarpGrid& grid) const override {
    return !Interactive() && grid.points.count > 3;
  }

 private:
  int Handle(int* error, int32_t* result, int32_t newCycle, int32_t code, intptr_t parameter);
  int RunAction(int32_t workflowStep, int* error);
  int OnCalibSetsChanged(int* error);
  int OnSetSaved(intptr_t parameter, int* error);
  int ReportStepException();
  int Finish(int* error);
  // The step after a display is through (steps 18 and 21).
  int32_t NextDisplayStep();
  void SetTaskStep(int32_t step, int32_t value);
  // --- launchers (multi_calib_session.cpp) -------------------------------------------------
  int StartDevSelStep(int* error);
  int StartDevConcStep(int* error);
  int StartPreCalibStep(int* error);
  int StartBrightnessStep(int* error);
  int StartBrightnessAdjustStep(int* error);
  int StartThresholdStep(int* error);
  int StartBubbleInspectStep(int* error);
  int StartGeometryStep(int* error);
  int StartColorStep(int* error);
  int StartCorrectionStep(int* error);
  // Starts a measuring step on the current display (the camera ticked with its output).
  int StartMeasuring(const std::function<int(CLWAgent**, int*)>& create, int* error);
  void ResetRunState();
  CLWAgent* brightnessAgent = nullptr;
  // Set once the compound is post-processed: the preview and the finish are the compound's.
  int32_t bCompoundStage = 0;
};

// Registers CLWSA_MultiCalib with the agent factory. 1 when registered.
int RegisterMultiCalibClass();

}  // namespace LWRunTimeEnvironement
