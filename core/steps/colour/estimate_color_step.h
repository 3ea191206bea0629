#pragma once
// CLWPA_EstimateColor, the colour step: measures how the projected light of one display reaches
// the camera, in colour and brightness, and turns it into colour data per display pixel. It
// shows uniform grey levels on the display output, averages the camera frames of each, and
// maps the results from camera space into display space through the correspondences the
// geometry step stored in the session's camera map and projector map.
//
// The session's method description chooses how: the multi-level response model (a list of
// levels, color_response_model.h), the external map (full white only) or the two-level map
// (white, the projector level, black; color_maps.h). One cycle per camera frame captures; the
// computation runs in the cycle after the last capture and writes the session's maps.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/camera_settle.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/progress_images.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/steps/colour/color_maps.h"
#include "core/steps/colour/color_response_model.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

class CLWPA_EstimateColor : public CLWStepAgent, private lw::SLWColorMapHost {
 public:
  static constexpr int32_t kAgentType = 35;
  static constexpr int32_t kInteractionMeasure = 10;
  // Workflow steps.
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kWhite = 1;
  static constexpr int32_t kLevelB = 2;
  static constexpr int32_t kBlack = 3;
  static constexpr int32_t kTwoLevelMap = 4;
  static constexpr int32_t kLevels = 5;
  static constexpr int32_t kModel = 6;
  static constexpr int32_t kExternalWhite = 7;
  static constexpr int32_t kExternalMap = 8;

  enum class Method { kTwoLevel, kMultiLevel, kExternal };
  // The method of a method description.
  static Method MethodOf(const lw::SLWMethDesc& desc);

  lw::SLWMethDesc methDesc;
  Method method = Method::kTwoLevel;
  float levelB = 1.0f;  // the projector level of the brightness step
  lw::SLWCameraSettleParam settleParam;
  lw::SLWCameraSettle settle;
  int32_t bSettling = 0;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;
  CLWDataSet* pDisplaySet = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  lw::SLWImageDesc cameraDesc;        // the camera's frames
  lw::SLWImageDesc cameraMapDesc;     // the session's camera map (camera space)
  lw::SLWImageDesc projectorMapDesc;  // the session's projector map (display space)
  lw::SLWImageDesc displayDesc;       // the grey images shown
  SLWShownPicture shownLevel;         // the level last shown, which the frames must follow
  lw::SLWImage capture;               // float colour, one plane per frame of a level
  lw::SLWImage combined;              // their mean (and deviation)
  lw::SLWImage samples;               // camera-space planes of the method
  lw::SLWImage displayMap;            // display-space planes of the method
  lw::SLWImage areaMask;              // float grey display-area mask, when the session has one
  // Multi-level: the mean and deviation of every level captured, brightest first.
  std::vector<std::unique_ptr<lw::SLWImage>> levelMeans;
  std::vector<std::unique_ptr<lw::SLWImage>> levelDeviations;
  lw::SLWArray<float> levels;
  int32_t bIndex = 0;
  int32_t levelCounter = 0;
  lw::SLWColorResponseModel model;
  lw::SLWProgressState progress;  // the progress picture of the two-level filling

  CLWPA_EstimateColor();
  ~CLWPA_EstimateColor() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int RestoreSettings(bool inCycle) override;
  void ReleaseRun() override;

 private:
  int StartStep(int* error);
  int ReadSession(int* error);
  int PrepareDisplay(int* error);
  int MakeImages(int* error);
  int CopySessionPlanes(int* error);
  int OpenMeasureDialog(int* error);
  int BeginMeasuring(int* error);
  // One camera frame into the capture's current plane, a frame made once the output presented
  // the level (an earlier one is given back): 1 all planes taken, 0 more wanted, -1 failed
  // (error set).
  int TakeFrame(bool lastCapture, int* error);
  int Capture(int* error);
  int CaptureLevel(int* error);
  // The computations: 0 done, -1 failed.
  int TwoLevelMap(int* error);
  int MultiLevelModel(int* error);
  int ExternalMap(int* error);
  void ShowComputing();
  int ShowLevel(float level);
  int WritePlanes(int32_t slot, const int32_t* slotPlanes, const lw::SLWImageBuffer* const* planes,
                  int32_t count);

  // SLWColorMapHost: the progress picture on the display and its output's plane completion.
  bool StartProgress(const char* text, int32_t total) override;
  void AdvanceProgress(int32_t ticks) override;
  int CompletePlane(lw::SLWImage* image, int32_t plane) override;
};

}  // namespace LWRunTimeEnvironement
