/*
 * Reads single elements of the options file into the global option structs, one function per
 * element. A reader normally puts the defaults in place first and then offers each field to the
 * attribute reader with its permitted bounds, so reading again does not keep values of the
 * previous file. Some structs are shared by several readers, and there the order counts: the
 * reader that resets the whole struct has to run before those that fill in parts of it. The image
 * debug options likewise depend on the save path having been read.
 */
#include "core/api/startup/debug_process_options.h"

#include <sys/stat.h>

#include <string>

#include "core/api/startup/crash_handling.h"
#include "core/api/startup/frontend_object.h"
#include "core/api/startup/log_writers.h"
#include "core/runtime/process/library_startup.h"
#include "platform/os/utf_text.h"
#include "platform/os/win_values.h"

namespace lw {
namespace {

using Attributes = SLWOptionAttributes;

// The default save path without its trailing '/' names an existing directory.
bool SavePathIsDirectory() {
  std::string folder = GlobalDefaultSavePath;
  // One slash is removed, so "/data/debug/" is tested as "/data/debug". A lone "/" becomes empty
  // and counts as no directory, without asking the file system.
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  struct stat status {};
  // stat follows symbolic links, so a link to a directory is accepted too. The answer holds for
  // this moment only; a folder created later is not noticed until the options are read again.
  return !folder.empty() && ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

void ReadDefaultSavePathOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  // Done before anything is read, so an element without a usable Path returns to the built-in
  // folder instead of keeping the path of an earlier file.
  RestoreBuiltInSavePath();
  std::u16string path;
  std::string narrow;
  // A path that does not convert or does not fit with its '/' leaves the built-in folder.
  if (Attributes(element).Text("Path", &path) && lwos::Utf16ToUtf8Strict(path, &narrow) &&
      narrow.find('\0') == std::string::npos) {
    // The path is passed as a C string, which ends at the first zero byte. One inside the text
    // would silently shorten it to a different folder, hence the search for it above.
    SetDefaultSavePath(narrow.c_str());
  }
}

void ReadImageDebugOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  // Saving starts out forbidden, so a missing or unreadable attribute leaves it forbidden.
  GlobalDebugOptions.PermitSaving = 0;
  int32_t permit = 0;
  if (Attributes(element).Bool("PermitSaving", &permit) && permit == 1) {
    // The attribute alone is not enough: the save folder must exist as well. The test uses the
    // path in force now, so ReadDefaultSavePathOptions has to run earlier.
    GlobalDebugOptions.PermitSaving = SavePathIsDirectory() ? 1 : 0;
  }
}

void ReadCameraDebugOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  // Cleared first, because otherwise a value from an earlier read would stay on when the attribute
  // is absent.
  GlobalDebugOptions.bShowStreamDuringCalib = 0;
  Attributes(element).Bool("bShowStreamDuringCalib", &GlobalDebugOptions.bShowStreamDuringCalib);
}

void ReadCalibrationDebugOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  GlobalDebugOptions.bLoadOnError = 0;
  Attributes(element).Bool("bLoadOnError", &GlobalDebugOptions.bLoadOnError);
}

void ReadErrorHandlingOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  const Attributes file(element);
  // Without the element the current options and the log level both stay as they are, unlike the
  // readers that fall back to defaults.
  if (!file.Present()) return;
  // The values are collected in a local struct that starts from the built-in defaults and are
  // copied to the global one in a single assignment, after the last attribute is read.
  SLWErrorHandlingOptions options{};
  file.Bool("CatchUnhandled", &options.CatchUnhandled);
  file.Int("SaveErrorDump", &options.SaveErrorDump);
  file.Bool("ShowErrorMessage", &options.ShowErrorMessage);
  file.Bool("AutoRestartOnError", &options.AutoRestartOnError);
  int32_t seconds = 0;
  // The file gives whole seconds and the option holds milliseconds: 5 becomes 5000, and the upper
  // bound of 60 gives 60,000. If nothing is read, the default of 2000 milliseconds stays.
  if (file.IntClamped("AutoRestartDelay", &seconds, 0, 60))
    options.AutoRestartDelay = seconds * 1000;
  file.Bool("LoadLastCalibOnAutoRestart", &options.LoadLastCalibOnAutoRestart);
  // Starting at 0 means that an element without this attribute sets the level to 0, even if a
  // higher one was in force.
  int32_t level = 0;
  file.IntAtLeast("LogFileLevel", &level, 0);
  // This only stores the options. Handlers that are already prepared go on using the old ones
  // until PrepareCrashHandling runs again.
  GlobalErrorHandlingOptions = options;
  SetLogFileLevel(level);
}

void ReadGeometricCorrectionCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  const Attributes file(element);
  if (!file.Present()) return;
  SLWGeometricCorrectionOptions& options = GlobalGeometricCorrectionOptions;
  const SLWGeometricCorrectionOptions defaults{};
  // Only the two fields read here are reset. The four cut and smooth values in the same struct
  // belong to ReadRegulariseOptions, so the two readers can run in either order.
  options.bUseVignetteEffectFilter = defaults.bUseVignetteEffectFilter;
  options.RelMaxTriangleEdgeSize = defaults.RelMaxTriangleEdgeSize;
  file.Bool("bUseVignetteEffectFilter", &options.bUseVignetteEffectFilter);
  file.FloatClamped("RelMaxTriangleEdgeSize", &options.RelMaxTriangleEdgeSize, 0.0f, 1.0f);
}

void ReadLevelOfDetailOptions(const lwos::xml::Node& element, SLWOptionsLoad* load) {
  SLWGeometricCorrectionParam& p = load->geometricCorrection;
  // There is no check for a missing element here, so in that case the plain defaults are what the
  // frontend receives at the end.
  p.SetDefaults();
  const Attributes file(element);
  file.Bool("bWithLNSHyp", &p.bWithLNSHyp);
  file.Bool("bExtLoD0Hyp", &p.bExtLoD0Hyp);
  file.Bool("bRegularise", &p.bRegularise);
  file.Bool("bUseContourBasedEdgeBlend", &p.bUseContourBasedEdgeBlend);
  file.Bool("bUseHighQualityEdgeBlend", &p.bUseHighQualityEdgeBlend);
  file.Bool("bUsePointBasedC2PMapping", &p.bUsePointBasedC2PMapping);
  file.FloatClamped("EdgeBlendLinearisationFactor", &p.EdgeBlendLinearisationFactor, 0.0f, 100.0f);
  file.FloatClamped("validBubbleSzFactor", &p.validBubbleSzFactor, 0.0f, 100.0f);
  float bubble = 0.0f;
  // The value in the file is halved and then kept at 1 or above: 10 gives 5, while 1.5 gives 0.75
  // and is raised to 1.
  if (file.Float("minBubbleDimSz", &bubble)) p.minBubbleDimSz = std::max(bubble / 2.0f, 1.0f);
  file.IntAtLeast("validateBubblePolyOrder", &p.validateBubblePolyOrder, 1);
  file.FloatAtLeast("validateBubbleDimDiffMax", &p.validateBubbleDimDiffMax, 0.1f);
  file.Bool("bValidateBubbleOneSide", &p.bValidateBubbleOneSide);
  int32_t extrapolation = 0;
  if (file.Int("tExtLoD0Extrapolation", &extrapolation)) {
    // A value outside 0 to 5 is replaced by 2, not moved to the nearest bound, so 7 gives 2 and
    // not 5.
    p.tExtLoD0Extrapolation = extrapolation >= 0 && extrapolation <= 5 ? extrapolation : 2;
  }
  file.FloatAtLeast("maxExtLoD0ExtrapolateError", &p.maxExtLoD0ExtrapolateError, 1e-7f);
  file.IntAtLeast("maxExtLod0ExtrapolateIterateQ", &p.maxExtLod0ExtrapolateIterateQ, 0);
  // The lower bound is -1 rather than 0, so -1 is a permitted value here.
  file.IntAtLeast("maxExtLoD0GridPtExtrapolateDist", &p.maxExtLoD0GridPtExtrapolateDist, -1);
  file.IntClamped("maxExtLoD0ExtrapolateLinearizeAngle", &p.maxExtLoD0ExtrapolateLinearizeAngle, 0,
                  180);
  file.IntAtLeast("extLoD0PolyPolyOrder", &p.extLoD0PolyPolyOrder, 1);
  file.Bool("bExtLoD0FillOneByOne", &p.bExtLoD0FillOneByOne);
  file.IntAtLeast("qStagePerSector", &p.qStagePerSector, 1);
  file.IntAtLeast("qHomoHypothesis", &p.qHomoHypothesis, 1);
  file.Bool("bEraseBadSector", &p.bEraseBadSector);
  int32_t angle = 0;
  // Read as a whole number although the field is a float; the detour through angle leaves the
  // default alone when nothing is read.
  if (file.IntAtLeast("maxAngleDiff", &angle, 0)) p.maxAngleDiff = static_cast<float>(angle);
  file.IntAtLeast("P2CGenFltSz", &p.P2CGenFltSz, 1);
  file.FloatAtLeast("P2CGenSigma", &p.P2CGenSigma, 0.1f);
  file.Bool("bExtrapolateAbsentBubbles", &p.bExtrapolateAbsentBubbles);
  file.Bool("bDetectOutsideCamSpace", &p.bDetectOutsideCamSpace);
  file.IntAtLeast("qExtLoD0PtsPerQuarter", &p.qExtLoD0PtsPerQuarter, 1);
  file.IntAtLeast("qPtsPerQuarter", &p.qPtsPerQuarter, 1);
  file.IntAtLeast("MaxBubbleExtrapolateDist", &p.MaxBubbleExtrapolateDist, 1);
  file.FloatAtLeast("AreaSizeFactor", &p.AreaSizeFactor, 0.5f);
  file.Bool("bFilterLineImages", &p.bFilterLineImages);
  file.Bool("bExtAreaDetection", &p.bExtAreaDetection);
  file.Bool("bExtLineDetection", &p.bExtLineDetection);
  file.Bool("bSaveIndividualPrjCalib", &p.bSaveIndividualPrjCalib);
  file.IntAtLeast("CameraImagePerSampleQ", &p.CameraImagePerSampleQ, 1);
  // Passed on last, once all attributes are in, since the frontend is handed the parameters as one
  // set. Without a frontend they remain in load for the caller.
  if (load->frontend != nullptr) {
    load->frontend->SetGeometricCorrectionParam(p, nullptr, lwos::INFINITE);
  }
}

void ReadRegulariseOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWGeometricCorrectionOptions& options = GlobalGeometricCorrectionOptions;
  const SLWGeometricCorrectionOptions defaults{};
  // Reset field by field, because assigning the whole struct would undo what
  // ReadGeometricCorrectionCommonOptions has stored in it.
  options.fLengthCut = defaults.fLengthCut;
  options.fAngleCut = defaults.fAngleCut;
  options.fLengthSmooth = defaults.fLengthSmooth;
  options.fAngleSmooth = defaults.fAngleSmooth;
  const Attributes file(element);
  file.FloatAtLeast("fLengthCut", &options.fLengthCut, 0.0f);
  file.FloatAtLeast("fAngleCut", &options.fAngleCut, 0.0f);
  file.FloatAtLeast("fLengthSmooth", &options.fLengthSmooth, 0.0f);
  file.FloatAtLeast("fAngleSmooth", &options.fAngleSmooth, 0.0f);
}

void ReadMultiPrjCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWMultiPrjCalibOptions& o = GlobalMultiPrjCalibOptions;
  o.SetDefaults();
  const Attributes file(element);
  file.Bool("bReuseExisting", &o.bReuseExisting);
  file.Bool("bReusePrjPowerValues", &o.bReusePrjPowerValues);
  file.FloatClamped("maxCamBright", &o.maxCamBright, 0.0f, 1.0f);
  file.FloatClamped("highlightCompensationFactor", &o.highlightCompensationFactor, -5.0f, 5.0f);
  file.Bool("bUseHighlightCompensation", &o.bUseHighlightCompensation);
  int32_t activation = 0;
  // Read through a wider integer because the field has only eight bits. The bounds keep the
  // conversion exact; without them 256 would become 0.
  if (file.IntClamped("minCamPxActivation", &activation, 0, 255)) {
    o.minCamPxActivation = static_cast<uint8_t>(activation);
  }
  file.FloatClamped("outputHighlightCompensationFactor", &o.outputHighlightCompensationFactor,
                    -5.0f, 5.0f);
  file.Bool("bOutputHighlightCompensation", &o.bOutputHighlightCompensation);
  file.Bool("bFixOutputChroma", &o.bFixOutputChroma);
  file.IntClamped("defThresholdLineWidth", &o.defThresholdLineWidth, 1, 21);
  file.FloatClamped("minThresholdValue", &o.minThresholdValue, 0.0f, 1.0f);
  file.IntClamped("thresholdMeasureFilterSz", &o.thresholdMeasureFilterSz, 1, 10);
  file.FloatClamped("thresholdMeasureFactor", &o.thresholdMeasureFactor, 0.0f, 10.0f);
  file.FloatClamped("minPrjBrightness", &o.minPrjBrightness, 0.0f, 1.0f);
  file.Bool("bCacheIntermediateData", &o.bCacheIntermediateData);
}

void ReadMultiPrjSpecialOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  GlobalMultiPrjSpecialOptions = SLWMultiPrjSpecialOptions{};
  Attributes(element).Bool("bCloneCompCalib", &GlobalMultiPrjSpecialOptions.bCloneCompCalib);
}

void ReadMultiClientMasterOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWMultiClientOptions& o = GlobalMultiClientOptions;
  // This also clears the two override flags of the client options, so running this reader after
  // ReadMultiClientClientOptions would lose them.
  o.Clear();
  const Attributes file(element);
  int32_t wait = 0;
  // The lower bound protects the conversion to unsigned: -1 would turn into 4,294,967,295.
  if (file.IntAtLeast("tmWaitReleaseCamera", &wait, 0)) {
    o.tmWaitReleaseCamera = static_cast<uint32_t>(wait);
  }
  file.Bool("bSingleDisplayCompounds", &o.bSingleDisplayCompounds);
}

void ReadMultiClientClientOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  // Cleared with the master options, which are read first.
  SLWMultiClientOptions& o = GlobalMultiClientOptions;
  // If the element is missing, both flags keep the state that the master reader's Clear gave them.
  const Attributes file(element);
  file.Bool("bOverrideMultiPrjBlending", &o.bOverrideMultiPrjBlending);
  file.Bool("bOverrideMultiPrjPrimaryBrightness", &o.bOverrideMultiPrjPrimaryBrightness);
}

void ReadCalibSetHandlingOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWCalibSetHandlingOptions& o = GlobalCalibSetHandlingOptions;
  o.SetDefaults();
  const Attributes file(element);
  int32_t reduced = 0;
  // Only the two lowest bits are kept and the rest is dropped without rejecting the value: 6 is
  // stored as 2, and 4 as 0.
  if (file.Int("fReducedCalibSet", &reduced)) o.fReducedCalibSet = reduced & 3;
  file.IntClamped("iUseAlternativeAutoStripBlending", &o.iUseAlternativeAutoStripBlending, 0, 4);
  file.FloatClamped("maxPrjBrightBlendingDifference", &o.maxPrjBrightBlendingDifference, 0.01f,
                    1.0f);
  file.FloatClamped("maxBlendDistanceCorrectionFactor", &o.maxBlendDistanceCorrectionFactor, 0.01f,
                    1.0f);
  file.Bool("bFullfilledBlending", &o.bFullfilledBlending);
}

void ReadModel3DCommonOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  // Resets the whole struct, including the fields of the view, sub-mesh and blending readers
  // below, so it has to run before them.
  GlobalModel3DOptions.SetDefaults();
  Attributes(element).Bool("bFillAbsentDisplValues", &GlobalModel3DOptions.bFillAbsentDisplValues);
}

void ReadDisplayViewExpandOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWModel3DOptions& o = GlobalModel3DOptions;
  const SLWModel3DOptions defaults{};
  // Limited to the two fields of this element, so that values other readers have put into the
  // shared struct survive.
  o.Min = defaults.Min;
  o.Max = defaults.Max;
  const Attributes file(element);
  int32_t low = 0;
  if (file.IntClamped("Min", &low, 1, 100)) o.Min = static_cast<float>(low);
  // Max never below the Min that stands now (read or default).
  int32_t high = 0;
  // The lower bound depends on o.Min, so Min has to be read first: with Min at 40, the bounds for
  // Max are 40 and 100.
  if (file.IntClamped("Max", &high, static_cast<int32_t>(o.Min), 100)) {
    o.Max = static_cast<float>(high);
  }
}

void ReadDisplaySubMeshOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWModel3DOptions& o = GlobalModel3DOptions;
  const SLWModel3DOptions defaults{};
  // These six fields belong to this element alone; the rest of the struct is left to its own
  // readers.
  o.bIndexedList = defaults.bIndexedList;
  o.bUseVertexBuffer = defaults.bUseVertexBuffer;
  o.maxSmallHoleContourQ = defaults.maxSmallHoleContourQ;
  o.smallHoleDetectAngle = defaults.smallHoleDetectAngle;
  o.maxVertexPerSubMeshQ = defaults.maxVertexPerSubMeshQ;
  o.ConsolidateQ = defaults.ConsolidateQ;
  const Attributes file(element);
  file.Bool("bIndexedList", &o.bIndexedList);
  file.Bool("bUseVertexBuffer", &o.bUseVertexBuffer);
  file.IntAtLeast("maxSmallHoleContourQ", &o.maxSmallHoleContourQ, 8);
  file.IntClamped("smallHoleDetectAngle", &o.smallHoleDetectAngle, 1, 360);
  file.IntAtLeast("maxVertexPerSubMeshQ", &o.maxVertexPerSubMeshQ, 0);
  file.IntAtLeast("ConsolidateQ", &o.ConsolidateQ, 0);
}

void ReadBlendingPostProcessOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWModel3DOptions& o = GlobalModel3DOptions;
  const SLWModel3DOptions defaults{};
  o.edgeDiff = defaults.edgeDiff;
  o.maxIterationQ = defaults.maxIterationQ;
  const Attributes file(element);
  // The lower bound keeps edgeDiff above zero, whereas maxIterationQ may be 0.
  file.FloatAtLeast("edgeDiff", &o.edgeDiff, 0.001f);
  file.IntAtLeast("maxIterationQ", &o.maxIterationQ, 0);
}

void ReadPoseFileOptions(const lwos::xml::Node& element, SLWOptionsLoad*) {
  SLWPoseFileParam& o = GlobalPoseFileParam;
  o.SetDefaults();
  const Attributes file(element);
  std::u16string text;
  // The copy is told the size of the target so that it can cut a longer text. sizeof gives that
  // size only while the field is an array; for a pointer it would give the size of the pointer.
  // When the attribute is absent nothing is copied and the default name stays.
  if (file.Text("rootName", &text)) CopyOptionTextCut(text, o.rootName, sizeof o.rootName);
  if (file.Text("fileExtension", &text)) {
    CopyOptionTextCut(text, o.fileExtension, sizeof o.fileExtension);
  }
  file.Bool("bWithIntrinsic", &o.bWithIntrinsic);
  file.Bool("bSymmetricFrustrum", &o.bSymmetricFrustrum);
  file.Bool("bClearedDistorsion", &o.bClearedDistorsion);
  file.Bool("bTransposed", &o.bTransposed);
  file.Bool("bWriteSurveySet", &o.bWriteSurveySet);
}

}  // namespace lw
