#include "core/runtime/capture/capture_device_info.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lw {
namespace {

TEST(CaptureDeviceInfo, ResetRestoresUnsetModeAndClearsTheRest) {
  SLWCaptureDeviceInfo info;
  info.iMode = 3;
  info.tPrefCaptFormat = 11;
  info.mode.formatBlock[100] = 7;
  info.mode.tImage = 1;
  info.dsh.procAmp[2].actV = 40;
  std::strcpy(info.extParamSetName, "studio");
  info.Reset();
  EXPECT_EQ(info.iMode, -5);
  EXPECT_EQ(info.tPrefCaptFormat, 0);
  EXPECT_EQ(info.mode.iDevMode, -1);
  EXPECT_EQ(info.mode.tAMMediaFormatI, 5);
  EXPECT_EQ(info.mode.tImage, 47);
  EXPECT_EQ(info.mode.formatBlock[100], 0);
  EXPECT_EQ(info.dsh.procAmp[2].actV, 0);
  EXPECT_EQ(info.extParamSetName[0], '\0');
  EXPECT_EQ(offsetof(SLWDSHParam, camCtrl), 204u);
  EXPECT_EQ(offsetof(SLWDSHParam, fVideoCtrlModesSet), 344u);
}

}  // namespace
}  // namespace lw
