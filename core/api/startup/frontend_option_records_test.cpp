/*
 * Checks the option record accessors of SLWFrontendObject by writing a record, reading it back and
 * comparing the fields. Values outside their limits are either adjusted on the way in, as for the
 * save, preset and input device records, or refused with an error number, as for the frame clock.
 * Null targets and an uninitialised object must give kStatusFailed. Most calls pass no error
 * pointer, which the accessors accept.
 */
#include <gtest/gtest.h>

#include "core/api/startup/frontend_object.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

constexpr uint32_t kWait = 0xFFFFFFFFu;

TEST(FrontendOptionRecords, SettersKeepTheRecordsWithinTheirLimits) {
  SLWFrontendObject object;
  int32_t value = 0;
  EXPECT_EQ(object.GetCoreUid(&value, nullptr, kWait), 1);
  EXPECT_EQ(value, -1) << "no identity before the options set one";
  EXPECT_EQ(object.SetCoreUid(-9, nullptr, kWait), 1);
  EXPECT_EQ(object.GetCoreUid(&value, nullptr, kWait), 1);
  EXPECT_EQ(value, -1);
  // The flag keeps its low seven bits: 0xFF comes back as 0x7F.
  EXPECT_EQ(object.SetReducedCalibFeatureFlag(0xFF, nullptr, kWait), 1);
  EXPECT_EQ(object.GetReducedCalibFeatureFlag(&value, nullptr, kWait), 1);
  EXPECT_EQ(value, 0x7F);

  SLWXmlFileSaveParam save;
  save.iCompressLevel = 40;
  save.fReducedCalibSet = 0xFF;
  EXPECT_EQ(object.SetXmlFileSaveParam(save, nullptr, kWait), 1);
  EXPECT_EQ(object.GetXmlFileSaveParam(&save, nullptr, kWait), 1);
  EXPECT_EQ(save.iCompressLevel, 9);
  EXPECT_EQ(save.fReducedCalibSet, 3u);

  SLWManualMPPresetParam preset;
  // Both values are replaced by a default and not by the nearest limit: 7 becomes 0, and the
  // negative ratio becomes 4/3.
  preset.presetTyp = 7;
  preset.virtualCanvasRatio = -2.0f;
  EXPECT_EQ(object.SetManualMPPresetParam(preset, nullptr, kWait), 1);
  EXPECT_EQ(object.GetManualMPPresetParam(&preset, nullptr, kWait), 1);
  EXPECT_EQ(preset.presetTyp, 0);
  EXPECT_FLOAT_EQ(preset.virtualCanvasRatio, 4.0f / 3.0f);

  SLWExtDSHInputDevInitParam dsh;
  dsh.fImgLatency = 0.0f;
  EXPECT_EQ(object.SetExtDSHInputDevInitParam(dsh, nullptr, kWait), 1);
  EXPECT_EQ(object.GetExtDSHInputDevInitParam(&dsh, nullptr, kWait), 1);
  EXPECT_FLOAT_EQ(dsh.fImgLatency, 0.01f);
}

TEST(FrontendOptionRecords, AnUnusableFrameClockIsRefusedAndNullTargetsAreErrors) {
  SLWFrontendObject object;
  SLWFrameClockParam clock;
  clock.Reset();
  clock.fps = 50.0;
  int err = 0;
  // The rate of 50 is acceptable, as the last call shows; it is the counter frequency left by
  // Reset() that makes this clock unusable.
  EXPECT_EQ(object.SetFrameClockParam(clock, &err, kWait), kStatusFailed) << "no frequency";
  EXPECT_EQ(err, kErrBadRequest);
  clock.counterFrequency = 1000;
  // With a frequency in place the rate alone decides: 5000 is refused, 50 is stored.
  clock.fps = 5000.0;
  EXPECT_EQ(object.SetFrameClockParam(clock, &err, kWait), kStatusFailed);
  clock.fps = 50.0;
  EXPECT_EQ(object.SetFrameClockParam(clock, &err, kWait), 1);
  SLWFrameClockParam back;
  EXPECT_EQ(object.GetFrameClockParam(&back, nullptr, kWait), 1);
  EXPECT_DOUBLE_EQ(back.fps, 50.0);

  EXPECT_EQ(object.GetCoreUid(nullptr, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
  EXPECT_EQ(object.GetDxDisplayParam(nullptr, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrBadRequest);
}

TEST(FrontendOptionRecords, DisplayOutputRecordInOutAndBackToItsDefaults) {
  SLWFrontendObject object;
  SLWDxDisplayParam param;
  param.Reset();
  param.bgColorPacked = 0xFF112233u;
  param.bWaitForVSync = 1;
  EXPECT_EQ(object.SetDx9Param(&param), 1);
  SLWDxDisplayParam back;
  EXPECT_EQ(object.GetDx9Param(&back, kWait), 1);
  EXPECT_EQ(back.bgColorPacked, 0xFF112233u);
  EXPECT_EQ(back.bWaitForVSync, 1);
  // The null call must undo both changes above. The result is compared with a record reset here,
  // so the test need not be edited when the defaults change.
  EXPECT_EQ(object.SetDx9Param(nullptr), 1);
  EXPECT_EQ(object.GetDx9Param(&back, kWait), 1);
  SLWDxDisplayParam defaults;
  defaults.Reset();
  EXPECT_EQ(back.bgColorPacked, defaults.bgColorPacked);
  EXPECT_EQ(back.bWaitForVSync, defaults.bWaitForVSync);
  EXPECT_EQ(object.GetDx9Param(nullptr, kWait), kStatusFailed);
  // Clearing the flag must block both directions, although the record and the target are the ones
  // that worked before.
  object.initialised = 0;
  EXPECT_EQ(object.GetDx9Param(&back, kWait), kStatusFailed);
  EXPECT_EQ(object.SetDx9Param(&param), kStatusFailed);
}

}  // namespace
}  // namespace lw
