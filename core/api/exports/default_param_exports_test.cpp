/*
 * Checks the default-parameter exports by calling them and reading the records back through the
 * front-end object's getters. The tests share one global runtime, so the fixture sets its state
 * flags and puts the four records back to their defaults before each test. The cases cover value
 * limits, the mapping of flag bits, and refusal before initialisation or while the lock is held.
 */
#include "core/api/exports/default_param_exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

constexpr uint32_t kWait = 0xFFFFFFFFu;

class DefaultParamExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // The runtime is created once and kept for later tests, so what one test leaves in it must be
    // reset below.
    if (GlobalCoreRuntime == nullptr) CreateCoreRuntime();
    ASSERT_NE(GlobalCoreRuntime, nullptr);
    // Both flags are needed, because DefaultsMayChange refuses the exports when either one is
    // missing.
    f().initialised = 1;
    f().bCoreStarted = 1;  // as LWInit leaves it
    f().SetGeometricCorrectionParam(SLWGeometricCorrectionParam{}, nullptr, kWait);
    f().SetManualMPPresetParam(SLWManualMPPresetParam{}, nullptr, kWait);
    f().SetExtDSHInputDevInitParam(SLWExtDSHInputDevInitParam{}, nullptr, kWait);
    f().SetXmlFileSaveParam(SLWXmlFileSaveParam{}, nullptr, kWait);
  }
  void TearDown() override {
    f().initialised = 1;
    // With the started flag cleared the exports refuse again until the next SetUp.
    f().bCoreStarted = 0;
  }
  SLWFrontendObject& f() { return GlobalCoreRuntime->frontend; }
  SLWGeometricCorrectionParam Geometric() {
    SLWGeometricCorrectionParam p;
    EXPECT_EQ(f().GetGeometricCorrectionParam(&p, nullptr, kWait), 1);
    return p;
  }
  SLWManualMPPresetParam Preset() {
    SLWManualMPPresetParam p;
    EXPECT_EQ(f().GetManualMPPresetParam(&p, nullptr, kWait), 1);
    return p;
  }
};

TEST_F(DefaultParamExports, SettersClampAndNormaliseTheirField) {
  int err = -1;
  // The value packs both margins: 100 in the low 16 bits and 200 in the high 16.
  EXPECT_EQ(LWSetDefaultManualMPPresetParam_MarginPx(100 | (200 << 16), &err, kWait), 1);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(Preset().virtualCameraMarginX, 100.0f);
  EXPECT_EQ(Preset().virtualCameraMarginY, 200.0f);
  // 9 is not a known kind, so the stored ratio is first 0 and the record's Clamp turns it into
  // 16:9. The canvas ratio below falls back to 4:3 instead.
  EXPECT_EQ(LWSetDefaultManualMPPresetParam_CameraRatio(9, &err, kWait), 1);
  EXPECT_FLOAT_EQ(Preset().virtualCameraRatio, 16.0f / 9.0f);
  EXPECT_EQ(LWSetDefaultManualMPPresetParam_ContentRatio(5, &err, kWait), 1);
  EXPECT_EQ(Preset().virtualCanvasRatio, 2.0f);
  EXPECT_EQ(LWSetDefaultManualMPPresetParam_ContentRatio(0, &err, kWait), 1);
  EXPECT_FLOAT_EQ(Preset().virtualCanvasRatio, 4.0f / 3.0f);

  // Zero tests the ordinary lower bound; NaN tests that the comparison is written so that it also
  // ends at the least value.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float latency : {0.0f, nan}) {
    EXPECT_EQ(LWSetExtDSHInputDevInitParam_LatencyFactor(latency, &err, kWait), 1);
    SLWExtDSHInputDevInitParam p;
    EXPECT_EQ(f().GetExtDSHInputDevInitParam(&p, nullptr, kWait), 1);
    EXPECT_FLOAT_EQ(p.fImgLatency, 0.01f) << latency;
  }
  for (float size : {0.0f, nan}) {
    EXPECT_EQ(LWSetDefaultGeometricScanSize(size, &err, kWait), 1);
    EXPECT_FLOAT_EQ(Geometric().AreaSizeFactor, 0.1f) << size;
  }
  EXPECT_EQ(LWSetDefaultCameraImagePerSampleQ(-4, &err, kWait), 1);
  EXPECT_EQ(Geometric().CameraImagePerSampleQ, 1);
  EXPECT_EQ(LWSetDefaultContenAspectRatio(2, &err, kWait), 1);
  EXPECT_FLOAT_EQ(Geometric().fCntAspectRatio, 1.6f);
  EXPECT_EQ(LWSetDefaultCameraSpaceConversionTyp(1, &err, kWait), 1);
  EXPECT_EQ(Geometric().tCamSpaceConvert, 1);
  // Follows a call that stored 1, so the 0 read back shows that an invalid kind overwrites the
  // earlier value and does not keep it.
  EXPECT_EQ(LWSetDefaultCameraSpaceConversionTyp(2, &err, kWait), 1);
  EXPECT_EQ(Geometric().tCamSpaceConvert, 0);

  // One level below the range, one above and one inside: 0 is raised to 1, 15 is lowered to 9, and
  // 4 stays.
  struct Level {
    int32_t given, kept;
  } levels[] = {{0, 1}, {15, 9}, {4, 4}};
  for (const Level& l : levels) {
    EXPECT_EQ(LWSetDefaultXmlFileSaveParam_CompressLevel(l.given, &err, kWait), 1);
    SLWXmlFileSaveParam p;
    EXPECT_EQ(f().GetXmlFileSaveParam(&p, nullptr, kWait), 1);
    EXPECT_EQ(p.iCompressLevel, l.kept) << l.given;
  }
  EXPECT_EQ(LWSetDefaultXmlFileSaveParam_Compressed(0, &err, kWait), 1);
  SLWXmlFileSaveParam saved;
  f().GetXmlFileSaveParam(&saved, nullptr, kWait);
  EXPECT_EQ(saved.bUseCompressedXmlFiles, 0);
}

TEST_F(DefaultParamExports, TheExtendedCalibrationFlagSetsTwelveFlagsByTheirBits) {
  int err = -1;
  // All bits are set first, so the zeros found after the next call prove that clear bits switch
  // flags off. On fresh defaults they might have been zero already.
  ASSERT_EQ(LWSetDefaultExtendedCalibrationFlag(-1, &err, kWait), 1);
  ASSERT_EQ(LWSetDefaultExtendedCalibrationFlag(0x20, &err, kWait), 1);
  SLWGeometricCorrectionParam p = Geometric();
  EXPECT_EQ(p.bWithLNSHyp, 1);
  const int32_t others[] = {p.bUseHighQualityEdgeBlend,
                            p.bUseContourBasedEdgeBlend,
                            p.bDetectOutsideCamSpace,
                            p.bExtrapolateAbsentBubbles,
                            p.bFilterLineImages,
                            p.bExtLoD0Hyp,
                            p.bRegularise,
                            p.iReserved3[0],
                            p.bSaveIndividualPrjCalib,
                            p.iReserved2,
                            p.iReserved3[1]};
  for (int32_t flag : others) EXPECT_EQ(flag, 0);
  EXPECT_EQ(p.bExtAreaDetection, 1) << "the other fields stay";
  // Shifts bind tighter than the bitwise or, so this is bit 20 together with bit 9. Bit 5 is
  // absent, which must clear the flag set by the previous call.
  ASSERT_EQ(LWSetDefaultExtendedCalibrationFlag(1 << 20 | 1 << 9, &err, kWait), 1);
  p = Geometric();
  EXPECT_EQ(p.iReserved3[1], 1);
  EXPECT_EQ(p.bFilterLineImages, 1);
  EXPECT_EQ(p.bWithLNSHyp, 0);
}

TEST_F(DefaultParamExports, RefusedBeforeInitAndWhileTheLockIsHeld) {
  // The started flag is still 1 here, so the refusal comes from this flag alone.
  f().initialised = 0;
  int err = -1;
  EXPECT_EQ(LWSetDefaultCameraImagePerSampleQ(5, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  // Starts at 0 so that the 3 below shows the getter writes its fallback even when it reports
  // failure.
  int32_t count = 0;
  EXPECT_EQ(f().GetCameraImagePerSampleQ(&count, kWait), kStatusFailed);
  EXPECT_EQ(count, 3) << "the fallback";
  f().initialised = 1;
  // A shared hold is enough to keep out the setter, which needs the lock exclusively. The setter
  // then gives up after its time-out of 20 and returns the lock's result, 0.
  ASSERT_EQ(f().lock.Lock(false, kWait), kStatusDone);
  EXPECT_EQ(LWSetDefaultXmlFileSaveParam_Compressed(0, &err, 20), 0);
  EXPECT_EQ(err, kErrFrontendLockFailed);
  f().lock.Unlock();
  // The refused call asked for 5, so 3 shows that the record was not touched. The shared lock has
  // to be released before this read.
  EXPECT_EQ(Geometric().CameraImagePerSampleQ, 3);
}

}  // namespace
}  // namespace lw
