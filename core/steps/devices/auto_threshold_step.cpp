/*
 * Finds the grey level that separates projected lines from the dark around them. Dispatch moves
 * the step through its states: start and optional intro message, preparation, capture of a line
 * pattern, then the finished measurement. Camera cycles, a message the step posts to itself and
 * dialog answers all enter that same loop. The ctrl member carries the threshold record between
 * the capture, the preview and the dialog, and is copied to the session data set for others to
 * read. With the adjust dialog open the step stays in its last state, refreshing a preview and
 * measuring again when the line width changes.
 */
#include "core/steps/devices/auto_threshold_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/image_statistics.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/rounding.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/runtime/base/request_block.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/session_slots.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoAgent = 25;
constexpr int kErrSettle = 37;
constexpr int kErrImage = 40;
constexpr int kErrPattern = 42;
constexpr int kErrNoContent = 48;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrNoAnswer = 59;
constexpr int32_t AM_GET_OUTPUT_RECT = 27;
constexpr LWDataSetChannel kChannelCameraFrame = 42;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
// The step's own data set uses the same channel numbers as the camera's, 42 for the plane and 44
// for its description, so the link passed decides which of the two is meant.
constexpr LWDataSetChannel kChannelOwnPlane = 42;
constexpr LWDataSetChannel kChannelOwnDesc = 44;
constexpr float kNearZero = 1e-7f;
constexpr int32_t kUserMaskContent = 13;
// Reference planes.
constexpr int32_t kRefDark = 0;
// Plane 1 has no name: ReadSession fills it with a copy of plane 0, and RefreshPreview compares
// the camera's frames with it.
constexpr int32_t kRefMask = 2;
constexpr int32_t kRefDarkReference = 3;

// Only casts the plane's bytes. The caller must know that the image holds floats and must handle
// null for a missing plane.
float* FloatPlane(const lw::SLWImage& image, int32_t index) {
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, index);
  return plane != nullptr ? reinterpret_cast<float*>(plane->data) : nullptr;
}

// Returns 1 only when the description is accepted and the planes are created, so callers compare
// the result with 1.
int MakeImage(lw::SLWImage* image, int32_t width, int32_t height, int32_t format, int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, "threshold", width, height, format, planes, 0, 0, 0) != 1)
    return 0;
  return lw::SLWImage::Create(image, &desc, 1);
}

}  // namespace

// The record's words are integers, so a float travels as its bit pattern: 0.5 is stored as
// 0x3F000000. A numeric conversion would turn it into 0, and memcpy avoids the undefined behaviour
// of reading through a cast pointer.
float ThresholdWords::Float(const lw::SLWThresholdCtrl& c, int word) {
  float value = 0.0f;
  std::memcpy(&value, &c.settings[word], sizeof value);
  return value;
}

void ThresholdWords::SetFloat(lw::SLWThresholdCtrl* c, int word, float value) {
  std::memcpy(&c->settings[word], &value, sizeof value);
}

// --- the measurement maths -----------------------------------------------------------------------

float ContrastThreshold(const lw::SLWImage& averaged, int32_t radius, float spread, float minimum) {
  // Rates each pixel by how clearly it lies between the darkest and brightest value of its
  // neighbourhood, then returns the mean grey of the pixels with typical ratings, weighted by
  // those ratings. Such pixels sit on the flanks of the lines, so their grey lies between line and
  // background.
  const lw::SLWImageDesc& d = averaged.desc;
  const float* v = FloatPlane(averaged, 0);
  // An unusable image gives 0.5, as do the later exits for too little contrast. These fallbacks do
  // not pass through the minimum.
  if (v == nullptr || d.tChannel != lw::LW_CH_FLOAT || d.ChnPerPx != 1) return 0.5f;
  const int32_t w = d.Width, h = d.Height;
  // Image rows may be padded, so v is indexed with the stride, while the contrast array is dense
  // and indexed with w.
  const size_t stride = static_cast<size_t>(d.BytPerLn) / sizeof(float);
  const int32_t r = std::max(radius, 0);
  // A value of -1 marks a pixel without a rating. Accepted ratings are positive, so the sign alone
  // tells the two apart in the later passes.
  std::vector<float> contrast(static_cast<size_t>(w) * h, -1.0f);
  double sum = 0.0;
  int64_t counted = 0;
  for (int32_t y = 0; y < h; ++y) {
    // The window is cut off at the image borders. With radius 0 it holds one pixel, hi equals lo
    // everywhere, and the function ends with 0.5.
    const int32_t y0 = std::max(0, y - r), y1 = std::min(h - 1, y + r);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = std::max(0, x - r), x1 = std::min(w - 1, x + r);
      float lo = v[y0 * stride + x0], hi = lo;
      for (int32_t yy = y0; yy <= y1; ++yy) {
        for (int32_t xx = x0; xx <= x1; ++xx) {
          lo = std::min(lo, v[yy * stride + xx]);
          hi = std::max(hi, v[yy * stride + xx]);
        }
      }
      // A flat window would give 0 / 0 below. Past this test the larger distance is at least half
      // of hi - lo, so the division is defined.
      if (hi - lo <= kNearZero) continue;
      const float c = v[y * stride + x];
      const float a = hi - c, b = c - lo;
      const float smaller = std::min(a, b), larger = std::max(a, b);
      // The rating peaks halfway between the extremes and is 0 at either one. With lo 0.1 and hi
      // 0.5, grey 0.3 gives 0.9 * 0.4 * 1 = 0.36, grey 0.2 gives 0.9 * 0.4 * 0.1 / 0.3 = 0.12, and
      // grey 0.5 gives 0. The first factor favours windows with a dark background.
      const float m = (1.0f - lo) * (hi - lo) * smaller / larger;
      // Written as a negated comparison so that NaN is rejected too.
      if (!(m > kNearZero)) continue;
      contrast[static_cast<size_t>(y) * w + x] = m;
      sum += m;
      ++counted;
    }
  }
  // The sample variance divides by counted - 1, so at least two rated pixels are needed.
  if (counted <= 1) return 0.5f;
  const double mean = sum / static_cast<double>(counted);
  double variance = 0.0;
  for (float c : contrast) {
    if (c >= 0.0f) variance += (c - mean) * (c - mean);
  }
  // The spread is the number of standard deviations by which a rating may differ from the mean and
  // still count.
  const double band = std::sqrt(variance / static_cast<double>(counted - 1)) * spread;
  double weights = 0.0, weighted = 0.0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float c = contrast[static_cast<size_t>(y) * w + x];
      // Continuing with ratings 0.36 and 0.12 and spread 1: the mean is 0.24 and the band about
      // 0.17, so both stay, and the result is (0.36 * 0.3 + 0.12 * 0.2) / 0.48 = 0.275.
      if (c < 0.0f || c < mean - band || c > mean + band) continue;
      weights += c;
      weighted += c * v[y * stride + x];
    }
  }
  // A narrow band can exclude every pixel, for example spread 0 with two different ratings. The
  // division below would then be by zero.
  if (weights < kNearZero) return 0.5f;
  return std::max(minimum, static_cast<float>(weighted / weights));
}

std::vector<uint8_t> HorizontalLines(int32_t height, int32_t lineWidth, uint8_t grey) {
  std::vector<uint8_t> rows(static_cast<size_t>(std::max(height, 0)), 0);
  const int32_t l = std::max(1, lineWidth);
  // The gap is at least four line widths. For height 1080 and width 5 the period is max(25, 32) =
  // 32 and the first line starts at (32 - 5) / 2 = 13, so rows 13 to 17, 45 to 49 and so on are
  // lit.
  const int32_t period =
      std::max(5 * l, static_cast<int32_t>(std::sqrt(static_cast<double>(height))));
  for (int32_t s = (period - l) / 2; s < height; s += period) {
    // The end is clamped because the last line may start closer to the bottom than its own width.
    std::fill(rows.begin() + s, rows.begin() + std::min(height, s + l), grey);
  }
  return rows;
}

std::vector<uint8_t> VerticalLines(int32_t width, int32_t lineWidth, uint8_t grey) {
  std::vector<uint8_t> columns(static_cast<size_t>(std::max(width, 0)), 0);
  // Vertical lines come out one column wider than asked: a width of 5 lights 6 columns, and
  // anything below 1 lights 2.
  const int32_t l = lineWidth >= 1 ? lineWidth + 1 : 2;
  const auto root = static_cast<int32_t>(std::sqrt(static_cast<double>(width)));
  // The period depends on the display width alone. Width 1920 has the root 43, whose square is
  // 1849, so the period is 40; width 1024 is an exact square and keeps 32. The lower limit of 1
  // keeps the loop advancing for tiny widths, such as 5, where root - 3 is -1.
  const int32_t period = std::max(1, root * root == width ? root : root - 3);
  for (int32_t s = 0; s < width; s += period) {
    std::fill(columns.begin() + s, columns.begin() + std::min(width, s + l), grey);
  }
  return columns;
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_AutoThreshold::CLWPA_AutoThreshold() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
  bCyclesWhileOpen = 1;  // the adjust dialog shows the preview while the step measures
  methDesc.SetDefaults();
}

CLWPA_AutoThreshold::~CLWPA_AutoThreshold() {
  ReleaseRun();
}

CLWAgent* CLWPA_AutoThreshold::Make() {
  return new (std::nothrow) CLWPA_AutoThreshold;
}

void CLWPA_AutoThreshold::ReleaseRun() {
  // The settle planes are freed with the other images, so the armed and settling flags below have
  // to be cleared along with them.
  for (lw::SLWImage* image : {&capture, &averaged, &reference, &mask, &areaMask, &settle.planes}) {
    lw::SLWImage::Reset(image);
  }
  settle.bArmed = 0;
  bSettling = 0;
  methDesc.SetDefaults();
  qCaptures = 0;
  pendingLineWidth = 0;
}

// Returns -1 on failure. A parameter object of the wrong class has no known error field, so only
// the later checks can report a reason through it.
int CLWPA_AutoThreshold::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_AutoThreshold*>(p);
  if (params == nullptr) return -1;
  if (params->CheckFields() != 1) {
    params->error = lw::kErrBadRequest;
    return -1;
  }
  // The own data set holds the binarised preview of the adjust dialog.
  if (CreateOwnDataSet(new (std::nothrow) CLWDS_AutoThreshold, params, &pOwnSet, &pOwnLink) != 1)
    return -1;
  if (BindMeasureSets(params, kLinkTrigger, &pCameraSet, &pCameraLink, &pDisplaySet,
                      &pDisplayLink) != 1) {
    return -1;
  }
  BeginCycles();
  return 1;
}

int CLWPA_AutoThreshold::OnCycle(int* error) {
  // The preview comes before Dispatch, which may leave the measured state for a new line width in
  // this same cycle.
  if (LoadStep() == kMeasured && pCameraLink->IsLocked()) RefreshPreview();
  return Dispatch(true, error);
}

int CLWPA_AutoThreshold::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  // The message is posted by Dispatch during preparation. The state check drops one that arrives
  // after the step has moved on.
  if (code != AM_CONTINUE || LoadStep() != kPrepare) return 1;
  qCaptures = 0;
  NextStep();
  return Dispatch(false, error);
}

// Runs states until one has to wait. It returns 1 to wait for a frame, message or answer, 0 when
// the step is finished and -1 on failure; continue enters the next state at once.
int CLWPA_AutoThreshold::Dispatch(bool inCycle, int* error) {
  for (;;) {
    switch (LoadStep()) {
      case kStart: {
        const int started = StartStep(error);
        if (started < 0) return -1;
        if (started == 0) return 1;  // the intro message is open
        SetStep(kPrepare);
        continue;
      }
      case kIntro:
        return 1;  // its answer comes through the GUI link
      case kPrepare:
        if (Prepare(inCycle, error) != 1) return -1;
        // Within a cycle the step goes on through a message to itself. Outside one, the requests
        // Prepare made on the camera link are applied directly and the first pattern is shown
        // without delay.
        if (inCycle) {
          PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
          return 1;
        }
        ApplyPendingNow(pCameraLink);
        qCaptures = 0;
        NextStep();
        continue;
      case kMeasure: {
        // A call from outside a cycle may only begin a measurement, which means showing the
        // pattern while qCaptures is 0. Later captures need the frame that a camera cycle brings.
        if (!inCycle && qCaptures != 0) return 1;  // frames drive the capture
        const int measured = Measure(error);
        if (measured != 1) return measured < 0 ? -1 : 1;
        NextStep();
        continue;
      }
      case kMeasured:
        if (ThresholdWords::Adjust(ctrl) == 0) return 0;
        // The new width is taken over only here, between measurements, so ctrl describes the
        // pattern on the display throughout a capture. With qCaptures back at 0, the next cycle
        // shows the new pattern.
        if (pendingLineWidth != 0) {
          ctrl.settings[3] = pendingLineWidth;
          pendingLineWidth = 0;
          SetStep(kMeasure);
          qCaptures = 0;
        }
        return 1;
      default:
        return StepFailure(error, kErrWorkflowStep);
    }
  }
}

// --- the start -----------------------------------------------------------------------------------

int CLWPA_AutoThreshold::ReadOutputRect(int* error) {
  // The agent that owns the display's data set is the output, and it is the one that knows its
  // rectangle.
  CLWAgent* display = pDisplayLink->LockedDataSetOwner();
  if (display == nullptr) return StepFailure(error, kErrNoAgent);
  // The rectangle {x, y, width, height} comes back in the block's first four words.
  lw::SLWAgentRequest block;
  lw::InitRequestBlock(&block);
  if (SendRequest(display, AM_GET_OUTPUT_RECT, &block, timeout) != 1) {
    return StepFailure(error, kErrNoAnswer);
  }
  const auto width = static_cast<int32_t>(block.body[2]);
  const auto height = static_cast<int32_t>(block.body[3]);
  // An empty rectangle counts as no answer, since the pattern and its lines are laid out from this
  // size.
  if (width <= 0 || height <= 0) return StepFailure(error, kErrNoAnswer);
  displayWidth = width;
  displayHeight = height;
  return 1;
}

// Needs cameraDesc and the reference image's four planes, which StartStep sets up beforehand.
int CLWPA_AutoThreshold::ReadSession(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLWAutoBrightParam bright;
  pSessionSet->ReadLocked(this, kChannelThresholdCtrl, &ctrl);
  pSessionSet->ReadLocked(this, kChannelAutoBrightParam, &bright);
  pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
  if (methDesc.bAWBCamUsed != 0) ReadCameraSettleParam(pSessionSet, this, &settleParam);
  patternGrey = GreyByteOfLevel(bright.fFullPrjBrightness);
  ReadSlotPlane(pSessionSet, this, kSlotCameraMap, &reference, kRefDark);
  lw::SLWImageBuffer::CopyFrom(reference.planes[1], reference.planes[kRefDark]);
  bMask = 0;
  lw::SLWImageDesc maskDesc;
  // The mask counts only if its content is the user's mask, its plane can be read and the 8-bit
  // copy can be made. Otherwise bMask stays 0 and the whole frame is used.
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMask, 2), &maskDesc) == 1 &&
      maskDesc.tContent == kUserMaskContent &&
      ReadSlotPlane(pSessionSet, this, kSlotCameraMask, &reference, kRefMask) == 1 &&
      MakeImage(&mask, cameraDesc.Width, cameraDesc.Height, lw::LW_PF_GREY8, 1) == 1) {
    lw::SLWImageDesc one = reference.desc;
    one.tDesired = 1;
    // Two forms of the mask are kept: the float plane for the averaged image in Measure and this
    // 8-bit one for the preview.
    bMask = lw::ConvertImage(&mask.desc, mask.planes[0], reference.planes[kRefMask]->data, &one);
  }
  lw::SLWImage::Reset(&areaMask);
  lw::SLWImageDesc areaDesc;
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotDisplayArea, 2), &areaDesc) == 1 &&
      lw::IsValidImageDesc(areaDesc) == 1 &&
      MakeImage(&areaMask, areaDesc.Width, areaDesc.Height, lw::LW_PF_FLOAT_GREY, 1) == 1 &&
      ReadSlotPlane(pSessionSet, this, kSlotDisplayArea, &areaMask, 0) != 1) {
    // An area image whose plane could not be read is dropped, so that ShowPattern does not scale
    // the lines with unfilled values.
    lw::SLWImage::Reset(&areaMask);
  }
  // Without this plane Measure falls back to the dark plane of the camera map.
  bDarkReference =
      ReadSlotPlane(pSessionSet, this, kSlotDarkReference, &reference, kRefDarkReference);
  return 1;
}

// Returns 1 to go on, 0 while the intro message is open and -1 on failure. The order matters: the
// camera description sizes the reference planes, ReadSession fills them, and the method it reads
// selects the line direction.
int CLWPA_AutoThreshold::StartStep(int* error) {
  if (ReadOutputRect(error) != 1) return -1;
  if (lw::SLWImageDesc::Set(&patternDesc, "pattern", displayWidth, displayHeight, lw::LW_PF_GREY8,
                            1, 0, 0, 0) != 1) {
    return StepFailure(error, kErrImage);
  }
  if (PrepareDisplayOutput(pDisplaySet, this, timeout) != 1)
    return StepFailure(error, kErrNoContent);
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (MakeImage(&reference, cameraDesc.Width, cameraDesc.Height, lw::LW_PF_FLOAT_GREY, 4) != 1)
    return StepFailure(error, kErrImage);
  if (ReadSession(error) != 1) return -1;
  qMeasurements = 0;
  tPattern = methDesc.bAWBCamUsed != 0 ? 1 : 0;
  // One capture plane is made for each frame of a measurement. Three are used when the frontend
  // gives no number, and a number below 1 is raised to 1.
  int32_t perSample = 3;
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1)
    perSample = 3;
  if (MakeImage(&capture, cameraDesc.Width, cameraDesc.Height, lw::LW_PF_FLOAT_GREY,
                std::max(perSample, 1)) != 1) {
    return StepFailure(error, kErrImage);
  }
  if (ThresholdWords::Intro(ctrl) != 0 && pGuiLink != nullptr && bInteractionOpen == 0) {
    if (OpenMessage(5, kIntro, true, kErrStepNotifyUnread, error) != 1) return -1;
    return 0;
  }
  return 1;
}

// --- the measurement -----------------------------------------------------------------------------

int CLWPA_AutoThreshold::Prepare(bool inCycle, int* error) {
  {
    // The inner scope gives the own link back before the dialog is opened over the same data set.
    SLWLinkHold own;
    if (LockLinkForWrite(pOwnLink) != 1) return StepFailure(error, kErrStepNotifyUnread);
    own.Adopt(pOwnLink);
    lw::SLWImageDesc preview = cameraDesc;
    preview.tDesired = 1;
    if (pOwnLink->Write(kChannelOwnDesc, &preview) != 1) return StepFailure(error, kErrImage);
  }
  if (ThresholdWords::Adjust(ctrl) != 0 && pGuiLink != nullptr && bInteractionOpen == 0) {
    {
      SLWDataSetHold hold;
      if (hold.Lock(pSessionSet, true, this, timeout) != 1)
        return StepFailure(error, lw::kErrDataSetBusy);
      const SLWCommandPair state{10, 2};
      pSessionSet->WriteLocked(this, 2, &state);
      hold.Unlock(true);
    }
    // The position in this array is the member number that ApplyMemberChange receives: 0 is the
    // preview, 1 the threshold and 2 the line width. The last two share one session record.
    SLWGuiDataEntry members[3] = {MakeGuiMember(5, pOwnSet, kChannelOwnDesc, true),
                                  MakeGuiMember(4, pSessionSet, kChannelThresholdCtrl, true),
                                  MakeGuiMember(4, pSessionSet, kChannelThresholdCtrl, true)};
    members[0].fLinkMask = kChangeMaskOwnerWrites;
    const int32_t step = LoadStep();
    if (OpenInteraction(kInteractionAdjust, members, 3, step, inCycle, error) != 1) return -1;
  }
  // Camera frames alone drive the cycles.
  RequestTickBit(false);
  pCameraLink->RequestRearm();
  RequestLinkKind(pCameraLink, kLinkTrigger);
  return 1;
}

// Returns 1 with a new threshold, 0 while more frames are needed and -1 on failure. With three
// planes, the first call shows the pattern, the next two accepted frames return 0, and the third
// completes the measurement.
int CLWPA_AutoThreshold::Measure(int* error) {
  if (qCaptures == 0) {
    // Settling starts afresh with each pattern, so a measurement does not build on frames of the
    // previous one.
    if (methDesc.bAWBCamUsed != 0) {
      if (lw::SLWCameraSettle::Start(&cameraDesc, &settle, settleParam) != 1)
        return StepFailure(error, kErrSettle);
      bSettling = 1;
    }
    lw::SLWImage::SelectPlane(&capture, 0);
    pCameraLink->RequestRearm();
    if (ShowPattern() != 1) return StepFailure(error, kErrPattern);
    ++qCaptures;
    return 0;
  }
  if (!pCameraLink->IsLocked()) return 0;
  // A frame exposed before the output presented the lines shows the picture before: it is given
  // back at the cycle's end.
  if (!CameraFrameShowsPicture(pCameraLink, pDisplaySet, shownPattern)) return 0;
  const int taken =
      TakeCameraFrame(pCameraLink, cameraDesc, &settle, &bSettling, &capture, 0, error);
  if (taken != 1) return taken;
  if (capture.planes.count > 1 && lw::SLWImage::NextPlane(&capture) == 1) {
    ++qCaptures;
    return 0;
  }
  if (lw::CombineImagePlanes(&capture, &averaged, 1) != 1) return StepFailure(error, kErrImage);
  if (bMask != 0) {
    lw::MaskImage(&averaged.desc, averaged.planes[0]->data, reference.planes[kRefMask]->data,
                  methDesc.bUseVignetteEffectFilter);
  }
  const int32_t dark = bDarkReference != 0 ? kRefDarkReference : kRefDark;
  // The target is the averaged image's own plane, so the result replaces the average in place.
  lw::SLWImageBuffer* target = averaged.planes[0];
  if (lw::ApplyImageOp(&averaged.desc, &target, 8, averaged.planes[0], reference.planes[dark],
                       0.0f) != 1) {
    return StepFailure(error, kErrImage);
  }
  // In this call the record's bEnable is the window radius in pixels and factor is the spread in
  // standard deviations.
  const float threshold = ContrastThreshold(averaged, ctrl.bEnable, ctrl.factor,
                                            ThresholdWords::Float(ctrl, ThresholdWords::kMinimum));
  // Both words start equal. The dialog changes only kThreshold, so kMeasured keeps the measured
  // value until the next measurement overwrites both.
  ThresholdWords::SetFloat(&ctrl, ThresholdWords::kMeasured, threshold);
  ThresholdWords::SetFloat(&ctrl, ThresholdWords::kThreshold, threshold);
  // While a new width is pending, the session already holds it, and writing ctrl would put the old
  // width back. If the lock fails, the value stays in ctrl and WriteResults can still write it.
  if (pendingLineWidth == 0) {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) == 1) {
      pSessionSet->WriteLocked(this, kChannelThresholdCtrl, &ctrl);
      hold.Unlock(true);
    }
    if (qMeasurements == 0) AddProgress(5);
    ++qMeasurements;
  }
  qCaptures = 0;
  return 1;
}

int CLWPA_AutoThreshold::ShowPattern() {
  SLWDataSetHold hold;
  if (hold.Lock(pDisplaySet, true, this, timeout) != 1) return 0;
  SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
  // The fallback to averaged only gives the reference something to bind to. Without content
  // laidOut is false and nothing is drawn into it.
  lw::SLWImage& image = content != nullptr ? content->image : averaged;
  const bool laidOut = content != nullptr && LayOutDisplayContentImage(content, patternDesc);
  int filled = 0;
  if (laidOut) {
    const int32_t lineWidth = ThresholdWords::LineWidth(ctrl);
    if (tPattern == 0) {
      const std::vector<uint8_t> rows = HorizontalLines(displayHeight, lineWidth, patternGrey);
      filled = lw::FillImageRows(&image, rows.data(), displayHeight, 1);
    } else {
      const std::vector<uint8_t> columns = VerticalLines(displayWidth, lineWidth, patternGrey);
      filled = lw::FillImageRows(&image, columns.data(), displayWidth, 0);
    }
  }
  // The area map is applied after the lines are drawn, and only if it has exactly the display's
  // size.
  if (filled == 1 && areaMask.planes.count > 0 && areaMask.desc.Width == displayWidth &&
      areaMask.desc.Height == displayHeight) {
    lw::ScaleByFactorMap(&image.desc, image.planes[0]->data, FloatPlane(areaMask, 0),
                         &areaMask.desc);
  }
  if (filled != 1) {
    hold.Unlock(false);
    return 0;
  }
  MarkDisplayContentShown(content);
  // Taken under the same hold that marks the content as shown, so it identifies this very pattern.
  // Measure compares each frame with it and passes over those that show an earlier picture.
  shownPattern = ShownPictureOf(pDisplaySet);
  hold.Unlock(true);
  return 1;
}

// A failure here just skips one refresh, since the measurement does not depend on the preview.
void CLWPA_AutoThreshold::RefreshPreview() {
  SLWLinkHold own;
  if (LockLinkForWrite(pOwnLink) != 1) return;
  own.Adopt(pOwnLink);
  lw::SLWImageBuffer* frame = nullptr;
  lw::SLWImageBuffer* preview = nullptr;
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      pOwnLink->Read(kChannelOwnPlane, &preview) != 1 || preview == nullptr) {
    return;
  }
  // The frame as float grey, then lit where it reaches the threshold over the dark reference.
  lw::SLWImageDesc one = capture.desc;
  one.tDesired = 1;
  // Borrowing the first capture plane is possible because OnCycle calls this only in the measured
  // state. During a capture it would overwrite a frame waiting to be combined.
  lw::SLWImageBuffer* scratch = lw::SLWImage::GetPlane(&capture, 0);
  if (scratch == nullptr || lw::ConvertImage(&one, scratch, frame->data, &cameraDesc) != 1) return;
  lw::SLWImageBuffer* lit = nullptr;
  // The dialog's value is checked only for being finite, so 1.7 is limited to 1.0 here. ctrl keeps
  // the value as entered.
  const float threshold =
      std::clamp(ThresholdWords::Float(ctrl, ThresholdWords::kThreshold), 0.0f, 1.0f);
  if (lw::ApplyImageOp(&one, &lit, 10, scratch, reference.planes[1], threshold) == 1) {
    lw::SLWImageDesc previewDesc = cameraDesc;
    previewDesc.tDesired = 1;
    // Cleared outside the camera mask whatever the camera's pixel format.
    if (lw::ConvertImage(&previewDesc, preview, lit->data, &one) == 1 && bMask != 0 &&
        mask.desc.Width == previewDesc.Width && mask.desc.Height == previewDesc.Height) {
      lw::MaskImage(&previewDesc, preview->data, mask.planes[0]->data, 0);
    }
  }
  // The operation supplied this buffer because lit was passed in as null, so it has to be released
  // here on each refresh.
  lw::SLWImageBuffer::Delete(lit);
}

// --- the dialogs ---------------------------------------------------------------------------------

int CLWPA_AutoThreshold::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                           CLWDataSet* session) {
  // The value is read as a four-byte float, so the work buffer must exist and be large enough.
  // Unusable input is ignored rather than failing the step.
  const bool usable = data.type >= 1 && data.type <= 66 &&
                      (data.initSize == 0 || data.initBuffer != nullptr) &&
                      (data.workSize == 0 || data.workBuffer != nullptr) && data.workSize >= 4;
  if (!usable || (member != 1 && member != 2)) return 1;
  float value = 0.0f;
  std::memcpy(&value, data.workBuffer, sizeof value);
  // NaN would pass through std::clamp unchanged and has no meaningful rounding to a line width.
  if (!std::isfinite(value)) return 1;
  if (member == 1) {
    ThresholdWords::SetFloat(&ctrl, ThresholdWords::kThreshold, value);
  } else {
    // The dialog sends the width as a fraction of the scale: 9 / 21 = 0.4286 with scale 21 gives 9
    // again. Returning to the current width cancels a pending change.
    const int32_t width = lw::RoundToNearest(value * ThresholdWords::LineWidthScale(ctrl));
    pendingLineWidth = width != ThresholdWords::LineWidth(ctrl) ? width : 0;
    if (pendingLineWidth != 0) qCaptures = 0;
  }
  // The session gets the new width at once, while ctrl keeps the old one until Dispatch takes the
  // pending width over.
  lw::SLWThresholdCtrl written = ctrl;
  if (pendingLineWidth != 0) written.settings[3] = pendingLineWidth;
  session->WriteLocked(this, kChannelThresholdCtrl, &written);
  return 1;
}

int CLWPA_AutoThreshold::OnAnswer(int32_t notify, int* error) {
  if (notify == LW_NOTIFY_BACK) return StepFailure(error, kErrStepBack);
  if (LoadStep() == kIntro) {
    NextStep();
    return Dispatch(false, error);
  }
  if (LoadStep() != kMeasured) {
    // Clearing the adjust flag makes Dispatch return 0 as soon as the running measurement is done.
    // An answer that comes after the measurement ends the step directly with 0.
    ctrl.settings[0] = 0;  // the measurement ends without waiting for the user
    return 1;
  }
  return 0;
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_AutoThreshold::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

int CLWPA_AutoThreshold::WriteResults(CLWDataSet* session) {
  // Stores the final record, including a threshold changed in the dialog, and turns a failed write
  // into -1.
  return session->WriteLocked(this, kChannelThresholdCtrl, &ctrl) == 1 ? 1 : -1;
}

int CLWPA_AutoThreshold::OnStepDeactivate(int*) {
  // Takes the line pattern off the display when the step is left.
  ClearDisplayOutput(pDisplaySet, this, timeout);
  return 1;
}

}  // namespace LWRunTimeEnvironement
