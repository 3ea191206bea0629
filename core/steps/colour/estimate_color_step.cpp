/*
 * Measures the colour relation between a projector and a camera by showing grey levels, capturing
 * camera images of each and computing correction planes that go into the session data set. OnCycle
 * drives it as a state machine: StartStep reads the session and lays out the images, a posted
 * AM_CONTINUE leads to BeginMeasuring, the capture steps gather frames, and one of three
 * computations ends the run. The method chosen in ReadSession decides the steps, the plane layout
 * of samples and displayMap, and the computation. Showing a level and taking its frames are tied
 * together by shownLevel, so a level must be shown before its frames can count.
 */
#include "core/steps/colour/estimate_color_step.h"

#include <algorithm>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/image_operations.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/imaging/records/progress_update.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/render/image_jobs.h"
#include "core/runtime/base/request_block.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/session_slots.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrSettle = 37;
constexpr int kErrImage = 40;
constexpr int kErrShowLevel = 42;
constexpr int kErrNoContent = 48;
constexpr int kErrWorkflowStep = 53;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
constexpr LWDataSetChannel kChannelStatusPair = 2;
constexpr int32_t kRoleDesc = 2;
constexpr int32_t kSlotProjectorMap = 3;
constexpr int32_t kDefaultDisplaySide = 64;
// The smallest step of an 8-bit channel, about 0.0039. Levels closer together than this cannot be
// told apart on a BGR24 level image.
constexpr float kOneGrey = 1.0f / 255.0f;
// Camera-map planes.
constexpr int32_t kCameraMapBlack = 0;
constexpr int32_t kCameraMapBright = 1;
// Shares index 1 with kCameraMapBright: the external method reads this plane as input, while the
// other two methods write their bright capture there.
constexpr int32_t kCameraMapExternal = 1;
constexpr int32_t kCameraMapToDisplay = 3;
// Projector-map planes.
constexpr int32_t kProjectorMapToCamera = 0;

int MakeImage(lw::SLWImage* image, const char* name, int32_t width, int32_t height, int32_t format,
              int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, name, width, height, format, planes, 0, 0, 0) != 1) return 0;
  return lw::SLWImage::Create(image, &desc, 1) == 1 ? 1 : 0;
}

// Plane index of from handed over to to, appended (from no longer owns it). 1, 0.
int HandOverPlane(lw::SLWImage* from, int32_t index, lw::SLWImage* to) {
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(from, index);
  // The append comes before the source entry is cleared, so a failed PushBack leaves the plane
  // with its old owner and nothing is lost.
  if (plane == nullptr || to->planes.PushBack(plane) != 1) return 0;
  // Clearing the entry keeps the plane from having two owners. The source keeps its plane count,
  // with a null entry at this index.
  from->planes.data[index] = nullptr;
  to->desc.tDesired = to->planes.count;
  return 1;
}

// A one-plane image of plane index of from (handed over).
std::unique_ptr<lw::SLWImage> TakePlane(lw::SLWImage* from, int32_t index) {
  auto image = std::make_unique<lw::SLWImage>();
  image->desc = from->desc;
  // The copied description still carries the source's plane count, for example 2 for a mean and
  // deviation pair, so it is set to zero until the one plane has arrived.
  image->desc.tDesired = 0;
  if (HandOverPlane(from, index, image.get()) != 1) return nullptr;
  image->desc.tDesired = 1;
  return image;
}

}  // namespace

// Maps the session's settings to a method. A tCorrColor of 1 is multi-level, and 2 is external
// only if bit 0 of fExtCorrColor is set. Everything else, including 2 without that bit, falls back
// to two-level.
CLWPA_EstimateColor::Method CLWPA_EstimateColor::MethodOf(const lw::SLWMethDesc& desc) {
  if (desc.tCorrColor == 1) return Method::kMultiLevel;
  if (desc.tCorrColor == 2 && (desc.fExtCorrColor & 1u) != 0) return Method::kExternal;
  return Method::kTwoLevel;
}

CLWPA_EstimateColor::CLWPA_EstimateColor() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
  // The dialog shows the message and the live camera image while the levels are captured: the
  // captures go on in the cycles while it is open.
  bCyclesWhileOpen = 1;
  methDesc.SetDefaults();
}

CLWPA_EstimateColor::~CLWPA_EstimateColor() {
  ReleaseRun();
}

CLWAgent* CLWPA_EstimateColor::Make() {
  return new (std::nothrow) CLWPA_EstimateColor;
}

// Returns the agent to its state before a run, and is also what the destructor relies on to free
// the images. Anything a run allocates or accumulates has to be reset here, or it would carry over
// into the next one.
void CLWPA_EstimateColor::ReleaseRun() {
  for (lw::SLWImage* image :
       {&capture, &combined, &samples, &displayMap, &areaMask, &settle.planes}) {
    lw::SLWImage::Reset(image);
  }
  levelMeans.clear();
  levelDeviations.clear();
  levels.count = 0;
  model.samples.clear();
  model.stats = lw::SLWColorModelStats();
  lw::SLWImage::Reset(&model.sampleImage);
  lw::SLWImage::Reset(&model.displayMap);
  settle.bArmed = 0;
  bSettling = 0;
  progress.Reset();
  // ReadSession does not check whether the method record could be read, so these defaults are what
  // a run uses when it could not.
  methDesc.SetDefaults();
}

int CLWPA_EstimateColor::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_EstimateColor*>(p);
  // With parameters of another type there is no record to put an error code in, so only the -1
  // reports the failure.
  if (params == nullptr) return -1;
  if (params->CheckFields() != 1) {
    params->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindMeasureSets(params, kLinkTrigger, &pCameraSet, &pCameraLink, &pDisplaySet,
                      &pDisplayLink) != 1) {
    return -1;
  }
  // Cycles start only once the sets and links are bound, because OnCycle uses pCameraLink without
  // testing it.
  BeginCycles();
  return 1;
}

// --- the workflow --------------------------------------------------------------------------------

int CLWPA_EstimateColor::OnCycle(int* error) {
  switch (LoadStep()) {
    case kStart:
      if (StartStep(error) != 1) return -1;
      RequestLinkKind(pCameraLink, kLinkTrigger);
      pCameraLink->RequestRearm();
      RequestTickBit(false);
      // Measuring does not begin in this cycle: the step stays at kStart until OnStepMessage
      // receives this message and calls BeginMeasuring.
      PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
      return 1;
    case kWhite:
    case kLevelB:
    case kBlack:
    case kExternalWhite: {
      const int captured = Capture(error);
      // Capture answers 0 while more frames or levels are needed. That becomes 1 here, since a 0
      // from OnCycle is what a finished computation returns.
      if (captured != 1) return captured < 0 ? -1 : 1;
      NextStep();
      // The computation runs in the same cycle as the last capture. NextStep must therefore lead
      // from kBlack to the two-level map and from kExternalWhite to kExternalMap, so the order of
      // the step values matters.
      return LoadStep() == kExternalMap ? ExternalMap(error) : TwoLevelMap(error);
    }
    case kTwoLevelMap:
      return TwoLevelMap(error);
    case kLevels: {
      const int captured = CaptureLevel(error);
      if (captured != 1) return captured < 0 ? -1 : 1;
      NextStep();
      return MultiLevelModel(error);
    }
    case kModel:
      return MultiLevelModel(error);
    case kExternalMap:
      return ExternalMap(error);
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

int CLWPA_EstimateColor::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  // Other messages are ignored, and so is an AM_CONTINUE that arrives after measuring has begun; a
  // duplicate cannot restart the captures.
  if (code != AM_CONTINUE || LoadStep() != kStart) return 1;
  return BeginMeasuring(error);
}

// --- the start -----------------------------------------------------------------------------------

int CLWPA_EstimateColor::StartStep(int* error) {
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  if (ReadSession(error) != 1 || PrepareDisplay(error) != 1) return -1;
  int32_t perSample = 3;
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1)
    perSample = 3;
  // One plane per frame of a level, so that several frames can be combined into one sample. The
  // count falls back to 3 if the frontend gives none and is never below 1.
  if (MakeImage(&capture, "capture", cameraDesc.Width, cameraDesc.Height, lw::LW_PF_FLOAT_RGB,
                std::max(perSample, 1)) != 1) {
    return StepFailure(error, kErrImage);
  }
  if (MakeImages(error) != 1 || CopySessionPlanes(error) != 1) return -1;
  if (pGuiLink != nullptr && bInteractionOpen == 0) return OpenMeasureDialog(error);
  return 1;
}

int CLWPA_EstimateColor::ReadSession(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, false, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  // The descriptions are cleared first because the two reads below are not checked: a slot that
  // cannot be read then leaves no values from an earlier run, and MakeImages tests both
  // descriptions before using them.
  lw::SLWImageDesc::Reset(&cameraMapDesc);
  lw::SLWImageDesc::Reset(&projectorMapDesc);
  pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMap, kRoleDesc), &cameraMapDesc);
  pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotProjectorMap, kRoleDesc),
                          &projectorMapDesc);
  lw::SLWAutoBrightParam bright;
  // Without a brightness record the level is full white. The two-level method then skips its
  // middle capture, as 1.0 - 1.0 is below one grey step.
  levelB = pSessionSet->ReadLocked(this, kChannelAutoBrightParam, &bright) == 1
               ? bright.fFullPrjBrightness
               : 1.0f;
  pSessionSet->ReadLocked(this, kChannelMethod, &methDesc);
  if (methDesc.bAWBCamUsed != 0) {
    lw::SLWBlobDetectParam settleRecord;
    if (pSessionSet->ReadLocked(this, kChannelBlobDetect, &settleRecord) == 1) {
      // The record's three words are the settle tolerance, settle time and time-out.
      settleParam = {settleRecord.greyFraction, settleRecord.minArea, settleRecord.maxArea};
    }
  }
  method = MethodOf(methDesc);
  bSettling = 0;
  progress.Reset();
  return 1;
}

int CLWPA_EstimateColor::PrepareDisplay(int* error) {
  if (PrepareDisplayOutput(pDisplaySet, this, timeout) != 1)
    return StepFailure(error, kErrNoContent);
  return 1;
}

int CLWPA_EstimateColor::MakeImages(int* error) {
  const lw::SLWImageDesc& c = cameraMapDesc;
  const lw::SLWImageDesc& d = projectorMapDesc;
  // Both maps must be float RGB, since planes are copied from and written back to these session
  // slots and the new images are created in the same format.
  if (lw::IsValidImageDesc(c) != 1 || lw::IsValidImageDesc(d) != 1 ||
      c.tImage != lw::LW_PF_FLOAT_RGB || d.tImage != lw::LW_PF_FLOAT_RGB) {
    return StepFailure(error, kErrImage);
  }
  // The sample planes taken from the session first; the captures are appended.
  int32_t samplePlanes = 1, displayPlanes = 4;
  if (method == Method::kExternal) {
    samplePlanes = 2;
    displayPlanes = 1;
  } else if (method == Method::kMultiLevel) {
    displayPlanes = 0;  // the model lays out its own display map
  }
  if (MakeImage(&samples, "colour samples", c.Width, c.Height, lw::LW_PF_FLOAT_RGB, samplePlanes) !=
          1 ||
      lw::SLWImage::ReservePlanes(&samples, samplePlanes + 3) != 1 ||
      (displayPlanes > 0 && MakeImage(&displayMap, "colour display map", d.Width, d.Height,
                                      lw::LW_PF_FLOAT_RGB, displayPlanes) != 1)) {
    return StepFailure(error, kErrImage);
  }
  if (samplePlanes == 1) samples.desc.tDesired = 1;
  if (method != Method::kMultiLevel) return 1;
  levelMeans.clear();
  levelDeviations.clear();
  if (lw::BuildColorLevels(levelB, methDesc.brightDlt, methDesc.qImgToB, &levels, &bIndex) != 1)
    return StepFailure(error, kErrStepNoMemory);
  try {
    levelMeans.reserve(static_cast<size_t>(levels.count));
    levelDeviations.reserve(static_cast<size_t>(levels.count));
    // The cast makes the whole product size_t arithmetic, so channels times width times height is
    // not computed in 32-bit integers.
    model.samples.reserve(static_cast<size_t>(lw::SLWColorResponseModel::kChannels) * c.Width *
                          c.Height);
  } catch (const std::bad_alloc&) {
    return StepFailure(error, kErrStepNoMemory);
  }
  return 1;
}

int CLWPA_EstimateColor::CopySessionPlanes(int* error) {
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  int copied = 1;
  if (method == Method::kExternal) {
    // The single & makes both copies run even if the first fails; the combined result is checked
    // after the data set has been unlocked.
    copied = CopySlotPlane(pSessionSet, this, kSlotCameraMap, kCameraMapExternal, &samples, 0) &
             CopySlotPlane(pSessionSet, this, kSlotCameraMap, kCameraMapBlack, &samples, 1);
  } else {
    copied = CopySlotPlane(pSessionSet, this, kSlotCameraMap, kCameraMapToDisplay, &samples, 0);
    if (method == Method::kTwoLevel) {
      // The two-level computation also needs the projector-to-camera map, which goes into its own
      // plane of displayMap. The multi-level method takes only the camera map's plane.
      copied &= CopySlotPlane(pSessionSet, this, kSlotProjectorMap, kProjectorMapToCamera,
                              &displayMap, lw::kTwoLevelDisplayToCamera);
    }
  }
  // The display-area mask (multi-projector sessions): the levels are shown inside it, at the
  // projector map's size.
  int32_t width = kDefaultDisplaySide, height = kDefaultDisplaySide;
  if (ReadSlot(pSessionSet, this, kSlotDisplayArea, lw::LW_PF_FLOAT_GREY, &areaMask) == 1) {
    width = projectorMapDesc.Width;
    height = projectorMapDesc.Height;
    // A mask whose size differs from the projector map is dropped, and the level is then shown
    // unmasked, still at the projector map's size. With no mask at all, a uniform level needs no
    // detail and the small default square is used.
    if (areaMask.desc.Width != width || areaMask.desc.Height != height)
      lw::SLWImage::Reset(&areaMask);
  } else {
    lw::SLWImage::Reset(&areaMask);
  }
  hold.Unlock(false);
  if (copied != 1) return StepFailure(error, kErrImage);
  if (lw::SLWImageDesc::Set(&displayDesc, "level", width, height, lw::LW_PF_BGR24, 1, 0, 0, 0) !=
      1) {
    return StepFailure(error, kErrImage);
  }
  return 1;
}

int CLWPA_EstimateColor::OpenMeasureDialog(int* error) {
  {
    // The inner scope ends the hold before OpenInteraction is called, and the message is written
    // first so that it is already there when the dialog opens.
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    const SLWCommandPair message{5, 3};
    pSessionSet->WriteLocked(this, kChannelCommandCode, &message);
    hold.Unlock(true);
  }
  SLWGuiDataEntry members[2] = {MakeGuiMember(1, pSessionSet, kChannelCommandCode, true),
                                MakeGuiMember(5, pCameraSet, kChannelCameraDesc, true)};
  members[1].fLinkMask = kChangeMaskOwnerWrites;
  return OpenInteraction(kInteractionMeasure, members, 2, kStart, true, error);
}

// --- the captures --------------------------------------------------------------------------------

int CLWPA_EstimateColor::BeginMeasuring(int* error) {
  if (methDesc.bAWBCamUsed != 0) {
    if (lw::SLWCameraSettle::Start(&cameraDesc, &settle, settleParam) != 1)
      return StepFailure(error, kErrSettle);
    bSettling = 1;
  }
  // Frames fill the capture planes from 0 upwards; each level has to start from the first plane
  // again.
  lw::SLWImage::SelectPlane(&capture, 0);
  float first = 1.0f;
  if (method == Method::kMultiLevel) {
    levelCounter = 0;
    first = levels[0];
    SetStep(kLevels);
  } else {
    SetStep(method == Method::kExternal ? kExternalWhite : kWhite);
  }
  if (ShowLevel(first) != 1) return StepFailure(error, kErrShowLevel);
  // A frame the camera link took before the level was shown is given back unused; frames count
  // again from the link's next arming.
  if (pCameraLink->IsNotified()) pCameraLink->Unlock();
  pCameraLink->Rearm();
  return 1;
}

// Returns 1 when the capture planes for the current level are full, 0 while frames are still
// missing, and a negative value on failure. With three planes, the first two accepted frames give
// 0 and the third gives 1.
int CLWPA_EstimateColor::TakeFrame(bool lastCapture, int* error) {
  if (!pCameraLink->IsLocked()) return 0;
  // A frame from before the output presented the level is given back at the cycle's end.
  if (!CameraFrameShowsPicture(pCameraLink, pDisplaySet, shownLevel)) return 0;
  const int taken =
      TakeCameraFrame(pCameraLink, cameraDesc, &settle, &bSettling, &capture, kErrImage, error);
  if (taken != 1) return taken;
  // NextPlane succeeds as long as another plane is left to fill, so the level is complete only
  // when it fails.
  if (lw::SLWImage::NextPlane(&capture) == 1) return 0;
  pCameraLink->RequestRearm();
  if (lastCapture) RequestLinkKind(pCameraLink, kLinkPlain);
  return 1;
}

// Turns a full set of frames into one sample plane, then shows the next level. Returns 0 with a
// new level on display, 1 when the last capture is in, or a failure.
int CLWPA_EstimateColor::Capture(int* error) {
  const int32_t step = LoadStep();
  const int taken = TakeFrame(step == kBlack, error);
  if (taken != 1) return taken;
  if (lw::CombineImagePlanes(&capture, &combined, 1) != 1 ||
      HandOverPlane(&combined, 0, &samples) != 1) {
    return StepFailure(error, kErrImage);
  }
  // Plane 0 now belongs to samples and its entry here is null, so the reset cannot free it.
  lw::SLWImage::Reset(&combined);
  lw::SLWImage::SelectPlane(&capture, 0);
  float next = 0.0f;
  switch (step) {
    case kWhite:
      // With levelB at 0.8 the gap of 0.2 exceeds 0.0039 and the level gets its own capture. At
      // 0.998 the gap is 0.002, so the run goes straight to black.
      if (1.0f - levelB >= kOneGrey) {
        NextStep();
        next = levelB;
      } else {
        // The level is white: its capture is left out.
        if (samples.planes.PushBack(nullptr) != 1) return StepFailure(error, kErrImage);
        samples.desc.tDesired = samples.planes.count;
        SetStep(kBlack);
      }
      break;
    case kLevelB:
      NextStep();
      break;
    default:  // black, or the external method's white: the captures are complete
      return 1;
  }
  return ShowLevel(next) == 1 ? 0 : StepFailure(error, kErrShowLevel);
}

// Captures one level of the multi-level series. Entry i of levelMeans and of levelDeviations
// belongs to levels[i], so both lists must grow together and in display order.
int CLWPA_EstimateColor::CaptureLevel(int* error) {
  const int taken = TakeFrame(false, error);
  if (taken != 1) return taken;
  if (lw::CombineImagePlanes(&capture, &combined, 2) != 1 ||
      lw::SLWImage::PowPlane(&combined, 0, methDesc.fCamKell) != 1) {
    return StepFailure(error, kErrImage);
  }
  std::unique_ptr<lw::SLWImage> mean = TakePlane(&combined, 0);
  std::unique_ptr<lw::SLWImage> deviation = TakePlane(&combined, 1);
  if (mean == nullptr || deviation == nullptr) return StepFailure(error, kErrImage);
  levelMeans.push_back(std::move(mean));
  levelDeviations.push_back(std::move(deviation));
  lw::SLWImage::Reset(&combined);
  ++levelCounter;
  lw::SLWImage::SelectPlane(&capture, 0);
  if (levelCounter >= levels.count) return 1;
  return ShowLevel(levels[levelCounter]) == 1 ? 0 : StepFailure(error, kErrShowLevel);
}

int CLWPA_EstimateColor::ShowLevel(float level) {
  const lw::SLWImage* factors =
      lw::SLWImage::GetPlane(&areaMask, 0) != nullptr ? &areaMask : nullptr;
  // shownLevel is updated here and compared in TakeFrame, which is how frames that still show the
  // previous level are kept out.
  return ShowDisplayLevel(pDisplaySet, this, displayDesc, level, factors, timeout, &shownLevel);
}

// --- the computations ----------------------------------------------------------------------------

void CLWPA_EstimateColor::ShowComputing() {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) == 1) {
      if (bInteractionOpen != 0) {
        const SLWCommandPair message{15, 5};
        pSessionSet->WriteLocked(this, kChannelCommandCode, &message);
      } else {
        // The pair is read before it is written so that only its code changes and the other value
        // is kept. If the lock fails, the notice is skipped and the computation goes on
        // regardless.
        SLWCommandPair status{0, 0};
        pSessionSet->ReadLocked(this, kChannelStatusPair, &status);
        status.code = 13;
        pSessionSet->WriteLocked(this, kChannelStatusPair, &status);
      }
      hold.Unlock(true);
    }
  }
  CLWStepAgent::AddProgress(5);
}

int CLWPA_EstimateColor::WritePlanes(int32_t slot, const int32_t* slotPlanes,
                                     const lw::SLWImageBuffer* const* planes, int32_t count) {
  // Stops at the first plane that cannot be written; planes written before it stay in the slot.
  for (int32_t i = 0; i < count; ++i) {
    if (WriteSlotPlane(pSessionSet, this, slot, slotPlanes[i], planes[i]) != 1) return 0;
  }
  return 1;
}

// Computes the map from the white, level and black samples, stores it and ends the run. The
// computation receives this object and reports through shown whether the progress picture replaced
// the level on the display.
int CLWPA_EstimateColor::TwoLevelMap(int* error) {
  ShowComputing();
  int32_t holes = 0;
  bool shown = false;
  if (lw::ComputeTwoLevelColorMap(samples, &displayMap, this, &holes, &shown) != 1)
    return StepFailure(error, kErrImage);
  // Brings the progress picture to its full count when the computation used fewer ticks than
  // planned.
  if (shown && progress.stepsDone < lw::kColorMapProgressTicks)
    AdvanceProgress(lw::kColorMapProgressTicks - progress.stepsDone);
  const int32_t bright = lw::SLWImage::GetPlane(&samples, lw::kTwoLevelSampleLevel) != nullptr
                             ? lw::kTwoLevelSampleLevel
                             : lw::kTwoLevelSampleWhite;
  // Stays 0 if the lock fails. The failure is returned only at the end, so that the progress
  // picture is replaced by black in either case.
  int written = 0;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) == 1) {
      const int32_t cameraPlanes[2] = {kCameraMapBright, kCameraMapBlack};
      const lw::SLWImageBuffer* cameraSources[2] = {
          lw::SLWImage::GetPlane(&samples, bright),
          lw::SLWImage::GetPlane(&samples, lw::kTwoLevelSampleBlack)};
      // The first two planes of displayMap go to planes 1 and 2 of the slot, leaving plane 0, the
      // projector-to-camera map read at the start, unchanged.
      const int32_t projectorPlanes[2] = {1, 2};
      const lw::SLWImageBuffer* projectorSources[2] = {lw::SLWImage::GetPlane(&displayMap, 0),
                                                       lw::SLWImage::GetPlane(&displayMap, 1)};
      written = WritePlanes(kSlotCameraMap, cameraPlanes, cameraSources, 2) &
                WritePlanes(kSlotProjectorMap, projectorPlanes, projectorSources, 2);
      hold.Unlock(false);
    }
  }
  if (shown) ShowLevel(0.0f);
  return written == 1 ? 0 : StepFailure(error, lw::kErrDataSetBusy);
}

// Uses the two session planes and the one white capture in samples. The result is a single plane,
// and the step ends once it is in the session.
int CLWPA_EstimateColor::ExternalMap(int* error) {
  ShowComputing();
  if (lw::ComputeExternalColorMap(samples, &displayMap, this) != 1)
    return StepFailure(error, kErrImage);
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  const int32_t plane = 0;
  const lw::SLWImageBuffer* source = lw::SLWImage::GetPlane(&displayMap, 0);
  const int written = WritePlanes(kSlotProjectorMap, &plane, &source, 1);
  hold.Unlock(false);
  return written == 1 ? 0 : StepFailure(error, lw::kErrDataSetBusy);
}

int CLWPA_EstimateColor::MultiLevelModel(int* error) {
  ShowComputing();
  // The setting counts 8-bit grey steps while the images hold levels from 0 to 1, so a value of 10
  // becomes about 0.039.
  model.params.minCamCtrlDiff = static_cast<float>(methDesc.minCamCtrlDiff) / 255.0f;
  model.params.fCamColorCut = methDesc.fCamColorCut;
  model.params.fPrjKell = methDesc.fPrjKell;
  model.params.tCorrAmb = methDesc.tCorrAmb;
  // These pointers only borrow the images; levelMeans and levelDeviations keep ownership and must
  // not change while the model is fitted.
  std::vector<const lw::SLWImage*> means, deviations;
  for (const auto& image : levelMeans) means.push_back(image.get());
  for (const auto& image : levelDeviations) deviations.push_back(image.get());
  // The empty test also protects the later size() - 1 and back(), which need at least one captured
  // level. The calls run in this order and stop at the first failure.
  if (means.empty() || model.FitSamples(levels, bIndex, means, deviations, &samples, 0) != 1 ||
      model.ApplyColorCut() != 1 ||
      model.AccumulateDisplayMap(projectorMapDesc.Width, projectorMapDesc.Height) != 1) {
    return StepFailure(error, kErrImage);
  }
  model.CompleteDisplayMap(
      [this](int32_t plane) { return CompletePlane(&model.displayMap, plane); },
      [this] { CLWStepAgent::AddProgress(5); });
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  const int32_t cameraPlanes[2] = {kCameraMapBright, kCameraMapBlack};
  // bIndex is clamped to the captured levels: a negative index gives 0, and with 6 levels an index
  // of 9 gives 5. The last captured level serves as the black image.
  const size_t b = std::min(static_cast<size_t>(std::max(bIndex, 0)), levelMeans.size() - 1);
  const lw::SLWImageBuffer* cameraSources[2] = {lw::SLWImage::GetPlane(levelMeans[b].get(), 0),
                                                lw::SLWImage::GetPlane(levelMeans.back().get(), 0)};
  const int32_t projectorPlanes[2] = {1, 2};
  const lw::SLWImageBuffer* projectorSources[2] = {lw::SLWImage::GetPlane(&model.displayMap, 0),
                                                   lw::SLWImage::GetPlane(&model.displayMap, 1)};
  const int written = WritePlanes(kSlotCameraMap, cameraPlanes, cameraSources, 2) &
                      WritePlanes(kSlotProjectorMap, projectorPlanes, projectorSources, 2);
  hold.Unlock(false);
  return written == 1 ? 0 : StepFailure(error, lw::kErrDataSetBusy);
}

// --- the display output's part -------------------------------------------------------------------

bool CLWPA_EstimateColor::StartProgress(const char* text, int32_t total) {
  if (lw::InitProgressState(total, pDisplaySet, this, &progress, static_cast<int32_t>(timeout),
                            0) != 1) {
    return false;
  }
  SLWDataSetHold hold;
  if (hold.Lock(pDisplaySet, true, this, timeout) != 1) return false;
  SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
  // The picture is drawn at the projector map's size straight into the display's content record,
  // which is why the display set stays locked until the content is marked as shown.
  if (content == nullptr ||
      lw::RenderProgressNotifyImage(text, &content->image, &progress, projectorMapDesc.Width,
                                    projectorMapDesc.Height) != 1) {
    hold.Unlock(false);
    progress.Reset();
    return false;
  }
  MarkDisplayContentShown(content);
  hold.Unlock(true);
  return true;
}

void CLWPA_EstimateColor::AdvanceProgress(int32_t ticks) {
  // Readiness is tested before each tick, so surplus ticks, or calls with no progress picture
  // running, do nothing.
  for (int32_t i = 0; i < ticks && lw::IsProgressStateReady(&progress) == 1; ++i) {
    lw::AdvanceProgressNotifyImage(&progress, nullptr);
  }
}

// Has the agent that owns the locked display data set complete one plane of a map. Returns -1 if
// there is no such agent, otherwise the answer to the request.
int CLWPA_EstimateColor::CompletePlane(lw::SLWImage* image, int32_t plane) {
  CLWAgent* display = pDisplayLink->LockedDataSetOwner();
  if (display == nullptr) return -1;
  alignas(8) lw::SLWAgentRequest block;
  lw::InitRequestBlock(&block);
  auto* job = lw::PlaceRequest<lw::SLWMapRenderRequest>(&block);
  job->kind = lw::kImageJobCompleteMap;
  // The limit on triangle edge size comes from the global geometric correction options, not from
  // this step's own settings.
  job->params[2] = lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize;
  job->plane = plane;
  job->image = image;
  return SendRequest(display, kAgentMsgImageJob, &block, timeout);
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_EstimateColor::RestoreSettings(bool inCycle) {
  // The link is asked to rearm before its settings are restored, whether or not this happens
  // within a cycle.
  pCameraLink->RequestRearm();
  return RestoreMeasureLink(pCameraLink, inCycle);
}

}  // namespace LWRunTimeEnvironement
