/*
 * Runs the geometry measurement as a state machine driven by cycles, with the sweeps and the dot
 * method working on the shared state in measure. The first cycle reads sizes and session records,
 * allocates the images and posts AM_CONTINUE. That message picks the line or the dot branch, and
 * later cycles run workflow steps until one has to wait for a camera frame. The measuring
 * functions call back into the step to show pictures and take frames. Showing a picture records
 * which one is up, and capturing refuses frames that do not show it yet.
 */
#include "core/steps/geometry/geometry_step.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/agents/agent_messages.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/progress_images.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/geometry/geometry_sweeps.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr int kErrNoDisplayAgent = 24;
constexpr int kErrNoContent = 48;
constexpr int kErrWorkflowStep = 53;
constexpr int kErrNoAnswer = 59;
constexpr int32_t AM_GET_OUTPUT_RECT = 27;
constexpr int32_t AM_RENDER_CALIB_MAP = 32;
constexpr LWDataSetChannel kChannelCameraFrame = 42;
constexpr LWDataSetChannel kChannelCameraDesc = 44;
constexpr LWDataSetChannel kChannelExternalMaskDesc = 72;
constexpr int32_t kUserMaskContent = 13;
// A side no display output has; larger rectangles are refused before anything is allocated.
constexpr int32_t kMaxProjectorSide = 16384;
// An image job on a software renderer may take seconds for a large map.
constexpr uint32_t kImageJobWait = 120000;
// Either bit of fExtCalib turns on the dot-grid analysis, but 0x8000 also sets the fixed small
// filter: 0x4 gives the analysis alone, 0x8000 gives both.
constexpr uint32_t kDotGridAnalysisBits = 0x4u | 0x8000u;
constexpr uint32_t kFixedSmallFilterBit = 0x8000u;

// Create runs only on a description that Set has accepted. Any result other than 1 means there is
// no usable image, and callers test for exactly that.
int MakeImage(lw::SLWImage* image, const char* name, int32_t width, int32_t height, int32_t format,
              int32_t planes) {
  lw::SLWImageDesc desc;
  if (lw::SLWImageDesc::Set(&desc, name, width, height, format, planes, 0, 0, 0) != 1) return 0;
  return lw::SLWImage::Create(image, &desc, 1);
}

// Dereferences plane 0 without a test, so call it only after the image has been filled. The change
// flags are ORed in so that changes still pending in the record are kept.
void MarkShown(SLWDisplayContentRecord* record) {
  record->image.planes[0]->state = 1;
  record->tSource = kContentSourcePlanes;
  record->bDelivered = 0;
  record->fChanged |= kContentImageChanged | kContentParamsChanged;
}

// An empty area mask fails the plane test, so the grey picture is then drawn without factors; so
// does a mask of another size than the pattern.
bool FactorMapFits(const lw::SLWImage& factors, const lw::SLWImageDesc& desc) {
  const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&factors, 0);
  return plane != nullptr && plane->data != nullptr && factors.desc.Width == desc.Width &&
         factors.desc.Height == desc.Height;
}

// Sets all n elements back to their defaults, old ones included. After a failed allocation the
// vector is empty, so the size comparisons in the preparation see a mismatch and try again on the
// next run.
template <typename T>
bool Resized(std::vector<T>* values, size_t n) {
  try {
    values->assign(n, T{});
    return true;
  } catch (const std::bad_alloc&) {
    values->clear();
    return false;
  }
}

}  // namespace

CLWPA_EstimateGeom::CLWPA_EstimateGeom() : CLWStepAgent(kAgentType) {
  answerForm = AnswerForm::kMessage;
  bCyclesWhileOpen = 1;  // the dialog shows the camera while the step measures
  measure.methDesc.SetDefaults();
  measure.geomParam.SetDefaults();
}

CLWPA_EstimateGeom::~CLWPA_EstimateGeom() {
  ReleaseRun();
}

CLWAgent* CLWPA_EstimateGeom::Make() {
  return new (std::nothrow) CLWPA_EstimateGeom;
}

// Drops what a run allocated and resets its state. The strip lists only lose their count, because
// their room is reserved once, in OnCreate.
void CLWPA_EstimateGeom::ReleaseRun() {
  lw::SLWGeomMeasure& m = measure;
  for (lw::SLWImage* image :
       {&m.patternLine, &m.pattern, &m.capture, &m.averaged, &m.binarised, &m.ring, &m.dotGrid,
        &m.cameraToProjector, &m.projectorToCamera, &m.reference, &m.areaMask, &m.settle.planes}) {
    lw::SLWImage::Reset(image);
  }
  // Swapping with a temporary gives the memory back; clear() would keep the capacity of these
  // per-pixel buffers.
  std::vector<lw::SLWGeomAccumulator>().swap(m.accumulators);
  std::vector<lw::SLWStripIndex>().swap(m.stripIndexX);
  std::vector<lw::SLWStripIndex>().swap(m.stripIndexY);
  m.stripsX.count = 0;
  m.stripsY.count = 0;
  lw::SLWWarpGrid::Clear(&m.resultGrid);
  lw::SLWWarpGrid::Clear(&m.cornerGrid);
  m.settle.bArmed = 0;
  m.bSettleArmed = 0;
  m.series = 0;
  // With bPrepared left at 1, OnCycle would return early at kPrepare and the preparation would not
  // run again.
  bPrepared = 0;
  qStaleFrames = 0;
  shownPattern = SLWShownPicture{};
}

// Returns -1 with the reason in params->error, except when p has the wrong type and there is no
// such field to fill.
int CLWPA_EstimateGeom::OnCreate(CLWParam* p) {
  auto* params = dynamic_cast<CLWPAP_EstimateGeom*>(p);
  if (params == nullptr) return -1;
  if (params->CheckFields() != 1) {
    params->error = lw::kErrBadRequest;
    return -1;
  }
  if (BindMeasureSets(params, kLinkTrigger, &pCameraSet, &pCameraLink, &pDisplaySet,
                      &pDisplayLink) != 1)
    return -1;
  measure.gridInterpolation = params->iGeomOption;
  if (measure.stripsX.Reserve(100) != 1 || measure.stripsY.Reserve(100) != 1) {
    params->error = kErrStepNoMemory;
    return -1;
  }
  // Cycles begin last, once the links and strip lists they work with are in place.
  BeginCycles();
  return 1;
}

// --- the step machine ----------------------------------------------------------------------------

int CLWPA_EstimateGeom::OnCycle(int* error) {
  // Each entry point sets this before it dispatches. ShowOnDisplay reads it to decide whether a
  // frame has to be skipped, and StopCamera hands it on when the camera link is restored.
  inCycle_ = true;
  // Frames that come between the preparation and its AM_CONTINUE wait for it.
  if (LoadStep() == kPrepare && bPrepared != 0) return 1;
  return Dispatch(error);
}

// Starts the measurement after a finished preparation. A repeated AM_CONTINUE has no effect, since
// SetStep has already left kPrepare by then. An unknown tCorrGeom fails the step.
int CLWPA_EstimateGeom::OnStepMessage(int* error, int32_t*, int32_t code, intptr_t) {
  if (code != AM_CONTINUE || LoadStep() != kPrepare || bPrepared == 0) return 1;
  inCycle_ = false;
  measure.series = 0;
  switch (measure.methDesc.tCorrGeom) {
    case 1:
      SetStep(kLineCoarseX);
      break;
    case 2:
      SetStep(kDotCoarseX);
      break;
    default:
      return StepFailure(error, lw::kErrGeomPattern);
  }
  return Dispatch(error);
}

// Runs workflow steps back to back within one call until one waits, fails or is the last. Returns
// 1 to stay active, 0 when the measurement is finished and -1 on failure.
int CLWPA_EstimateGeom::Dispatch(int* error) {
  for (;;) {
    const int32_t step = LoadStep();
    if (step == kPrepare) {
      if (Prepare(error) != 1) return -1;
      // Must be set before the message is posted, because OnStepMessage ignores AM_CONTINUE while
      // bPrepared is 0.
      bPrepared = 1;
      PostMessage(this, AM_CONTINUE, 0, nullptr, timeout);
      return 1;
    }
    // The measuring functions see measure, not the agent's own flag, so the copy is refreshed
    // before each workflow step.
    measure.bInteractionOpen = bInteractionOpen;
    const int done = RunWorkflowStep(step, error);
    if (done < 0) return -1;
    if (step == kLineResult || step == kDotCompute) return 0;  // the step is finished
    if (done == 0) return 1;                                   // waiting for camera frames
    // A grid analysis without the bWithLNSHyp option jumps straight to the computation instead of
    // taking the next step in sequence.
    if (step == kDotValidate && measure.bDotGridAnalysis != 0 &&
        measure.geomParam.bWithLNSHyp == 0) {
      SetStep(kDotCompute);
      continue;
    }
    NextStep();
  }
}

// Both branches share the sweeps, which may return 0 to wait for a frame. The result and
// computation steps cannot wait: anything but 1 from them becomes -1. Validation cannot wait
// either, as its 0 counts as done.
int CLWPA_EstimateGeom::RunWorkflowStep(int32_t step, int* error) {
  using lw::GeomAxis;
  lw::SLWGeomMeasure* m = &measure;
  switch (step) {
    case kLineCoarseX:
    case kDotCoarseX:
      return lw::CoarseStripSweep(m, this, GeomAxis::kX, error);
    case kLineCoarseY:
    case kDotCoarseY:
      return lw::CoarseStripSweep(m, this, GeomAxis::kY, error);
    case kLineFineX:
    case kDotFineX:
      return lw::FineLineSweep(m, this, GeomAxis::kX, error);
    case kLineFineY:
    case kDotFineY:
      return lw::FineLineSweep(m, this, GeomAxis::kY, error);
    case kLineResult:
      return lw::LineSweepResult(m, this, error) == 1 ? 1 : -1;
    case kDotPattern:
      return lw::RunDotPhase(m, this, error);
    case kDotValidate:
      return lw::ValidateDotGrid(m, this, error) < 0 ? -1 : 1;
    case kDotCompute:
      return lw::ComputeDotGeometry(m, this, error) == 1 ? 1 : -1;
    default:
      return StepFailure(error, kErrWorkflowStep);
  }
}

// --- the preparation -----------------------------------------------------------------------------

int CLWPA_EstimateGeom::ReadOutputRect(int* error) {
  CLWAgent* display = pDisplayLink->LockedDataSetOwner();
  if (display == nullptr) return StepFailure(error, kErrNoDisplayAgent);
  // Entries 2 and 3 of the answer are taken as width and height. They start at 0, so an agent that
  // answers without filling them is refused.
  int32_t rect[4] = {0, 0, 0, 0};
  if (SendRequest(display, AM_GET_OUTPUT_RECT, rect, timeout) != 1 || rect[2] < 1 || rect[3] < 1)
    return StepFailure(error, kErrNoAnswer);
  if (rect[2] > kMaxProjectorSide || rect[3] > kMaxProjectorSide)
    return StepFailure(error, lw::kErrGeomImage);
  measure.projectorWidth = rect[2];
  measure.projectorHeight = rect[3];
  measure.displayAgentType = display->type;
  return 1;
}

// Needs the projector size from ReadOutputRect and supplies the camera size that ReadSession
// builds its images with.
int CLWPA_EstimateGeom::PrepareImages(int* error) {
  lw::SLWGeomMeasure& m = measure;
  const int32_t pw = m.projectorWidth, ph = m.projectorHeight;
  // The line buffer is as long as the longer projector side, so it can hold a row or a column:
  // 1920 x 1080 gives 1920 x 1.
  if (lw::SLWImageDesc::Set(&patternDesc, "pattern", pw, ph, lw::LW_PF_GREY8, 1, 0, 0, 0) != 1 ||
      lw::SLWImage::Create(&m.pattern, &patternDesc, 1) != 1 ||
      MakeImage(&m.patternLine, "pattern line", std::max(pw, ph), 1, lw::LW_PF_GREY8, 1) != 1) {
    return StepFailure(error, lw::kErrGeomImage);
  }
  if (PrepareDisplayOutput(pDisplaySet, this, timeout) != 1)
    return StepFailure(error, kErrNoContent);
  if (ReadCameraDesc(pCameraLink, &cameraDesc) != 1) return StepFailure(error, lw::kErrDataSetBusy);
  const int32_t cw = cameraDesc.Width, ch = cameraDesc.Height;
  // Three frames per sample are taken when there is no core or no answer. An answer below 1 is
  // raised to 1 when the capture image is made, so it has at least one plane.
  int32_t perSample = 3;
  if (core == nullptr || core->frontend.GetCameraImagePerSampleQ(&perSample, timeout) != 1)
    perSample = 3;
  if (MakeImage(&m.ring, "ring", cw, ch, lw::LW_PF_GREY8, 1) != 1 ||
      MakeImage(&m.binarised, "binarised", cw, ch, lw::LW_PF_FLOAT_GREY, 1) != 1 ||
      MakeImage(&m.capture, "capture", cw, ch, lw::LW_PF_FLOAT_GREY, std::max(perSample, 1)) != 1) {
    return StepFailure(error, lw::kErrGeomImage);
  }
  // Both sides are widened before multiplying: 60000 x 60000 is 3.6 billion, more than an int32_t
  // holds.
  const size_t pixels = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  // The sides are compared as well as the count, because pixels are indexed by row x width +
  // column: 1280 x 1024 and 1024 x 1280 both have 1310720 pixels but a different layout. The Y
  // index is only emptied here; ReadSession sizes it when the dot method needs it.
  if (m.cameraWidth != cw || m.cameraHeight != ch || m.accumulators.size() != pixels) {
    if (!Resized(&m.accumulators, pixels) || !Resized(&m.stripIndexX, pixels))
      return StepFailure(error, kErrStepNoMemory);
    m.stripIndexY.clear();
  }
  m.cameraWidth = cw;
  m.cameraHeight = ch;
  // The sweeps add into these sums, so they have to start at zero even when the buffer is reused.
  std::fill(m.accumulators.begin(), m.accumulators.end(), lw::SLWGeomAccumulator{});
  m.stripsX.count = 0;
  m.stripsY.count = 0;
  // ReadSession only turns on the switches its branch calls for, so values of an earlier run must
  // be cleared first. The line method leaves all four at 0.
  m.bDotGridAnalysis = m.bFixedSmallFilter = m.bExtraHypothesis = m.bSecondReference = 0;
  m.externalMaskDesc = lw::SLWImageDesc{};
  return 1;
}

// Copies the records and image planes under one lock, so that they belong to the same state of the
// session. Nothing is written, hence every unlock here passes false, and each early exit after the
// lock has to unlock too.
int CLWPA_EstimateGeom::ReadSession(int* error) {
  lw::SLWGeomMeasure& m = measure;
  SLWDataSetHold hold;
  if (hold.Lock(pSessionSet, true, this, timeout) != 1)
    return StepFailure(error, lw::kErrDataSetBusy);
  lw::SLWAutoBrightParam bright;
  pSessionSet->ReadLocked(this, kChannelThresholdCtrl, &m.thresholdCtrl);
  pSessionSet->ReadLocked(this, kChannelAutoBrightParam, &bright);
  pSessionSet->ReadLocked(this, kChannelMethod, &m.methDesc);
  // Reset first, so that a run without bAWBCamUsed does not inherit the settle values of an
  // earlier one.
  m.settleParam = lw::SLWCameraSettleParam{};
  if (m.methDesc.bAWBCamUsed != 0) ReadCameraSettleParam(pSessionSet, this, &m.settleParam);
  const int32_t cw = m.cameraWidth, ch = m.cameraHeight;
  if (MakeImage(&m.reference, "reference", cw, ch, lw::LW_PF_FLOAT_GREY, 2) != 1) {
    hold.Unlock(false);
    return StepFailure(error, lw::kErrGeomImage);
  }
  int32_t projectorPlanes = 1;
  // The line method does not read this record, so without the defaults it would keep the options
  // of an earlier dot run.
  m.geomParam.SetDefaults();
  if (m.methDesc.tCorrGeom == 2) {
    if (m.stripIndexY.size() != m.stripIndexX.size() &&
        !Resized(&m.stripIndexY, m.stripIndexX.size())) {
      hold.Unlock(false);
      return StepFailure(error, kErrStepNoMemory);
    }
    pSessionSet->ReadLocked(this, kChannelLevelOfDetail, &m.geomParam);
    // The two hypothesis options exclude each other. With an analysis bit set, bWithLNSHyp decides
    // on the second projector plane and bExtLoD0Hyp is not looked at; without one it is the other
    // way round.
    if ((m.methDesc.fExtCalib & kDotGridAnalysisBits) != 0) {
      pSessionSet->ReadLocked(this, kChannelExternalMaskDesc, &m.externalMaskDesc);
      m.bDotGridAnalysis = 1;
      m.bFixedSmallFilter = (m.methDesc.fExtCalib & kFixedSmallFilterBit) != 0 ? 1 : 0;
      projectorPlanes = m.geomParam.bWithLNSHyp != 0 ? 2 : 1;
    } else {
      m.bExtraHypothesis = m.geomParam.bExtLoD0Hyp != 0 ? 1 : 0;
      projectorPlanes = m.bExtraHypothesis != 0 ? 2 : 1;
    }
  }
  ReadSlotPlane(pSessionSet, this, kSlotCameraMap, &m.reference, 0);
  lw::SLWImageDesc maskDesc;
  // The user's mask goes into plane 1 only when it has exactly the camera size, since it is used
  // pixel by pixel beside plane 0. Otherwise bSecondReference stays 0.
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotCameraMask, 2), &maskDesc) == 1 &&
      lw::IsValidImageDesc(&maskDesc) == 1 && maskDesc.tContent == kUserMaskContent &&
      maskDesc.Width == cw && maskDesc.Height == ch) {
    m.bSecondReference = ReadSlotPlane(pSessionSet, this, kSlotCameraMask, &m.reference, 1);
  }
  // The area mask is optional. It is emptied first so that no earlier mask remains, and emptied
  // again when loading fails; the run then goes on without masking.
  lw::SLWImage::Reset(&m.areaMask);
  lw::SLWImageDesc areaDesc;
  if (pSessionSet->ReadLocked(this, ImageSlotChannelNumber(kSlotDisplayArea, 2), &areaDesc) == 1 &&
      lw::IsValidImageDesc(&areaDesc) == 1 &&
      (MakeImage(&m.areaMask, "area", areaDesc.Width, areaDesc.Height, lw::LW_PF_FLOAT_GREY, 1) !=
           1 ||
       ReadSlotPlane(pSessionSet, this, kSlotDisplayArea, &m.areaMask, 0) != 1)) {
    lw::SLWImage::Reset(&m.areaMask);
  }
  hold.Unlock(false);
  m.patternGrey = bright.fFullPrjBrightness;
  // These maps need only values already copied, so the session set is no longer held while they
  // are allocated.
  if (MakeImage(&m.projectorToCamera, "projector to camera", m.projectorWidth, m.projectorHeight,
                lw::LW_PF_FLOAT_RGB, projectorPlanes) != 1 ||
      MakeImage(&m.cameraToProjector, "camera to projector", cw, ch, lw::LW_PF_FLOAT_RGB, 1) != 1) {
    return StepFailure(error, lw::kErrGeomImage);
  }
  return 1;
}

// Writes the command pair and releases the session set before opening the interaction, so the lock
// is not held during that call.
int CLWPA_EstimateGeom::OpenGeometryInteraction(int* error) {
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1)
      return StepFailure(error, kErrStepNotifyUnread);
    const SLWCommandPair message{4, 3};
    if (pSessionSet->WriteLocked(this, kChannelCommandCode, &message) != 1) {
      hold.Unlock(false);
      return StepFailure(error, kErrStepNotifyUnread);
    }
    hold.Unlock(true);
  }
  SLWGuiDataEntry members[2] = {MakeGuiMember(1, pSessionSet, kChannelCommandCode, true),
                                MakeGuiMember(5, pCameraSet, kChannelCameraDesc, true)};
  members[1].fLinkMask = kChangeMaskOwnerWrites;
  return OpenInteraction(kInteractionGeometry, members, 2, LoadStep(), true, error);
}

int CLWPA_EstimateGeom::Prepare(int* error) {
  // The order is fixed: the image sizes come from the output rectangle, and the session images
  // from the camera size found in between. The first failure stops the chain.
  if (ReadOutputRect(error) != 1 || PrepareImages(error) != 1 || ReadSession(error) != 1) return -1;
  // Without a front end the step measures without a dialog, and an interaction that is already
  // open is kept.
  if (pGuiLink != nullptr && bInteractionOpen == 0 && OpenGeometryInteraction(error) != 1)
    return -1;
  // From now on camera frames alone drive the cycles.
  RequestTickBit(false);
  pCameraLink->RequestRearm();
  RequestLinkKind(pCameraLink, kLinkTrigger);
  return 1;
}

// --- what the sweeps and the dot method ask of the step ------------------------------------------

template <typename Fill>
int CLWPA_EstimateGeom::ShowOnDisplay(Fill fill) {
  // Locks the display set, lets fill write the content record and publishes it. When fill returns
  // anything but 1, the lock is released without publishing and shownPattern keeps its old value.
  SLWDataSetHold hold;
  if (pDisplaySet == nullptr || hold.Lock(pDisplaySet, true, this, timeout) != 1) return 0;
  SLWDisplayContentRecord* content = DisplayContentOf(pDisplaySet, this);
  if (content == nullptr || fill(content) != 1) {
    hold.Unlock(false);
    return 0;
  }
  // Taken while the set is still locked, so that it identifies this picture and not one written
  // afterwards.
  shownPattern = ShownPictureOf(pDisplaySet);
  hold.Unlock(true);
  // A picture shown outside a cycle may be followed by a frame that was already under way, so
  // CaptureFrame drops one. The value is set, not added: two pictures in a row still cost one
  // frame.
  if (!inCycle_) qStaleFrames = 1;
  return 1;
}

int CLWPA_EstimateGeom::ShowPatternImage() {
  return ShowOnDisplay([this](SLWDisplayContentRecord* content) {
    lw::SLWImage& image = content->image;
    const lw::SLWImageBuffer* from = lw::SLWImage::GetPlane(&measure.pattern, 0);
    if (from == nullptr || from->data == nullptr) return 0;
    // The display's image is reused while its description matches the pattern and is created anew
    // otherwise.
    if ((lw::SLWImage::IsValid(&image) != 1 ||
         lw::SLWImageDesc::Differs(&image.desc, &measure.pattern.desc) != 0) &&
        lw::SLWImage::Create(&image, &measure.pattern.desc, 0) != 1) {
      return 0;
    }
    lw::SLWImageBuffer* to = lw::SLWImage::GetPlane(&image, 0);
    // The copy takes its length from the source, so a target of another size must be refused
    // before it.
    if (to == nullptr || to->data == nullptr || to->size != from->size) return 0;
    std::memcpy(to->data, from->data, from->size);
    MarkShown(content);
    return 1;
  });
}

int CLWPA_EstimateGeom::ShowGrey(int32_t level) {
  // Clamping comes before the narrowing cast: 300 becomes 255, where the cast alone would wrap it
  // to 44.
  const auto grey = static_cast<uint8_t>(std::clamp(level, 0, 255));
  return ShowOnDisplay([&](SLWDisplayContentRecord* content) {
    const lw::SLWImage* factors =
        FactorMapFits(measure.areaMask, patternDesc) ? &measure.areaMask : nullptr;
    return FillDisplayContentGrey(content, patternDesc, grey, factors);
  });
}

int CLWPA_EstimateGeom::ShowProgressPicture() {
  return ShowOnDisplay([this](SLWDisplayContentRecord* content) {
    lw::SLWProgressState state;
    if (lw::RenderProgressNotifyImage("calculating geometry", &content->image, &state,
                                      measure.projectorWidth, measure.projectorHeight) != 1) {
      return 0;
    }
    MarkShown(content);
    return 1;
  });
}

// Returns 0 at each gate that leaves the series incomplete. With three planes, the first two
// accepted frames return 0 and the third starts the binarisation. The caller has to set
// capturePlane back to 0 before the next series.
int CLWPA_EstimateGeom::CaptureFrame(lw::GeomCapture kind, int* error) {
  lw::SLWGeomMeasure& m = measure;
  if (!pCameraLink->IsLocked()) return 0;  // a cycle without a new frame
  if (qStaleFrames > 0) {
    --qStaleFrames;
    return 0;
  }
  // A frame exposed before the output presented the pattern is given back at the cycle's end;
  // the camera's next frame comes a pacing interval later.
  if (!CameraFrameShowsPicture(pCameraLink, pDisplaySet, shownPattern)) return 0;
  lw::SLWImageBuffer* frame = nullptr;
  lw::SLWImageDesc frameDesc;
  // All per-pixel buffers were sized from cameraDesc, so a frame of any other size fails the step
  // instead of being converted.
  if (pCameraLink->Read(kChannelCameraFrame, &frame) != 1 || frame == nullptr ||
      frame->data == nullptr || pCameraLink->Read(kChannelCameraDesc, &frameDesc) != 1 ||
      frameDesc.Width != cameraDesc.Width || frameDesc.Height != cameraDesc.Height) {
    return StepFailure(error, lw::kErrGeomImage);
  }
  // Frames are used up by the settle check until it reports 1. The frame that settles it is not
  // wasted: it falls through and becomes the first captured plane.
  if (m.bSettleArmed != 0) {
    const int settled = lw::SLWCameraSettle::Check(&m.settle, frame->data, &frameDesc);
    if (settled == 0) return 0;
    if (settled != 1) return StepFailure(error, lw::kErrGeomImage);
    m.bSettleArmed = 0;
  }
  const int32_t planes = m.capture.planes.count;
  // A frame after the last plane is unexpected. The plane turns to -1 and the call returns -1 with
  // *error untouched, as it does for later frames until capturePlane is reset.
  if (m.capturePlane >= planes) m.capturePlane = -1;
  if (m.capturePlane < 0) return -1;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&m.capture, m.capturePlane);
  lw::SLWImageDesc one = m.capture.desc;
  one.tDesired = 1;
  if (plane == nullptr || lw::ConvertImage(&one, plane, frame->data, &frameDesc) != 1)
    return StepFailure(error, lw::kErrGeomImage);
  plane->fillTick = frame->fillTick;
  ++m.capturePlane;
  // A series of several planes asks for the rearm only with its last frame: with three planes at
  // capturePlane 3, not at 1 or 2.
  if (planes < 2 || m.capturePlane == planes) pCameraLink->RequestRearm();
  if (m.capturePlane < planes) return 0;
  return lw::BinariseCapture(&m, kind) == 1 ? 1 : StepFailure(error, lw::kErrGeomImage);
}

// CaptureFrame disarms the settle once it has succeeded, so it must be armed again for each series
// that needs it.
int CLWPA_EstimateGeom::ArmCameraSettle() {
  if (lw::SLWCameraSettle::Start(&cameraDesc, &measure.settle, measure.settleParam) != 1) return 0;
  measure.bSettleArmed = 1;
  return 1;
}

// Passes inCycle_ because the measuring functions can get here from a cycle or from a message;
// RestoreSettings is told by its caller instead.
void CLWPA_EstimateGeom::StopCamera() {
  RestoreMeasureLink(pCameraLink, inCycle_);
}

int CLWPA_EstimateGeom::RenderCalibMap(lw::SLWMapRenderRequest* request) {
  CLWAgent* display = pDisplayLink->LockedDataSetOwner();
  return SendRequest(display, AM_RENDER_CALIB_MAP, request, kImageJobWait);
}

// A negative result of AddProgress is the failure; any other value, 0 included, counts as success.
int CLWPA_EstimateGeom::RaiseProgress(int32_t n) {
  return AddProgress(n) >= 0 ? 1 : 0;
}

int CLWPA_EstimateGeom::WriteEndStatus() {
  int written = 0;
  {
    SLWDataSetHold hold;
    if (hold.Lock(pSessionSet, true, this, timeout) != 1) return 0;
    if (bInteractionOpen != 0) {
      const SLWCommandPair status{15, 5};
      written = pSessionSet->WriteLocked(this, kChannelCommandCode, &status);
    } else {
      SLWCommandPair status;
      // The pair is read first so that only its code changes and the other half is written back as
      // it was.
      pSessionSet->ReadLocked(this, kChannelCommandKind, &status);
      status.code = 13;
      written = pSessionSet->WriteLocked(this, kChannelCommandKind, &status);
    }
    hold.Unlock(true);
  }
  // Progress is raised after the session set is released, and even when the status was not
  // written, because it is evaluated first. The result is 1 only if both succeeded.
  return RaiseProgress(5) == 1 && written == 1 ? 1 : 0;
}

// --- the end -------------------------------------------------------------------------------------

int CLWPA_EstimateGeom::RestoreSettings(bool inCycle) {
  return RestoreMeasureLink(pCameraLink, inCycle);
}

int CLWPA_EstimateGeom::OnStepDeactivate(int*) {
  // patternDesc becomes valid during the preparation, so a step stopped before that leaves the
  // display alone. Otherwise the display goes black, and a failure to do so does not hold up the
  // deactivation.
  if (pDisplayLink != nullptr && lw::IsValidImageDesc(&patternDesc) == 1) ShowGrey(0);
  return 1;
}

}  // namespace LWRunTimeEnvironement
