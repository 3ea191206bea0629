// The default-parameter exports as a host program finds them in the loaded core library: they
// change the defaults only between LWInit and LWTerminate (error 12 before and after).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/api/startup/app_frontend_data.h"
#include "tests/core_library_test_support.h"

namespace {

using lw::testing_support::CoreLibrary;

constexpr uint32_t kInfinite = 0xFFFFFFFFu;
constexpr int kNotInitialised = 12;

// Puts exports with different argument types behind one call shape, so a single loop can check
// them all; the name only labels failures.
struct NamedExport {
  const char* name;
  std::function<int(int*)> call;
};

// Looks each symbol up once and captures the function pointer by value. The pointers lead into the
// loaded library, so core has to stay loaded for as long as the list is used.
std::vector<NamedExport> DefaultExports(const CoreLibrary& core) {
  std::vector<NamedExport> exports;
  for (const char* name :
       {"LWSetDefaultManualMPPresetParam_MarginPx", "LWSetDefaultManualMPPresetParam_ContentRatio",
        "LWSetDefaultManualMPPresetParam_CameraRatio", "LWSetDefaultCameraImagePerSampleQ",
        "LWSetDefaultContenAspectRatio", "LWSetDefaultCameraSpaceConversionTyp",
        "LWSetDefaultExtendedCalibrationFlag", "LWSetDefaultXmlFileSaveParam_CompressLevel",
        "LWSetDefaultXmlFileSaveParam_Compressed", "LWSetDefaultDx9Param_VSync",
        "LWSetDefaultDx9Param_ContinuousRendering"}) {
    const auto set = core.Get<int (*)(int32_t, int*, uint32_t)>(name);
    // A symbol that was not found gives -99 and leaves err untouched. That matches neither
    // expected result (1 or -2), so the test reports the export by name instead of calling a null
    // pointer.
    exports.push_back({name, [set](int* err) { return set != nullptr ? set(1, err, 100) : -99; }});
  }
  for (const char* name :
       {"LWSetExtDSHInputDevInitParam_LatencyFactor", "LWSetDefaultGeometricScanSize"}) {
    // These take a float, so they need their own function type: calling them through the int32_t
    // signature would be undefined behaviour.
    const auto set = core.Get<int (*)(float, int*, uint32_t)>(name);
    exports.push_back(
        {name, [set](int* err) { return set != nullptr ? set(0.5f, err, 100) : -99; }});
  }
  const auto bgColor =
      core.Get<int (*)(const uint8_t*, int*, uint32_t)>("LWSetDefaultDx9Param_BgColor");
  exports.push_back({"LWSetDefaultDx9Param_BgColor", [bgColor](int* err) {
                       const uint8_t rgba[4] = {1, 2, 3, 4};
                       return bgColor != nullptr ? bgColor(rgba, err, 100) : -99;
                     }});
  return exports;
}

void ExpectAll(const std::vector<NamedExport>& exports, int result, int error, const char* when) {
  for (const NamedExport& e : exports) {
    // Starts at -1, which is neither 0 nor 12, so an export that returns the right result without
    // writing its error code still fails.
    int err = -1;
    EXPECT_EQ(e.call(&err), result) << e.name << " " << when;
    EXPECT_EQ(err, error) << e.name << " " << when;
  }
}

TEST(DefaultExportsLoaded, ChangeTheDefaultsOnlyWhileTheCoreRuns) {
  CoreLibrary core;
  ASSERT_NE(core.handle, nullptr) << dlerror();
  const auto init = core.Get<int (*)(LWRunTimeEnvironement::SLWAppFrontendData*)>("LWInit");
  const auto terminate = core.Get<int (*)(uint32_t)>("LWTerminate");
  ASSERT_TRUE(init && terminate);
  const std::vector<NamedExport> exports = DefaultExports(core);
  ExpectAll(exports, -2, kNotInitialised, "before LWInit");

  char pattern[] = "/tmp/lw-default-exports-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern must be a writable array and is copied
  // into base only afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  LWRunTimeEnvironement::SLWAppFrontendData start =
      lw::testing_support::FrontendStart(nullptr, base + "/data/");
  ASSERT_EQ(init(&start), 0);
  ExpectAll(exports, 1, 0, "after LWInit");
  EXPECT_EQ(terminate(kInfinite), 0);
  // Calls the same pointers as before LWInit, so a default still accepted after the shutdown shows
  // up here.
  ExpectAll(exports, -2, kNotInitialised, "after LWTerminate");
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

}  // namespace
