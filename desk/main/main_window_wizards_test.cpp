// The main window opens the wizard's windows for their commands and interactions, in real
// windows against a running core: the kind selection of the Calibration menu, chosen with one
// click or cancelled, and a step whose interaction holds no block of its kind, never shown and
// answered with abort.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "desk/main/main_window.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/wizards/single/calib_select.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::OnNextModal;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

void ShowUntilReady(CLumacoreClientDlg& window) {
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
}

void CloseFrontend(CLumacoreClientDlg& window) {
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

// Without a network calibration host only the single-client kind is offered; a click on its
// picture chooses it, and the calibration is asked for. Cancel asks for nothing.
TEST(MainWindowWizards, TheKindSelectionOffersWhatTheCoreCanRunAndOneClickChooses) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  for (const bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "chosen" : "cancelled");
    MainWindowRun run;
    CLumacoreClientDlg window(run.app);
    ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
    bool seen = false;
    OnNextModal([&](QWidget* modal) {
      auto* select = qobject_cast<CCalibSelect*>(modal);
      ASSERT_NE(select, nullptr);
      seen = true;
      ASSERT_TRUE(QTest::qWaitForWindowExposed(select));
      EXPECT_EQ(select->windowTitle(), QStringLiteral("Select kind of calibration"));
      auto* single = select->findChild<QLabel*>(ControlName(1565));
      auto* multi = select->findChild<QLabel*>(ControlName(1566));
      ASSERT_NE(single, nullptr);
      ASSERT_NE(multi, nullptr);
      EXPECT_TRUE(single->isVisible());
      EXPECT_FALSE(multi->isVisible()) << "no network calibration host";
      EXPECT_FALSE(select->findChild<QLabel*>(ControlName(1586))->isVisible());
      EXPECT_EQ(single->cursor().shape(), Qt::PointingHandCursor);
      if (choose) {
        testing_support::SaveScreenshot(select, "wizard_kind_selection");
        QTest::mouseClick(single, Qt::LeftButton, {}, single->rect().center());
      } else {
        QTest::mouseClick(select->findChild<QAbstractButton*>(ControlName(2)), Qt::LeftButton);
      }
    });
    EXPECT_EQ(window.OnCommand(kCommandStartCalibration), 1);
    EXPECT_TRUE(seen);
    EXPECT_EQ(window.CalibrationRequested(), choose);
    CloseFrontend(window);
  }
}

// A Clearfit step for an interaction whose member is not the step's block: never shown, and the
// core is told abort for it.
TEST(MainWindowWizards, AStepThatCannotBeBoundIsNeverShownAndAnsweredWithAbort) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(ShowUntilReady(window));
  // The open display configuration: its first member is the display list.
  const int32_t open = window.ServiceBinding().GetInteractionId();
  bool stepShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == ControlName(55122) && w->isVisible()) stepShown = true;
    }
  });
  watch.start(5);
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_INTERACTION_BEGIN, 13, open);
  ASSERT_TRUE(WaitUntil([&] { return !window.Aborted().empty(); }, kWaitMs));
  EXPECT_EQ(window.Aborted().front(), (std::pair<int32_t, int32_t>{open, 13}));
  EXPECT_FALSE(stepShown);
  EXPECT_EQ(window.HeldWindow(CLumacoreClientDlg::kHeldSingleClientStep), nullptr);
  CloseFrontend(window);
}

}  // namespace
}  // namespace lumadesk
