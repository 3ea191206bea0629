// The presentation of the main window against a running core on the virtual rig: the context of
// the core process the core starts, the controls that follow it, the show mode through F5 and
// Shift+Esc, the presenter window opened and closed, and the registry under messages it does not
// know and many rounds of a presenter's interaction.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <string>

#include "core/api/frontend_messages.h"
#include "desk/main/main_window.h"
#include "desk/main/main_window_test_support.h"
#include "desk/presenter/presenter_control.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/lumacore_client_app.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::Post;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;
constexpr int32_t kProfileFilePlayer = 2;

// The window's messages posted so far have all been handled: a message of the test's own
// (a toggle of the front end, twice) comes back after them.
void Drain(CLumacoreClientDlg& window) {
  const bool visible = window.isVisible();
  Post(window, kDeskToggleFrontend, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return window.isVisible() != visible; }, kWaitMs));
  Post(window, kDeskToggleFrontend, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return window.isVisible() == visible; }, kWaitMs));
}

// The process's resident memory in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The window shown on the core, with the context of the core process the core starts.
CPresenterContext* StartWithPresenter(CLumacoreClientDlg& window) {
  testing_support::ShowUntilReady(window);
  if (!WaitUntil([&] { return window.Presenters().GetCurrentContext() != nullptr; }, kWaitMs)) {
    return nullptr;
  }
  return window.Presenters().GetCurrentContext();
}

// The core process the core starts gets its context, bound to its interaction with every
// member fetched, and becomes the current one; the controls show its lists.
TEST(MainWindowPresenter, TheCoreProcessGetsItsContextAndTheControlsShowItsLists) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  CPresenterContext* context = StartWithPresenter(window);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(window.Presenters().Count(), 1u);
  EXPECT_EQ(window.Presenters().CurrentIndex(), 0);
  EXPECT_TRUE(context->IsContextBound());
  EXPECT_GT(context->ProcessId(), 0);
  EXPECT_EQ(window.Presenters().FindByProcessId(context->ProcessId()), context);
  EXPECT_EQ(window.Presenters().FindByPresenterId(context->PresenterId()), context);
  EXPECT_TRUE(context->presenter.Member(kPresenterPlaylist).IsOfType(60, false));
  EXPECT_TRUE(context->presenter.Member(kPresenterPlayState).IsOfType(11, false));
  EXPECT_TRUE(context->HasShowModeList());
  EXPECT_EQ(context->windowKind, kPresenterWindowNone);
  auto* source = FindControl<QComboBox>(&window, kControlSource);
  auto* target = FindControl<QComboBox>(&window, kControlTarget);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(source->count()), ListEntryCount(context->presenter.Member(0)));
  EXPECT_EQ(static_cast<uint32_t>(target->count()), ListEntryCount(context->presenter.Member(1)));
  auto* showMode = FindControl<QPushButton>(&window, kCommandToggleShowMode);
  ASSERT_NE(showMode, nullptr);
  EXPECT_TRUE(showMode->isEnabled()) << showMode->text().toStdString();
  SaveScreenshot(&window, "main_window_presenter_controls");
  testing_support::CloseFrontend(window);
}

// F5 starts the show mode of the current core process and Shift+Esc ends it; F5 while it
// presents and Shift+Esc while it does not change nothing.
TEST(MainWindowPresenter, F5StartsTheShowModeAndShiftEscEndsIt) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  CPresenterContext* context = StartWithPresenter(window);
  ASSERT_NE(context, nullptr);
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_FALSE(window.IsPresenting(*context));
  QTest::keyClick(&window, Qt::Key_Escape, Qt::ShiftModifier);
  Drain(window);
  EXPECT_FALSE(window.IsPresenting(*context)) << "Shift+Esc while not presenting";
  QTest::keyClick(&window, Qt::Key_F5);
  ASSERT_TRUE(WaitUntil([&] { return window.IsPresenting(*context); }, kWaitMs));
  EXPECT_TRUE(context->IsShowModeOn());
  SaveScreenshot(&window, "main_window_presenter_show_mode");
  QTest::keyClick(&window, Qt::Key_F5);
  Drain(window);
  EXPECT_TRUE(window.IsPresenting(*context)) << "F5 while presenting";
  QTest::keyClick(&window, Qt::Key_Escape, Qt::ShiftModifier);
  ASSERT_TRUE(WaitUntil([&] { return !window.IsPresenting(*context); }, kWaitMs));
  EXPECT_FALSE(context->IsShowModeOn());
  testing_support::CloseFrontend(window);
}

// In the file player "Load image..." opens the playlist presenter window beside the main
// window; the user's close asks the main window, which closes and deletes it.
TEST(MainWindowPresenter, ThePresenterWindowOpensDockedAndClosesFromItsOwnClose) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  run.WithProfile(kProfileFilePlayer);
  CLumacoreClientDlg window(run.app);
  CPresenterContext* context = StartWithPresenter(window);
  ASSERT_NE(context, nullptr);
  auto* load = FindControl<QPushButton>(&window, kCommandLoadImage);
  ASSERT_NE(load, nullptr);
  ASSERT_TRUE(load->isEnabled());
  QTest::mouseClick(load, Qt::LeftButton);
  ASSERT_TRUE(context->HasPresenterWindow());
  QPointer<QWidget> presenter = context->PresenterWindow();
  EXPECT_EQ(context->windowKind, kPresenterWindowPlaylist);
  EXPECT_EQ(context->IsChannelKind(kPresenterWindowPlaylist), 1);
  EXPECT_EQ(window.Presenters().FindByWindow(presenter), context);
  EXPECT_FALSE(load->isEnabled()) << "a playlist window is open";
  ASSERT_TRUE(QTest::qWaitForWindowExposed(presenter));
  const QRect main = window.frameGeometry();
  EXPECT_TRUE(WaitUntil(
      [&] {
        const QRect frame = presenter->frameGeometry();
        return frame.top() == main.top() && frame.x() + frame.width() == main.x();
      },
      kWaitMs))
      << "docked to the main window's left edge";
  SaveScreenshot(presenter, "presenter_window_docked");
  // The presenter window hides and shows with the main window.
  Post(window, kDeskToggleFrontend, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
  EXPECT_FALSE(presenter->isVisible());
  Post(window, kDeskToggleFrontend, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }, kWaitMs));
  EXPECT_TRUE(presenter->isVisible());
  presenter->close();
  EXPECT_TRUE(presenter != nullptr) << "the close only asks the main window";
  ASSERT_TRUE(WaitUntil([&] { return presenter == nullptr; }, kWaitMs));
  EXPECT_FALSE(context->HasPresenterWindow());
  EXPECT_EQ(context->windowKind, kPresenterWindowNone);
  EXPECT_TRUE(load->isEnabled());
  testing_support::CloseFrontend(window);
}

// Messages about interactions and windows the registry does not know change nothing; the
// presenter's interaction ended and begun again 50 times leaves one context, no retired one,
// and the process's memory flat.
TEST(MainWindowPresenter, UnknownInteractionsChangeNothingAndManyRoundsLeaveNoContextBehind) {
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  CPresenterContext* context = StartWithPresenter(window);
  ASSERT_NE(context, nullptr);
  const int32_t id = context->PresenterId();
  const int32_t process = context->ProcessId();
  const int32_t foreign = window.ServiceBinding().GetInteractionId();
  Post(window, lw::WM_LW_INTERACTION_DATA, 0u << 16 | 3u, foreign);
  Post(window, lw::WM_LW_INTERACTION_DATA, 1u << 16 | 2u, foreign);
  Post(window, lw::WM_LW_INTERACTION_END, 1, foreign + 1000);
  Post(window, lw::WM_LW_PRESENTER_SOURCE, static_cast<uint64_t>(process) + 1000, 7);
  int dummy = 0;
  Post(window, kPresenterCloseMessage, kSysCommandClose, reinterpret_cast<int64_t>(&dummy));
  Post(window, lw::WM_LW_AGENT_ENDED, 1u << 16 | 14u, process + 1000);
  Drain(window);
  ASSERT_EQ(window.Presenters().Count(), 1u);
  EXPECT_EQ(window.Presenters().GetCurrentContext(), context);
  EXPECT_EQ(context->source, -1);
  Post(window, lw::WM_LW_PRESENTER_SOURCE, static_cast<uint64_t>(process), 7);
  Drain(window);
  EXPECT_EQ(context->source, 7);

  long before = 0;
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    Post(window, lw::WM_LW_INTERACTION_END, 0, id);
    Drain(window);
    ASSERT_EQ(window.Presenters().Count(), 0u);
    EXPECT_EQ(window.Presenters().GetCurrentContext(), nullptr);
    Post(window, lw::WM_LW_INTERACTION_BEGIN, 0,
         static_cast<int64_t>(static_cast<uint32_t>(process) << 16 | static_cast<uint32_t>(id)));
    ASSERT_TRUE(WaitUntil([&] { return window.Presenters().Count() == 1; }, kWaitMs));
    ASSERT_NE(window.Presenters().GetCurrentContext(), nullptr);
    EXPECT_EQ(window.Presenters().RetiredCount(), 0u);
    if (round == 9) before = ResidentKb();
  }
  const long after = ResidentKb();
  EXPECT_LT(after - before, 20 * 1024) << "kB resident, rounds 10..50";
  // A second begin of the same interaction is the same process's: dropped.
  Post(window, lw::WM_LW_INTERACTION_BEGIN, 0,
       static_cast<int64_t>(static_cast<uint32_t>(process) << 16 | static_cast<uint32_t>(id)));
  Drain(window);
  EXPECT_EQ(window.Presenters().Count(), 1u);
  // The process's end ends its context.
  Post(window, lw::WM_LW_AGENT_ENDED, 1u << 16 | 14u, process);
  Drain(window);
  EXPECT_EQ(window.Presenters().Count(), 0u);
  testing_support::CloseFrontend(window);
}

// On the virtual rig: a target the user picks reaches the core's list; the core's stop of the
// presenter while its window is open ends its context, closes and deletes the window and leaves
// nothing retired; the controls then show no core process. Runs in a fresh process on the rig.
TEST(MainWindowPresenter, AChosenTargetReachesTheCoreAndItsStopEndsTheContextWithItsWindow) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowPresenter.AChosenTarget*", {"LW_RIG=default"});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  MainWindowRun run;
  CLumacoreClientDlg window(run.app);
  CPresenterContext* context = StartWithPresenter(window);
  ASSERT_NE(context, nullptr);
  auto* target = FindControl<QComboBox>(&window, kControlTarget);
  ASSERT_NE(target, nullptr);
  ASSERT_GE(target->count(), 2) << "the rig's projectors";
  // The user picks the other target: the core's list takes the choice and the combo shows it.
  const int before = target->currentIndex();
  const int chosen = before == 0 ? 1 : 0;
  target->setFocus();
  QTest::keyClick(target, before == 0 ? Qt::Key_Down : Qt::Key_Up);
  EXPECT_TRUE(WaitUntil(
      [&] {
        return context->presenter.FetchMember(1) == 1 &&
               context->presenter.Member(1).GetFirstSelectedListItem() == chosen;
      },
      kWaitMs))
      << "the core's target list";
  window.UpdatePresenterControls();
  EXPECT_EQ(target->currentIndex(), chosen);
  ASSERT_EQ(context->CreatePresenterWindow(kPresenterWindowPlaylist, &window,
                                           window.FrontendHandle(), QIcon(), 0, QString(), false),
            1);
  QPointer<QWidget> presenter = context->PresenterWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(presenter));
  SaveScreenshot(&window, "main_window_presenter_on_the_rig");
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest stop;
  stop.category = 3;
  stop.code = 14;
  stop.target = context->ProcessId();
  stop.origin = 1;
  int error = 0;
  ASSERT_EQ(Core().BehaviourRequest(stop, &error, 1, kInfinite), 1) << error;
  ASSERT_TRUE(WaitUntil([&] { return window.Presenters().Count() == 0; }, kWaitMs));
  EXPECT_TRUE(WaitUntil([&] { return presenter == nullptr; }, kWaitMs));
  EXPECT_EQ(window.Presenters().GetCurrentContext(), nullptr);
  EXPECT_EQ(window.Presenters().RetiredCount(), 0u);
  EXPECT_FALSE(target->isEnabled());
  EXPECT_FALSE(FindControl<QPushButton>(&window, kCommandToggleShowMode)->isEnabled());
  testing_support::CloseFrontend(window);
}

}  // namespace
}  // namespace lumadesk
