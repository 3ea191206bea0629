#pragma once
// CLWPA_3DModelMeasure, the measurement of one camera entry of the 3D-model calibration: the
// camera looks at physical markers whose 3D positions the marker definitions give. Over the
// camera view (a display output) the step shows one cross-shaped handle per marker; the user
// drags or nudges each handle onto its marker as the image shows it (mouse and keys, with zoom
// and pan), then asks for the pose: the camera's pose from the handles and the markers' 3D
// positions, with a text report. Next stores the pose, the marker layout and the camera name in
// the session's entry.
//
// The step owns a data set through which the front end sees the entry under measurement; the
// handles follow the view's input data set ("%s_UCI"), which the view names on activation.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/imaging/geometry/screen_handles.h"
#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/runtime/display/view_params.h"
#include "core/runtime/records/gui_converters.h"
#include "core/runtime/records/pose_record.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/model/model_measure_input.h"

namespace LWRunTimeEnvironement {

class CLWPA_3DModelMeasure : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 49;
  static constexpr int32_t kInteraction = 24;
  // Workflow steps.
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kLive = 1;
  static constexpr int32_t kStill = 2;
  static constexpr int32_t kStore = 3;
  // The pose command (member 0's first word).
  static constexpr int32_t kCommandPose = 1;
  static constexpr int32_t kCommandSnapshot = 2;

  CLWDS_3DModelMeasure* pOwnSet = nullptr;
  CLWInterOb* pOwnLink = nullptr;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;
  CLWDataSet* pViewSet = nullptr;
  CLWInterOb* pViewLink = nullptr;
  CLWInterOb* pInputLink = nullptr;  // the view's user input, linked on activation
  int32_t idEntry = -1;
  lw::SLWImageDesc cameraDesc;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  lw::SLW3DCalibSetup setup;  // mode word, first marker id, marker count
  char entryName[72] = {};
  char cameraName[72] = {};
  lw::SLWIntrinsicParameter intrinsics{};
  lw::SLWPoseRecord pose{};
  lw::SLWWarpGrid grid;
  lw::SLWHandleSet handles{};
  lw::SLWDxRenderState viewParams{};
  SLWMarkerInput input;
  int32_t bHandlesShown = 0;
  int32_t bSnapshot = 0;  // a snapshot is taken with the next camera frame
  // The still image: the frames it combines (one plane each), their mean, the 8-bit result and
  // the session's camera mask (its second plane), when the session has one.
  lw::SLWImage frames;
  lw::SLWImage combined;
  lw::SLWImage still;
  lw::SLWImage cameraMask;
  int32_t bCameraMask = 0;

  CLWPA_3DModelMeasure();
  ~CLWPA_3DModelMeasure() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;
  int OnActivate(int* error) override;

 protected:
  int OnCycle(int* error) override;
  int OnAnswer(int32_t notify, int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int OnLinkChanged(CLWInterOb* link, int* error) override;
  bool Watches(const CLWInterOb* link) const override;
  int OnStepDeactivate(int* error) override;
  int RestoreSettings(bool inCycle) override;
  void ReleaseRun() override;

 private:
  int StartStep(int* error);
  int PrepareImages(int* error);
  void ReadCameraMask();
  int ReadEntry(int* error);
  // The media-control record the front end chooses the camera's lens from: the camera's name
  // and the input devices known with a lens of the camera's size.
  int FillMediaCtrl(int* error);
  // A camera's lens of the camera's size by its name into intrinsics and cameraName (both
  // cleared when none is known); whether one was found.
  bool TakeCameraLens(const char* name);
  // The entry's marker grid, or the markers from firstId laid out and copied into the entry.
  int TakeEntryGrid(int32_t firstId, int* error);
  // A camera frame in the live measurement: the snapshot when one was asked for, and the frame
  // shown in the view.
  int OnLiveFrame(int* error);
  int ShowFrame(const lw::SLWImageBuffer& frame, int* error);
  int SaveSnapshot(const lw::SLWImageBuffer& frame);
  int ApplyCameraCommand(const lw::SLWUMA_GUICtrlData& data);
  // The still image: frames into planes, combined once all are there; 1 go on, 0 stored.
  int ShowStill(int* error);
  int TakeStillFrame(int* error);
  int ShowHandles(int* error);
  // The handles' overlay (and, when the view changed, the view parameters) to the view.
  int PushOverlay(bool viewChanged);
  int ComputePose();
  int StorePose(int* error);
};

}  // namespace LWRunTimeEnvironement
