#pragma once
// The single calibration: one display of this PC measured with one camera. The session binds its
// data sets, lets the user choose the devices, gets the display output and the camera, checks
// that they see each other, adjusts brightness and threshold, measures geometry and colour,
// stores the result as a calibration compound and shows it through a correction agent.
//
// Workflow steps 0..15 (see RunStepAction); the device handling lives in
// single_calib_devices.cpp, the stored result and the preview in single_calib_result.cpp.
#include <cstdint>
#include <vector>

#include "core/agents/data_sets/resource_data_sets.h"
#include "core/agents/dx_display_param.h"
#include "core/agents/interface_agent_params.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/capture_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/frame/camera_session.h"

namespace lw {
struct SLWCalibData;
}

namespace LWRunTimeEnvironement {

class CLWSA_SingleCalib : public CLWCameraSessionAgent {
 public:
  static constexpr int32_t kAgentType = 22;
  static constexpr int32_t kLastWorkflowStep = 15;
  // The camera device id stored when the selected camera is no longer listed.
  static constexpr int32_t kMissingCameraId = 0x7FFFFFFE;

  SLWInitialView outputPlacement;
  lw::SLWSessionEntryArray vSelection;
  int32_t displayRect[4] = {};
  CLWAgent* agentDisplay = nullptr;
  int32_t idDisplaySet = -1;
  int32_t compoundNumber = -1;
  // Map preparations since the last device selection (step 7 counts them).
  int32_t mapPreparations = 0;
  int32_t colourRuns = 0;
  // Failed device steps of a run without the user's choices (see OnActionFailed).
  int32_t deviceStepFailures = 0;
  // The brightness agent step 8 made but did not start (no search needed), for step 9.
  CLWAgent* idleBrightnessAgent = nullptr;
  // Set when step 6 failed in the capture start rather than in the concordance step.
  int32_t bCaptureFailed = 0;

  CLWSA_SingleCalib();
  ~CLWSA_SingleCalib() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnHalt(uint32_t timeout) override;
  int OnRelease() override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

  // --- devices (single_calib_devices.cpp) ------------------------------------------------------
  // Builds the display and camera lists in the own data set, which the caller holds
  // exclusively. 1, or -1 with 18 (resources missing or not lockable), 75 (a channel cannot be
  // read) or 43 (no memory).
  int BuildDeviceLists(int* error, bool initial);
  // The monitors the process-interface task lists for this core: the display entries of its
  // member of control type 49 whose core name is this core's (every entry when this core has
  // no name). None when the task has no such member.
  std::vector<uint32_t> TaskMonitors();
  // Channel 20 from the displays and cameras the lists mark selected (the own data set held
  // exclusively). 1 or -1.
  int SelectionFromLists(int* error);
  // The device selection of this run into vSelection. 1, or -1 when it is empty.
  int TakeSelection(int* error);
  // Step 2: 1 created, 0 borrowed (device request sent), -1.
  int CreateDisplayOutput(int* error);
  // At IDLE's grant at step 2: the session's parameters into the borrowed output. 1 or 0.
  int ConfigureGrantedDisplay();
  // Step 6: capture on, the camera stepped and the display's rectangle asked. 1 or -1.
  int StartCapture(int* error);

  // --- result (single_calib_result.cpp) --------------------------------------------------------
  // Step 13: the measured maps as one calibration record in MANAGE_ABSRESOURCE. 1 or -1.
  int StoreResult(int* error);
  // Step 14: the correction preview. 0 started (waiting for its end), 1 not wanted, -1.
  int StartPreview(int* error);

 protected:
  // A session that calibrates with the single calibration's devices under its own identity.
  explicit CLWSA_SingleCalib(const SLWSessionIdentity& sessionIdentity);
  // Workflow step 0: counters, the records of the run, the device lists and the standard
  // interaction. 1 or -1.
  int Initialise(int* error);
  bool Interactive() const { return (fRunFlags & (kRunInteractive | kRunManualFine)) != 0; }

  CLWDataSet* MakeOwnDataSet() override;
  int RunStepAction(int32_t workflowStep, int* error) override;
  int32_t LastStep() const override { return kLastWorkflowStep; }
  int OnActionFailed(int32_t workflowStep, int* error) override;
  int32_t BackStep(int32_t workflowStep) const override;
  int OnStepAgentFailed(int32_t exitCode, int* error) override;
  int OnDeviceGranted(int* error) override;
  int RebuildDeviceLists(int* error) override;
  bool IsDeviceAgent(const CLWAgent* agent) const override;
  bool ReleaseDeviceAgents() override;

 private:
  int SelectDevices(int* error);
  int RunPreCalibration(int* error);
  int StartConcordance(int* error);
  int PrepareMaps(int* error);
  int StartAutoBrightness(int* error);
  int StartManualBrightness(int* error);
  int StartThreshold(int* error);
  int StartGeometry(int* error);
  int StartColour(int* error);
  // The session message with that code: 1 shown, -1 when it cannot be.
  int Show(int32_t messageCode);
  // Goes to workflow step and runs the machine from there.
  int RunFrom(int32_t workflowStep, int* error);
  bool PreCalibrationPresent();
  int32_t StepGuiSetId() const;
  void FreeRunBuffers();
  // Releases the camera, display and camera-view agents of this run.
  void DropDeviceAgents();
  int BuildCalibRecord(lw::SLWCalibData* record, int* error);
};

// Registers the calibration session classes with the agent factory. 1 when all are registered.
int RegisterSessionClasses();

}  // namespace LWRunTimeEnvironement
