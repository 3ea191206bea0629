// The main window against a core whose network controller runs: a network calibration's
// progress window and the page of its failed run, which the user cancels.
#include "desk/main/main_window.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "desk/shell/lumacore_client_app.h"
#include "desk/wizards/network/net_calib_confirm.h"
#include "desk/wizards/network/net_calib_log.h"
#include "platform/os/messages.h"
#include "platform/os/win_values.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::OnNextModal;
using testing_support::WaitUntil;

constexpr int kWaitMs = 60000;

// A loopback port kept bound (SO_REUSEADDR, never listening) while it lives: no other process,
// nor a connection's source port, takes it before the core's server, which binds with
// SO_REUSEADDR too. Port 0 when none could be had.
struct HeldPort {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  uint16_t port = 0;
  HeldPort() {
    const int one = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port = ntohs(address.sin_port);
    }
  }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// The core's options in the run's data folder: an identity and its NCI server on loopback, so
// that the network controller starts with the presentation mode the window asks for.
bool WriteNciOptions(const std::string& folder, const HeldPort& nci, const HeldPort& nii) {
  if (nci.port == 0 || nii.port == 0) return false;
  std::ofstream file(folder + "Lumacore.ini");
  file
      << "<?xml version=\"1.0\"?>\n<Orvane><Lumacore><RuntimeOptions>"
      << "<Global><Common uidCore=\"1\"/></Global><Network><NCI bUse=\"1\" ip=\"127.0.0.1\" port=\""
      << nci.port << "\" NIIport=\"" << nii.port
      << "\"/></Network></RuntimeOptions></Lumacore></Orvane>\n";
  return static_cast<bool>(file);
}

// Runs in a fresh process of its own. A network calibration the front end asks for binds its
// standard interaction and opens the progress window, whose tree shows the session's steps. The
// window answers the network steps with an abort (they have no pages yet), so the run fails:
// the session's page shows its message and offers only Cancel, and Cancel with Yes ends the
// session, its windows closed.
TEST(MainWindowNetwork, AFailedNetworkRunShowsItsProgressAndItsPageAndCancelEndsIt) {
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowNetwork.AFailedNetworkRun*", {});
    return;
  }
  MainWindowRun run;
  const HeldPort nci, nii;
  ASSERT_TRUE(WriteNciOptions(run.dataFolder, nci, nii));
  ASSERT_TRUE(testing_support::LoadTestCore());
  CLumacoreClientDlg window(run.app);
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
  // What the progress window's tree showed while the session ran.
  int mostSteps = 0;
  QString selectedStep;
  bool pageSeen = false, pageOffersOnlyCancel = false;
  QString pageText;
  int32_t sessionId = -1;
  bool logShown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (window.NetworkSessionBinding().IsBound()) {
      sessionId = window.NetworkSessionBinding().GetInteractionId();
    }
    if (auto* log =
            qobject_cast<CNetCalibLog*>(window.HeldWindow(CLumacoreClientDlg::kHeldNetworkLog))) {
      if (log->isVisible()) logShown = true;
      QTreeWidget* tree = log->StepTree();
      int count = 0;
      for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) ++count;
      if (count > mostSteps) {
        mostSteps = count;
        testing_support::SaveScreenshot(log, "main_network_progress");
      }
      if (!tree->selectedItems().isEmpty()) selectedStep = tree->selectedItems().front()->text(0);
    }
  });
  watch.start(20);
  QTimer pages;
  QObject::connect(&pages, &QTimer::timeout, [&] {
    auto* page =
        qobject_cast<CNetCalibConfirm*>(window.HeldWindow(CLumacoreClientDlg::kHeldNetworkStep));
    if (page == nullptr || !page->IsRunning() || pageSeen) return;
    auto* next = page->findChild<QPushButton*>(ControlName(56010));
    auto* back = page->findChild<QPushButton*>(ControlName(4));
    int32_t code = 0, kind = 0;
    // The run's end: a fatal error of the session, which offers only Cancel.
    if (!ReadMessagePair(window.NetworkSessionBinding().Member(1), &code, &kind) || kind != 5)
      return;
    pageSeen = true;
    pages.stop();
    page->UpdateMessage();
    pageText = page->findChild<QLabel*>(ControlName(57095))->text();
    pageOffersOnlyCancel = !next->isEnabled() && !back->isEnabled();
    testing_support::SaveScreenshot(page, "main_network_failed_run");
    testing_support::OnNextModal([](QWidget* box) {
      if (auto* yes = box->findChild<QAbstractButton*>(ControlName(lwos::IDYES))) yes->click();
    });
    page->Cancel();
  });
  pages.start(20);
  LWRunTimeEnvironement::SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 9;
  request.params[3] = 0x3;
  int err = 0;
  ASSERT_GE(Core().BehaviourRequest(request, &err, 0, kInfinite), 0) << err;
  // The progress window runs modally inside the window's handler of the session's begin: what
  // happens meanwhile is watched from the event loop. Cancel ends the session's state in the
  // window, its windows closed; the core took the abort.
  EXPECT_TRUE(WaitUntil(
      [&] {
        return pageSeen && window.HeldWindow(CLumacoreClientDlg::kHeldNetworkLog) == nullptr &&
               window.HeldWindow(CLumacoreClientDlg::kHeldNetworkStep) == nullptr;
      },
      kWaitMs))
      << "the session's windows stayed";
  ASSERT_GE(sessionId, 0) << "the network session's interaction was not bound";
  int32_t notify = 0;
  EXPECT_TRUE(Core().GetInteractNotify(notify, sessionId, nullptr, kInfinite) != 1 ||
              notify == kNotifyAbort);
  EXPECT_FALSE(window.NetworkSessionBinding().IsBound());
  EXPECT_TRUE(logShown) << "the progress window never showed";
  EXPECT_GT(mostSteps, 0) << "the progress window showed no step";
  EXPECT_FALSE(selectedStep.isEmpty()) << "no running step selected";
  EXPECT_TRUE(pageSeen) << "the failed run's page did not show";
  EXPECT_TRUE(pageOffersOnlyCancel);
  EXPECT_TRUE(pageText.startsWith(QStringLiteral("WARNING"))) << pageText.toStdString();
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

}  // namespace
}  // namespace lumadesk
