// The main window's visibility and the core's process reports in a real window against a
// running core: hiding and showing the front end while the window runs modally, the window
// states of kinds whose session is not bound, and the display set-up's pending request.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/ipc/ipc_host_test_support.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::Post;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

void StartAndWait(CLumacoreClientDlg& window) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(WaitUntil([&] { return window.CoreStarted(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
}

// The program runs its main window modally: hiding it must not end that run.
TEST(MainWindowStatus, TheFrontEndHidesAndShowsWhileTheWindowRuns) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
  bool stepsDone = false;
  bool stillRunning = false;
  QTimer::singleShot(0, &window, [&] {
    const auto steps = [&] {
      Post(window, lw::WM_LW_SHOW_FRONTEND, 0, 0);
      ASSERT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
      EXPECT_EQ(window.VisibleState(), 0);
      Post(window, lw::WM_LW_SHOW_FRONTEND, 0, 1);
      ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }, kWaitMs));
      EXPECT_EQ(window.VisibleState(), 5);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      const QPoint centre = window.mapToGlobal(window.rect().center());
      EXPECT_LE((QCursor::pos() - centre).manhattanLength(), 2) << "the cursor on the window";
      // A wizard kind whose session is not bound changes nothing; the main window's own kind
      // hides and shows it, and the toggle does the same.
      const struct {
        int32_t kind;
        int32_t mainShow;
        bool visible;
      } states[] = {{CLumacoreClientDlg::kWindowSingleClient, 0, true},
                    {CLumacoreClientDlg::kWindowNetwork, 0, true},
                    {CLumacoreClientDlg::kWindow3D, 0, true},
                    {CLumacoreClientDlg::kWindowMain, 0, false},
                    {CLumacoreClientDlg::kWindow3D, 5, false},
                    {CLumacoreClientDlg::kWindowMain, 5, true}};
      for (const auto& s : states) {
        SCOPED_TRACE(testing::Message() << "kind " << s.kind << ", show " << s.mainShow);
        Post(window, kDeskSetWindowState,
             static_cast<uint32_t>(s.kind) << 16 | static_cast<uint32_t>(s.mainShow), 5);
        // The toggle after it is the mark that the state was taken: it flips the visibility.
        Post(window, kDeskToggleFrontend, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return window.isVisible() != s.visible; }, kWaitMs));
        Post(window, kDeskToggleFrontend, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return window.isVisible() == s.visible; }, kWaitMs));
        EXPECT_EQ(window.VisibleState(), s.visible ? 5 : 0);
      }
      stepsDone = true;
    };
    steps();
    // Runs only while the window's modal run goes on.
    QTimer::singleShot(0, &window, [&] {
      stillRunning = true;
      Post(window, lw::WM_LW_CLOSE_FRONTEND, 0, 0);
    });
  });
  window.exec();
  EXPECT_TRUE(stepsDone);
  EXPECT_TRUE(stillRunning) << "hiding the window ended its run";
}

// The display set-up the window asked for stays pending while the core reports the processes
// it started, and ends with the set-up's end or a failed start.
TEST(MainWindowStatus, TheDisplaySetUpStaysPendingUntilItEnds) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
  ASSERT_TRUE(WaitUntil([&] { return window.PendingDisplaySetup() == 1; }, kWaitMs))
      << "the core took the set-up";
  const struct {
    uint32_t message;
    uint32_t kind;
    uint32_t state;
    int32_t agent;
    int32_t pending;
  } cases[] = {{lw::WM_LW_AGENT_STARTED, 1, 1, 7, 1},  {lw::WM_LW_AGENT_STARTED, 2, 1, 7, 1},
               {lw::WM_LW_AGENT_STARTED, 3, 1, 8, 1},  {lw::WM_LW_AGENT_ENDED, 3, 1, 8, 1},
               {lw::WM_LW_AGENT_STARTED, 99, 1, 8, 1}, {lw::WM_LW_AGENT_STARTED, 2, 1, -1, 0},
               {lw::WM_LW_AGENT_ENDED, 1, 1, 7, 0},    {lw::WM_LW_AGENT_STARTED, 1, 0, -1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.message << ": kind " << c.kind << ", state " << c.state);
    Post(window, c.message, c.state << 16 | c.kind, c.agent);
    // The toggle after it is the mark that the report was taken.
    const bool visible = window.isVisible();
    Post(window, kDeskToggleFrontend, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return window.isVisible() != visible; }, kWaitMs));
    EXPECT_EQ(window.PendingDisplaySetup(), c.pending);
    if (c.pending == 1 && window.PendingDisplaySetup() == 0) break;
  }
  if (!window.isVisible()) window.show();
  EXPECT_EQ(window.OnRequestDone(), 1) << "the calibration list read again";
  EXPECT_TRUE(window.CalibrationInfo().IsOfType(21, true));
  Post(window, lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

// The core's progress report of kind 7 asks for the calibration set to be saved: the save's
// file choice opens (and is cancelled here); a report of value 0 asks nothing.
TEST(MainWindowStatus, TheCoreAsksForTheSetToBeSaved) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
  int asked = 0;
  QTimer cancel;
  cancel.setInterval(20);
  QObject::connect(&cancel, &QTimer::timeout, [&asked] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    ++asked;
    dialog->reject();
  });
  cancel.start();
  Post(window, lw::WM_LW_PROGRESS, 5u << 16 | 7u, 0);
  Post(window, lw::WM_LW_PROGRESS, 5u << 16 | 7u, 1);
  ASSERT_TRUE(WaitUntil([&] { return asked == 1; }, kWaitMs));
  // The toggle after them is the mark that both reports were taken.
  Post(window, kDeskToggleFrontend, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
  EXPECT_EQ(asked, 1) << "a report of value 0 asks nothing";
  EXPECT_EQ(window.PendingFileOperation(), CLumacoreClientDlg::kFileNone) << "cancelled";
  cancel.stop();
}

// A presenter the core started begins the show mode with /R (unless /W says otherwise); a
// failed start or one without an agent begins nothing.
TEST(MainWindowStatus, AStartedPresenterBeginsTheShowModeTheCommandLineAsksFor) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  const struct {
    std::vector<std::u16string> args;
    int32_t state;
    int32_t agent;
    bool showMode;
  } cases[] = {{{u"/R"}, 1, 4, true},
               {{u"/R", u"/W"}, 1, 4, false},
               {{}, 1, 4, false},
               {{u"/R"}, 0, 4, false},
               {{u"/R"}, 1, -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.args.size() << " switches, state " << c.state << ", agent " << c.agent);
    MainWindowRun run(c.args);
    CLumacoreClientDlg window(run.app);
    EXPECT_EQ(window.OnAgentStarted(14, c.state, c.agent), 1);
    EXPECT_EQ(window.PresenterCommands() == std::vector<int>{1000}, c.showMode)
        << "the show mode's command";
  }
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  EXPECT_EQ(window.OnAgentStarted(99, 1, 4), 0) << "a kind the window does not follow";
  EXPECT_EQ(window.OnAgentEnded(99, 1, 4), 0);
}

// A host that drives the program (switch /X:) loads and saves the sets and starts the
// calibrations itself: no splash, the File and Calibration menus greyed, and the window's close
// refused without a question; the host's close ends it.
TEST(MainWindowStatus, AHostThatDrivesTheProgramOwnsItsMenusAndItsClose) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  lwos::testing::IpcHostProgram host;
  const std::string name = "lwdesk" + std::to_string(getpid());
  ASSERT_TRUE(host.Start(LW_IPC_HOST_PATH, name, 0));
  MainWindowRun run({u"/X:" + std::u16string(name.begin(), name.end())});
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.CoreStarted(); }, kWaitMs));
  EXPECT_TRUE(window.ProcessInterface());
  EXPECT_EQ(window.Splash(), nullptr);
  QStringList disabled;
  for (QAction* popup : window.MenuBar()->actions()) {
    if (!popup->isEnabled()) disabled << popup->text();
  }
  EXPECT_EQ(disabled, (QStringList{"&File", "&Calibration"}));
  int asked = 0;
  QTimer answer;
  answer.setInterval(20);
  QObject::connect(&answer, &QTimer::timeout, [&asked] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    ++asked;
    static_cast<QDialog*>(modal)->reject();
  });
  answer.start();
  window.reject();
  EXPECT_EQ(asked, 0) << "no question";
  EXPECT_TRUE(window.isVisible());
  answer.stop();
  Post(window, lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

// Interactions the program leaves to others get no window and no answer: a host that owns the
// program (it uses the core hidden) answers the single-client steps itself, the concordance step
// (14) alone excepted, and type 35 is nobody's. The interaction they name here is the open
// display configuration, which must stay open.
TEST(MainWindowStatus, StepsAHostOwnsAndType35AreLeftOpenWithoutAnAnswer) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  for (const bool hostOwned : {true, false}) {
    SCOPED_TRACE(hostOwned ? "host-owned" : "standalone");
    lwos::testing::IpcHostProgram host;
    const std::string name = "lwdesk-owned" + std::to_string(getpid());
    std::vector<std::u16string> args;
    if (hostOwned) {
      ASSERT_TRUE(host.Start(LW_IPC_HOST_PATH, name, 0));
      ASSERT_EQ(host.Send("using 2"), "ok");
      args.push_back(u"/X:" + std::u16string(name.begin(), name.end()));
    }
    MainWindowRun run(args);
    CLumacoreClientDlg window(run.app);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
    const int32_t open = window.ServiceBinding().GetInteractionId();
    std::vector<int32_t> types = {35};
    if (hostOwned) types.insert(types.end(), {9, 12, 13, 26});
    for (const int32_t type : types) {
      Post(window, lw::WM_LW_INTERACTION_BEGIN, static_cast<uint32_t>(type), open);
    }
    ASSERT_TRUE(WaitUntil([&] { return window.Ignored().size() == types.size(); }, kWaitMs));
    EXPECT_TRUE(window.Aborted().empty());
    int32_t notify = 0;
    ASSERT_EQ(Core().GetInteractNotify(notify, open, nullptr, kInfinite), 1);
    EXPECT_EQ(notify, 1) << "the interaction is still open";
    Post(window, lw::WM_LW_CLOSE_FRONTEND, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
  }
}

// The wizards' step dialogs and the main window's companions follow the window states: a step
// shows only for its own kind (never while its session is not bound), the companions go and
// come with the main window, and the network log stays up only beside an open step.
TEST(MainWindowStatus, StepsAndCompanionsFollowTheWindowStates) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  ASSERT_NO_FATAL_FAILURE(StartAndWait(window));
  QWidget step, log, wait, exportWindow;
  for (QWidget* w : {&step, &log, &wait, &exportWindow}) {
    w->resize(200, 150);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  }
  window.HoldWindow(CLumacoreClientDlg::kHeldSingleClientStep, &step);
  window.HoldWindow(CLumacoreClientDlg::kHeldNetworkLog, &log);
  window.HoldWindow(CLumacoreClientDlg::kHeldWait, &wait);
  window.HoldWindow(CLumacoreClientDlg::kHeldExport, &exportWindow);
  const struct {
    int32_t kind, mainShow, dialogShow;
    bool main, step, log, companions;
  } cases[] = {
      // The single-client session is not bound: nothing changes.
      {CLumacoreClientDlg::kWindowSingleClient, 0, 0, true, true, true, true},
      // The main window's kind hides the step; the log stays beside it while it is open.
      {CLumacoreClientDlg::kWindowMain, 5, 5, true, false, true, true},
      {CLumacoreClientDlg::kWindowMain, 0, 0, false, false, false, false},
      {CLumacoreClientDlg::kWindowMain, 5, 0, true, false, false, true},
      {CLumacoreClientDlg::kWindowMain, 5, 5, true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << c.kind << ", " << c.mainShow << ", " << c.dialogShow);
    window.SetWindowState(c.kind, c.mainShow, c.dialogShow);
    EXPECT_EQ(window.isVisible(), c.main);
    EXPECT_EQ(step.isVisible(), c.step);
    EXPECT_EQ(log.isVisible(), c.log);
    EXPECT_EQ(wait.isVisible(), c.companions);
    EXPECT_EQ(exportWindow.isVisible(), c.companions);
  }
  // With a step open the toggle and the show request are the step's: its session is not bound,
  // so the hidden step stays hidden and the main window keeps its state.
  window.ToggleFrontend();
  EXPECT_FALSE(step.isVisible());
  EXPECT_TRUE(window.isVisible());
  window.ShowFrontend(false);
  EXPECT_TRUE(window.isVisible()) << "the hidden step is the open one";
  // Once the step is gone, the toggle is the main window's again.
  window.HoldWindow(CLumacoreClientDlg::kHeldSingleClientStep, nullptr);
  window.ToggleFrontend();
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(wait.isVisible());
  EXPECT_FALSE(log.isVisible()) << "no step open";
  window.ToggleFrontend();
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(wait.isVisible());
  EXPECT_FALSE(log.isVisible()) << "no step open";
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

}  // namespace
}  // namespace lumadesk
