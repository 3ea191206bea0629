#include "platform/os/diagnostics.h"

#include <gtest/gtest.h>

#include "platform/os/sync.h"

namespace lwos {
namespace {

TEST(Diagnostics, LiveObjectsFollowCreateAndClose) {
  const uint32_t before = GetLiveObjectCount();
  HANDLE a = CreateEvent(true, false);
  HANDLE b = DuplicateHandle(a);
  EXPECT_EQ(GetLiveObjectCount(), before + 1) << "a duplicate is the same object";
  CloseHandle(a);
  EXPECT_EQ(GetLiveObjectCount(), before + 1);
  CloseHandle(b);
  EXPECT_EQ(GetLiveObjectCount(), before);
}

}  // namespace
}  // namespace lwos
