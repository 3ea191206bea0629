/*
 * Finds the grey level at which the projector brings the brightest camera pixel to a wanted
 * maximum, and records what the camera sees at black. StartStep reads the session and readies the
 * display, then opens the hand dialog or starts the search. In the search each shown level is
 * followed by a set of camera frames, which TakeFrame averages, smooths and masks into a peak. The
 * capture at level 0 gives the dark reference and the first guess; later peaks drive further steps
 * until they become too small to matter. The level lives in param throughout, and WriteResults
 * stores that record. Optional corrections for vignetting and highlights use the last capture, so
 * they come before the end.
 */
#include "core/steps/devices/auto_bright_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <opencv2/imgproc.hpp>

#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/image_source_data_sets.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/session_slots.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrImage = 40;
constexpr int kErrShowLevel = 42;
constexpr int kErrNoContent = 48;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrHandRefused = 85;
// The hand dialog's answer that refuses the level.
constexpr int32_t kAnswerRefuse = 5;
// Half a grey step, about 0.00196. A search step smaller than this ends the search, and a headroom
// no larger than this counts as none.
constexpr float kHalfGrey = 0.5f / 255.0f;
constexpr float kNearZero = 1e-7f;
// Just under 1, so that rounding does not push a full mask pixel out, while partly covered edge
// pixels are still left alone.
constexpr float kInsideMask = 0.99999988f;
// Side of the square level picture when the session has no display-area mask to give the size.
constexpr int32_t kDisplaySide = 64;
// Progress is added once, when the fourth capture (black included) has been measured and the
// search still goes on.
constexpr int32_t kProgressAfterCapture = 4;
constexpr int32_t kProgressAmount = 5;
// The camera data set's current frame and its descriptor.
constexpr LWDataSetChannel kChannelCameraFrame = 42;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
// The session's image slots.
constexpr int32_t kSlotDesc = 2;

// Returns a reference, so an assignment through it changes the record that WriteResults stores.
float& Level(lw::SLWAutoBrightParam& p) {
  return p.fFullPrjBrightness;
}

// Compares width and height only; pixel format and line length may differ, so callers check the
// format and step through each image by its own BytPerLn.
bool SizeOf(const lw::SLWImageDesc& d, const lw::SLWImageDesc& camera) {
  return d.Width == camera.Width && d.Height == camera.Height;
}

// Null also serves as the sign that an optional image (mask, areaMask, dark) is not there.
uint8_t* PlaneBytes(const lw::SLWImage& image, int32_t index) {
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&image, index);
  return plane != nullptr ? plane->data : nullptr;
}

int MakeImage(lw::SLWImage* image, const char* name, int32_t width, int32_t height, int32_t format,
              int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, name, width, height, format, planes, 0, 0, 0) != 1) return 0;
  return lw::SLWImage::Create(image, &desc, 1);
}

}  // namespace

// --- the image work ------------------------------------------------------------------------------

int CompensateHighlights(const lw::SLWImage& bright, lw::SLWImage* dark, uint8_t activation,
                         float factor) {
  // Changes dark in place, so that no pixel of bright exceeds it by more than a computed level.
  // Returns 1 when a pixel was raised, 0 when none needed it and -1 when the images are not 8-bit
  // grey of one size.
  const lw::SLWImageDesc& d = bright.desc;
  uint8_t* q = dark != nullptr ? PlaneBytes(*dark, 0) : nullptr;
  const uint8_t* p = PlaneBytes(bright, 0);
  if (p == nullptr || q == nullptr || d.tImage != lw::LW_PF_GREY8 ||
      dark->desc.tImage != lw::LW_PF_GREY8 || !SizeOf(dark->desc, d)) {
    return -1;
  }
  // The mean excess over the pixels that pass a level.
  auto meanExcess = [&](int32_t above, double* mean) {
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t y = 0; y < d.Height; ++y) {
      const uint8_t* pr = p + static_cast<size_t>(y) * d.BytPerLn;
      const uint8_t* qr = q + static_cast<size_t>(y) * dark->desc.BytPerLn;
      for (int32_t x = 0; x < d.Width; ++x) {
        const int32_t excess = pr[x] - qr[x];
        if (excess > above) {
          sum += excess;
          ++count;
        }
      }
    }
    // The mean is left untouched when no pixel passes, so callers must look at the result before
    // they use it.
    if (count > 0) *mean = sum / static_cast<double>(count);
    return count > 0;
  };
  // Example: excesses of 20, 40 and 200 with an activation of 10 have the mean e1 = 86.7. Only 200
  // lies above 86, so e2 = 200. A factor of 0.5 gives h = 143.3 and the level 143.
  double e1 = 0.0;
  if (!meanExcess(activation, &e1)) return 0;
  double e2 = 0.0;
  double h = e1;
  // When all excesses are equal, none lies above their mean: h stays e1 and the loop below changes
  // nothing.
  if (meanExcess(static_cast<int32_t>(e1), &e2)) {
    // The factor moves the level from the overall mean (0) to the mean of the strong excesses (1).
    h = std::fabs(factor - 1.0f) < kNearZero ? e2 : e1 + (e2 - e1) * factor;
  }
  const auto level = static_cast<int32_t>(h);
  int changed = 0;
  for (int32_t y = 0; y < d.Height; ++y) {
    const uint8_t* pr = p + static_cast<size_t>(y) * d.BytPerLn;
    uint8_t* qr = q + static_cast<size_t>(y) * dark->desc.BytPerLn;
    for (int32_t x = 0; x < d.Width; ++x) {
      // Carrying on the example, a pixel of 230 over a dark 30 has its dark value raised to 230 -
      // 143 = 87, which leaves an excess of exactly 143. Pixels at or below the level keep their
      // dark value.
      if (pr[x] - qr[x] > level) {
        qr[x] = static_cast<uint8_t>(std::clamp(pr[x] - level, 0, 255));
        changed = 1;
      }
    }
  }
  return changed;
}

int ProcessBrightnessCapture(lw::SLWImage* capture, lw::SLWImage* averaged,
                             const lw::SLWImage* mask, lw::SLWBrightnessStats* stats) {
  // Mean of the planes, back into plane 1, smoothed into plane 0, masked.
  const lw::SLWImageDesc& d = capture->desc;
  // Planes 0 and 1 are reused for the results, so at least two are needed, and the mean must be
  // formed before either is overwritten. The camera frames in them are gone afterwards.
  if (capture->planes.count < 2 || lw::CombineImagePlanes(capture, averaged, 1) != 1 ||
      lw::ConvertImage(&d, capture->planes[1], PlaneBytes(*averaged, 0), &averaged->desc) != 1) {
    return 0;
  }
  try {
    const cv::Mat mean(d.Height, d.Width, CV_8UC1, PlaneBytes(*capture, 1),
                       static_cast<size_t>(d.BytPerLn));
    // Both matrices only wrap plane memory. As size and type already fit, the blur writes straight
    // into plane 0 and allocates nothing new for its result.
    cv::Mat smoothed(d.Height, d.Width, CV_8UC1, PlaneBytes(*capture, 0),
                     static_cast<size_t>(d.BytPerLn));
    // The 3 x 3 kernel has the weights 1/4, 1/2, 1/4 each way. A lone pixel of 200 on black drops
    // to 50, so single-pixel noise hardly sets the peak.
    cv::GaussianBlur(mean, smoothed, cv::Size(3, 3), 0.0);
  } catch (const cv::Exception&) {
    // An OpenCV exception becomes an ordinary failure, which TakeFrame turns into a step error.
    return 0;
  }
  // The mask comes before the statistics, so the peak is taken from the masked picture. The mean
  // in averaged stays unsmoothed and unmasked, and that is what FirstCapture stores.
  if (mask != nullptr && lw::MaskImage(&d, PlaneBytes(*capture, 0), PlaneBytes(*mask, 0), 0) != 1)
    return 0;
  if (stats == nullptr) return 1;
  uint32_t size = sizeof *stats;
  return lw::ComputeBrightnessStats(&stats, &size, capture->planes[0], &d) == 1 ? 1 : 0;
}

namespace {

// The vignette factors into a float mask plane laid out as maskDesc.
int VignetteInto(const lw::SLWImage& smoothed, const lw::SLWImage& dark, float maximum,
                 const lw::SLWImageDesc& maskDesc, lw::SLWImageBuffer* maskPlane) {
  const lw::SLWImageDesc& d = smoothed.desc;
  const uint8_t* v = PlaneBytes(smoothed, 0);
  const uint8_t* b = PlaneBytes(dark, 0);
  // The factors are written over the mask itself, so the mask must be one float per pixel at the
  // size of the capture. Otherwise nothing is written.
  if (v == nullptr || b == nullptr || maskPlane == nullptr || maskPlane->data == nullptr ||
      maskDesc.tChannel != lw::LW_CH_FLOAT || maskDesc.ChnPerPx != 1 || !SizeOf(maskDesc, d) ||
      !SizeOf(dark.desc, d)) {
    return 0;
  }
  for (int32_t y = 0; y < d.Height; ++y) {
    auto* m =
        reinterpret_cast<float*>(maskPlane->data + static_cast<size_t>(y) * maskDesc.BytPerLn);
    const uint8_t* vr = v + static_cast<size_t>(y) * d.BytPerLn;
    const uint8_t* br = b + static_cast<size_t>(y) * dark.desc.BytPerLn;
    for (int32_t x = 0; x < d.Width; ++x) {
      // Pixels outside the mask and on its soft edge keep their value. Factors from an earlier
      // pass are at least 1, so they pass this test and are computed afresh.
      if (m[x] < kInsideMask) continue;
      const float value = vr[x] / 255.0f;
      const float black = br[x] / 255.0f;
      float factor = 1.0f;
      // A pixel no brighter than its black keeps the factor 1. The test also keeps both divisors
      // above zero.
      if (value - black > kNearZero && maximum - black > kNearZero) {
        // h fades the gain out near black, where the ratio would mostly amplify noise. With black
        // 0 and maximum 0.9, a value of 0.45 has h = 1 and the factor 2; a value of 0.09 has h =
        // 0.5 and the factor 10 * 0.25 = 2.5 instead of 10.
        const float h = std::min(1.0f, (value - black) / (0.2f * (maximum - black)));
        factor = std::clamp(maximum / value * h * h, 1.0f, 5.0f);
      }
      m[x] = factor;
    }
  }
  return 1;
}

// Camera-mask values above 1 become 1 (cameras with automatic white balance).
void ClampMaskPlane(const lw::SLWImageDesc& maskDesc, lw::SLWImageBuffer* maskPlane) {
  if (maskPlane == nullptr || maskPlane->data == nullptr || maskDesc.tChannel != lw::LW_CH_FLOAT)
    return;
  auto* values = reinterpret_cast<float*>(maskPlane->data);
  // Runs over the buffer's full byte size and not line by line, so any padding at the line ends is
  // clamped as well.
  std::transform(values, values + maskPlane->size / sizeof(float), values,
                 [](float value) { return std::min(value, 1.0f); });
}

}  // namespace

// Does the vignette work on plane 0 of a mask the caller owns, whereas ApplyVignette writes into
// the session's own mask plane. Returns 1 when the factors were written and 0 when the mask is
// null or a layout does not fit.
int ComputeVignetteFactors(const lw::SLWImage& smoothed, const lw::SLWImage& dark, float maximum,
                           lw::SLWImage* cameraMask) {
  if (cameraMask == nullptr) return 0;
  return VignetteInto(smoothed, dark, maximum, cameraMask->desc,
                      lw::SLWImage::GetPlane(cameraMask, 0));
}

// --- the step ------------------------------------------------------------------------------------

CLWPA_AutoBright::CLWPA_AutoBright() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kCycle;
  bTakesEveryAnswer = 1;  // the hand dialog accepts the level on any answer but back and 5
}

CLWPA_AutoBright::~CLWPA_AutoBright() {
  // In a destructor the call resolves to this class's own ReleaseRun, even if a derived class
  // overrides it.
  ReleaseRun();
}

CLWAgent* CLWPA_AutoBright::Make() {
  // A failed allocation gives null instead of an exception, so the caller has to check.
  return new (std::nothrow) CLWPA_AutoBright;
}

void CLWPA_AutoBright::ReleaseRun() {
  for (lw::SLWImage* image : {&capture, &averaged, &dark, &mask, &areaMask}) {
    lw::SLWImage::Reset(image);
  }
  member0.Free();
  methDesc.SetDefaults();
  // Search takes the capture made at count 0 for the black one, so a new run must start from 0.
  qCaptures = 0;
}

int CLWPA_AutoBright::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_AutoBright*>(p);
  // A parameter of another type fails with -1 alone; the field check below also records the error
  // in the parameter.
  if (params == nullptr) return -1;
  if (params->CheckFields() != 1 || params->idSessionSet < 0) {
    params->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindMeasureSets(params, kLinkPlain, &pCameraSet, &pCameraLink, &pDisplaySet, &pDisplayLink) !=
      1) {
    return -1;
  }
  BeginCycles();
  return 1;
}

// Dispatches on the workflow step. A result of 1 keeps the step running, 0 means the level is
// settled and -1 is a failure with error set.
int CLWPA_AutoBright::OnCycle(int* error) {
  switch (LoadStep()) {
    case kStart:
      return StartStep(error);
    case kSearch:
      return Search(error);
    case kIntro:
      return 1;
    case kHand:
      // The hand dialog needs no camera frames: the step just waits for as long as the dialog is
      // open.
      return bInteractionOpen != 0 ? 1 : 0;
    case kHighlight:
      return Highlight(error);
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

int CLWPA_AutoBright::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  if (code != AM_CONTINUE) return 1;
  // Shows whatever level param holds when the message arrives: 0 after StartAutomatic, the user's
  // level before the highlight capture. PrepareCapture must therefore have run before AM_CONTINUE
  // is posted.
  return ShowLevel(Level(param)) == 1 ? 1 : StepFailure(error, kErrShowLevel);
}

// --- the start -----------------------------------------------------------------------------------

int CLWPA_AutoBright::ReadSessionRecords() {
  pSessionSet->ReadLocked(this, kChannelAutoBrightParam, &param);
  pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
  // The mask is optional. One that is invalid, unreadable or not of the camera's size is dropped,
  // and the run measures the whole picture.
  lw::SLWImage::Reset(&mask);
  lw::SLWImageDesc maskDesc;
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMask, kSlotDesc),
                              &maskDesc) == 1 &&
      lw::IsValidImageDesc(maskDesc) == 1 && SizeOf(maskDesc, cameraDesc) &&
      ReadSlot(pSessionSet, this, kSlotCameraMask, lw::LW_PF_GREY8, &mask) != 1) {
    lw::SLWImage::Reset(&mask);
  }
  // The display-area mask (multi-projector sessions): the displays show the level inside it.
  int32_t width = kDisplaySide;
  int32_t height = kDisplaySide;
  if (ReadSlot(pSessionSet, this, kSlotDisplayArea, lw::LW_PF_FLOAT_GREY, &areaMask) == 1) {
    // The level picture takes the mask's size, because ShowLevel passes the mask along as factors
    // for that picture.
    width = areaMask.desc.Width;
    height = areaMask.desc.Height;
  } else {
    // ShowLevel recognises a mask by its plane bytes, so a failed read must leave none behind.
    lw::SLWImage::Reset(&areaMask);
  }
  return lw::SLWImageDesc::Set(&displayDesc, "level", width, height, lw::LW_PF_BGR24, 1, 0, 0, 0);
}

int CLWPA_AutoBright::StartStep(int* error) {
  // The camera's descriptor has to come first, since ReadSessionRecords compares the mask's size
  // with it.
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    ReadSessionRecords();
    hold.Unlock(false);
  }
  {
    SLWDataSetHold hold;
    if (hold.Lock(pDisplaySet, true, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    SLWDisplayContentRecord* record = DisplayContentOf(pDisplaySet, this);
    if (record == nullptr) return StepFailure(error, kErrNoContent);
    PrepareDisplayContent(record);
    hold.Unlock(true);
    // A second exclusive hold returns only once the output has taken the change over.
    if (hold.Lock(pDisplaySet, true, this, timeout) == 1) hold.Unlock(false);
  }
  search.Init();
  search.fDamping = param.fSessionValue;
  search.fMeasured = param.maxCamBright;
  SetStep(kSearch);
  // The dialogs need both the flag in the record and a link to the front end; without either the
  // search runs.
  if (param.iReserved[kBrightHandFlag] != 0 && pGuiLink != nullptr) {
    int ignored = 0;
    if (param.iReserved[kBrightIntroFlag] != 0) {
      // The intro leaves the display alone. Its answer opens the hand dialog, which then shows the
      // level.
      if (OpenIntro(&ignored) == 1) return 1;
    } else if (OpenHand(&ignored) == 1) {
      return ShowLevel(Level(param)) == 1 ? 1 : StepFailure(error, kErrShowLevel);
    }
    SetStep(kSearch);  // the dialog could not be opened: the search runs instead
  }
  return StartAutomatic(error);
}

int CLWPA_AutoBright::PrepareCapture(bool resetSearch, int* error) {
  int32_t perSample = 3;
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1)
    perSample = 3;
  // ProcessBrightnessCapture needs planes 0 and 1 for its results, so a setting of one frame per
  // sample is raised to two.
  perSample = std::max(perSample, 2);
  if (MakeImage(&capture, "capture", cameraDesc.Width, cameraDesc.Height, lw::LW_PF_GREY8,
                perSample) != 1 ||
      MakeImage(&dark, "dark", cameraDesc.Width, cameraDesc.Height, lw::LW_PF_GREY8, 1) != 1) {
    return StepFailure(error, kErrImage);
  }
  lw::SLWImage::SelectPlane(&capture, 0);
  // The search starts again from black; the highlight capture passes false and keeps the level the
  // user accepted.
  if (resetSearch) {
    Level(param) = 0.0f;
    search.fStep = 0.0f;
    qCaptures = 0;
  }
  // The camera link was bound plain in OnCreate and becomes a trigger only now that there are
  // planes to fill.
  RequestLinkKind(pCameraLink, kLinkTrigger);
  pCameraLink->RequestRearm();
  return 1;
}

int CLWPA_AutoBright::StartAutomatic(int* error) {
  // The record goes back to the session at the end, so the cleared flag is stored with the level.
  param.iReserved[kBrightHandFlag] = 0;
  if (PrepareCapture(true, error) != 1) return -1;
  RequestTickBit(false);
  PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);  // shows level 0: black
  return 1;
}

// --- the dialogs ---------------------------------------------------------------------------------

int CLWPA_AutoBright::OpenIntro(int* error) {
  return OpenMessage(4, kIntro, true, lw::kErrDataSetBusy, error);
}

int CLWPA_AutoBright::OpenHand(int* error) {
  // The order of the members matters: ApplyMemberChange knows the level by its index 0.
  SLWGuiDataEntry level = MakeGuiMember(4, pSessionSet, kChannelAutoBrightParam, false);
  level.fLinkMask = 0;
  SLWGuiDataEntry image = MakeGuiMember(5, pCameraSet, kChannelCameraDesc, true);
  image.fLinkMask = kChangeMaskOwnerWrites;
  const SLWGuiDataEntry members[] = {level, image};
  return OpenInteraction(kInteractionHand, members, 2, kHand, true, error);
}

int CLWPA_AutoBright::ApplyMemberChange(int32_t member, const lw::SLWUMA_GUICtrlData& data,
                                        CLWDataSet*) {
  if (member != 0 || LoadStep() != kHand) return 1;
  // Member data that fails these checks is ignored.
  const bool buffers = (data.initSize == 0 || data.initBuffer != nullptr) &&
                       (data.workSize == 0 || data.workBuffer != nullptr);
  if (data.type < 1 || data.type > 66 || !buffers || data.workSize < 4) return 1;
  // The bytes are copied out, as the buffer need not be aligned for a float. The size check above
  // ensures that four are there.
  float level = 0.0f;
  std::memcpy(&level, data.workBuffer, sizeof level);
  // Clamping would let a NaN through, so this test has to come first.
  if (!std::isfinite(level)) return 1;
  Level(param) = std::clamp(level, 0.0f, 1.0f);
  // A level that cannot be shown does not end the dialog; param still holds it for the answer.
  ShowLevel(Level(param));
  return 1;
}

int CLWPA_AutoBright::OnAnswer(int32_t notify, int* error) {
  // Going back is tested before the step is looked at, so it fails the step from the intro as well
  // as from the hand dialog.
  if (notify == LW_NOTIFY_BACK) return StepFailure(error, kErrStepBack);
  if (LoadStep() == kIntro) {
    int ignored = 0;
    if (OpenHand(&ignored) == 1) {
      return ShowLevel(Level(param)) == 1 ? 1 : StepFailure(error, kErrShowLevel);
    }
    // Without a hand dialog the run falls back to the search, as StartAutomatic does, but here the
    // front end's link must also return to plain.
    param.iReserved[kBrightHandFlag] = 0;
    if (PrepareCapture(true, error) != 1) return -1;
    RequestLinkKind(pGuiLink, kLinkPlain);
    SetStep(kSearch);
    PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
    return 1;
  }
  if (notify == kAnswerRefuse) return StepFailure(error, kErrHandRefused);
  // The hand dialog accepted the level.
  if (param.bUseHighlightCompensation == 0) return 0;
  // The dialog took no measurements, so the compensation needs one more capture, made at the
  // accepted level.
  param.iReserved[kBrightHandFlag] = 0;
  RequestLinkKind(pGuiLink, kLinkPlain);
  if (PrepareCapture(false, error) != 1) return -1;
  SetStep(kHighlight);
  PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
  return 1;
}

// --- the measurements ----------------------------------------------------------------------------

int CLWPA_AutoBright::TakeFrame(bool withStats, int* error) {
  // A frame from before the output presented the level is given back at the cycle's end.
  if (!CameraFrameShowsPicture(pCameraLink, pDisplaySet, shownLevel)) return 1;
  lw::SLWImageBuffer* frame = nullptr;
  // The result is 1 while more frames are wanted, 0 once the set is full and processed, and -1 on
  // failure. A full set leaves the smoothed picture in plane 0, the plain mean in averaged and, if
  // asked for, the figures in stats.
  lw::SLWImageBuffer* plane = lw::SLWImage::GetCurrentPlane(&capture);
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr || plane == nullptr ||
      lw::ConvertImage(&capture.desc, plane, frame->data, &cameraDesc) != 1) {
    return StepFailure(error, kErrImage);
  }
  plane->fillTick = frame->fillTick;
  if (lw::SLWImage::NextPlane(&capture) == 1) return 1;
  pCameraLink->RequestRearm();
  if (ProcessBrightnessCapture(&capture, &averaged,
                               PlaneBytes(mask, 0) != nullptr ? &mask : nullptr,
                               withStats ? &stats : nullptr) != 1) {
    return StepFailure(error, kErrImage);
  }
  return 0;
}

int CLWPA_AutoBright::FirstCapture(int* error) {
  // Keeps the smoothed, masked black for the later corrections, because the frames of the next
  // level overwrite the capture.
  lw::SLWImageBuffer::CopyFrom(dark.planes[0], capture.planes[0]);
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1)
      return StepFailure(error, lw::kErrDataSetBusy);
    WriteSlot(pSessionSet, this, kSlotDarkReference, averaged);
    // The camera map starts out as the plain black mean, and only a successful highlight
    // compensation replaces it.
    if (WriteSlot(pSessionSet, this, kSlotCameraMap, averaged) != 1)
      return StepFailure(error, kErrImage);
    if (methDesc.bAWBCamUsed != 0 && PlaneBytes(mask, 0) != nullptr &&
        methDesc.bUseVignetteEffectFilter != 0) {
      lw::SLWImageDesc maskDesc;
      // SlotPlane0 fills maskDesc while the arguments are evaluated, and ClampMaskPlane takes it
      // by reference, so it sees the filled descriptor.
      ClampMaskPlane(maskDesc, SlotPlane0(pSessionSet, this, kSlotCameraMask, &maskDesc));
    }
    hold.Unlock(true);
  }
  const float peak = stats.fMax;
  const float headroom = param.maxCamBright - peak;
  // In this mode there is no search: the level is full and the step ends after the black capture.
  if (methDesc.bAWBCamUsed != 0) {
    Level(param) = 1.0f;
    param.fStartBrightness = 0.0f;
    return 0;
  }
  // A minimum of 1 leaves no range to search, so full level is the only possible result.
  if (1.0f - param.minPrjBrightness < kNearZero) {
    Level(param) = 1.0f;
    param.fStartBrightness = headroom > kHalfGrey ? peak : 0.0f;
    return 0;
  }
  // Black alone already reaches the wanted maximum. Full level is shown and measured next, with no
  // previous step to build on.
  if (headroom <= kHalfGrey) {
    Level(param) = 1.0f;
    search.fStep = 0.0f;
    param.fStartBrightness = 0.0f;
  } else {
    // The first guess lies between 0.25 and 1 and rises with the peak at black: a peak of 0 gives
    // 0.25, a peak of 0.2 gives 0.28.
    Level(param) = 0.75f * peak * peak + 0.25f;
    // The search stood at 0, so the whole level counts as the step just taken.
    search.fStep = Level(param);
    param.fStartBrightness = peak;
  }
  return 1;
}

int CLWPA_AutoBright::Search(int* error) {
  const int taken = TakeFrame(true, error);
  if (taken != 0) return taken;
  if (qCaptures == 0) {
    const int first = FirstCapture(error);
    if (first != 1) return first;
  } else {
    // The search takes the wanted maximum in fMeasured and the peak just measured in fLower.
    search.fMeasured = param.maxCamBright;
    search.fLower = stats.fMax;
    float step = search.NextStep();
    const float level = Level(param);
    // The step is cut so that the level stays within 0 to 1: at 0.9 a step of 0.3 becomes 0.1. At
    // full level a further rise is cut to 0, which ends the search there when the projector is too
    // dim.
    if (level + step > 1.0f) step = 1.0f - level;
    if (level + step < 0.0f) step = -level;
    if (std::fabs(step) < kHalfGrey) {
      // Found: the raised level is not shown.
      Level(param) = std::max(level, param.minPrjBrightness);
      // The capture still holds the picture of the last level shown, and both corrections work
      // from it.
      if (PlaneBytes(mask, 0) != nullptr && methDesc.bUseVignetteEffectFilter != 0) ApplyVignette();
      if (param.bUseHighlightCompensation != 0 && PlaneBytes(dark, 0) != nullptr)
        CompensateIntoCameraMap();
      return 0;
    }
    search.fStep = step;
    Level(param) = level + step;
  }
  if (ShowLevel(Level(param)) != 1) return StepFailure(error, kErrShowLevel);
  // The next set must fill the planes from the start, over the results that processing left in
  // planes 0 and 1.
  lw::SLWImage::SelectPlane(&capture, 0);
  if (++qCaptures == kProgressAfterCapture) AddProgress(kProgressAmount);
  return 1;
}

void CLWPA_AutoBright::ApplyVignette() {
  // With a peak below one grey level there is no light to derive factors from, so the mask stays
  // as it is.
  if (stats.fMax < 1.0f / 255.0f) return;
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) return;
  lw::SLWImageDesc maskDesc;
  VignetteInto(capture, dark, stats.fMax, maskDesc,
               SlotPlane0(pSessionSet, this, kSlotCameraMask, &maskDesc));
  hold.Unlock(true);
}

int CLWPA_AutoBright::Highlight(int* error) {
  const int taken = TakeFrame(true, error);
  if (taken != 0) return taken;
  if (PlaneBytes(mask, 0) != nullptr && methDesc.bUseVignetteEffectFilter != 0) ApplyVignette();
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    // The hand path captures no black of its own, so it uses the dark reference stored in the
    // session.
    const int read = ReadSlot(pSessionSet, this, kSlotDarkReference, lw::LW_PF_GREY8, &dark);
    hold.Unlock(false);
    if (read != 1) return 0;  // without a dark reference there is nothing to compensate
  }
  // FirstCapture stores the reference unmasked, while the capture is masked. Masking both keeps
  // the area outside from distorting the comparison.
  if (PlaneBytes(mask, 0) != nullptr && SizeOf(mask.desc, dark.desc))
    lw::MaskImage(&dark.desc, PlaneBytes(dark, 0), PlaneBytes(mask, 0), 0);
  CompensateIntoCameraMap();
  return 0;
}

void CLWPA_AutoBright::CompensateIntoCameraMap() {
  // Any result but 1 means that no dark pixel was raised, and the camera map then keeps its
  // content.
  if (CompensateHighlights(capture, &dark, param.minCamPxActivation,
                           param.highlightCompensationFactor) != 1) {
    return;
  }
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1) return;
  // The raised dark picture goes into the camera map only; the session's dark reference slot is
  // not touched.
  WriteSlot(pSessionSet, this, kSlotCameraMap, dark);
  hold.Unlock(true);
}

int CLWPA_AutoBright::ShowLevel(float level) {
  const lw::SLWImage* factors = PlaneBytes(areaMask, 0) != nullptr ? &areaMask : nullptr;
  // Also notes in shownLevel which picture went out. TakeFrame relies on it to pass over frames
  // taken before the output presented that picture.
  return ShowDisplayLevel(pDisplaySet, this, displayDesc, level, factors, timeout, &shownLevel);
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_AutoBright::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

int CLWPA_AutoBright::WriteResults(CLWDataSet* session) {
  // Takes no hold of its own, unlike the other session writes here, so the caller must already
  // have the data set locked.
  return session->WriteLocked(this, kChannelAutoBrightParam, &param) == 1 ? 1 : -1;
}

}  // namespace LWRunTimeEnvironement
