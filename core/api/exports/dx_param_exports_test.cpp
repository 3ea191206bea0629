/*
 * Runs the setters against the real global runtime and reads the defaults back. SetUp creates the
 * runtime if there is none, marks it started and stores a fresh record, so a test does not see
 * fields changed by an earlier one. The tests cover the changed fields, the refusal before
 * initialisation and the refusal while the front-end lock is held.
 */
#include "core/api/exports/dx_param_exports.h"

#include <gtest/gtest.h>

#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {
namespace {

constexpr uint32_t kWait = 0xFFFFFFFFu;

class DxParamExports : public ::testing::Test {
 protected:
  void SetUp() override {
    if (GlobalCoreRuntime == nullptr) CreateCoreRuntime();
    ASSERT_NE(GlobalCoreRuntime, nullptr);
    frontend().initialised = 1;
    frontend().bCoreStarted = 1;  // as LWInit leaves it
    frontend().SetDxDisplayParam(SLWDxDisplayParam{}, nullptr, kWait);
  }
  void TearDown() override {
    frontend().initialised = 1;
    frontend().bCoreStarted = 0;
  }
  SLWFrontendObject& frontend() { return GlobalCoreRuntime->frontend; }
  SLWDxDisplayParam Defaults() {
    SLWDxDisplayParam p;
    EXPECT_EQ(frontend().GetDxDisplayParam(&p, nullptr, kWait), kStatusDone);
    return p;
  }
};

TEST_F(DxParamExports, SettersChangeOneFieldOfTheDefaults) {
  int err = -1;
  const uint8_t rgba[4] = {255, 0, 128, 255};
  EXPECT_EQ(LWSetDefaultDx9Param_BgColor(rgba, &err, kWait), 1);
  EXPECT_EQ(err, 0);
  // Alpha sits in the top byte, then red, green and blue: 255, 255, 0 and 128 give FF FF 00 80.
  EXPECT_EQ(Defaults().bgColorPacked, 0xFFFF0080u);
  EXPECT_FLOAT_EQ(Defaults().bgColor[2], 128 / 255.0f);
  EXPECT_EQ(LWSetDefaultDx9Param_BgColor(nullptr, &err, kWait), 1);
  EXPECT_EQ(Defaults().bgColorPacked, 0u);
  EXPECT_EQ(Defaults().bgColor[3], 0.0f);

  EXPECT_EQ(LWSetDefaultDx9Param_VSync(7, &err, kWait), 1);
  EXPECT_EQ(Defaults().bWaitForVSync, 1);
  EXPECT_EQ(LWSetDefaultDx9Param_VSync(0, &err, kWait), 1);
  EXPECT_EQ(Defaults().bWaitForVSync, 0);
  EXPECT_EQ(LWSetDefaultDx9Param_ContinuousRendering(-1, &err, kWait), 1);
  EXPECT_EQ(Defaults().bContinuousRendering, 1);
  EXPECT_EQ(Defaults().qIntervalWindow, 59) << "the rest of the record is kept";
}

TEST_F(DxParamExports, RefusedBeforeTheCoreIsInitialised) {
  frontend().initialised = 0;
  int err = -1;
  EXPECT_EQ(LWSetDefaultDx9Param_VSync(1, &err, kWait), kStatusFailed);
  EXPECT_EQ(err, kErrNotInitialised);
  frontend().initialised = 1;
  EXPECT_EQ(Defaults().bWaitForVSync, 0);
}

TEST_F(DxParamExports, RefusedWhileTheLockIsHeld) {
  ASSERT_EQ(frontend().lock.Lock(false, kWait), kStatusDone);
  int err = -1;
  // The lock is held by this very thread, so a short time-out is passed; with kWait the call would
  // wait for a release that comes only after it returns.
  EXPECT_EQ(LWSetDefaultDx9Param_ContinuousRendering(1, &err, 10), kStatusFailed);
  EXPECT_EQ(err, kErrFrontendLockFailed);
  frontend().lock.Unlock();
}

}  // namespace
}  // namespace lw
