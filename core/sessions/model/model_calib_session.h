#pragma once
// The 3D-model calibration: cameras and projectors calibrated against the core's 3D markers,
// whose positions the marker definitions give. In its camera modes (0 a run of the markers, 1
// all of them) the session measures every selected camera against the markers (each camera's
// marker file from an earlier measurement seeds its observations) and stores each camera's pose
// in the core's device store and the devices file. In its projector mode (2) one camera is
// started and the intrinsic projector calibration runs on each selected display.
//
// Workflow steps 0..16: 0 prepare, 1 device selection, 2 take the selection and the marker files,
// 3 display output (mode 0), 4 camera, 5 capture on, 6 device concordance over the camera, 7
// marker measurement, 8 finish the camera (loop to 4), 9 store the results; the display loop of
// mode 2: 10 display output, 11 device concordance over the displays (first display), 12 prepare
// the display's measurement, 13/14 brightness, 15 projector intrinsics, 16 next display.
#include <cstdint>
#include <string>
#include <vector>

#include "core/imaging/records/measure_list.h"
#include "core/imaging/records/transfer_records.h"
#include "core/runtime/capture/capture_device_info.h"
#include "core/runtime/records/gui_converters.h"
#include "core/sessions/frame/camera_session.h"
#include "core/sessions/multi/multi_calib_session.h"

namespace LWRunTimeEnvironement {

// A camera the user selected: its device id and the name its store record and marker file use.
struct SLWModelCalibCamera {
  int32_t id = -1;
  char name[72] = {};
};

class CLWSA_3DModelCalib : public CLWCameraSessionAgent {
 public:
  static constexpr int32_t kAgentType = 24;
  static constexpr int32_t kLastWorkflowStep = 16;
  // The calibration modes of channel 96.
  static constexpr int32_t kModeMarkerRun = 0;
  static constexpr int32_t kModeAllMarkers = 1;
  static constexpr int32_t kModeProjectors = 2;

  int32_t tOrigin = 0;
  // Channel 96: calibration mode, first marker id, number of markers.
  lw::SLW3DCalibSetup selection{0, 1, 4};
  std::vector<SLWModelCalibCamera> vCameras;
  std::vector<lw::SLWDeviceInfo> vSelectedDisplays;
  std::vector<SLWDisplayAgentEntry> vDisplays;
  std::vector<int32_t> vFrontendDisplays;
  // The loop index of the camera loop and of the display loop, and the displays done.
  int32_t iLoop = 0;
  int32_t qDisplaysDone = 0;
  // The capture table of the last camera done and its loop index (-1 none).
  lw::SLWCaptureDeviceInfo lastCapture;
  int32_t iLastCamera = -1;
  // Where the cameras' marker files are read (empty: the core's data folder).
  std::string markerFolder;

  CLWSA_3DModelCalib();
  ~CLWSA_3DModelCalib() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnRelease() override;
  int OnDeactivate(int* error) override;
  int HandleMessage(int* error, int32_t* result, int32_t newCycle, int32_t code,
                    intptr_t parameter) override;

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
  bool ReleaseDeviceAgents() override;

 private:
  int Handle(int* error, int32_t* result, int32_t newCycle, int32_t code, intptr_t parameter);
  // The error dialog with code c: 1 shown (the session waits), -1 (the session ends).
  int ReportError(int32_t code);
  // --- preparation and selection (model_calib_devices.cpp) --------------------------------
  int PrepareSession(int* error);
  int StartDevSelStep(int* error);
  int ApplyDeviceSelection(int* error);
  int ReadSelection(int* error);
  int TakeCameraRecords(lw::SLW3DMeasureList* store, int* error);
  std::string MarkerFolder();
  // --- device agents ---------------------------------------------------------------------
  int CreateDisplayAgent(int32_t workflowStep, int* error);
  int ApplyDisplayOutputParams();
  int CreateCameraAgent(int* error);
  int FinishCamera(int* error);
  // Detaches the display outputs (and with all the camera too). True when every detach worked.
  bool ReleaseAgents(bool all);
  // Stops the camera's capture while it is still a peer, detaches and forgets it.
  bool ReleaseCamera();
  // --- launchers and results (model_calib_steps.cpp) --------------------------------------
  int StartDevConcStep(bool overDisplays, int* error);
  int StartMeasureStep(int* error);
  int StoreResults(int* error);
  int PrepareDisplayMeasurement(int* error);
  // The pose a marker run stored for the camera at this image size into its record, when the
  // record holds none (the projector intrinsics lay the camera's view of their boards on the
  // reference plane through it).
  void TakeStoredCameraPose(const lw::SLWImageDesc& image, lw::SLW3DMeasureRecord* record) const;
  int StartBrightnessStep(bool second, int* error);
  int StartIntrinsicCalibStep(int* error);
  int NextDisplay(int* error);
  // The selected display of the display loop and its output entry (null when none).
  const lw::SLWDeviceInfo* LoopDisplay() const;
  const SLWDisplayAgentEntry* NewestDisplay() const;
};

// Registers CLWSA_3DModelCalib with the agent factory. 1 when registered.
int Register3DModelCalibClass();

}  // namespace LWRunTimeEnvironement
