// Screen saver and DPMS switched through the system-parameter actions on the test's X server:
// off and on again gives back exactly the time-outs the server had.
#include "platform/display/power_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace lwos {
namespace {

// Each test gets a connection of its own, separate from those the tested calls open, so it can set
// up and read back the server's state itself.
class PowerSettingsTest : public ::testing::Test {
 protected:
  // Skipping here leaves out the test body, but TearDown still runs, which is why it checks for
  // null.
  void SetUp() override {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X server (DISPLAY)";
  }
  void TearDown() override {
    if (display != nullptr) XCloseDisplay(display);
  }
  int32_t Read(uint32_t action) {
    // Starts at neither 0 nor 1, so a call that leaves the output unwritten fails the comparison.
    int32_t value = -1;
    EXPECT_TRUE(SystemParametersInfo(action, 0, &value, 0));
    return value;
  }
  Display* display = nullptr;
};

// The process's open descriptors.
size_t OpenDescriptors() {
  size_t count = 0;
  // The iterator's own descriptor is counted too, equally in both counts a test compares.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// Every call opens its connection and closes it again: a host that unloads the core after its
// outputs ran keeps no X connection of the power settings.
TEST_F(PowerSettingsTest, KeepsNoXConnectionAfterACall) {
  const size_t before = OpenDescriptors();
  Read(SPI_GETSCREENSAVEACTIVE);
  SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED);
  SetThreadExecutionState(0);
  EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(PowerSettingsTest, ScreenSaverOffAndBackWithItsTimeout) {
  XSetScreenSaver(display, 321, 7, DefaultBlanking, DefaultExposures);
  // The tested calls use another connection, so these settings must have reached the server before
  // the first Read.
  XSync(display, False);
  EXPECT_EQ(Read(SPI_GETSCREENSAVEACTIVE), 1);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, 0, nullptr, 0));
  EXPECT_EQ(Read(SPI_GETSCREENSAVEACTIVE), 0);
  int timeout = -1, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
  // A time-out of 0 is how X says the screen saver is off.
  EXPECT_EQ(timeout, 0);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, 1, nullptr, 0));
  XGetScreenSaver(display, &timeout, &interval, &blanking, &exposures);
  // 321 and 7 are unlikely defaults, so getting them back shows the server's own values were kept.
  EXPECT_EQ(timeout, 321);
  EXPECT_EQ(interval, 7);
}

TEST_F(PowerSettingsTest, DpmsTimeoutsOffAndBack) {
  int event = 0, error = 0;
  if (!DPMSQueryExtension(display, &event, &error) || !DPMSCapable(display)) {
    GTEST_SKIP() << "the server has no DPMS";
  }
  DPMSEnable(display);
  // Three different values in rising order, so a mixed-up pair would show below.
  DPMSSetTimeouts(display, 100, 200, 300);
  XSync(display, False);
  EXPECT_EQ(Read(SPI_GETLOWPOWERACTIVE), 1);
  EXPECT_EQ(Read(SPI_GETPOWEROFFACTIVE), 1);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETLOWPOWERACTIVE, 0, nullptr, 0));
  // Both are off before either comes back, so the second switch-off must not lose the time-outs
  // the first one found.
  ASSERT_TRUE(SystemParametersInfo(SPI_SETPOWEROFFACTIVE, 0, nullptr, 0));
  EXPECT_EQ(Read(SPI_GETLOWPOWERACTIVE), 0);
  EXPECT_EQ(Read(SPI_GETPOWEROFFACTIVE), 0);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETLOWPOWERACTIVE, 1, nullptr, 0));
  ASSERT_TRUE(SystemParametersInfo(SPI_SETPOWEROFFACTIVE, 1, nullptr, 0));
  CARD16 standby = 0, suspend = 0, off = 0;
  ASSERT_TRUE(DPMSGetTimeouts(display, &standby, &suspend, &off));
  EXPECT_EQ(standby, 100);
  EXPECT_EQ(suspend, 200);
  EXPECT_EQ(off, 300);
}

TEST(PowerSettings, RefusesOtherActionsAndMissingOutput) {
  int32_t value = 0;
  // The output pointer is valid here, so the refusal can only come from the action.
  EXPECT_FALSE(SystemParametersInfo(15, 0, &value, 0));
  EXPECT_FALSE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, nullptr, 0));
}

TEST(PowerSettings, ExecutionStateReturnsThePreviousOne) {
  const uint32_t first = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  // Returns the state set one line above and puts back the one found at the start.
  EXPECT_EQ(SetThreadExecutionState(first), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
}

}  // namespace
}  // namespace lwos
