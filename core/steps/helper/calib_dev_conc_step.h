#pragma once
// CLWPA_CalibDevConc, the device concordance step: checks that the selected camera sees what the
// selected displays show. The user watches the live camera image (and may adjust the camera and
// a camera mask) while the displays show a checkerboard; then the displays switch from white to
// black and the camera's frames are watched: a brightness change above the session's threshold
// makes camera and displays concordant. On the way the step measures the camera's latency (from
// the switch until the change is over), tells it to the camera agent, and builds a camera mask
// of the area the displays light. Without displays it only shows the camera image (or, without
// a front end, measures without switching anything).
#include <cstdint>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/camera_settle.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// The concordance record of the session's channel 90.
struct SLWConcordanceRecord {
  int32_t bMessageFirst = 0;
  int32_t bMeasureLatency = 0;
  int32_t bCameraControls = 0;
  int32_t bPublishFrame = 0;
  float threshold = 0.2f;
  float changeFound = 0.0f;
  int32_t latencyMs = 0;
};
static_assert(sizeof(SLWConcordanceRecord) == 28);

// The camera mask of the bright area: reference (white displays) less current (black), both
// 3 x 3 box-blurred; 255 where the difference exceeds threshold x 255 off the image border,
// eroded 10 times by a 3 x 3 rectangle; all 255 when fewer than 100 pixels pass. All 8-bit
// grey of one size; mask is laid out as they are. 1, 0 for images that do not fit.
int BuildLitAreaMask(const lw::SLWImage& reference, const lw::SLWImage& current, float threshold,
                     lw::SLWImage* mask);

// The change between two frame differences: |a - b|'s maximum (0..1). The frame difference is
// |previous - frame| blurred by a normalised 7 x 7 box. Planes of one 8-bit grey image.
int FrameDifference(const lw::SLWImageDesc& desc, const lw::SLWImageBuffer* previous,
                    const lw::SLWImageBuffer* frame, lw::SLWImageBuffer* scratch,
                    lw::SLWImageBuffer* difference);
float DifferenceChange(const lw::SLWImageDesc& desc, const lw::SLWImageBuffer* a,
                       const lw::SLWImageBuffer* b, lw::SLWImageBuffer* result);

class CLWPA_CalibDevConc : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 36;
  static constexpr int32_t kInteractionConcordance = 14;
  // Workflow steps.
  static constexpr int32_t kPrepare = 0;
  static constexpr int32_t kDialog = 1;
  static constexpr int32_t kMeasure = 2;
  static constexpr int32_t kFailureMessage = 3;
  static constexpr int32_t kDone = 4;

  SLWConcordanceRecord record;
  lw::SLWMethDesc methDesc;
  lw::SLWCameraSettleParam settleParam;
  lw::SLWCameraSettle settle;
  int32_t bSettlePending = 0;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;
  CLWDataSet* pCtrlSet = nullptr;
  CLWInterOb* pCtrlLink = nullptr;
  StepDeviceArray vDisplays;
  lw::SLWArray<CLWDataSet*> vDisplaySets;
  lw::SLWArray<uint32_t> vSavedView;  // the view flags before the dialog; 0xFFFFFFFF none
  lw::SLWImageDesc cameraDesc;
  lw::SLWImage framePair;   // 2 planes
  lw::SLWImage diffPair;    // 3 planes
  lw::SLWImage resultPair;  // 2 planes
  lw::SLWImage reference;   // the frame at white
  lw::SLWImage userMask;
  int32_t bUserMask = 0;
  lw::SLWArray<float> vChanges;
  lw::SLWArray<int32_t> vTimes;
  int32_t iPhase = 0;
  int32_t iToggle = 1;
  uint32_t startMs = 0;
  uint32_t deadlineMs = 0;
  int32_t meanDurationMs = 0;
  int32_t qDurations = 0;
  int32_t bConcordant = 0;

  CLWPA_CalibDevConc();
  ~CLWPA_CalibDevConc() override;
  static CLWAgent* Make();

  int OnCreate(CLWParam* param) override;

 protected:
  int OnCycle(int* error) override;
  int OnAnswer(int32_t notify, int* error) override;
  int ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                        CLWDataSet* session) override;
  bool ReliesOn(int32_t agentId) const override;
  int OnStepMessage(int* error, int32_t* result, int32_t code, intptr_t parameter) override;
  int WriteResults(CLWDataSet* session) override;
  int RestoreSettings(bool inCycle) override;
  int OnStepDeactivate(int* error) override;
  void ReleaseRun() override;

 private:
  int Dispatch(bool inCycle, int* error);
  int Prepare(bool inCycle, int* error);
  int OpenDialog(bool inCycle, int* error);
  int ShowMessage(int32_t code, int32_t nextStep, bool inCycle, int* error);
  int Measure(bool inCycle, int* error);
  int BeginMeasurement(bool inCycle, int* error);
  int Evaluate(int* error);
  int WriteCameraMask();
  // The white-phase frame into the session's camera-frame image (float colour).
  void PublishFrame(const uint8_t* frame);
  int SendLatency(int* error);
  // Every display filled with a grey level (0..1): plain, or a checkerboard of 32-pixel squares.
  int FillDisplays(float level, bool checkerboard);
  void SetViewBit(bool restore);
};

}  // namespace LWRunTimeEnvironement
