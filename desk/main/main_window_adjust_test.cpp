// "Ad&just projectors" of the main window against a running core: without a presenting core
// process there is no calibration adjustment to open the individual display adjustment window
// on; the button stays disabled and the opener refuses with error 13.
#include <gtest/gtest.h>

#include <QPushButton>

#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"

namespace lumadesk {
namespace {

TEST(MainWindowAdjust, WithoutACalibrationAdjustmentThereIsNothingToAdjust) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  testing_support::MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(testing_support::ShowUntilReady(window));
  auto* adjust = FindControl<QPushButton>(&window, kCommandAdjustProjectors);
  ASSERT_NE(adjust, nullptr);
  EXPECT_FALSE(adjust->isEnabled());
  EXPECT_EQ(window.CalibrationAdjustBinding(), nullptr);
  int error = 0;
  EXPECT_EQ(window.OpenCompoundAdjust(&error), 0);
  EXPECT_EQ(error, 13);
  EXPECT_EQ(window.CompoundAdjustWindow(), nullptr);
  testing_support::CloseFrontend(window);
}

}  // namespace
}  // namespace lumadesk
