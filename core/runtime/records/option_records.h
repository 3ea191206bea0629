#pragma once
// Option records that the options loader fills from the options file and the agents read later:
// calibration-step parameters, presenter and input settings and file-writing options. Each has
// its built-in defaults, set by its reset before the file is read. All are plain data, copied by
// value. "Flag" fields hold 0 or 1; time-outs are milliseconds.
#include <cstdint>

#include "core/runtime/records/pose_file_request.h"

namespace lw {

// ProcessOptions/GeometricCorrection/LoD.
struct SLWGeometricCorrectionParam {
  float validBubbleSzFactor = 0.5f;
  float minBubbleDimSz = 3.0f;
  int32_t validateBubblePolyOrder = 2;
  float validateBubbleDimDiffMax = 1.0f;
  int32_t bValidateBubbleOneSide = 1;
  int32_t bExtLoD0FillOneByOne = 0;
  int32_t qExtLoD0PtsPerQuarter = 12;
  int32_t tExtLoD0Extrapolation = 2;
  float maxExtLoD0ExtrapolateError = 1e-7f;
  int32_t maxExtLod0ExtrapolateIterateQ = 20;
  int32_t extLoD0PolyPolyOrder = 4;
  int32_t maxExtLoD0GridPtExtrapolateDist = 1;
  int32_t maxExtLoD0ExtrapolateLinearizeAngle = 1;
  int32_t bExtrapolateAbsentBubbles = 1;
  int32_t bDetectOutsideCamSpace = 0;
  int32_t MaxBubbleExtrapolateDist = 5;
  int32_t qPtsPerQuarter = 32;
  int32_t qHomoHypothesis = 1;
  int32_t qStagePerSector = 5;
  int32_t bEraseBadSector = 0;
  float maxAngleDiff = 45.0f;
  int32_t P2CGenFltSz = 3;
  float P2CGenSigma = 0.6f;
  int32_t iReserved0 = 0;
  double fFixedValues[3] = {90.0, 1.0, 100.0};  // no option key fills them
  float AreaSizeFactor = 1.2f;
  int32_t iReserved1 = 0;  // never below 0
  int32_t bWithLNSHyp = 0;
  int32_t bExtLoD0Hyp = 0;
  int32_t bRegularise = 0;
  int32_t bUseContourBasedEdgeBlend = 0;
  int32_t bUseHighQualityEdgeBlend = 0;
  int32_t bUsePointBasedC2PMapping = 0;
  int32_t bExtAreaDetection = 1;
  int32_t bExtLineDetection = 1;
  int32_t bFilterLineImages = 0;
  int32_t iReserved2 = 0;
  float EdgeBlendLinearisationFactor = 0.0f;
  int32_t iReserved3[2] = {};
  int32_t bSaveIndividualPrjCalib = 0;
  float fCntAspectRatio = 0.0f;  // no option key; set by an export
  int32_t CameraImagePerSampleQ = 3;
  int32_t tCamSpaceConvert = 0;  // 0 or 1; no option key, set by an export
  int32_t iReserved5 = 0;

  // Clears the whole record, then the built-in defaults.
  void SetDefaults() { *this = SLWGeometricCorrectionParam{}; }
  // The record's limits, applied after every change: AreaSizeFactor at least 0.1, the word after
  // it and the content aspect ratio at least 0, CameraImagePerSampleQ at least 1, a camera-space
  // conversion kind other than 0 or 1 becomes 0. Returns the record.
  SLWGeometricCorrectionParam& Clamp();
};

// ProcessOptions/MultiPrjCalibration/Common.
struct SLWMultiPrjCalibOptions {
  int32_t bReuseExisting = 1;
  int32_t bReusePrjPowerValues = 0;
  float maxCamBright = 1.0f;
  int32_t defThresholdLineWidth = 5;
  float minThresholdValue = 0.0f;
  int32_t thresholdMeasureFilterSz = 1;
  float thresholdMeasureFactor = 1.0f;
  float minPrjBrightness = 0.0f;
  int32_t bCacheIntermediateData = 0;
  int32_t bUseHighlightCompensation = 0;
  float highlightCompensationFactor = 1.0f;
  uint8_t minCamPxActivation = 0;
  int32_t bOutputHighlightCompensation = 0;
  float outputHighlightCompensationFactor = 1.0f;
  int32_t bFixOutputChroma = 0;

  void SetDefaults() { *this = SLWMultiPrjCalibOptions{}; }
};

// RuntimeOptions/Calibrations/ManualMP: the default preset of the manual multi-projector
// adjustment.
struct SLWManualMPPresetParam {
  int32_t iReserved0[3] = {};
  int32_t presetTyp = 0;
  float virtualCameraRatio = 16.0f / 9.0f;
  float virtualCanvasRatio = 4.0f / 3.0f;
  float virtualCameraMarginX = 100.0f;
  float virtualCameraMarginY = 100.0f;
  float contentOverlapX = 200.0f;
  float contentOverlapY = 200.0f;
  int32_t qFixedCounts[2] = {2, 2};  // no option key fills them
  int32_t iReserved1 = 0;

  void SetDefaults() { *this = SLWManualMPPresetParam{}; }
  static SLWManualMPPresetParam Defaults() { return {}; }
  // The preset's limits, applied after every change: presetTyp outside 0..3 becomes 0, a camera
  // ratio of 0 or less 16:9, a canvas ratio of 0 or less 4:3, negative margins and overlaps 0,
  // counts below 2 (compared unsigned) 2. Returns the record.
  SLWManualMPPresetParam& Clamp();
};

// ProcessOptions/Model3D/PoseFile.
struct SLWPoseFileParam {
  char rootName[72] = "Orvane";
  char fileExtension[72] = "cal";
  int32_t bWithIntrinsic = 1;
  int32_t bSymmetricFrustrum = 0;
  int32_t bClearedDistorsion = 0;
  int32_t bTransposed = 1;
  int32_t bWriteSurveySet = 1;

  void SetDefaults() { *this = SLWPoseFileParam{}; }
  // Copies the options into the request's option block: the root name (the maker name when
  // rootName is empty) and the four writer flags; the path and bWriteSurveySet are not touched.
  // Nothing happens without a request.
  void FillWriteOptions(SLWPoseFileWriteRequest* request) const;
};

// RuntimeOptions/Presenter/ContentCache.
struct SLWContentCacheParam {
  int32_t bUseIfAvailable = 0;
  int32_t qFramesMin = 6;
  int32_t qContentCandidates = 3;
  int32_t iReserved0 = 0;
  double fDelayTimeGet = 2.0;
  double fMaxFrameDifference = 0.6;
  int32_t bNotifyInterFrames = 0;

  void SetDefaults() { *this = SLWContentCacheParam{}; }
};

// The content-cache options that new agents and presentation resources take: the built-in
// defaults overlaid with the process-wide record when one is set.
SLWContentCacheParam CurrentContentCacheOptions();
// Points CurrentContentCacheOptions at the process-wide content-cache record that the options
// file fills (null: the built-in defaults). Set before agents are created; read without a lock.
void SetContentCacheOptionsSource(const SLWContentCacheParam* source);

// RuntimeOptions/Presenter/ImageTransport.
struct SLWPresenterTransportOptions {
  int32_t bUseDirectCntOnSingleDisp = 1;
  int32_t bUseDirectCntOnMultiDisp = 1;
  int32_t bBlockDirectCntUntilPaint = 1;
  int32_t bWithoutDuplicates = 0;
  int32_t bUsePartialContent = 0;
  int32_t iVideoFormat = 1;
  int32_t maxVideoImgWidth = 0;
  int32_t maxVideoImgHeight = 0;

  void SetDefaults() { *this = SLWPresenterTransportOptions{}; }
};

// RuntimeOptions/DataDistribution/ImageTransport.
struct SLWDataDistributionOptions {
  int32_t bDownScale = 0;
  int32_t minImageWidth = 640;
  int32_t minImageHeight = 480;

  void SetDefaults() { *this = SLWDataDistributionOptions{}; }
};

// ProcessOptions/CalibSetHandling.
struct SLWCalibSetHandlingOptions {
  int32_t fReducedCalibSet = 0;  // the two low bits: which parts a reduced calibration set drops
  int32_t iUseAlternativeAutoStripBlending = 0;
  float maxPrjBrightBlendingDifference = 0.3f;
  float maxBlendDistanceCorrectionFactor = 0.95f;
  int32_t bFullfilledBlending = 0;

  void SetDefaults() { *this = SLWCalibSetHandlingOptions{}; }
};

// ProcessOptions/Model3D (DisplayViewExpand, DisplaySubMesh, BlendingPostProcess, Common).
struct SLWModel3DOptions {
  float Min = 1.0f;
  float Max = 1.0f;
  int32_t bIndexedList = 1;
  int32_t bUseVertexBuffer = 1;
  int32_t ConsolidateQ = 0;
  int32_t maxVertexPerSubMeshQ = 200000;
  int32_t maxSmallHoleContourQ = 20;
  int32_t smallHoleSearchSz = 1;
  int32_t smallHoleDetectAngle = 10;
  float edgeDiff = 0.1f;
  int32_t maxIterationQ = 10;
  int32_t bFillAbsentDisplValues = 1;

  void SetDefaults() { *this = SLWModel3DOptions{}; }
};

// ProcessOptions/MultiClientCalibration (ClientOptions, then MasterOptions).
struct SLWMultiClientOptions {
  int32_t bOverrideMultiPrjBlending = 0;
  int32_t bOverrideMultiPrjRenderFeature = 0;
  int32_t bOverrideMultiPrjColorAdjust = 0;
  int32_t bOverrideMultiPrjEdgeBlendAdjust = 0;
  int32_t bOverrideMultiPrjPrimaryBrightness = 0;
  int32_t bOverrideMultiPrjVC = 0;
  uint32_t tmWaitReleaseCamera = 0;
  int32_t bSingleDisplayCompounds = 0;

  void Clear() { *this = SLWMultiClientOptions{}; }
};

// RuntimeOptions/InputDevices/DSHapi.
struct SLWExtDSHInputDevInitParam {
  int32_t bFlipImage = 0;
  int32_t bPackedToRGBA = 1;  // 1 no, 2 yes
  float fImgLatency = 1.0f;
  int32_t CameraVideoControlOverrideFlag = 0;
  int32_t CameraVideoControlSetFlag = 0;
  int32_t bDisableCameraAutomatism = 0;

  void SetDefaults() { *this = SLWExtDSHInputDevInitParam{}; }
};
// The name the options table gives the record.
using SLWDSHInputOptions = SLWExtDSHInputDevInitParam;

// RuntimeOptions/InputDevices/VRGBapi.
struct SLWVRGBapiOptions {
  int32_t iDefImageFormat = 11;
  int32_t bConvertPacked = 0;
  int32_t bRGBtoRGBA = 0;
  int32_t bRefreshOnKeyChannel = 0;
  int32_t bBlankNoSignalImage = 0;
  int32_t bWithoutDuplicates = 1;
  int32_t bAllowUpscaling = 0;
  int32_t preferedOutputWidth = 0;
  int32_t preferedOutputHeight = 0;

  // Clears, then iDefImageFormat 11 and bWithoutDuplicates 1.
  void SetDefaults() { *this = SLWVRGBapiOptions{}; }
};

// RuntimeOptions/Calibrations/Save.
struct SLWXmlFileSaveParam {
  int32_t bUseCompressedXmlFiles = 1;
  int32_t iCompressLevel = 6;
  uint32_t fReducedCalibSet = 0;

  void SetDefaults() { *this = SLWXmlFileSaveParam{}; }
};

// DebugOptions (Image, Camera, Calibration).
struct SLWDebugOptions {
  int32_t PermitSaving = 0;  // debug images may be written below the default save path
  int32_t bShowStreamDuringCalib = 0;
  int32_t bLoadOnError = 0;
};

// ProcessOptions/GeometricCorrection/Common and /Regularise.
struct SLWGeometricCorrectionOptions {
  int32_t bUseVignetteEffectFilter = 0;
  float RelMaxTriangleEdgeSize = 0.01f;
  float fLengthCut = 2.0f;
  float fAngleCut = 2.0f;
  float fLengthSmooth = 1.0f;
  float fAngleSmooth = 1.0f;
};

// ProcessOptions/MultiPrjCalibration/Special.
struct SLWMultiPrjSpecialOptions {
  int32_t bCloneCompCalib = 0;
};

// Process-wide values of the debug and process options, with their built-in defaults from
// library load on. Only the options loader writes them, before any agent thread exists.
extern SLWDebugOptions GlobalDebugOptions;
extern SLWGeometricCorrectionOptions GlobalGeometricCorrectionOptions;
extern SLWMultiPrjSpecialOptions GlobalMultiPrjSpecialOptions;
extern SLWMultiClientOptions GlobalMultiClientOptions;
extern SLWCalibSetHandlingOptions GlobalCalibSetHandlingOptions;
extern SLWModel3DOptions GlobalModel3DOptions;

// Process-wide option records. These four hold their built-in defaults from library load on
// (constant initialisation, so before any other static initialiser can read them).
extern SLWMultiPrjCalibOptions GlobalMultiPrjCalibOptions;
extern SLWVRGBapiOptions GlobalVRGBapiOptions;
extern SLWPoseFileParam GlobalPoseFileParam;
// Extra start arguments of the video library (RuntimeOptions/InputDevices/VLCapi,
// addCmdLnParam); empty until the options file sets them.
extern char GlobalVlcExtraArgs[2048];
void ClearVlcExtraArgs();

}  // namespace lw
