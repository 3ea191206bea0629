// The three setters of the display-output defaults are exported; like the other front-end
// exports they reach the core-wide defaults as soon as the library is loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/core_library_test_support.h"

namespace {

using lw::testing_support::CoreLibrary;

TEST(DxParamExportsLoaded, ExportedAndReachTheDefaults) {
  CoreLibrary core;
  ASSERT_NE(core.handle, nullptr) << dlerror();
  const auto bgColor =
      core.Get<int (*)(const uint8_t*, int*, uint32_t)>("LWSetDefaultDx9Param_BgColor");
  const auto vsync = core.Get<int (*)(int32_t, int*, uint32_t)>("LWSetDefaultDx9Param_VSync");
  const auto continuous =
      core.Get<int (*)(int32_t, int*, uint32_t)>("LWSetDefaultDx9Param_ContinuousRendering");
  ASSERT_TRUE(bgColor && vsync && continuous);
  const uint8_t rgba[4] = {1, 2, 3, 4};
  int err = -1;
  EXPECT_EQ(bgColor(rgba, &err, 100), 1);
  EXPECT_EQ(err, 0);
  err = -1;
  EXPECT_EQ(bgColor(nullptr, &err, 100), 1);
  EXPECT_EQ(err, 0);
  err = -1;
  EXPECT_EQ(vsync(1, &err, 100), 1);
  EXPECT_EQ(err, 0);
  err = -1;
  EXPECT_EQ(continuous(1, &err, 100), 1);
  EXPECT_EQ(err, 0);
}

// The default-parameter exports are found by their names in the loaded library and answer.
TEST(DxParamExportsLoaded, TheOtherDefaultExportsAreExportedToo) {
  CoreLibrary core;
  ASSERT_NE(core.handle, nullptr) << dlerror();
  for (const char* name :
       {"LWSetDefaultManualMPPresetParam_MarginPx", "LWSetDefaultManualMPPresetParam_ContentRatio",
        "LWSetDefaultManualMPPresetParam_CameraRatio", "LWSetDefaultCameraImagePerSampleQ",
        "LWSetDefaultContenAspectRatio", "LWSetDefaultCameraSpaceConversionTyp",
        "LWSetDefaultExtendedCalibrationFlag", "LWSetDefaultXmlFileSaveParam_CompressLevel",
        "LWSetDefaultXmlFileSaveParam_Compressed"}) {
    const auto set = core.Get<int (*)(int32_t, int*, uint32_t)>(name);
    ASSERT_NE(set, nullptr) << name;
    int err = -1;
    EXPECT_EQ(set(1, &err, 100), 1) << name;
    EXPECT_EQ(err, 0) << name;
  }
  for (const char* name :
       {"LWSetExtDSHInputDevInitParam_LatencyFactor", "LWSetDefaultGeometricScanSize"}) {
    const auto set = core.Get<int (*)(float, int*, uint32_t)>(name);
    ASSERT_NE(set, nullptr) << name;
    int err = -1;
    EXPECT_EQ(set(0.5f, &err, 100), 1) << name;
    EXPECT_EQ(err, 0) << name;
  }
}

}  // namespace
