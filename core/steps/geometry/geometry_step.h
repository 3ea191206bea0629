#pragma once
// CLWPA_EstimateGeom, the geometry step: measures where one display's pixels land in the camera
// image. It projects patterns through the display output, waits for each new camera frame and
// accumulates what the camera saw. Two methods, chosen by the session's method description:
//   1 line sweep: coarse strips and a fine line across X, then across Y; every camera pixel
//     gets a projector coordinate;
//   2 dots and strips: coarse strips across X and Y, a dot pattern whose blobs are validated as
//     a grid, optionally fine line sweeps, and the maps and warp grids computed from them.
// The step holds the measurement (SLWGeomMeasure) and answers the dot method's requests for its
// links (IGeomStepServices).
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/geometry/geometry_measure.h"

namespace LWRunTimeEnvironement {

class CLWPA_EstimateGeom : public CLWStepAgent, public lw::IGeomStepServices {
 public:
  static constexpr int32_t kAgentType = 34;
  static constexpr int32_t kInteractionGeometry = 10;
  // Workflow steps.
  static constexpr int32_t kPrepare = 0;
  static constexpr int32_t kLineCoarseX = 1;
  static constexpr int32_t kLineFineX = 2;
  static constexpr int32_t kLineCoarseY = 3;
  static constexpr int32_t kLineFineY = 4;
  static constexpr int32_t kLineResult = 5;
  static constexpr int32_t kDotCoarseX = 6;
  static constexpr int32_t kDotCoarseY = 7;
  static constexpr int32_t kDotPattern = 8;
  static constexpr int32_t kDotValidate = 9;
  static constexpr int32_t kDotFineX = 10;
  static constexpr int32_t kDotFineY = 11;
  static constexpr int32_t kDotCompute = 12;

  lw::SLWGeomMeasure measure;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;  // trigger link: each new frame wakes a cycle
  CLWDataSet* pDisplaySet = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  lw::SLWImageDesc cameraDesc;
  lw::SLWImageDesc patternDesc;
  int32_t bPrepared = 0;
  // Frames to drop before the next capture: a pattern shown outside a cycle may meet a frame
  // that the camera took before it.
  int32_t qStaleFrames = 0;
  // The pattern last shown, which the frames captured must follow: a frame exposed before the
  // output presented it is given back.
  SLWShownPicture shownPattern;

  CLWPA_EstimateGeom();
  ~CLWPA_EstimateGeom() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

  // --- IGeomStepServices ---------------------------------------------------------------------
  int ShowPatternImage() override;
  int ShowGrey(int32_t level) override;
  int ShowProgressPicture() override;
  int CaptureFrame(lw::GeomCapture kind, int* error) override;
  int ArmCameraSettle() override;
  void StopCamera() override;
  int RenderCalibMap(lw::SLWMapRenderRequest* request) override;
  int RaiseProgress(int32_t n) override;
  int WriteEndStatus() override;
  CLWInterOb* SessionLink() override { return pSessionLink; }
  void AdvanceWorkflowStep() override { NextStep(); }
  uint32_t LockTimeout() override { return timeout; }

 protected:
  int OnCycle(int* error) override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int RestoreSettings(bool inCycle) override;
  int OnStepDeactivate(int* error) override;
  void ReleaseRun() override;

 private:
  int Dispatch(int* error);
  int RunWorkflowStep(int32_t step, int* error);
  int Prepare(int* error);
  int ReadOutputRect(int* error);
  int PrepareImages(int* error);
  int ReadSession(int* error);
  int OpenGeometryInteraction(int* error);
  // Shows what fill writes into the display's content record, under the display data set's
  // exclusive hold. 1, 0 when the record is missing or fill failed.
  template <typename Fill>
  int ShowOnDisplay(Fill fill);

  bool inCycle_ = false;
};

}  // namespace LWRunTimeEnvironement
