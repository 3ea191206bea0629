#pragma once
// CLWPA_AutoThreshold, the threshold step: finds the camera detection threshold, the fraction of
// the camera signal above the dark reference from which a camera pixel counts as lit. It shows
// a pattern of lines on one display, averages the camera frames of one measurement, and derives
// the threshold from the local contrast of the captured lines. With the adjust flag the user
// watches the camera image binarised with the current threshold and may change threshold and
// line width before accepting.
#include <cstdint>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/camera_settle.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// The roles of SLWThresholdCtrl's ten words in this step (floats are kept in the word slots).
struct ThresholdWords {
  static int32_t Adjust(const lw::SLWThresholdCtrl& c) { return c.settings[0]; }
  static int32_t Intro(const lw::SLWThresholdCtrl& c) { return c.settings[1]; }
  static int32_t LineWidth(const lw::SLWThresholdCtrl& c) { return c.settings[3]; }
  static int32_t LineWidthScale(const lw::SLWThresholdCtrl& c) { return c.settings[4]; }
  static float Float(const lw::SLWThresholdCtrl& c, int word);
  static void SetFloat(lw::SLWThresholdCtrl* c, int word, float value);
  static constexpr int kThreshold = 5;
  static constexpr int kMeasured = 6;
  static constexpr int kMinimum = 7;
  // bEnable is the filter radius, factor the spread factor.
};

// The threshold from the local contrast of an averaged float grey image v (0..1, dark reference
// already subtracted): per pixel the neighbourhood of the filter radius (clipped), its minimum
// lo and maximum hi; where hi - lo > 1e-7, with s and l the smaller and larger of hi - v and
// v - lo, M = (1 - lo)(hi - lo) s / l counts when above 1e-7. Over the counted contrasts within
// spread x their standard deviation of their mean, the contrast-weighted mean of v, at least
// minimum; 0.5 when no more than one pixel counts or the weights vanish.
float ContrastThreshold(const lw::SLWImage& averaged, int32_t radius, float spread, float minimum);

// The line patterns on a display of width x height with line width L: horizontal lines as one
// value per row, vertical lines as one value per column (grey on the lines, 0 elsewhere).
std::vector<uint8_t> HorizontalLines(int32_t height, int32_t lineWidth, uint8_t grey);
std::vector<uint8_t> VerticalLines(int32_t width, int32_t lineWidth, uint8_t grey);

class CLWPA_AutoThreshold : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 33;
  static constexpr int32_t kInteractionAdjust = 18;
  // Workflow steps.
  static constexpr int32_t kStart = 0;
  static constexpr int32_t kIntro = 1;
  static constexpr int32_t kPrepare = 2;
  static constexpr int32_t kMeasure = 3;
  static constexpr int32_t kMeasured = 4;

  lw::SLWThresholdCtrl ctrl;
  lw::SLWMethDesc methDesc;
  lw::SLWCameraSettleParam settleParam;
  lw::SLWCameraSettle settle;
  int32_t bSettling = 0;
  CLWDataSet* pOwnSet = nullptr;
  CLWInterOb* pOwnLink = nullptr;
  CLWDataSet* pCameraSet = nullptr;
  CLWInterOb* pCameraLink = nullptr;
  CLWDataSet* pDisplaySet = nullptr;
  CLWInterOb* pDisplayLink = nullptr;
  lw::SLWImageDesc cameraDesc;
  lw::SLWImageDesc patternDesc;
  lw::SLWImage capture;    // float grey, one plane per frame
  lw::SLWImage averaged;   // float grey
  lw::SLWImage reference;  // float grey, 4 planes: dark, dark (camera rows), mask, dark reference
  lw::SLWImage mask;       // 8-bit
  lw::SLWImage areaMask;   // float
  int32_t bMask = 0;
  int32_t bDarkReference = 0;
  int32_t tPattern = 0;  // 0 horizontal lines, 1 vertical
  uint8_t patternGrey = 255;
  int32_t pendingLineWidth = 0;
  int32_t qCaptures = 0;
  int32_t qMeasurements = 0;
  SLWShownPicture shownPattern;  // the lines last shown
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;

  CLWPA_AutoThreshold();
  ~CLWPA_AutoThreshold() override;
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
  int OnStepDeactivate(int* error) override;
  void ReleaseRun() override;

 private:
  int Dispatch(bool inCycle, int* error);
  int StartStep(int* error);
  int ReadOutputRect(int* error);
  int ReadSession(int* error);
  int Prepare(bool inCycle, int* error);
  int Measure(int* error);
  int ShowPattern();
  void RefreshPreview();
};

}  // namespace LWRunTimeEnvironement
