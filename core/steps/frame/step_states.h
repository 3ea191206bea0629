#pragma once
// The working state of the calibration step agents. Every step resets its state with the
// state's Init, from its constructor and from its release hook, so that a released step starts
// over exactly like a new one: ids -1 until creation copies them from the creation parameters,
// no links, empty images, the method-description defaults, the blob-detection defaults and the
// empty camera message {-1, 7}. Init frees what a used state still holds (image planes, work
// buffers, control blocks).
#include <cstdint>

#include "core/agents/subscription_link.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/correction_data_sets.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "core/runtime/records/calib_session_records.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/model_treat_records.h"
#include "core/runtime/records/option_records.h"

namespace LWRunTimeEnvironement {

inline constexpr int kStepNameLength = 72;

// The ids and links every measuring step takes from its creation parameters.
struct SLWMeasureStepIds {
  int32_t idCameraSet;
  int32_t idDisplaySet;
  int32_t idGuiSet;
  int32_t idSessionSet;
  CLWInterOb* pCameraLink;
  CLWInterOb* pDisplayLink;
  CLWInterOb* pGuiLink;
  CLWInterOb* pSessionLink;  // the session data set: also the progress link

  void Init();
};

// --- 3D model steps ---------------------------------------------------------------------------

struct SLW3DCalibDevSelState {
  static constexpr int32_t kDefaultSelectMode = 3;

  int32_t idSessionSet;
  int32_t idResourceSet;
  int32_t idGuiSet;
  int32_t tSelectMode;
  int32_t bFlagA;  // 0
  int32_t bFlagB;  // 1
  int32_t qCount;  // 4
  lw::SLW3DModelTreatParam treatParam;

  SLW3DCalibDevSelState() { Init(); }
  void Init();
};

struct SLW3DModelComputationState {
  int32_t idInputSets[4];
  int32_t idNotifySet;
  int32_t idOwnSet;
  int32_t idSourceSet;
  CLWInterOb* pProgressLink;
  int32_t lastProgress;  // the position AdvanceProgress wrote last
  lw::SLW3DModelTreatParam treatParam;

  SLW3DModelComputationState() { Init(); }
  void Init();
  // As the shared AdvanceProgress, but a delta of 0 does nothing and the new position is kept.
  void AdvanceProgress(CLWEntity* agent, int32_t delta);
};

struct SLW3DModelMeasureState {
  SLWMeasureStepIds ids;
  int32_t idAuxSet;
  char name[kStepNameLength];
  lw::SLWImage image;
  SLWCommandPair cameraMessage;
  int32_t iFlag;   // 1
  int32_t qCount;  // 4
  int64_t furtherBlocks[4];

  SLW3DModelMeasureState() { Init(); }
  void Init();
};

// --- brightness, threshold, bubbles ----------------------------------------------------------

struct SLWAutoBrightState {
  // Below this difference between the measured and the lower value the step turns back.
  static constexpr float kTolerance = 1.0f / 510.0f;
  // A step no larger than this has converged.
  static constexpr float kSmallestStep = 1.0f / 255.0f;

  SLWMeasureStepIds ids;
  lw::SLWImage image;
  float fBrightness;  // the projected brightness, 1.0
  float fDamping;     // 0.5
  float fMeasured;    // the measured value, 1.0
  float fFactor;      // 1.0
  float fLower;       // the lower value the measurement is compared with
  float fStep;        // the current step
  lw::SLWMethDesc methDesc;
  SLWCommandPair cameraMessage;

  SLWAutoBrightState() { Init(); }
  void Init();
  // The next brightness step from the measured value, the lower value and the current step: 0
  // once converged (the difference is below the tolerance and the step no larger than the
  // smallest step). A positive step turns back, damped, when the difference is below the
  // tolerance, a negative one when it is not. The result is kept as the current step.
  float NextStep();
};

struct SLWAutoThresholdState {
  SLWMeasureStepIds ids;
  lw::SLWImage image;
  lw::SLWMethDesc methDesc;
  lw::SLWBlobDetectParam blobDetect;
  float fFactor;  // 1.0

  SLWAutoThresholdState() { Init(); }
  void Init();
};

struct SLWBubbleInspectState {
  SLWMeasureStepIds ids;
  lw::SLWImage images[2];
  lw::SLWBlobDetectParam blobDetect;
  lw::SLWMethDesc methDesc;

  SLWBubbleInspectState() { Init(); }
  void Init();
};

// --- device concordance, colour, geometry -----------------------------------------------------

struct SLWCalibDevConcState {
  int32_t idCameraSet;
  int32_t idGuiSet;
  int32_t idSessionSet;
  int32_t idImageCtrlSet;
  CLWInterOb* pProgressLink;
  lw::SLWImage image;
  SLWCommandPair cameraMessage;
  lw::SLWMethDesc methDesc;
  lw::SLWBlobDetectParam blobDetect;
  int32_t indices[2];  // -1 none
  int32_t iFlag;       // 1

  SLWCalibDevConcState() { Init(); }
  void Init();
};

// One image slot of the colour step: an empty image, index -1.
struct SLWColorImageSlot {
  lw::SLWImage image;
  int32_t iIndex = -1;
  int32_t iWord = 0;

  void Init();
};

struct SLWEstimateColorState {
  SLWMeasureStepIds ids;
  lw::SLWMethDesc methDesc;
  SLWColorImageSlot slots[4];
  SLWCommandPair cameraMessage;
  lw::SLWBlobDetectParam blobDetect;
  int32_t furtherBlock[4];  // the first word -1

  SLWEstimateColorState() { Init(); }
  void Init();
};

struct SLWEstimateGeomState {
  static constexpr int kWorkBufferCount = 3;

  SLWMeasureStepIds ids;
  lw::SLWImage images[2];
  lw::SLWMethDesc methDesc;
  int32_t iFlag;  // 1
  float fFactor;  // 1.0
  lw::SLWGeometricCorrectionParam geomParam;
  SLWCommandPair cameraMessage;
  lw::SLWBlobDetectParam blobDetect;
  // Point buffers of the detection, owned by the state (new[]), none until a sweep needs them.
  float* workBuffers[kWorkBufferCount] = {nullptr, nullptr, nullptr};
  int32_t furtherBlock[4];  // the first word -1

  SLWEstimateGeomState() { Init(); }
  ~SLWEstimateGeomState() { ReleaseWorkBuffers(); }
  SLWEstimateGeomState(const SLWEstimateGeomState&) = delete;
  SLWEstimateGeomState& operator=(const SLWEstimateGeomState&) = delete;
  void Init();
  // Frees the work buffers; all none afterwards.
  void ReleaseWorkBuffers();
};

// --- projector intrinsics ---------------------------------------------------------------------

// What the intrinsic calibration keeps of its link to the camera data set while it pauses the
// camera's notifications: the link's state word (bit 2 held) and changed word (bit 2 changed),
// and its own notification sets: the mask of links whose notifications it takes (bit 0 the
// camera link), the bits to add to it (pending) and the bits to take out (change).
struct SLWNotifyPause {
  static constexpr uint32_t kHeldBit = 0x4;
  static constexpr uint32_t kCameraLinkBit = 0x1;

  uint32_t fLinkState;
  uint32_t fLinkChanged;
  uint32_t fNotifyMask;
  uint32_t fPending;
  uint32_t fChange;
  int32_t bPaused;

  void Init() { *this = SLWNotifyPause{0, 0, kCameraLinkBit, 0, 0, 0}; }
  // mask = (mask AND NOT change) OR pending, then both sets empty.
  void FoldSets();
};

struct SLWIntrinsicPrjCalibState {
  // Control type of the status block the step publishes on its own data set.
  static constexpr lw::ELWUMA_GUICtrlTyp kStatusBlockType = 48;

  SLWNotifyPause pause;
  int32_t idCameraSet;
  int32_t idDisplaySet;
  int32_t idGuiSet;
  int32_t idSessionSet;
  int32_t idOwnSet;
  CLWInterOb* pCameraLink;
  CLWInterOb* pOwnLink;  // to the step's own data set
  char name[kStepNameLength];
  lw::SLWImage image;
  SLWCommandPair cameraMessage;
  // The user's command (control type 47) and the status (control type 48): the blocks the
  // step's interaction shows; none until the step starts.
  lw::SLWUMA_GUICtrlData commandBlock;
  lw::SLWUMA_GUICtrlData statusBlock;

  SLWIntrinsicPrjCalibState() { Init(); }
  ~SLWIntrinsicPrjCalibState();
  SLWIntrinsicPrjCalibState(const SLWIntrinsicPrjCalibState&) = delete;
  SLWIntrinsicPrjCalibState& operator=(const SLWIntrinsicPrjCalibState&) = delete;
  void Init();
  // Stores value as the status block's first word and writes the block to the own data set's
  // set-up channel, when the state holds a status block of its full size whose first word
  // differs from value. Nothing happens when the own link cannot be opened for writing within
  // the agent's time-out (the block keeps its word). 1 written, 0 nothing done.
  int PublishValue(CLWEntity* agent, int32_t value);
  // Holds the camera link and takes it out of the notification mask; nothing when paused.
  void PauseNotifications();
  // Releases the camera link and puts it back into the mask; with noFlush the sets keep the
  // change for the next fold. Nothing when not paused.
  void ResumeNotifications(bool noFlush = false);
};

// --- manual adjustment, remote cores, round cave -----------------------------------------------

struct SLWManualMPAdjustState {
  int32_t idGuiSet;
  int32_t idAuxSet;
  int32_t idSessionSet;
  int32_t idPresetOwner;
  SLWCommandPair cameraMessage;

  SLWManualMPAdjustState() { Init(); }
  void Init();
};

struct SLWNetManualMPAdjustState {
  int32_t idGuiSet;
  SLWCommandPair cameraMessage;
  lw::SLWMethDesc methDesc;

  SLWNetManualMPAdjustState() { Init(); }
  void Init();
};

struct SLWRemoteCoreSelState {
  static constexpr int32_t kDefaultSelectKind = 3;

  int32_t tSelectKind;
  char name[kStepNameLength];

  SLWRemoteCoreSelState() { Init(); }
  void Init();
};

// Both round-cave steps (measurement and adjustment).
struct SLWCalibRoundCaveState {
  int32_t idDisplaySet;
  int32_t idGuiSet;
  int32_t idSessionSet;
  SLWCommandPair cameraMessage;
  lw::SLWMethDesc methDesc;

  SLWCalibRoundCaveState() { Init(); }
  void Init();
};

}  // namespace LWRunTimeEnvironement
