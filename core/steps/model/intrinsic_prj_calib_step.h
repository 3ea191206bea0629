#pragma once
// CLWPA_IntrinsicPrjCalib, the projector intrinsic calibration of the 3D-model calibration: the
// projector shows chessboards of three sizes, a camera whose pose is known (measured from
// markers) photographs each one, and every inner corner the camera finds becomes a pair of a
// projector pixel and the screen point (on the plane z = 0 of the pose's frame) where the
// camera's ray through it meets the screen. On the user's command the vision library's camera
// calibration runs on all pairs as if the projector were a camera; the result is stored for the
// projector's display in the core's output-device list and the devices file is rewritten.
//
// The user drives the step from one dialog: capture (the three boards, one cycle per camera
// frame, the frames of a view averaged), compute, and Next. Views whose board is not found are
// skipped; a second capture appends further views.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/intrinsic_calib_record.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// Finds the board of cols x rows inner corners in an 8-bit grey image and refines the corners
// to sub-pixel positions, in the vision library's order (row by row). corners holds four values
// for every corner detected: their x, y pairs, then zeros (the form the calibration record's view
// store takes). 1 found with every corner, 0 otherwise.
int FindBoardCorners(const lw::SLWImage& grey, int32_t cols, int32_t rows,
                     lw::SLWArray<float>* corners);
// The grey image in colour with the detected corners drawn (as a complete board or not) into a
// picture file at path. 1; 0 when it cannot be written.
int SaveBoardPicture(const lw::SLWImage& grey, int32_t cols, int32_t rows,
                     const lw::SLWArray<float>& corners, bool complete, const char* path);

class CLWPA_IntrinsicPrjCalib : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 51;
  static constexpr int32_t kInteraction = 25;
  // Workflow steps.
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kWaiting = 1;
  static constexpr int32_t kShow = 2;
  static constexpr int32_t kCapture = 3;
  static constexpr int32_t kNextPattern = 4;
  static constexpr int32_t kCompute = 5;
  // The user's commands (member 0).
  static constexpr int32_t kCommandCapture = 1;
  static constexpr int32_t kCommandCompute = 2;

  CLWDataSet* pOwnSet = nullptr;
  CLWInterOb* pOwnLink = nullptr;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;
  CLWDataSet* pDisplaySet = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  int32_t idCameraEntry = -1;
  int32_t idProjectorEntry = -1;
  char displayName[72] = {};
  lw::SLWIntrinsicCalibRecord record;
  lw::SLWImageDesc cameraDesc;
  lw::SLWImage frames;    // 8-bit grey, one plane per frame of a view
  lw::SLWImage combined;  // float grey mean of the planes
  lw::SLWUMA_GUICtrlData command;
  lw::SLWUMA_GUICtrlData status;
  int32_t stateWord = 0;
  int32_t qStaleFrames = 0;
  SLWShownPicture shownBoard;  // the board last shown, which the frames must follow

  CLWPA_IntrinsicPrjCalib();
  ~CLWPA_IntrinsicPrjCalib() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnAnswer(int32_t notify, int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int RestoreSettings(bool inCycle) override;
  void ReleaseRun() override;

 private:
  int StartStep(int* error);
  int ReadEntries(int32_t* width, int32_t* height, lw::SLWPoseRecord* pose, float* brightness,
                  int* error);
  // Shows the current pattern and waits for its frames; a pattern that cannot be shown moves on
  // to the next one. 1, or the end of the captures (back to waiting).
  int ShowPattern();
  int CaptureView();
  int NextPattern();
  int Compute(int* error);
  // The status block of the record with that state into channel 194 (and the state word into
  // 193 when it changed). 1; 0 when the own data set could not be taken.
  int WriteStatus(int32_t state);
  void EndCaptures();
  // With saving permitted and a temp folder, the view's picture as "Chessboard_<tick>.bmp" there.
  void SaveDebugPicture(int32_t cols, int32_t rows, const lw::SLWArray<float>& corners, bool found);
};

}  // namespace LWRunTimeEnvironement
