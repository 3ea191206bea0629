// Loads lumacore64 with dlopen, as a host program loads it, and checks the state its start-up
// sequence set up; unloading must release it again.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/os/diagnostics.h"
#include "platform/os/messages.h"
#include "platform/os/os_version.h"
#include "tests/core_library_test_support.h"

namespace {

using lw::testing_support::CoreLibrary;

TEST(LibraryLoad, StartUpStateIsVisibleThroughTheExports) {
  CoreLibrary core;
  ASSERT_NE(core.handle, nullptr) << dlerror();

  const auto getCloseMessage = core.Get<uint32_t (*)()>("LWGetGlobalWM_Lumacore_Close");
  const auto isOs64 = core.Get<int32_t (*)()>("LWIsOS_64");
  const auto getOsInfo = core.Get<int32_t (*)(lwos::OSVERSIONINFOEX&)>("LWGetOSInfo");
  const auto branding = core.Get<int32_t (*)()>("LWGetBrandingOptionSupportTyp");
  ASSERT_TRUE(getCloseMessage && isOs64 && getOsInfo && branding);

  // The platform layer is one library per process, so the core's registration is the host's.
  const uint32_t id = getCloseMessage();
  EXPECT_GE(id, 0xC000u);
  EXPECT_EQ(id, lwos::RegisterWindowMessage("GlobalWM_Lumacore_Close"));

  EXPECT_EQ(isOs64(), lwos::IsSystem64Bit() ? 1 : 0);

  lwos::OSVERSIONINFOEX info{};
  ASSERT_EQ(getOsInfo(info), 1);
  EXPECT_EQ(info.dwOSVersionInfoSize, 284u);
  EXPECT_NE(info.dwMajorVersion, 0u);

  EXPECT_EQ(branding(), LW_WITH_RESOURCE_LIBRARY ? 3 : 0);

  // Only the exported interface leaves the library.
  EXPECT_EQ(dlsym(core.handle, "_ZN2lw15GlobalCoreFilesE"), nullptr);
}

TEST(LibraryLoad, LoadingAndUnloadingTwiceLeavesNoObjectBehind) {
  const uint32_t before = lwos::GetLiveObjectCount();
  for (int round = 0; round < 2; ++round) {
    {
      CoreLibrary core;
      ASSERT_NE(core.handle, nullptr) << dlerror();
      // The start-up made at least the close event and the core file record's lock.
      EXPECT_GE(lwos::GetLiveObjectCount(), before + 2) << "round " << round;
    }
    EXPECT_EQ(lwos::GetLiveObjectCount(), before) << "round " << round;
  }
}

}  // namespace

// A runtime folder of its own: other test programs register window messages in the shared
// names file at the same time, and the load does not wait for their lock, so the close
// message's id would then come only on a later try.
int main(int argc, char** argv) {
  return lw::testing_support::RunTestsInPrivateRuntime(argc, argv,
                                                       "/tmp/lw-library-load-runtime-XXXXXX");
}
