#pragma once
// CLWPA_BubbleInspect, the bubble inspection: lets the user check, for one display, the dot
// pattern the geometry estimation will project. The grid of filled circles (the bubbles) is shown
// in four interleaved quarters; for each the camera frames are averaged and every bubble the
// camera sees is fitted with an ellipse and painted into a result image, red when it is too small
// and green when it is large enough. The user sees that image, may change the grid (size factor,
// dot size, borders), which measures again, and confirms; the parameters go back to the session.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/agents/process_agent_params.h"
#include "core/imaging/images/camera_settle.h"
#include "core/imaging/images/image.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/gui_converters.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {

// The inspection's parameters (session channel 88 and the step's own channel 88), 13 words; the
// last seven are the pattern area the front end edits (editable fields, size factor, dot size,
// borders left, top, right, bottom).
struct SLWBubbleInspectParam {
  int32_t bMessageFirst = 0;  // message {5, 1} before the inspection
  int32_t bShowDialog = 0;    // the inspection dialog
  int32_t words[2] = {};
  float fGreyLevel = 1.0f;  // of the projected bubbles, 0..1
  float fThreshold = 0.5f;  // detection threshold, 0..1
  lw::SLWPatternAreaParam area;
};
static_assert(sizeof(SLWBubbleInspectParam) == sizeof(lw::SLWPatternAreaRecord));
static_assert(offsetof(SLWBubbleInspectParam, area) == offsetof(lw::SLWPatternAreaRecord, area));

// One cell of the bubble grid along an axis: its centre and the largest radius that fits.
struct SLWBubbleCell {
  float centre = 0.0f;
  float radius = 0.0f;
  int32_t word = 0;
};

// The cells along an axis of length pixels: strips of the size factor's partition, each less a
// margin (dot size / 2 + 2 for a dot size of 2 or more, else 2) on both sides. false (cells
// empty) when a strip is narrower than the dot plus its margins.
bool LayOutBubbleCells(int32_t length, float sizeFactor, int32_t dotSize,
                       std::vector<SLWBubbleCell>* cells);

// Draws the bubble grid into an 8-bit grey image (cleared first): every cell within the borders
// (left, top, right, bottom; ignored when fewer than 2 columns or rows would remain) a filled
// circle of grey, quarter 1..4 of them interleaved or every one for quarter 0. With a mask (8-bit
// or float grey of the image's size) a circle is drawn only where no pixel of its square is
// masked out. false when the image is no 8-bit grey image with a plane.
bool DrawBubbleGrid(lw::SLWImage* image, const std::vector<SLWBubbleCell>& columns,
                    const std::vector<SLWBubbleCell>& rows, const int32_t borders[4], uint8_t grey,
                    int32_t quarter, const lw::SLWImage* mask);

// The result colour of a bubble whose smaller half axis is minAxis: red up to 3 pixels, green
// from 10, blended between; {red, green, blue}.
void BubbleColour(double minAxis, uint8_t rgb[3]);

// The bubbles of an outline image (8-bit, 255 on the outlines): each outer contour of at least
// 7 points fitted with an ellipse, kept when its centre lies at least 5 pixels inside, its axis
// ends inside the image and, with a user mask (float grey of the image's size), the mask is 0.5
// or more over its bounding box; each kept one painted filled into result (24-bit colour of the
// ring's size) in its BubbleColour. The number painted, -1 when the contours cannot be had.
int PaintBubbles(const lw::SLWImage& ring, const lw::SLWImage* userMask, lw::SLWImage* result);

class CLWPA_BubbleInspect : public CLWStepAgent {
 public:
  static constexpr int32_t kAgentType = 39;
  static constexpr int32_t kInteractionInspect = 19;
  // Workflow steps.
  static constexpr int32_t kPrepare = 0;
  static constexpr int32_t kMessage = 1;
  static constexpr int32_t kDialog = 2;
  static constexpr int32_t kMeasure = 3;
  static constexpr int32_t kWaiting = 4;

  SLWBubbleInspectParam param;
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
  lw::SLWImageDesc displayDesc;  // 8-bit grey at the output size
  std::vector<SLWBubbleCell> columns, rows;
  lw::SLWImage frames;       // float grey, one plane per averaged frame
  lw::SLWImage mean;         // float grey
  lw::SLWImage lit;          // float grey, the thresholded mean
  lw::SLWImage ring;         // 8-bit grey
  lw::SLWImage masks;        // float grey, 2 planes: the camera view, the user mask
  lw::SLWImage result;       // 24-bit colour
  lw::SLWImage displayMask;  // float grey
  lw::SLWImage userMask;     // float grey, plane 1 of masks alone
  int32_t bUserMask = 0;
  int32_t phase = 0;
  int32_t displayWidth = 0;
  int32_t displayHeight = 0;
  int32_t qBubbles = 0;  // painted in the last measurement

  CLWPA_BubbleInspect();
  ~CLWPA_BubbleInspect() override;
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
  int Prepare(int* error);
  int ReadSession(int* error);
  int ShowMessage(bool inCycle, int* error);
  int OpenDialog(bool inCycle, int* error);
  int Measure(int* error);
  int Evaluate(int* error);
  int ShowGrid(int32_t quarter);
  int PublishResult(int* error);
  int WriteOwnParam();
};

}  // namespace LWRunTimeEnvironement
