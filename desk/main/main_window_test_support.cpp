/*
 * Steers a main window from a test by showing it or posting to its front-end handle, then polling
 * its state until the effect shows.
 */
#include "desk/main/main_window_test_support.h"

#include <gtest/gtest.h>

#include "desk/shell/desk_shell_test_support.h"
#include "platform/os/messages.h"

namespace lumadesk::testing_support {
namespace {

constexpr int kWaitMs = 30000;

}  // namespace

// A failed ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void ShowUntilReady(CLumacoreClientDlg& window) {
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
}

void Post(CLumacoreClientDlg& window, uint32_t message, uint64_t wParam, int64_t lParam) {
  lwos::PostMessage(window.FrontendHandle(), message, static_cast<lwos::WPARAM>(wParam),
                    static_cast<lwos::LPARAM>(lParam));
}

void CloseFrontend(CLumacoreClientDlg& window) {
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  // Posting returns before the message is handled, hence the wait; a timeout is recorded but the
  // caller continues.
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

}  // namespace lumadesk::testing_support
