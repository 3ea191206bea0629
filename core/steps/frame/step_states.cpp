/*
 * Resets the working states of the step agents and does the few computations made on them: the
 * next brightness step, the progress position, the published status value and the pausing of
 * camera notifications. Each Init runs on a state just constructed as well as on a used one, so
 * whatever it frees must already be either empty or owned. Pausing and resuming only collect bits
 * in two sets; FoldSets then turns them into the new mask.
 */
#include "core/steps/frame/step_states.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/agents/data_set_hold.h"
#include "core/imaging/records/step_data_sets.h"
#include "core/steps/frame/step_progress.h"

namespace LWRunTimeEnvironement {
namespace {

void ClearName(char (&name)[kStepNameLength]) {
  std::fill(std::begin(name), std::end(name), '\0');
}

// T is deduced from both the array and the value, so their types must match exactly; a 64-bit
// array needs int64_t{0}, not 0.
template <typename T, size_t N>
void Fill(T (&values)[N], T value) {
  std::fill(std::begin(values), std::end(values), value);
}

}  // namespace

// The link pointers are only forgotten here, not unlocked or closed.
void SLWMeasureStepIds::Init() {
  idCameraSet = idDisplaySet = idGuiSet = idSessionSet = -1;
  pCameraLink = pDisplayLink = pGuiLink = pSessionLink = nullptr;
}

void SLW3DCalibDevSelState::Init() {
  idSessionSet = idResourceSet = idGuiSet = -1;
  tSelectMode = kDefaultSelectMode;
  bFlagA = 0;
  bFlagB = 1;
  qCount = 4;
  treatParam.SetDefaults();
}

void SLW3DModelComputationState::Init() {
  Fill(idInputSets, -1);
  idNotifySet = -1;
  idOwnSet = -1;
  idSourceSet = -1;
  pProgressLink = nullptr;
  lastProgress = 0;
  treatParam.SetDefaults();
}

void SLW3DModelComputationState::AdvanceProgress(CLWEntity* agent, int32_t delta) {
  if (delta == 0) return;
  // The qualified name is needed because the member function of the same name hides the shared
  // one. A result of -1 leaves lastProgress as it was.
  const int32_t position = LWRunTimeEnvironement::AdvanceProgress(agent, pProgressLink, delta);
  if (position >= 0) lastProgress = position;
}

void SLW3DModelMeasureState::Init() {
  ids.Init();
  idAuxSet = -1;
  ClearName(name);
  lw::SLWImage::Reset(&image);
  cameraMessage = SLWCommandPair{};
  iFlag = 1;
  qCount = 4;
  Fill(furtherBlocks, int64_t{0});
}

void SLWAutoBrightState::Init() {
  ids.Init();
  lw::SLWImage::Reset(&image);
  fBrightness = 1.0f;
  fDamping = 0.5f;
  fMeasured = 1.0f;
  fFactor = 1.0f;
  fLower = 0.0f;
  fStep = 0.0f;
  methDesc.SetDefaults();
  cameraMessage = SLWCommandPair{};
}

// The difference is signed, so a measurement under the lower value also counts as below the
// tolerance. With damping 0.5, a step of 0.2 below the tolerance becomes -0.1 and repeats until
// the difference reaches the tolerance, then becomes 0.05. Convergence is tested only below the
// tolerance, so a tiny step above it goes on. A step of 0 stays 0, so the caller has to set the
// first one.
float SLWAutoBrightState::NextStep() {
  if (fMeasured - fLower < kTolerance) {
    if (std::fabs(fStep) <= kSmallestStep) {
      fStep = 0.0f;
      return 0.0f;
    }
    if (fStep > 0.0f) fStep = -fDamping * fStep;
  } else if (fStep < 0.0f) {
    fStep = -fDamping * fStep;
  }
  return fStep;
}

void SLWAutoThresholdState::Init() {
  ids.Init();
  lw::SLWImage::Reset(&image);
  methDesc.SetDefaults();
  blobDetect = lw::SLWBlobDetectParam{};
  fFactor = 1.0f;
}

void SLWBubbleInspectState::Init() {
  ids.Init();
  for (lw::SLWImage& image : images) lw::SLWImage::Reset(&image);
  blobDetect = lw::SLWBlobDetectParam{};
  methDesc.SetDefaults();
}

void SLWCalibDevConcState::Init() {
  idCameraSet = idGuiSet = idSessionSet = idImageCtrlSet = -1;
  pProgressLink = nullptr;
  lw::SLWImage::Reset(&image);
  cameraMessage = SLWCommandPair{};
  methDesc.SetDefaults();
  blobDetect = lw::SLWBlobDetectParam{};
  Fill(indices, -1);
  iFlag = 1;
}

void SLWColorImageSlot::Init() {
  lw::SLWImage::Reset(&image);
  iIndex = -1;
  iWord = 0;
}

void SLWEstimateColorState::Init() {
  ids.Init();
  methDesc.SetDefaults();
  for (SLWColorImageSlot& slot : slots) slot.Init();
  cameraMessage = SLWCommandPair{};
  blobDetect = lw::SLWBlobDetectParam{};
  Fill(furtherBlock, 0);
  furtherBlock[0] = -1;
}

void SLWEstimateGeomState::Init() {
  ids.Init();
  for (lw::SLWImage& image : images) lw::SLWImage::Reset(&image);
  methDesc.SetDefaults();
  iFlag = 1;
  fFactor = 1.0f;
  geomParam.SetDefaults();
  cameraMessage = SLWCommandPair{};
  blobDetect = lw::SLWBlobDetectParam{};
  ReleaseWorkBuffers();
  Fill(furtherBlock, 0);
  furtherBlock[0] = -1;
}

void SLWEstimateGeomState::ReleaseWorkBuffers() {
  // Taken by reference so that the array's own pointers become null; a second call, such as the
  // destructor's after Init, then deletes nothing.
  for (float*& buffer : workBuffers) {
    delete[] buffer;
    buffer = nullptr;
  }
}

void SLWNotifyPause::FoldSets() {
  // Pending is added last, so a bit in both sets ends up set: mask 0, change 1, pending 1 gives 1,
  // while mask 1, change 1, pending 0 gives 0.
  fNotifyMask = (fNotifyMask & ~fChange) | fPending;
  fPending = 0;
  fChange = 0;
}

SLWIntrinsicPrjCalibState::~SLWIntrinsicPrjCalibState() {
  lw::FreeGUICtrlData(&commandBlock);
  lw::FreeGUICtrlData(&statusBlock);
}

void SLWIntrinsicPrjCalibState::Init() {
  pause.Init();
  idCameraSet = idDisplaySet = idGuiSet = idSessionSet = idOwnSet = -1;
  pCameraLink = nullptr;
  pOwnLink = nullptr;
  ClearName(name);
  lw::SLWImage::Reset(&image);
  cameraMessage = SLWCommandPair{};
  lw::FreeGUICtrlData(&commandBlock);
  lw::FreeGUICtrlData(&statusBlock);
}

int SLWIntrinsicPrjCalibState::PublishValue(CLWEntity* agent, int32_t value) {
  // The block is written whole as the set-up record: a shorter one would be read past its end.
  if (agent == nullptr || statusBlock.type != kStatusBlockType ||
      statusBlock.initBuffer == nullptr ||
      statusBlock.initSize < sizeof(lw::SLWIntrinsicPrjSetup)) {
    return 0;
  }
  int32_t current = 0;
  std::memcpy(&current, statusBlock.initBuffer, sizeof current);
  if (current == value) return 0;
  SLWLinkHold ownHold;
  // The link is opened before the block is touched. If the word changed first and the opening
  // failed, a retry with the same value would find it equal and never write it.
  if (pOwnLink == nullptr || ownHold.Lock(pOwnLink, kModeReadWrite, agent->timeout) != 1) return 0;
  std::memcpy(statusBlock.initBuffer, &value, sizeof value);
  pOwnLink->Write(kChannelIntrinsicSetup, statusBlock.initBuffer);
  return 1;
}

void SLWIntrinsicPrjCalibState::PauseNotifications() {
  if (pause.bPaused != 0) return;
  pause.fLinkState |= SLWNotifyPause::kHeldBit;
  pause.fLinkChanged |= SLWNotifyPause::kHeldBit;
  // A resume with noFlush may have left this bit pending; without clearing it, the fold would put
  // the camera link straight back into the mask.
  pause.fPending &= ~SLWNotifyPause::kCameraLinkBit;
  pause.fChange |= SLWNotifyPause::kCameraLinkBit;
  if (pCameraLink != nullptr) pCameraLink->ApplyPendingSettings();
  pause.FoldSets();
  pause.bPaused = 1;
}

void SLWIntrinsicPrjCalibState::ResumeNotifications(bool noFlush) {
  if (pause.bPaused == 0) return;
  pause.fLinkState &= ~SLWNotifyPause::kHeldBit;
  pause.fLinkChanged |= SLWNotifyPause::kHeldBit;
  pause.fPending |= SLWNotifyPause::kCameraLinkBit;
  pause.fChange |= SLWNotifyPause::kCameraLinkBit;
  // With noFlush the mask stays 0 while pending and change both hold 1, so the next FoldSets
  // brings the camera link back, unless a new pause clears the pending bit first.
  if (!noFlush) {
    if (pCameraLink != nullptr) pCameraLink->ApplyPendingSettings();
    pause.FoldSets();
  }
  pause.bPaused = 0;
}

void SLWManualMPAdjustState::Init() {
  idGuiSet = idAuxSet = idSessionSet = -1;
  idPresetOwner = -1;
  cameraMessage = SLWCommandPair{};
}

void SLWNetManualMPAdjustState::Init() {
  idGuiSet = -1;
  cameraMessage = SLWCommandPair{};
  methDesc.SetDefaults();
}

void SLWRemoteCoreSelState::Init() {
  tSelectKind = kDefaultSelectKind;
  ClearName(name);
}

void SLWCalibRoundCaveState::Init() {
  idDisplaySet = idGuiSet = idSessionSet = -1;
  cameraMessage = SLWCommandPair{};
  methDesc.SetDefaults();
}

}  // namespace LWRunTimeEnvironement
