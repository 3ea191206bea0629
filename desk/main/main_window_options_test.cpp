// The main window's "Settings" against a running core: the options dialog opened from the menu,
// the remote-control page's server switched on at an address and port of the PC, OK, and the
// start configuration written; a second start of the window reads it and hands the server's
// address and port to its core, which reports them as the ones it runs with.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <fstream>
#include <string>

#include "desk/dialogs/app_options.h"
#include "desk/main/main_window.h"
#include "desk/shell/core_library.h"
#include "desk/shell/desk_shell_test_support.h"
#include "desk/shell/dialog_bases.h"
#include "platform/os/messages.h"

namespace lumadesk {
namespace {

using testing_support::MainWindowRun;
using testing_support::NewFolder;
using testing_support::SaveScreenshot;
using testing_support::WaitUntil;

constexpr int kWaitMs = 30000;

// A loopback port nobody listens on now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

// The first line of the answer to a GET of the server's root at address:port, or empty when no
// answer came. The socket does not block: the wait pumps the window's events, on which the
// core's answers may depend.
std::string StatusLineOf(const std::string& address, int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
    close(s);
    return {};
  }
  connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const std::string request = "GET / HTTP/1.1\r\nHost: " + address + "\r\n\r\n";
  size_t sent = 0;
  std::string reply;
  WaitUntil(
      [&] {
        pollfd p{s, static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
        if (poll(&p, 1, 0) != 1) return false;
        if ((p.revents & (POLLERR | POLLHUP)) != 0 && (p.revents & POLLIN) == 0) return true;
        if (sent < request.size()) {
          const ssize_t n = send(s, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
          if (n < 0) return true;
          sent += static_cast<size_t>(n);
          return false;
        }
        char buffer[512];
        const ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) {
          return true;
        }
        reply.append(buffer, static_cast<size_t>(n));
        return reply.find("\r\n") != std::string::npos;
      },
      kWaitMs);
  close(s);
  const size_t end = reply.find("\r\n");
  return end == std::string::npos ? std::string() : reply.substr(0, end);
}

// A run whose start configuration is a file of the test's own, with its defaults written.
MainWindowRun& WithIni(MainWindowRun& run, const std::string& path) {
  SLWStartConfig& s = run.app.m_startupSettings;
  if (!QFile::exists(QString::fromStdString(path))) {
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
  }
  s.Read(path.c_str());
  s.SetDefaults();
  s.Write();
  return run;
}

// The core's options in the run's data folder: an identity of the core in the network, without
// which none of its servers starts.
bool WriteCoreIdentity(const std::string& folder) {
  std::ofstream file(folder + "Lumacore.ini");
  file << "<?xml version=\"1.0\"?>\n<Orvane><Lumacore><RuntimeOptions>"
       << "<Global><Common uidCore=\"1\"/></Global></RuntimeOptions></Lumacore></Orvane>\n";
  return static_cast<bool>(file);
}

void ShowUntilReady(CLumacoreClientDlg& window) {
  window.show();
  ASSERT_TRUE(WaitUntil([&] { return window.ServiceBinding().IsBound(); }, kWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return window.Splash() == nullptr; }, kWaitMs));
}

void CloseFrontend(CLumacoreClientDlg& window) {
  lwos::PostMessage(window.FrontendHandle(), lw::WM_LW_CLOSE_FRONTEND, 0, 0);
  EXPECT_TRUE(WaitUntil([&] { return !window.isVisible(); }, kWaitMs));
}

TEST(MainWindowOptions, RemoteControlPortReachesTheNextStart) {
  // The core's identity stays with the process: the test has one of its own.
  if (!testing_support::InFreshProcess()) {
    testing_support::RunInFreshProcess("MainWindowOptions.RemoteControlPortReachesTheNextStart",
                                       {});
    return;
  }
  ASSERT_TRUE(testing_support::LoadTestCore());
  const std::string ini = NewFolder("options-ini") + "/OrvaneLumadesk.ini";
  const int port = FreePort();
  std::string address;
  {
    MainWindowRun run;
    WithIni(run, ini);
    CLumacoreClientDlg window(run.app);
    ShowUntilReady(window);
    QAction* settings = window.MenuAction(kCommandSettings);
    ASSERT_NE(settings, nullptr);
    bool done = false, noticed = false;
    // The restart notice comes while the options dialog's own watch is still running: a timer
    // of its own answers it.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      noticed = box->text().contains(QStringLiteral("restart"));
      box->accept();
    });
    boxes.start(20);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      auto* options = qobject_cast<CLW_MDLG_AppOptions*>(modal);
      if (options == nullptr || done || options->Page() == nullptr || !options->Page()->IsSetUp())
        return;
      done = true;
      auto* tree = FindControl<QTreeWidget>(options, 1100);
      QTreeWidgetItem* rc = tree->topLevelItem(0)->child(3);
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                        tree->visualItemRect(rc).center());
      ASSERT_TRUE(WaitUntil([&] { return options->PageIndex() == 5 && options->Page()->IsSetUp(); },
                            kWaitMs));
      CLW_ODLG_App_Super* page = options->Page();
      auto* enable = FindControl<QCheckBox>(page, 1086);
      auto* adapter = FindControl<QComboBox>(page, 1087);
      auto* portEdit = FindControl<QLineEdit>(page, 1085);
      if (!enable->isEnabled()) {
        ADD_FAILURE() << "the PC has an address";
        options->reject();
        return;
      }
      EXPECT_FALSE(enable->isChecked());
      EXPECT_EQ(portEdit->text(), QStringLiteral("8080"));
      // Switched on, the server gets the first address.
      QTest::mouseClick(enable, Qt::LeftButton, Qt::NoModifier, QPoint(6, enable->height() / 2));
      EXPECT_EQ(adapter->currentIndex(), 0);
      address = adapter->currentText().toStdString();
      portEdit->setFocus();
      portEdit->selectAll();
      QTest::keyClicks(portEdit, QStringLiteral("0"));
      QTest::keyClick(portEdit, Qt::Key_Return);
      EXPECT_EQ(portEdit->text(), QStringLiteral("1")) << "a port is at least 1";
      portEdit->selectAll();
      QTest::keyClicks(portEdit, QString::number(port));
      QTest::keyClick(portEdit, Qt::Key_Return);
      SaveScreenshot(options, "options_program_remote_control");
      QTest::mouseClick(FindControl<QPushButton>(options, 1), Qt::LeftButton);
    });
    watch.start(20);
    settings->trigger();
    EXPECT_TRUE(done);
    EXPECT_TRUE(noticed) << "the server changes need a restart";
    CloseFrontend(window);
  }
  // The file holds the values; the next start reads them and its core, which has an identity in
  // the network, listens there.
  SLWStartConfig written{};
  ASSERT_EQ(written.Read(ini.c_str()), 1);
  EXPECT_EQ(written.bEnableHTTP, 1);
  EXPECT_EQ(written.portNumberHTTP, port);
  EXPECT_EQ(QString::fromUtf16(written.ipAddressHTTP).toStdString(), address);
  ASSERT_FALSE(address.empty());
  MainWindowRun run;
  WithIni(run, ini);
  ASSERT_TRUE(WriteCoreIdentity(run.dataFolder));
  CLumacoreClientDlg window(run.app);
  ShowUntilReady(window);
  int32_t running = 0;
  EXPECT_EQ(Core().GetPortNumber_HTTP(running, nullptr, kInfinite), 1);
  EXPECT_EQ(running, port);
  // The server answers there.
  EXPECT_EQ(StatusLineOf(address, port).rfind("HTTP/1.1 ", 0), 0u) << address << ":" << port;
  CloseFrontend(window);
}

}  // namespace
}  // namespace lumadesk
