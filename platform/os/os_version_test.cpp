/*
 * Queries the running system, first with a zero size field, then with the right one.
 */
#include "platform/os/os_version.h"

#include <gtest/gtest.h>

namespace lwos {
namespace {

TEST(OsVersion, QueryNeedsTheRecordSizeAndFillsTheKernelVersion) {
  OSVERSIONINFOEX info{};
  EXPECT_FALSE(GetVersionEx(&info));
  info.dwOSVersionInfoSize = 284;
  ASSERT_TRUE(GetVersionEx(&info));
  EXPECT_EQ(info.dwOSVersionInfoSize, 284u);
  EXPECT_NE(info.dwMajorVersion, 0u);
  EXPECT_EQ(info.dwPlatformId, 2u);
  // Holds where the system name starts with L, as "Linux" does.
  EXPECT_EQ(info.szCSDVersion[0], u'L');
}

}  // namespace
}  // namespace lwos
