// The main window in a real window against a running core: the start after the first showing,
// the start splash until the core reports its first core process, the display configuration's
// splits kept as per-user values, and the close with and without the question.
#include "desk/main/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_helpers.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/wizards/frame/calib_dialog.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::NewFolder;
using testing_support::OnNextModal;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

lw::SLWUMA_GUIDisplayModeItem* FirstDisplay(SLWUMA_GUICtrlData& block) {
  if (!block.IsOfType(13, true) || block.workSize < sizeof(lw::SLWUMA_GUIDisplayModeItem)) {
    return nullptr;
  }
  return reinterpret_cast<lw::SLWUMA_GUIDisplayModeItem*>(block.workBuffer);
}

TEST(MainWindow, StartsTheCoreOnceShownAndKeepsTheSplitsOfItsDisplays) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString key = QLatin1String(kLumadeskRegistryKey);
  // The first display was split 3 across and 2 down when the program last ran.
  ASSERT_EQ(WriteRegistryDword(key, QStringLiteral("AdapterSplit0"), (1u << 16) | 2u), 1);
  MainWindowRun run;
  {
    CLumacoreClientDlg window(run.app);
    const auto start = window.StartRecord();
    EXPECT_EQ(start.bUseWebCtrl, -1) << "no [network] keys: the options file decides";
    EXPECT_EQ(start.portWebCtrl, 0);
    EXPECT_EQ(start.strWebCtrlIp[0], 0);
    EXPECT_EQ(start.bFrontendFlag, 1);
    EXPECT_EQ(start.hFrontendWnd, window.FrontendHandle());
    EXPECT_FALSE(window.CoreStarted()) << "never before the window is shown";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(WaitUntil([&] { return window.CoreStarted(); }, kWaitMs));
    ASSERT_NE(window.Splash(), nullptr);
    EXPECT_FALSE(window.isEnabled()) << "the splash holds the window";
    SaveScreenshot(window.Splash(), "main_window_splash");
    ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));

    // The core's display list comes back with the stored split.
    LWCommonServiceControl fresh;
    ASSERT_EQ(fresh.Bind(window.ServiceBinding().GetInteractionId()), 1);
    const lw::SLWUMA_GUIDisplayModeItem* shown = nullptr;
    EXPECT_TRUE(WaitUntil(
        [&] {
          shown = fresh.FetchMember(0) == 1 ? FirstDisplay(fresh.Member(0)) : nullptr;
          return shown != nullptr && shown->qSplitHorizontal == 2;
        },
        kWaitMs));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->qSplitVertical, 1);

    // The display set-up makes the first core process, which ends the splash (as does a set-up
    // the core refuses).
    EXPECT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs))
        << "the splash holds the window";
    EXPECT_TRUE(window.isEnabled());
    SaveScreenshot(&window, "main_window_standard");

    // Closing asks; No keeps the window, Yes closes it.
    OnNextModal([](QWidget* box) {
      EXPECT_EQ(static_cast<QMessageBox*>(box)->text(),
                QStringLiteral("Do you really want to close the program?"));
      box->findChild<QAbstractButton*>(ControlName(7))->click();
    });
    window.reject();
    EXPECT_TRUE(window.isVisible());
    OnNextModal([](QWidget* box) { box->findChild<QAbstractButton*>(ControlName(6))->click(); });
    window.reject();
    EXPECT_FALSE(window.isVisible());
  }
  // The window stopped the core when it went.
  EXPECT_EQ(Core().Terminate(kInfinite), 22);
  uint32_t stored = 0;
  ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("AdapterSplit0"), &stored), 1);
  EXPECT_EQ(stored, (1u << 16) | 2u);
}

TEST(MainWindow, TheCoresCloseMessageClosesWithoutAsking) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
  EXPECT_EQ(window.result(), QDialog::Rejected);
  EXPECT_TRUE(window.Aborted().empty()) << "nothing here needed an answer";
}

// A first start centres the window in its monitor's work area, above the other windows, and
// every wizard kind at the same point; the close keeps the centre, and a centre kept for a
// monitor that is gone brings the window back inside the work area there is.
TEST(MainWindow, ComesBackWhereItWasLeftInsideTheWorkArea) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const QString key = QLatin1String(kLumadeskRegistryKey);
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  uint32_t stored = 0;
  {
    MainWindowRun run;
    CLumacoreClientDlg window(run.app);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const QPoint centre = window.Placement(CLumacoreClientDlg::kPlaceMain).Centre();
    EXPECT_EQ(centre, Middle(work)) << "centred in the work area";
    EXPECT_EQ(Middle(window.frameGeometry()), centre);
    for (int kind = CLumacoreClientDlg::kPlaceSingleClient; kind <= CLumacoreClientDlg::kPlace3D;
         ++kind) {
      EXPECT_EQ(window.Placement(kind).Centre(), centre) << kind;
    }
    // A wizard dialog placed and remembered through the main window.
    QWidget wizard;
    wizard.resize(300, 200);
    wizard.show();
    EXPECT_EQ(window.OnDialogPlacement(&wizard, CLumacoreClientDlg::kPlaceSingleClient, 1), 1);
    EXPECT_EQ(Middle(wizard.frameGeometry()), centre);
    wizard.move(40, 50);
    EXPECT_EQ(window.OnDialogPlacement(&wizard, CLumacoreClientDlg::kPlaceSingleClient, 0), 1);
    EXPECT_EQ(window.OnDialogPlacement(&wizard, 7, 1), 0) << "no such kind";
    lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
    ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("UIPosX"), &stored), 1);
    EXPECT_EQ(static_cast<int32_t>(stored), Middle(window.frameGeometry()).x());
    ASSERT_EQ(ReadRegistryDword(key, QStringLiteral("UIPos_SCDlgX"), &stored), 1);
    EXPECT_EQ(static_cast<int32_t>(stored), 40 + 150) << "the wizard's remembered centre";
  }
  Core().Terminate(kInfinite);
  // The centre kept while a monitor far to the right was connected.
  ASSERT_EQ(WriteRegistryDword(key, QStringLiteral("UIPosX"), 90000), 1);
  ASSERT_EQ(WriteRegistryDword(key, QStringLiteral("UIPosY"), static_cast<uint32_t>(-500)), 1);
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  const QRect frame = window.frameGeometry();
  EXPECT_EQ(frame.left(), work.right() - frame.width()) << "one pixel inside the right edge";
  EXPECT_EQ(frame.top(), work.top() + 1) << "one pixel under the top edge";
  EXPECT_EQ(window.Placement(CLumacoreClientDlg::kPlaceSingleClient).Centre(), QPoint(190, 150))
      << "the wizard kind comes back where it was remembered";
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

// Answers the display and camera selection as a user does: every display, then Next on both
// pages (a page left waiting ends its session after a bound); a step's confirmation page ends
// the session.
class FirstStepAnswerer {
 public:
  FirstStepAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* page = qobject_cast<CCalibDialog*>(QApplication::activeModalWidget());
      if (page == nullptr || !page->isVisible() || page == last_) return;
      last_ = page;
      std::fprintf(stderr, "page %s (interaction %d)\n", page->objectName().toUtf8().constData(),
                   page->StepInteractionId());
      if (page->objectName() == ControlName(55110) || page->objectName() == ControlName(55114)) {
        // A confirmation page (plain, or with the camera's picture): the session's own between
        // its steps is left to the next step; a step's is the one the session asks for after
        // the first step, and ends the run.
        if (page->StepInteractionId() >= 0) {
          ++confirmations;
          page->AbortSession();
        }
        return;
      }
      QTimer::singleShot(60000, page, [page] { page->AbortSession(); });
      auto* next = page->findChild<QPushButton*>(ControlName(56010));
      if (page->objectName() == ControlName(55118)) {
        if (auto* all = page->findChild<QPushButton*>(ControlName(56001))) all->click();
        // The camera too, once the core lists it, when the core chose none.
        auto* camera = page->findChild<QComboBox*>(ControlName(57045));
        WaitUntil(
            [&] {
              if (camera->isEnabled() && camera->count() > 0 && camera->currentIndex() < 0) {
                camera->setFocus();
                QTest::keyClick(camera, Qt::Key_Down);
              }
              return next->isEnabled();
            },
            30000);
      } else {
        ++served;
      }
      next->click();
    });
    timer_.start(20);
  }
  int served = 0;
  int confirmations = 0;

 private:
  QTimer timer_;
  QPointer<QWidget> last_;
};

// Runs in a fresh process of its own, whose core has the virtual rig's camera and displays.
TEST(MainWindow, TheStepsOfACalibrationAreShownOrAnsweredWithAnAbort) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindow.TheStepsOfACalibration*", {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  EXPECT_EQ(window.ApplyCoreDefaults(true), 1) << "the core takes every default";
  // A single calibration with a front end taking part, as the Calibration menu asks for one.
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 5;
  request.params[3] = 0x3;
  int err = 0;
  ASSERT_GE(Core().BehaviourRequest(request, &err, 0, kInfinite), 0) << err;
  // The session is bound (its information names its interaction); the device selection opens
  // its page, and the steps which no window of the program serves yet are answered with an
  // abort as they come; the confirmation the session asks for after it opens its page.
  FirstStepAnswerer first;
  const auto answered = [&](int32_t type) {
    for (const auto& a : window.Aborted()) {
      if (a.second == type) return true;
    }
    return false;
  };
  ASSERT_TRUE(WaitUntil([&] { return first.served > 0 && first.confirmations > 0; }, 120000))
      << "the calibration's steps were not answered";
  EXPECT_FALSE(answered(9)) << "the confirmation has its page";
  EXPECT_FALSE(answered(8)) << "the session itself is bound, not refused";
  for (const auto& [id, type] : window.Aborted()) {
    EXPECT_GE(type, 9) << id;
    EXPECT_LE(type, 26) << id;
  }
}

// Runs in a fresh process of its own on the virtual rig. The Calibration menu starts a single
// calibration (the method chosen in the start configuration); its first step is served and the
// close question comes while the session runs; the later steps are answered under it, so the
// core never waits on the window; Yes closes the window with the session running and the core
// stops.
TEST(MainWindow, ClosingWhileACalibrationFromTheMenuRunsAsksAndStopsTheCore) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindow.ClosingWhileACalibration*", {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithCalibrationMethod(1);
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
  const auto answered = [&](int32_t type) {
    for (const auto& a : window.Aborted()) {
      if (a.second == type) return true;
    }
    return false;
  };
  FirstStepAnswerer first;
  ASSERT_EQ(window.OnCommand(kCommandStartCalibration), 1);
  bool firstStepServed = false;
  QString question;
  // The question, once it shows (the step's page may come before it).
  QTimer asking;
  QObject::connect(&asking, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    asking.stop();
    question = box->text();
    box->findChild<QAbstractButton*>(ControlName(6))->click();
  });
  // The first step served (its pages hide the main window while they are up), the question
  // comes with the session running.
  firstStepServed = WaitUntil([&] { return first.served > 0; }, 120000);
  asking.start(20);
  window.reject();
  EXPECT_EQ(question, QStringLiteral("Do you really want to close the program?"));
  EXPECT_TRUE(firstStepServed) << "the session's device selection was left waiting";
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(answered(8)) << "the session itself is bound, not refused";
  for (const auto& [id, type] : window.Aborted()) {
    EXPECT_GE(type, 9) << id;
    EXPECT_LE(type, 26) << id;
  }
}

// The main window of each GUI profile once the core runs, kept as test artifacts.
TEST(MainWindow, EachGUIProfilesWindowIsShownOnceTheCoreRuns) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    int32_t profile;
    const char* name;
  } profiles[] = {{0, "main_window_profile_standard"},
                  {1, "main_window_profile_extern_3d_model"},
                  {2, "main_window_profile_file_player"}};
  for (const auto& p : profiles) {
    SCOPED_TRACE(p.name);
    MainWindowRun run;
    run.WithProfile(p.profile);
    CLumacoreClientDlg window(run.app);
    EXPECT_EQ(window.GuiProfile(), p.profile);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(
        WaitUntil([&] { return window.CoreStarted() && window.Splash() == nullptr; }, kWaitMs));
    EXPECT_TRUE(window.isEnabled());
    EXPECT_GT(window.DisplayList().size(), 0) << "the core reported its displays";
    SaveScreenshot(&window, p.name);
    lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
  }
}

TEST(MainWindow, OnlyTheChangedDefaultsArePushedAfterTheStart) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  // Nothing marked: no call, success.
  EXPECT_EQ(window.ApplyCoreDefaults(false), 1);
}

}  // namespace
}  // namespace lumadesk
