#pragma once
// CLWPA_AutoBright, the brightness step: chooses the projector level, the grey at which every
// projector is driven in the later measurements, so that the brightest camera pixel stays just
// below the wanted maximum camera brightness. On the way it records the camera's dark reference
// (the camera image with the projectors at black) and can compute vignette factors for the
// camera mask and a highlight compensation of the dark reference. Instead of the search the user
// may set the level by hand while watching the live camera image.
//
// The automatic search runs one cycle per camera frame (the camera link is a trigger link): each
// measurement averages the core's camera-images-per-sample frames, smooths, masks and takes the
// brightest pixel; the first one, at black, is the dark reference. The dialogs' answers come
// through cycles of the GUI link.
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/image.h"
#include "core/imaging/images/image_statistics.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/steps/frame/step_agent.h"
#include "core/steps/frame/step_states.h"

namespace LWRunTimeEnvironement {

// The roles of SLWAutoBrightParam's words in this step.
inline constexpr int kBrightHandFlag = 0;   // iReserved[0]: the user sets the level
inline constexpr int kBrightIntroFlag = 1;  // iReserved[1]: show the message dialog first
// fFullPrjBrightness is the projector level, fStartBrightness the dark peak and fSessionValue
// the step factor.

// Compensates highlights of the dark reference dark (8-bit grey, the size of bright): over the
// pixels brighter than the dark reference by more than activation, the mean excess e1; over
// those brighter by more than e1, the mean excess e2; the level h between them by factor (e1
// when no pixel passes e1, e2 at factor 1); wherever bright exceeds dark by more than h, dark
// becomes bright - h. 1 when a pixel changed, 0 when nothing did, -1 for images that do not fit.
int CompensateHighlights(const lw::SLWImage& bright, lw::SLWImage* dark, uint8_t activation,
                         float factor);

// Vignette factors into the float camera mask (the capture's size): inside the mask (value at
// least 0.99999988), with v the smoothed capture and b the dark image (8-bit grey, /255) and m
// the capture's maximum: h = min(1, (v - b) / (0.2 (m - b))), factor (m / v) h^2 within 1..5
// where v - b and m - b exceed 1e-7, else 1. 1 done, 0 a mask of another kind or size.
int ComputeVignetteFactors(const lw::SLWImage& smoothed, const lw::SLWImage& dark, float maximum,
                           lw::SLWImage* cameraMask);

// One measurement of the capture (8-bit grey, at least 2 planes, each a frame): the planes'
// mean into averaged (float) and back into plane 1, plane 1 smoothed by a 3 x 3 Gaussian into
// plane 0, cleared outside the mask (8-bit, the capture's size) when there is one, and plane 0's
// brightness statistics when asked for. 1, 0 failed.
int ProcessBrightnessCapture(lw::SLWImage* capture, lw::SLWImage* averaged,
                             const lw::SLWImage* mask, lw::SLWBrightnessStats* stats);

class CLWPA_AutoBright : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 32;
  static constexpr int32_t kInteractionHand = 17;
  // Workflow steps.
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kSearch = 1;
  static constexpr int32_t kIntro = 2;
  static constexpr int32_t kHand = 3;
  static constexpr int32_t kHighlight = 4;

  lw::SLWAutoBrightParam param;  // the working copy of the session's channel 85
  SLWAutoBrightState search;     // level, last step, step factor, target, last maximum
  lw::SLWMethDesc methDesc;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;
  CLWDataSet* pDisplaySet = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  lw::SLWImageDesc cameraDesc;
  lw::SLWImage capture;   // 8-bit grey, N planes
  lw::SLWImage averaged;  // float grey
  lw::SLWImage dark;      // 8-bit grey
  lw::SLWImage mask;      // 8-bit grey copy of the camera mask, when it has the camera size
  lw::SLWImage areaMask;  // float grey display-area mask
  lw::SLWImageDesc displayDesc;
  SLWShownPicture shownLevel;  // the level last shown, which the frames must follow
  lw::SLWBrightnessStats stats{};
  int32_t qCaptures = 0;
  lw::SLWUMA_GUICtrlData member0;

  CLWPA_AutoBright();
  ~CLWPA_AutoBright() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnAnswer(int32_t notify, int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int WriteResults(CLWDataSet* session) override;
  int RestoreSettings(bool inCycle) override;
  void ReleaseRun() override;

 private:
  int StartStep(int* error);
  int PrepareCapture(bool resetSearch, int* error);
  int StartAutomatic(int* error);
  int OpenIntro(int* error);
  int OpenHand(int* error);
  // One camera frame into the capture, a frame made once the output presented the level (an
  // earlier one is given back): 1 more frames wanted, 0 the capture is complete (averaged,
  // smoothed, masked), -1 failed.
  int TakeFrame(bool withStats, int* error);
  int Search(int* error);
  int FirstCapture(int* error);
  int Highlight(int* error);
  void ApplyVignette();
  // Compensates the dark image's highlights and, when that changed it, writes it into the camera
  // map's plane 0.
  void CompensateIntoCameraMap();
  int ShowLevel(float level);
  int ReadSessionRecords();
};

}  // namespace LWRunTimeEnvironement
