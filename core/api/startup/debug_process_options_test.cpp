#include "core/api/startup/debug_process_options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/api/startup/options_test_support.h"

namespace lw {
namespace {

using testing::Group;
using testing::OptionSnapshot;

class DebugProcessOptions : public testing::OptionsFileTest {};

// One key of one group: the attribute text written and the value stored afterwards.
struct KeyCase {
  const char* group;
  const char* attributes;
  std::function<double()> stored;
  double expected;
};

const auto& EH = GlobalErrorHandlingOptions;
const auto& GC = GlobalGeometricCorrectionOptions;
const auto& MP = GlobalMultiPrjCalibOptions;
const auto& MC = GlobalMultiClientOptions;
const auto& CS = GlobalCalibSetHandlingOptions;
const auto& M3 = GlobalModel3DOptions;
const auto& PF = GlobalPoseFileParam;

constexpr char kEH[] = "DebugOptions/ErrorHandling";
constexpr char kGCCommon[] = "ProcessOptions/GeometricCorrection/Common";
constexpr char kRegularise[] = "ProcessOptions/GeometricCorrection/Regularise";
constexpr char kMPCommon[] = "ProcessOptions/MultiPrjCalibration/Common";
constexpr char kMaster[] = "ProcessOptions/MultiClientCalibration/MasterOptions";
constexpr char kClient[] = "ProcessOptions/MultiClientCalibration/ClientOptions";
constexpr char kCalibSet[] = "ProcessOptions/CalibSetHandling";
constexpr char kViewExpand[] = "ProcessOptions/Model3D/DisplayViewExpand";
constexpr char kSubMesh[] = "ProcessOptions/Model3D/DisplaySubMesh";
constexpr char kBlending[] = "ProcessOptions/Model3D/BlendingPostProcess";
constexpr char kPoseFile[] = "ProcessOptions/Model3D/PoseFile";

TEST_F(DebugProcessOptions, ValuesReadFromTheFileAreClampedAndMapped) {
  const KeyCase cases[] = {
      {kEH, "AutoRestartDelay=\"90\"", [] { return EH.AutoRestartDelay; }, 60000},
      {kEH, "AutoRestartDelay=\"-5\"", [] { return EH.AutoRestartDelay; }, 0},
      {kEH, "AutoRestartDelay=\"7\"", [] { return EH.AutoRestartDelay; }, 7000},
      {kEH, "AutoRestartDelay=\"x\"", [] { return EH.AutoRestartDelay; }, 2000},
      {kEH, "LogFileLevel=\"-2\"", [] { return GetLogFileLevel(); }, 0},
      {kEH, "LogFileLevel=\"3\"", [] { return GetLogFileLevel(); }, 3},
      {kEH, "SaveErrorDump=\"2\"", [] { return EH.SaveErrorDump; }, 2},
      {kEH, "SaveErrorDump=\"-3\"", [] { return EH.SaveErrorDump; }, -3},
      {kEH, "CatchUnhandled=\"5\"", [] { return EH.CatchUnhandled; }, 1},
      {kEH, "CatchUnhandled=\"0\"", [] { return EH.CatchUnhandled; }, 0},
      {kEH, "AutoRestartOnError=\"0\"", [] { return EH.AutoRestartOnError; }, 0},
      {kEH, "ShowErrorMessage=\"-1\"", [] { return EH.ShowErrorMessage; }, 1},
      {kEH, "LoadLastCalibOnAutoRestart=\"0\"", [] { return EH.LoadLastCalibOnAutoRestart; }, 0},
      {kGCCommon, "RelMaxTriangleEdgeSize=\"1.5\"", [] { return GC.RelMaxTriangleEdgeSize; }, 1.0},
      {kGCCommon, "RelMaxTriangleEdgeSize=\"-0.2\"", [] { return GC.RelMaxTriangleEdgeSize; }, 0.0},
      {kGCCommon, "bUseVignetteEffectFilter=\"1\"", [] { return GC.RelMaxTriangleEdgeSize; },
       0.01f},
      {kRegularise, "fLengthCut=\"-1\"", [] { return GC.fLengthCut; }, 0.0},
      {kRegularise, "fAngleCut=\"3.5\"", [] { return GC.fAngleCut; }, 3.5},
      {kRegularise, "fLengthSmooth=\"-0.5\"", [] { return GC.fLengthSmooth; }, 0.0},
      {kRegularise, "fAngleSmooth=\"0.25\"", [] { return GC.fAngleSmooth; }, 0.25},
      {kMPCommon, "defThresholdLineWidth=\"0\"", [] { return MP.defThresholdLineWidth; }, 1},
      {kMPCommon, "defThresholdLineWidth=\"30\"", [] { return MP.defThresholdLineWidth; }, 21},
      {kMPCommon, "highlightCompensationFactor=\"-7.5\"",
       [] { return MP.highlightCompensationFactor; }, -5.0},
      {kMPCommon, "outputHighlightCompensationFactor=\"9\"",
       [] { return MP.outputHighlightCompensationFactor; }, 5.0},
      {kMPCommon, "minCamPxActivation=\"300\"", [] { return MP.minCamPxActivation; }, 255},
      {kMPCommon, "minCamPxActivation=\"-4\"", [] { return MP.minCamPxActivation; }, 0},
      {kMPCommon, "minCamPxActivation=\"17\"", [] { return MP.minCamPxActivation; }, 17},
      {kMPCommon, "maxCamBright=\"2\"", [] { return MP.maxCamBright; }, 1.0},
      {kMPCommon, "minThresholdValue=\"-1\"", [] { return MP.minThresholdValue; }, 0.0},
      {kMPCommon, "thresholdMeasureFilterSz=\"11\"", [] { return MP.thresholdMeasureFilterSz; },
       10},
      {kMPCommon, "thresholdMeasureFactor=\"12.5\"", [] { return MP.thresholdMeasureFactor; }, 10},
      {kMPCommon, "minPrjBrightness=\"0.5\"", [] { return MP.minPrjBrightness; }, 0.5},
      {kMPCommon, "bReuseExisting=\"0\"", [] { return MP.bReuseExisting; }, 0},
      {kMaster, "tmWaitReleaseCamera=\"-10\"", [] { return MC.tmWaitReleaseCamera; }, 0},
      {kMaster, "tmWaitReleaseCamera=\"1500\"", [] { return MC.tmWaitReleaseCamera; }, 1500},
      {kClient, "bOverrideMultiPrjBlending=\"3\"", [] { return MC.bOverrideMultiPrjBlending; }, 1},
      {kClient, "bOverrideMultiPrjVC=\"1\"", [] { return MC.bOverrideMultiPrjVC; }, 0},
      {kCalibSet, "fReducedCalibSet=\"7\"", [] { return CS.fReducedCalibSet; }, 3},
      {kCalibSet, "fReducedCalibSet=\"-2\"", [] { return CS.fReducedCalibSet; }, 2},
      {kCalibSet, "iUseAlternativeAutoStripBlending=\"9\"",
       [] { return CS.iUseAlternativeAutoStripBlending; }, 4},
      {kCalibSet, "maxPrjBrightBlendingDifference=\"0\"",
       [] { return CS.maxPrjBrightBlendingDifference; }, 0.01f},
      {kCalibSet, "maxBlendDistanceCorrectionFactor=\"1.5\"",
       [] { return CS.maxBlendDistanceCorrectionFactor; }, 1.0},
      {kViewExpand, "Min=\"150\" Max=\"20\"", [] { return M3.Min * 1000 + M3.Max; }, 100100},
      {kViewExpand, "Min=\"30\" Max=\"20\"", [] { return M3.Min * 1000 + M3.Max; }, 30030},
      {kViewExpand, "Min=\"-3\" Max=\"7\"", [] { return M3.Min * 1000 + M3.Max; }, 1007},
      {kViewExpand, "Max=\"0\"", [] { return M3.Min * 1000 + M3.Max; }, 1001},
      {kViewExpand, "Min=\"2.5\"", [] { return M3.Min; }, 2},  // integer conversion rounds
      {kSubMesh, "maxSmallHoleContourQ=\"3\"", [] { return M3.maxSmallHoleContourQ; }, 8},
      {kSubMesh, "smallHoleDetectAngle=\"0\"", [] { return M3.smallHoleDetectAngle; }, 1},
      {kSubMesh, "smallHoleDetectAngle=\"400\"", [] { return M3.smallHoleDetectAngle; }, 360},
      {kSubMesh, "maxVertexPerSubMeshQ=\"-1\"", [] { return M3.maxVertexPerSubMeshQ; }, 0},
      {kSubMesh, "ConsolidateQ=\"-1\"", [] { return M3.ConsolidateQ; }, 0},
      {kSubMesh, "smallHoleSearchSz=\"9\"", [] { return M3.smallHoleSearchSz; }, 1},
      {kSubMesh, "bIndexedList=\"0\"", [] { return M3.bIndexedList; }, 0},
      {kBlending, "edgeDiff=\"0\"", [] { return M3.edgeDiff; }, 0.001f},
      {kBlending, "maxIterationQ=\"-2\"", [] { return M3.maxIterationQ; }, 0},
      {kPoseFile, "bTransposed=\"0\"", [] { return PF.bTransposed; }, 0},
      {kPoseFile, "bWithIntrinsic=\"0\" bClearedDistorsion=\"2\"",
       [] { return PF.bWithIntrinsic * 10 + PF.bClearedDistorsion; }, 1},
      {"DebugOptions/Camera", "bShowStreamDuringCalib=\"1\"",
       [] { return GlobalDebugOptions.bShowStreamDuringCalib; }, 1},
      {"DebugOptions/Calibration", "bLoadOnError=\"4\"",
       [] { return GlobalDebugOptions.bLoadOnError; }, 1},
      {"ProcessOptions/MultiPrjCalibration/Special", "bCloneCompCalib=\"1\"",
       [] { return GlobalMultiPrjSpecialOptions.bCloneCompCalib; }, 1},
      {"ProcessOptions/Model3D/Common", "bFillAbsentDisplValues=\"0\"",
       [] { return M3.bFillAbsentDisplValues; }, 0},
  };
  for (const KeyCase& c : cases) {
    saved_.Restore();
    ASSERT_EQ(LoadGroups(Group(c.group, c.attributes)), 1) << c.group << " " << c.attributes;
    EXPECT_FLOAT_EQ(static_cast<float>(c.stored()), static_cast<float>(c.expected))
        << c.group << " " << c.attributes;
  }
  EXPECT_TRUE(testing::ShownBoxes().empty());
}

TEST_F(DebugProcessOptions, LevelOfDetailKeysReachTheFrontendObjectClampedAndMapped) {
  struct LodCase {
    const char* attributes;
    std::function<double(const SLWGeometricCorrectionParam&)> stored;
    double expected;
  };
  using P = const SLWGeometricCorrectionParam&;
  const LodCase cases[] = {
      {"minBubbleDimSz=\"1\"", [](P p) { return p.minBubbleDimSz; }, 1.0},
      {"minBubbleDimSz=\"6\"", [](P p) { return p.minBubbleDimSz; }, 3.0},
      {"minBubbleDimSz=\"9\"", [](P p) { return p.minBubbleDimSz; }, 4.5},
      {"", [](P p) { return p.minBubbleDimSz; }, 3.0},
      {"tExtLoD0Extrapolation=\"5\"", [](P p) { return p.tExtLoD0Extrapolation; }, 5},
      {"tExtLoD0Extrapolation=\"0\"", [](P p) { return p.tExtLoD0Extrapolation; }, 0},
      {"tExtLoD0Extrapolation=\"6\"", [](P p) { return p.tExtLoD0Extrapolation; }, 2},
      {"tExtLoD0Extrapolation=\"-1\"", [](P p) { return p.tExtLoD0Extrapolation; }, 2},
      {"maxAngleDiff=\"30\"", [](P p) { return p.maxAngleDiff; }, 30.0},
      {"maxAngleDiff=\"-30\"", [](P p) { return p.maxAngleDiff; }, 0.0},
      {"maxAngleDiff=\"12.7\"", [](P p) { return p.maxAngleDiff; }, 13.0},
      {"EdgeBlendLinearisationFactor=\"101\"", [](P p) { return p.EdgeBlendLinearisationFactor; },
       100},
      {"validBubbleSzFactor=\"-1\"", [](P p) { return p.validBubbleSzFactor; }, 0},
      {"validateBubblePolyOrder=\"-3\"", [](P p) { return p.validateBubblePolyOrder; }, 1},
      {"validateBubbleDimDiffMax=\"0.01\"", [](P p) { return p.validateBubbleDimDiffMax; }, 0.1f},
      {"maxExtLoD0ExtrapolateError=\"0\"", [](P p) { return p.maxExtLoD0ExtrapolateError; }, 1e-7f},
      {"maxExtLod0ExtrapolateIterateQ=\"-4\"", [](P p) { return p.maxExtLod0ExtrapolateIterateQ; },
       0},
      {"maxExtLoD0GridPtExtrapolateDist=\"-9\"",
       [](P p) { return p.maxExtLoD0GridPtExtrapolateDist; }, -1},
      {"maxExtLoD0ExtrapolateLinearizeAngle=\"200\"",
       [](P p) { return p.maxExtLoD0ExtrapolateLinearizeAngle; }, 180},
      {"extLoD0PolyPolyOrder=\"0\"", [](P p) { return p.extLoD0PolyPolyOrder; }, 1},
      {"qStagePerSector=\"0\"", [](P p) { return p.qStagePerSector; }, 1},
      {"qHomoHypothesis=\"-1\"", [](P p) { return p.qHomoHypothesis; }, 1},
      {"P2CGenFltSz=\"0\"", [](P p) { return p.P2CGenFltSz; }, 1},
      {"P2CGenSigma=\"0.05\"", [](P p) { return p.P2CGenSigma; }, 0.1f},
      {"qExtLoD0PtsPerQuarter=\"0\"", [](P p) { return p.qExtLoD0PtsPerQuarter; }, 1},
      {"qPtsPerQuarter=\"64\"", [](P p) { return p.qPtsPerQuarter; }, 64},
      {"MaxBubbleExtrapolateDist=\"0\"", [](P p) { return p.MaxBubbleExtrapolateDist; }, 1},
      {"AreaSizeFactor=\"0.2\"", [](P p) { return p.AreaSizeFactor; }, 0.5},
      {"CameraImagePerSampleQ=\"-3\"", [](P p) { return p.CameraImagePerSampleQ; }, 1},
      {"bExtAreaDetection=\"0\" bRegularise=\"7\"",
       [](P p) { return p.bExtAreaDetection * 10 + p.bRegularise; }, 1},
      {"bSaveIndividualPrjCalib=\"1\"", [](P p) { return p.bSaveIndividualPrjCalib; }, 1},
  };
  for (const LodCase& c : cases) {
    // A value set through the front-end object before the load never survives it.
    SLWGeometricCorrectionParam changed;
    changed.qPtsPerQuarter = 7;
    changed.minBubbleDimSz = 9.0f;
    changed.tExtLoD0Extrapolation = 4;
    ASSERT_EQ(frontend_.SetGeometricCorrectionParam(changed, nullptr, 0xFFFFFFFFu), 1);
    ASSERT_EQ(LoadGroups(Group("ProcessOptions/GeometricCorrection/LoD", c.attributes)), 1);
    const SLWGeometricCorrectionParam p = FrontendLevelOfDetail();
    EXPECT_FLOAT_EQ(static_cast<float>(c.stored(p)), static_cast<float>(c.expected))
        << c.attributes;
    if (std::string(c.attributes).find("qPtsPerQuarter") == std::string::npos) {
      EXPECT_EQ(p.qPtsPerQuarter, 32) << c.attributes;
    }
  }
  // Without its element the record is handed over with its defaults.
  SLWGeometricCorrectionParam changed;
  changed.bRegularise = 1;
  ASSERT_EQ(frontend_.SetGeometricCorrectionParam(changed, nullptr, 0xFFFFFFFFu), 1);
  ASSERT_EQ(LoadGroups(""), 1);
  EXPECT_EQ(FrontendLevelOfDetail().bRegularise, 0);
}

TEST_F(DebugProcessOptions, TheFrontendObjectNormalisesTheLevelOfDetailRecord) {
  SLWGeometricCorrectionParam p;
  p.AreaSizeFactor = 0.01f;
  p.iReserved1 = -4;
  p.fCntAspectRatio = -2.0f;
  p.CameraImagePerSampleQ = 0;
  p.tCamSpaceConvert = 3;
  ASSERT_EQ(frontend_.SetGeometricCorrectionParam(p, nullptr, 0xFFFFFFFFu), 1);
  const SLWGeometricCorrectionParam kept = FrontendLevelOfDetail();
  EXPECT_FLOAT_EQ(kept.AreaSizeFactor, 0.1f);
  EXPECT_EQ(kept.iReserved1, 0);
  EXPECT_EQ(kept.fCntAspectRatio, 0.0f);
  EXPECT_EQ(kept.CameraImagePerSampleQ, 1);
  EXPECT_EQ(kept.tCamSpaceConvert, 0);
  p.tCamSpaceConvert = 1;
  ASSERT_EQ(frontend_.SetGeometricCorrectionParam(p, nullptr, 0xFFFFFFFFu), 1);
  EXPECT_EQ(FrontendLevelOfDetail().tCamSpaceConvert, 1);
}

// Every value a group writes set away from its default, so that a reset shows.
void SetAllAwayFromDefaults() {
  GlobalDebugOptions = {1, 1, 1};
  GlobalErrorHandlingOptions = {0, 0, 1, 0, 9000, 0};
  SetLogFileLevel(4);
  GlobalGeometricCorrectionOptions = {1, 0.5f, 9.0f, 9.0f, 9.0f, 9.0f};
  GlobalMultiPrjCalibOptions.defThresholdLineWidth = 9;
  GlobalMultiPrjCalibOptions.minCamPxActivation = 9;
  GlobalMultiPrjSpecialOptions.bCloneCompCalib = 1;
  GlobalMultiClientOptions.bOverrideMultiPrjBlending = 1;
  GlobalMultiClientOptions.tmWaitReleaseCamera = 9;
  GlobalCalibSetHandlingOptions = {3, 4, 0.5f, 0.5f, 1};
  GlobalModel3DOptions.Min = 9.0f;
  GlobalModel3DOptions.maxSmallHoleContourQ = 99;
  GlobalModel3DOptions.edgeDiff = 9.0f;
  GlobalModel3DOptions.bFillAbsentDisplValues = 0;
  std::strcpy(GlobalPoseFileParam.rootName, "Other");
  GlobalPoseFileParam.bWriteSurveySet = 0;
  SetDefaultSavePath("/nonexistent/other");
}

TEST_F(DebugProcessOptions, AFileWithoutGroupsGivesDefaultsButKeepsTheGroupsThatSaySo) {
  for (const char* text :
       {"<Orvane><Lumacore/></Orvane>", "<Other><Lumacore><DebugOptions/></Lumacore></Other>",
        "<Orvane><Core><DebugOptions><ErrorHandling LogFileLevel='1'/></DebugOptions></Core>"
        "</Orvane>"}) {
    SetAllAwayFromDefaults();
    const OptionSnapshot before;
    ASSERT_EQ(LoadText(text), 1) << text;
    const OptionSnapshot after;
    // Kept with their elements missing: the error handling and the common geometric values.
    EXPECT_TRUE(testing::SameBytes(after.errorHandling, before.errorHandling)) << text;
    EXPECT_EQ(after.logLevel, 4) << text;
    EXPECT_EQ(after.geometric.bUseVignetteEffectFilter, 1);
    EXPECT_FLOAT_EQ(after.geometric.RelMaxTriangleEdgeSize, 0.5f);
    // Default each load, also without their elements.
    const SLWGeometricCorrectionOptions defaults{};
    EXPECT_FLOAT_EQ(after.geometric.fLengthCut, defaults.fLengthCut);
    EXPECT_FLOAT_EQ(after.geometric.fAngleSmooth, defaults.fAngleSmooth);
    EXPECT_TRUE(testing::SameBytes(after.debug, SLWDebugOptions{}));
    EXPECT_TRUE(testing::SameMultiPrj(after.multiPrj, SLWMultiPrjCalibOptions{}));
    EXPECT_TRUE(testing::SameBytes(after.special, SLWMultiPrjSpecialOptions{}));
    EXPECT_TRUE(testing::SameBytes(after.multiClient, SLWMultiClientOptions{}));
    EXPECT_TRUE(testing::SameBytes(after.calibSet, SLWCalibSetHandlingOptions{}));
    EXPECT_TRUE(testing::SameBytes(after.model3d, SLWModel3DOptions{}));
    EXPECT_STREQ(GlobalPoseFileParam.rootName, "Orvane");
    EXPECT_STREQ(GlobalPoseFileParam.fileExtension, "cal");
    EXPECT_EQ(GlobalPoseFileParam.bWriteSurveySet, 1);
    EXPECT_NE(after.savePath, "/nonexistent/other/");
    EXPECT_EQ(after.savePath, saved_.savePath) << "the built-in folder comes back";
  }
}

TEST_F(DebugProcessOptions, ErrorHandlingKeysMissingFromItsElementTakeTheirDefaults) {
  SetAllAwayFromDefaults();
  ASSERT_EQ(LoadGroups(Group(kEH, "ShowErrorMessage=\"0\"")), 1);
  const SLWErrorHandlingOptions defaults{};
  EXPECT_TRUE(testing::SameBytes(GlobalErrorHandlingOptions, defaults));
  EXPECT_EQ(GetLogFileLevel(), 0);
  // The same for the common geometric values.
  ASSERT_EQ(LoadGroups(Group(kGCCommon, "unknown=\"1\"")), 1);
  EXPECT_EQ(GlobalGeometricCorrectionOptions.bUseVignetteEffectFilter, 0);
  EXPECT_FLOAT_EQ(GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize, 0.01f);
}

TEST_F(DebugProcessOptions, ASecondLoadResetsWhatItDropsExceptWhereValuesAreKept) {
  ASSERT_EQ(LoadGroups(Group(kEH, "LogFileLevel=\"2\" AutoRestartOnError=\"0\"") +
                       Group(kMPCommon, "defThresholdLineWidth=\"9\"") +
                       Group(kGCCommon, "RelMaxTriangleEdgeSize=\"0.5\"")),
            1);
  EXPECT_EQ(GetLogFileLevel(), 2);
  EXPECT_EQ(MP.defThresholdLineWidth, 9);
  // The second file drops LogFileLevel but keeps the element, and drops the other two groups.
  ASSERT_EQ(LoadGroups(Group(kEH, "AutoRestartOnError=\"0\"")), 1);
  EXPECT_EQ(GetLogFileLevel(), 0);
  EXPECT_EQ(EH.AutoRestartOnError, 0);
  EXPECT_EQ(MP.defThresholdLineWidth, 5);
  EXPECT_FLOAT_EQ(GC.RelMaxTriangleEdgeSize, 0.5f);
}

TEST_F(DebugProcessOptions, SavePathAndPermitSavingFollowTheFolderOnDisk) {
  const std::string folder = (folder_ / "debug").string();
  testing::fs::create_directories(folder);
  const std::string file = (folder_ / "plain.txt").string();
  std::ofstream(file) << "x";
  struct Case {
    std::string attributes;  // of DebugOptions/DefaultSavePath
    const char* image;       // attributes of DebugOptions/Image, null: no element
    std::string savePath;    // empty: the built-in folder
    int32_t permit;
  };
  const std::string tooLong(300, 'a');
  const Case cases[] = {
      {"Path=\"" + folder + "\"", "PermitSaving=\"1\"", folder + "/", 1},
      {"Path=\"" + folder + "/\"", "PermitSaving=\"3\"", folder + "/", 1},
      {"Path=\"" + folder + "\"", "PermitSaving=\"0\"", folder + "/", 0},
      {"Path=\"" + folder + "\"", nullptr, folder + "/", 0},
      {"Path=\"" + file + "\"", "PermitSaving=\"1\"", file + "/", 0},
      {"Path=\"" + folder + "/missing\"", "PermitSaving=\"1\"", folder + "/missing/", 0},
      {"Path=\"\"", "", "", 0},
      {"Path=\"/" + tooLong + "\"", "", "", 0},
  };
  for (const Case& c : cases) {
    std::string groups = Group("DebugOptions/DefaultSavePath", c.attributes);
    if (c.image) groups += Group("DebugOptions/Image", c.image);
    ASSERT_EQ(LoadGroups(groups), 1) << c.attributes;
    EXPECT_EQ(std::string(GlobalDefaultSavePath), c.savePath.empty() ? saved_.savePath : c.savePath)
        << c.attributes;
    EXPECT_EQ(lwos::Utf8ToUtf16(GlobalDefaultSavePath), std::u16string(GlobalDefaultSavePathW));
    EXPECT_EQ(GlobalDebugOptions.PermitSaving, c.permit) << c.attributes << " " << c.image;
  }
}

TEST_F(DebugProcessOptions, PoseFileNamesAreCutToTheirFields) {
  const std::string name71(71, 'n');
  const std::string long80(80, 'x');
  // 35 two-byte characters and one more: the cut may not split the last one.
  std::string wide;
  for (int i = 0; i < 36; ++i) wide += "\xC3\xA9";
  struct Case {
    std::string attributes;
    std::string rootName;
    std::string fileExtension;
  };
  const Case cases[] = {
      {"", "Orvane", "cal"},
      {"rootName=\"\" fileExtension=\"\"", "Orvane", "cal"},
      {"rootName=\"Studio\" fileExtension=\"txt\"", "Studio", "txt"},
      {"rootName=\"" + name71 + "\"", name71, "cal"},
      {"rootName=\"" + long80 + "\" fileExtension=\"" + long80 + "\"", long80.substr(0, 71),
       long80.substr(0, 71)},
      {"rootName=\"" + wide + "\"", wide.substr(0, 70), "cal"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(LoadGroups(Group(kPoseFile, c.attributes)), 1) << c.attributes;
    EXPECT_EQ(std::string(PF.rootName), c.rootName) << c.attributes;
    EXPECT_EQ(std::string(PF.fileExtension), c.fileExtension) << c.attributes;
    EXPECT_EQ(PF.rootName[71], '\0');
  }
}

TEST_F(DebugProcessOptions, MasterAndClientOptionsAreClearedTogether) {
  GlobalMultiClientOptions.bOverrideMultiPrjPrimaryBrightness = 1;
  GlobalMultiClientOptions.bSingleDisplayCompounds = 1;
  ASSERT_EQ(LoadGroups(Group(kClient, "bOverrideMultiPrjBlending=\"1\"")), 1);
  EXPECT_EQ(MC.bOverrideMultiPrjBlending, 1);
  EXPECT_EQ(MC.bOverrideMultiPrjPrimaryBrightness, 0);
  EXPECT_EQ(MC.bSingleDisplayCompounds, 0);
  ASSERT_EQ(LoadGroups(Group(kMaster, "bSingleDisplayCompounds=\"1\"") +
                       Group(kClient, "bOverrideMultiPrjPrimaryBrightness=\"1\"")),
            1);
  EXPECT_EQ(MC.bOverrideMultiPrjBlending, 0);
  EXPECT_EQ(MC.bOverrideMultiPrjPrimaryBrightness, 1);
  EXPECT_EQ(MC.bSingleDisplayCompounds, 1);
}

}  // namespace
}  // namespace lw
