// The main window's right-hand view in a real window against a running core: the view the GUI
// profile prefers once the core runs, the view commands, and the input stream's image control
// in the window, drawing on its device and black while no source is shown.
#include <gtest/gtest.h>

#include <QTest>

#include "desk/main/main_window.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/ext_gui_ctrl.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

void ExpectBlack(QWidget* view) {
  const QImage shown = view->grab().toImage();
  ASSERT_FALSE(shown.isNull());
  for (const QPoint p : {QPoint(5, 5), QPoint(shown.width() / 2, shown.height() / 2),
                         QPoint(shown.width() - 5, shown.height() - 5)}) {
    EXPECT_EQ(shown.pixel(p) | 0xFF000000u, qRgb(0, 0, 0)) << p.x() << "," << p.y();
  }
}

// Shows the window and waits until the core runs and has reported its first core process.
void StartAndWait(CLumacoreClientDlg& window) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitUntil([&] { return window.CoreStarted(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
}

void Close(CLumacoreClientDlg& window) {
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

TEST(MainWindowViews, TheFilePlayerShowsTheInputImageItPrefers) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithProfile(2);
  run.app.m_startupSettings.fCommonSet |= 0x40;
  run.app.m_startupSettings.tPreferedExtView = 1;
  CLumacoreClientDlg window(run.app);
  CLWShowImgCtrl* view = window.ImageView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), QStringLiteral("1062"));
  EXPECT_EQ(window.ExtendedView(), CLumacoreClientDlg::kViewNone) << "no view before the start";
  EXPECT_FALSE(view->isVisible());
  ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
  EXPECT_EQ(window.ExtendedView(), CLumacoreClientDlg::kViewInputImage);
  ASSERT_TRUE(view->isVisible());
  EXPECT_TRUE(view->hasDevice()) << "the platform's GL device";
  EXPECT_EQ(window.ViewSource(), -1);
  ASSERT_NO_FATAL_FAILURE(ExpectBlack(view)) << "no source: nothing to show";
  SaveScreenshot(&window, "main_window_player_input_image");
  // The virtual canvas is not among the shell's windows: its command leaves the image shown.
  EXPECT_EQ(window.OnCommand(33647), 1);
  EXPECT_EQ(window.ExtendedView(), CLumacoreClientDlg::kViewInputImage);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(window.SelectExtendedView(CLumacoreClientDlg::kViewInputImage), 1) << "shown already";
  Close(window);
  EXPECT_FALSE(view->hasDevice()) << "a hidden view holds no device";
}

// The standard profile prefers the virtual canvas whatever the start configuration says; the
// image control stays hidden until its command.
TEST(MainWindowViews, TheStandardProfileShowsTheInputImageOnlyWhenAskedFor) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.app.m_startupSettings.fCommonSet |= 0x40;
  run.app.m_startupSettings.tPreferedExtView = 1;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
  EXPECT_EQ(window.ExtendedView(), CLumacoreClientDlg::kViewNone);
  EXPECT_FALSE(window.ImageView()->isVisible());
  EXPECT_EQ(window.OnCommand(33648), 1);
  EXPECT_EQ(window.ExtendedView(), CLumacoreClientDlg::kViewInputImage);
  EXPECT_TRUE(window.ImageView()->isVisible());
  ASSERT_NO_FATAL_FAILURE(ExpectBlack(window.ImageView()));
  Close(window);
}

}  // namespace
}  // namespace lumadesk
